#include "engine/vector.h"

#include <gtest/gtest.h>

#include "engine/test_window.h"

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

}  // namespace
}  // namespace engine
