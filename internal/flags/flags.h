#pragma once
// Command-line options: a named set of typed options, parsed with the usual rules of the
// game's tools and client.
//
// - An option is written with one or two dashes: "-name" or "--name".
// - A value follows as "-name=value" or as the next argument, "-name value"; a boolean takes
//   a value only in the "=" form ("-vsync=false"), so "-vsync false" sets it true and stops
//   at "false".
// - Parsing stops at the first argument that is not an option ("-" alone is not one) and
//   after "--"; the rest is left in `args()`.
// - "-h" or "-help", unless the set defines them, print the usage text to standard output
//   and end the parse with the help request (`isHelpRequest`), which callers treat as a
//   regular end. Any other problem (an unknown option, a missing or malformed value) is
//   printed with the usage text to standard error and returned as the error.
//
// The set keeps which options were actually given (`given`), so that an option's default
// can be told from the same value written out. It does not exit the process by itself.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace flags {

// A named set of options.
class FlagSet {
 public:
  // `name` appears in the usage text ("Usage of brackwold:").
  explicit FlagSet(std::string name);

  // Registration, in the order the usage text lists them. The field receives the default
  // now and the parsed value when the option is given; it must outlive the set's parse.
  void String(std::string_view name, std::string& field, std::string defaultValue, std::string help);
  void Bool(std::string_view name, bool& field, bool defaultValue, std::string help);
  void Int(std::string_view name, int& field, int defaultValue, std::string help);
  void Double(std::string_view name, double& field, double defaultValue, std::string help);

  // Parses the arguments (the program name excluded). Errors are also printed, with the
  // usage text, to the error stream; a help request prints the usage to the output stream.
  base::Status Parse(const std::vector<std::string>& arguments);

  // True when the option was given on the command line (a parsed value, not the default).
  bool given(std::string_view name) const;
  // The names of the options given, in the order they were given (each once).
  const std::vector<std::string>& givenNames() const { return givenOrder_; }
  // The arguments after the options.
  const std::vector<std::string>& args() const { return rest_; }

  // The usage text: "Usage of NAME:" and one entry per option with its type, help and
  // default.
  std::string usage() const;

  // Where the usage text and errors go (standard output and error by default); tests pass
  // a temporary file or null to keep quiet.
  void setOutput(std::FILE* out, std::FILE* err) {
    out_ = out;
    err_ = err;
  }

 private:
  enum class Kind { String, Bool, Int, Double };
  struct Option {
    std::string name;
    Kind kind;
    std::string help;
    std::string defaultText;  // as the usage shows it; empty for a zero default
    std::function<base::Status(std::string_view)> set;
  };
  void add(Option option);
  base::Status failure(std::string text);
  base::Status parseOne(std::size_t& i, const std::vector<std::string>& arguments, bool& stop);

  std::string name_;
  std::vector<Option> options_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<std::string> givenOrder_;
  std::vector<std::string> rest_;
  std::FILE* out_ = stdout;
  std::FILE* err_ = stderr;
};

// True for the error a parse returns when the user asked for the usage text.
bool isHelpRequest(const base::Error& error);

}  // namespace flags
