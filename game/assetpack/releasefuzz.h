#pragma once
// Shared by the release and patch fuzzers and their seed writers: the fixed releases they
// build around the fuzzed documents, and the input forms (the pose-atlas fuzzer reads its
// documents in the same form).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/assetpack/pack_testing.h"

namespace assetpack::fuzzrelease {

using test::Item;

// The images and the sample of a small release: the index records the metadata
// cross-checks look at (atlases, area pictures, a sprite, a scenery atlas, a sound).
inline std::vector<Item> pictures() {
  return {test::imageItem("assets/packed/ranger-walk.png", PixelCompact, 24, 8),
          test::imageItem("assets/packed/ranger-boots-walk.png", PixelMask, 24, 3),
          test::imageItem("assets/packed/wanderer-idle-shadow.png", PixelGray, 32, 8),
          test::imageItem("areas/glade/terrain/ground.png", PixelNRGBA, 16, 16),
          test::imageItem("areas/glade/masks/dirt.png", PixelGray, 8, 8),
          test::imageItem("areas/glade/sprites/oak.png", PixelCompact, 5, 7),
          test::imageItem("areas/glade/shadows/oak.png", PixelGray, 5, 7),
          test::imageItem("areas/hall/atlas.png", PixelCompact, 14, 10, CodecZstd),
          test::makeItem("assets/audio/step.wav", KindSample, CodecStored, test::bytesOf("RIFF...."))};
}

// Documents that pass every cross-check over `pictures`, as the seeds of the metadata form.
inline std::map<std::string, std::string> documents() {
  return {
      {"assets/atlas-layouts.json", R"({
    "characters/ranger/walk.png": {"file": "packed/ranger-walk.png", "frame_size": [8, 6],
      "source_columns": 3, "count": 6, "crop": [1, 1, 7, 5], "columns": 4},
    "clothing/ranger/boots/walk.png": {"file": "packed/ranger-boots-walk.png", "frame_size": [8, 6],
      "source_columns": 3, "count": 6, "crop": [2, 3, 6, 6], "columns": 6},
    "shadows/wanderer/idle.png": {"file": "packed/wanderer-idle-shadow.png", "frame_size": [4, 4],
      "source_columns": 2, "count": 16, "crop": [0, 0, 4, 4], "columns": 8}})"},
      {"assets/characters/ranger/animation.json", R"({"frame_size": [8, 6], "directions": ["south", "north"],
    "clips": {"walk": {"file": "walk.png", "frames": 3, "columns": 3}}})"},
      {"assets/characters/wanderer/animation.json", R"({"mesh": "characters/wanderer/mesh.json",
    "directions": ["s", "se", "e", "ne", "n", "nw", "w", "sw"], "clips": {"idle": {"frames": 2}}})"},
      {"assets/characters/wanderer/mesh.json", R"({"bones": []})"},
      {"assets/shadows/wanderer/shadow.json", R"({"frame_size": 4,
    "directions": ["s", "se", "e", "ne", "n", "nw", "w", "sw"],
    "clips": {"idle": {"file": "idle.png", "frames": 2, "columns": 2}}})"},
      {"areas/glade/area.json", R"({"terrain": {"ground": "terrain/ground.png"},
    "masks": {"dirt": "masks/dirt.png"}, "sprites": {"oak": "sprites/oak.png"}, "sprite_catalog": "sprites.json",
    "shadow_masks": {"oak": {"path": "shadows/oak.png"}}})"},
      {"areas/glade/sprites.json", R"({"version": 1, "sprites": {"oak": {"size": [5, 7]}}})"},
      {"areas/hall/area.json", R"({"sprites": {"bench": "unused/bench.png"},
    "sprite_catalog": "catalog/sprites.json",
    "sprite_atlas": {"path": "atlas.png", "size": [14, 10], "regions": {"bench": [0, 0, 10, 4]}}})"},
      {"areas/hall/catalog/sprites.json", R"({"version": 1, "sprites": {"bench": {"size": [10, 4]}}})"},
      {"assets/audio/banks.json", R"({"step": ["assets/audio/step.wav"]})"},
  };
}

// The metadata form: documents one after another, each its entry name, a line feed and
// its text, separated by NUL bytes.
inline std::string joinDocuments(const std::map<std::string, std::string>& docs) {
  std::string out;
  for (const auto& [name, text] : docs) {
    if (!out.empty()) out += '\0';
    out += name + "\n" + text;
  }
  return out;
}

// The documents of the metadata form, at most `cap` of them; a piece without a line feed
// names no document and is passed over.
inline std::map<std::string, std::string> splitDocuments(std::string_view in, std::size_t cap) {
  std::map<std::string, std::string> docs;
  while (!in.empty() && docs.size() < cap) {
    const std::size_t end = std::min(in.find('\0'), in.size());
    const std::string_view doc = in.substr(0, end);
    in.remove_prefix(std::min(end + 1, in.size()));
    const std::size_t nl = doc.find('\n');
    if (nl == std::string_view::npos) continue;
    docs.emplace(std::string(doc.substr(0, nl)), std::string(doc.substr(nl + 1)));
  }
  return docs;
}

// A release in `dir` (build 8 unless told): content.pak with the pictures and the
// documents, and a catalogue listing them; throws when a name cannot be packed.
inline void writeRelease(const std::string& dir, const std::map<std::string, std::string>& docs,
                         std::uint64_t release = 8) {
  std::vector<Item> items = pictures();
  for (const auto& [name, text] : docs) items.push_back(test::jsonItem(name, text));
  test::writeRelease(dir, release, {{"content.pak", items}});
}

}  // namespace assetpack::fuzzrelease
