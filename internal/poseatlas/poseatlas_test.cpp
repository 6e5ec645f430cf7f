/*
 * Tests pose atlases on one small fixture layout whose packed picture writes each pixel's cell and
 * crop position into its colour, so a misplaced read shows as a wrong red or green value. The
 * tests cover Validate's limits and the saturating geometry, New's size check, reading through At
 * and the raster kind Scratch picks. Restore is compared with At frame by frame for straight RGBA,
 * compact and gray pictures, and hand-built atlases with an undersized picture check that nothing
 * outside it is read.
 */
#include "internal/poseatlas/poseatlas.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "internal/compacttex/compacttex.h"

namespace poseatlas {
namespace {

using base::Color;
using base::Rectangle;

// Frames of 4 by 3, three per sheet row, five frames; the crop (1,1)-(3,3) packed two per row.
Layout fixtureLayout() {
  Layout l;
  l.File = "characters/a/idle.png";
  // The sheet is 3 × 4 = 12 wide and 2 × 3 = 6 high; cells are 2 by 2, three rows of two, so the
  // packed picture is (0,0)-(4,6).
  l.Frame = {4, 3};
  l.SourceColumns = 3;
  l.Count = 5;
  l.Crop = {1, 1, 3, 3};
  l.Columns = 2;
  return l;
}

// Packed pixel of cell i at crop-local (lx, ly): red = 10·i + lx, green = 100 + ly.
std::shared_ptr<base::NRGBA> packedPicture(const Layout& l, Rectangle bounds) {
  auto img = std::make_shared<base::NRGBA>(bounds);
  for (int i = 0; i < l.Count; ++i) {
    const Rectangle c = l.Cell(i);
    for (int y = c.y0; y < c.y1; ++y)
      for (int x = c.x0; x < c.x1; ++x) {
        // Skipping pixels outside bounds lets tests build pictures smaller than the layout.
        if (!bounds.contains(x, y)) continue;
        auto* p = &img->Pix[img->PixOffset(x, y)];
        // Red 10·i + lx stays below 256 for five frames and a crop 2 wide.
        p[0] = static_cast<std::uint8_t>(10 * i + (x - c.x0)), p[1] = static_cast<std::uint8_t>(100 + (y - c.y0));
        p[2] = 0, p[3] = 255;
      }
  }
  return img;
}

TEST(Layout, Validate) {
  struct Case {
    const char* name;
    void (*edit)(Layout&);
    bool valid;
  } cases[] = {
      {"fixture", [](Layout&) {}, true},
      {"one row: columns = count", [](Layout& l) { l.Columns = 5; }, true},
      {"columns above count", [](Layout& l) { l.Columns = 6; }, false},
      {"crop is the whole frame",
       [](Layout& l) {
         // The crop may reach the frame's far edges, since Crop[2] <= Frame[0] is inclusive.
         l.Crop = {0, 0, 4, 3};
       },
       true},
      {"crop of zero width",
       [](Layout& l) {
         // x0 equal to x1 fails the strict Crop[0] < Crop[2].
         l.Crop = {2, 0, 2, 3};
       },
       false},
      {"crop past the frame",
       [](Layout& l) {
         l.Crop = {0, 0, 5, 3};
       },
       false},
      {"negative crop",
       [](Layout& l) {
         l.Crop = {-1, 0, 2, 3};
       },
       false},
      {"frame 512",
       [](Layout& l) {
         // The limit kMaxFrameSide itself is accepted.
         l.Frame = {512, 512};
       },
       true},
      {"frame 513",
       [](Layout& l) {
         l.Frame = {513, 3};
       },
       false},
      {"count 256", [](Layout& l) { l.Count = 256; }, true},
      {"count 257", [](Layout& l) { l.Count = 257; }, false},
      {"count 0", [](Layout& l) { l.Count = 0, l.Columns = 0; }, false},
      {"source columns 32", [](Layout& l) { l.SourceColumns = 32; }, true},
      {"source columns 33", [](Layout& l) { l.SourceColumns = 33; }, false},
      {"source columns 0", [](Layout& l) { l.SourceColumns = 0; }, false},
      // Values past 32 bits are checked as they stand, not as their low bits.
      {"count 2^32 + 5", [](Layout& l) { l.Count = (std::int64_t{1} << 32) + 5; }, false},
      {"frame 2^32 + 4",
       [](Layout& l) {
         l.Frame = {(std::int64_t{1} << 32) + 4, 3};
       },
       false},
  };
  for (const auto& c : cases) {
    Layout l = fixtureLayout();
    c.edit(l);
    auto s = l.Validate();
    // Every refusal carries the same single message.
    EXPECT_EQ(s.has_value(), c.valid) << c.name;
    if (!s) {
      EXPECT_EQ(s.error().text(), "invalid pose atlas layout") << c.name;
    }
  }
  const Layout l = fixtureLayout();
  // Width is 3 columns × 4 = 12; height is ceil(5 / 3) = 2 rows × 3 = 6.
  EXPECT_EQ(l.Bounds(), (Rectangle{0, 0, 12, 6}));
  EXPECT_EQ(l.Cell(3), (Rectangle{2, 2, 4, 4}));
  // Width is 2 columns × 2 = 4; height is ceil(5 / 2) = 3 rows × 2 = 6.
  EXPECT_EQ(l.PackedBounds(), (Rectangle{0, 0, 4, 6}));
  // An unchecked layout of extreme values gives saturated rectangles, never an overflow.
  Layout huge;
  huge.Frame = {INT64_MAX, INT64_MIN};
  huge.SourceColumns = INT64_MAX;
  huge.Count = INT64_MAX;
  huge.Crop = {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};
  huge.Columns = 3;
  // INT64_MAX × INT64_MAX saturates and clamps to INT_MAX; one row (ceil(INT64_MAX / INT64_MAX)) ×
  // INT64_MIN clamps to INT_MIN.
  EXPECT_EQ(huge.Bounds(), (Rectangle{0, 0, INT_MAX, INT_MIN}));
  // The crop width INT64_MAX - INT64_MIN saturates to INT64_MAX, so both products saturate and
  // clamp to INT_MAX.
  EXPECT_EQ(huge.PackedBounds(), (Rectangle{0, 0, INT_MAX, INT_MAX}));
  // Cell 4 is column 1, row 1, so both origins are 1 × INT64_MAX and both far edges saturate too.
  EXPECT_EQ(huge.Cell(4), (Rectangle{INT_MAX, INT_MAX, INT_MAX, INT_MAX}));
  EXPECT_EQ(huge.Rect(), (Rectangle{INT_MIN, INT_MIN, INT_MAX, INT_MAX}));
}

TEST(New, ChecksThePackedSize) {
  const Layout l = fixtureLayout();
  EXPECT_TRUE(New(packedPicture(l, {0, 0, 4, 6}), l));
  auto wide = New(packedPicture(l, {0, 0, 5, 6}), l);
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().text(), "packed atlas dimensions (0,0)-(5,6), want (0,0)-(4,6)");
  auto moved = New(packedPicture(l, {1, 0, 5, 6}), l);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().text(), "packed atlas dimensions (1,0)-(5,6), want (0,0)-(4,6)");
  Layout bad = l;
  bad.Columns = 9;
  // Columns 9 exceeds Count 5, so Validate's message comes before any size check.
  EXPECT_EQ(New(packedPicture(l, {0, 0, 4, 6}), bad).error().text(), "invalid pose atlas layout");
}

