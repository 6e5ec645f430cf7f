// The input step driven tick by tick through the engine's fake input: presses and their
// window, clicks per item kind, sliders, radio groups, focus and keys, the search box,
// links and selections, the wheel, and window drags.

#include <gtest/gtest.h>

#include <filesystem>

#include "vorn/vorn_testing.h"

namespace vorn {
namespace {

using engine::Key;
using test::openWindow;

// Every input test runs on a 1280 by 800 screen and drives the step through in, which feeds fake
// mouse, key, touch and text events to the step tick by tick.
class InputTest : public test::Fixture {
 protected:
  void SetUp() override {
    test::Fixture::SetUp();
    SetScreenSize(1280, 800);
  }
  test::Ticks in;
};

// An item of a kind with a handler, added to a window or flow and drawn at a rectangle.
template <class Parent>
ItemRef place(const Parent& parent, itemTypeData kind, rect at) {
  // Size comes from the rectangle, and DrawRect is assigned after AddItem, so the item ends up at
  // exactly the rectangle given.
  auto item = std::make_shared<itemData>();
  item->ItemType = kind;
  item->Handler = newHandler();
  item->Size = {at.X1 - at.X0, at.Y1 - at.Y0};
  parent->AddItem(item);
  item->DrawRect = at;
  return item;
}

// A scrolling column 200 by 100 at the window's top left, under a 24-pixel title bar,
// holding content 300 high.
ItemRef scrollingColumn(const WindowRef& w) {
  // The column is 100 high over 300 of content, so its largest scroll is 300 - 100 + 4 = 204, as
  // the wheel and scroll-bar tests show.
  auto list = NewColumn();
  list->Scrollable = list->Fixed = true;
  list->Size = {200, 100};
  auto tall = NewLabel("");
  tall->Size = {100, 300};
  tall->Position = {};
  list->AddItem(tall);
  w->AddItem(list);
  list->DrawRect = {0, 24, 200, 124};
  return list;
}

// The events an item's handler sees.
struct Seen {
  std::vector<UIEvent> events;
  explicit Seen(const ItemRef& item) {
    // The handler is replaced, so the item's events are only recorded. The lambda keeps this, so
    // the Seen must outlive any event sent to the item.
    item->Handler->Handle = [this](const UIEvent& e) { events.push_back(e); };
  }
  std::size_t count(UIEventType t) const {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [t](const UIEvent& e) { return e.Type == t; }));
  }
};

TEST_F(InputTest, OverlappingWindowsAndEmptySpace) {
  auto lower = openWindow(0, 0, 300, 300);
  auto upper = openWindow(100, 100, 300, 300);
  auto lowerButton = place(lower, ItemButton, {150, 150, 250, 250});
  auto upperButton = place(upper, ItemButton, {150, 150, 250, 250});
  Seen lowerSeen(lowerButton), upperSeen(upperButton);

  // The upper window was opened last and is on top, so only its button sees the press.
  in.click(200, 200);
  EXPECT_EQ(upperSeen.count(EventClick), 1u);
  EXPECT_EQ(lowerSeen.count(EventClick), 0u) << "only the upper window gets the press";
  EXPECT_EQ(ctx().activeWindow, upper);

  in.press(50, 50);  // the lower window alone, on no item
  EXPECT_EQ(ctx().pressWindow, lower) << "the game leaves the press alone";
  // The end of ctx().windows is the top of the stack. Bringing the lower window there is why the
  // next click at (200, 200) reaches the lower button.
  EXPECT_EQ(ctx().windows.back(), lower) << "brought forward";
  in.release();
  in.click(200, 200);
  EXPECT_EQ(lowerSeen.count(EventClick), 1u) << "now the upper one";

  auto docked = openWindow(0, 0, 1280, 800);
  // Docked windows come after every floating window in hit order, so the floating lower window
  // takes the click even though the docked window is newer.
  docked->Docked = true;
  auto dockedButton = place(docked, ItemButton, {0, 0, 1280, 800});
  Seen dockedSeen(dockedButton);
  in.click(200, 200);
  EXPECT_EQ(dockedSeen.count(EventClick), 0u) << "a docked window under a floating one never gets it";
  EXPECT_EQ(lowerSeen.count(EventClick), 2u);
  docked->RemoveWindow();

  auto input = place(lower, ItemInput, {10, 40, 100, 60});
  Focus(input);
  auto dropdown = place(lower, ItemDropdown, {10, 70, 100, 90});
  dropdown->Open = true;
  // (1000, 700) lies outside every window: pressWindow stays null and nothing is captured, yet the
  // press still drops the focus and closes the dropdowns, as every press does.
  in.press(1000, 700);
  EXPECT_EQ(ctx().pressWindow, nullptr);
  EXPECT_FALSE(ctx().pointerCaptured);
  EXPECT_EQ(ctx().focusedItem, nullptr) << "a press outside every input drops the focus";
  EXPECT_FALSE(dropdown->Open) << "and closes every dropdown";
  in.release();
}

