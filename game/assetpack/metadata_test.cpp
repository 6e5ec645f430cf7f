/*
 * Tests validateMetadata through a real release: validRelease builds items that pass every
 * cross-check, check writes them to a temporary folder as one pack, loads it and runs
 * VerifyMetadata, and each test edits a fresh copy and compares the status or exact error text.
 * The table test breaks one rule per case, so its messages also pin the order in which the checks
 * run.
 */
#include "game/assetpack/metadata.h"

#include <gtest/gtest.h>

#include <functional>

#include "game/assetpack/pack_testing.h"

namespace assetpack {
namespace {

using namespace assetpack::test;

// A release whose documents pass every cross-check: sprite and skeletal animations with
// their atlases and shadows, a clothing layer, an outdoor area with a sprite catalogue, an
// interior area with a scenery atlas, and a sound bank.
std::map<std::string, Item> validRelease() {
  // Items are keyed by name so that edits replace or drop an entry by name; both helpers write
  // into r.
  std::map<std::string, Item> r;
  auto json = [&](const std::string& name, std::string_view text) { r[name] = jsonItem(name, text); };
  auto image = [&](const std::string& name, std::uint8_t pixel, std::uint32_t w, std::uint32_t h) {
    r[name] = imageItem(name, pixel, w, h);
  };
  // Walk: frames of 8 by 6, 2 directions × 3 frames, crop 6 by 4, packed 4 per row (2 rows).
  // Shadows of the skeletal wanderer: frames of 4 by 4, 8 directions × 2 frames, 8 per row.
  json("assets/atlas-layouts.json", R"({
    "characters/ranger/walk.png": {"file": "packed/ranger-walk.png", "frame_size": [8, 6],
      "source_columns": 3, "count": 6, "crop": [1, 1, 7, 5], "columns": 4},
    "clothing/ranger/boots/walk.png": {"file": "packed/ranger-boots-walk.png", "frame_size": [8, 6],
      "source_columns": 3, "count": 6, "crop": [2, 3, 6, 6], "columns": 6},
    "shadows/wanderer/idle.png": {"file": "packed/wanderer-idle-shadow.png", "frame_size": [4, 4],
      "source_columns": 2, "count": 16, "crop": [0, 0, 4, 4], "columns": 8}})");
  // 24 by 8: 4 columns × crop width 6, and ceil(6 / 4) = 2 rows × crop height 4.
  image("assets/packed/ranger-walk.png", PixelCompact, 24, 8);
  // The boots crop [2, 3, 6, 6] is 4 by 3 and all 6 frames fit one row, giving 24 by 3; a clothing
  // sheet must be a mask image, and its count 6 and source columns 3 match
  // characters/ranger/walk.png.
  image("assets/packed/ranger-boots-walk.png", PixelMask, 24, 3);
  // 32 by 8: 8 columns × 4, and 16 / 8 = 2 rows × 4; count 16 is the shadow clip's 2 frames × 8
  // directions.
  image("assets/packed/wanderer-idle-shadow.png", PixelGray, 32, 8);
  // Sprite rules: folder assets/characters/ranger plus walk.png strips to the layout
  // characters/ranger/walk.png, whose count 6 is 3 frames × 2 directions, whose source columns
  // equal the clip's 3 and whose frame is 8 by 6.
  json("assets/characters/ranger/animation.json", R"({"frame_size": [8, 6], "directions": ["south", "north"],
    "clips": {"walk": {"file": "walk.png", "frames": 3, "columns": 3}}})");
  // Skeletal rules: the mesh resolves to the metadata entry below, the clip names no file and has
  // the shadow clip's 2 frames, and both documents list the same eight directions in order.
  json("assets/characters/wanderer/animation.json", R"({"mesh": "characters/wanderer/mesh.json",
    "directions": ["s", "se", "e", "ne", "n", "nw", "w", "sw"], "clips": {"idle": {"frames": 2}}})");
  json("assets/characters/wanderer/mesh.json", R"({"bones": []})");
  // frame_size 4 means 4 by 4; having no mesh, this document is also checked as a sprite animation
  // against shadows/wanderer/idle.png.
  json("assets/shadows/wanderer/shadow.json", R"({"frame_size": 4,
    "directions": ["s", "se", "e", "ne", "n", "nw", "w", "sw"],
    "clips": {"idle": {"file": "idle.png", "frames": 2, "columns": 2}}})");
  // Without clips nothing else is read, so the unresolvable mesh and missing directions pass.
  json("assets/characters/empty/animation.json", R"({"mesh": "nowhere", "clips": {}})");

  // No sprite_atlas, so every sprite image is resolved under areas/glade/ and its size compared
  // with the catalogue.
  json("areas/glade/area.json", R"({"terrain": {"ground": "terrain/ground.png"},
    "masks": {"dirt": "masks/dirt.png"}, "variations": {"v": "assets/terrain/variation.png"},
    "sprites": {"oak": "sprites/oak.png"}, "sprite_catalog": "sprites.json",
    "ground_patch_assets": {"moss": {"path": "patches/moss.png"}},
    "shadow_masks": {"oak": {"path": "shadows/oak.png"}}})");
  // The area rules accept any image pixel kind; only clothing sheets need a mask.
  image("areas/glade/terrain/ground.png", PixelNRGBA, 16, 16);
  image("areas/glade/masks/dirt.png", PixelGray, 8, 8);
  image("areas/glade/assets/sunrise/terrain/variation.png", PixelGray, 8, 8);  // found through the sunrise rule
  image("areas/glade/sprites/oak.png", PixelCompact, 5, 7);
  image("areas/glade/patches/moss.png", PixelRGBA, 4, 4);
  // Shadow masks, like ground patches, are checked only for existence and image kind, not size.
  image("areas/glade/shadows/oak.png", PixelGray, 5, 7);
  // Read as areas/glade/ plus sprite_catalog; oak's [5, 7] must equal the 5 by 7 oak.png, and the
  // extra version key does not fail it.
  json("areas/glade/sprites.json", R"({"version": 1, "sprites": {"oak": {"size": [5, 7]}}})");

  // With an atlas the unused/ sprite paths are never resolved; bench and lamp instead want their
  // catalogue sizes 10 by 4 and 4 by 10, which the regions [0, 0, 10, 4] and [10, 0, 14, 10] have,
  // side by side in the 14 by 10 atlas.png.
  json("areas/hall/area.json", R"({"sprites": {"bench": "unused/bench.png", "lamp": "unused/lamp.png"},
    "sprite_catalog": "catalog/sprites.json",
    "sprite_atlas": {"path": "atlas.png", "size": [14, 10],
      "regions": {"bench": [0, 0, 10, 4], "lamp": [10, 0, 14, 10]}}})");
  image("areas/hall/atlas.png", PixelCompact, 14, 10);
  json("areas/hall/catalog/sprites.json",
       R"({"version": 1, "sprites": {"bench": {"size": [10, 4]}, "lamp": {"size": [4, 10]}}})");

  // Banks name samples by full entry name, and the entry must be of the sample kind.
  r["assets/audio/step.wav"] = makeItem("assets/audio/step.wav", KindSample, CodecStored, bytesOf("RIFF...."));
  json("assets/audio/banks.json", R"({"step": ["assets/audio/step.wav"]})");
  return r;
}

