/*
 * Tests for turning paths into coverage masks: filled and stroked shapes, joins, caps, the fill
 * rule, curves, and the input that yields an empty mask. Each test builds a Path, rasterises it
 * with fillMask or strokeMask against a clip and reads single pixels with CoverageMask::at.
 * Because at returns 0 outside the mask's rectangle, pixels beyond a shape can be read without
 * bounds checks.
 */
#include "engine/vector_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

// The clip for most tests; every shape drawn against it lies inside it except the one that is
// meant to lie outside.
const Rect screen{0, 0, 200, 200};

TEST(VectorPath, AntiAliasedEdgeIsPartialAndInteriorFull) {
  Path p;
  // The left and right edges at 10.5 and 20.5 cut pixels 10 and 20 in half, so those pixels get
  // about 128 of 255; the top and bottom at 20 and 30 lie on pixel boundaries.
  p.addRect(10.5f, 20, 10, 10);  // left and right edges through pixel middles
  CoverageMask m = fillMask(p, true, screen);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m.at(9, 25), 0);
  EXPECT_NEAR(m.at(10, 25), 128, 2) << "half-covered edge pixel";
  for (int x = 11; x < 20; x++) EXPECT_EQ(m.at(x, 25), 255) << x;
  EXPECT_NEAR(m.at(20, 25), 128, 2);
  EXPECT_EQ(m.at(21, 25), 0);
  EXPECT_EQ(m.at(15, 19), 0);
  EXPECT_EQ(m.at(15, 20), 255) << "a whole-pixel edge is not blurred";
  EXPECT_EQ(m.at(15, 29), 255);
  EXPECT_EQ(m.at(15, 30), 0);
}

TEST(VectorPath, RoundRectCutsItsCornersOnly) {
  Path p;
  p.addRoundRect(10, 10, 40, 30, 8);
  const CoverageMask m = fillMask(p, false, screen);
  EXPECT_EQ(m.at(30, 10), 255) << "the straight top edge";
  EXPECT_EQ(m.at(10, 25), 255) << "the straight left edge";
  EXPECT_EQ(m.at(49, 39), 0) << "the bottom-right corner is cut";
  EXPECT_EQ(m.at(46, 36), 255) << "inside the corner's curve";
  EXPECT_EQ(m.at(10, 10), 0);
  Path square;
  square.addRoundRect(10, 10, 40, 30, 0);
  EXPECT_EQ(fillMask(square, false, screen).at(10, 10), 255);
}

TEST(VectorPath, NonAntiAliasedFillCoversPixelCentres) {
  struct Case {
    const char* name;
    float x0, x1;     // a rectangle's horizontal extent
    int first, last;  // covered columns
  };
  // A column is covered when its centre x + 0.5 is inside [x0, x1): 10.4 to 20.6 holds the centres
  // 10.5 to 20.5, which gives columns 10 to 20; 10.6 to 20.4 gives 11 to 19.
  const Case cases[] = {
      {"edges just past centres", 10.4f, 20.6f, 10, 20},
      {"edges just short of centres", 10.6f, 20.4f, 11, 19},
      {"whole pixels", 10, 20, 10, 19},
  };
  for (const Case& c : cases) {
    Path p;
    p.addRect(c.x0, 5, c.x1 - c.x0, 3);
    CoverageMask m = fillMask(p, false, screen);
    // Two columns either side are checked, so a single column too many or too few at either edge
    // shows.
    for (int x = c.first - 2; x <= c.last + 2; x++) {
      bool in = x >= c.first && x <= c.last;
      EXPECT_EQ(m.at(x, 6), in ? 255 : 0) << c.name << " column " << x;
    }
  }
  // A circle without anti-aliasing: only full and empty pixels, centre in, far corner out.
  Path circle;
  circle.addCircle(50, 50, 10);
  CoverageMask m = fillMask(circle, false, screen);
  // Without anti-aliasing, any byte other than 0 or 255 would be partial coverage.
  for (std::uint8_t a : m.alpha) EXPECT_TRUE(a == 0 || a == 255);
  EXPECT_EQ(m.at(49, 49), 255);
  EXPECT_EQ(m.at(59, 49), 255) << "centre (59.5, 49.5) is 9.5 away";
  EXPECT_EQ(m.at(60, 49), 0) << "centre (60.5, 49.5) is 10.5 away";
  EXPECT_EQ(m.at(57, 57), 0) << "centre (57.5, 57.5) is 10.6 away";
}

