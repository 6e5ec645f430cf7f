// Speech bubbles: lifetimes, the list of speakers, where a speaker stands, the fade and the
// body's outline.

#include <gtest/gtest.h>

#include "game/client/screens/screens.h"
#include "game/client/screens/screens_testing.h"
#include "internal/base/text.h"

namespace client {
namespace {

using screens_testing::harness;
using screens_testing::preview;

TEST(Speech, LifetimeFollowsTheLengthCutTo512CodePoints) {
  struct row {
    const char* name;
    std::string text;
    std::size_t codePoints;
    double seconds;
  } rows[] = {
      {"30 code points", std::string(30, 'a'), 30, 4},
      {"90 code points", std::string(90, 'a'), 90, 8},
      {"150 code points", std::string(150, 'a'), 150, 12},
      {"600 cut to 512", std::string(600, 'a'), 512, 12},
      {"two-byte letters count once", [] {
         std::string s;
         for (int i = 0; i < 90; ++i) s += "é";
         return s;
       }(), 90, 8},
      {"invalid bytes count one each and read as U+FFFD", std::string(90, '\xff'), 90, 8},
      {"blanks around are trimmed", "  \t" + std::string(30, 'a') + " \n", 30, 4},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    harness h;
    h.g.sayPlayer(7, r.text);
    ASSERT_EQ(h.g.speech.size(), 1u);
    const speechBubble& b = h.g.speech[0];
    EXPECT_TRUE(base::validUTF8(b.value));
    std::size_t n = 0;
    for (std::size_t i = 0; i < b.value.size(); i += base::utf8SequenceLength(b.value, i)) ++n;
    EXPECT_EQ(n, r.codePoints);
    EXPECT_DOUBLE_EQ(b.remaining, r.seconds);
    EXPECT_TRUE(b.lines.empty());
  }
  // Nothing for a blank text or a record naming no speaker.
  harness h;
  h.g.sayPlayer(7, " \t\n");
  h.g.addSpeech(speechBubble{.value = "hello"});
  EXPECT_TRUE(h.g.speech.empty());
}

TEST(Speech, OneBubblePerSpeakerAtMost32) {
  harness h;
  Game& g = h.g;
  for (std::uint64_t id = 1; id <= 32; ++id) g.sayPlayer(id, "hi " + std::to_string(id));
  g.sayResident("mira", "Fine weather.");  // the 33rd pushes out the oldest
  ASSERT_EQ(g.speech.size(), 32u);
  EXPECT_EQ(g.speech.front().player, 2u);
  EXPECT_EQ(g.speech.back().resident, "mira");
  EXPECT_EQ(g.speech.back().player, 0u);
  // A new line of a shown speaker replaces its bubble in place.
  g.speech[4].lines = "cached";
  g.sayPlayer(6, "again, and longer this time");
  ASSERT_EQ(g.speech.size(), 32u);
  EXPECT_EQ(g.speech[4].player, 6u);
  EXPECT_EQ(g.speech[4].value, "again, and longer this time");
  EXPECT_TRUE(g.speech[4].lines.empty());
  // Ageing removes the bubbles that ran out and keeps the order of the rest.
  g.speech[0].remaining = 0.01;
  g.advanceSpeech(1.0 / 60);
  ASSERT_EQ(g.speech.size(), 31u);
  EXPECT_EQ(g.speech.front().player, 3u);
}

TEST(Speech, WhereTheSpeakerStands) {
  preview p;
  Game& g = p.g;
  // The preview's own entity at its own position.
  EXPECT_EQ(g.speechPosition(speechBubble{.player = 1}), (position{p.own().X, p.own().Y}));
  EXPECT_FALSE(g.speechPosition(speechBubble{.player = 99}));
  // A resident of the area, or none.
  world::Resident mira;
  mira.ID = "mira";
  mira.X = 100;
  mira.Y = 200;
  g.area->Residents.push_back(mira);
  EXPECT_EQ(g.speechPosition(speechBubble{.resident = "mira"}), (position{100, 200}));
  EXPECT_FALSE(g.speechPosition(speechBubble{.resident = "someone-else"}));
  // Online a player stands where it is displayed, and is not found without a display.
  g.options.Preview = false;
  EXPECT_FALSE(g.speechPosition(speechBubble{.player = 1}));
  g.shown.positions[1] = {5, 6};
  EXPECT_EQ(g.speechPosition(speechBubble{.player = 1}), (position{5, 6}));
}

TEST(Speech, ColoursFadeInTheLastHalfSecond) {
  struct row {
    bool light;
    double remaining;
    speechColors want;
  } rows[] = {
      {false, 0.2, {{23, 29, 29, 98}, {129, 137, 125, 102}, {240, 230, 205, 102}}},
      {false, 0.5, {{23, 29, 29, 245}, {129, 137, 125, 255}, {240, 230, 205, 255}}},
      {false, 9, {{23, 29, 29, 245}, {129, 137, 125, 255}, {240, 230, 205, 255}}},
      {true, 0.2, {{239, 232, 211, 98}, {59, 51, 37, 102}, {38, 33, 24, 102}}},
      {true, 0, {{239, 232, 211, 0}, {59, 51, 37, 0}, {38, 33, 24, 0}}},
  };
  for (const row& r : rows) {
    const speechColors c = speechColorsFor(r.light, r.remaining);
    EXPECT_EQ(c.fill, r.want.fill) << r.remaining;
    EXPECT_EQ(c.outline, r.want.outline) << r.remaining;
    EXPECT_EQ(c.text, r.want.text) << r.remaining;
  }
}

TEST(Speech, BodiesStayInsideTheView) {
  struct row {
    const char* name;
    double px, py;
    speechPlacement want;
  } rows[] = {
      {"centred 10 above the tip", 600, 300, {550, 250, 600, 300}},
      {"near the top: 8 below the top, the tail ends at the body's bottom", 600, 20, {550, 8, 600, 48}},
      {"near the left edge: 8 inside, the tail's base kept on the body", 5, 300, {8, 250, 18, 300}},
      {"near the right edge", 1278, 300, {1172, 250, 1262, 300}},
  };
  for (const row& r : rows) {
    const speechPlacement p = placeSpeech(r.px, r.py, 100, 40, 1280, 800, 1);
    EXPECT_EQ(p.left, r.want.left) << r.name;
    EXPECT_EQ(p.top, r.want.top) << r.name;
    EXPECT_EQ(p.tailX, r.want.tailX) << r.name;
    EXPECT_EQ(p.tipY, r.want.tipY) << r.name;
  }
}

TEST(Speech, BodyOutlineWithItsCornerRadiusKeptToHalfTheShorterSide) {
  using Op = engine::Path::Op;
  const engine::Path p = speechBody(10, 20, 100, 40, 7);
  const auto& c = p.commands();
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].op, Op::Move);
  EXPECT_EQ(c[0].v[0], 17);
  EXPECT_EQ(c[0].v[1], 20);
  EXPECT_EQ(c[2].op, Op::Quad);  // the top-right corner: control at the corner
  EXPECT_EQ(c[2].v[0], 110);
  EXPECT_EQ(c[2].v[1], 20);
  EXPECT_EQ(c[2].v[2], 110);
  EXPECT_EQ(c[2].v[3], 27);
  EXPECT_EQ(c[9].op, Op::Close);
  // A radius larger than half the height is cut to it.
  const engine::Path small = speechBody(0, 0, 100, 10, 7);
  EXPECT_EQ(small.commands()[0].v[0], 5);
}

}  // namespace
}  // namespace client
