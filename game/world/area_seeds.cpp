// Writes the seed corpus of the area reader's fuzz target into the folder named by argv[1]:
// valid outdoor and interior definitions and a few near misses.

#include <cstdio>
#include <fstream>
#include <string>

#include "game/world/world_testing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  using world::testing::validDefinition;
  using world::testing::validInterior;
  world::Definition atlas = validInterior();
  atlas.SpriteAtlas = sceneryatlas::Layout{"assets/atlas.png", {64, 64}, {{"tree", {0, 0, 32, 32}}}};
  world::Definition crowded = validDefinition();
  for (int i = 0; i < 40; ++i) {
    world::Object o = crowded.Objects[1];
    o.X += 13 * i;
    o.Y += 7 * i;
    crowded.Objects.push_back(o);
  }
  const std::pair<const char*, world::Definition> seeds[] = {
      {"outdoor", validDefinition("fuzz-area")}, {"interior", validInterior()}, {"atlas", atlas}, {"crowded", crowded}};
  for (const auto& [name, d] : seeds) {
    world::Definition copy = d;
    copy.ID = "fuzz-area";
    std::ofstream(std::string(argv[1]) + "/" + name) << world::WriteDefinition(copy).value();
  }
  std::ofstream(std::string(argv[1]) + "/trailing")
      << world::WriteDefinition(validDefinition("fuzz-area")).value() << "{}";
  return 0;
}
