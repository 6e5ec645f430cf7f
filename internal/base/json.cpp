#include "internal/base/json.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "internal/base/text.h"

namespace base::json {
namespace {

constexpr std::size_t kMaxDepth = 10000;

// Builds a Value tree from parser events without recursion.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string depthError;

  bool null() override { return put(Value{}); }
  bool boolean(bool b) override {
    Value v;
    v.type = Value::Type::Bool;
    v.boolean = b;
    return put(std::move(v));
  }
  bool number_integer(number_integer_t n) override {
    Value v;
    if (n < 0) {
      v.type = Value::Type::Signed;
      v.i = n;
    } else {
      v.type = Value::Type::Unsigned;
      v.u = static_cast<std::uint64_t>(n);
    }
    return put(std::move(v));
  }
  bool number_unsigned(number_unsigned_t n) override {
    Value v;
    v.type = Value::Type::Unsigned;
    v.u = n;
    return put(std::move(v));
  }
  bool number_float(number_float_t f, const string_t&) override {
    Value v;
    v.type = Value::Type::Float;
    v.f = f;
    return put(std::move(v));
  }
  bool string(string_t& s) override {
    Value v;
    v.type = Value::Type::String;
    v.str = std::move(s);
    return put(std::move(v));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    Value v;
    v.type = Value::Type::Object;
    return open(std::move(v));
  }
  bool key(string_t& k) override {
    pendingKey_ = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    Value v;
    v.type = Value::Type::Array;
    return open(std::move(v));
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    parseError = ex.what();
    return false;
  }
  std::string parseError;