TEST(Source, ReadsAsTheFullSheet) {
  const Layout l = fixtureLayout();
  const Source s = *New(packedPicture(l, {0, 0, 4, 6}), l);
  EXPECT_EQ(s.Bounds(), (Rectangle{0, 0, 12, 6}));
  EXPECT_EQ(s.ColorModel(), base::Model::NRGBA);
  // Frame 4 is sheet column 1, row 1: its crop starts at (4 + 1, 3 + 1).
  EXPECT_EQ(s.At(5, 4), Color::nrgba(40, 100, 0, 255));
  // One step right and down inside the crop moves one step in the cell: red 41, green 101.
  EXPECT_EQ(s.At(6, 5), Color::nrgba(41, 101, 0, 255));
  EXPECT_EQ(s.At(4, 4), Color::nrgba(0, 0, 0, 0));  // inside frame 4, outside the crop
  // (9, 4) is frame 1 × 3 + 2 = 5, which equals Count.
  EXPECT_EQ(s.At(9, 4), Color::nrgba(0, 0, 0, 0));  // frame 5 lies past Count
  EXPECT_EQ(s.At(-1, 1), Color::nrgba(0, 0, 0, 0));
  EXPECT_EQ(s.At(12, 1), Color::nrgba(0, 0, 0, 0));

  // A gray atlas answers transparent in its own model.
  auto gray = std::make_shared<base::Gray>(Rectangle{0, 0, 4, 6});
  for (auto& b : gray->Pix) b = 200;
  const Source g = *New(gray, l);
  EXPECT_EQ(g.ColorModel(), base::Model::Gray);
  // (1, 1) is frame 0's crop origin, mapped to cell 0's first pixel.
  EXPECT_EQ(g.At(1, 1), Color::gray(200));
  EXPECT_EQ(g.At(0, 0), Color::gray(0));
}

TEST(Scratch, FollowsThePackedPicture) {
  const Layout l = fixtureLayout();
  auto rgba = std::make_shared<base::RGBA>(Rectangle{0, 0, 4, 6});
  auto gray = std::make_shared<base::Gray>(Rectangle{0, 0, 4, 6});
  auto compact = std::make_shared<compacttex::Source>(compacttex::Encode(*packedPicture(l, {0, 0, 4, 6})));
  EXPECT_EQ(Scratch(*New(rgba, l), {4, 3})->ColorModel(), base::Model::RGBA);
  EXPECT_EQ(Scratch(*New(gray, l), {4, 3})->ColorModel(), base::Model::Gray);
  // A compact texture inside an atlas gets straight RGBA.
  EXPECT_EQ(Scratch(*New(compact, l), {4, 3})->ColorModel(), base::Model::NRGBA);
  // Without an atlas, the picture itself decides.
  EXPECT_EQ(Scratch(*gray, {4, 3})->ColorModel(), base::Model::Gray);
  EXPECT_EQ(Scratch(*gray, {4, 3})->Bounds(), (Rectangle{0, 0, 4, 3}));
}

