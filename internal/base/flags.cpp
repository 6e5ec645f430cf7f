/*
 * Parses command-line flags against a table of named setters. Each registration stores a function
 * that checks a value and writes it to the caller's variable, which is captured by reference, so
 * that variable must outlive parsing. parse walks the arguments in order, hands each flag's value
 * to its setter and records the names given, stopping at the first argument that is not a flag.
 */
#include "internal/base/flags.h"

#include <cmath>

#include "internal/base/text.h"

namespace base {

namespace {

// The boolean spellings a flag takes, as the usual flag parsers read them.
bool readBool(std::string_view v, bool& out) {
  // Only these exact spellings are read; "yes" or "tRue" is refused and the target keeps its
  // value.
  static constexpr std::string_view yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static constexpr std::string_view no[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (auto y : yes) {
    if (v == y) {
      out = true;
      return true;
    }
  }
  for (auto n : no) {
    if (v == n) {
      out = false;
      return true;
    }
  }
  return false;
}

}  // namespace

FlagSet& FlagSet::boolean(std::string name, bool& target) {
  // Assigning by name means a second registration of the same name replaces the first.
  flags_[std::move(name)] = flag{true, [&target](std::string_view v) -> Status {
                                   if (!readBool(v, target)) return fail(Error("not a boolean"));
                                   return {};
                                 }};
  return *this;
}

FlagSet& FlagSet::text(std::string name, std::string& target) {
  return custom(std::move(name), [&target](std::string_view v) -> Status {
    target = std::string(v);
    return {};
  });
}

FlagSet& FlagSet::number(std::string name, double& target) {
  return custom(std::move(name), [&target](std::string_view v) -> Status {
    double value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) {
      return fail(Error("not a number"));
    }
    target = value;
    return {};
  });
}

FlagSet& FlagSet::custom(std::string name, std::function<Status(std::string_view)> set) {
  flags_[std::move(name)] = flag{false, std::move(set)};
  return *this;
}

Result<std::vector<std::string>> FlagSet::parse(int argc, char** argv) {
  // Skips the program name; with argc 0 the list is empty rather than invalid.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return parse(args);
}

Result<std::vector<std::string>> FlagSet::parse(std::span<const std::string> args) {
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    std::string_view a = args[i];
    // A lone "-" or an argument not starting with '-' ends the flags and begins the returned rest.
    if (a.size() < 2 || a[0] != '-') break;
    if (a == "--") {
      ++i;
      break;
    }
    // At most two dashes are stripped, so in "---plain" the third dash stays and the next check
    // refuses it, as it does "-=1".
    const std::string_view dashes = a.substr(0, a[1] == '-' ? 2 : 1);
    a.remove_prefix(dashes.size());
    if (a.empty() || a[0] == '-' || a[0] == '=') return failf("bad flag syntax: {}", args[i]);
    std::string_view name = a, value;
    const auto eq = a.find('=');
    const bool hasValue = eq != std::string_view::npos;
    if (hasValue) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const std::string shown = std::string(dashes) + std::string(name);
    auto f = flags_.find(name);
    if (f == flags_.end()) {
      if (name == "h" || name == "help") {
        help_ = true;
        return std::vector<std::string>{};
      }
      return failf("flag provided but not defined: {}", shown);
    }
    if (f->second.isBool) {
      if (!hasValue) value = "true";
      if (auto s = f->second.set(value); !s) return failf("invalid boolean value {} for {}", quote(value), shown);
    } else {
      // Without '=' a non-boolean flag takes the next argument as it stands, even one that starts
      // with a dash.
      if (!hasValue) {
        if (i + 1 >= args.size()) return failf("flag needs an argument: {}", shown);
        value = args[++i];
      }
      if (auto s = f->second.set(value); !s) {
        return failf("invalid value {} for flag {}: {}", quote(value), shown, s.error().text());
      }
    }
    given_.emplace(name);
  }
  return std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
}

}  // namespace base
