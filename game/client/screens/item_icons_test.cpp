/*
 * Checks the drawn icons pixel by pixel against their shapes, the garment tinting and the clear
 * raster of undrawn kinds, then the full tooltip text by kind. The GPU tests build tables from
 * in-memory files and from the sample release, count live GPU objects across load and clear(), and
 * push the tinted-icon cache past its cap while some icons are still held or shown in chat.
 * Setting BW_KEEP_SCREENSHOTS to a directory saves contact sheets of the icons there for looking
 * at.
 */
#include "game/client/screens/item_icons.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/image.h"
#include "engine/png.h"
#include "game/client/client_testing.h"
#include "engine/stats.h"
#include "engine/window_testing.h"
#include "game/assets/assets.h"
#include "game/client/render/render_testing.h"
#include "tools/release-tool/sample_install.h"

namespace client {
namespace {

// Ints rather than bytes so that failures print numbers; PrintTo gives gtest that text.
struct rgba {
  int r, g, b, a;
  friend bool operator==(const rgba&, const rgba&) = default;
};
void PrintTo(const rgba& c, std::ostream* os) { *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")"; }

// Same byte offset as the canvas uses: (y*64+x)*4.
rgba at(const itemIconPixels& px, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * itemIconSide + x) * 4;
  return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

constexpr rgba clear{0, 0, 0, 0};
// The canvas colours with alpha 255, since every drawn pixel is opaque.
constexpr rgba O{54, 48, 38, 255}, L{181, 195, 187, 255}, W{124, 82, 45, 255}, T{189, 145, 79, 255};
constexpr rgba plain{105, 144, 126, 255};

// Chosen pixels of the ten drawn icons in their default colours, each worked out from the
// shapes: fills inside polygons away from their outlines, trims and outlines on their lines,
// later shapes over earlier ones, and gaps that must stay clear.
TEST(ItemIcons, DrawnIconsAtChosenPixels) {
  // The six default garment colours; the boots' 0x805537 is also the colour in the tinted key
  // "leather-boots:805537" checked further down.
  const rgba boots{0x80, 0x55, 0x37, 255}, shirt{0xee, 0xe5, 0xcf, 255}, pants{0x62, 0x62, 0x5e, 255},
      cowl{0x54, 0x73, 0x4b, 255}, gloves{0xb0, 0x8b, 0x60, 255}, bracers{0x90, 0x64, 0x42, 255};
  struct pin {
    int x, y;
    rgba want;
  };
  // Worked examples: boots (20,51) lies on the width-3 O sole line drawn over the fill; fish
  // (46,29) is 1 from the eye's centre (45,29), inside its 1.5 radius; bow (32,32) lies inside the
  // limb curve, which is never filled and whose middle is at x 43, so it stays clear; bow (20,4)
  // is above the string's end at y 8.
  struct icon {
    std::string kind;
    std::vector<pin> pins;
  } icons[] = {
      {"leather-boots",
       {{15, 30, boots}, {38, 30, boots}, {15, 19, T}, {20, 51, O}, {9, 30, O}, {0, 0, clear}, {60, 5, clear}}},
      {"linen-shirt", {{30, 40, shirt}, {32, 30, T}, {32, 12, clear}, {3, 3, clear}, {20, 40, O}}},
      {"cloth-pants", {{20, 30, pants}, {32, 16, W}, {32, 45, clear}, {45, 40, pants}}},
      {"wool-cowl", {{20, 30, cowl}, {32, 11, cowl}, {32, 30, O}, {25, 48, T}, {2, 60, clear}}},
      {"fingerless-gloves", {{15, 38, gloves}, {43, 38, gloves}, {16, 25, O}, {49, 25, O}, {17, 45, T}}},
      {"leather-bracers", {{17, 34, bracers}, {44, 34, bracers}, {17, 43, T}, {44, 43, T}, {62, 62, clear}}},
      {"fishing-rod", {{28, 32, W}, {17, 47, T}, {54, 46, L}, {49, 26, L}, {0, 0, clear}, {40, 50, clear}}},
      {"fish", {{32, 28, plain}, {9, 32, T}, {32, 35, L}, {45, 29, O}, {46, 29, O}, {32, 18, L}, {60, 60, clear}}},
      {"woodland-bow", {{20, 32, L}, {42, 32, T}, {36, 15, W}, {32, 32, clear}, {20, 4, clear}}},
      {"arrow", {{25, 33, W}, {38, 33, W}, {41, 14, L}, {9, 45, plain}, {31, 51, plain}, {60, 40, clear}}},
  };
  // The ten side by side on a sheet, for looking at.
  std::vector<std::uint8_t> sheet(static_cast<std::size_t>(itemIconSide) * 10 * itemIconSide * 4);
  // Each icon is copied into its own 64-pixel column of a sheet ten icons wide: row y starts at
  // y*640*4 bytes, and column c adds c*64*4.
  int column = 0;
  for (const icon& ic : icons) {
    // Stops at a kind that drawnItemIcon rejects, since its pins would then mean nothing.
    ASSERT_TRUE(drawnItemIcon(ic.kind)) << ic.kind;
    const itemIconPixels px = drawItemIcon(ic.kind);
    for (const pin& p : ic.pins) EXPECT_EQ(at(px, p.x, p.y), p.want) << ic.kind << " at " << p.x << "," << p.y;
    for (int y = 0; y < itemIconSide; ++y) {
      std::copy_n(&px[static_cast<std::size_t>(y) * itemIconSide * 4], itemIconSide * 4,
                  &sheet[(static_cast<std::size_t>(y) * 10 * itemIconSide + column * itemIconSide) * 4]);
    }
    ++column;
  }
  // The sheet is written only when the variable names a directory to keep it in.
  if (const char* keep = std::getenv("BW_KEEP_SCREENSHOTS")) {
    testsupport::spit(std::filesystem::path(keep) / "item-icons.png",
                      engine::encodePng(10 * itemIconSide, itemIconSide, sheet).value());
  }
}

TEST(ItemIcons, GarmentColoursAndOtherKinds) {
  // A given colour fills a garment; an invalid one falls back to the kind's default.
  const std::string red[] = {"FF0000"};
  // (15,30) lies inside the first boot, away from its outline.
  EXPECT_EQ(at(drawItemIcon("leather-boots", red), 15, 30), (rgba{255, 0, 0, 255}));
  const std::string bad[] = {"nope"};
  // An unusable colour falls back to the boots' default brown, not to the plain fill.
  EXPECT_EQ(at(drawItemIcon("leather-boots", bad), 15, 30), (rgba{0x80, 0x55, 0x37, 255}));
  // Held and caught kinds keep their plain fill whatever colour is given.
  EXPECT_EQ(at(drawItemIcon("fish", red), 32, 28), plain);
  // Kinds with pictures, and unknown kinds, draw nothing.
  for (const char* kind : {"rabbit-meat", "coin", "mystery", ""}) {
    EXPECT_FALSE(drawnItemIcon(kind)) << kind;
    const itemIconPixels px = drawItemIcon(kind);
    // All 16384 bytes are zero: nothing is drawn at all.
    EXPECT_TRUE(std::ranges::all_of(px, [](std::uint8_t b) { return b == 0; })) << kind;
  }
}

TEST(ItemTooltips, ByKind) {
  struct Case {
    items::Item item;
    std::string want;
  } cases[] = {
      {{.Color = "", .ID = 4, .Kind = "leather-boots", .Count = 2},
       "Leather boots ×2\nBrown · boots slot\nArmor: +1 while equipped.\nRight-click the icon to equip or stow.\nNot "
       "currently bought by any vendor.\nType: Clothing & armor\nTags: leather, boots"},
      {{.ID = 5, .Kind = "woodland-bow", .Count = 1},
       "Woodland bow\nEquip or stow from this row.\nHold left-click while standing; release early for a nearby shot or "
       "draw longer to shoot farther.\nRange: 4–40 feet. Full draw: 1.25 seconds. Damage: 10.\nMoving cancels. "
       "Consumes one arrow per shot.\nType: Weapons\nTags: ranged, bow"},
      {{.ID = 6, .Kind = "arrow", .Count = 12}, "Arrows ×12\nAmmunition for the woodland bow."},
      {{.ID = 7, .Kind = "blackberry", .Count = 3},
       "Blackberries ×3\nDark berries gathered from a woodland bramble.\nSells for 1c each.\nTrade at the Produce "
       "Merchant near Lantern Green. Press E at the stand.\nType: Food"},
      {{.ID = 8, .Kind = "boar-skin", .Count = 1}, "Boar skin ×1\nA tough boar hide.\nSells for 1c each.\nTrade at the "
                                                   "Butcher & Tanner near Lantern Green."},
      // An unknown kind: no name before the count, no description, 0c, the butcher, no
      // "Type:" line.
      {{.ID = 9, .Kind = "mystery", .Count = 2},
       " ×2\n\nSells for 0c each.\nTrade at the Butcher & Tanner near Lantern Green. Press E at the stand."},
  };
  for (const Case& c : cases) {
    const std::string tip = inventoryTooltip(c.item);
    // Compared as a prefix, so the later lines of these cases (such as tags) may change without
    // breaking them.
    EXPECT_EQ(tip.substr(0, c.want.size()), c.want) << c.item.Kind << ":\n" << tip;
    // Only these two are compared whole, Type and Tags lines included.
    if (c.item.Kind == "leather-boots" || c.item.Kind == "woodland-bow") {
      EXPECT_EQ(tip, c.want);
    }
  }
  // An unknown kind has no Type line and no tags, so its whole tooltip is the action help.
  EXPECT_EQ(inventoryTooltip({.ID = 9, .Kind = "mystery", .Count = 2}),
            inventoryActionHelp({.ID = 9, .Kind = "mystery", .Count = 2}));
  // Fish are catalogued as Food even though their action help is a fixed text.
  EXPECT_NE(inventoryTooltip({.Kind = "fish"}).find("\nType: Food"), std::string::npos);
}

// ---- the table, on the GPU ---------------------------------------------------------------

class ItemIconTable : public engine::testing::GpuTest {};

TEST_F(ItemIconTable, LoadsPicturesDrawsTheRestAndSharesTheBoarIcons) {
  const base::NRGBA meat = testing::flat(64, 64, 200, 40, 40);
  // Spear and rabbit meat are valid pictures, rabbit skin is not a picture, the coin is 28 by 28,
  // and blueberry has no file at all.
  auto files = testing::filesOf({{"items/spear.png", testing::pngOf(testing::flat(64, 64, 90, 90, 90))},
                                 {"items/rabbit-meat.png", testing::pngOf(meat)},
                                 {"items/rabbit-skin.png", "not a picture"},
                                 {"items/coin.png", testing::pngOf(testing::flat(28, 28, 220, 180, 60))}});
  // GPU objects are counted from here, so that what load adds and what clear() releases can be
  // measured.
  const int before = engine::liveGpuObjects();
  {
    itemIconTable table;
    // Broken and missing pictures still give success.
    ASSERT_TRUE(table.load(*files));
    // The spear's picture is "spear.png"; a missing or broken picture leaves no icon.
    ASSERT_TRUE(table.get("woodland-spear"));
    EXPECT_EQ(engine::testing::pixelAt(*table.get("woodland-spear"), 5, 5), (engine::Color{90, 90, 90, 255}));
    EXPECT_FALSE(table.get("rabbit-skin"));
    EXPECT_FALSE(table.get("blueberry"));
    EXPECT_EQ(table.get("coin")->width(), 28);
    // The boar's meat and skin share the rabbit's (and their absence).
    EXPECT_EQ(table.get("boar-meat"), table.get("rabbit-meat"));
    // The rabbit skin failed, so the boar skin shares its absence.
    EXPECT_FALSE(table.get("boar-skin"));
    // The ten drawn icons are there.
    for (std::string_view kind : itemIconNames()) {
      if (drawnItemIcon(kind)) {
        EXPECT_TRUE(table.get(kind)) << kind;
      }
    }
    EXPECT_EQ(engine::testing::pixelAt(*table.get("fish"), 9, 32), (engine::Color{189, 145, 79, 255}));
    // Ten drawn icons, spear, rabbit meat and coin: thirteen images, the boar meat shared.
    EXPECT_EQ(engine::liveGpuObjects() - before, 13);
    table.clear();
    EXPECT_EQ(engine::liveGpuObjects(), before) << "every icon released, the shared one once";
  }
}

TEST_F(ItemIconTable, TheSampleReleaseHoldsEveryPicture) {
  // Installs the sample release so that AssetFiles serves the real pictures.
  releasetool::installSample();
  itemIconTable table;
  ASSERT_TRUE(table.load(assets::AssetFiles()));
  engine::Image sheet = engine::testing::makeImage(18 * itemIconSide, itemIconSide);
  int column = 0;
  for (std::string_view name : itemIconNames()) {
    vorn::ImageRef icon = table.get(name);
    ASSERT_TRUE(icon) << name;
    // Pictures of the release are expected at the same 64 side as the drawn icons.
    EXPECT_EQ(icon->width(), itemIconSide) << name;
    // Drawn on a clear ground: a corner clear, a good part of the picture opaque.
    EXPECT_EQ(engine::testing::pixelAt(*icon, 1, 1).a, 0) << name;
    const auto px = engine::testing::allPixels(*icon);
    // More than 300 opaque pixels out of 4096 shows the picture is not almost empty.
    EXPECT_GT(std::ranges::count_if(px, [](engine::Color c) { return c.a == 255; }), 300) << name;
    engine::DrawImageOptions op;
    // Each icon goes one 64-pixel column further right.
    op.geo.translate(column++ * itemIconSide, 0);
    sheet.drawImage(*icon, op);
  }
  if (const char* keep = std::getenv("BW_KEEP_SCREENSHOTS")) {
    ASSERT_TRUE(engine::savePng(sheet, (std::filesystem::path(keep) / "item-icon-table.png").string()));
  }
  // The sheet and the table's images are released so that no GPU object outlives the test.
  sheet.dispose();
  table.clear();
}

TEST_F(ItemIconTable, TintedIconsPerColourWithACap) {
  itemIconTable table;
  const auto nothingShown = [](const engine::Image*) { return false; };
  // A blank colour resolves to the default brown, stored under "leather-boots:805537".
  const items::Item brown{.Color = "", .ID = 1, .Kind = "leather-boots", .Count = 1};
  const items::Item red{.Color = "FF0000", .ID = 2, .Kind = "leather-boots", .Count = 1};
  vorn::ImageRef a = table.forItem(brown, nothingShown);
  vorn::ImageRef b = table.forItem(red, nothingShown);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.forItem(red, nothingShown), b) << "one icon per kind and colour";
  // The key holds the colour in lower case.
  EXPECT_EQ(table.get("leather-boots:ff0000"), b);
  EXPECT_EQ(engine::testing::pixelAt(*b, 15, 30), (engine::Color{255, 0, 0, 255}));
  EXPECT_EQ(engine::testing::pixelAt(*a, 15, 30), (engine::Color{0x80, 0x55, 0x37, 255}));

