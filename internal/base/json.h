#pragma once
// JSON documents as the client reads and writes them.
//
// A document is one JSON value with only white space (space, tab, line feed, carriage
// return) around it: a byte-order mark, a NUL or anything else before or after the value
// makes it invalid. `parse` keeps every object member in document order, duplicates
// included, so that the two reading rules can be applied exactly:
//  - lenient (every asset document and control message): unknown keys are ignored, a key
//    matches a field exactly or else without regard to letter case (Unicode simple case
//    mappings), and a value of the wrong kind is an error;
//  - strict (area definitions): keys must match exactly and an unknown key is an error.
// Under both, the members of a key are applied in document order, so the last one wins,
// and null leaves a plain field (number, text, flag, record) as it is and empties a list,
// a map or an optional record.
// `ObjectReader` binds members to fields under either rule. `Writer` emits compact JSON
// with keys in the order they are written and floats in shortest round-trip form.
//
// This header is light on purpose (no third-party JSON header); include it freely.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/base/error.h"

namespace base::json {

struct Member;

// One parsed JSON value.
struct Value {
  enum class Type : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  std::uint64_t u = 0;  // Unsigned: a non-negative integer literal
  std::int64_t i = 0;   // Signed: a negative integer literal
  double f = 0;         // Float: a literal with a fraction or exponent, or too large for 64 bits;
                        // infinite when it is beyond the largest double (1e400)
  std::string str;      // String: the text; Float: the literal as written
  std::vector<Value> items;
  std::vector<Member> members;  // in document order, duplicates kept

  // Declared here and defined below the struct, where Value is complete: a vector of
  // members holding Value must not be instantiated before that (clang insists). Copying and
  // destruction walk the tree without recursion, so a document nested 10,000 deep is safe
  // on a small thread stack.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  bool isNull() const { return type == Type::Null; }
  bool isObject() const { return type == Type::Object; }
  bool isArray() const { return type == Type::Array; }
  bool isNumber() const { return type == Type::Unsigned || type == Type::Signed || type == Type::Float; }
  // The value as a double (numbers only).
  double number() const;
  // A short word for the value's kind in error texts: "string", "number", "object" ...
  std::string_view kindName() const;
};

// One member of an object: its key and value.
struct Member {
  std::string first;
  Value second;
};

inline Value::Value() = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(Value&&) noexcept = default;

// Parses one JSON document. Nesting deeper than 10,000 levels is refused. Every number of
// the grammar is accepted (1e400 too: binding it to a number field fails). Inside strings,
// bytes that are not valid UTF-8 and escaped surrogates that are not half of a pair read as
// U+FFFD, as the game server's own decoder reads them.
Result<Value> parse(std::string_view text);

// Parses the first JSON value of the text (white space before it allowed) and sets `end` to
// the offset just past it; what follows is left to the caller.
Result<Value> parseFirst(std::string_view text, std::size_t& end);

// True when the text is one syntactically valid JSON document, as `parse` reads it.
bool valid(std::string_view text);

enum class Mode { Lenient, Strict };

// Equality of two keys under Unicode simple case folding (so U+017F "ſ" equals "s").
bool equalFold(std::string_view a, std::string_view b);

// Binds the members of one object to fields. Errors are sticky: after the first one every
// further call does nothing and `finish` returns it. In strict mode `finish` also fails on
// the first member no field asked for.
class ObjectReader {
 public:
  // `what` names the record in error texts ("Catalog", "area.json objects[3]").
  ObjectReader(const Value& object, Mode mode, std::string what);

  // The last member of this key under the mode's rule (a null one too), or none.
  const Value* find(std::string_view key);
  // True when a member with this key is present (null included).
  bool has(std::string_view key) const;

  // Reads every member of this key into the field, in document order; absent members
  // leave the field as it is.
  template <class T>
  ObjectReader& field(std::string_view key, T& out);

  // Calls fn(const Value&) with every member of this key in document order, null ones too
  // (fn applies null by the rule above); fn returns Status.
  template <class Fn>
  ObjectReader& with(std::string_view key, Fn&& fn);

  // Records an error of the caller's own (a rule check); the first error is kept.
  void setError(Error e);
  bool ok() const { return !error_.has_value(); }
  const std::string& what() const { return what_; }
  Mode mode() const { return mode_; }

  Status finish();

 private:
  bool matches(std::string_view name, std::string_view key) const;

