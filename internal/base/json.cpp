// JSON: the one reader and writer every document and control message goes through. The
// parser checks the whole syntax (any valid number, at most 10,000 levels, nothing but white
// space around the value) and builds the tree; the lenient binding rules (keys matched
// exactly or else under case folding, the last duplicate wins, null leaves a field as it
// is) and the writer's shortest round-trip numbers live here too.
//
// Index of this file: the tree's own copy and destruction; parsing; the value's accessors
// and the entry points; key matching; object readers and value binding; writing.

#include "internal/base/json.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <utf8proc.h>

#include "internal/base/text.h"

namespace base::json {

// ---- the tree's own copy and destruction -----------------------------------------------
// A document may nest 10,000 levels deep. Copying or destroying the tree member by member
// would recurse once per level and overflow a small thread stack, so both walk it with a
// list of their own instead.

Value::Value(const Value& other) : type(other.type), boolean(other.boolean), u(other.u), i(other.i), f(other.f),
                                   str(other.str) {
  std::vector<std::pair<const Value*, Value*>> pending;
  auto copyChildren = [&](const Value& from, Value& to) {
    to.items.resize(from.items.size());
    for (std::size_t k = 0; k < from.items.size(); ++k) pending.emplace_back(&from.items[k], &to.items[k]);
    to.members.resize(from.members.size());
    for (std::size_t k = 0; k < from.members.size(); ++k) {
      to.members[k].first = from.members[k].first;
      pending.emplace_back(&from.members[k].second, &to.members[k].second);
    }
  };
  copyChildren(other, *this);
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->type = from->type;
    to->boolean = from->boolean;
    to->u = from->u;
    to->i = from->i;
    to->f = from->f;
    to->str = from->str;
    copyChildren(*from, *to);
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value::~Value() {
  if (items.empty() && members.empty()) return;
  // Children are moved out to a flat list before they die, so that each one is destroyed
  // with no children of its own.
  std::vector<Value> pending;
  auto takeChildren = [&](Value& v) {
    for (Value& item : v.items) pending.push_back(std::move(item));
    for (Member& m : v.members) pending.push_back(std::move(m.second));
    v.items.clear();
    v.members.clear();
  };
  takeChildren(*this);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    takeChildren(v);
  }
}

// ---- parsing ---------------------------------------------------------------------------

namespace {

constexpr std::size_t kMaxDepth = 10000;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A double from a number literal that the grammar has accepted, rounded to nearest; a
// literal beyond the largest double gives an infinity (binding it to a number fails).
double parseDouble(std::string_view literal) {
  double d = 0;
  const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), d);
  if (r.ec == std::errc()) return d;
  // Out of range: strtod gives ±HUGE_VAL on overflow and the nearest subnormal or zero on
  // underflow. The C locale keeps "." the decimal point whatever the program's locale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string text(literal);
  return strtod_l(text.c_str(), nullptr, c);
}

// The character in a syntax error: 'x', or its escaped form.
std::string quoteChar(unsigned char c) {
  if (c == '\'') return R"('\'')";
  if (c == '"') return R"('"')";
  std::string utf8;
  appendUTF8(utf8, c);
  std::string q = quote(utf8);
  q.front() = '\'';
  q.back() = '\'';
  return q;
}

// One JSON document, read byte by byte: the value (built into a tree unless only checked)
// and the white space around it, nothing else. Containers are kept on an explicit stack,
// so nesting costs no native stack.
class parser {
 public:
  parser(std::string_view text, bool build) : in_(text), build_(build) {}

  // The whole text as one document.
  Status run(Value& root) {
    if (auto s = first(root); !s) return s;
    skipSpace();
    if (pos_ < in_.size()) return syntax("after top-level value");
    return {};
  }

  // The first value of the text; `end()` is where it ends.
  Status first(Value& root) {
    skipSpace();
    return value(root);
  }
  std::size_t end() const { return pos_; }

 private:
  // The frame of one open container.
  struct open {
    Value* v;
    bool object;
  };