  // A flood of colours: icons still held elsewhere (a and b) or named by a chat line stay,
  // the rest go once the cap is reached.
  const engine::Image* inChat = nullptr;
  const auto shown = [&](const engine::Image* img) { return img == inChat; };
  // chatIcon is reset just below, so the table alone holds the cowl and only shown keeps it.
  vorn::ImageRef chatIcon = table.forItem({.Color = "000001", .ID = 3, .Kind = "wool-cowl", .Count = 1}, shown);
  inChat = chatIcon.get();
  const std::string key = "wool-cowl:000001";
  chatIcon.reset();
  // 198 new colours, 000002 to 0000c7, push well past the cap of 48, so each new icon forces an
  // eviction once the cap is reached.
  for (int k = 2; k < 200; ++k) {
    (void)table.forItem({.Color = fmt::format("{:06x}", k), .ID = 3, .Kind = "wool-cowl", .Count = 1}, shown);
    EXPECT_LE(table.tintedCount(), maxTintedItemIcons) << k;
  }
  // a and b are still held here, so their use count keeps them.
  EXPECT_EQ(table.get("leather-boots:805537"), a);
  EXPECT_EQ(table.get("leather-boots:ff0000"), b);
  EXPECT_TRUE(table.get(key)) << "a chat line still shows it";
  // 000002 was the oldest icon that nobody held or showed.
  EXPECT_FALSE(table.get("wool-cowl:000002")) << "the oldest unused icon went";
  EXPECT_TRUE(table.get("wool-cowl:0000c7")) << "the newest stays";
  // The test drops its own references before clear() disposes every image.
  a.reset();
  b.reset();
  table.clear();
}

}  // namespace
}  // namespace client
