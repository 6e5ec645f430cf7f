#pragma once
// Command-line flags as every program of this project takes them: `-name value`,
// `-name=value` or `--name ...`; a boolean flag alone (`-plain`) or with a value after "="
// (`-compress=false`). Parsing stops at the first argument that is not a flag, or after
// `--`; what follows is handed back. `-h`, `-help` and `--help` ask for the program's help.
//
// The flag set only parses: each program writes its own usage text, which can group its
// options and say what the program is for better than a generated list.
//
// Errors name the flag as the user wrote it:
//   flag provided but not defined: -frob
//   flag needs an argument: -port
//   invalid value "x" for flag -port: not a whole number
//   invalid boolean value "maybe" for -plain

#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace base {

class FlagSet {
 public:
  // A boolean flag.
  FlagSet& boolean(std::string name, bool& target);
  // A flag whose value is taken as it stands.
  FlagSet& text(std::string name, std::string& target);
  // A decimal number (finite).
  FlagSet& number(std::string name, double& target);
  // A whole decimal number within the range of T.
  template <std::integral T>
  FlagSet& integer(std::string name, T& target) {
    return custom(std::move(name), [&target](std::string_view v) -> Status {
      T value{};
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
      if (ec == std::errc::result_out_of_range) return fail(Error("value out of range"));
      if (ec != std::errc() || end != v.data() + v.size()) return fail(Error("not a whole number"));
      target = value;
      return {};
    });
  }
  // A flag whose value the function checks and stores; its error's text is the reason.
  FlagSet& custom(std::string name, std::function<Status(std::string_view)> set);

  // Parses the arguments (without the program name) and returns those after the flags.
  Result<std::vector<std::string>> parse(std::span<const std::string> args);
  Result<std::vector<std::string>> parse(int argc, char** argv);

  // True once -h, -help or --help was seen; parsing stops there.
  bool helpRequested() const { return help_; }
  // True when the flag was on the command line.
  bool given(std::string_view name) const { return given_.contains(name); }

 private:
  struct flag {
    bool isBool = false;
    std::function<Status(std::string_view)> set;
  };
  std::map<std::string, flag, std::less<>> flags_;
  std::set<std::string, std::less<>> given_;
  bool help_ = false;
};

}  // namespace base