TEST_F(InputTest, ButtonsAndCheckBoxes) {
  auto w = openWindow(0, 0, 400, 400);
  auto button = place(w, ItemButton, {10, 40, 110, 70});
  int actions = 0;
  button->Action = [&] { ++actions; };
  Seen seen(button);
  in.press(50, 50);
  in.ticks(3);
  EXPECT_EQ(seen.count(EventClick), 1u) << "holding emits nothing more";
  EXPECT_EQ(actions, 1);
  // Ticks are 1/60 s apart, counted from the press. The release falls on the fourth tick after it,
  // and the next two ticks are the fifth (83 ms) and the sixth (100 ms).
  const Time pressedAt = button->Clicked;
  ASSERT_NE(pressedAt, Time{});
  in.release();
  in.tick();  // 5 ticks after the press: 83 ms
  EXPECT_EQ(button->Clicked, pressedAt);
  in.tick();  // 100 ms
  EXPECT_EQ(button->Clicked, Time{}) << "the highlight lasts 100 ms";

  auto box = place(w, ItemCheckbox, {10, 100, 110, 120});
  Seen boxSeen(box);
  // Each click flips Checked, and the event carries the new state: true, then false.
  in.click(20, 110);
  in.click(20, 110);
  ASSERT_EQ(boxSeen.events.size(), 2u);
  EXPECT_TRUE(boxSeen.events[0].Checked);
  EXPECT_FALSE(boxSeen.events[1].Checked);
  EXPECT_FALSE(box->Checked);

  box->Disabled = true;
  box->SetTooltip("off");
  in.click(20, 110);
  EXPECT_EQ(boxSeen.events.size(), 2u) << "a disabled item only takes the point";
  in.move(21, 110);
  in.tick();
  EXPECT_EQ(ctx().hoveredItem, box) << "and shows its tooltip";
}

TEST_F(InputTest, RadioGroups) {
  auto w = openWindow(0, 0, 600, 600);
  auto flow = NewColumn();
  auto other = NewColumn();
  w->AddItem(flow);
  w->AddItem(other);
  // Places a radio in the given parent and group, spanning y to y + 20, checked or not.
  auto radio = [](const ItemRef& parent, const char* group, float y, bool checked) {
    auto r = place(parent, ItemRadio, {10, y, 100, y + 20});
    r->RadioGroup = group;
    r->Checked = checked;
    return r;
  };
  auto a = radio(flow, "size", 40, true);
  auto b = radio(flow, "size", 70, false);
  auto c = radio(flow, "colour", 100, true);
  auto d = radio(other, "size", 130, true);
  // The flows' rectangles cover their radios, so the press at (20, 80) reaches b through flow.
  flow->DrawRect = {0, 30, 200, 130};
  other->DrawRect = {0, 130, 200, 160};
  Seen seen(b);
  in.click(20, 80);
  EXPECT_TRUE(b->Checked);
  EXPECT_FALSE(a->Checked) << "the checked radio of the group in the same parent";
  EXPECT_TRUE(c->Checked) << "another group";
  EXPECT_TRUE(d->Checked) << "another parent flow";
  ASSERT_EQ(seen.count(EventRadioSelected), 1u);
  EXPECT_TRUE(seen.events[0].Checked);
}

TEST_F(InputTest, SliderDrags) {
  auto w = openWindow(0, 0, 600, 400);
  auto slider = place(w, ItemSlider, {100, 100, 238, 120});  // a track of 128
  slider->AuxSize = {10, 10};
  slider->HideValue = true;
  slider->MinValue = 0, slider->MaxValue = 128;  // the value is the pointer's x - 105
  Seen seen(slider);

  in.press(105, 110);
  EXPECT_EQ(slider->Value, 0) << "the press only starts the drag";
  // The drags to 150, 160 and 160 give 45, 55 and 55. Only the first two change the value, and the
  // drag to 400, past the track, leaves 55.
  in.drag(150, 110);
  in.drag(160, 110);
  in.drag(160, 110);
  in.drag(400, 110);  // outside: no change
  EXPECT_EQ(slider->Value, 55);
  in.release();
  ASSERT_EQ(seen.count(EventSliderChanged), 2u) << "one per tick in which the value changed";
  EXPECT_EQ(seen.events[1].Value, 55);
  // The release emits EventSliderReleased with the final value as the last event.
  ASSERT_EQ(seen.count(EventSliderReleased), 1u);
  EXPECT_EQ(seen.events.back().Value, 55);

  seen.events.clear();
  // Pressing at 55, dragging to 65 and back to 55 ends on the starting value, so no release event
  // is sent.
  in.press(160, 110);
  in.drag(170, 110);
  in.drag(160, 110);
  in.release();
  EXPECT_EQ(seen.count(EventSliderReleased), 0u) << "released at its starting value";

  // With Control each tick moves an eighth of the way to the pointer's value.
  in.source.keyDown(Key::ControlLeft);
  in.press(160, 110);
  in.drag(225, 110);
  // x 225 means 120. Each tick moves an eighth of the gap: 55 + 65 / 8 = 63.125, then 63.125 +
  // 56.875 / 8 = 70.234375.
  EXPECT_FLOAT_EQ(slider->Value, 55 + (120 - 55) / 8.0f);
  in.drag(225, 110);
  EXPECT_FLOAT_EQ(slider->Value, 63.125f + (120 - 63.125f) / 8);
  in.release();
  in.source.keyUp(Key::ControlLeft);

  // With Shift the value is whole; negative values round half up too.
  slider->MinValue = -10, slider->MaxValue = 2.8f;  // the value is (x - 105) / 10 - 10
  in.source.keyDown(Key::ShiftLeft);
  in.press(160, 110);
  in.drag(132, 110);  // -7.3
  EXPECT_EQ(slider->Value, -7);
  in.drag(141, 110);  // -6.4
  EXPECT_EQ(slider->Value, -6);
  in.release();
  in.source.keyUp(Key::ShiftLeft);
  // IntOnly rounds without Shift held: (127 - 105) / 10 - 10 = -7.8 becomes -8.
  slider->IntOnly = true;
  in.press(160, 110);
  in.drag(127, 110);  // -7.8
  EXPECT_EQ(slider->Value, -8);
  in.release();
}