  const Value& object_;
  Mode mode_;
  std::string what_;
  std::vector<bool> used_;
  std::optional<Error> error_;
};

// Conversions of one value to a field type; "where" names the field in the error text.
Status readValue(const Value& v, bool& out, std::string_view where);
Status readValue(const Value& v, std::string& out, std::string_view where);
Status readValue(const Value& v, double& out, std::string_view where);
Status readValue(const Value& v, float& out, std::string_view where);
Status readInteger(const Value& v, std::int64_t min, std::uint64_t max, std::uint64_t& bits, bool& negative,
                   std::string_view where, std::string_view type);

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Status
    readValue(const Value& v, T& out, std::string_view where) {
  if (v.isNull()) return {};
  std::uint64_t bits = 0;
  bool negative = false;
  constexpr std::int64_t min = std::is_signed_v<T> ? static_cast<std::int64_t>(std::numeric_limits<T>::min()) : 0;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  constexpr std::string_view type = std::is_signed_v<T> ? "signed integer" : "unsigned integer";
  if (auto s = readInteger(v, min, max, bits, negative, where, type); !s) return s;
  out = negative ? static_cast<T>(static_cast<std::int64_t>(bits)) : static_cast<T>(bits);
  return {};
}

template <class T>
Status readValue(const Value& v, std::vector<T>& out, std::string_view where) {
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isArray()) return fail(errorf("json: cannot read {} as an array in {}", v.kindName(), where));
  std::vector<T> result(v.items.size());
  for (std::size_t k = 0; k < v.items.size(); ++k) {
    if (auto s = readValue(v.items[k], result[k], where); !s) return s;
  }
  out = std::move(result);
  return {};
}

// A fixed-length array: elements beyond N are skipped unread, missing ones become zero.
template <class T, std::size_t N>
Status readValue(const Value& v, std::array<T, N>& out, std::string_view where) {
  if (v.isNull()) return {};
  if (!v.isArray()) return fail(errorf("json: cannot read {} as an array in {}", v.kindName(), where));
  std::array<T, N> result{};
  for (std::size_t k = 0; k < N && k < v.items.size(); ++k) {
    if (auto s = readValue(v.items[k], result[k], where); !s) return s;
  }
  out = result;
  return {};
}

template <class T>
Status readValue(const Value& v, std::map<std::string, T>& out, std::string_view where) {
  if (v.isNull()) {
    out.clear();
    return {};
  }
  if (!v.isObject()) return fail(errorf("json: cannot read {} as an object in {}", v.kindName(), where));
  std::map<std::string, T> result;
  for (const auto& [k, item] : v.members) {
    T value{};
    if (auto s = readValue(item, value, where); !s) return s;
    result[k] = std::move(value);  // the last duplicate wins
  }
  out = std::move(result);
  return {};
}

// An optional record: null leaves it absent; a value makes it present.
template <class T>
Status readValue(const Value& v, std::optional<T>& out, std::string_view where) {
  if (v.isNull()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto s = readValue(v, value, where); !s) return s;
  out = std::move(value);
  return {};
}

// Whether null empties a field of this type (lists, maps and optional records) rather than
// leaving it as it is.
template <class T>
struct emptiedByNull : std::false_type {};
template <class T, class A>
struct emptiedByNull<std::vector<T, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct emptiedByNull<std::map<K, V, C, A>> : std::true_type {};
template <class T>
struct emptiedByNull<std::optional<T>> : std::true_type {};

template <class T>
ObjectReader& ObjectReader::field(std::string_view key, T& out) {
  return with(key, [&](const Value& v) -> Status {
    if (v.isNull() && !emptiedByNull<T>::value) return {};
    return readValue(v, out, what_ + "." + std::string(key));
  });
}

template <class Fn>
ObjectReader& ObjectReader::with(std::string_view key, Fn&& fn) {
  for (std::size_t k = 0; k < object_.members.size() && !error_; ++k) {
    if (!matches(object_.members[k].first, key)) continue;
    used_[k] = true;
    Status s = fn(object_.members[k].second);
    if (!s) error_ = s.error();
  }
  return *this;
}

// Compact JSON output. Keys come out in the order they are written; strings are escaped as
// the game server's encoder does (including <, > and & as \u003c, \u003e, \u0026); floats
// are written in shortest round-trip form, fixed notation from 1e-6 up to 1e21.
// A non-finite float makes the writer fail: `error()` reports it and the text is not valid.
class Writer {
 public:
  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view k);
  Writer& value(std::string_view s);
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  Writer& value(bool b);
  Writer& value(double d);
  Writer& value(float f);
  Writer& value(std::int64_t n);
  Writer& value(std::uint64_t n);
  Writer& value(int n) { return value(static_cast<std::int64_t>(n)); }
  Writer& value(unsigned n) { return value(static_cast<std::uint64_t>(n)); }
  Writer& null();
  // Inserts already encoded JSON as one value.
  Writer& raw(std::string_view json);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }
  const std::optional<Error>& error() const { return error_; }

 private:
  void separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool afterKey_ = false;
  std::optional<Error> error_;
};

// Appends a JSON string literal (quotes included) for the text.
void appendString(std::string& out, std::string_view s);
// Appends a float in the writer's form; returns false for NaN and infinities.
bool appendDouble(std::string& out, double d);
bool appendFloat(std::string& out, float f);

}  // namespace base::json
