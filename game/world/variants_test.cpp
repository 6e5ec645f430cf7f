/*
 * Tests how ResolveObjects picks a sprite name for scenery. sceneryVariants gives a family of
 * names, and only members with a defined sprite can be chosen. A nonzero Variation fixes the
 * member, so 2 gives "tree-oak-2". An automatic object with no close neighbour starts from the
 * member its hash picks. Close objects of the same family push each other away from one name,
 * within a range just under 1024 world units. The helpers make objects of size 60 and meadows
 * whose sprite table holds exactly the listed names.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/world/world_testing.h"

using namespace world;
using world::testing::meadow;

namespace {

// The default Variation of 0 leaves the object automatic, so ResolveObjects chooses its member.
Object auto_(std::string asset, double x, double y, std::int64_t variation = 0) {
  Object o;
  o.Asset = std::move(asset);
  o.X = x;
  o.Y = y;
  o.Size = 60;
  o.Variation = variation;
  return o;
}

// Clearing the sprites that meadow added from the objects' assets lets each test choose which
// family members exist. Every path is the same because only the names matter.
Definition withSprites(std::vector<Object> objects, std::initializer_list<const char*> sprites) {
  Definition d = meadow(4096, 4096, std::move(objects));
  d.Sprites.clear();
  for (const char* s : sprites) d.Sprites[s] = "assets/x.png";
  return d;
}

// The member a lone automatic object starts from.
std::string hashStart(const Object& o, const std::vector<std::string>& candidates) {
  // Truncates the position toward zero, hashes it, and scales the hash in [0, 1] by the family
  // size k. The final % k maps h = 1, which would give index k, back to 0. Example: h = 0.5 with k
  // = 3 gives index 1, "fern-2".
  const double h = hash(static_cast<std::int64_t>(std::trunc(o.X)), static_cast<std::int64_t>(std::trunc(o.Y)));
  const auto k = static_cast<std::int64_t>(candidates.size());
  return candidates[static_cast<std::size_t>(static_cast<std::int64_t>(h * static_cast<double>(k)) % k)];
}

}  // namespace

TEST(Variants, Families) {
  // A base name such as "tree" or "tree-birch" has three members. A member name such as "fern-2"
  // and an asset with no family both give an empty list.
  EXPECT_EQ(sceneryVariants("tree"), (std::vector<std::string>{"tree", "tree-oak-2", "tree-oak-3"}));
  EXPECT_EQ(sceneryVariants("tree-birch").size(), 3u);
  EXPECT_TRUE(sceneryVariants("fern-2").empty());
  EXPECT_TRUE(sceneryVariants("rock").empty());
  // hash must stay inside [0, 1] for the origin, for negative coordinates and for coordinates near
  // the 32-bit limits.
  for (auto [x, y] : {std::pair{0, 0}, {-5, 7}, {1 << 30, -(1 << 30)}}) {
    const double h = hash(x, y);
    EXPECT_GE(h, 0);
    EXPECT_LE(h, 1);
  }
}

TEST(Variants, FixedAndSingleCandidates) {
  // Only the tree is fixed, by Variation 2. The fern and the rock are automatic, but each has a
  // single defined candidate.
  const Definition d = withSprites({auto_("tree", 100, 100, 2), auto_("fern", 300, 300), auto_("rock", 500, 500)},
                                   {"tree", "tree-oak-2", "fern", "rock"});
  const auto got = d.ResolveObjects();
  EXPECT_EQ(got[0].Asset, "tree-oak-2");
  EXPECT_EQ(got[0].Variation, 2);
  EXPECT_EQ(got[1].Asset, "fern");  // only "fern" is defined
  EXPECT_EQ(got[2].Asset, "rock");
  EXPECT_EQ(d.Objects[0].Asset, "tree");  // the definition is not changed
}

TEST(Variants, ChoosesOnlyDefinedMembers) {
  std::vector<Object> ferns;
  // Twelve ferns along a diagonal give many different hash starts. Every choice must still be
  // "fern" or "fern-3", the two members with sprites.
  for (int i = 0; i < 12; ++i) ferns.push_back(auto_("fern", 100 + 37.0 * i, 200 + 11.0 * i));
  const auto got = withSprites(ferns, {"fern", "fern-3"}).ResolveObjects();
  for (const auto& o : got) EXPECT_TRUE(o.Asset == "fern" || o.Asset == "fern-3") << o.Asset;
}

TEST(Variants, NeighboursDiffer) {
  // Ten units apart, well inside the neighbour range, the two shrubs must take different members.
  const Definition d =
      withSprites({auto_("shrub", 1000, 1000), auto_("shrub", 1010, 1000)}, {"shrub", "shrub-2", "shrub-3"});
  const auto got = d.ResolveObjects();
  EXPECT_NE(got[0].Asset, got[1].Asset);
  EXPECT_EQ(got, d.ResolveObjects());  // deterministic
}

TEST(Variants, LoneObjectKeepsItsHashStart) {
  const std::vector<std::string> family = {"fern", "fern-2", "fern-3"};
  // The ferns are over 1700 units apart on each axis, so neither affects the other and each keeps
  // its own hash start.
  const Definition d = withSprites({auto_("fern", 777, 1234), auto_("fern", 3000, 3000)}, {"fern", "fern-2", "fern-3"});
  const auto got = d.ResolveObjects();
  EXPECT_EQ(got[0].Asset, hashStart(d.Objects[0], family));
  EXPECT_EQ(got[1].Asset, hashStart(d.Objects[1], family));
}

// A fixed "fern-2" makes that name dearer for automatic ferns closer than 1024, and no
// dearer at exactly 1024.
TEST(Variants, NeighbourRange) {
  const std::vector<std::string> family = {"fern", "fern-2", "fern-3"};
  Object probe = auto_("fern", 2000, 1000);
  // Moves the probe right one unit at a time, at most 600 steps, until its hash start is "fern-2".
  // After that, any other result can only come from the neighbour.
  for (int x = 2000; x < 2600 && hashStart(probe, family) != "fern-2"; ++x) probe.X = x;
  ASSERT_EQ(hashStart(probe, family), "fern-2");
  // Both neighbours are fixed to "fern-2" and lie straight below the probe: one exactly 1024 units
  // away, outside the range, and one 1000 units away, inside it.
  const Object far = auto_("fern", probe.X, probe.Y + 1024, 2);
  const Object near = auto_("fern", probe.X, probe.Y + 1000, 2);
  EXPECT_EQ(withSprites({probe, far}, {"fern", "fern-2", "fern-3"}).ResolveObjects()[0].Asset, "fern-2");
  EXPECT_NE(withSprites({probe, near}, {"fern", "fern-2", "fern-3"}).ResolveObjects()[0].Asset, "fern-2");
}
