/*
 * Checks the identity strings against the embedded text, and how parseRelease treats white space,
 * zero, signs, the empty text and trailing characters.
 */
#include <gtest/gtest.h>

#include "game/buildinfo/buildinfo.h"

TEST(BuildInfo, Identity) {
  EXPECT_EQ(buildinfo::Text(), "8\n");
  EXPECT_EQ(buildinfo::Number(), "8");
  EXPECT_EQ(buildinfo::Label(), "Build 8");
  EXPECT_EQ(buildinfo::Version(), "Brackwold \u2014 Build 8");
  EXPECT_EQ(buildinfo::Release(), 8);
}

TEST(BuildInfo, ParseRelease) {
  struct Case {
    const char* text;
    std::int64_t want;
  } cases[] = {{"8\n", 8}, {" 42 ", 42}, {"0\n", 0}, {"-3", 0}, {"x", 0}, {"", 0}, {"12a", 0}};
  for (const auto& c : cases) EXPECT_EQ(buildinfo::parseRelease(c.text), c.want) << c.text;
}