// Writes the release, opens it and runs the JSON verification with its cross-checks.
Status check(const std::map<std::string, Item>& items) {
  // All items go into one pack, content.pak, in name order; a load failure is returned as the
  // status.
  TempDir dir;
  std::vector<Item> list;
  for (const auto& [name, it] : items) list.push_back(it);
  writeRelease(dir.path(), 8, {{"content.pak", list}});
  auto rel = LoadRelease(dir.path());
  if (!rel) return base::fail(rel.error());
  return rel->VerifyMetadata();
}

// The baseline: each failing case below must fail because of its own edit.
TEST(Metadata, ValidReleasePasses) {
  auto s = check(validRelease());
  EXPECT_TRUE(s) << s.error().text();
}

TEST(Metadata, EachCrossCheckBrokenOnce) {
  using Edit = std::function<void(std::map<std::string, Item>&)>;
  // Each helper returns an edit that captures its arguments by value, since edits run later, once
  // per case, on a fresh release.
  auto setJSON = [](std::string name, std::string text) -> Edit {
    return [=](std::map<std::string, Item>& r) { r[name] = jsonItem(name, text); };
  };
  auto setImage = [](std::string name, std::uint8_t pixel, std::uint32_t w, std::uint32_t h) -> Edit {
    return [=](std::map<std::string, Item>& r) { r[name] = imageItem(name, pixel, w, h); };
  };
  auto drop = [](std::string name) -> Edit { return [=](std::map<std::string, Item>& r) { r.erase(name); }; };
  // The valid layouts text, taken from the baseline item, is the base of every layout edit.
  const std::string layouts = textOf(validRelease().at("assets/atlas-layouts.json").payload);
  // Layouts with one record's text changed.
  auto layoutsWith = [&](std::string from, std::string to) -> Edit {
    std::string text = layouts;
    const std::size_t at = text.find(from);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a lambda that returns a value.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return [=](std::map<std::string, Item>& r) {
      r["assets/atlas-layouts.json"] = jsonItem("assets/atlas-layouts.json", text);
    };
  };
  // Applies a then b, for cases that break two documents at once.
  auto both = [](Edit a, Edit b) -> Edit {
    return [=](std::map<std::string, Item>& r) {
      a(r);
      b(r);
    };
  };
  const std::string ranger = "assets/characters/ranger/animation.json";
  const std::string wanderer = "assets/characters/wanderer/animation.json";
  const std::string shadow = "assets/shadows/wanderer/shadow.json";
  const std::string glade = "areas/glade/area.json";
  const std::string hall = "areas/hall/area.json";
  // The shadow's eight directions in its order, for skeletal documents that must keep matching it.
  const std::string eight = R"(["s", "se", "e", "ne", "n", "nw", "w", "sw"])";

  // Worked cases: frame_size 8 reads as 8 by 8 against the layout's 8 by 6; frames 4 needs 4 × 2 =
  // 8 cells where the layout has 6; a missing catalogue fails the resource rule before it is read;
  // with both a bad layout and an empty banks document the layout error wins, as layouts are
  // checked first.
  struct Case {
    const char* name;
    Edit edit;
    // Scenery atlas messages carry the area name as a prefix, and JSON shape errors pass on the
    // reader's text with its key path.
    std::string want;
  } cases[] = {
      // Atlas layouts.
      {"layout count 0", layoutsWith(R"("count": 6, "crop": [1, 1)", R"("count": 0, "crop": [1, 1)"),
       "invalid atlas layout: characters/ranger/walk.png"},
      {"crop past the frame", layoutsWith("[1, 1, 7, 5]", "[1, 1, 9, 5]"),
       "invalid atlas layout: characters/ranger/walk.png"},
      {"empty crop", layoutsWith("[1, 1, 7, 5]", "[1, 1, 1, 5]"), "invalid atlas layout: characters/ranger/walk.png"},
      {"count past 32 bits", layoutsWith(R"("count": 6, "crop": [1, 1)", R"("count": 4294967302, "crop": [1, 1)"),
       "invalid atlas layout: characters/ranger/walk.png"},
      {"crop past 32 bits", layoutsWith("[1, 1, 7, 5]", "[1, 1, 4294967303, 5]"),
       "invalid atlas layout: characters/ranger/walk.png"},
      {"columns above count",
       layoutsWith(R"("count": 6, "crop": [1, 1, 7, 5], "columns": 4)",
                   R"("count": 6, "crop": [1, 1, 7, 5], "columns": 7)"),
       "invalid atlas layout: characters/ranger/walk.png"},
      {"invalid file name", layoutsWith("packed/ranger-walk.png", "packed/../ranger-walk.png"),
       "invalid atlas layout: characters/ranger/walk.png"},
      {"atlas image of the wrong size", setImage("assets/packed/ranger-walk.png", PixelCompact, 24, 9),
       "atlas dimensions/reference mismatch: characters/ranger/walk.png"},
      {"atlas image missing", drop("assets/packed/ranger-walk.png"),
       "atlas dimensions/reference mismatch: characters/ranger/walk.png"},
      {"clothing layout of three parts", layoutsWith("clothing/ranger/boots/walk.png", "clothing/ranger/walk.png"),
       "invalid clothing atlas: clothing/ranger/walk.png"},
      {"clothing stored as straight RGBA", setImage("assets/packed/ranger-boots-walk.png", PixelNRGBA, 24, 3),
       "invalid clothing atlas: clothing/ranger/boots/walk.png"},
      {"clothing without its body sheet",
       layoutsWith("clothing/ranger/boots/walk.png", "clothing/ranger/boots/run.png"),
       "clothing/body pose mismatch: clothing/ranger/boots/run.png"},
      {"clothing with other source columns",
       layoutsWith(R"("source_columns": 3, "count": 6, "crop": [2, 3, 6, 6])",
                   R"("source_columns": 2, "count": 6, "crop": [2, 3, 6, 6])"),
       "clothing/body pose mismatch: clothing/ranger/boots/walk.png"},
      // Skeletal animations.
      {"mesh outside characters/",
       setJSON(wanderer,
               R"({"mesh": "meshes/wanderer.json", "directions": )" + eight + R"(, "clips": {"idle": {"frames": 2}}})"),
       "invalid skeletal mesh reference: " + wanderer},
      {"mesh that is no JSON entry",
       setJSON(wanderer, R"({"mesh": "characters/wanderer/mesh.bin", "directions": )" + eight +
                             R"(, "clips": {"idle": {"frames": 2}}})"),
       "invalid skeletal mesh reference: " + wanderer},
      {"shadow document naming a mesh",
       setJSON(shadow, R"({"mesh": "characters/wanderer/mesh.json", "frame_size": 4, "directions": )" + eight +
                           R"(, "clips": {"idle": {"file": "idle.png", "frames": 2, "columns": 2}}})"),
       "invalid skeletal mesh reference: " + shadow},
      {"missing shadow document", drop(shadow), "missing skeletal shadow metadata: " + wanderer},
      {"directions in another order", setJSON(wanderer, R"({"mesh": "characters/wanderer/mesh.json",
         "directions": ["se", "s", "e", "ne", "n", "nw", "w", "sw"], "clips": {"idle": {"frames": 2}}})"),
       "skeletal shadow direction mismatch: " + wanderer},
      {"seven directions", setJSON(wanderer, R"({"mesh": "characters/wanderer/mesh.json",
         "directions": ["s", "se", "e", "ne", "n", "nw", "w"], "clips": {"idle": {"frames": 2}}})"),
       "skeletal shadow direction mismatch: " + wanderer},
      {"skeletal clip with other frames",
       setJSON(wanderer, R"({"mesh": "characters/wanderer/mesh.json", "directions": )" + eight +
                             R"(, "clips": {"idle": {"frames": 3}}})"),
       "skeletal shadow pose mismatch: " + wanderer + "/idle"},
      {"skeletal clip naming a file",
       setJSON(wanderer, R"({"mesh": "characters/wanderer/mesh.json", "directions": )" + eight +
                             R"(, "clips": {"idle": {"file": "idle.png", "frames": 2}}})"),
       "skeletal shadow pose mismatch: " + wanderer + "/idle"},
      // Sprite animations and shadows.
      {"clip without a file", setJSON(ranger, R"({"frame_size": [8, 6], "directions": ["south", "north"],
         "clips": {"walk": {"frames": 3, "columns": 3}}})"),
       "invalid clip: " + ranger + "/walk"},
      {"nine directions",
       setJSON(ranger, R"({"frame_size": [8, 6], "directions": ["a", "b", "c", "d", "e", "f", "g", "h", "i"],
         "clips": {"walk": {"file": "walk.png", "frames": 3, "columns": 3}}})"),
       "invalid clip: " + ranger + "/walk"},
      {"frames past the layout count", setJSON(ranger, R"({"frame_size": [8, 6], "directions": ["south", "north"],
         "clips": {"walk": {"file": "walk.png", "frames": 4, "columns": 3}}})"),
       "animation/atlas mismatch: " + ranger + "/walk"},
      {"one frame side for both", setJSON(ranger, R"({"frame_size": 8, "directions": ["south", "north"],
         "clips": {"walk": {"file": "walk.png", "frames": 3, "columns": 3}}})"),
       "animation/atlas mismatch: " + ranger + "/walk"},
      {"clip without its layout", drop("assets/atlas-layouts.json"), "animation/atlas mismatch: " + ranger + "/walk"},
      {"frame size of the wrong kind", setJSON(ranger, R"({"frame_size": "8x6", "directions": ["south", "north"],
         "clips": {"walk": {"file": "walk.png", "frames": 3, "columns": 3}}})"),
       "json: cannot read string as signed integer in " + ranger + ".frame_size"},
      {"no frame size", setJSON(ranger, R"({"directions": ["south", "north"],
         "clips": {"walk": {"file": "walk.png", "frames": 3, "columns": 3}}})"),
       "json: missing frame_size in " + ranger},
      // Areas.
      {"invalid resource path", setJSON(glade, R"({"masks": {"dirt": "../glade/masks/dirt.png"}})"),
       "invalid resource path in " + glade},
      {"missing terrain", setJSON(glade, R"({"terrain": {"ground": "terrain/none.png"}})"),
       "missing resource terrain/none.png in " + glade},
      {"resource of the wrong kind", setJSON(glade, R"({"variations": {"v": "sprites.json"}})"),
       "missing resource sprites.json in " + glade},
      {"missing ground patch", drop("areas/glade/patches/moss.png"), "missing resource patches/moss.png in " + glade},
      {"missing shadow mask", drop("areas/glade/shadows/oak.png"), "missing resource shadows/oak.png in " + glade},
      {"missing sprite catalogue", drop("areas/glade/sprites.json"), "missing resource sprites.json in " + glade},
      {"sprite of another size",
       setJSON("areas/glade/sprites.json", R"({"version": 1, "sprites": {"oak": {"size": [5, 6]}}})"),
       "sprite catalog mismatch: " + glade + "/oak"},
      {"sprite missing from the catalogue", setJSON("areas/glade/sprites.json", R"({"version": 1, "sprites": {}})"),
       "sprite catalog mismatch: " + glade + "/oak"},
      {"missing scenery atlas", drop("areas/hall/atlas.png"), "missing resource atlas.png in " + hall},
      {"scenery region of the wrong size",
       setJSON("areas/hall/catalog/sprites.json",
               R"({"version": 1, "sprites": {"bench": {"size": [10, 5]}, "lamp": {"size": [4, 10]}}})"),
       hall + ": invalid scenery atlas region: bench"},
      {"overlapping scenery regions",
       setJSON(hall, R"({"sprites": {"bench": "b.png", "lamp": "l.png"}, "sprite_catalog": "catalog/sprites.json",
         "sprite_atlas": {"path": "atlas.png", "size": [14, 10],
           "regions": {"bench": [0, 0, 10, 4], "lamp": [9, 0, 13, 10]}}})"),
       hall + ": overlapping scenery atlas region: lamp"},
      {"scenery atlas image of another size", setImage("areas/hall/atlas.png", PixelCompact, 14, 11),
       "scenery atlas dimensions mismatch: " + hall},
      {"scenery atlas size past 32 bits",
       setJSON(hall, R"({"sprites": {"bench": "b.png", "lamp": "l.png"}, "sprite_catalog": "catalog/sprites.json",
         "sprite_atlas": {"path": "atlas.png", "size": [4294967310, 10],
           "regions": {"bench": [0, 0, 10, 4], "lamp": [10, 0, 14, 10]}}})"),
       hall + ": invalid scenery atlas dimensions or region count"},
      // Sound banks.
      {"empty bank", setJSON("assets/audio/banks.json", R"({"step": []})"), "empty sound bank"},
      {"bank without a name", setJSON("assets/audio/banks.json", R"({"": ["assets/audio/step.wav"]})"),
       "empty sound bank"},
      {"bank naming an image", setJSON("assets/audio/banks.json", R"({"step": ["assets/packed/ranger-walk.png"]})"),
       "missing audio sample: assets/packed/ranger-walk.png"},
      {"bank naming nothing", drop("assets/audio/step.wav"), "missing audio sample: assets/audio/step.wav"},
      // Documents of the wrong shape pass their JSON errors on.
      {"layouts of the wrong kind", setJSON("assets/atlas-layouts.json", R"({"x": 3})"),
       "json: cannot read number as an object in atlas layout x"},
      {"banks of the wrong kind", setJSON("assets/audio/banks.json", R"({"step": "assets/audio/step.wav"})"),
       "json: cannot read string as an array in assets/audio/banks.json"},
      {"both a broken layout and a broken bank",
       both(layoutsWith("[1, 1, 7, 5]", "[1, 1, 9, 5]"), setJSON("assets/audio/banks.json", "{}")),
       "invalid atlas layout: characters/ranger/walk.png"},
  };
  // Every case starts from a fresh valid release; ASSERT_FALSE ends the test at the first case
  // that passes, so later cases do not run.
  for (const auto& c : cases) {
    auto items = validRelease();
    c.edit(items);
    auto s = check(items);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), c.want) << c.name;
  }
}

