// Writes the seed corpus of the animation fuzz target into the folder named by argv[1]: the
// animation document of every character asset of the sample release (the three player
// classes with their spear, bow and fall sets, the rabbit and the boar), and a document of
// extreme rates and lengths.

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
  // A rabbit whose idle plays at ten billion frames a second, with a clip it never asks for
  // of 2^40 frames: a frame chosen at any time still lies inside its clip.
  std::ofstream(dir + "/rabbit-extremes.json", std::ios::binary) << R"({"version": 1, "frame_size": 64,
    "pixels_per_foot": 40, "height_feet": 1.15, "anchor": [32, 52], "camera_pitch_degrees": 45,
    "directions": ["s", "se", "e", "ne", "n", "nw", "w", "sw"], "clips": {
    "idle": {"file": "idle.png", "frames": 8, "fps": 1e10}, "graze": {"file": "graze.png", "frames": 8, "fps": 4},
    "hop": {"file": "hop.png", "frames": 8, "fps": 10, "stride_feet": 1.5},
    "injured": {"file": "injured.png", "frames": 8, "fps": 8},
    "dance": {"file": "dance.png", "frames": 1099511627776, "fps": 8}}})";
  return 0;
}