  Status value(Value& root) {
    std::vector<open> stack;
    Value* slot = &root;  // where the next value goes
    for (;;) {
      // A value.
      if (pos_ >= in_.size()) return eof();
      const char c = in_[pos_];
      if (c == '{' || c == '[') {
        if (stack.size() >= kMaxDepth) return fail(Error("json: exceeded max depth"));
        ++pos_;
        const bool object = c == '{';
        if (build_) slot->type = object ? Value::Type::Object : Value::Type::Array;
        stack.push_back({slot, object});
        skipSpace();
        if (pos_ >= in_.size()) return eof();
        if (in_[pos_] == (object ? '}' : ']')) {
          ++pos_;
          stack.pop_back();
        } else if (object) {
          if (auto s = key(*stack.back().v, slot); !s) return s;
          continue;
        } else {
          slot = child(*stack.back().v);
          continue;
        }
      } else if (auto s = scalar(*slot); !s) {
        return s;
      }
      // After a value: close containers or move to the next element.
      for (;;) {
        if (stack.empty()) return {};
        skipSpace();
        if (pos_ >= in_.size()) return eof();
        const open& top = stack.back();
        const char d = in_[pos_];
        if (d == ',') {
          ++pos_;
          skipSpace();
          if (top.object) {
            if (auto s = key(*top.v, slot); !s) return s;
          } else {
            slot = child(*top.v);
          }
          break;
        }
        if (d == (top.object ? '}' : ']')) {
          ++pos_;
          stack.pop_back();
          continue;
        }
        return syntax(top.object ? "after object key:value pair" : "after array element");
      }
    }
  }

  // The next element's slot in an array.
  Value* child(Value& array) {
    skipSpace();
    if (!build_) return &scratch_;
    array.items.emplace_back();
    return &array.items.back();
  }

  // A member's key and colon; `slot` becomes the member's value.
  Status key(Value& object, Value*& slot) {
    if (pos_ >= in_.size()) return eof();
    if (in_[pos_] != '"') return syntax("looking for beginning of object key string");
    std::string k;
    if (auto s = string(k); !s) return s;
    skipSpace();
    if (pos_ >= in_.size()) return eof();
    if (in_[pos_] != ':') return syntax("after object key");
    ++pos_;
    skipSpace();
    if (!build_) {
      slot = &scratch_;
      return {};
    }
    object.members.push_back(Member{std::move(k), Value{}});
    slot = &object.members.back().second;
    return {};
  }

  Status scalar(Value& v) {
    const char c = in_[pos_];
    if (c == '"') {
      if (build_) v.type = Value::Type::String;
      return string(v.str);
    }
    if (c == '-' || digit(c)) return number(v);
    if (c == 't') return literal(v, "true", Value::Type::Bool, true);
    if (c == 'f') return literal(v, "false", Value::Type::Bool, false);
    if (c == 'n') return literal(v, "null", Value::Type::Null, false);
    return syntax("looking for beginning of value");
  }

