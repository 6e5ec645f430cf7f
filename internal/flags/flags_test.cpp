/*
 * Tests the accepted argument forms, the error messages, double parsing, help requests and the
 * usage text, with each case on its own silent fixture.
 */
#include "internal/flags/flags.h"

#include <gtest/gtest.h>

#include <cmath>

namespace flags {
namespace {

// A set with one option of each kind, quiet.
struct fixture {
  std::string s;
  bool b = false;
  int i = 0;
  double d = 0;
  FlagSet set{"test"};
  // A fresh fixture per case is needed because fields are bound by reference and given names
  // accumulate across parses; the NaN default exercises the usage's "NaN" text.
  fixture() {
    set.setOutput(nullptr, nullptr);
    set.String("s", s, "def", "a string");
    set.Bool("b", b, false, "a boolean");
    set.Int("i", i, 7, "an integer");
    set.Double("d", d, NAN, "a float");
  }
};

TEST(Flags, ParsesTheForms) {
  struct Case {
    std::vector<std::string> args;
    std::string s;
    bool b;
    int i;
    std::vector<std::string> given, rest;
  } cases[] = {
      {{}, "def", false, 7, {}, {}},
      {{"-s", "x", "--i=12", "-b"}, "x", true, 12, {"s", "i", "b"}, {}},
      {{"--s=a=b", "-i", "-3"}, "a=b", false, -3, {"s", "i"}, {}},
      {{"-b=false", "-s="}, "", false, 7, {"b", "s"}, {}},
      {{"-b=T", "-b=0"}, "def", false, 7, {"b"}, {}},
      // A boolean takes no separate value: "false" is the first non-option and ends the parse.
      {{"-b", "false", "-i", "3"}, "def", true, 7, {"b"}, {"false", "-i", "3"}},
      {{"file", "-b"}, "def", false, 7, {}, {"file", "-b"}},
      {{"-", "-b"}, "def", false, 7, {}, {"-", "-b"}},
      {{"-i", "1", "--", "-b"}, "def", false, 1, {"i"}, {"-b"}},
      {{"-s", "-b"}, "-b", false, 7, {"s"}, {}},  // a value may start with a dash
  };
  // Values left at their defaults, such as s = "def" and i = 7, show which options a parse did not
  // touch.
  for (const auto& c : cases) {
    fixture f;
    ASSERT_TRUE(f.set.Parse(c.args)) << testing::PrintToString(c.args);
    EXPECT_EQ(f.s, c.s);
    EXPECT_EQ(f.b, c.b);
    EXPECT_EQ(f.i, c.i);
    EXPECT_EQ(f.set.givenNames(), c.given);
    EXPECT_EQ(f.set.args(), c.rest);
  }
}

TEST(Flags, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--frob=1"}, "flag provided but not defined: -frob"},
      {{"-s"}, "flag needs an argument: -s"},
      {{"-i", "seven"}, R"(invalid value "seven" for flag -i: parse error)"},
      {{"-i=99999999999"}, R"(invalid value "99999999999" for flag -i: value out of range)"},
      {{"-i=1.5"}, R"(invalid value "1.5" for flag -i: parse error)"},
      {{"-d=pi"}, R"(invalid value "pi" for flag -d: parse error)"},
      {{"-b=maybe"}, R"(invalid boolean value "maybe" for -b: parse error)"},
      {{"---b"}, "bad flag syntax: ---b"},
      {{"-=b"}, "bad flag syntax: -=b"},
  };
  // Each failure returns just its message, without the usage text, and is never marked as a help
  // request.
  for (const auto& c : cases) {
    fixture f;
    auto s = f.set.Parse(c.args);
    ASSERT_FALSE(s) << testing::PrintToString(c.args);
    EXPECT_EQ(s.error().text(), c.err);
    EXPECT_FALSE(isHelpRequest(s.error()));
  }
}

TEST(Flags, DoublesAndHelp) {
  fixture f;
  EXPECT_TRUE(std::isnan(f.d));
  // The leading '+' is stripped before from_chars, so "+2.5e1" gives 25.
  ASSERT_TRUE(f.set.Parse({"-d", "+2.5e1"}));
  EXPECT_EQ(f.d, 25);
  // Reusing f is enough here because only the field value is checked, not givenNames.
  ASSERT_TRUE(f.set.Parse({"-d=-inf"}));
  EXPECT_TRUE(std::isinf(f.d));

  // The fixture defines neither h nor help, so each form, including one with a value, ends as a
  // help request.
  for (const char* h : {"-h", "--help", "-help=1"}) {
    fixture g;
    auto s = g.set.Parse({h});
    ASSERT_FALSE(s);
    EXPECT_TRUE(isHelpRequest(s.error())) << h;
  }
  // The boolean shows no type or default because its default is false, while the NaN default is
  // listed as "NaN".
  EXPECT_EQ(fixture().set.usage(),
            "Usage of test:\n"
            "  -s string\n    \ta string (default \"def\")\n"
            "  -b\n    \ta boolean\n"
            "  -i int\n    \tan integer (default 7)\n"
            "  -d float\n    \ta float (default NaN)\n");
}

}  // namespace
}  // namespace flags
