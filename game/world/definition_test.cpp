/*
 * Tests the area definition codec: fixture definitions are written to JSON by WriteDefinition,
 * sometimes edited as structs or as raw text, and read back with DecodeDefinition. Decoding must
 * either give the same definition back or fail with one exact message that starts with the area
 * ID. Each rule case starts from a fresh fixture, so it breaks one rule at a time. Text edits
 * cover what the writer never produces, such as unknown keys, nulls and trailing bytes.
 * ReadDefinition is tested through an in-memory tree keyed by "<id>/area.json", covering lookup,
 * ID checks, error wrapping and the 8 MiB cap.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/world/definition.h"
#include "game/world/internal.h"
#include "game/world/world_testing.h"

using namespace world;
using world::testing::validDefinition;
using world::testing::validInterior;

namespace {

// Records a test failure if writing fails. The error text is only streamed when the expectation
// fails, and an empty string is returned in its place so the calling test keeps running.
std::string json(const Definition& d) {
  auto s = WriteDefinition(d);
  EXPECT_TRUE(s.has_value()) << s.error().text();
  return s.value_or("");
}

// Replaces the first occurrence of `from` in the text.
std::string edit(std::string text, std::string_view from, std::string_view to) {
  // Only the first match is replaced, so callers pass a `from` long enough to be unique, often
  // including a neighbouring key or value.
  const auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  // A missing pattern is reported as a failure and the text comes back unchanged; without that
  // report, a case would quietly test the unedited document.
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// Stores one file at "<id>/area.json", the layout ReadDefinition finds by area ID; the transparent
// std::less<> comparator allows lookups by string_view.
FileSystemPtr treeWith(std::string id, std::string definition) {
  std::map<std::string, std::string, std::less<>> files;
  files[id + "/area.json"] = std::move(definition);
  return std::make_shared<base::fs::MemoryFS>(std::move(files));
}

}  // namespace

TEST(Definition, ValidFixturesPass) {
  // Both fixtures, outdoor and interior, make a full write-read cycle. Comparing the rewritten
  // JSON means any field lost or changed on reading shows up as a text difference.
  for (const Definition& d : {validDefinition(), validInterior()}) {
    auto got = DecodeDefinition(json(d), "test-area");
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(json(*got), json(d));  // writing and reading give the same definition
  }
}

// A resident's look is written as the appearance record is everywhere: "model" only when set.
TEST(Definition, ResidentAppearanceOmitsDefaultModel) {
  Definition d = validDefinition();
  // Model 0 is the default, so only skin and hair are written; with model 2 the model key is
  // written first, before skin and hair.
  d.Residents[0].Appearance = {0, 3, 4};
  EXPECT_NE(json(d).find("\"appearance\":{\"skin\":3,\"hair\":4}"), std::string::npos) << json(d);
  d.Residents[0].Appearance = {2, 3, 4};
  EXPECT_NE(json(d).find("\"appearance\":{\"model\":2,\"skin\":3,\"hair\":4}"), std::string::npos) << json(d);
}

// Each rule broken once in a valid definition fails with its own message.
TEST(Definition, EveryRuleHasItsMessage) {
  using Mutate = std::function<void(Definition&)>;
  // The interior flag picks validInterior over validDefinition, because several floor rules can
  // only be broken one at a time on an interior fixture.
  struct Case {
    const char* name;
    bool interior;
    Mutate mutate;
    // The expected message without the "area test-area: " prefix, which the loop adds.
    std::string want;
  };
  // Builds n copies of one item, used to push a collection exactly one past its cap, for example
  // 17 matte regions, 65 portals, 257 spawns or 33 fish.
  auto repeat = [](auto item, int n) { return std::vector<decltype(item)>(static_cast<std::size_t>(n), item); };
  const std::vector<Case> cases = {
      {"matte without reflections", false,
       [](Definition& d) {
         // On the outdoor fixture a non-empty matte list is itself the broken rule; on the
         // interior fixture 16 regions pass, as BoundaryValuesPass shows.
         d.FloorMatteRegions = {{1, 1, 2, 2}};
       },
       "invalid floor_matte_regions"},
      {"17 matte regions", true,
       [&](Definition& d) {
         // Seventeen regions fail while sixteen pass in BoundaryValuesPass, which fixes the cap at
         // 16.
         d.FloorMatteRegions = repeat(Bounds4{1, 1, 2, 2}, 17);
       },
       "invalid floor_matte_regions"},
      {"empty matte region", true,
       [](Definition& d) {
         // The first and third coordinates are both 5, and the decoder treats that region as
         // empty.
         d.FloorMatteRegions = {{5, 5, 5, 9}};
       },
       "invalid floor matte region"},
      {"reflections outdoors", false, [](Definition& d) { d.FloorReflections = true; },
       "floor_reflections requires interior floor_bounds"},
      {"reflections without bounds", true,
       [](Definition& d) {
         // The matte regions are cleared together with the bounds, so the failure this case pins
         // is the reflections rule.
         d.FloorBounds.reset();
         d.FloorMatteRegions.clear();
       },
       "floor_reflections requires interior floor_bounds"},
      {"floor bounds outdoors", false,
       [](Definition& d) {
         // Floor bounds on the outdoor fixture are rejected even though these lie well inside the
         // area.
         d.FloorBounds = Bounds4{0, 0, 10, 10};
       },
       "invalid floor_bounds"},
      {"floor bounds past the edge", true,
       [](Definition& d) {
         d.FloorBounds = Bounds4{0, 0, 4097, 10};
       },
       "invalid floor_bounds"},
      {"format version", false, [](Definition& d) { d.FormatVersion = 3; }, "unsupported format_version 3"},
      {"identity", false, [](Definition& d) { d.ID = "other"; }, "invalid identity, name, or asset_version"},
      {"blank name", false, [](Definition& d) { d.Name = " \t\u00a0"; }, "invalid identity, name, or asset_version"},
      {"asset version", false, [](Definition& d) { d.AssetVersion = 0; }, "invalid identity, name, or asset_version"},
      {"narrow", false, [](Definition& d) { d.Width = 1823.5; },
       "dimensions must contain the fixed view and be at most 1048576 world pixels"},
      {"too tall", false, [](Definition& d) { d.Height = 1048576.5; },
       "dimensions must contain the fixed view and be at most 1048576 world pixels"},
      {"spawn", false,
       [](Definition& d) {
         // A negative coordinate puts spawn outside the area; the boundary cases show that spawn
         // may sit exactly on the far corner.
         d.Spawn = {-1, 5};
       },
       "spawn outside area"},
      {"atlas outdoors", false, [](Definition& d) { d.SpriteAtlas = sceneryatlas::Layout{}; },
       "sprite_atlas requires an interior area"},
      {"wanderer sprite", false, [](Definition& d) { d.Sprites["wanderer"] = "assets/w.png"; },
       "invalid or reserved scenery asset \"wanderer\""},
      {"upper-case sprite", false, [](Definition& d) { d.Sprites["Tree"] = "assets/w.png"; },
       "invalid or reserved scenery asset \"Tree\""},
      {"terrain path", false, [](Definition& d) { d.Terrain.Stone = "terrain/stone.png"; },
       "asset path \"terrain/stone.png\" must stay inside assets/"},
      {"mask path", false, [](Definition& d) { d.Masks.Water = "assets/../water.png"; },
       "asset path \"assets/../water.png\" must stay inside assets/"},
      {"catalogue path", false, [](Definition& d) { d.SpriteCatalog = ""; },
       "asset path \"\" must stay inside assets/"},
      {"sprite path", false, [](Definition& d) { d.Sprites["rock"] = "assets\\rock.png"; },
       "asset path \"assets\\\\rock.png\" must stay inside assets/"},
      {"17 patch assets", false,
       [](Definition& d) {
         // Seventeen new keys are added on top of the fixture's own patch assets, which already
         // include "moss", and this breaks the asset cap. The message is shared with the placement
         // cap.
         for (int i = 0; i < 17; ++i)
           d.GroundPatchAssets[std::string("p").append(std::to_string(i))] = {"assets/p.png", "dirt"};
       },
       "ground patches exceed 16 assets or 8192 placements"},
      {"patch material", false, [](Definition& d) { d.GroundPatchAssets["moss"].Material = "mud"; },
       "invalid ground patch asset \"moss\""},
      {"patch asset", false, [](Definition& d) { d.GroundPatches[0].Asset = "lichen"; },
       "ground patch 0 references unknown asset \"lichen\""},
      {"patch opacity", false, [](Definition& d) { d.GroundPatches[0].Opacity = 1.5; },
       "ground patch 0 has invalid position, size, or opacity"},
      {"shadow of no sprite", false,
       [](Definition& d) {
         // The fixture has no "oak" sprite, so a shadow for it fails even with well-formed bounds;
         // the unknown-sprite object case relies on the same absence.
         d.ShadowMasks["oak"] = {"assets/s.png", {-1, -1, 1, 1}};
       },
       "invalid shadow mask for \"oak\""},
      {"shadow bounds", false, [](Definition& d) { d.ShadowMasks["tree"].BoundsFeet[2] = 128.5; },
       "tree: invalid shadow bounds"},
      {"empty shadow", false,
       [](Definition& d) {
         // Equal first and third values give an empty shadow, which has its own message, separate
         // from the out-of-range 128.5 in the previous case.
         d.ShadowMasks["tree"].BoundsFeet = {1, -1, 1, 1};
       },
       "tree: empty shadow bounds"},
      {"65 portals", false, [&](Definition& d) { d.Portals = repeat(d.Portals[0], 65); }, "portals exceeds 64"},
      {"duplicate portal", false, [](Definition& d) { d.Portals.push_back(d.Portals[0]); }, "invalid portal \"door\""},
      {"portal target", false, [](Definition& d) { d.Portals[0].Area = ""; }, "invalid portal \"door\""},
      {"doorway direction", false, [](Definition& d) { d.Portals[0].AutoEnter->Direction = "up"; },
       "invalid automatic doorway \"door\""},
      {"doorway reach", false,
       [](Definition& d) {
         // This doorway lies far from the portal and fails the reach rule. The "doorway corner at
         // 64" boundary case sets the exact limit.
         d.Portals[0].AutoEnter->Bounds = {2950, 2950, 3020, 3020};
       },
       "automatic doorway \"door\" exceeds interaction reach"},
      {"65 residents", false, [&](Definition& d) { d.Residents = repeat(d.Residents[0], 65); }, "residents exceeds 64"},
      {"resident facing", false, [](Definition& d) { d.Residents[0].Facing = -1; }, "resident 0 invalid"},
      {"resident outfit case", false, [](Definition& d) { d.Residents[0].Outfit[1] = "A0B1C2"; }, "resident 0 invalid"},
      {"resident appearance", false, [](Definition& d) { d.Residents[0].Appearance.Hair = 8; }, "resident 0 invalid"},
      {"long dialogue", false, [](Definition& d) { d.Residents[0].Dialogue = std::string(513, 'a'); },
       "resident 0 invalid dialogue or talk point"},
      {"talk point without dialogue", false, [](Definition& d) { d.Residents[0].Dialogue.clear(); },
       "resident 0 invalid dialogue or talk point"},
      {"layer", false, [](Definition& d) { d.Objects[0].Layer = "sky"; }, "object 0: invalid layer"},
      {"collision bounds", false,
       [](Definition& d) {
         // The third value lies below the first, so the collision bounds are inverted.
         d.Objects[0].CollisionBounds = {-10, -10, -20, 10};
       },
       "object 0 has invalid collision bounds"},
      {"berry with bounds", false,
       [](Definition& d) {
         // Object 2 is the fixture's forage plant, and a plant may not carry collision bounds at
         // all, even well-ordered ones.
         d.Objects[2].CollisionBounds = {-1, -1, 1, 1};
       },
       "object 2 has invalid collision bounds"},
      {"berry radius", false, [](Definition& d) { d.Objects[2].Radius = 0.5; },
       "object 2 has invalid forage plant or duplicate forage_id"},
      {"duplicate forage id", false, [](Definition& d) { d.Objects.push_back(d.Objects[2]); },
       "object 4 has invalid forage plant or duplicate forage_id"},
      {"picked sprite", false, [](Definition& d) { d.Sprites.erase("berry-blueberry-picked"); },
       "object 2 missing harvested sprite"},
      {"vendor kind alone", false, [](Definition& d) { d.Objects[0].VendorKind = items::Merchant("produce"); },
       "object 0 has vendor_kind without vendor_id"},
      {"vendor footprint", false, [](Definition& d) { d.Objects[3].Radius = 0; },
       "object 3 has invalid vendor kind, duplicate vendor_id, or no footprint"},
      {"vendor kind", false, [](Definition& d) { d.Objects[3].VendorKind = items::Merchant("smith"); },
       "object 3 has invalid vendor kind, duplicate vendor_id, or no footprint"},
      {"unknown sprite", false, [](Definition& d) { d.Objects[0].Asset = "oak"; },
       "object 0 references unknown sprite \"oak\""},
      {"variation of a member", false,
       [](Definition& d) {
         // With fern-2 as the asset, the object no longer names a base scenery asset, so the
         // allowed range in the message reads 1 to 0. For object 0's tree it reads 1 to 3, and
         // variation N looks up the sprite "<asset>-N", as the fern-3 case shows.
         d.Objects[1].Asset = "fern-2";
         d.Objects[1].Variation = 2;
       },
       "object 1: variation requires a base scenery asset and a value from 1 to 0"},
      {"negative variation", false, [](Definition& d) { d.Objects[0].Variation = -1; },
       "object 0: variation requires a base scenery asset and a value from 1 to 3"},
      {"variation sprite", false, [](Definition& d) { d.Objects[1].Variation = 3; },
       "object 1: variation references unknown sprite \"fern-3\""},
      {"object size", false, [](Definition& d) { d.Objects[0].Size = 0; },
       "object 0 has invalid position, size, or radius"},
      {"object position", false, [](Definition& d) { d.Objects[0].X = 4096.5; },
       "object 0 has invalid position, size, or radius"},
      {"landmark", false, [](Definition& d) { d.Landmarks[0].Name = "  "; }, "landmark 0 has invalid name or position"},
      {"257 plants", false,
       [](Definition& d) {
         // Each copy of the forage plant gets a new forage_id, so the duplicate-ID rule is not
         // what fails.
         Object plant = d.Objects[2];
         for (int i = 0; i < 257; ++i) {
           plant.ForageID = "plant-" + std::to_string(i);
           d.Objects.push_back(plant);
         }
         // The original is erased after copying, so the count is one more than the 256 that
         // BoundaryValuesPass accepts.
         d.Objects.erase(d.Objects.begin() + 2);
       },
       "forage exceeds 256 plants"},
      {"257 spawns", false, [&](Definition& d) { d.Wildlife = repeat(d.Wildlife[0], 257); },
       "wildlife exceeds 256 spawns"},
      {"33 fish", false, [&](Definition& d) { d.AmbientFish = repeat(d.AmbientFish[0], 33); },
       "ambient fish exceeds 32 placements"},
      {"fish length", false, [](Definition& d) { d.AmbientFish[0].Length = 7.5; },
       "ambient fish 0 has invalid position, length, roam radius, or phase"},
      {"fish bounds", false,
       [](Definition& d) {
         // Only the first value differs from the passing "small fish" case (100 there), so that
         // value alone takes the fish out of bounds.
         d.AmbientFish[0] = {20, 100, 8, 16, 0};
       },
       "ambient fish 0 leaves area bounds"},
      {"boar level", false, [](Definition& d) { d.Wildlife[1].Level = 4; },
       "wildlife 1: boar requires level 1\u20133 (or default 0) and at most eight-foot roam radius"},
      {"boar roam", false, [](Definition& d) { d.Wildlife[1].RoamRadius = 128.5; },
       "wildlife 1: boar requires level 1\u20133 (or default 0) and at most eight-foot roam radius"},
      {"wildlife asset", false, [](Definition& d) { d.Wildlife[0].Asset = "deer"; },
       "wildlife 0 has invalid asset, position, roam radius, or facing"},
      {"rabbit roam", false, [](Definition& d) { d.Wildlife[0].RoamRadius = 39; },
       "wildlife 0 has invalid asset, position, roam radius, or facing"},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case keeps mutations from carrying over between cases.
    Definition d = c.interior ? validInterior() : validDefinition();
    c.mutate(d);
    auto got = DecodeDefinition(json(d), "test-area");
    // ASSERT stops the whole test at the first case that still decodes, because reading error() on
    // a success would be invalid.
    ASSERT_FALSE(got.has_value()) << c.name;
    // The prefix uses the ID passed to DecodeDefinition, not the one in the document; the
    // "identity" case sets ID to "other" and the prefix still reads test-area.
    EXPECT_EQ(got.error().text(), "area test-area: " + c.want) << c.name;
  }
}

// Rules that only the document itself can break: absent or null collections, unknown keys
// at any depth, trailing data, values of the wrong kind.
TEST(Definition, DocumentLevelRules) {
  const std::string good = json(validDefinition());
  // With these collections emptied, they are written as [] or {}, which gives the absent and null
  // cases stable text to cut or replace.
  Definition bare = validDefinition();
  bare.Objects.clear();
  bare.Landmarks.clear();
  bare.Sprites.clear();
  bare.ShadowMasks.clear();
  const std::string empty = json(bare);
  // Absent and null both lead to this one message for objects, landmarks and sprites.
  const std::string required = "objects, landmarks, and sprites collections are required";
  struct Case {
    const char* name;
    std::string text;
    std::string want;  // the exact message, or "json" for any decode error of the reader
  } cases[] = {
      {"objects absent", edit(empty, ",\"objects\":[]", ""), required},
      {"objects null", edit(empty, "\"objects\":[]", "\"objects\":null"), required},
      {"landmarks absent", edit(empty, ",\"landmarks\":[]", ""), required},
      {"landmarks null", edit(empty, "\"landmarks\":[]", "\"landmarks\":null"), required},
      {"sprites absent", edit(empty, ",\"sprites\":{}", ""), required},
      {"sprites null", edit(empty, "\"sprites\":{}", "\"sprites\":null"), required},
      {"unknown top-level key", edit(good, "{", "{\"colour\":1,"), "json"},
      {"unknown key in a portal", edit(good, "\"id\":\"door\"", "\"id\":\"door\",\"locked\":true"), "json"},
      {"unknown key in a doorway", edit(good, "\"direction\"", "\"speed\":1,\"direction\""), "json"},
      {"unknown key in an object", edit(good, "\"asset\":\"tree\"", "\"asset\":\"tree\",\"forage_net_id\":3"), "json"},
      {"unknown key in an appearance", edit(good, "\"hair\":0", "\"hair\":0,\"eyes\":1"), "json"},
      {"unknown key in a shadow mask", edit(good, "\"bounds_feet\"", "\"blur\":2,\"bounds_feet\""), "json"},
      {"upper-case key", edit(good, "\"width\"", "\"Width\""), "json"},
      {"trailing object", good + " {}", "trailing JSON data"},
      {"stray brace", good + "}", "trailing JSON data"},
      {"stray text", good + "\nx", "trailing JSON data"},
      {"fractional version", edit(good, "\"format_version\":2", "\"format_version\":2.5"), "json"},
      {"string for a number", edit(good, "\"width\":4096", "\"width\":\"4096\""), "json"},
      {"broken document", good.substr(0, good.size() - 1), "json"},
      {"byte-order mark", "\xef\xbb\xbf" + good, "json"},
      {"NUL after the document", good + std::string(1, '\0'), "trailing JSON data"},
      {"NUL and a second document", good + std::string(1, '\0') + good, "trailing JSON data"},
      // null reads as zero in every whole-number field, so these fail the rules, not the reader
      {"null format_version", edit(good, "\"format_version\":2", "\"format_version\":null"),
       "unsupported format_version 0"},
      {"null asset_version", edit(good, "\"asset_version\":1", "\"asset_version\":null"),
       "invalid identity, name, or asset_version"},
      {"null facing of a spawn", edit(good, "\"roam_radius\":128,\"facing\":4", "\"roam_radius\":128,\"facing\":null"),
       ""},
  };
  for (const auto& c : cases) {
    auto got = DecodeDefinition(c.text, "test-area");
    // An empty want marks a document that must decode; error() inside the stream is only evaluated
    // if the expectation fails.
    if (c.want.empty()) {
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error().text();
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.name;
    if (c.want == "json") {
      // Reader errors are checked by the "json: " prefix alone, so their wording can change
      // without breaking these cases.
      EXPECT_TRUE(got.error().text().starts_with("area test-area: json: ")) << c.name << ": " << got.error().text();
    } else {
      EXPECT_EQ(got.error().text(), "area test-area: " + c.want) << c.name;
    }
  }
  // Empty collections are present; white space after the document is fine.
  EXPECT_TRUE(DecodeDefinition(empty + " \n\t\r ", "test-area").has_value());

  // A null whole number reads as zero wherever it stands.
  std::string nulls = edit(good, "\"facing\":0,\"appearance\":{\"skin\":0,\"hair\":0}",
                           "\"facing\":null,\"appearance\":{\"model\":null,\"skin\":null,\"hair\":null}");
  // Each edit either adds a null for a field the writer leaves out at zero (variation) or nulls a
  // written value (level, facing), so every whole-number field path is covered.
  nulls = edit(nulls, "\"radius\":20}", "\"radius\":20,\"variation\":null}");
  nulls = edit(nulls, "\"level\":2,", "\"level\":null,");
  nulls = edit(nulls, "\"facing\":2}", "\"facing\":null}");
  auto read = DecodeDefinition(nulls, "test-area");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  // Every nulled field reads back as 0, the same as an omitted key; Level is unsigned, hence 0u.
  EXPECT_EQ(read->Residents[0].Facing, 0);
  EXPECT_EQ(read->Residents[0].Appearance, appearance::State{});
  EXPECT_EQ(read->Objects[0].Variation, 0);
  EXPECT_EQ(read->Wildlife[0].Facing, 0);
  EXPECT_EQ(read->Wildlife[1].Level, 0u);
}

// Each case puts one rule exactly at its edge and must still decode, which mirrors the one-past
// failures in EveryRuleHasItsMessage.
TEST(Definition, BoundaryValuesPass) {
  struct Case {
    const char* name;
    std::function<void(Definition&)> mutate;
  } cases[] = {
      {"smallest area",
       [](Definition& d) {
         // Reassigning the whole definition lets a case rebuild from scratch. Here the area
         // shrinks to its minimum of 1824 by 1335 (1823.5 fails as narrow), and the placed lists
         // are cleared so that only the dimensions are under test.
         d = validDefinition();
         d.Width = 1824;
         d.Height = 1335;
         d.Spawn = {1824, 1335};
         d.Objects.clear();
         d.Portals.clear();
         d.Wildlife.clear();
         d.Residents.clear();
         d.Landmarks.clear();
         d.GroundPatches.clear();
         d.AmbientFish.clear();
       }},
      {"largest area", [](Definition& d) { d.Width = d.Height = 1048576; }},
      {"spawn on the corner",
       [](Definition& d) {
         // Spawn at 4096, 4096 passes, so spawn bounds include the area's far edge.
         d.Spawn = {4096, 4096};
       }},
      {"doorway corner at 64",
       [](Definition& d) {
         // The doorway's farthest corner, (0, 0), is sqrt(38.4² + 51.2²) = sqrt(4096) = 64 from
         // the portal, so a reach of exactly 64 is accepted.
         d.Portals[0].X = 38.4;
         d.Portals[0].Y = 51.2;
         d.Portals[0].AutoEnter->Bounds = {0, 0, 40, 52};
       }},
      {"512-byte dialogue", [](Definition& d) { d.Residents[0].Dialogue = std::string(512, 'a'); }},
      {"fern variation", [](Definition& d) { d.Objects[1].Variation = 2; }},
      {"boar default level", [](Definition& d) { d.Wildlife[1] = {0, "boar", 3200, 1200, 128, 4}; }},
      {"rabbit far and high", [](Definition& d) { d.Wildlife[0] = {9, "rabbit", 3000, 1000, 1024, 2}; }},
      {"small fish",
       [](Definition& d) {
         // The same fish as in the failing "fish bounds" case, with its first value moved from 20
         // to 100.
         d.AmbientFish[0] = {100, 100, 8, 16, 0};
       }},
      {"256 plants",
       [](Definition& d) {
         Object plant = d.Objects[2];
         // The original plant is erased first and 256 renamed copies are appended, so the plant
         // count sits exactly on the cap.
         d.Objects.erase(d.Objects.begin() + 2);
         for (int i = 0; i < 256; ++i) {
           plant.ForageID = "plant-" + std::to_string(i);
           d.Objects.push_back(plant);
         }
       }},
      {"16 matte regions",
       [](Definition& d) {
         // Matte regions need the interior fixture, so the case swaps fixtures before setting 16
         // regions, the cap.
         d = validInterior();
         d.FloorMatteRegions = std::vector<Bounds4>(16, Bounds4{1, 1, 2, 2});
       }},
  };
  for (const auto& c : cases) {
    Definition d = validDefinition();
    c.mutate(d);
    // The decoder checks the document's identity against this argument, so it must be d.ID, as the
    // "identity" failure case shows.
    auto got = DecodeDefinition(json(d), d.ID);
    // The ternary keeps error() from being read when decoding succeeds.
    EXPECT_TRUE(got.has_value()) << c.name << ": " << (got ? "" : got.error().text());
  }
}

TEST(Definition, NamesAndPaths) {
  // Area IDs run from 1 to 64 characters; empty strings, upper case, non-ASCII letters,
  // underscores and spaces are all rejected.
  EXPECT_TRUE(validAreaID("a"));
  EXPECT_TRUE(validAreaID(std::string(64, 'z')));
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("Woods"), std::string("caf\u00e9"),
                          std::string("a_b"), std::string("a b")}) {
    EXPECT_FALSE(validAreaID(bad)) << bad;
  }
  // An asset path must start with the lower-case "assets/" prefix and name something below it.
  // Empty, "." or ".." segments, a trailing or leading slash, and backslashes are each rejected.
  EXPECT_TRUE(localAsset("assets/x"));
  EXPECT_TRUE(localAsset("assets/sprites/tree.png"));
  for (const char* bad : {"assets", "assets/", "assets//x.png", "assets/../x.png", "/assets/x.png", "assets\\x.png",
                          "Assets/x.png", "assets/./x.png", "assets/x/"}) {
    EXPECT_FALSE(localAsset(bad)) << bad;
  }
}

TEST(ReadDefinition, FindsReadsAndWraps) {
  const std::string good = json(validDefinition());
  auto fs = treeWith("test-area", good);
  auto doc = ReadDefinition(fs, "test-area");
  ASSERT_TRUE(doc.has_value()) << doc.error().text();
  EXPECT_EQ(doc->definition.Name, "Test Area");
  // The area's file system is the folder.
  auto again = doc->files->ReadFile("area.json");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, good);

  auto invalid = ReadDefinition(fs, "Test-Area");
  ASSERT_FALSE(invalid.has_value());
  // A bad ID fails with a message of its own, without the "area <id>:" prefix that load and decode
  // errors carry.
  EXPECT_EQ(invalid.error().text(), "invalid area ID \"Test-Area\"");

  auto missing = ReadDefinition(fs, "elsewhere");
  ASSERT_FALSE(missing.has_value());
  // A missing file keeps its NotExist kind through the wrapping, so callers can tell absence apart
  // from other failures.
  EXPECT_TRUE(missing.error().is(base::ErrorKind::NotExist));
  EXPECT_EQ(missing.error().text(), "area elsewhere: open area.json: file does not exist");
}

TEST(ReadDefinition, SizeCap) {
  const std::string good = json(validDefinition());
  const std::size_t cap = 8 * 1024 * 1024;
  // Trailing spaces pad the file to exactly 8 MiB. White space after the document is accepted, so
  // only the size rule could reject it.
  auto exact = ReadDefinition(treeWith("test-area", good + std::string(cap - good.size(), ' ')), "test-area");
  EXPECT_TRUE(exact.has_value()) << (exact ? "" : exact.error().text());
  // One byte more goes past the cap; the size counts the whole file, including trailing white
  // space.
  auto over = ReadDefinition(treeWith("test-area", good + std::string(cap + 1 - good.size(), ' ')), "test-area");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(), "area test-area: definition exceeds 8 MiB");
}