  Status literal(Value& v, std::string_view word, Value::Type type, bool b) {
    for (std::size_t k = 0; k < word.size(); ++k, ++pos_) {
      if (pos_ >= in_.size()) return eof();
      if (in_[pos_] != word[k]) {
        return syntax(fmt::format("in literal {} (expecting {})", word, quoteChar(static_cast<unsigned char>(word[k]))));
      }
    }
    if (build_) {
      v.type = type;
      v.boolean = b;
    }
    return {};
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
  Status number(Value& v) {
    const std::size_t begin = pos_;
    bool fraction = false;
    if (in_[pos_] == '-') {
      ++pos_;
      if (pos_ >= in_.size()) return eof();
      if (!digit(in_[pos_])) return syntax("in numeric literal");
    }
    if (in_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < in_.size() && digit(in_[pos_])) ++pos_;
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      fraction = true;
      ++pos_;
      if (pos_ >= in_.size()) return eof();
      if (!digit(in_[pos_])) return syntax("after decimal point in numeric literal");
      while (pos_ < in_.size() && digit(in_[pos_])) ++pos_;
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      fraction = true;
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (pos_ >= in_.size()) return eof();
      if (!digit(in_[pos_])) return syntax("in exponent of numeric literal");
      while (pos_ < in_.size() && digit(in_[pos_])) ++pos_;
    }
    if (!build_) return {};
    const std::string_view text = in_.substr(begin, pos_ - begin);
    if (!fraction) {
      const bool negative = text.front() == '-';
      if (negative) {
        std::int64_t n = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), n).ec == std::errc()) {
          v.type = Value::Type::Signed;
          v.i = n;
          return {};
        }
      } else {
        std::uint64_t n = 0;
        if (std::from_chars(text.data(), text.data() + text.size(), n).ec == std::errc()) {
          v.type = Value::Type::Unsigned;
          v.u = n;
          return {};
        }
      }
    }
    // A fraction, an exponent, or an integer too large for 64 bits.
    v.type = Value::Type::Float;
    v.f = parseDouble(text);
    v.str = std::string(text);
    return {};
  }

  // A string literal at pos_ (the opening quote): escapes decoded; bytes that are not valid
  // UTF-8 and escaped surrogates that are not half of a pair read as U+FFFD, as the game
  // server's decoder reads them.
  Status string(std::string& out) {
    ++pos_;
    const std::size_t begin = pos_;
    // The plain run: no escape, no control character, valid UTF-8.
    while (pos_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      const std::size_t n = utf8SequenceLength(in_, pos_);
      if (n == 0) break;
      pos_ += n;
    }
    if (pos_ < in_.size() && in_[pos_] == '"') {
      if (build_) out.assign(in_.substr(begin, pos_ - begin));
      ++pos_;
      return {};
    }
    std::string decoded(in_.substr(begin, pos_ - begin));
    while (pos_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        ++pos_;
        if (build_) out = std::move(decoded);
        return {};
      }
      if (c < 0x20) return syntax("in string literal");
      if (c == '\\') {
        if (auto s = escape(decoded); !s) return s;
        continue;
      }
      if (c < 0x80) {
        decoded.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      const std::size_t n = utf8SequenceLength(in_, pos_);
      if (n == 0) {
        appendUTF8(decoded, runeError);
        ++pos_;
      } else {
        decoded.append(in_.substr(pos_, n));
        pos_ += n;
      }
    }
    return eof();
  }

  // The \uXXXX unit at pos_, or -1 when the text there is not one.
  int unit(std::size_t at) const {
    if (at + 6 > in_.size() || in_[at] != '\\' || in_[at + 1] != 'u') return -1;
    int v = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
      const int h = hexValue(in_[k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  Status escape(std::string& out) {
    ++pos_;  // the backslash
    if (pos_ >= in_.size()) return eof();
    const char c = in_[pos_];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out.push_back(c);
        ++pos_;
        return {};
      case 'b':
        out.push_back('\b');
        ++pos_;
        return {};
      case 'f':
        out.push_back('\f');
        ++pos_;
        return {};
      case 'n':
        out.push_back('\n');
        ++pos_;
        return {};
      case 'r':
        out.push_back('\r');
        ++pos_;
        return {};
      case 't':
        out.push_back('\t');
        ++pos_;
        return {};
      case 'u':
        break;
      default:
        return syntax("in string escape code");
    }
    for (std::size_t k = pos_ + 1; k < pos_ + 5; ++k) {
      if (k >= in_.size()) return eof();
      if (hexValue(in_[k]) < 0) {
        pos_ = k;
        return syntax("in \\u hexadecimal character escape");
      }
    }
    const int first = unit(pos_ - 1);
    pos_ += 5;
    char32_t r = static_cast<char32_t>(first);
    if (first >= 0xD800 && first <= 0xDFFF) {
      const int second = unit(pos_);
      if (first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF) {
        r = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
        pos_ += 6;
      } else {
        r = runeError;  // not half of a pair; the next escape is read on its own
      }
    }
    appendUTF8(out, r);
    return {};
  }

  void skipSpace() {
    while (pos_ < in_.size() && space(in_[pos_])) ++pos_;
  }

  Status eof() const { return fail(Error("json: unexpected end of JSON input")); }
  Status syntax(std::string_view context) const {
    return fail(errorf("json: invalid character {} {}", quoteChar(static_cast<unsigned char>(in_[pos_])), context));
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool build_;
  Value scratch_;  // where a check without a tree puts values
};

}  // namespace

// ---- the value's accessors and the entry points ----------------------------------------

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

Result<Value> parse(std::string_view text) {
  Value root;
  if (auto s = parser(text, true).run(root); !s) return fail(s.error());
  return root;
}

Result<Value> parseFirst(std::string_view text, std::size_t& end) {
  Value root;
  parser p(text, true);
  if (auto s = p.first(root); !s) return fail(s.error());
  end = p.end();
  return root;
}

bool valid(std::string_view text) {
  Value scratch;
  return parser(text, false).run(scratch).has_value();
}

// ---- key matching ----------------------------------------------------------------------

namespace {

// A key's code point as key matching compares it: two code points match when they are equal
// under Unicode simple case folding ("ſ" U+017F matches "s", the Kelvin sign "k"), as the
// server's decoder matches keys. The upper case taken to lower case gives exactly those
// classes, except for the Turkic dotted capital I and dotless small i, which fold to
// themselves.
char32_t foldRune(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  if (c == 0x130 || c == 0x131) return c;
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
}

}  // namespace

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    std::size_t n = 0, m = 0;
    const char32_t x = decodeRune(a.substr(i), n);
    const char32_t y = decodeRune(b.substr(j), m);
    if (x != y && foldRune(x) != foldRune(y)) return false;
    i += n;
    j += m;
  }
  return i == a.size() && j == b.size();
}

