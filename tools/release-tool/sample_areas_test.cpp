#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>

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

  // Each portal leads to its area, onto walkable ground, and can be reached from its
  // doorway: the woodlands' door to the cottage and trail to the meadow, and one way back
  // from each.
  auto meadow = world::LoadArea("hollow-meadow");
  ASSERT_TRUE(meadow.has_value()) << meadow.error().text();
  EXPECT_FALSE(meadow->Interior);
  EXPECT_FALSE(meadow->ForagePlants.empty());
  EXPECT_FALSE(meadow->Wildlife.empty());
  const std::map<std::string, const world::Map*> areas = {
      {woods->ID, &*woods}, {cottage->ID, &*cottage}, {meadow->ID, &*meadow}};
  const struct {
    const world::Map* from;
    std::string portal, to;
  } links[] = {{&*woods, "cottage-door", "cottage"},
               {&*woods, "meadow-trail", "hollow-meadow"},
               {&*cottage, "front-door", "lantern-woodlands"},
               {&*meadow, "woodland-trail", "lantern-woodlands"}};
  for (const auto& link : links) {
    auto p = std::ranges::find(link.from->Portals, link.portal, &world::Portal::ID);
    ASSERT_NE(p, link.from->Portals.end()) << link.portal;
    EXPECT_EQ(p->Area, link.to);
    EXPECT_TRUE(areas.at(link.to)->Walkable(p->Arrival.X, p->Arrival.Y)) << p->ID;
    // Walking through the doorway's middle in its direction takes the portal.
    const world::Bounds4& b = p->AutoEnter->Bounds;
    const double mx = (b[0] + b[2]) / 2, my = (b[1] + b[3]) / 2;
    const std::map<std::string, std::pair<double, double>> toward = {
        {"north", {0, -1}}, {"south", {0, 1}}, {"east", {1, 0}}, {"west", {-1, 0}}};
    const auto [dx, dy] = toward.at(p->AutoEnter->Direction);
    auto found = link.from->AutoPortalAt(mx, my, dx, dy);
    ASSERT_TRUE(found) << p->ID;
    EXPECT_EQ(found->ID, p->ID);
  }
  // The arrival of the way back lies outside the doorway it came through, so arriving never
  // sends the traveller straight back.
  for (const auto& [id, from] : areas) {
    for (const world::Portal& p : from->Portals) {
      for (const world::Portal& q : areas.at(p.Area)->Portals) {
        if (!q.AutoEnter) continue;
        const world::Bounds4& b = q.AutoEnter->Bounds;
        EXPECT_FALSE(p.Arrival.X >= b[0] && p.Arrival.X <= b[2] && p.Arrival.Y >= b[1] && p.Arrival.Y <= b[3]) << p.ID;
      }
    }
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
