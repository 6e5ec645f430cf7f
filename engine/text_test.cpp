#include "engine/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/fonts.h"
#include "engine/window_testing.h"

namespace engine {
namespace {

int differingBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
  return n;
}

// GPU tests with the embedded fonts; the glyph cache is emptied before the window closes.
class TextDrawing : public testing::GpuTest {
 protected:
  static void SetUpTestSuite() {
    regular_ = new TextFace{*FaceSource::parse(regularFontData()), 16};
    bold_ = new TextFace{*FaceSource::parse(boldFontData()), 16};
  }
  static void TearDownTestSuite() {
    delete regular_;
    delete bold_;
  }
  void TearDown() override {
    clearGlyphCache();
    GpuTest::TearDown();
  }

  static Image canvas(int w, int h) { return *Image::create(w, h, ImageKind::Unmanaged); }
  static std::vector<std::uint8_t> pixels(const Image& img) { return *img.readPixels(); }
  // The bounding box of every pixel with alpha, as (x0, y0, x1, y1).
  static Rect ink(const Image& img) {
    auto px = pixels(img);
    Rect r{img.width(), img.height(), 0, 0};
    for (int y = 0; y < img.height(); y++) {
      for (int x = 0; x < img.width(); x++) {
        if (px[static_cast<std::size_t>((y * img.width() + x) * 4 + 3)] == 0) continue;
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x + 1);
        r.y1 = std::max(r.y1, y + 1);
      }
    }
    return r;
  }
  static int inkCount(const Image& img) {
    auto px = pixels(img);
    int n = 0;
    for (std::size_t i = 3; i < px.size(); i += 4) n += px[i];
    return n;
  }

  static TextFace* regular_;
  static TextFace* bold_;
};
TextFace* TextDrawing::regular_ = nullptr;
TextFace* TextDrawing::bold_ = nullptr;

TEST_F(TextDrawing, CachedGlyphsDrawIdenticallyToDirectDrawing) {
  const std::string_view text = "Brackwold: quick fox\nAV jumps, 12";
  DrawTextOptions op;
  op.image.geo.translate(10.25, 6.75);
  op.image.colorScale = {1, 0.5f, 0.25f, 1};
  op.layout.lineSpacing = 20;

  Image cached = canvas(240, 60);
  drawText(cached, text, *regular_, op);
  Image warm = canvas(240, 60);
  drawText(warm, text, *regular_, op);  // every glyph from the cache now

  // Direct: the text laid out at the position's sub-pixel place, each glyph rendered
  // afresh into an image of its own and drawn unscaled at its whole-pixel place.
  Image direct = canvas(240, 60);
  std::vector<Glyph> glyphs;
  appendGlyphs(glyphs, text, *regular_, op.layout, 10.25, 6.75);
  int drawn = 0;
  for (const Glyph& g : glyphs) {
    if (!g.bitmap) continue;
    auto bm = renderGlyphUncached(*regular_, g.gid, g.bitmap->key.phase64);
    ASSERT_NE(bm, nullptr);
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t a : bm->coverage) rgba.insert(rgba.end(), {a, a, a, a});
    auto img = Image::fromPixels(bm->width, bm->height, rgba, ImageKind::Unmanaged);
    ASSERT_TRUE(img.has_value());
    EXPECT_FALSE(g.colorGlyph) << "the built-in fonts have no colour glyphs";
    EXPECT_EQ(g.x, std::floor(g.x));
    DrawImageOptions gop = op.image;
    gop.geo = Affine{}.translate(g.x, g.y);
    direct.drawImage(*img, gop);
    drawn++;
  }
  EXPECT_GT(drawn, 20);
  auto want = pixels(direct);
  EXPECT_EQ(differingBytes(pixels(cached), want), 0);
  EXPECT_EQ(differingBytes(pixels(warm), want), 0);
  EXPECT_GT(inkCount(cached), 1000);
}