TEST(VectorPath, FillUsesNonZeroRule) {
  Path p;
  p.addRect(10, 10, 40, 40);
  p.addRect(20, 20, 20, 20);  // same winding: stays filled
  EXPECT_EQ(fillMask(p, true, screen).at(30, 30), 255);
  Path hole;
  hole.addRect(10, 10, 40, 40);
  // addRect goes right, down, left; this subpath goes down, right, up, so the two windings cancel
  // inside it.
  hole.moveTo(20, 20);  // opposite winding: a hole
  hole.lineTo(20, 40);
  hole.lineTo(40, 40);
  hole.lineTo(40, 20);
  hole.close();
  CoverageMask m = fillMask(hole, true, screen);
  EXPECT_EQ(m.at(30, 30), 0);
  EXPECT_EQ(m.at(15, 15), 255);
}

TEST(VectorPath, StrokeJoins) {
  // A right-angled corner pointing up at (50, 10), stroked 10 wide. The miter's tip reaches
  // 7.07 above the apex, a round join 5, a bevel 3.54.
  Path p;
  // At the right-angled apex with half-width 5, the miter's length is sqrt(2) = 1.41 widths. A
  // limit of 1.2 is therefore exceeded and that join is bevelled.
  p.moveTo(10, 50);
  p.lineTo(50, 10);
  p.lineTo(90, 50);
  struct Case {
    const char* name;
    LineJoin join;
    float limit;
    int at4, at5;  // coverage of pixels (50, 4) and (50, 5)
  };
  const Case cases[] = {
      {"miter", LineJoin::Miter, 10, 255, 255},
      {"miter past its limit bevels", LineJoin::Miter, 1.2f, 0, 0},
      {"round", LineJoin::Round, 10, 0, 255},
      {"bevel", LineJoin::Bevel, 10, 0, 0},
  };
  for (const Case& c : cases) {
    CoverageMask m = strokeMask(p, {10, c.join, LineCap::Butt, c.limit}, false, screen);
    EXPECT_EQ(m.at(50, 4), c.at4) << c.name;
    EXPECT_EQ(m.at(50, 5), c.at5) << c.name;
    // Pixel 7's centre at 7.5 lies below the bevel's edge at 6.46, so every join covers it.
    EXPECT_EQ(m.at(50, 7), 255) << c.name << ": every join covers the inside of the bevel";
    EXPECT_EQ(m.at(50, 30), 0) << c.name << ": the stroke is hollow";
  }
}

