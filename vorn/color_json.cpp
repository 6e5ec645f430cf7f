// Colours in JSON: the four accepted forms of a colour value and the two writers.

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/base/json.h"
#include "internal/base/text.h"
#include "vorn/internal.h"

namespace vorn {

namespace json = base::json;

namespace {

// Reads a colour from JSON by trying four forms in order: an object whose "HSV" array of four
// numbers is not all zero, an object of R, G, B and A channels (or null), and a string holding a
// palette name, a "#" code of six or eight hex digits, or three or four comma-separated HSV
// numbers. colorFromJSON and Color::UnmarshalJSON run the same chain. On failure the first writes
// the parsed value back as compact JSON into the error text, and the second quotes the input text
// as given. Color::MarshalJSON writes the HSV form, and SyntaxColors::MarshalJSON writes each
// colour as eight hex digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads digit pairs as R, G, B and an optional A, so "ff800080" gives 255, 128, 0, 128, and six
// digits keep alpha at 255. out is assigned only after every pair is valid, so a bad digit leaves
// it unchanged.
bool parseHex(std::string_view digits, Color& out) {
  if (digits.size() != 6 && digits.size() != 8) return false;
  std::uint8_t b[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = hexDigit(digits[i]), lo = hexDigit(digits[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  out = Color{b[0], b[1], b[2], b[3]};
  return true;
}

// A decimal number; anything unreadable (or out of range) counts as 0.
double decimalOrZero(std::string_view s) {
  // std::from_chars accepts no leading '+', so one is dropped here first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole field must be consumed, so "1x" and an out-of-range value both give 0.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
  return v;
}

// A string written back as JSON, as error texts show it.
void appendString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// The value written back as JSON, as error texts show it. The walk keeps its own stack of
// open arrays and objects, so a value nested thousands deep needs no deeper call stack.
void appendRaw(std::string& out, const json::Value& root) {
  struct open {
    const json::Value* v;
    std::size_t next;  // the element or member written next
  };
  std::vector<open> stack;
  const json::Value* v = &root;
  // Each turn writes the value at v, if there is one, then takes the next child of the innermost
  // open container, or closes that container once all its children are written.
  while (true) {
    if (v != nullptr) {
      switch (v->type) {
        case json::Value::Type::Null: out += "null"; break;
        case json::Value::Type::Bool: out += v->boolean ? "true" : "false"; break;
        case json::Value::Type::Unsigned: out += std::to_string(v->u); break;
        case json::Value::Type::Signed: out += std::to_string(v->i); break;
        case json::Value::Type::Float:
          // When appendDouble returns false, 1e999 with the value's sign is written instead.
          if (!json::appendDouble(out, v->f)) out += v->f > 0 ? "1e999" : "-1e999";
          break;
        case json::Value::Type::String: appendString(out, v->str); break;
        case json::Value::Type::Array:
          out.push_back('[');
          stack.push_back({v, 0});
          break;
        case json::Value::Type::Object:
          out.push_back('{');
          stack.push_back({v, 0});
          break;
      }
      v = nullptr;
    }
    if (stack.empty()) return;
    open& top = stack.back();
    const bool array = top.v->type == json::Value::Type::Array;
    if (top.next == (array ? top.v->items.size() : top.v->members.size())) {
      out.push_back(array ? ']' : '}');
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out.push_back(',');
    if (array) {
      v = &top.v->items[top.next];
    } else {
      appendString(out, top.v->members[top.next].first);
      out.push_back(':');
      v = &top.v->members[top.next].second;
    }
    // The counter is advanced now because the next turn may push onto the stack, which would
    // invalidate the top reference.
    ++top.next;
  }
}

base::Error invalidColor(std::string_view raw) { return base::errorf("invalid color format: {}", raw); }

// Form 1: {"HSV": [h, s, v, a]} decoded and not all zero.
bool fromHSV(const json::Value& v, Color& out) {
  if (!v.isObject()) return false;
  std::array<double, 4> hsva{};
  json::ObjectReader r(v, json::Mode::Lenient, "Color");
  r.field("HSV", hsva);
  if (!r.finish()) return false;
  // An all-zero array is not taken as this form, so {"HSV": [0, 0, 0, 0]} falls through to the
  // channel form.
  if (hsva[0] == 0 && hsva[1] == 0 && hsva[2] == 0 && hsva[3] == 0) return false;
  out = hsvaToRGBA(hsva[0], hsva[1], hsva[2], hsva[3]);
  return true;
}

// Form 2: {"R", "G", "B", "A"}; null and {} give the zero colour.
bool fromChannels(const json::Value& v, Color& out) {
  if (v.isNull()) {
    out = Color{};
    return true;
  }
  if (!v.isObject()) return false;
  Color c;
  json::ObjectReader r(v, json::Mode::Lenient, "Color");
  r.field("R", c.R).field("G", c.G).field("B", c.B).field("A", c.A);
  // out is written only on success, so a rejected object leaves the caller's colour as it was.
  if (!r.finish()) return false;
  out = c;
  return true;
}

}  // namespace

bool parseColorString(std::string_view text, const PaletteColors& names, Color& out) {
  const std::string_view s = base::trimUnicodeSpace(text);
  // Names are looked up trimmed and lowercased, so " Accent " finds "accent".
  if (const auto it = names.find(asciiLower(s)); it != names.end()) {
    out = it->second;
    return true;
  }
  if (s.starts_with('#') && parseHex(s.substr(1), out)) return true;
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = s.find(',', start);
    fields.push_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Fewer than three fields fail, as "1,2" and "nosuchname" do. Fields past the fourth are
  // ignored.
  if (fields.size() < 3) return false;
  double hsva[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < 4 && i < fields.size(); ++i) hsva[i] = decimalOrZero(base::trimUnicodeSpace(fields[i]));
  out = hsvaToRGBA(hsva[0], hsva[1], hsva[2], hsva[3]);
  return true;
}

base::Result<Color> colorFromJSON(const json::Value& v, const PaletteColors& names) {
  Color c;
  if (fromHSV(v, c) || fromChannels(v, c)) return c;
  if (v.type == json::Value::Type::String && parseColorString(v.str, names, c)) return c;
  std::string raw;
  // The value is written back compactly, so the error text shows the parsed form rather than the
  // source text.
  appendRaw(raw, v);
  return base::fail(invalidColor(raw));
}

base::Status Color::UnmarshalJSON(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return base::fail(invalidColor(text));
  Color c;
  if (fromHSV(*v, c) || fromChannels(*v, c) ||
      (v->type == json::Value::Type::String && parseColorString(v->str, ctx().paletteColors, c))) {
    *this = c;
    return {};
  }
  return base::fail(invalidColor(text));
}

std::string Color::MarshalJSON() const {
  const auto hsva = HSVA();
  json::Writer w;
  w.beginObject().key("HSV").beginArray();
  for (const double x : hsva) w.value(x);
  w.endArray().endObject();
  return w.take();
}

std::string SyntaxColors::MarshalJSON() const {
  // Each channel takes two lowercase hex digits, alpha last, so the output always has eight digits
  // after "#", the form parseHex reads.
  auto hex = [](Color c) { return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.R, c.G, c.B, c.A); };
  json::Writer w;
  w.beginObject();
  w.key("Comments").value(hex(Comments)).key("Strings").value(hex(Strings)).key("Keywords").value(hex(Keywords));
  w.key("Numbers").value(hex(Numbers)).key("Variables").value(hex(Variables)).key("Bindings").value(hex(Bindings));
  w.endObject();
  return w.take();
}

}  // namespace vorn
