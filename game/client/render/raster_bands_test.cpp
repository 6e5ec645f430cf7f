#include "game/client/render/raster_bands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/client/render/render_testing.h"
#include "internal/assetutil/resample.h"

namespace client {
namespace {

std::vector<std::uint8_t> bytesOf(const base::RGBA& img) {
  std::vector<std::uint8_t> out;
  for (int y = img.Rect.y0; y < img.Rect.y1; ++y) {
    const auto* row = &img.Pix[img.PixOffset(img.Rect.x0, y)];
    out.insert(out.end(), row, row + static_cast<std::size_t>(img.Rect.dx()) * 4);
  }
  return out;
}

// Bands meet where neighbouring output rows read the same source rows; every band must
// give exactly the rows the whole picture gives, for reductions and enlargements, compact
// and plain sources, odd sizes and thread counts that do not divide the rows.
TEST(RasterBands, ScalingInBandsIsTheWholePictureScaled) {
  const base::NRGBA straight = testing::picture(700, 531, 4, true);
  const base::RGBA premultiplied = base::PremultipliedCopy(straight);
  const compacttex::Source compact = compacttex::Encode(straight);
  struct Case {
    std::string name;
    const base::Image* src;
    base::Rectangle rect;
    base::Point size;
  } cases[] = {
      {"compact reduced", &compact, compact.Bounds(), {523, 397}},
      {"premultiplied enlarged", &premultiplied, premultiplied.Rect, {811, 603}},
      {"crop of a straight picture", &straight, {31, 17, 650, 500}, {300, 259}},
      {"too few rows to split", &compact, compact.Bounds(), {400, 255}},
  };
  for (const Case& c : cases) {
    auto whole = assetutil::Resample(*c.src, c.rect, c.size);
    ASSERT_TRUE(whole) << c.name;
    for (int threads : {2, 3, 4}) {
      auto banded = resampleInBands(*c.src, c.rect, c.size, threads);
      ASSERT_TRUE(banded) << c.name;
      EXPECT_EQ(banded->Rect, whole->Rect) << c.name;
      EXPECT_TRUE(bytesOf(*banded) == bytesOf(*whole)) << c.name << " on " << threads << " threads";
    }
  }
  // Sizes the whole-picture path refuses are refused the same way.
  auto huge = resampleInBands(compact, compact.Bounds(), {1 << 30, 1 << 30}, 4);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().text(), assetutil::Resample(compact, compact.Bounds(), {1 << 30, 1 << 30}).error().text());
}

TEST(RasterBands, EncodingInBandsIsTheWholePictureEncoded) {
  for (base::Point size : {base::Point{513, 517}, base::Point{600, 400}, base::Point{301, 256}}) {
    const base::RGBA raster = base::PremultipliedCopy(testing::picture(size.x, size.y, 9, true));
    const compacttex::Source whole = compacttex::Encode(raster);
    for (int threads : {2, 3}) {
      const compacttex::Source banded = encodeInBands(raster, threads);
      EXPECT_EQ(banded.Rect, whole.Rect);
      EXPECT_EQ(banded.Pixels.Rect, whole.Pixels.Rect);
      EXPECT_TRUE(bytesOf(banded.Pixels) == bytesOf(whole.Pixels)) << size.x << "x" << size.y << " on " << threads;
    }
  }
}

// Three loads on four processors: one is free for bands until the short loads end, and
// the long one then borrows every processor but its own.
TEST(RasterBands, LoadsLendOnlyTheProcessorsNobodyHolds) {
  processorShare share(4);
  for (int i = 0; i < 3; ++i) share.loadStarted();
  EXPECT_EQ(share.borrow(3), 1);
  EXPECT_EQ(share.borrow(3), 0) << "nothing left to lend";
  share.giveBack(1);
  share.loadEnded();
  share.loadEnded();
  EXPECT_EQ(share.borrow(3), 3);
  EXPECT_EQ(share.borrow(-1), 0);
  share.giveBack(3);
  share.loadEnded();
  EXPECT_EQ(share.borrow(2), 2) << "never more than asked";
}

}  // namespace
}  // namespace client