// ---- object readers and value binding --------------------------------------------------

ObjectReader::ObjectReader(const Value& object, Mode mode, std::string what)
    : object_(object), mode_(mode), what_(std::move(what)), used_(object.members.size(), false) {
  if (!object.isObject() && !object.isNull()) {
    error_ = errorf("json: cannot read {} as an object in {}", object.kindName(), what_);
  }
}

bool ObjectReader::matches(std::string_view name, std::string_view key) const {
  return name == key || (mode_ == Mode::Lenient && equalFold(name, key));
}

const Value* ObjectReader::find(std::string_view key) {
  const Value* found = nullptr;
  for (std::size_t k = 0; k < object_.members.size(); ++k) {
    if (!matches(object_.members[k].first, key)) continue;
    used_[k] = true;
    found = &object_.members[k].second;
  }
  return found;
}

bool ObjectReader::has(std::string_view key) const {
  for (const Member& m : object_.members) {
    if (matches(m.first, key)) return true;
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

namespace {

// A number as its literal reads (integers are kept as values, other numbers with their text).
std::string numberText(const Value& v) {
  switch (v.type) {
    case Value::Type::Unsigned:
      return std::to_string(v.u);
    case Value::Type::Signed:
      return std::to_string(v.i);
    default:
      return v.str;
  }
}

}  // namespace

Status readValue(const Value& v, double& out, std::string_view where) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return fail(errorf("json: cannot read {} as number in {}", v.kindName(), where));
  const double d = v.number();
  if (!std::isfinite(d)) return fail(errorf("json: number {} out of range for double in {}", v.str, where));
  out = d;
  return {};
}

Status readValue(const Value& v, float& out, std::string_view where) {
  if (v.isNull()) return {};
  if (!v.isNumber()) return fail(errorf("json: cannot read {} as number in {}", v.kindName(), where));
  const double d = v.number();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    return fail(errorf("json: number {} out of range for float in {}", numberText(v), where));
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
      return fail(errorf("json: cannot read number {} as {} in {}", v.str, type, where));
    default:
      return fail(errorf("json: cannot read {} as {} in {}", v.kindName(), type, where));
  }
}

// ---- writing ---------------------------------------------------------------------------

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