// Every frame restored into the scratch equals the sheet read pixel by pixel.
void expectRestoresLikeAt(const Source& s) {
  const int fw = static_cast<int>(s.Layout.Frame[0]), fh = static_cast<int>(s.Layout.Frame[1]);
  auto scratch = Scratch(s, {fw, fh});
  // Filling with 0xee shows that Restore clears whatever the crop does not cover.
  for (auto& b : scratch->Pix) b = 0xee;  // stale content must go
  // Visits every frame origin of the sheet, including frame 5 past Count, which must restore as
  // transparent to match At.
  for (int fy = 0; fy < s.Bounds().y1; fy += fh)
    for (int fx = 0; fx < s.Bounds().x1; fx += fw) {
      auto [img, r] = Restore(s, Rectangle{fx, fy, fx + fw, fy + fh}, *scratch);
      ASSERT_EQ(img, scratch.get());
      ASSERT_EQ(r, (Rectangle{0, 0, fw, fh}));
      for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
          // At answers in the packed picture's model, which may differ from the scratch's, so both
          // are compared in the scratch's model.
          EXPECT_EQ(img->At(x, y), s.At(fx + x, fy + y).convert(img->ColorModel())) << fx << "," << fy;
        }
    }
}

TEST(Restore, RebuildsFramesOfEveryPictureKind) {
  const Layout l = fixtureLayout();
  auto nrgba = packedPicture(l, {0, 0, 4, 6});
  expectRestoresLikeAt(*New(nrgba, l));
  auto compact = std::make_shared<compacttex::Source>(compacttex::Encode(*nrgba));
  expectRestoresLikeAt(*New(compact, l));
  auto gray = std::make_shared<base::Gray>(Rectangle{0, 0, 4, 6});
  // k × 9 + 1 gives neighbouring gray pixels different values; the cast wraps past 255.
  for (std::size_t k = 0; k < gray->Pix.size(); ++k) gray->Pix[k] = static_cast<std::uint8_t>(k * 9 + 1);
  expectRestoresLikeAt(*New(gray, l));
}

TEST(Restore, PlainPicturesPassThrough) {
  base::NRGBA plain(Rectangle{0, 0, 8, 8});
  base::NRGBA scratch(Rectangle{0, 0, 4, 3});
  // A marker byte that must survive a pass-through.
  scratch.Pix[0] = 9;
  auto [img, r] = Restore(plain, Rectangle{4, 3, 8, 6}, scratch);
  EXPECT_EQ(img, &plain);
  EXPECT_EQ(r, (Rectangle{4, 3, 8, 6}));
  EXPECT_EQ(scratch.Pix[0], 9);
}

TEST(Restore, NeverReadsOutsideThePackedPicture) {
  const Layout l = fixtureLayout();
  // Built by hand, past New: the packed picture holds only the first row of cells.
  Source s;
  // Two rows hold only cells 0 and 1.
  s.Pixels = packedPicture(l, {0, 0, 4, 2});
  s.Layout = l;
  base::NRGBA scratch(Rectangle{0, 0, 4, 3});
  auto frame = [&](int fx, int fy) {
    for (auto& b : scratch.Pix) b = 0xee;
    Restore(s, Rectangle{fx, fy, fx + 4, fy + 3}, scratch);
  };
  auto transparent = [&] {
    for (auto b : scratch.Pix)
      if (b != 0) return false;
    return true;
  };
  frame(4, 0);  // frame 1: cell 1 lies in the picture
  // Frame 1's crop origin (1, 1) holds cell 1's first pixel: red 10, green 100.
  EXPECT_EQ(scratch.At(1, 1), Color::nrgba(10, 100, 0, 255));
  frame(8, 0);  // frame 2: cell 2 lies beyond the picture
  // Cell 2 starts at row 2, past the 2-row picture, so the clip leaves nothing to copy.
  EXPECT_TRUE(transparent());
  frame(8, 3);  // frame 5: past Count
  EXPECT_TRUE(transparent());
  frame(-4, 0);  // origin outside the sheet
  EXPECT_TRUE(transparent());
  frame(12, 0);
  EXPECT_TRUE(transparent());
  // At answers transparent as well: frame 2's packed point (0, 2) fails its bounds check on the
  // picture.
  EXPECT_EQ(s.At(9, 1), Color::nrgba(0, 0, 0, 0));

  // A scratch smaller than a frame is filled as far as it reaches.
  base::NRGBA small(Rectangle{0, 0, 2, 2});
  // Cell 0 is copied to (1,1)-(3,3), which this 2 by 2 scratch clips to the single pixel (1, 1).
  Restore(*New(packedPicture(l, {0, 0, 4, 6}), l), Rectangle{0, 0, 4, 3}, small);
  // That pixel is cell 0's first: red 0, green 100.
  EXPECT_EQ(small.At(1, 1), Color::nrgba(0, 100, 0, 255));
}

}  // namespace
}  // namespace poseatlas
