/*
 * Builds errors that chain to their causes and searches those chains: wrap and withCause put a
 * shared copy of the cause behind a new error, and is walks from the outer error inward through
 * every cause.
 */
#include "internal/base/error.h"

#include <cerrno>
#include <cstring>

namespace base {

Error Error::wrap(std::string_view label, const Error& cause) {
  // The wrapper's own kind is Other; is still recognises the cause's kind by walking the chain.
  Error e(fmt::format("{}: {}", label, cause.text()), ErrorKind::Other);
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

Error Error::withCause(std::string text, const Error& cause, std::shared_ptr<const ErrorDetail> detail) {
  Error e(std::move(text), std::move(detail));
  e.cause_ = std::make_shared<const Error>(cause);
  return e;
}

bool Error::is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

Error systemError(std::string_view op, std::string_view path, int err) {
  ErrorKind kind = ErrorKind::Other;
  if (err == ENOENT) kind = ErrorKind::NotExist;
  if (err == EEXIST) kind = ErrorKind::Exist;
  if (path.empty()) return Error(fmt::format("{}: {}", op, std::strerror(err)), kind);
  return Error(fmt::format("{} {}: {}", op, path, std::strerror(err)), kind);
}

}  // namespace base