TEST_F(TextDrawing, TextLandsAtSubPixelPositions) {
  // Drawn at x, x + 0.25, x + 0.5 and x + 0.75 the text differs each time; drawn at
  // x + 1.25 it is the text at x + 0.25 moved by one whole pixel.
  auto at = [&](double x) {
    Image img = canvas(120, 30);
    DrawTextOptions op;
    op.image.geo.translate(x, 4);
    drawText(img, "ill-fitting", *regular_, op);
    return pixels(img);
  };
  const std::vector<std::uint8_t> base = at(10), quarter = at(10.25), half = at(10.5), threeQuarters = at(10.75);
  EXPECT_GT(differingBytes(base, quarter), 50);
  EXPECT_GT(differingBytes(quarter, half), 50);
  EXPECT_GT(differingBytes(half, threeQuarters), 50);
  std::vector<std::uint8_t> moved = at(11.25);
  // Move the x + 1.25 picture back by one pixel (4 bytes per pixel, rows of 120 pixels).
  for (std::size_t row = 0; row < 30; row++) {
    auto first = moved.begin() + static_cast<std::ptrdiff_t>(row * 480);
    std::rotate(first, first + 4, first + 480);
  }
  EXPECT_EQ(differingBytes(moved, quarter), 0);

  // Under another transform the text is laid out at the origin and transformed whole.
  Image scaled = canvas(240, 60);
  DrawTextOptions op;
  op.image.geo.scale(2, 2).translate(20.5, 4);
  drawText(scaled, "ill", *regular_, op);
  EXPECT_GT(inkCount(scaled), 1000);
}

TEST_F(TextDrawing, AlignmentPlacesTheBlock) {
  struct Case {
    Align primary, secondary;
    double fx, fy;  // where the origin lies in the ink box, as fractions of its size
  };
  const Case cases[] = {
      {Align::Start, Align::Start, 0, 0},
      {Align::Center, Align::Center, 0.5, 0.5},
      {Align::End, Align::End, 1, 1},
      {Align::End, Align::Start, 1, 0},
  };
  for (const Case& c : cases) {
    Image img = canvas(300, 120);
    DrawTextOptions op;
    op.image.geo.translate(150, 60);
    op.layout = {18, c.primary, c.secondary};
    drawText(img, "Hello\nHH", *bold_, op);
    Rect r = ink(img);
    SCOPED_TRACE(::testing::Message() << int(c.primary) << "," << int(c.secondary));
    // Glyph ink sits inside the layout box by a pixel or two (side bearings, descent).
    EXPECT_NEAR(r.x0 + c.fx * (r.x1 - r.x0), 150, 3);
    double layoutTop = 60 - c.fy * (18 + bold_->metrics().hAscent + bold_->metrics().hDescent);
    EXPECT_NEAR(r.y0, layoutTop + bold_->metrics().hAscent - 12, 3) << "caps reach about 12 px up";
  }
}

TEST_F(TextDrawing, BothFontsDrawAndNoSourceDrawsNothing) {
  Image a = canvas(200, 40), b = canvas(200, 40), none = canvas(200, 40);
  drawText(a, "Brackwold", *regular_);
  drawText(b, "Brackwold", *bold_);
  drawText(none, "Brackwold", TextFace{nullptr, 16});
  drawText(none, "", *regular_);
  EXPECT_GT(inkCount(b), inkCount(a) * 5 / 4) << "bold has more ink";
  EXPECT_EQ(inkCount(none), 0);
}

TEST_F(TextDrawing, GlyphImageHandlesOutliveTheCache) {
  std::vector<Glyph> glyphs;
  appendGlyphs(glyphs, "W", *regular_, {});
  ASSERT_EQ(glyphs.size(), 1u);
  std::shared_ptr<const Image> held = glyphImage(glyphs[0]);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(glyphImage(glyphs[0]), held) << "one cached image per rendering";
  clearGlyphCache();
  ASSERT_TRUE(held->valid()) << "the caller's handle keeps the image";
  Image img = canvas(30, 30);
  img.drawImage(*held);
  EXPECT_GT(inkCount(img), 1000);
  EXPECT_NE(glyphImage(glyphs[0]), held) << "the emptied cache makes a new one";
  held.reset();
  clearGlyphCache();
  EXPECT_EQ(gpuStats().images, 1) << "only the canvas is left";
}

}  // namespace
}  // namespace engine
