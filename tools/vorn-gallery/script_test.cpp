// Reading gallery scripts.

#include "tools/vorn-gallery/script.h"

#include <gtest/gtest.h>

namespace vorn_gallery {
namespace {

using engine::Key;
using engine::MouseButton;

// Runs a script to its end, one input tick per script tick.
std::vector<engine::Input> play(Script& script) {
  // One source receives every tick's events. tick() takes an Input for each tick, so the state of
  // held buttons and keys carries across ticks.
  engine::InputSource source;
  std::vector<engine::Input> out;
  while (script.feed(source)) out.push_back(source.tick());
  return out;
}

// The 7 ticks are: tick 0 with the move and press, ended by "tick"; ticks 1 to 4 with the glide
// steps; tick 5 with the release, Enter, the typed text and the wheel, which are left over at the
// end; and tick 6 with the carried release of Enter.
TEST(ScriptTest, TicksAndEvents) {
  auto script = Script::parse(R"(# drag a window by its title
move 100 20
press
tick
glide 200 60 4   # four ticks
release
key Enter
type héllo wörld #c58a4e
wheel 0 -1
)");
  ASSERT_TRUE(script) << script.error().text();
  const auto ticks = play(*script);
  ASSERT_EQ(ticks.size(), 7u);
  EXPECT_TRUE(ticks[0].mouseJustPressed(MouseButton::Left));
  EXPECT_EQ(ticks[0].cursor(), (engine::Point{100, 20}));
  EXPECT_EQ(ticks[1].cursor(), (engine::Point{125, 30}));
  EXPECT_EQ(ticks[4].cursor(), (engine::Point{200, 60}));
  // The press in tick 0 is held through tick 4, which gives a duration of 5 ticks.
  EXPECT_EQ(ticks[4].mouseDuration(MouseButton::Left), 5) << "held through the glide";
  EXPECT_FALSE(ticks[5].mouseDown(MouseButton::Left));
  EXPECT_TRUE(ticks[5].keyJustPressed(Key::Enter));
  EXPECT_EQ(ticks[5].chars(), U"héllo wörld #c58a4e") << "a \"#\" in typed text starts no comment";
  EXPECT_EQ(ticks[5].wheel(), (engine::Point{0, -1}));
  EXPECT_FALSE(ticks[6].keyDown(Key::Enter)) << "a key tapped is let go before the next tick";
}

TEST(ScriptTest, Errors) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"move 1", "line 1: move needs X and Y"},
      {"\n\nmove a 2", "line 3: move needs numbers, not \"a\" \"2\""},
      {"key Foo", "line 1: unknown key \"Foo\""},
      {"press thumb", "line 1: unknown button \"thumb\""},
      {"tick 0", "line 1: tick needs a count of at least 1, not \"0\""},
      {"glide 1 2 x", "line 1: glide needs a tick count of at least 1, not \"x\""},
      {"jump 3", "line 1: unknown command \"jump\""},
      {"wheel 1 nan", "line 1: wheel needs numbers, not \"1\" \"nan\""},
  };
  for (const auto& c : cases) {
    const auto script = Script::parse(c.script);
    ASSERT_FALSE(script) << c.script;
    EXPECT_EQ(script.error().text(), c.error);
  }
  // A script of only comments and blank lines has no ticks, so done() is true at once.
  const auto empty = Script::parse("# nothing\n\n");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->done());
}

}  // namespace
}  // namespace vorn_gallery
