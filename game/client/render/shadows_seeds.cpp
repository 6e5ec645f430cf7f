// Writes the seed corpus of the shadow and reflection fuzz target into the folder named by
// argv[1]: from the sample release, each character asset's animation document with its
// shadow document (and the crouching shadows where there are some) behind selector 0, and
// each player class's reflection document behind selector 1.

#include <cstdio>
#include <fstream>
#include <string>

#include "game/assets/assets.h"
#include "tools/release-tool/sample_install.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  releasetool::installSample();
  const auto& files = assets::AssetFiles();
  for (const std::string asset : {"ranger", "wizard-spear", "rogue-fall", "rabbit", "boar"}) {
    auto body = files.ReadFile("characters/" + asset + "/animation.json");
    auto shadow = files.ReadFile("shadows/" + asset + "/shadow.json");
    if (!body || !shadow) return 1;
    std::string seed = std::string(1, '\0') + *body + '\0' + *shadow;
    if (auto crouch = files.ReadFile("shadows/" + asset + "/crouch.json")) seed += '\0' + *crouch;
    std::ofstream(dir + "/shadow-" + asset, std::ios::binary) << seed;
  }
  for (const std::string actor : {"ranger", "wizard", "rogue"}) {
    auto doc = files.ReadFile("reflections/" + actor + "/reflection.json");
    if (!doc) return 1;
    std::ofstream(dir + "/reflection-" + actor, std::ios::binary) << '\1' << *doc;
  }
  return 0;
}
