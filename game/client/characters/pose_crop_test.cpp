/*
 * Checks the crop and atlas helpers against hand-worked numbers: raster crops with their margin
 * and clipping, the atlas column choice and cell placement, normalized crops, the frame transform
 * of a compact cropped frame, and the opacity bounds of a scanned sheet and of a pose atlas.
 */
#include "game/client/characters/pose_crop.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"
#include "internal/poseatlas/poseatlas.h"

namespace client {
namespace {

TEST(PoseCrops, RasterCrop) {
  const base::Rectangle whole{0, 0, 50, 40};
  EXPECT_EQ(poseRasterCrop({5, 5}, {5, 9}, 100, 100, {50, 40}), whole) << "an empty crop gives the whole raster";
  // Scaled by one half, (10, 10)-(20, 20) becomes (5, 5)-(10, 10) and widens to (3, 3)-(12, 12).
  EXPECT_EQ(poseRasterCrop({10, 10}, {20, 20}, 100, 100, {50, 50}), (base::Rectangle{3, 3, 12, 12}));
  EXPECT_EQ(poseRasterCrop({0, 1}, {100, 100}, 100, 100, {50, 40}), whole) << "edges clipped to the raster";
  EXPECT_EQ(poseRasterCrop({33, 0}, {34, 1}, 96, 96, {64, 64}), (base::Rectangle{20, 0, 25, 3}));
}

TEST(PoseCrops, AtlasColumns) {
  EXPECT_EQ(poseAtlasColumns(64, 64, 8), 2) << "128 by 256 beats 64 by 512 and comes before 256 by 128";
  // Five columns pad to 512 by 256, the same area and slot count as ten columns' 1024 by 128, and
  // win on the shorter longer side.
  EXPECT_EQ(poseAtlasColumns(100, 120, 10), 5);
  EXPECT_EQ(poseAtlasColumns(64, 64, 0), 1);
  // A 9000-pixel cell exceeds the 8192 limit at every column count.
  EXPECT_EQ(poseAtlasColumns(9000, 10, 3), 1) << "nothing fits";
  EXPECT_EQ(poseAtlasColumns(64, 64, 1), 1);
  EXPECT_EQ(poseAtlasSize(10, 100, 120, 4), (base::Point{400, 360}));
  EXPECT_EQ(poseAtlasRect(5, 4, 100, 120), (base::Rectangle{100, 120, 200, 240}));
}

TEST(PoseCrops, NormalisedCropAndFrameTransform) {
  EXPECT_EQ(normalizedPoseCrop({16, 8, 112, 120}, 0), (std::array<float, 4>{0, 0, 1, 1}));
  EXPECT_EQ(normalizedPoseCrop({16, 8, 112, 120}, 128), (std::array<float, 4>{0.125f, 0.0625f, 0.75f, 0.875f}));

  scenery uncropped;
  engine::Affine geo;
  geo.scale(2, 3).translate(5, 7);
  const engine::Affine before = geo;
  applyFrameCrop(uncropped, geo);
  EXPECT_EQ(geo, before);

  // A compact frame of logical size 48 holding the crop (10, 20)-(34, 44) of a 96 frame: its
  // corner lands where the full frame's point (10, 20) would.
  scenery cropped;
  cropped.frameSize = 96;
  cropped.frameCrop = {10, 20, 34, 44};
  cropped.compact = true;
  cropped.logicalBounds = {0, 0, 48, 48};
  // geo already holds the earlier scale and translation, so each expectation applies the crop's
  // 0.5 scale first and then the 2, 3 scale and the 5, 7 shift.
  applyFrameCrop(cropped, geo);
  const engine::Point corner = geo.apply(0, 0);
  EXPECT_DOUBLE_EQ(corner.x, (10 * 0.5) * 2 + 5);
  EXPECT_DOUBLE_EQ(corner.y, (20 * 0.5) * 3 + 7);
  const engine::Point far = geo.apply(24, 24);
  EXPECT_DOUBLE_EQ(far.x, (34 * 0.5) * 2 + 5);
}

TEST(PoseCrops, OpacityBounds) {
  base::NRGBA sheet(base::Rectangle{0, 0, 8, 4});
  sheet.Pix[sheet.PixOffset(1, 2) + 3] = 9;  // cell 0
  sheet.Pix[sheet.PixOffset(6, 0) + 3] = 9;  // cell 1 at (2, 0)
  EXPECT_EQ(poseOpacityBounds(sheet, 4, 4, 2, 2), (base::Rectangle{1, 0, 3, 3}));
  EXPECT_EQ(poseOpacityBounds(base::NRGBA(base::Rectangle{0, 0, 4, 4}), 4, 4, 1, 1), base::Rectangle{});
  poseatlas::Layout l;
  l.Frame = {4, 4};
  l.SourceColumns = 1;
  l.Count = 1;
  l.Crop = {1, 1, 3, 2};
  l.Columns = 1;
  // The cell arguments passed below go unused for an atlas: its layout crop comes back unchanged.
  auto atlas = poseatlas::New(std::make_shared<base::NRGBA>(base::Rectangle{0, 0, 2, 1}), l);
  ASSERT_TRUE(atlas.has_value()) << atlas.error().text();
  EXPECT_EQ(poseOpacityBounds(*atlas, 4, 4, 1, 1), (base::Rectangle{1, 1, 3, 2})) << "an atlas answers its crop";
}

}  // namespace
}  // namespace client
