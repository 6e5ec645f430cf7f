/*
 * Tests Pack's error texts, the chosen page and placements for small worked cases, and, on random
 * inputs, that placements keep their sizes, stay on the page, never overlap and come out the same
 * on a second run.
 */
#include "internal/posepack/posepack.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace posepack {
namespace {

using base::Rectangle;

// A pose of the given size at the origin.
Rectangle sized(int w, int h) { return {0, 0, w, h}; }

TEST(Pack, Errors) {
  EXPECT_EQ(Pack({}).error().text(), "posepack: no poses");
  EXPECT_EQ(Pack({sized(10, 10), sized(8193, 10)}).error().text(), "posepack: invalid pose size (8193,10)");
  EXPECT_EQ(Pack({Rectangle{5, 5, 5, 9}}).error().text(), "posepack: invalid pose size (0,4)");
  // The total area is 8192 squared plus 1, so no page passes the area filter.
  EXPECT_EQ(Pack({sized(8192, 8192), sized(1, 1)}).error().text(), "posepack: poses exceed 8192x8192 page");
  EXPECT_TRUE(Pack({sized(8192, 8192)}));
}

// In the last case the 30x20 pose goes first (longer side 30 against 10) at 0,0 on a 32x32 page.
// The 2-wide strip to its right cannot take the 10x10, so it goes into the strip below, at 0,20.
TEST(Pack, SmallestPageAndPlacements) {
  struct Case {
    const char* name;
    std::vector<Rectangle> poses;
    int w, h;
    std::vector<Rectangle> placed;
  } cases[] = {
      {"one pose", {sized(100, 60)}, 128, 64, {{0, 0, 100, 60}}},
      {"offset input keeps only the size", {Rectangle{7, 9, 107, 69}}, 128, 64, {{0, 0, 100, 60}}},
      {"four squares fill a square page",
       {sized(64, 64), sized(64, 64), sized(64, 64), sized(64, 64)},
       128,
       128,
       {{0, 0, 64, 64}, {64, 0, 128, 64}, {0, 64, 64, 128}, {64, 64, 128, 128}}},
      {"the tall page comes before the wide one",
       {sized(100, 100), sized(100, 100)},
       128,
       256,
       {{0, 0, 100, 100}, {0, 100, 100, 200}}},
      {"larger poses go first", {sized(10, 10), sized(30, 20)}, 32, 32, {{0, 20, 10, 30}, {0, 0, 30, 20}}},
  };
  for (const auto& c : cases) {
    auto p = Pack(c.poses);
    ASSERT_TRUE(p) << c.name << ": " << p.error().text();
    EXPECT_EQ(p->width, c.w) << c.name;
    EXPECT_EQ(p->height, c.h) << c.name;
    EXPECT_EQ(p->placed, c.placed) << c.name;
  }
}

TEST(Pack, PlacementsAreDisjointAndInsideThePage) {
  // A fixed xorshift seed makes the 20 rounds the same on every run; next(n) returns 1 to n.
  std::uint32_t s = 12345;
  auto next = [&s](int n) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return 1 + static_cast<int>(s % static_cast<std::uint32_t>(n));
  };
  for (int round = 0; round < 20; ++round) {
    std::vector<Rectangle> poses;
    const int n = next(60);
    for (int k = 0; k < n; ++k) poses.push_back(sized(next(120), next(120)));
    auto p = Pack(poses);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->placed.size(), poses.size());
    const Rectangle page{0, 0, p->width, p->height};
    for (std::size_t i = 0; i < poses.size(); ++i) {
      const Rectangle& a = p->placed[i];
      EXPECT_EQ(a.dx(), poses[i].dx());
      EXPECT_EQ(a.dy(), poses[i].dy());
      // A placement lies on the page when clipping it to the page leaves it unchanged.
      EXPECT_EQ(a.intersect(page), a);
      for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(a.intersect(p->placed[j]).empty()) << i << " " << j;
    }
    EXPECT_EQ(Pack(poses)->placed, p->placed);  // deterministic
  }
}

}  // namespace
}  // namespace posepack