TEST_F(InputTest, TabAndEnter) {
  auto w = openWindow(0, 0, 400, 400);
  auto first = place(w, ItemInput, {10, 40, 200, 60});
  auto middle = place(w, ItemInput, {10, 70, 200, 90});
  auto hidden = place(w, ItemInput, {10, 100, 200, 120});
  hidden->Invisible = true;
  auto last = place(w, ItemInput, {10, 130, 200, 150});
  auto button = place(w, ItemButton, {10, 200, 100, 230});
  w->DefaultButton = button;
  Seen seen(button);
  // w is brought forward so that it is the window the keys go to.
  w->BringForward();

  // The three visible inputs are first, middle and last; the invisible one and the button are not
  // walked. With no focus, Tab picks index 0 and Shift+Tab index n - 1. Otherwise the focus steps
  // by one modulo 3, so Tab from last (index 2) wraps to 0.
  in.tap(Key::Tab);
  EXPECT_EQ(ctx().focusedItem, first) << "Tab with no focus: the first input";
  in.tap(Key::Tab);
  EXPECT_EQ(ctx().focusedItem, middle);
  EXPECT_FALSE(first->Focused);
  in.tap(Key::Tab);
  EXPECT_EQ(ctx().focusedItem, last) << "invisible inputs are skipped";
  in.tap(Key::Tab);
  EXPECT_EQ(ctx().focusedItem, first) << "wraps";
  in.chord(Key::ShiftLeft, Key::Tab);
  EXPECT_EQ(ctx().focusedItem, last) << "Shift+Tab wraps backwards";
  // ClearFocus leaves no input focused, so the next Shift+Tab starts from the end.
  ClearFocus(last);
  in.chord(Key::ShiftRight, Key::Tab);
  EXPECT_EQ(ctx().focusedItem, last) << "Shift+Tab with no focus: the last input";

  ClearFocus(last);
  // With no input focused the editor uses no keys, so Enter reaches windowKeys. It sets
  // pressedItem and Clicked and emits EventClick.
  in.tap(Key::NumpadEnter);
  EXPECT_EQ(seen.count(EventClick), 1u) << "Enter presses the default button";
  EXPECT_EQ(ctx().pressedItem, button);
  EXPECT_NE(button->Clicked, Time{});
  button->Disabled = true;
  // windowKeys skips a disabled default button, so the count stays at 1.
  in.tap(Key::Enter);
  EXPECT_EQ(seen.count(EventClick), 1u) << "not a disabled one";
}

TEST_F(InputTest, EnterTypedIntoAFocusedInputStaysThere) {
  auto w = openWindow(0, 0, 400, 400);
  auto field = place(w, ItemInput, {10, 40, 200, 60});
  field->Multiline = true;
  auto button = place(w, ItemButton, {10, 200, 100, 230});
  w->DefaultButton = button;
  Seen seen(button);
  w->BringForward();
  Focus(field);
  // The multiline input's editor uses Enter to insert a newline, and windowKeys runs only when the
  // editor used no key.
  in.tap(Key::Enter);
  EXPECT_EQ(seen.count(EventClick), 0u) << "the editor used the key";
  EXPECT_EQ(field->Text, "\n");
}

TEST_F(InputTest, CopyTakesTheSelectionButNeverAPassword) {
  engine::FakeClipboard clipboard;
  clipboard.text = "kept";
  auto w = openWindow(0, 0, 400, 400);
  auto password = place(w, ItemInput, {10, 40, 200, 60});
  // HideText with secret text makes a password field. Control+C copies the selection item's
  // SelectedText, which is empty here, so the fake clipboard keeps "kept".
  password->HideText = true;
  password->SetSecretText("hunter22");
  auto name = place(w, ItemInput, {10, 80, 200, 100});
  name->Text = "Traveler";
  w->BringForward();
  Focus(password);
  editSelect(password.get(), 0, 8);
  in.chord(Key::ControlLeft, Key::C);
  EXPECT_EQ(clipboard.text, "kept") << "nothing is copied from a password, not even its asterisks";
  Focus(name);
  editSelect(name.get(), 0, 6);
  in.chord(Key::ControlLeft, Key::C);
  // The selection 0..6 of Traveler is Travel.
  EXPECT_EQ(clipboard.text, "Travel");
}