 private:
  Value* slotFor(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Value* top = stack_.back();
    if (top->type == Value::Type::Array) {
      top->items.push_back(std::move(v));
      return &top->items.back();
    }
    top->members.push_back(Member{std::move(pendingKey_), std::move(v)});
    return &top->members.back().second;
  }
  bool put(Value v) {
    slotFor(std::move(v));
    return true;
  }
  bool open(Value v) {
    if (stack_.size() >= kMaxDepth) {
      depthError = "json: exceeded max depth";
      return false;
    }
    stack_.push_back(slotFor(std::move(v)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  // Pointers stay valid: a container's children are only appended while it is the top of
  // the stack, and its own slot belongs to an ancestor that no longer grows meanwhile.
  std::vector<Value*> stack_;
  std::string pendingKey_;
};

std::string cleanParseError(std::string what) {
  // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> "json: parse error ..."
  if (auto pos = what.find("] "); pos != std::string::npos && what.starts_with("[json.exception")) {
    what = what.substr(pos + 2);
  }
  return "json: " + what;
}

}  // namespace

double Value::number() const {
  switch (type) {
    case Type::Unsigned:
      return static_cast<double>(u);
    case Type::Signed:
      return static_cast<double>(i);
    case Type::Float:
      return f;
    default:
      return 0;
  }
}

std::string_view Value::kindName() const {
  switch (type) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return "bool";
    case Type::Unsigned:
    case Type::Signed:
    case Type::Float:
      return "number";
    case Type::String:
      return "string";
    case Type::Array:
      return "array";
    case Type::Object:
      return "object";
  }
  return "value";
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the \uXXXX escape at text[i] (text[i] is the backslash), or -1.
int escapedUnit(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(text[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Inside strings, what the server's decoder reads as U+FFFD: a byte that is not part of
// valid UTF-8 and an escaped surrogate that is not half of a pair. The JSON parser refuses
// both, so they are replaced before parsing; everything else passes unchanged. Returns
// false (and leaves out untouched) when the text needs no change.
bool replaceInvalidText(std::string_view text, std::string& out) {
  bool changed = false;
  bool inString = false;
  std::size_t copied = 0;  // text before this index is already in out (when changed)
  auto replace = [&](std::size_t at, std::size_t len, std::string_view with) {
    if (!changed) {
      out.reserve(text.size() + 16);
      changed = true;
    }
    out.append(text.substr(copied, at - copied));
    out.append(with);
    copied = at + len;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!inString) {
      if (c == '"') inString = true;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      ++i;
    } else if (c == '\\') {
      const int unit = escapedUnit(text, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        const int low = escapedUnit(text, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          i += 12;
        } else {
          replace(i, 6, "\\ufffd");
          i += 6;
        }
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        replace(i, 6, "\\ufffd");
        i += 6;
      } else {
        i += i + 1 < text.size() ? 2 : 1;
      }
    } else if (c < 0x80) {
      ++i;
    } else if (const std::size_t n = utf8SequenceLength(text, i); n > 0) {
      i += n;
    } else {
      replace(i, 1, "\xEF\xBF\xBD");
      ++i;
    }
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

}  // namespace

Result<Value> parse(std::string_view original) {
  std::string replaced;
  const std::string_view text = replaceInvalidText(original, replaced) ? std::string_view(replaced) : original;
  TreeBuilder builder;
  bool okParse = false;
  try {
    okParse = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& e) {
    return fail(Error(cleanParseError(e.what())));
  }
  if (!okParse) {
    if (!builder.depthError.empty()) return fail(Error(builder.depthError));
    return fail(Error(cleanParseError(builder.parseError.empty() ? "invalid JSON" : builder.parseError)));
  }
  return std::move(builder.root);
}

bool valid(std::string_view original) {
  std::string replaced;
  const std::string_view text = replaceInvalidText(original, replaced) ? std::string_view(replaced) : original;
  try {
    return nlohmann::json::accept(text.begin(), text.end());
  } catch (...) {
    return false;
  }
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

ObjectReader::ObjectReader(const Value& object, Mode mode, std::string what)
    : object_(object), mode_(mode), what_(std::move(what)), used_(object.members.size(), false) {
  if (!object.isObject() && !object.isNull()) {
    error_ = errorf("json: cannot read {} as an object in {}", object.kindName(), what_);
  }
}

const Value* ObjectReader::find(std::string_view key) {
  const Value* found = nullptr;
  for (std::size_t k = object_.members.size(); k-- > 0;) {
    const auto& [name, v] = object_.members[k];
    bool match = mode_ == Mode::Strict ? name == key : equalFold(name, key);
    if (!match) continue;
    used_[k] = true;
    if (found == nullptr) found = &v;
  }
  if (found != nullptr && found->isNull() && mode_ == Mode::Lenient) return nullptr;
  return found;
}

bool ObjectReader::has(std::string_view key) {
  for (std::size_t k = object_.members.size(); k-- > 0;) {
    const auto& name = object_.members[k].first;
    if (mode_ == Mode::Strict ? name == key : equalFold(name, key)) return true;
  }
  return false;
}

void ObjectReader::setError(Error e) {
  if (!error_) error_ = std::move(e);
}

Status ObjectReader::finish() {
  if (error_) return fail(*error_);
  if (mode_ == Mode::Strict) {
    for (std::size_t k = 0; k < used_.size(); ++k) {
      if (!used_[k]) return fail(errorf("json: unknown field {} in {}", quote(object_.members[k].first), what_));
    }
  }
  return {};
}

Status readValue(const Value& v, bool& out, std::string_view where) {
  if (v.isNull()) return {};
  if (v.type != Value::Type::Bool) return fail(errorf("json: cannot read {} as bool in {}", v.kindName(), where));
  out = v.boolean;
  return {};
}

Status readValue(const Value& v, std::string& out, std::string_view where) {
  if (v.isNull()) return {};
  if (v.type != Value::Type::String) return fail(errorf("json: cannot read {} as string in {}", v.kindName(), where));
  out = v.str;
  return {};
}

Status readValue(const Value& v, double& out, std::string_view where) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return fail(errorf("json: cannot read {} as number in {}", v.kindName(), where));
  out = v.number();
  return {};
}

Status readValue(const Value& v, float& out, std::string_view where) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return fail(errorf("json: cannot read {} as number in {}", v.kindName(), where));
  const double d = v.number();
  if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return fail(errorf("json: number out of range for float in {}", where));
  }
  out = static_cast<float>(d);
  return {};
}

Status readInteger(const Value& v, std::int64_t min, std::uint64_t max, std::uint64_t& bits, bool& negative,
                   std::string_view where, std::string_view type) {
  switch (v.type) {
    case Value::Type::Unsigned:
      if (v.u > max) return fail(errorf("json: number {} out of range for {} in {}", v.u, type, where));
      bits = v.u;
      negative = false;
      return {};
    case Value::Type::Signed:
      if (v.i < min) return fail(errorf("json: number {} out of range for {} in {}", v.i, type, where));
      bits = static_cast<std::uint64_t>(v.i);
      negative = true;
      return {};
    case Value::Type::Float:
      return fail(errorf("json: cannot read number {} as {} in {}", v.f, type, where));
    default:
      return fail(errorf("json: cannot read {} as {} in {}", v.kindName(), type, where));
  }
}

// ---- writing -------------------------------------------------------------------------

void appendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    // Multi-byte: copy valid sequences, replace invalid bytes with U+FFFD, escape U+2028/9.
    const std::size_t n = utf8SequenceLength(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const std::string_view seq = s.substr(i, n);
    if (seq == "\xE2\x80\xA8")
      out += "\\u2028";
    else if (seq == "\xE2\x80\xA9")
      out += "\\u2029";
    else
      out.append(seq);
    i += n;
  }
  out.push_back('"');
}

namespace {

template <class F>
bool appendFloating(std::string& out, F d) {
  if (!std::isfinite(d)) return false;
  char buf[64];
  const F a = std::fabs(d);
  std::to_chars_result r;
  bool sci = a != 0 && (a < F(1e-6) || a >= F(1e21));
  if (sci) {
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  } else {
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  }
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  if (sci && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
  return true;
}

}  // namespace

bool appendDouble(std::string& out, double d) { return appendFloating(out, d); }
bool appendFloat(std::string& out, float f) { return appendFloating(out, f); }

void Writer::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

Writer& Writer::beginObject() {
  separate();
  out_.push_back('{');
  first_.push_back(true);
  return *this;
}
Writer& Writer::endObject() {
  out_.push_back('}');
  first_.pop_back();
  return *this;
}
Writer& Writer::beginArray() {
  separate();
  out_.push_back('[');
  first_.push_back(true);
  return *this;
}
Writer& Writer::endArray() {
  out_.push_back(']');
  first_.pop_back();
  return *this;
}
Writer& Writer::key(std::string_view k) {
  separate();
  appendString(out_, k);
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}
Writer& Writer::value(std::string_view s) {
  separate();
  appendString(out_, s);
  return *this;
}
Writer& Writer::value(bool b) {
  separate();
  out_ += b ? "true" : "false";
  return *this;
}
Writer& Writer::value(double d) {
  separate();
  if (!appendDouble(out_, d)) {
    if (!error_) error_ = errorf("json: unsupported value: {}", d);
    out_ += "null";
  }
  return *this;
}
Writer& Writer::value(float f) {
  separate();
  if (!appendFloat(out_, f)) {
    if (!error_) error_ = errorf("json: unsupported value: {}", f);
    out_ += "null";
  }
  return *this;
}
Writer& Writer::value(std::int64_t n) {
  separate();
  out_ += std::to_string(n);
  return *this;
}
Writer& Writer::value(std::uint64_t n) {
  separate();
  out_ += std::to_string(n);
  return *this;
}
Writer& Writer::null() {
  separate();
  out_ += "null";
  return *this;
}
Writer& Writer::raw(std::string_view json) {
  separate();
  out_.append(json);
  return *this;
}

}  // namespace base::json
