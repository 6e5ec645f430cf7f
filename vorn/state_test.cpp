// The package state: one record, put back to its starting values with one assignment, and
// started on first use.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

class StateTest : public test::Fixture {};

// One field of the record: how to move it away from its starting value, and whether two
// records agree on it.
struct fieldRow {
  // Printed beside a failing expectation, so the report names the field.
  std::string name;
  // Must leave the field unequal to a fresh record's; the tests run it on a fresh record and on
  // the live one.
  std::function<void(context&)> change;
  // Compares only the one field, so a failure points at the field even when the whole-record
  // comparison also fails.
  std::function<bool(const context&, const context&)> same;
};

// clang-format off
#define FIELD(name, ...)                                                          \
  fieldRow{#name, [=](context& c) { [[maybe_unused]] auto& f = c.name; __VA_ARGS__; }, \
           [](const context& a, const context& b) { return a.name == b.name; }}

// Every field of the record. A field added to it gets a row here.
std::vector<fieldRow> fieldRows() {
  // Captured by copy into every row's lambda, so the pointer rows hold live, non-null objects that
  // differ from the empty defaults.
  const auto window = std::make_shared<windowData>();
  const auto item = std::make_shared<itemData>();
  // Inside each change, f is a reference to the named field; rows that move a set default to an
  // empty one still change it, for example strokeLineFallback from installed to nullptr, and
  // themeModTime from min() to a zero time.
  return {
      FIELD(windows, f.push_back(window)),
      FIELD(hitOrder, f.push_back(window)),
      FIELD(overlays, f.push_back(item)),
      FIELD(activeWindow, f = window),
      FIELD(focusedItem, f = item),
      FIELD(hoveredItem, f = item),
      FIELD(pressedItem, f = item),
      FIELD(pressWindow, f = window),
      FIELD(pointerCaptured, f = true),
      FIELD(searchWindow, f = window),
      FIELD(selectionItem, f = item),
      FIELD(dragWindow, f = window),
      FIELD(dragPart, f = PartMove),
      FIELD(dragContainer, f = item),
      FIELD(inputTime, f = Time{} + 1s),
      FIELD(shiftKeyHeld, f = true),
      FIELD(inputSuppressed, f = true),
      FIELD(tickInput, engine::InputSource source; f = source.tick()),
      FIELD(editTrusted, f = item.get()),
      FIELD(editTrustDepth, f = 2),
      FIELD(middleButtonDrag, f = true),
      FIELD(controlKeyHeld, f = true),
      FIELD(pointerHeld, f = true),
      FIELD(pressClosedDropdown, f = item),
      FIELD(lastPointerX, f = 5),
      FIELD(lastPointerY, f = 6),
      FIELD(lastCursorShape, f = engine::CursorShape::Text),
      FIELD(capsLockHook, f = [] {}),
      FIELD(typedCodePoints, f.push_back(U'x')),
      FIELD(clickFlashDuration, f = 50ms),
      FIELD(wheelNormalise, f = true),
      FIELD(wheelLimiter, f.tokens = 0),
      FIELD(pinchActive, f = true),
      FIELD(pinchMidX, f = 7),
      FIELD(pinchMidY, f = 8),
      FIELD(windowChangeHook, f = [] {}),
      FIELD(repaintHook, f = [](const RepaintStats&) {}),
      FIELD(flowLayoutHook, f = [](const itemData&) {}),
      FIELD(windowSnapping, f = false),
      FIELD(tileDividers, f.push_back(tileDivider{})),
      FIELD(hoveredDivider, f = 0),
      FIELD(draggedDivider, f = 0),
      FIELD(uiScale, f = 2),
      FIELD(screenWidth, f = 640),
      FIELD(screenHeight, f = 480),
      FIELD(regularFaceSource, f = test::regularFont()),
      FIELD(boldFaceSource, f = test::boldFont()),
      FIELD(regularFaceCache, f[14] = nullptr),
      FIELD(boldFaceCache, f[14] = nullptr),
      FIELD(currentTheme, f = std::make_shared<Theme>()),
      FIELD(baseTheme, f = std::make_shared<Theme>()),
      FIELD(currentStyle, f = std::make_shared<StyleTheme>()),
      FIELD(defaultStyle, f.TextPadding = 3),
      FIELD(paletteColors, f["red"] = Color{255, 0, 0, 255}),
      FIELD(accentHSVA, f[0] = 90),
      FIELD(accentSlots, f[0] = true),
      FIELD(currentThemeName, f = "Coffee"),
      FIELD(themesDir, f = "elsewhere"),
      FIELD(themePath, f = "themes/palettes/Coffee.json"),
      FIELD(currentStyleName, f = "Flat"),
      FIELD(stylePath, f = "themes/styles/Flat.json"),
      FIELD(autoReloadThemes, f = true),
      FIELD(lastModCheck, f = Time{} + 1s),
      FIELD(themeModTime, f = {}),
      FIELD(styleModTime, f = {}),
      FIELD(frameTime, f = Time{} + 1s),
      FIELD(frameDropdowns, f.push_back({item, {}})),
      FIELD(dumpDone, f = true),
      FIELD(strokeLineFallback, f = nullptr),
      FIELD(strokeRectFallback, f = nullptr),
      FIELD(shadowsEnabled, f = false),
      FIELD(debugOutlines, f = true),
      FIELD(showRenderCounts, f = true),
      FIELD(dumpImagesAndExit, f = true),
      FIELD(dumpTreeAndExit, f = true),
      FIELD(useUnmanagedImages, f = true),
      FIELD(unmanagedImageHook, f = [](int, int, std::chrono::nanoseconds, std::string_view) {}),
      FIELD(started, f = true),
  };
}

