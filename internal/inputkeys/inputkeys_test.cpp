/*
 * Checks each modifier query against hand-built key combinations, and that Current picks up keys
 * held on either side.
 */
#include "internal/inputkeys/inputkeys.h"

#include <gtest/gtest.h>

namespace inputkeys {
namespace {

TEST(Modifiers, Queries) {
  struct Case {
    const char* name;
    Modifiers m;
    bool shortcut, suppress, line, word;
  };
  // With Control and Alt both held, as AltGr reports, the combination is no shortcut and does not
  // suppress typed text, yet the caret still moves by word.
  const Case cases[] = {
      {"none", {}, false, false, false, false},
      {"control", {.Control = true}, true, true, false, true},
      {"control alt (AltGr)", {.Control = true, .Alt = true}, false, false, false, true},
      {"alt", {.Alt = true}, false, false, false, false},
      {"meta, not the shortcut key", {.Meta = true}, false, true, false, false},
      {"meta as the shortcut key", {.Meta = true, .metaShortcut = true}, true, true, true, false},
      {"alt where meta is the shortcut key", {.Alt = true, .metaShortcut = true}, false, false, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.m.Shortcut(), c.shortcut) << c.name;
    EXPECT_EQ(c.m.SuppressText(), c.suppress) << c.name;
    EXPECT_EQ(c.m.Line(), c.line) << c.name;
    EXPECT_EQ(c.m.Word(), c.word) << c.name;
  }
}

// Meta is not held, so these expectations hold whatever metaIsShortcut is on the build platform.
TEST(Modifiers, CurrentReadsEitherSide) {
  engine::InputSource source;
  source.keyDown(engine::Key::ControlRight);
  source.keyDown(engine::Key::AltLeft);
  const engine::Input& input = source.tick();
  const Modifiers m = Current(input);
  EXPECT_TRUE(m.Control);
  EXPECT_TRUE(m.Alt);
  EXPECT_FALSE(m.Meta);
  // Holding Alt blocks the shortcut even with Control down.
  EXPECT_FALSE(m.Shortcut());
}

}  // namespace
}  // namespace inputkeys