TEST_F(InputTest, SearchBox) {
  auto w = openWindow(0, 0, 600, 400);
  w->Searchable = true;
  std::vector<std::string> searches;
  int next = 0;
  w->OnSearch = [&](const std::string& s) { searches.push_back(s); };
  w->OnSearchNext = [&](bool) { ++next; };
  w->BringForward();
  // Control+F on the active window opens its search box and makes it searchWindow, so typed text
  // goes to the search keys instead of the editor.
  in.chord(Key::ControlLeft, Key::F);
  ASSERT_EQ(ctx().searchWindow, w);
  EXPECT_TRUE(w->searchOpen);

  // Seventy letters, 0x7F and 0x07 arrive in one tick. Each letter accepted up to the limit of 64
  // code points calls OnSearch once, and the two control characters are dropped.
  in.source.typeText(std::string(70, 'a'));
  in.source.typeChar(0x7F);
  in.source.typeChar(0x07);
  in.tick();
  EXPECT_EQ(w->SearchText, std::string(64, 'a')) << "the first 64; DEL and control characters ignored";
  EXPECT_EQ(searches.size(), 64u);
  // é is dropped because the box already holds 64 code points, and Backspace then removes the last
  // a.
  in.source.typeText("é");
  in.tap(Key::Backspace);
  EXPECT_EQ(w->SearchText, std::string(63, 'a'));
  EXPECT_EQ(searches.back(), std::string(63, 'a'));
  // Enter calls OnSearchNext once. Escape closes the box, clears searchWindow and reports the
  // empty text.
  in.tap(Key::Enter);
  EXPECT_EQ(next, 1);
  in.tap(Key::Escape);
  EXPECT_FALSE(w->searchOpen);
  EXPECT_EQ(ctx().searchWindow, nullptr);
  EXPECT_EQ(searches.back(), "") << "closing tells the empty text";
}

TEST_F(InputTest, TreeDumpChord) {
  // The chord writes the tree dump even with no window open. The directory is removed so the
  // second half can show that nothing is written.
  in.chord(Key::ShiftLeft, Key::Backquote);
  EXPECT_TRUE(std::filesystem::exists("debug/tree.json")) << "even with no window open";
  std::filesystem::remove_all("debug");

  auto w = openWindow(0, 0, 400, 400);
  auto chat = place(w, ItemInput, {10, 40, 200, 60});
  Focus(chat);
  in.chord(Key::ShiftLeft, Key::Backquote);
  EXPECT_FALSE(std::filesystem::exists("debug")) << "the chord types \"~\" while an input has the keyboard";
}

TEST_F(InputTest, LinksAndSelections) {
  auto w = openWindow(0, 0, 600, 400);
  auto text = place(w, ItemText, {10, 40, 400, 80});
  text->FontSize = 12;  // 7 pixels per character
  text->Text = "see (http://a.b/c) now";
  text->SelectableText = true;
  std::vector<std::string> links;
  text->OnURLClick = [&](const std::string& s) { links.push_back(s); };

  const auto ranges = urlRanges(text.get());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].Start, 5);
  EXPECT_EQ(ranges[0].End, 17) << "the link ends before the parenthesis";

  // x 10 + 7 × 8 is over character 8, inside the link. The cursor becomes a pointer, and a click
  // there passes the URL to OnURLClick and makes the text the selection item.
  in.move(10 + 7 * 8, 50);
  in.tick();
  EXPECT_EQ(engine::cursorShape(), engine::CursorShape::Pointer) << "over the link";
  in.click(10 + 7 * 8, 50);
  EXPECT_EQ(links, std::vector<std::string>{"http://a.b/c"});
  EXPECT_EQ(ctx().selectionItem, text);

  // Characters 1..3 are "ee". A press off the link starts a selection that the drag extends, with
  // no link call. Over plain text in an item with OnURLClick, the link check sets the Default
  // cursor before the text-cursor rule is reached.
  in.press(10 + 7 * 1, 50);
  in.drag(10 + 7 * 3, 50);
  in.release();
  EXPECT_EQ(links.size(), 1u) << "elsewhere a press only selects";
  EXPECT_EQ(SelectedText(text.get()), "ee");
  EXPECT_EQ(engine::cursorShape(), engine::CursorShape::Default);

  text->Text = "ab\ncd";
  // 7 pixels in on the second line sits just after c. "ab" and the line break take indices 0..2
  // and c is 3, so the index is 4.
  EXPECT_EQ(cursorIndexAt(text.get(), {10 + 7, 40 + 20}), 4) << "past the first line and its break";

  text->Text = "xhttps://é.fr, http:// y https://q";
  const auto many = urlRanges(text.get());
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[0].Start, 1);
  EXPECT_EQ(many[0].End, 14) << "counted in code points";
  EXPECT_EQ(urlAtChar(text.get(), 30), "https://q");
}

TEST_F(InputTest, TwoFingersNeverPress) {
  auto w = openWindow(0, 0, 400, 400);
  auto button = place(w, ItemButton, {0, 30, 400, 400});
  Seen seen(button);
  // Two touches down at once are not a press, so the button sees nothing until a single touch goes
  // down.
  in.source.touchDown(1, {100, 100});
  in.source.touchDown(2, {200, 100});
  in.tick();
  in.source.touchUp(1);
  in.source.touchUp(2);
  in.tick();
  EXPECT_EQ(seen.events.size(), 0u);
  in.source.touchDown(3, {100, 100});
  in.tick();
  EXPECT_EQ(seen.count(EventClick), 1u) << "one finger presses";
}

