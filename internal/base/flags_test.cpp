/*
 * Tests the flag parser through parsed, which registers a small program's flags, parses one
 * command line in its constructor and keeps either the remaining arguments or the error. The tests
 * then check the stored values, the error texts and the handling of help.
 */
#include "internal/base/flags.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// The flags of a small program, parsed from one command line.
struct parsed {
  // The defaults differ from the values the tests pass, so each check shows whether parsing
  // changed the variable; verbose starts true so that -verbose=false is visible.
  bool plain = false, verbose = true;
  std::string name = "Traveler";
  std::uint16_t port = 7777;
  double seconds = 10;
  std::vector<std::string> rest;
  FlagSet flags;
  Status status;

  explicit parsed(std::vector<std::string> args) {
    flags.boolean("plain", plain).boolean("verbose", verbose).text("name", name).integer("port", port).number(
        "seconds", seconds);
    auto r = flags.parse(args);
    if (r) {
      rest = *r;
    } else {
      status = fail(r.error());
    }
  }
  std::string error() const { return status ? "" : status.error().text(); }
};

TEST(Flags, Forms) {
  // The trailing "-plain=false" comes after the first non-flag argument, so it is returned in rest
  // and plain stays true.
  parsed a({"-plain", "--name", "Ash", "-port=8080", "--seconds=2.5", "-verbose=false", "left", "-plain=false"});
  EXPECT_EQ(a.error(), "");
  EXPECT_TRUE(a.plain);
  EXPECT_FALSE(a.verbose);
  EXPECT_EQ(a.name, "Ash");
  EXPECT_EQ(a.port, 8080);
  EXPECT_EQ(a.seconds, 2.5);
  EXPECT_EQ(a.rest, (std::vector<std::string>{"left", "-plain=false"})) << "parsing stops at the first argument";
  EXPECT_TRUE(a.flags.given("port"));
  EXPECT_FALSE(a.flags.given("seconds") && a.flags.given("missing"));

  // -name consumes "-plain" as its value, then "--" ends the flags, so "-port 1" is returned
  // untouched.
  parsed b({"-name", "-plain", "--", "-port", "1"});
  EXPECT_EQ(b.name, "-plain") << "a flag's value is taken as it stands";
  EXPECT_FALSE(b.plain);
  EXPECT_EQ(b.rest, (std::vector<std::string>{"-port", "1"}));
  EXPECT_FALSE(b.flags.given("plain"));
}

TEST(Flags, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--frob"}, "flag provided but not defined: --frob"},
      {{"-frob", "x"}, "flag provided but not defined: -frob"},
      {{"-port"}, "flag needs an argument: -port"},
      {{"-port", "70000"}, "invalid value \"70000\" for flag -port: value out of range"},
      {{"-port=-1"}, "invalid value \"-1\" for flag -port: not a whole number"},
      {{"-port=80x"}, "invalid value \"80x\" for flag -port: not a whole number"},
      {{"-seconds", "inf"}, "invalid value \"inf\" for flag -seconds: not a number"},
      {{"-plain=maybe"}, "invalid boolean value \"maybe\" for -plain"},
      {{"---plain"}, "bad flag syntax: ---plain"},
      {{"-=1"}, "bad flag syntax: -=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.args).error(), c.want) << c.args[0];
}

TEST(Flags, Help) {
  for (const char* h : {"-h", "-help", "--help"}) {
    // The -frob after the help flag is never reached, because help ends parsing with an empty
    // success, so no undefined-flag error appears.
    parsed p({"-plain", h, "-frob"});
    EXPECT_EQ(p.error(), "") << h;
    EXPECT_TRUE(p.flags.helpRequested()) << h;
  }
  EXPECT_FALSE(parsed({"-plain"}).flags.helpRequested());
}

}  // namespace
}  // namespace base