#undef FIELD
// clang-format on

// Each row's change is seen by the record's comparison, so the reset test below notices
// that field surviving.
TEST_F(StateTest, EveryFieldTakesPartInTheComparison) {
  // A default-constructed record holds the starting values with started false, because only ctx()
  // runs the package start.
  const context fresh;
  for (const auto& row : fieldRows()) {
    // A new record for each row, so one row's change cannot hide or cause another row's result.
    context changed;
    row.change(changed);
    EXPECT_FALSE(row.same(changed, fresh)) << row.name;
    // Checks the defaulted operator== as well; for a hook this depends on comparing whether it is
    // installed, as capsLockHook going from empty to set must show.
    EXPECT_FALSE(changed == fresh) << row.name;
  }
}

TEST_F(StateTest, ResetLeavesNoFieldBehind) {
  const auto rows = fieldRows();
  // Applied to the live instance through ctx(), which starts the package first if it has not run.
  for (const auto& row : rows) row.change(ctx());
  resetPackageState();
  // Read directly rather than through ctx(), which would start the package again and set started
  // before the comparison.
  const context& reset = detail::packageContext;
  const context fresh;
  for (const auto& row : rows) EXPECT_TRUE(row.same(reset, fresh)) << row.name << " survived the reset";
  // Includes started, so the reset must leave the record unstarted, with the start deferred to the
  // next ctx().
  EXPECT_TRUE(reset == fresh);
}

// The reset reads nothing; the first use afterwards starts the package again, reading the
// working folder as it is then.
TEST_F(StateTest, FirstUseAfterAResetStartsThePackage) {
  resetPackageState();
  // Written after the reset, so only the start that ctx() triggers below can read this palette.
  writeFile("themes/palettes/AccentDark.json", R"({"Colors": {"accent": "#336699"}})");
  EXPECT_FALSE(detail::packageContext.started);
  EXPECT_EQ(detail::packageContext.currentTheme, nullptr);

  // The first ctx() after the reset runs detail::startPackage, which reads the file just written.
  const context& c = ctx();
  EXPECT_TRUE(c.started);
  ASSERT_TRUE(c.baseTheme && c.currentTheme && c.currentStyle);
  EXPECT_EQ(c.defaultStyle, builtinStyle());
  EXPECT_EQ(c.themePath, "themes/palettes/AccentDark.json");
  // "#336699" gives 0x33, 0x66, 0x99, and alpha comes out as 255 because the colour gives none.
  EXPECT_EQ(c.paletteColors.at("accent"), (Color{0x33, 0x66, 0x99, 255}));
  // No style file was written, so the start-up style name stays Default.
  EXPECT_EQ(c.currentStyleName, "Default");
}

}  // namespace
}  // namespace vorn