TEST(VectorPath, StrokeCapsAndDegenerateInput) {
  Path line;
  line.moveTo(20, 20);
  line.lineTo(60, 20);
  // Width 4 means the stroke reaches 2 either side of y = 20 and, with a square or round cap, 2
  // past each end.
  auto mask = [&](LineCap cap) { return strokeMask(line, {4, LineJoin::Miter, cap, 10}, false, screen); };
  // A butt cap ends at x = 20, so column 19 (centre 19.5) is outside.
  EXPECT_EQ(mask(LineCap::Butt).at(19, 20), 0);
  EXPECT_EQ(mask(LineCap::Square).at(18, 20), 255);
  // The centre (18.5, 19.5) is 1.58 from the end at (20, 20), which is within the cap's radius of
  // 2.
  EXPECT_EQ(mask(LineCap::Round).at(18, 19), 255);
  EXPECT_EQ(mask(LineCap::Round).at(18, 21), 0) << "centre (18.5, 21.5) is 2.1 from the end";

  // Only the width is given; join, cap and miter limit keep their defaults.
  EXPECT_TRUE(strokeMask(line, {0}, true, screen).empty());
  EXPECT_TRUE(strokeMask(line, {NAN}, true, screen).empty());
  EXPECT_TRUE(fillMask(Path{}, true, screen).empty());
  Path bad;
  bad.addRect(0, 0, INFINITY, 5);
  EXPECT_TRUE(fillMask(bad, true, screen).empty());
  Path outside;
  outside.addRect(500, 500, 10, 10);
  EXPECT_TRUE(fillMask(outside, true, screen).empty());
  // A huge shape is limited to the clip.
  Path huge;
  // The circle covers the whole clip; the mask is limited to 64 x 32, well under Cairo's largest
  // side.
  huge.addCircle(0, 0, 1e6f);
  CoverageMask m = fillMask(huge, true, Rect{0, 0, 64, 32});
  EXPECT_EQ(m.width, 64);
  EXPECT_EQ(m.height, 32);
  EXPECT_EQ(m.at(63, 31), 255);
}

TEST(VectorPath, StraightSegmentsKeepAllTheirCoverage) {
  // A stroked straight segment's extent is worked out rather than measured by Cairo. A
  // trailing move draws nothing but makes the path one whose extent Cairo measures: both
  // masks must hold the same coverage, so none falls outside the worked-out extent.
  struct Case {
    float x0, y0, x1, y1, width;
  };
  const Case segments[] = {
      {20.5f, 30.5f, 60.5f, 30.5f, 1.5f}, {40.25f, 10.6f, 40.25f, 70.1f, 3},  {10.3f, 20.7f, 35.2f, 38.1f, 1.5f},
      {90.7f, 95.2f, 78.1f, 66.9f, 2.5f}, {12.6f, 90.2f, 40.9f, 62.4f, 0.5f}, {50.1f, 50.2f, 50.9f, 50.3f, 9},
  };
  for (LineCap cap : {LineCap::Butt, LineCap::Square, LineCap::Round}) {
    for (bool antialias : {true, false}) {
      for (const Case& c : segments) {
        Path p;
        p.moveTo(c.x0, c.y0);
        p.lineTo(c.x1, c.y1);
        const StrokeOptions stroke{c.width, LineJoin::Miter, cap, 10};
        const CoverageMask worked = strokeMask(p, stroke, antialias, screen);
        // A third command means the segment shortcut no longer applies, so Cairo measures this
        // path's extent.
        p.moveTo(c.x1, c.y1);
        const CoverageMask measured = strokeMask(p, stroke, antialias, screen);
        ASSERT_FALSE(measured.empty());
        int differing = 0;
        // Reading two pixels past the measured rectangle catches coverage that either mask holds
        // outside the other's rectangle.
        for (int y = measured.y - 2; y < measured.y + measured.height + 2; y++) {
          for (int x = measured.x - 2; x < measured.x + measured.width + 2; x++) {
            differing += worked.at(x, y) != measured.at(x, y);
          }
        }
        EXPECT_EQ(differing, 0) << "cap " << static_cast<int>(cap) << ", anti-aliased " << antialias << ", from ("
                                << c.x0 << ", " << c.y0 << ")";
      }
    }
  }
}

TEST(VectorPath, QuadraticCurveBulgesTowardsControl) {
  Path p;
  p.moveTo(10, 50);
  // At t = 0.5 the curve's y is 0.25·50 + 0.5·10 + 0.25·50 = 30. So pixel row 31 (centre 31.5) is
  // inside the shape and row 29 (centre 29.5) is outside.
  p.quadTo(50, 10, 90, 50);  // peak at y = 30
  p.close();
  CoverageMask m = fillMask(p, false, screen);
  EXPECT_EQ(m.at(50, 31), 255);
  EXPECT_EQ(m.at(50, 29), 0);
  EXPECT_EQ(m.at(50, 49), 255);
}

}  // namespace
}  // namespace engine
