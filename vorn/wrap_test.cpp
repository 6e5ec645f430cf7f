// Wrapping, wrapped labels and tooltips with the fixed-metric fonts.

#include <gtest/gtest.h>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

class WrapTest : public test::Fixture {
 protected:
  Face face10{test::regularFont(), 10};  // 5 pixels a character
};

TEST_F(WrapTest, WrapText) {
  struct Case {
    const char* name;
    std::string text;
    double width;
    int widest;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"empty", "", 40, 0, {""}},
      {"ends with a line feed", "abc\n", 40, 15, {"abc", ""}},
      {"words keep their spaces", "hello world", 40, 30, {"hello ", "world"}},
      {"spaces count in the width", "ab   cd", 100, 35, {"ab   cd"}},
      {"a run of spaces", "ab    cd", 20, 20, {"ab  ", "  cd"}},
      {"an over-wide word breaks between characters", "abcdefghij", 20, 20, {"abcd", "efgh", "ij"}},
      {"after a line", "ab abcdefghij", 20, 20, {"ab ", "abcd", "efgh", "ij"}},
      {"an over-wide character stands alone", "ab", 3, 5, {"a", "b"}},
      {"paragraphs", "a\n\nb", 40, 5, {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    const auto [widest, lines] = WrapText(c.text, face10, c.width);
    EXPECT_EQ(widest, c.widest) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
  // Without a font the width is estimated at 0.6 × size a character.
  const Face none{nullptr, 10};
  // The estimate is 0.6 × 10 = 6 per character, so four characters give 24.
  EXPECT_DOUBLE_EQ(MeasureTextWidth("abcd", none), 24);
  // "ab " is 18 and fits 20, but adding "cd" makes 30, so "cd" goes to a new line.
  EXPECT_EQ(WrapText("ab cd", none, 20).second, (std::vector<std::string>{"ab ", "cd"}));
}

TEST_F(WrapTest, WrappedLabels) {
  // "one " and "two " are 28 each, and together 56 exceeds 40, so every word gets its own line.
  auto label = NewWrappedLabel("one two three", 40);  // face 14: 7 pixels a character
  EXPECT_EQ(label->Text, "one \ntwo \nthree");
  // Three lines give a height of 48 and two lines give 32.
  EXPECT_EQ(label->GetSize(), (point{40, 48}));
  label->Size.X = 60;
  EXPECT_EQ(label->GetSize(), (point{60, 32})) << "measuring re-wraps after a width change";
  // At 60, "one two " is 56 and fits, but "three" would make 91.
  EXPECT_EQ(label->Text, "one two \nthree");
  label->Dirty = false;
  label->GetSize();
  // The configuration is unchanged, so the measure does not re-wrap or set Dirty.
  EXPECT_FALSE(label->Dirty) << "an unchanged configuration does nothing";

  auto window = NewWindow();
  window->AddItem(label);
  window->Dirty = false;
  label->SetWrappedText("four");
  EXPECT_EQ(label->Text, "four");
  EXPECT_TRUE(window->Dirty) << "the new text is shown";

  // Another font re-wraps too.
  installFontSources(test::boldFont(), nullptr);
  label->SetWrappedText("one two three");
  // At 8.4 pixels a character, "one two " would be 67.2, past 60.
  EXPECT_EQ(label->Text, "one \ntwo \nthree") << "8.4 pixels a character at 60";
  installFontSources(nullptr, nullptr);
  // Removing the font source changes the configuration, so the next measure re-wraps and records a
  // null source.
  label->GetSize();
  EXPECT_EQ(label->Text, "one \ntwo \nthree");
  EXPECT_EQ(label->wrappedLabel->config.source, nullptr);
}

TEST_F(WrapTest, TooltipTruncation) {
  const std::string letters(300, 'x');
  // There is no space at all, so the cut stays at 252 characters.
  EXPECT_EQ(truncateTooltip(letters), std::string(252, 'x') + " ...");
  const std::string early = std::string(100, 'a') + " " + std::string(199, 'b');
  // The only space is at byte 100, not past 125, so the cut stays at 252 code points: 100 a's, the
  // space and 151 b's.
  EXPECT_EQ(truncateTooltip(early), std::string(100, 'a') + " " + std::string(151, 'b') + " ...")
      << "a space before byte 126 is not a cut";
  const std::string late = std::string(200, 'a') + " " + std::string(99, 'b');
  // The space at byte 200 is past 125, so the text is cut there and the b's are dropped.
  EXPECT_EQ(truncateTooltip(late), std::string(200, 'a') + " ...");
  const std::string exact(256, 'y');
  EXPECT_EQ(truncateTooltip(exact), exact);
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "é";
  // Each é is two bytes, yet the result is 252 + 4 = 256 code points.
  EXPECT_EQ(codePointCount(truncateTooltip(wide)), 256) << "characters, not bytes";
  EXPECT_EQ(truncateTooltip("  one\n two\t\tthree  "), "one two three");
}

TEST_F(WrapTest, TooltipBounds) {
  auto item = NewLabel("x");
  item->SetTooltip("hello\nworld");  // face 12: 6 pixels a character
  EXPECT_EQ(item->tooltipRaw, "hello world");
  EXPECT_EQ(item->Tooltip, "hello world");
  // "hello world" is 11 characters of 6 pixels, 66 wide, on one 12-pixel line.
  EXPECT_EQ(item->tooltipW, 66);
  EXPECT_EQ(item->tooltipH, 12);

  ctx().screenWidth = 58;  // wrap width 50
  EXPECT_EQ(tooltipWrapWidth(), 50);
  updateTooltipBounds(item.get());
  // 66 exceeds 50, so the words split. Each line is 30 wide, and the second line starts 14 below
  // the first.
  EXPECT_EQ(item->Tooltip, "hello\nworld");
  EXPECT_EQ(item->tooltipW, 30);
  EXPECT_EQ(item->tooltipH, 14 + 12) << "lines ceil(12 + 2) apart";

  ctx().screenWidth = 300;
  EXPECT_EQ(tooltipWrapWidth(), 292);
  // 4 − 8 is negative, so the floor of one scale unit applies.
  ctx().screenWidth = 4;
  EXPECT_EQ(tooltipWrapWidth(), 1);
  ctx().screenWidth = 1024;
  EXPECT_EQ(tooltipWrapWidth(), 340);

  item->SetTooltip(" \n\t ");
  EXPECT_EQ(item->Tooltip, "");
  EXPECT_EQ(item->tooltipW, 0);
  EXPECT_EQ(item->tooltipH, 0);

  const Face face12{test::regularFont(), 12};
  // Width 30 holds five characters. "go" fits, the long word does not, so it is cut into
  // 5-character chunks.
  EXPECT_EQ(wrapTooltip("go abcdefghijkl", face12, 30), "go\nabcde\nfghij\nkl") << "a long word in chunks";
  EXPECT_EQ(tooltipWordChunk("abc", face12, 1), (std::pair<std::string, std::string>{"a", "bc"}))
      << "at least one character";
  // A width of 0 returns an empty tooltip.
  EXPECT_EQ(wrapTooltip("abc", face12, 0), "");

  // Every tooltip is measured again when the screen changes size.
  auto window = NewWindow();
  auto flow = NewColumn();
  flow->AddItem(item);
  window->AddItem(flow);
  ctx().windows.push_back(window);
  item->SetTooltip("hello world");
  // The item is inside a column of a listed window, and the screen change re-wraps its tooltip at
  // the new width of 50.
  SetScreenSize(58, 800);
  EXPECT_EQ(item->Tooltip, "hello\nworld");
}

TEST_F(WrapTest, TooltipIndicator) {
  auto window = NewWindow();
  auto button = NewButton();
  button->Text = "OK";
  button->FontSize = 12;
  window->AddItem(button);
  button->SetTooltip("Confirm");
  // ShowTooltipIndicators starts off in this window, so no marker is drawn.
  EXPECT_EQ(tooltipIndicatorRect(button.get(), 0, 0, 100, 24), rect{}) << "the window shows no markers";
  window->ShowTooltipIndicators = true;
  // The caption (14 wide) is centred 9 to the left: start 50 - 9 - 7 = 34; marker 6 after it.
  EXPECT_EQ(tooltipIndicatorRect(button.get(), 0, 0, 100, 24), (rect{54, 6, 66, 18}));
  EXPECT_EQ(tooltipIndicatorRect(button.get(), 0, 0, 30, 24), (rect{16, 6, 28, 18})) << "2 inside the right edge";
  EXPECT_EQ(tooltipIndicatorRect(button.get(), 0, 0, 20, 24), rect{}) << "narrower than 24";

  auto check = NewCheckbox();
  check->Text = "Sound";
  check->FontSize = 12;
  check->AuxSize = {16, 16};
  check->AuxSpace = 4;
  window->AddItem(check);
  check->SetTooltip("Play sounds");
  // The text starts at 10 + 16 + 4 = 30 and "Sound" is 5 × 7 = 35 wide, so the marker is at 71.
  // Its top is (16 − 12) / 2 = 2, from the box height.
  EXPECT_EQ(tooltipIndicatorRect(check.get(), 10, 0, 200, 24), (rect{10 + 20 + 35 + 6, 2, 83, 14}));

  auto slider = NewButton();
  slider->ItemType = ItemSlider;
  window->AddItem(slider);
  slider->SetTooltip("Volume");
  EXPECT_EQ(tooltipIndicatorRect(slider.get(), 0, 0, 200, 24), rect{}) << "a slider without a label";
}

}  // namespace
}  // namespace vorn
