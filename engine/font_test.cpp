/*
 * Tests the CPU font layer against the two embedded fonts: parsing and rejecting bytes, unrounded
 * metrics, kerned 1/64-pixel advances, the measuring rules, the empty results of a face with no
 * source or an unusable size, line and block alignment, byte offsets and images of laid-out
 * glyphs, and that cached sub-pixel glyph images equal direct renderings. Every face is built on
 * the sources from regular() and bold(), which each test run parses only once.
 */
#include "engine/font.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/fonts.h"

namespace engine {
namespace {

// The static is filled on the first call and then handed out again, so every test uses the same
// source, with the same id and shared glyph caches; the dereference relies on the embedded bytes
// parsing, which the first test asserts.
std::shared_ptr<FaceSource> regular() {
  static std::shared_ptr<FaceSource> s = *FaceSource::parse(regularFontData());
  return s;
}
std::shared_ptr<FaceSource> bold() {
  static std::shared_ptr<FaceSource> s = *FaceSource::parse(boldFontData());
  return s;
}

TEST(Font, EmbeddedFontsParseWithUnroundedMetrics) {
  ASSERT_TRUE(FaceSource::parse(regularFontData()).has_value());
  ASSERT_TRUE(FaceSource::parse(boldFontData()).has_value());
  // DejaVu Sans: 2048 units per em, ascender 1901, descender 483, no line gap.
  for (const auto& src : {regular(), bold()}) {
    EXPECT_EQ(src->unitsPerEm(), 2048);
    FaceMetrics m = TextFace{src, 16}.metrics();
    EXPECT_DOUBLE_EQ(m.hAscent, 1901.0 * 16 / 2048);
    EXPECT_DOUBLE_EQ(m.hDescent, 483.0 * 16 / 2048);
    EXPECT_DOUBLE_EQ(m.hLineGap, 0);
    FaceMetrics m13 = TextFace{src, 13.5}.metrics();
    EXPECT_DOUBLE_EQ(m13.hAscent, 1901.0 * 13.5 / 2048);
  }
  // Two sources with equal metrics still get distinct ids.
  EXPECT_NE(regular()->id(), bold()->id());
}

TEST(Font, ParseRejectsWhatIsNotAFont) {
  // An empty view, plain text and the regular font cut to its first 100 bytes must all fail with
  // the "font: " prefix.
  for (std::string_view bad :
       {std::string_view(), std::string_view("not a font at all"), regularFontData().substr(0, 100)}) {
    auto r = FaceSource::parse(bad);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().text().starts_with("font: ")) << r.error().text();
  }
}

TEST(Font, AdvanceKernsAndStaysFractional) {
  TextFace face{regular(), 20};
  double av = advance("AV", face);
  EXPECT_LT(av, advance("A", face) + advance("V", face)) << "kerning pulls A and V together";
  EXPECT_GT(av, 0);
  // Advances keep 1/64 pixel and are not rounded to whole pixels.
  double w = advance("Brackwold", face);
  // Multiplying by 64 gives a whole number because the advance is a sum of the shaper's 1/64-pixel
  // units.
  EXPECT_EQ(w * 64, std::floor(w * 64));
  EXPECT_NE(advance("i", TextFace{regular(), 13}), std::round(advance("i", TextFace{regular(), 13})));
  EXPECT_GT(advance("Brackwold", TextFace{bold(), 20}), w) << "bold is wider";
  EXPECT_EQ(advance("", face), 0);
}

TEST(Font, MeasureRules) {
  TextFace face{regular(), 16};
  FaceMetrics m = face.metrics();
  double asc = m.hAscent, desc = m.hDescent;
  struct Case {
    const char* name;
    std::string_view text;
    double spacing;
    double width;
    double height;
  };
  // Lines are the line feeds plus one, so "ab\n" is two lines, 18 + ascent + descent high, and
  // "\n\n" is three empty lines, 0 wide and 2 x 10 + ascent + descent high.
  const Case cases[] = {
      {"empty", "", 20, 0, 0},
      {"one line", "Hello", 20, advance("Hello", face), asc + desc},
      {"widest line wins", "ab\nlonger line\nc", 20, advance("longer line", face), 2 * 20 + asc + desc},
      {"trailing line feed is a line", "ab\n", 18, advance("ab", face), 18 + asc + desc},
      {"only line feeds", "\n\n", 10, 0, 2 * 10 + asc + desc},
      {"zero spacing", "a\nb", 0, std::max(advance("a", face), advance("b", face)), asc + desc},
  };
  for (const Case& c : cases) {
    TextSize s = measure(c.text, face, c.spacing);
    EXPECT_DOUBLE_EQ(s.width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(s.height, c.height) << c.name;
  }
}

TEST(Font, FaceWithoutSourceHasNothing) {
  TextFace none{nullptr, 16};
  FaceMetrics m = none.metrics();
  EXPECT_EQ(m.hAscent, 0);
  EXPECT_EQ(m.hDescent, 0);
  EXPECT_EQ(m.hLineGap, 0);
  EXPECT_EQ(advance("abc", none), 0);
  EXPECT_EQ(measure("", none, 10), (TextSize{0, 0}));
  // Line feeds still add spacing without a source: two lines give (2 - 1) x 10 = 10, with ascent
  // and descent both 0.
  EXPECT_EQ(measure("ab\ncd", none, 10), (TextSize{0, 10}));
  std::vector<Glyph> g;
  appendGlyphs(g, "abc", none, {});
  EXPECT_TRUE(g.empty());
  // Sizes that draw nothing behave the same.
  for (double size : {0.0, -3.0, std::nan(""), double(INFINITY)}) {
    TextFace f{regular(), size};
    EXPECT_EQ(f.metrics().hAscent, 0) << size;
    appendGlyphs(g, "abc", f, {});
    EXPECT_TRUE(g.empty()) << size;
  }
}

TEST(Font, AlignmentPositions) {
  TextFace face{regular(), 16};
  FaceMetrics m = face.metrics();
  const std::string_view text = "Wide line\nab";
  const double spacing = 24;
  const double wide = advance("Wide line", face), narrow = advance("ab", face);
  const double height = spacing + m.hAscent + m.hDescent;
  // Expected pens go through the same 1/64 floor as layout does, e.g. 37.3 becomes floor(2387.2) /
  // 64 = 37.296875.
  auto fixed = [](double v) { return std::floor(v * 64) / 64; };
  struct Case {
    Align primary, secondary;
    double x0, x1;  // pen start of each line
    double top;     // the block's top edge
  };
  const Case cases[] = {
      {Align::Start, Align::Start, 0, 0, 0},
      {Align::Center, Align::Start, -wide / 2, -narrow / 2, 0},
      {Align::End, Align::Start, -wide, -narrow, 0},
      {Align::Start, Align::Center, 0, 0, -height / 2},
      {Align::Center, Align::Center, -wide / 2, -narrow / 2, -height / 2},
      {Align::End, Align::End, -wide, -narrow, -height},
  };
  for (const Case& c : cases) {
    std::vector<Glyph> g;
    appendGlyphs(g, text, face, {spacing, c.primary, c.secondary}, 100, 50);
    // Nine glyphs come from "Wide line", the space among them, and two from "ab"; the line feed
    // gives none, so g[8] is 'e' and g[9] is 'a'.
    ASSERT_EQ(g.size(), 11u);
    const Glyph& first = g[0];
    const Glyph& second = g[9];  // 'a' of the second line
    SCOPED_TRACE(::testing::Message() << "align " << int(c.primary) << "," << int(c.secondary));
    EXPECT_DOUBLE_EQ(first.originX, fixed(100 + c.x0));
    EXPECT_DOUBLE_EQ(second.originX, fixed(100 + c.x1));
    EXPECT_DOUBLE_EQ(first.originY, fixed(50 + c.top + m.hAscent));
    EXPECT_DOUBLE_EQ(second.originY, fixed(50 + c.top + m.hAscent + spacing));
    // The last glyph of a line ends at the line's advance from its start.
    EXPECT_NEAR(g[8].originX + advance("e", face), first.originX + wide, 2.0 / 64);
  }
}

TEST(Font, GlyphsCarryByteOffsetsAndImages) {
  TextFace face{regular(), 16};
  std::vector<Glyph> g;
  // The text is 8 bytes: 'a', a two-byte UTF-8 sequence at 1..3, a space, 'b', a line feed at 5
  // that gives no glyph, then 'x' and 'y', so the ends jump from 5 to 7.
  appendGlyphs(g, "a\xc3\xa9 b\nxy", face, {20, Align::Start, Align::Start});
  ASSERT_EQ(g.size(), 6u);
  const int starts[] = {0, 1, 3, 4, 6, 7};
  const int ends[] = {1, 3, 4, 5, 7, 8};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(g[i].startIndexInBytes, starts[i]) << i;
    EXPECT_EQ(g[i].endIndexInBytes, ends[i]) << i;
  }
  EXPECT_EQ(g[2].bitmap, nullptr) << "a space has no image";
  ASSERT_NE(g[0].bitmap, nullptr);
  // The image sits on the baseline: 'a' spans above it, its bottom at about the baseline.
  EXPECT_LT(g[0].y, g[0].originY);
  // The margin is just over one pixel because y is a whole pixel while originY keeps its fraction.
  EXPECT_NEAR(g[0].y + g[0].bitmap->height, g[0].originY, 1.01);
  EXPECT_EQ(g[0].x, std::floor(g[0].x)) << "images are placed on whole pixels";
  EXPECT_GT(g[1].originX, g[0].originX);
  EXPECT_DOUBLE_EQ(g[4].originX, 0) << "the second line starts again at the origin";
}

TEST(Font, CachedGlyphsMatchDirectRendering) {
  // Small faces use eight horizontal phases, large faces one.
  for (double size : {12.0, 90.0}) {
    TextFace face{regular(), size};
    std::vector<Glyph> g;
    // An x of 0.3 is 19.2/64, so at 12 px the first pen is 19/64 and its phase rounds down to 16.
    appendGlyphs(g, "Quick fox", face, {}, 0.3, 0.7);
    // The expected phase step in 1/64 pixel: multiples of 8 for eight phases, only 0 for one; 20
    // is this test's split between the two sizes.
    int step = size < 20 ? 8 : 64;
    for (const Glyph& gl : g) {
      if (!gl.bitmap) continue;
      EXPECT_EQ(gl.bitmap->key.phase64 % step, 0) << size;
      auto direct = renderGlyphUncached(face, gl.gid, gl.bitmap->key.phase64);
      ASSERT_NE(direct, nullptr);
      EXPECT_EQ(direct->coverage, gl.bitmap->coverage);
      EXPECT_EQ(direct->left, gl.bitmap->left);
      EXPECT_EQ(direct->top, gl.bitmap->top);
    }
  }
  // A sub-pixel shift changes the rendering of a small glyph.
  TextFace face{regular(), 12};
  std::vector<Glyph> a, b;
  appendGlyphs(a, "l", face, {}, 0);
  // Half a pixel moves the phase from 0 to 32, a different rendering of the same glyph.
  appendGlyphs(b, "l", face, {}, 0.5);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NE(a[0].bitmap->coverage, b[0].bitmap->coverage);
}

}  // namespace
}  // namespace engine
