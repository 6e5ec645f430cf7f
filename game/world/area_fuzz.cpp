// Fuzzes the area definition reader: definition bytes in, any outcome but a crash. A
// definition that reads must write back and read again to the same text, and the map
// built from it must answer the spatial queries.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/world/internal.h"
#include "game/world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto d = world::DecodeDefinition(bytes, "fuzz-area");
  if (!d) return 0;
  auto text = world::WriteDefinition(*d);
  if (!text) std::abort();
  auto again = world::DecodeDefinition(*text, "fuzz-area");
  if (!again || world::WriteDefinition(*again).value_or("") != *text) std::abort();

  world::Map m = world::mapBuilder::assemble(*d, nullptr);  // no water: the mask reads 0
  const double x = m.Spawn.X, y = m.Spawn.Y;
  (void)m.Walkable(x, y);
  (void)m.Move(x, y, 0.6, 0.8, 4);
  (void)m.Visible(x - 912, y - 667, 1824, 1335);
  std::vector<world::Body> bodies;
  for (const auto& s : m.Wildlife) bodies.push_back({bodies.size() + 1, s.X, s.Y, 6, 0, 0});
  for (int facing = 0; facing < 8; ++facing) {
    (void)m.SpearTarget(x, y, facing, bodies);
    (void)m.BowImpact(x, y, facing, bodies, 640);
    (void)m.FishingWaterForCast(x, y, facing, 0.5);
  }
  (void)m.ForageInReach("", x, y);
  (void)m.PortalInReach("", x, y);
  (void)m.ResidentInReach(x, y);
  (void)m.VendorInReach("", x, y);
  std::vector<int> patches;
  m.AppendGroundPatches(patches, m.InterestRect(x, y));
  (void)m.Location(x, y);
  return 0;
}
