#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "game/areas/areas.h"
#include "game/assetpack/release.h"
#include "game/world/map.h"
#include "tools/release-tool/sample_install.h"

namespace releasetool {
namespace {

// The sample release, written once, fully verified and installed as the process's files.
const assetpack::Release& installedSample() {
  static const assetpack::Release& release = [&]() -> const assetpack::Release& {
    const assetpack::Release& r = installSample();
    if (auto s = r.Verify(); !s) throw std::runtime_error(s.error().text());
    return r;
  }();
  return release;
}

TEST(SampleAreas, LoadThroughTheReleaseFileSystems) {
  installedSample();
  auto woods = world::LoadArea("");
  ASSERT_TRUE(woods.has_value()) << woods.error().text();
  auto cottage = world::LoadArea("cottage");
  ASSERT_TRUE(cottage.has_value()) << cottage.error().text();

  EXPECT_EQ(woods->ID, "lantern-woodlands");
  EXPECT_FALSE(woods->Interior);
  EXPECT_EQ(woods->Vendors.size(), 3u);
  EXPECT_GE(woods->ForagePlants.size(), 1u);
  EXPECT_GE(woods->Objects.size(), 30u);
  EXPECT_FALSE(woods->Wildlife.empty());
  EXPECT_FALSE(woods->AmbientFish.empty());
  EXPECT_FALSE(woods->Residents.empty());
  EXPECT_FALSE(woods->ShadowMasks.empty());
  EXPECT_FALSE(woods->GroundPatches.empty());
  EXPECT_TRUE(cottage->Interior && cottage->ForceWalk && cottage->ForceDisarmed && cottage->FloorReflections);
  EXPECT_TRUE(cottage->SpriteAtlas.has_value());
  EXPECT_EQ(cottage->EffectiveWeapon("woodland-spear"), "");

  // Each portal leads to the other area, onto walkable ground, and can be reached.
  const std::pair<const world::Map*, const world::Map*> pairs[] = {{&*woods, &*cottage}, {&*cottage, &*woods}};
  for (const auto& [from, to] : pairs) {
    ASSERT_EQ(from->Portals.size(), 1u) << from->ID;
    const world::Portal& p = from->Portals[0];
    EXPECT_EQ(p.Area, to->ID);
    EXPECT_TRUE(to->Walkable(p.Arrival.X, p.Arrival.Y)) << p.ID;
    EXPECT_TRUE(from->PortalInReach(p.ID, p.X, p.Y + (p.AutoEnter->Direction == "north" ? 40 : -40))) << p.ID;
  }
  // The woodland pond: fishing from its shore finds deep water.
  bool fishable = false;
  for (double x = 2600; x < 3200 && !fishable; x += 20) fishable = woods->FishingWater(x, 1370, 0).has_value();
  EXPECT_TRUE(fishable);
  // The resident can be talked to from its talk point.
  const world::Resident& r = woods->Residents[0];
  EXPECT_TRUE(woods->ResidentInReach(r.TalkPoint->X, r.TalkPoint->Y + 10));
}

}  // namespace
}  // namespace releasetool
