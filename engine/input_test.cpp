/*
 * Exercises InputSource and the Input snapshots it produces, with events fed by hand and no
 * window. Each tick() call turns the events gathered since the previous call into the next
 * snapshot, which a test reads from tick()'s return value or later through current(). The cases
 * cover duration counting, presses and releases that fall between two ticks, sided modifiers
 * folded into the either-side keys, key-code order, per-tick text, wheel and cursor, touches,
 * releaseAll and key names.
 */
#include "engine/input.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Input, KeyDurationsCountTicks) {
  InputSource src;
  src.keyDown(Key::W);
  EXPECT_EQ(src.tick().keyDuration(Key::W), 1);
  EXPECT_TRUE(src.current().keyJustPressed(Key::W));
  // Each further tick with no new event adds one to a held key's duration: 1, 2, 3.
  EXPECT_EQ(src.tick().keyDuration(Key::W), 2);
  EXPECT_EQ(src.tick().keyDuration(Key::W), 3);
  src.keyUp(Key::W);
  const Input& in = src.tick();
  EXPECT_EQ(in.keyDuration(Key::W), 0);
  EXPECT_TRUE(in.keyJustReleased(Key::W));
  // keyJustReleased compares this tick's 0 with the previous tick's duration, so it holds only in
  // the first up tick.
  EXPECT_FALSE(src.tick().keyJustReleased(Key::W));
}

TEST(Input, TapsBetweenTwoTicksCountOnce) {
  struct Case {
    const char* name;
    // With 3, the key has already counted 1, 2, 3 before the tap, and the tap must restart it at 1
    // rather than continue to 4.
    int heldBefore;  // ticks the key was held before the tap
  } cases[] = {{"from up", 0}, {"release and press again while held", 3}};
  for (const Case& c : cases) {
    InputSource src;
    if (c.heldBefore > 0) {
      src.keyDown(Key::Space);
      for (int i = 0; i < c.heldBefore; ++i) src.tick();
      src.keyUp(Key::Space);
    }
    src.keyDown(Key::Space);
    src.keyUp(Key::Space);
    // The key is up again when tick() runs, yet the tap still shows as one tick of duration 1, and
    // the release shows in the tick after.
    EXPECT_EQ(src.tick().keyDuration(Key::Space), 1) << c.name;
    EXPECT_EQ(src.tick().keyDuration(Key::Space), 0) << c.name;
    EXPECT_TRUE(src.current().keyJustReleased(Key::Space)) << c.name;
  }
  // Mouse buttons follow the same rule.
  InputSource src;
  src.mouseButtonDown(MouseButton::Middle);
  src.mouseButtonUp(MouseButton::Middle);
  EXPECT_TRUE(src.tick().mouseJustPressed(MouseButton::Middle));
  EXPECT_FALSE(src.tick().mouseDown(MouseButton::Middle));
}

TEST(Input, SidedModifiersFoldIntoEitherSideKeys) {
  InputSource src;
  src.keyDown(Key::ShiftLeft);
  src.tick();
  src.keyDown(Key::ShiftRight);
  src.keyUp(Key::ShiftLeft);
  const Input& in = src.tick();
  // ShiftRight goes down before ShiftLeft goes up, so Shift is never seen released and keeps
  // counting: 1, then 2.
  EXPECT_EQ(in.keyDuration(Key::Shift), 2) << "held throughout by one side or the other";
  EXPECT_EQ(in.keyDuration(Key::ShiftRight), 1);
  EXPECT_TRUE(in.modifiers().shift);
  EXPECT_FALSE(in.modifiers().control);
  src.keyUp(Key::ShiftRight);
  EXPECT_FALSE(src.tick().keyDown(Key::Shift));
  src.keyDown(Key::Control);  // the either-side keys are not pressed directly
  EXPECT_FALSE(src.tick().keyDown(Key::Control));
}

TEST(Input, JustPressedKeysComeInKeyCodeOrder) {
  InputSource src;
  src.keyDown(Key::Shift);
  for (Key k : {Key::Tab, Key::ArrowUp, Key::B, Key::ControlLeft}) src.keyDown(k);
  std::vector<Key> keys;
  src.tick().appendJustPressedKeys(keys);
  // Control comes last because the either-side keys follow every sided key in key-code order; the
  // direct keyDown(Key::Shift) adds nothing to the list.
  EXPECT_EQ(keys, (std::vector<Key>{Key::B, Key::ArrowUp, Key::ControlLeft, Key::Tab, Key::Control}));
  keys.clear();
  src.tick().appendJustPressedKeys(keys);
  EXPECT_TRUE(keys.empty());
}