TEST_F(InputTest, WheelRoutingAndScrollLimits) {
  // The back window scrolls; the front one, whose content fits, does not take the wheel.
  auto back = openWindow(0, 0, 400, 400);
  auto list = scrollingColumn(back);
  auto front = openWindow(250, 200, 100, 100);
  // front's content fits, and its scroll of (5, 7) is reset when the wheel passes through it.
  front->Scroll = {5, 7};

  // Each downward notch scrolls the column 16. Twenty notches would give 320, but the scroll stops
  // at 204.
  for (int i = 0; i < 20; ++i) {
    in.move(50, 50);
    in.source.wheel(0, -1);
    in.tick();
  }
  EXPECT_EQ(list->Scroll.Y, 204) << "16 a notch, down to 200 + 4";
  // Three notches up scroll back 48: 204 - 48 = 156. A hundred notches would pass 0 and stop
  // there.
  in.source.wheel(0, 3);
  in.tick();
  EXPECT_EQ(list->Scroll.Y, 156);
  in.source.wheel(0, 100);
  in.tick();
  EXPECT_EQ(list->Scroll.Y, 0) << "never below 0";

  // Content 600 high in the back window: the wheel over the front one passes through.
  auto big = NewLabel("");
  big->Size = {100, 600};
  // Content reaching y 750 lets the back window scroll itself. The pointer at (300, 250) is over
  // the front window, which takes no wheel, so the notch goes on to back and scrolls it 16.
  big->Position = {0, 150};
  back->AddItem(big);
  in.move(300, 250);
  in.source.wheel(0, -1);
  in.tick();
  EXPECT_EQ(front->Scroll, point{}) << "the fitting window resets its scroll";
  EXPECT_EQ(back->Scroll.Y, 16) << "and the next window takes the wheel";
}

TEST_F(InputTest, WheelNormalisedAndTwoFingerScrolling) {
  // With wheelNormalise on, the wheel of (0.5, -7) arrives as steps of (3, -3), paced by
  // inputTime: the first at once, the next an eighth of a second later.
  ctx().wheelNormalise = true;
  engine::InputSource wheel;
  int steps = 0;
  for (int i = 0; i <= 60; ++i) {  // one second of a fast wheel
    wheel.wheel(0.5, -7);
    // inputTime is advanced by hand, 1/60 s per tick, because pointerWheel is called here without
    // the update step.
    ctx().inputTime = in.now + i * std::chrono::microseconds(16667);
    const auto [dx, dy] = pointerWheel(wheel.tick());
    if (dy != 0) {
      EXPECT_EQ(dx, 3);
      EXPECT_EQ(dy, -3);
      ++steps;
    }
    if (i == 1) {
      EXPECT_EQ(steps, 1) << "the first at once, the next an eighth of a second later";
    }
  }
  // Steps an eighth of a second apart fit 8 or 9 times into 61 ticks spanning one second,
  // depending on where the ticks fall.
  EXPECT_GE(steps, 8);
  EXPECT_LE(steps, 9);
  ctx().wheelNormalise = false;

  test::Ticks fingers;
  fingers.source.touchDown(1, {100, 100});
  fingers.source.touchDown(2, {200, 100});
  // With two fingers the wheel follows their midpoint. The first tick only notes (150, 100);
  // moving both fingers 20 down then yields 1 on y.
  EXPECT_EQ(pointerWheel(fingers.source.tick()), (std::pair<double, double>{0, 0})) << "the first tick only notes the midpoint";
  fingers.source.touchMove(1, {100, 120});
  fingers.source.touchMove(2, {200, 120});
  EXPECT_EQ(pointerWheel(fingers.source.tick()), (std::pair<double, double>{0, 1})) << "20 pixels × 0.05";
}

TEST_F(InputTest, ColourWheels) {
  auto w = openWindow(0, 0, 400, 400);
  auto wheel = place(w, ItemColorWheel, {100, 100, 200, 200});
  // The wheel fills its 100-pixel square, with its centre at (150, 150) and radius 50: the centre
  // is black, x 200 is hue 0 at full value, and x 201 is outside the rectangle.
  EXPECT_EQ(colorAt(wheel.get(), {150, 150}), (std::pair{Color{0, 0, 0, 255}, true})) << "black at the centre";
  EXPECT_EQ(colorAt(wheel.get(), {200, 150}), (std::pair{Color{255, 0, 0, 255}, true})) << "hue 0 at the right";
  EXPECT_FALSE(colorAt(wheel.get(), {201, 150}).second) << "outside its rectangle";
  wheel->Size = {};
  EXPECT_FALSE(colorAt(wheel.get(), {150, 150}).second) << "a wheel of no size has nothing to pick";
  wheel->Size = {100, 100};

  Seen seen(wheel);
  // Hue 270 at full saturation and value comes out as (127, 0, 255). The click emits
  // EventColorChanged and stores the colour in WheelColor.
  in.click(150, 100);  // straight up: hue 270
  ASSERT_EQ(seen.count(EventColorChanged), 1u);
  EXPECT_EQ(seen.events[0].Color, (Color{127, 0, 255, 255}));
  EXPECT_EQ(wheel->WheelColor, seen.events[0].Color);
  EXPECT_NEAR(AccentColor().HSVA()[0], 270, 0.5) << "without a callback the pick becomes the accent";
}

