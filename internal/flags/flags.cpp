/*
 * Parses command-line arguments against a set of typed options. Each registration writes the
 * default into the caller's field, records the text the usage shows, and stores a closure that
 * parses a value into that field by reference; index_ maps a name to its position in options_.
 * Parse calls parseOne repeatedly, which advances the shared argument index and raises stop at the
 * first non-option or after "--", then copies what remains into rest_. Failures go through
 * failure, which prints the message and usage to err_; a help request prints usage to out_ and
 * returns a shared error marked with helpRequest.
 */
#include "internal/flags/flags.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "internal/base/text.h"

namespace flags {

namespace {

// Marks the error of a help request.
struct helpRequest : base::ErrorDetail {};

// One static error carries the helpRequest detail, so isHelpRequest recognises it through find
// rather than by its text.
const base::Error& helpError() {
  static const base::Error e("flag: help requested", std::make_shared<helpRequest>());
  return e;
}

base::Status parseError() { return base::failf("parse error"); }
base::Status rangeError() { return base::failf("value out of range"); }

// Only these twelve exact spellings are accepted; anything else, such as "" or "yes", is a parse
// error and leaves out unchanged.
base::Status parseBool(std::string_view s, bool& out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) {
      out = true;
      return {};
    }
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) {
      out = false;
      return {};
    }
  }
  return parseError();
}

base::Status parseInt(std::string_view s, int& out) {
  std::string_view digits = s;
  // from_chars refuses a leading '+', so one is stripped here; "++1" and a bare "+" are then
  // rejected, while '-' is left for from_chars.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return parseError();
  // Parsing into long long separates int overflow from bad text: "99999999999" parses but exceeds
  // int, giving a range error, and values beyond long long report result_out_of_range.
  long long v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Checked first, so trailing text is a parse error: "1.5" stops at '.', and a failed parse
  // leaves ptr at the start.
  if (ptr != digits.data() + digits.size()) return parseError();
  if (ec == std::errc::result_out_of_range || v < std::numeric_limits<int>::min() ||
      v > std::numeric_limits<int>::max()) {
    return rangeError();
  }
  if (ec != std::errc()) return parseError();
  out = static_cast<int>(v);
  return {};
}

base::Status parseDouble(std::string_view s, double& out) {
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return parseError();
  double v = 0;
  // from_chars also accepts spellings such as "inf" and "nan", so "-inf" yields negative infinity.
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ptr != digits.data() + digits.size()) return parseError();
  if (ec == std::errc::result_out_of_range) return rangeError();
  if (ec != std::errc()) return parseError();
  out = v;
  return {};
}

// NaN and the infinities get fixed spellings; other values use fmt's shortest round-trip form, so
// 2.5 shows as "2.5".
std::string formatDouble(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", v);
}

}  // namespace

bool isHelpRequest(const base::Error& error) { return error.find<helpRequest>() != nullptr; }

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

// A name registered twice maps to the later option, while the earlier one stays in options_ and in
// the usage listing.
void FlagSet::add(Option option) {
  index_[option.name] = options_.size();
  options_.push_back(std::move(option));
}

void FlagSet::String(std::string_view name, std::string& field, std::string defaultValue, std::string help) {
  // Computed before the move below; an empty default shows no "(default ...)" in the usage.
  std::string shown = defaultValue.empty() ? "" : base::quote(defaultValue);
  field = std::move(defaultValue);
  add({std::string(name), Kind::String, std::move(help), std::move(shown), [&field](std::string_view v) {
         field = std::string(v);
         return base::ok();
       }});
}

void FlagSet::Bool(std::string_view name, bool& field, bool defaultValue, std::string help) {
  field = defaultValue;
  // Only a true default is shown, since false is the zero value.
  add({std::string(name), Kind::Bool, std::move(help), defaultValue ? "true" : "",
       [&field](std::string_view v) { return parseBool(v, field); }});
}

void FlagSet::Int(std::string_view name, int& field, int defaultValue, std::string help) {
  field = defaultValue;
  add({std::string(name), Kind::Int, std::move(help), defaultValue == 0 ? "" : std::to_string(defaultValue),
       [&field](std::string_view v) { return parseInt(v, field); }});
}

void FlagSet::Double(std::string_view name, double& field, double defaultValue, std::string help) {
  field = defaultValue;
  // NaN compares unequal to 0, so a NaN default is shown as "NaN".
  add({std::string(name), Kind::Double, std::move(help), defaultValue == 0 ? "" : formatDouble(defaultValue),
       [&field](std::string_view v) { return parseDouble(v, field); }});
}

