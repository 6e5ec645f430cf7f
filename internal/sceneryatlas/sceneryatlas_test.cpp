/*
 * Table test of Layout::Validate. Each case gives a layout, the sprite sizes and the expected
 * error text, null when the layout should pass.
 */
#include "internal/sceneryatlas/sceneryatlas.h"

#include <gtest/gtest.h>

namespace sceneryatlas {
namespace {

TEST(Validate, Rules) {
  using Sizes = std::map<std::string, std::array<std::int64_t, 2>>;
  // Most cases use these sizes: a 10 by 4 bench and a 4 by 10 lamp.
  const Sizes two{{"bench", {10, 4}}, {"lamp", {4, 10}}};
  struct Case {
    const char* name;
    Layout layout;
    Sizes sizes;
    const char* err;  // null when valid
  } cases[] = {
      {"side by side, sharing an edge",
       {"a.png", {14, 10}, {{"bench", {0, 0, 10, 4}}, {"lamp", {10, 0, 14, 10}}}},
       two,
       nullptr},
      {"largest atlas", {"a.png", {8192, 8192}, {{"bench", {0, 0, 10, 4}}, {"lamp", {10, 0, 14, 10}}}}, two, nullptr},
      {"atlas too wide",
       {"a.png", {8193, 10}, {{"bench", {0, 0, 10, 4}}, {"lamp", {10, 0, 14, 10}}}},
       two,
       "invalid scenery atlas dimensions or region count"},
      {"zero height",
       {"a.png", {14, 0}, {{"bench", {0, 0, 10, 4}}, {"lamp", {10, 0, 14, 10}}}},
       two,
       "invalid scenery atlas dimensions or region count"},
      {"no sprites", {"a.png", {14, 10}, {}}, {}, "invalid scenery atlas dimensions or region count"},
      {"extra region",
       {"a.png", {14, 10}, {{"bench", {0, 0, 10, 4}}, {"lamp", {10, 0, 14, 10}}, {"rug", {0, 5, 1, 6}}}},
       two,
       "invalid scenery atlas dimensions or region count"},
      {"region named for another sprite",
       {"a.png", {14, 10}, {{"bench", {0, 0, 10, 4}}, {"lamq", {10, 0, 14, 10}}}},
       two,
       "invalid scenery atlas region: lamp"},
      {"wrong size",
       {"a.png", {14, 10}, {{"bench", {0, 0, 10, 5}}, {"lamp", {10, 0, 14, 10}}}},
       two,
       "invalid scenery atlas region: bench"},
      {"outside",
       {"a.png", {13, 10}, {{"bench", {0, 0, 10, 4}}, {"lamp", {10, 0, 14, 10}}}},
       two,
       "invalid scenery atlas region: lamp"},
      {"negative origin",
       {"a.png", {14, 10}, {{"bench", {-1, 0, 9, 4}}, {"lamp", {10, 0, 14, 10}}}},
       two,
       "invalid scenery atlas region: bench"},
      {"sharing one pixel",
       {"a.png", {14, 14}, {{"bench", {0, 0, 10, 4}}, {"lamp", {9, 3, 13, 13}}}},
       Sizes{{"bench", {10, 4}}, {"lamp", {4, 10}}},
       "overlapping scenery atlas region: lamp"},
  };
  // An error names the first failing sprite in name order. With the misnamed region, bench passes
  // and lamp has no region. In the outside case the lamp's x1 of 14 passes the 13-wide atlas. In
  // the one-pixel case the lamp's region, 9 to 13 by 3 to 13, covers the bench's corner pixel at
  // 9,3, and 8192 is still an allowed side.
  for (const auto& c : cases) {
    auto s = c.layout.Validate(c.sizes);
    if (c.err == nullptr) {
      EXPECT_TRUE(s) << c.name << ": " << s.error().text();
    } else {
      // A pass where an error was expected ends the test here, before error() is read.
      ASSERT_FALSE(s) << c.name;
      EXPECT_EQ(s.error().text(), c.err) << c.name;
    }
  }
}

}  // namespace
}  // namespace sceneryatlas