TEST_F(InputTest, DraggingWindows) {
  auto other = openWindow(100, 100, 300, 200);  // right edge 400
  auto w = openWindow(600, 150, 200, 200);
  // y 160 is 10 into the 24-pixel title bar of the window at y 150, so the press starts a PartMove
  // drag and the cursor becomes Move.
  in.press(700, 160);  // the title bar
  EXPECT_EQ(ctx().dragPart, PartMove);
  EXPECT_EQ(engine::cursorShape(), engine::CursorShape::Move);
  in.drag(650, 160);
  EXPECT_EQ(w->Position.X, 550);
  // The drag would put x at 550 - 135 = 415, 15 from the other window's right edge at 400, so it
  // snaps to 400. At 420 it stays held; at 423, past 22, it follows the drag again.
  in.drag(515, 160);  // 15 from the other window's right edge
  EXPECT_EQ(w->Position.X, 400) << "snapped";
  in.drag(520, 160);
  EXPECT_EQ(w->Position.X, 400) << "held within 22";
  in.drag(523, 160);
  EXPECT_EQ(w->Position.X, 423) << "released past 22, where the drag has taken it";
  in.release();
  EXPECT_EQ(ctx().dragPart, PartNone);

  // The bottom-right corner: no smaller than 64.
  const point corner{w->Position.X + 200, w->Position.Y + 200};
  // The press is on the window's bottom-right corner. Dragging 500 up and left would make the size
  // negative, but it stops at 64 on both axes.
  in.press(corner.X, corner.Y);
  EXPECT_EQ(ctx().dragPart, PartResizeBottomRight);
  in.drag(corner.X - 500, corner.Y - 500);
  EXPECT_EQ(w->Size, (point{64, 64}));
  in.release();

  // A window that stops being movable during a drag ends it at the next tick.
  in.press(w->Position.X + 30, w->Position.Y + 10);
  w->Movable = false;
  in.drag(w->Position.X + 60, w->Position.Y + 10);
  EXPECT_EQ(ctx().dragPart, PartNone);
  in.release();

  // At 64 wide the close button covers the last 24 pixels, x + 40 to x + 64, so x + 50 hits it.
  in.click(w->Position.X + 60 - 10, w->Position.Y + 10);  // the close button
  EXPECT_FALSE(w->Open);
}


TEST_F(InputTest, TitleBarButtons) {
  auto w = openWindow(100, 100, 300, 200);  // close x 376..400, maximise 352..376, search 328..352
  w->Maximizable = w->Searchable = true;
  std::vector<std::string> searches;
  w->OnSearch = [&](const std::string& s) { searches.push_back(s); };
  w->SearchText = "old";

  // x 340 is on the search button. Pressing it while the box is closed clears "old", opens the
  // box, reports "" to OnSearch and captures the pointer.
  in.press(340, 112);
  EXPECT_TRUE(ctx().pointerCaptured);
  EXPECT_TRUE(w->searchOpen);
  EXPECT_EQ(ctx().searchWindow, w);
  EXPECT_EQ(w->SearchText, "");
  EXPECT_EQ(searches, std::vector<std::string>{""});
  in.release();
  // The empty box spans x 280..328 with its close mark at 304..328; a press on the box
  // gives it the keyboard back after the press took it away.
  in.click(290, 112);
  EXPECT_EQ(ctx().searchWindow, w);
  EXPECT_TRUE(w->searchOpen);
  in.click(316, 112);
  EXPECT_FALSE(w->searchOpen) << "the close mark";
  EXPECT_EQ(ctx().searchWindow, nullptr);
  in.click(340, 112);
  // The four reports are the first opening, the close mark, this opening and this closing; the
  // press on the box itself reported nothing.
  in.click(340, 112);
  EXPECT_FALSE(w->searchOpen) << "the search button closes an open box";
  EXPECT_EQ(searches.size(), 4u);

  // A window in a zone still maximises: x + 264 is on the maximise button, 252..276 into the
  // window, and the click clears the zone and fills the 1280 by 800 screen.
  w->SetZone(HZone{3}, VZone{3});
  in.click(w->Position.X + 264, w->Position.Y + 12);
  EXPECT_EQ(w->zone, nullptr);
  EXPECT_EQ(w->Position, point{}) << "maximised";
  EXPECT_EQ(w->Size, (point{1280, 800}));
  int maximised = 0;
  w->OnMaximize = [&] { ++maximised; };
  // Back at 300 by 200 at (0, 0), the maximise button spans x 252..276. With OnMaximize set, the
  // click only calls it and the size stays.
  setSize(w.get(), {300, 200});
  in.click(264, 12);
  EXPECT_EQ(maximised, 1) << "a callback replaces the default action";
  EXPECT_EQ(w->Size, (point{300, 200}));
}

