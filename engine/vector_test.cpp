#include "engine/vector.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"

namespace engine {
namespace {

class VectorDrawing : public testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (!IsSkipped()) img_ = testing::makeImage(100, 100, ImageKind::Unmanaged);
  }
  void TearDown() override {
    img_.dispose();
    GpuTest::TearDown();
  }
  Color at(int x, int y) { return testing::pixelAt(img_, x, y); }

  Image img_;
};

const Color white{255, 255, 255, 255};

TEST_F(VectorDrawing, AntiAliasedEdgeAndPixelCentreFill) {
  drawFilledRect(img_, 10.5f, 20, 10, 10, white, true);
  EXPECT_EQ(at(9, 25).a, 0);
  EXPECT_NEAR(at(10, 25).a, 128, 2);
  EXPECT_EQ(at(10, 25).r, at(10, 25).a) << "premultiplied";
  EXPECT_EQ(at(15, 25), white);
  EXPECT_NEAR(at(20, 25).a, 128, 2);
  EXPECT_EQ(at(21, 25).a, 0);

  // Without anti-aliasing exactly the pixels whose centres are inside are drawn, fully.
  const Color c{200, 100, 0, 255};
  drawFilledRect(img_, 10.4f, 5.6f, 10.2f, 3, c, false);  // centres 10.5..20.5 and 6.5..8.5
  for (int x = 8; x <= 22; x++) {
    EXPECT_EQ(at(x, 7), (x >= 10 && x <= 20) ? c : Color{}) << x;
  }
  EXPECT_EQ(at(15, 5), Color{});
  EXPECT_EQ(at(15, 6), c);
  EXPECT_EQ(at(15, 8), c);
  EXPECT_EQ(at(15, 9), Color{});
}

TEST_F(VectorDrawing, ColourIsUsedAsGivenAndStrokesReachTheImage) {
  const Color half{100, 50, 0, 128};
  drawFilledRect(img_, 30, 0, 10, 10, half, true);  // whole pixels: plain quad
  drawFilledCircle(img_, 50, 50, 20, half, true);   // through a mask
  EXPECT_EQ(at(35, 5), half);
  EXPECT_EQ(at(50, 50), half);
  // Source-over onto an opaque pixel: src + dst x (1 - 128/255).
  drawFilledRect(img_, 0, 0, 10, 10, Color{0, 0, 255, 255}, false);
  drawFilledRect(img_, 0, 0, 10, 10, half, false);
  Color o = at(5, 5);
  EXPECT_EQ(o.a, 255);
  EXPECT_EQ(o.r, 100);
  EXPECT_NEAR(o.b, 127, 1);

  img_.clear();
  Path p;
  p.moveTo(10, 50);
  p.lineTo(50, 10);
  p.lineTo(90, 50);
  strokePath(img_, p, white, false, {10, LineJoin::Round, LineCap::Butt, 10});
  EXPECT_EQ(at(50, 5), white);
  EXPECT_EQ(at(50, 4), Color{});
  strokeLine(img_, 10, 80.5f, 90, 80.5f, 1, white, false);
  EXPECT_EQ(at(50, 80), white);
  EXPECT_EQ(at(50, 81), Color{});
  strokeCircle(img_, 50, 50, 30, 2, white, true);
  EXPECT_EQ(at(50, 50), Color{}) << "a stroked circle is hollow";
  EXPECT_GT(at(80, 50).a, 100);
  // Shapes outside the image or with bad numbers draw nothing and do not fail.
  strokeRect(img_, -500, -500, 10, 10, 2, white, true);
  drawFilledCircle(img_, NAN, 5, 5, white, true);
}