TEST(Metadata, LayoutArithmeticAndEdges) {
  // count 10 in 4 columns is 3 rows; a 32 by 48 crop needs a 128 by 144 image. The crop may
  // end at the frame's right edge.
  auto items = validRelease();
  // The three valid layouts plus items/big.png, whose crop covers its whole 32 by 48 frame, the
  // allowed edge.
  items["assets/atlas-layouts.json"] = jsonItem("assets/atlas-layouts.json", R"({
    "characters/ranger/walk.png": {"file": "packed/ranger-walk.png", "frame_size": [8, 6],
      "source_columns": 3, "count": 6, "crop": [1, 1, 7, 5], "columns": 4},
    "clothing/ranger/boots/walk.png": {"file": "packed/ranger-boots-walk.png", "frame_size": [8, 6],
      "source_columns": 3, "count": 6, "crop": [2, 3, 6, 6], "columns": 6},
    "shadows/wanderer/idle.png": {"file": "packed/wanderer-idle-shadow.png", "frame_size": [4, 4],
      "source_columns": 2, "count": 16, "crop": [0, 0, 4, 4], "columns": 8},
    "items/big.png": {"file": "packed/big.png", "frame_size": [32, 48], "source_columns": 10, "count": 10,
      "crop": [0, 0, 32, 48], "columns": 4}})");
  items["assets/packed/big.png"] = imageItem("assets/packed/big.png", PixelRGBA, 128, 144);
  auto s = check(items);
  EXPECT_TRUE(s) << s.error().text();
  // 96 is 2 rows × 48, one row short of the 3 that ceil(10 / 4) needs.
  items["assets/packed/big.png"] = imageItem("assets/packed/big.png", PixelRGBA, 128, 96);
  EXPECT_EQ(check(items).error().text(), "atlas dimensions/reference mismatch: items/big.png");

  // Empty clips need nothing else; a release without documents passes.
  EXPECT_TRUE(check({{"assets/a/animation.json", jsonItem("assets/a/animation.json", R"({"frame_size": "x"})")}}));
  EXPECT_TRUE(check({}));
}

}  // namespace
}  // namespace assetpack
