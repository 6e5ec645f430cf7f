#pragma once
// Errors as values. Every operation that can fail returns `Result<T>` (std::expected<T, Error>,
// must-use) or `Status`; no exception crosses a package boundary.
//
// An `Error` carries its readable text, a kind callers can test (a missing file, a cancelled
// task, the end of a stream) and optionally the error it wraps. Wrapping with a label makes
// "label: cause" and keeps the cause, so a wrapped missing-file error is still recognised.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace base {

// What kind of failure an error is, for callers that react to one kind.
enum class ErrorKind {
  Other,
  NotExist,         // a file or folder that does not exist
  Canceled,         // work stopped through its cancellation token
  EndOfStream,      // the end of a stream where more was expected
  InvalidArgument,  // an operation on something that cannot take it (a closed file)
  Exist,            // a file that must not exist yet
};

// Typed information an error may carry for callers that look for it through a chain of
// wrapped errors (a client and server mismatch, for one). Derive from it and look for the
// derived type with `Error::find<T>()`.
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
};

// One failure: text, kind, optional typed detail and the error it wraps.
class Error {
 public:
  Error() = default;
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Other) : text_(std::move(text)), kind_(kind) {}
  Error(std::string text, std::shared_ptr<const ErrorDetail> detail)
      : text_(std::move(text)), detail_(std::move(detail)) {}

  // "label: cause", keeping the cause and its kind.
  static Error wrap(std::string_view label, const Error& cause);
  // An error with its own text (and detail) that keeps the cause behind it: a message for
  // the player over the failure that led to it.
  static Error withCause(std::string text, const Error& cause, std::shared_ptr<const ErrorDetail> detail = nullptr);

  const std::string& text() const { return text_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error it wraps is of the kind.
  bool is(ErrorKind kind) const;

  // The detail of this error, or none.
  const ErrorDetail* detail() const { return detail_.get(); }
  // The first detail of type T in this error or the errors it wraps, or none.
  template <class T>
  const T* find() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (const auto* d = dynamic_cast<const T*>(e->detail_.get())) return d;
    }
    return nullptr;
  }

  friend bool operator==(const Error& a, const Error& b) { return a.text_ == b.text_ && a.kind_ == b.kind_; }

 private:
  std::string text_;
  ErrorKind kind_ = ErrorKind::Other;
  std::shared_ptr<const Error> cause_;
  std::shared_ptr<const ErrorDetail> detail_;
};

// The outcome of an operation that can fail: std::expected with an Error, marked must-use,
// so that a caller who drops one is warned (a deliberate drop says so with a void cast).
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(const std::expected<T, Error>& e) : std::expected<T, Error>(e) {}
  Result(std::expected<T, Error>&& e) : std::expected<T, Error>(std::move(e)) {}
};
// The outcome of an operation that can fail and returns nothing.
using Status = Result<void>;

// An error of kind Other with a formatted text.
template <class... Args>
Error errorf(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

// The unexpected value of a failed Result, for `return fail("...")`.
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected<Error>(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// A system call's failure: "op path: strerror(err)", of kind NotExist for ENOENT and
// Exist for EEXIST.
Error systemError(std::string_view op, std::string_view path, int err);

// The success value of a Status.
inline Status ok() { return {}; }

}  // namespace base

template <>
struct fmt::formatter<base::Error> : fmt::formatter<std::string_view> {
  auto format(const base::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.text(), ctx);
  }
};