bool FlagSet::given(std::string_view name) const {
  for (const auto& g : givenOrder_) {
    if (g == name) return true;
  }
  return false;
}

std::string FlagSet::usage() const {
  std::string out = fmt::format("Usage of {}:\n", name_);
  for (const Option& o : options_) {
    std::string line = "  -" + o.name;
    switch (o.kind) {
      case Kind::String:
        line += " string";
        break;
      case Kind::Int:
        line += " int";
        break;
      case Kind::Double:
        line += " float";
        break;
      // A boolean lists no type word, as it takes a value only through "=".
      case Kind::Bool:
        break;
    }
    line += "\n    \t" + o.help;
    if (!o.defaultText.empty()) line += " (default " + o.defaultText + ")";
    out += line + "\n";
  }
  return out;
}

base::Status FlagSet::failure(std::string text) {
  if (err_ != nullptr) {
    const std::string shown = text + "\n" + usage();
    std::fwrite(shown.data(), 1, shown.size(), err_);
    std::fflush(err_);
  }
  // The returned error holds only the message; the usage text goes to err_ alone.
  return base::fail(base::Error(std::move(text)));
}

base::Status FlagSet::parseOne(std::size_t& i, const std::vector<std::string>& arguments, bool& stop) {
  const std::string& s = arguments[i];
  // "" and a lone "-" are not options; stopping without consuming them leaves them at the front of
  // rest_.
  if (s.size() < 2 || s[0] != '-') {
    stop = true;
    return {};
  }
  std::size_t dashes = 1;
  if (s[1] == '-') {
    dashes = 2;
    if (s.size() == 2) {  // "--" ends the options
      // "--" itself is consumed, so it does not appear in rest_.
      ++i;
      stop = true;
      return {};
    }
  }
  std::string_view name = std::string_view(s).substr(dashes);
  // "---b" leaves the name "-b" and "-=b" leaves "=b"; both are rejected.
  if (name.empty() || name[0] == '-' || name[0] == '=') return failure("bad flag syntax: " + s);
  ++i;
  std::string_view value;
  bool hasValue = false;
  // Splits at the first '=', so "--s=a=b" sets s to "a=b".
  if (auto eq = name.find('=', 1); eq != std::string_view::npos) {
    value = name.substr(eq + 1);
    name = name.substr(0, eq);
    hasValue = true;
  }
  auto it = index_.find(name);
  if (it == index_.end()) {
    // Help is handled only when the set defines no option of that name; "-help=1" also counts, and
    // its value is ignored.
    if (name == "help" || name == "h") {
      if (out_ != nullptr) {
        const std::string text = usage();
        std::fwrite(text.data(), 1, text.size(), out_);
        std::fflush(out_);
      }
      return base::fail(helpError());
    }
    return failure(fmt::format("flag provided but not defined: -{}", name));
  }
  Option& o = options_[it->second];
  if (o.kind == Kind::Bool) {
    // Without "=", a boolean is set to true and the next argument is left alone.
    if (auto set = o.set(hasValue ? value : "true"); !set) {
      return failure(fmt::format("invalid boolean value {} for -{}: {}", base::quote(value), name, set.error().text()));
    }
  } else {
    // The next argument is taken even if it starts with a dash, so "-s -b" sets s to "-b".
    if (!hasValue && i < arguments.size()) {
      value = arguments[i++];
      hasValue = true;
    }
    if (!hasValue) return failure(fmt::format("flag needs an argument: -{}", name));
    if (auto set = o.set(value); !set) {
      return failure(fmt::format("invalid value {} for flag -{}: {}", base::quote(value), name, set.error().text()));
    }
  }
  // Each name is recorded once, in first-given order; a repeated option keeps its last value.
  if (!given(o.name)) givenOrder_.push_back(o.name);
  return {};
}

base::Status FlagSet::Parse(const std::vector<std::string>& arguments) {
  // Only rest_ is reset: givenOrder_ keeps names from earlier parses of the same set, and after an
  // error rest_ stays empty.
  rest_.clear();
  std::size_t i = 0;
  bool stop = false;
  while (i < arguments.size() && !stop) {
    if (auto s = parseOne(i, arguments, stop); !s) return s;
  }
  rest_.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  return {};
}

}  // namespace flags
