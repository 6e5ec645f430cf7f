// Writes the seed corpus of the animation fuzz target into the folder named by argv[1]: the
// animation document of every character asset of the sample release (the three player
// classes with their spear, bow and fall sets, the rabbit and the boar).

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
  for (const std::string cls : {"ranger", "wizard", "rogue"}) {
    for (const std::string set : {"", "-spear", "-bow", "-fall"}) {
      auto text = assets::AssetFiles().ReadFile("characters/" + cls + set + "/animation.json");
      if (!text) return 1;
      std::ofstream(dir + "/" + cls + set + ".json", std::ios::binary) << *text;
    }
  }
  for (const std::string animal : {"rabbit", "boar"}) {
    auto text = assets::AssetFiles().ReadFile("characters/" + animal + "/animation.json");
    if (!text) return 1;
    std::ofstream(dir + "/" + animal + ".json", std::ios::binary) << *text;
  }
  return 0;
}