TEST_F(InputTest, ScrollBarDrags) {
  const float bar = 2 * ScrollbarWidth();
  ASSERT_GT(bar, 0);
  // A view of 300 by 200 below the title bar over content 1000 by 1000: thumbs of 60 and
  // 40 pixels.
  auto w = openWindow(0, 0, 300, 224);
  auto big = NewLabel("");
  big->Size = {1000, 1000};
  big->Position = {};
  w->AddItem(big);
  // barX is the middle of the vertical bar, 2 pixels in from the window's right edge.
  const float barX = 300 - bar / 2 - 2;
  in.press(barX, 30);
  EXPECT_EQ(ctx().dragPart, PartScrollVertical);
  in.drag(barX, 600);
  EXPECT_EQ(w->Scroll.Y, 804) << "past the track's end: the largest scroll, 1000 - 200 + 4";
  in.drag(barX, 10);
  EXPECT_EQ(w->Scroll.Y, 0) << "above the track's start";
  // y 24 + 20 + 80 puts the 40-pixel thumb 80 down its travel of 160, half-way, giving half the
  // largest scroll: 804 / 2 = 402.
  in.drag(barX, 24 + 20 + 80);  // the thumb's middle half-way down its track of 160
  EXPECT_EQ(w->Scroll.Y, 402);
  in.release();
  EXPECT_EQ(ctx().dragPart, PartNone);

  // The horizontal thumb, with the vertical bar shown beside it.
  const float barY = 224 - bar / 2 - 2;
  in.press(40, barY);  // past the corner's resize square
  EXPECT_EQ(ctx().dragPart, PartScrollHorizontal);
  // The largest horizontal scroll is 1000 - 300 + 4 = 704.
  in.drag(2000, barY);
  EXPECT_EQ(w->Scroll.X, 704);
  EXPECT_EQ(w->Scroll.Y, 402) << "the other axis stays";
  in.release();
  w->RemoveWindow();

  // A scrolling column's own bar: content 300 in a view of 100 (a thumb of 40).
  auto host = openWindow(0, 0, 400, 400);
  auto list = scrollingColumn(host);
  // The column's own bar sits at its right edge, x 200. dragContainer holds the column while
  // dragWindow holds host.
  in.press(200 - bar / 2, 30);
  EXPECT_EQ(ctx().dragPart, PartScrollVertical);
  EXPECT_EQ(ctx().dragContainer, list);
  EXPECT_EQ(ctx().dragWindow, host);
  in.drag(200 - bar / 2, 200);
  EXPECT_EQ(list->Scroll.Y, 204);
  EXPECT_EQ(host->Scroll.Y, 0) << "the window itself does not scroll";
  // The 40-pixel thumb has 100 - 40 = 60 of travel. y 74 puts its middle 30 below its starting
  // middle at 24 + 20, half-way, so the scroll is 204 / 2 = 102.
  in.drag(200 - bar / 2, 24 + 20 + 30);
  EXPECT_EQ(list->Scroll.Y, 102);
  in.release();
  EXPECT_EQ(ctx().dragContainer, nullptr);
}

TEST_F(InputTest, TabStripPresses) {
  auto w = openWindow(0, 0, 400, 400);
  auto bag = NewColumn(), gear = NewColumn();
  bag->Name = "Bag";
  gear->Name = "Gear";
  auto tall = NewLabel("");
  tall->Size = {100, 900};
  gear->AddItem(tall);
  auto tabs = NewColumn();
  tabs->Tabs = {bag, gear};
  tabs->Scrollable = tabs->Fixed = true;
  tabs->Size = {300, 200};
  w->AddItem(tabs);
  tabs->DrawRect = {0, 24, 300, 224};
  bag->DrawRect = {0, 24, 50, 48};
  gear->DrawRect = {53, 24, 103, 48};
  // The strip starts 30 down on the first page, so the test can see the press reset it.
  tabs->Scroll = {0, 30};

  in.move(60, 30);
  in.tick();
  EXPECT_EQ(ctx().hoveredItem, gear);
  EXPECT_TRUE(gear->Hovered);
  EXPECT_EQ(tabs->ActiveTab, 0) << "hovering chooses nothing";
  w->repaintReason.clear();
  // Hovering chose no tab. The press selects gear, resets the strip's scroll to (0, 0) and asks
  // for a layout repaint.
  in.press(60, 30);
  EXPECT_EQ(tabs->ActiveTab, 1);
  EXPECT_EQ(tabs->Scroll, point{}) << "the new page starts at its top";
  EXPECT_EQ(ctx().pressedItem, gear);
  EXPECT_NE(gear->Clicked, Time{});
  EXPECT_EQ(w->repaintReason, "layout");
  in.release();
  in.move(10, 30);
  in.tick();
  EXPECT_FALSE(gear->Hovered);
}

TEST_F(InputTest, CloseButtonHover) {
  auto lower = openWindow(0, 100, 300, 300);   // its close button at x 276..300, under the upper one
  auto upper = openWindow(100, 100, 300, 300);  // close button x 376..400, y 100..124
  // At (290, 110) the lower window's close button lies under the upper window, which takes the
  // point first, so neither button lights.
  in.move(290, 110);
  in.tick();
  EXPECT_FALSE(lower->HoverClose) << "covered by the upper window";
  EXPECT_FALSE(upper->HoverClose);
  upper->Dirty = false;
  in.move(390, 110);
  // Lighting the upper close button marks the window dirty, so it repaints.
  in.tick();
  EXPECT_TRUE(upper->HoverClose);
  EXPECT_TRUE(upper->Dirty);

  // A context menu over the button hides the hover.
  auto menu = NewDropdown();
  menu->Options = {"Trade", "Inspect"};
  menu->contextMenu = menu->Open = true;
  menu->Size = {100, 20};
  menu->Label.clear();
  // The open context menu's list covers the close button from y 105, so the hover stays off while
  // the menu is shown.
  menu->DrawRect = {370, 105, 470, 125};  // its list from y 105 down
  ctx().overlays.push_back(menu);
  in.tick();
  EXPECT_FALSE(upper->HoverClose);
  upper->Closable = false;
  ctx().overlays.clear();
  in.tick();
  EXPECT_FALSE(upper->HoverClose) << "no close button";
}


