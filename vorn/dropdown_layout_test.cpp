#include <gtest/gtest.h>

#include "vorn/draw_internal.h"
#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

// The fixed fonts advance 0.5 (bold 0.6) x the face size per code point; a face of size s
// has a line height of ceil(0.75 s) + ceil(0.25 s).
class CaptionsAndLists : public test::Fixture {};

ItemRef buttonOf(std::string text, float w, float h) {
  auto b = NewButton();
  b->Text = std::move(text);
  b->Size = {w, h};
  return b;
}

TEST_F(CaptionsAndLists, FitButtonCaptionShrinksByHalfPoints) {
  struct Case {
    const char* what;
    std::string text;
    point size;
    float from, to;
  };
  const Case cases[] = {
      // At 14 "Gather berries" is 0.5 x 16 x 14 + 6 = 118 wide; at 11 it is 13 x 7 + 6 = 97.
      {"too wide", "Gather berries", {100, 40}, 14, 11},
      {"already fits", "Set out", {100, 40}, 14, 14},
      {"three lines in 40 high: 3 x 11 + 6 = 39 at 8.5", "a\nb\nc", {200, 40}, 14, 8.5f},
      {"never fits", std::string(200, 'w'), {100, 40}, 14, 1},
      {"no size: unchanged", "Gather berries", {0, 0}, 14, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = buttonOf(c.text, c.size.X, c.size.Y);
    b->FontSize = 12;
    FitButtonCaption(b.get(), c.from);
    EXPECT_EQ(b->FontSize, c.to);
  }
  auto b = buttonOf("Gather berries", 100, 40);
  b->FontSize = 12;
  FitButtonCaption(b.get(), 0);
  EXPECT_EQ(b->FontSize, 12) << "a size of 0 changes nothing";
  FitButtonCaption(nullptr, 14);

  // A window's default button is measured in bold, so it needs a smaller size.
  auto win = NewWindow();
  auto plain = buttonOf("Gather berries", 100, 40), bold = buttonOf("Gather berries", 100, 40);
  win->AddItem(plain);
  win->AddItem(bold);
  win->DefaultButton = bold;
  FitButtonCaption(plain.get(), 14);
  FitButtonCaption(bold.get(), 14);
  EXPECT_LT(bold->FontSize, plain->FontSize);
  EXPECT_TRUE(bold->Dirty);
}

TEST_F(CaptionsAndLists, DropdownListsStayOnTheScreen) {
  ctx().screenHeight = 800;
  auto d = NewDropdown();
  d->Size = {100, 24};
  for (int i = 0; i < 30; ++i) d->Options.push_back("Option");
  d->MaxVisible = 0;
  // (800 - 48) / 24 = 31 rows fit: all 30 show.
  EXPECT_EQ(dropdownMenuLayout(d.get(), 0, 0).visible, 30);
  d->Size.Y = 30;  // (800 - 60) / 30 = 24 rows fit
  EXPECT_EQ(dropdownMenuLayout(d.get(), 0, 0).visible, 24);
  d->MaxVisible = 5;
  EXPECT_EQ(dropdownMenuLayout(d.get(), 0, 0).visible, 5);

  // Near the bottom: three rows of 24 under a box at y = 770 would end at 866; the list
  // moves up to end one row above the screen's bottom edge.
  d->Size.Y = 24;
  d->Options.resize(3);
  dropdownLayout L = dropdownMenuLayout(d.get(), 40, 770);
  EXPECT_EQ(L.bounds, (rect{40, 704, 140, 776}));
  EXPECT_EQ(L.iconSize, 16);
  EXPECT_EQ(L.scrollbarWidth, 2 * ctx().currentStyle->BorderPad.Slider);

  // A context menu opens at the point, but at least one row below the top edge.
  auto menu = NewDropdown();
  menu->contextMenu = true;
  menu->Size = {100, 20};
  menu->Options = {"Trade", "Inspect"};
  EXPECT_EQ(dropdownMenuLayout(menu.get(), 10, 5).bounds.Y0, 20);

  // A label above the box takes its line out of the row height.
  d->Label = "Bait";
  EXPECT_EQ(dropdownOptionHeight(d.get()), 24);
  d->Size.Y = 0;
  const float box = d->GetSize().Y;
  EXPECT_EQ(dropdownOptionHeight(d.get()), box - (2 + d->FontSize + ctx().currentStyle->TextPadding));
}

TEST_F(CaptionsAndLists, AnOpenListWithHoverKeepsItsLayout) {
  auto d = NewDropdown();
  d->Size = {100, 24};
  d->Options = {"One", "Two"};
  d->Open = true;
  d->OnHover = [](std::int64_t) {};
  const dropdownLayout first = dropdownMenuLayout(d.get(), 10, 10);
  d->Size.Y = 40;
  EXPECT_EQ(dropdownMenuLayout(d.get(), 300, 300).bounds, first.bounds) << "cached while open";
  EXPECT_EQ(dropdownOptionHeight(d.get()), 24);
  d->OnHover = nullptr;
  d->dropdownLayout = nullptr;
  EXPECT_NE(dropdownMenuLayout(d.get(), 300, 300).bounds, first.bounds);
}

}  // namespace
}  // namespace vorn
