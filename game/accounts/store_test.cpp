/*
 * Checks the account name rules: Normalize trims Unicode white space, lower-cases ASCII and
 * non-ASCII letters and keeps invalid bytes; ValidUsername enforces its 3-to-24-byte bounds and
 * its character set.
 */
#include "game/accounts/store.h"

#include <gtest/gtest.h>

namespace accounts {
namespace {

TEST(Accounts, Normalize) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  Alice_1 \t\n", "alice_1"},
      {"BOB", "bob"},
      {"\xc2\xa0"
       "Carol\xe3\x80\x80",
       "carol"},                       // no-break and ideographic spaces
      {"\xc3\x89lan", "\xc3\xa9lan"},  // lower-cased beyond ASCII
      {"   ", ""},
      {"a\xff"
       "B",
       "a\xff"
       "b"},  // invalid bytes kept
  };
  for (const auto& c : cases) EXPECT_EQ(Normalize(c.in), c.want) << c.in;
}

TEST(Accounts, ValidUsername) {
  struct Case {
    std::string name;
    bool want;
  } cases[] = {
      {"abc", true},
      {"ab", false},
      {std::string(24, 'x'), true},
      {std::string(25, 'x'), false},
      {"Alice_1", true},
      {"al-ice", false},
      {"al ice", false},
      {"\xc3\xa9lan", false},
      {"", false},
  };
  // Length bounds count bytes. The non-ASCII name is within range and fails only on its
  // characters.
  for (const auto& c : cases) EXPECT_EQ(ValidUsername(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace accounts