TEST_F(VectorDrawing, AntiAliasedLinesLandExactlyAsTheirCoverage) {
  // Thin anti-aliased lines at several angles and fractional ends, apart from each other.
  // White over transparent shows the coverage itself, so every pixel of the image must
  // equal the rasterised coverage of the line over it: a fringe pixel that is not drawn,
  // or one drawn where there is no coverage, differs.
  struct Line {
    float x0, y0, x1, y1, width;
    LineCap cap = LineCap::Butt;  // strokeLine's; other caps through strokePath
  };
  const Line lines[] = {
      {10, 10.5f, 40, 10.5f, 1.5f},                        // horizontal, centred on a pixel row
      {60.25f, 4.5f, 60.25f, 26.75f, 1.5f},                // vertical, fractional x
      {10.5f, 20.5f, 31.5f, 41.5f, 1.5f},                  // 45 degrees through pixel centres
      {55.3f, 58.1f, 81.2f, 43.4f, 1.5f},                  // about 30 degrees upwards
      {90.7f, 95.2f, 78.1f, 66.9f, 2.5f},                  // steep, drawn from its lower end
      {12.6f, 90.2f, 40.9f, 62.4f, 1},                     // thin, 135 degrees
      {80.2f, 6.3f, 93.6f, 30.8f, 3, LineCap::Square},     // square caps reach past the ends
      {45.1f, 70.4f, 63.8f, 93.3f, 2.2f, LineCap::Round},  // round caps
  };
  std::vector<CoverageMask> masks;
  for (const Line& l : lines) {
    Path p;
    p.moveTo(l.x0, l.y0);
    p.lineTo(l.x1, l.y1);
    const StrokeOptions stroke{l.width, LineJoin::Miter, l.cap, 10};
    if (l.cap == LineCap::Butt) {
      strokeLine(img_, l.x0, l.y0, l.x1, l.y1, l.width, white, true);
    } else {
      strokePath(img_, p, white, true, stroke);
    }
    masks.push_back(strokeMask(p, stroke, true, img_.bounds()));
  }
  const std::vector<Color> got = testing::allPixels(img_);
  int wrong = 0;
  for (int y = 0; y < 100; y++) {
    for (int x = 0; x < 100; x++) {
      int cover = 0;
      for (const CoverageMask& m : masks) cover += m.at(x, y);
      ASSERT_LE(cover, 255) << "the lines must not overlap at (" << x << ", " << y << ")";
      const auto c = static_cast<std::uint8_t>(cover);
      const Color want{c, c, c, c};
      const Color have = got[static_cast<std::size_t>(y) * 100 + static_cast<std::size_t>(x)];
      if (have != want && ++wrong <= 10) {
        ADD_FAILURE() << "(" << x << ", " << y << "): alpha " << int{have.a} << ", coverage " << cover;
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  // Chosen pixels against the area of each pixel the line covers.
  struct Probe {
    int x, y;
    int alpha;
    const char* what;
  };
  const Probe probes[] = {
      {25, 10, 255, "horizontal: its row is covered"},
      {25, 9, 64, "horizontal: a quarter of the row above"},
      {25, 11, 64, "horizontal: a quarter of the row below"},
      {25, 8, 0, "horizontal: nothing two rows up"},
      {9, 10, 0, "horizontal: nothing before its start"},
      {60, 15, 255, "vertical (59.5 to 61): its column is covered"},
      {59, 15, 128, "vertical: half of the column to the left"},
      {61, 15, 0, "vertical: nothing right of an edge on a pixel boundary"},
      {20, 30, 255, "45 degrees: the pixel it runs through"},
      {21, 30, 143, "45 degrees: the neighbour, 0.71 pixels off its middle"},
      {22, 30, 0, "45 degrees: nothing beyond"},
  };
  for (const Probe& p : probes) EXPECT_NEAR(at(p.x, p.y).a, p.alpha, 4) << p.what;
}

TEST_F(VectorDrawing, ConsecutiveShapesShareOneDrawCall) {
  ASSERT_TRUE(img_.readPixels().has_value());  // sends everything so far
  const GpuStats before = gpuStats();
  for (int i = 0; i < 300; i++) {
    const float x = static_cast<float>(i % 90), y = static_cast<float>(i / 3);
    strokeLine(img_, x + 0.3f, y, x + 8.7f, y + 5.2f, 1.5f, Color{0, 0, 80, 80}, true);
    if (i % 10 == 0) {
      Path p;
      p.moveTo(x, y);
      p.quadTo(x + 5, y + 12, x + 10, y);
      strokePath(img_, p, Color{60, 0, 0, 60}, true, {2, LineJoin::Round, LineCap::Round, 10});
      drawFilledCircle(img_, x + 3.5f, y + 3.5f, 2.6f, Color{0, 40, 0, 40}, true);
    }
  }
  EXPECT_EQ(gpuStats().flushes, before.flushes) << "shapes are recorded, not sent one by one";
  ASSERT_TRUE(img_.readPixels().has_value());
  EXPECT_EQ(gpuStats().drawCalls - before.drawCalls, 1u);
}

TEST_F(VectorDrawing, LargeAndManyMasksAreDrawnWhole) {
  // A mask wider than a page of the mask atlas goes in tiles; enough large masks to fill
  // every page send the batch part-way. Every shape lands whole either way.
  Image wide = testing::makeImage(1200, 40, ImageKind::Unmanaged);
  drawFilledRect(wide, 0.5f, 0, 1199, 40, white, true);
  for (int x : {1, 600, 1022, 1023, 1024, 1025, 1198}) EXPECT_EQ(testing::pixelAt(wide, x, 20), white) << x;
  EXPECT_EQ(testing::pixelAt(wide, 0, 20).a, 128);
  wide.dispose();

  const GpuStats before = gpuStats();
  const int shapes = 60;  // 1000 x 200 masks: five to a page
  Image tall = testing::makeImage(1000, shapes * 3, ImageKind::Unmanaged);
  for (int i = 0; i < shapes; i++) {
    // A parallelogram 200 rows high whose middle row lands on row 3i + 1.
    Path p;
    p.moveTo(0, 3.0f * i - 98.5f);
    p.lineTo(1000, 3.0f * i - 98.5f);
    p.lineTo(1000, 3.0f * i + 101.5f);
    p.lineTo(0, 3.0f * i + 101.5f);
    p.close();
    drawFilledPath(tall, p, Color{static_cast<std::uint8_t>(i * 4), 0, 0, 255}, false);
  }
  EXPECT_GT(gpuStats().flushes, before.flushes) << "full pages sent the batch";
  for (int i = 0; i < shapes; i++) {
    // Shape j covers rows 3j - 98 to 3j + 101, so the last one over row 3i + 1 is
    // min(i + 33, last): its colour shows only if every shape landed in order.
    const int last = std::min(i + 33, shapes - 1);
    EXPECT_EQ(testing::pixelAt(tall, 500, 3 * i + 1), (Color{static_cast<std::uint8_t>(last * 4), 0, 0, 255})) << i;
  }
}

}  // namespace
}  // namespace engine
