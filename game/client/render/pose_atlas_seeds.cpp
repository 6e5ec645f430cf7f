// Writes the seed corpus of the pose-atlas fuzz target into the folder named by argv[1]:
// for each asset the target loads, documents that load over its fixed pictures (two frames
// a clip, 32-pixel shadow frames four to a row, packed from their middle 16 pixels), with
// crouching shadows for the ranger, and layouts of other sizes and pictures.

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/assetpack/releasefuzz.h"
#include "game/assetpack/seed_file.h"

namespace {

const std::string directions = R"(["s", "se", "e", "ne", "n", "nw", "w", "sw"])";

std::string hands(int frames) {
  std::string out = "[";
  for (int k = 0; k < 8 * frames; ++k) out += (k > 0 ? ", " : "") + std::string("[0.5, -0.25, 3.1]");
  return out + "]";
}

// The animation document of an asset with its clips, two frames each.
std::string animation(const std::vector<std::string>& clips, bool withHands) {
  std::string out = R"({"mesh": "characters/fuzz/mesh.json", "version": 2, "frame_size": 128, "pixels_per_foot": 20,)"
                    R"( "height_feet": 6, "body_scale": 0.9, "anchor": [64, 116], "camera_pitch_degrees": 45,)"
                    R"( "directions": )" +
                    directions + R"(, "clips": {)";
  for (std::size_t k = 0; k < clips.size(); ++k) {
    out += (k > 0 ? ", " : "") + ("\"" + clips[k] + "\"") + R"(: {"file": ")" + clips[k] +
           R"(.png", "frames": 2, "columns": 4, "fps": 8, "stride_feet": 3.2})";
  }
  out += "}";
  if (withHands) {
    out += R"(, "right_hand": {)";
    for (std::size_t k = 0; k < clips.size(); ++k) out += (k > 0 ? ", " : "") + ("\"" + clips[k] + "\": " + hands(2));
    out += "}";
  }
  return out + "}";
}

std::string shadow(const std::vector<std::string>& clips) {
  std::string out = R"({"detail_scale": 2, "version": 1, "frame_size": [32, 32], "ground_bounds_feet": [-2, -2, 2, 2],)"
                    R"( "directions": )" +
                    directions + R"(, "clips": {)";
  for (std::size_t k = 0; k < clips.size(); ++k) {
    out += (k > 0 ? ", " : "") + ("\"" + clips[k] + "\"") + R"(: {"file": ")" + clips[k] +
           R"(.png", "frames": 2, "columns": 4})";
  }
  return out + "}}";
}

// Layouts of every clip's sheet (16 poses of 32 by 32, four to a row) over one picture.
std::string layouts(std::string_view asset, const std::vector<std::string>& clips, std::string_view picture,
                    std::string_view crop, int columns) {
  std::string out = "{";
  for (std::size_t k = 0; k < clips.size(); ++k) {
    out += (k > 0 ? ", " : "") + ("\"shadows/" + std::string(asset) + "/" + clips[k] + ".png\"") + R"(: {"file": ")" +
           std::string(picture) + R"(", "frame_size": [32, 32], "source_columns": 4,)" + R"( "count": 16, "crop": )" +
           std::string(crop) + R"(, "columns": )" + std::to_string(columns) + "}";
  }
  return out + "}";
}

struct seed {
  std::string name;
  char selector;
  std::map<std::string, std::string> docs;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::vector<std::string> ranger = {"idle", "walk", "run", "crouch_idle", "crouch_walk"};
  const std::vector<std::string> spear = {"idle", "walk", "run", "thrust"};
  const std::vector<std::string> rabbit = {"idle", "graze", "hop", "injured"};
  const std::vector<std::string> boar = {"idle", "root", "walk", "run", "warn", "attack", "hurt", "death"};
  const std::vector<std::string> crouching = {"crouch_idle", "crouch_walk"};
  const std::string grey = "packed/grey-64.png", middle = "[8, 8, 24, 24]";
  auto documents = [&](std::string_view asset, const std::vector<std::string>& clips, bool withHands,
                       const std::string& layoutDoc) {
    const std::string a(asset);
    return std::map<std::string, std::string>{
        {"assets/atlas-layouts.json", layoutDoc},
        {"assets/characters/" + a + "/animation.json", animation(clips, withHands)},
        {"assets/shadows/" + a + "/shadow.json", shadow(clips)}};
  };
  std::vector<seed> seeds = {
      {"ranger", 0, documents("ranger", ranger, true, layouts("ranger", ranger, grey, middle, 4))},
      {"spear", 1, documents("ranger-spear", spear, false, layouts("ranger-spear", spear, grey, middle, 4))},
      {"rabbit", 2, documents("rabbit", rabbit, false, layouts("rabbit", rabbit, grey, middle, 4))},
      {"boar", 3, documents("boar", boar, false, layouts("boar", boar, grey, middle, 4))},
      // Cells of 24 by 12, four to a row, over the wide picture.
      {"rabbit-wide", 2,
       documents("rabbit", rabbit, false, layouts("rabbit", rabbit, "packed/grey-96x48.png", "[4, 10, 28, 22]", 4))},
      // The whole frame kept: 16 cells of 32 need a picture of 128 by 128, which is missing.
      {"rabbit-missing", 2,
       documents("rabbit", rabbit, false, layouts("rabbit", rabbit, "packed/grey-128.png", "[0, 0, 32, 32]", 4))},
      {"rabbit-colour", 2,
       documents("rabbit", rabbit, false, layouts("rabbit", rabbit, "packed/colour-64.png", middle, 4))},
  };
  // The ranger's crouching shadows in their own document.
  seeds.push_back({"ranger-crouch", 0, documents("ranger", ranger, true, layouts("ranger", ranger, grey, middle, 4))});
  seeds.back().docs.emplace("assets/shadows/ranger/crouch.json", shadow(crouching));
  bool ok = true;
  for (const seed& s : seeds)
    ok &= assetpack::saveSeed(dir, s.name, s.selector, assetpack::fuzzrelease::joinDocuments(s.docs));
  return ok ? 0 : 1;
}