TEST(Input, TextWheelAndCursorAreReportedOnceAndInOrder) {
  InputSource src;
  src.typeText("a\xC3\xA9");
  src.typeText(
      "\xFF"
      "b");                  // an invalid byte is dropped
  src.typeText("\xE2\x82");  // a cut sequence is dropped
  src.typeChar(U'\x1F600');
  src.wheel(0.5, -1);
  // Wheel deltas add up until the tick: 0.5 + 0.25 = 0.75 and -1 + -2 = -3.
  src.wheel(0.25, -2);
  src.mouseMove(Point{10.5, 20.25});
  const Input& in = src.tick();
  EXPECT_EQ(in.chars(), std::u32string_view(U"a\u00e9b\U0001F600"));
  EXPECT_EQ(in.wheel(), (Point{0.75, -3}));
  EXPECT_EQ(in.cursor(), (Point{10.5, 20.25}));
  const Input& next = src.tick();
  // Text and wheel belong to one tick and are emptied, while the cursor position carries over.
  EXPECT_TRUE(next.chars().empty());
  EXPECT_EQ(next.wheel(), Point{});
  EXPECT_EQ(next.cursor(), (Point{10.5, 20.25}));
}

TEST(Input, TouchesHaveIdentifiersPositionsAndDurations) {
  InputSource src;
  src.touchDown(7, Point{1, 2});
  src.touchDown(3, Point{5, 6});
  auto t = src.tick().touches();
  ASSERT_EQ(t.size(), 2u);
  // Touches are listed in the order they began, not by id: 7 comes before 3.
  EXPECT_EQ(t[0].id, 7);
  EXPECT_EQ(t[1].id, 3);
  EXPECT_EQ(t[1].duration, 1);
  src.touchMove(7, Point{9, 9});
  src.touchUp(3);
  t = src.tick().touches();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].position, (Point{9, 9}));
  // Touch 7 keeps its place and counts on to 2, with the moved position.
  EXPECT_EQ(t[0].duration, 2);
  EXPECT_FALSE(src.current().mouseDown(MouseButton::Left)) << "touches are not mouse presses";
  src.touchDown(4, Point{0, 0});
  src.touchUp(4);
  t = src.tick().touches();
  // The tapped touch 4 follows the older touch 7 and is gone again in the next tick.
  ASSERT_EQ(t.size(), 2u) << "a tap between ticks still shows for one tick";
  EXPECT_EQ(t[1].duration, 1);
  src.releaseAll();
  EXPECT_TRUE(src.tick().touches().empty());
}

TEST(Input, ReleaseAllLetsGoOfEverything) {
  InputSource src;
  src.keyDown(Key::AltLeft);
  src.keyDown(Key::A);
  src.mouseButtonDown(MouseButton::Right);
  src.tick();
  src.releaseAll();
  const Input& in = src.tick();
  EXPECT_FALSE(in.keyDown(Key::A));
  EXPECT_FALSE(in.keyDown(Key::Alt));
  EXPECT_TRUE(in.mouseJustReleased(MouseButton::Right));
  // Two tick() calls have been made, so the tick number is 2.
  EXPECT_EQ(in.tick(), 2u);
}

TEST(Input, KeyNames) {
  EXPECT_EQ(keyName(Key::A), "A");
  EXPECT_EQ(keyName(Key::ArrowLeft), "ArrowLeft");
  EXPECT_EQ(keyName(Key::Digit0), "Digit0");
  EXPECT_EQ(keyName(Key::F24), "F24");
  EXPECT_EQ(keyName(Key::NumpadSubtract), "NumpadSubtract");
  EXPECT_EQ(keyName(Key::Tab), "Tab");
  EXPECT_EQ(keyName(Key::Meta), "Meta");
  // A value one past Key::Meta has no name and gives an empty view.
  EXPECT_EQ(keyName(static_cast<Key>(keyCount)), "");
}

}  // namespace
}  // namespace engine