// Callbacks run inside the step and may take their own item, its parent or its window
// away; the step goes on with what is left (under the address sanitizer a freed item
// would show here).
TEST_F(InputTest, CallbacksMayEditTheTree) {
  auto w = openWindow(0, 0, 400, 400);
  auto row = NewColumn();
  w->AddItem(row);
  row->DrawRect = {0, 24, 400, 400};
  auto button = place(row, ItemButton, {10, 40, 110, 70});
  auto box = place(row, ItemCheckbox, {10, 80, 110, 100});
  int clicks = 0;
  // The click handler empties the row and removes it from the window while the step is still
  // walking it.
  button->Handler->Handle = [&](const UIEvent&) {
    ++clicks;
    row->SetItems({});
    w->RemoveItem(row);
  };
  // The check box's action removes its whole window during the click.
  box->Action = [&] { w->RemoveWindow(); };
  in.click(50, 50);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(row->Contents.empty());
  EXPECT_EQ(button->Parent.lock(), nullptr);
  EXPECT_TRUE(w->Contents.empty());
  in.click(50, 50);
  EXPECT_EQ(clicks, 1) << "gone from the tree";

  w->AddItem(box);
  box->DrawRect = {10, 80, 110, 100};
  in.click(20, 90);
  EXPECT_TRUE(box->Checked);
  EXPECT_TRUE(ctx().windows.empty()) << "the check box's action removed its window";
  in.ticks(8);  // its press highlight expires without a window

  auto v = openWindow(0, 0, 400, 400);
  auto d = place(v, ItemDropdown, {10, 40, 110, 60});
  d->Options = {"a", "b"};
  // Option rows of 20 below the box's bottom edge at 60 put y 85 in the second row, index 1.
  // Selecting it closes the window inside OnSelect.
  d->OnSelect = [&](std::int64_t) { v->Close(); };
  in.click(50, 50);
  ASSERT_TRUE(d->Open);
  in.click(50, 60 + 20 + 5);
  EXPECT_EQ(d->Selected, 1);
  EXPECT_FALSE(v->Open);
  // A closed window is skipped in hit order, so the dropdown box does not open again.
  in.click(50, 50);
  EXPECT_FALSE(d->Open) << "a closed window takes no press";
}


// The three switches that no code of the program sets: a middle-button drag moves a window
// by any point of it, Caps Lock calls its hook, and a suppressed keyboard is ignored.
TEST_F(InputTest, PackageSwitches) {
  auto back = openWindow(100, 100, 300, 200);
  auto front = openWindow(500, 100, 300, 200);
  in.move(200, 200);  // the back window's content
  // With middleButtonDrag off, a middle press is ignored: no pressWindow and no drag.
  in.source.mouseButtonDown(engine::MouseButton::Middle);
  in.tick();
  EXPECT_EQ(ctx().pressWindow, nullptr) << "off by default";
  EXPECT_EQ(ctx().dragPart, PartNone);
  in.source.mouseButtonUp(engine::MouseButton::Middle);
  in.tick();

  ctx().middleButtonDrag = true;
  // Once switched on, a middle press on a movable window's content counts as PartMove for the
  // window under the pointer, which is also brought forward.
  in.source.mouseButtonDown(engine::MouseButton::Middle);
  in.tick();
  EXPECT_EQ(ctx().pressWindow, back);
  EXPECT_EQ(ctx().dragPart, PartMove);
  EXPECT_EQ(ctx().windows.back(), back) << "brought forward";
  // Moving 50 right and 30 down takes the window from (100, 100) to (150, 130).
  in.drag(250, 230);
  EXPECT_EQ(back->Position, (point{150, 130}));
  in.source.mouseButtonUp(engine::MouseButton::Middle);
  in.tick();
  EXPECT_EQ(ctx().dragPart, PartNone);
  EXPECT_EQ(ctx().pressWindow, nullptr);
  ctx().middleButtonDrag = false;

  int caps = 0;
  ctx().capsLockHook = [&] { ++caps; };
  in.tap(Key::CapsLock);
  EXPECT_EQ(caps, 1);

  auto field = place(front, ItemInput, {510, 140, 700, 160});
  front->BringForward();
  // inputSuppressed makes every key check false and drops typed text, so Tab, Caps Lock and typing
  // all do nothing. Focus still works because it is a direct call.
  ctx().inputSuppressed = true;
  in.tap(Key::Tab);
  in.tap(Key::CapsLock);
  EXPECT_EQ(ctx().focusedItem, nullptr) << "Tab is ignored";
  EXPECT_EQ(caps, 1);
  Focus(field);
  in.source.typeText("abc");
  in.tick();
  EXPECT_EQ(field->Text, "") << "typed text is ignored";
  ctx().inputSuppressed = false;
  in.source.typeText("abc");
  in.tick();
  EXPECT_EQ(field->Text, "abc");
}

}  // namespace
}  // namespace vorn
