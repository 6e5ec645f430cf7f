/*
 * Checks Image behaviour against a live GPU context, mostly through the GpuTest fixture. Each test
 * builds images with the shared helpers (makeImage, solid), records draws or uploads, then reads
 * pixels back with pixelAt or allPixels, and reading back sends the recorded batch. Batching,
 * ordering and release are checked by comparing gpuStats counters (draw calls, target switches,
 * flushes, GL objects) before and after. The last two tests use no fixture and close the shared
 * window themselves, so they cover the cases without a GPU context.
 */
#include "engine/image.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"

namespace engine {
namespace {

using testing::allPixels;
using testing::GpuTest;
using testing::makeImage;
using testing::near;
using testing::pixelAt;
using testing::solid;

constexpr Color red{255, 0, 0, 255};
constexpr Color green{0, 255, 0, 255};
constexpr Color blue{0, 0, 255, 255};
constexpr Color white{255, 255, 255, 255};
constexpr Color clear{0, 0, 0, 0};

class ImageTest : public GpuTest {};

// Both kinds must give the exact bytes: a fill writes the given premultiplied colour unchanged,
// even one whose alpha (40) is below its colour channels.
TEST_F(ImageTest, FillAndClearAreExactForBothKinds) {
  for (ImageKind kind : {ImageKind::Managed, ImageKind::Unmanaged}) {
    Image img = makeImage(5, 3, kind);
    for (Color c : allPixels(img)) EXPECT_EQ(c, clear) << "a new image is transparent";
    img.fill(Color{10, 20, 30, 40});
    for (Color c : allPixels(img)) EXPECT_EQ(c, (Color{10, 20, 30, 40}));
    img.clear();
    for (Color c : allPixels(img)) EXPECT_EQ(c, clear);
  }
}

TEST_F(ImageTest, ReadBackKeepsRowsTopToBottom) {
  // Rows of distinct colours, written, drawn and read back: nothing is flipped anywhere.
  Image src = makeImage(2, 3);
  // Every byte is distinct, so a flip in either direction would misplace some colour. Pixel (1, 2)
  // of the source (16, 17, 18) must land at (2, 4) after the translate of (1, 2).
  const std::vector<std::uint8_t> px = {
      1,  2,  3,  255, 4,  5,  6,  255,  //
      7,  8,  9,  255, 10, 11, 12, 255,  //
      13, 14, 15, 255, 16, 17, 18, 255,
  };
  ASSERT_TRUE(src.writePixels(px).has_value());
  EXPECT_EQ(*src.readPixels(), px);
  Image dst = makeImage(4, 5, ImageKind::Unmanaged);
  DrawImageOptions op;
  op.geo.translate(1, 2);
  dst.drawImage(src, op);
  EXPECT_EQ(pixelAt(dst, 1, 2), (Color{1, 2, 3, 255}));
  EXPECT_EQ(pixelAt(dst, 2, 4), (Color{16, 17, 18, 255}));
  EXPECT_EQ(pixelAt(dst, 0, 0), clear);
}

TEST_F(ImageTest, UploadsOfStraightColourAndMasksArePremultiplied) {
  Image img = makeImage(2, 1);
  // Straight to premultiplied: 200 x 128 / 255 = 100.4, which gives 100; 100 gives 50.2, so 50; 51
  // gives 25.6, so 26. The second pixel has alpha 0, so its 9s become 0.
  ASSERT_TRUE(
      img.writeStraightPixels(Rect{0, 0, 2, 1}, std::vector<std::uint8_t>{200, 100, 51, 128, 9, 9, 9, 0}).has_value());
  EXPECT_EQ(pixelAt(img, 0, 0), (Color{100, 50, 26, 128}));
  EXPECT_EQ(pixelAt(img, 1, 0), clear);
  // The mask area is only the right pixel, so it covers a single byte, 77, which becomes (77, 77,
  // 77, 77).
  ASSERT_TRUE(img.writeAlphaMask(Rect{1, 0, 2, 1}, std::vector<std::uint8_t>{77}).has_value());
  EXPECT_EQ(pixelAt(img, 1, 0), (Color{77, 77, 77, 77}));
  EXPECT_EQ(pixelAt(img, 0, 0), (Color{100, 50, 26, 128})) << "a partial write leaves the rest";
}

TEST_F(ImageTest, BadWritesAndReadsAreErrors) {
  Image img = makeImage(4, 4);
  Image view = img.subImage(Rect{1, 1, 3, 3});
  struct Case {
    const char* name;
    Image* image;
    Rect area;
    std::size_t bytes;
  } cases[] = {
      {"too few bytes", &img, Rect{0, 0, 4, 4}, 60},
      {"area past the edge", &img, Rect{2, 2, 5, 4}, 3 * 2 * 4},
      {"negative corner", &img, Rect{-1, 0, 1, 1}, 2 * 4},
      {"outside the view", &view, Rect{0, 0, 2, 2}, 16},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.image->writePixels(c.area, std::vector<std::uint8_t>(c.bytes)).has_value()) << c.name;
  }
  EXPECT_FALSE(view.readPixels(Rect{0, 0, 2, 2}).has_value());
  // The same 2 x 2 area given in the parent's coordinates is exactly the view's rectangle, so the
  // write succeeds.
  EXPECT_TRUE(view.writePixels(Rect{1, 1, 3, 3}, std::vector<std::uint8_t>(16, 9)).has_value())
      << "a view's area is in its parent's coordinates";
  EXPECT_FALSE(Image::create(-1, 4).has_value());
  // No GPU texture is 1 << 20 pixels wide, so this exercises the largest-texture check rather than
  // the sign check.
  EXPECT_FALSE(Image::create(1 << 20, 4).has_value());
}

TEST_F(ImageTest, ViewTargetsKeepParentCoordinatesAndNestedViewsIntersect) {
  Image img = makeImage(8, 8, ImageKind::Unmanaged);
  Image view = img.subImage(Rect{2, 2, 6, 6});
  EXPECT_EQ(view.bounds(), (Rect{2, 2, 6, 6}));
  EXPECT_EQ(view.width(), 4);
  view.fillRect(0, 0, 8, 8, red);  // clipped to the view
  // The area {4, 0, 8, 8} is clipped to the view's {2, 2, 6, 6}, giving {4, 2, 6, 6}.
  Image inner = view.subImage(Rect{4, 0, 8, 8});
  EXPECT_EQ(inner.bounds(), (Rect{4, 2, 6, 6}));
  inner.fillRect(4, 4, 1, 1, blue);   // parent coordinates
  inner.fillRect(0, 0, 8, 3, green);  // clipped to both views: (4,2)-(6,3)
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // Later conditions overwrite earlier ones, matching draw order: the red view fill, then the
      // green row y = 2 for x 4..5, then the blue pixel at (4, 4).
      Color want = clear;
      if (x >= 2 && x < 6 && y >= 2 && y < 6) want = red;
      if (x >= 4 && x < 6 && y == 2) want = green;
      if (x == 4 && y == 4) want = blue;
      EXPECT_EQ(pixelAt(img, x, y), want) << x << "," << y;
    }
  }
  // The fill covers only inner's rectangle (4..5, 2..5), so (5, 5) turns white while (3, 3), which
  // lies in the view but outside inner, stays red.
  inner.fill(white);
  EXPECT_EQ(pixelAt(img, 5, 5), white);
  EXPECT_EQ(pixelAt(img, 3, 3), red);
  Image missing = img.subImage(Rect{20, 20, 30, 30});
  EXPECT_EQ(missing.width(), 0);
  missing.fill(green);  // draws nothing
  EXPECT_EQ(pixelAt(img, 7, 7), clear);
}

TEST_F(ImageTest, ViewSourcesStartAtZeroAndNeverReadOutside) {
  // A 4x4 image of four 2x2 quadrants; the view is the top-right (green) quadrant.
  Image src = makeImage(4, 4);
  std::vector<std::uint8_t> px;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const Color c = y < 2 ? (x < 2 ? red : green) : (x < 2 ? blue : white);
      px.insert(px.end(), {c.r, c.g, c.b, c.a});
    }
  }
  ASSERT_TRUE(src.writePixels(px).has_value());
  Image view = src.subImage(Rect{2, 0, 4, 2});
  // The view is scaled by 8 to fill all 16 x 16. At its edges linear filtering would mix in the
  // red, white or blue quadrants if sampling could leave the view, so every pixel must be pure
  // green.
  for (Filter f : {Filter::Nearest, Filter::Linear}) {
    Image dst = makeImage(16, 16, ImageKind::Unmanaged);
    DrawImageOptions op;
    op.geo.scale(8, 8);
    op.filter = f;
    dst.drawImage(view, op);
    for (Color c : allPixels(dst)) ASSERT_EQ(c, green) << "filter " << static_cast<int>(f);
  }
  // Triangles sampling beyond the view: clamped to its edge, or transparent.
  const Vertex v[4] = {{0, 0, -2, -2}, {4, 0, 4, -2}, {0, 4, -2, 4}, {4, 4, 4, 4}};
  // The quad maps destination 0..4 to source -2..4, i.e. 1.5 source pixels per destination pixel,
  // across a 2 x 2 view.
  const std::uint16_t idx[6] = {0, 1, 2, 1, 3, 2};
  Image clampDst = makeImage(4, 4, ImageKind::Unmanaged);
  clampDst.drawTriangles(v, idx, view, DrawTrianglesOptions{Filter::Nearest, Address::Clamp});
  for (Color c : allPixels(clampDst)) EXPECT_EQ(c, green);
  Image zeroDst = makeImage(4, 4, ImageKind::Unmanaged);
  zeroDst.drawTriangles(v, idx, view, DrawTrianglesOptions{Filter::Nearest, Address::ClampToZero});
  // Pixel 0's centre maps to source -2 + 0.5 x 1.5 = -1.25, outside the view, so it is
  // transparent. Pixel 2's centre maps to 1.75, inside, so it is green. Pixel 3's maps to 3.25,
  // outside again.
  EXPECT_EQ(pixelAt(zeroDst, 0, 0), clear);
  EXPECT_EQ(pixelAt(zeroDst, 2, 2), green);
  EXPECT_EQ(pixelAt(zeroDst, 3, 3), clear);
}

TEST_F(ImageTest, AtlasNeighboursDoNotBleedUnderLinearFiltering) {
  // Managed images made one after another sit side by side in one atlas page.
  Image a = solid(3, 3, red);
  // b sits between a and c. The fractional scale and rotation make linear samples fall at b's
  // edges, where a leak would show as a non-zero red or blue channel.
  Image b = solid(3, 3, green);
  Image c = solid(3, 3, blue);
  Image dst = makeImage(30, 30, ImageKind::Unmanaged);
  DrawImageOptions op;
  op.geo.scale(7.3, 9.1).rotate(0.3).translate(6, 1);
  op.filter = Filter::Linear;
  dst.drawImage(b, op);
  for (Color px : allPixels(dst)) {
    EXPECT_EQ(px.r, 0);
    EXPECT_EQ(px.b, 0);
  }
}

TEST_F(ImageTest, ColourScaleMultipliesPremultipliedColour) {
  Image src = solid(2, 2, white);
  Image half = solid(2, 2, Color{100, 100, 100, 100});
  Image dst = makeImage(4, 2, ImageKind::Unmanaged);
  DrawImageOptions op;
  op.colorScale = ColorScale{0.2f, 0.4f, 0.6f, 1.0f};
  dst.drawImage(src, op);
  op = {};
  op.geo.translate(2, 0);
  op.colorScale.scaleAlpha(0.5f);
  op.blend = Blend::Copy;
  dst.drawImage(half, op);
  EXPECT_EQ(pixelAt(dst, 0, 0), (Color{51, 102, 153, 255}));
  EXPECT_TRUE(near(pixelAt(dst, 3, 1), Color{50, 50, 50, 50})) << "a premultiplied fade scales all four";
}

TEST_F(ImageTest, BlendModes) {
  const Color dstColor{100, 0, 0, 100};
  const Color srcColor{0, 50, 20, 50};
  struct Case {
    Blend blend;
    Color want;
  } cases[] = {
      {Blend::SourceOver, Color{80, 50, 20, 130}},  // src + dst x (1 - 50/255)
      {Blend::Copy, srcColor},
      {Blend::Max, Color{100, 50, 20, 100}},
  };
  for (const Case& c : cases) {
    Image src = solid(1, 1, srcColor);
    Image dst = solid(1, 1, dstColor, ImageKind::Unmanaged);
    DrawImageOptions op;
    op.blend = c.blend;
    dst.drawImage(src, op);
    EXPECT_TRUE(near(pixelAt(dst, 0, 0), c.want)) << "blend " << static_cast<int>(c.blend);
  }
}

TEST_F(ImageTest, DrawsFromManyManagedImagesBatchIntoOneDrawCall) {
  std::vector<Image> sprites;
  for (int i = 0; i < 16; ++i)
    sprites.push_back(solid(4 + i % 5, 3 + i % 3, Color{static_cast<std::uint8_t>(i * 10), 0, 0, 255}));
  Image screen = makeImage(64, 64, ImageKind::Unmanaged);
  screen.fillRect(0, 0, 1, 1, red);
  // Reading back sends the batch, so the draw-call count taken next starts from an empty batch.
  ASSERT_TRUE(screen.readPixels().has_value());  // sends everything so far
  const auto before = gpuStats().drawCalls;
  for (int i = 0; i < 200; ++i) {
    DrawImageOptions op;
    op.geo.translate(i % 50, i / 4);
    screen.drawImage(sprites[static_cast<std::size_t>(i % 16)], op);
    // 200 sprite draws and one solid fill, all with one blend mode into one target, must add up to
    // a single draw call.
    if (i == 100) screen.fillRect(3, 3, 2, 2, green);  // a solid fill joins the batch
  }
  ASSERT_TRUE(screen.readPixels().has_value());
  EXPECT_EQ(gpuStats().drawCalls - before, 1u);

  // A change of blend mode between draws starts a new call; the order is kept.
  const auto mid = gpuStats().drawCalls;
  // SourceOver, then Copy, then SourceOver again gives three runs, hence three calls. sprites[2]
  // is 6 x 5 at the origin, with colour 2 x 10 = 20.
  screen.drawImage(sprites[0]);
  DrawImageOptions copy;
  copy.blend = Blend::Copy;
  screen.drawImage(sprites[1], copy);
  screen.drawImage(sprites[2]);
  ASSERT_TRUE(screen.readPixels().has_value());
  EXPECT_EQ(gpuStats().drawCalls - mid, 3u);
  EXPECT_EQ(pixelAt(screen, 0, 0), (Color{20, 0, 0, 255})) << "the last draw is on top";

  // Each change of the target between draws is one switch, counted apart from the calls.
  Image other = makeImage(8, 8, ImageKind::Unmanaged);
  // Reading other sends the batch before the counters are taken. The three expected switches are
  // the first draw's target after that send, the move to other, and the move back to screen. The
  // two adjacent screen draws share one call.
  ASSERT_TRUE(other.readPixels().has_value());
  const GpuStats start = gpuStats();
  screen.drawImage(sprites[0]);
  screen.drawImage(sprites[1]);
  other.drawImage(sprites[2]);
  screen.drawImage(sprites[3]);
  ASSERT_TRUE(screen.readPixels().has_value());
  EXPECT_EQ(gpuStats().targetSwitches - start.targetSwitches, 3u);
  EXPECT_EQ(gpuStats().drawCalls - start.drawCalls, 3u);
}

TEST_F(ImageTest, UploadsKeepIssueOrderWithDrawsWithoutSendingTheBatch) {
  // Each upload lands between the draws around it: a draw before an upload shows the old
  // pixels, a draw after it the new ones, and none of it sends the batch early.
  for (ImageKind kind : {ImageKind::Managed, ImageKind::Unmanaged}) {
    // Each upload changes what the draws after it see: red, then white, then a zero mask
    // (transparent), then a blue left column over that transparency.
    Image src = solid(2, 2, red, kind);
    Image dst = makeImage(8, 2, ImageKind::Unmanaged);
    ASSERT_TRUE(dst.readPixels().has_value());  // sends everything so far
    const GpuStats before = gpuStats();
    auto put = [&](int x) {
      DrawImageOptions op;
      op.geo.translate(x, 0);
      dst.drawImage(src, op);
    };
    put(0);
    ASSERT_TRUE(src.writePixels(std::vector<std::uint8_t>(16, 255)).has_value());  // white
    put(2);
    ASSERT_TRUE(src.writeAlphaMask(Rect{0, 0, 2, 2}, std::vector<std::uint8_t>(4, 0)).has_value());
    put(4);
    ASSERT_TRUE(src.writeStraightPixels(Rect{0, 0, 1, 2}, std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0, 255, 255})
                    .has_value());
    put(6);
    // Uploads alone must not have sent anything; only the pixelAt below does.
    EXPECT_EQ(gpuStats().flushes, before.flushes) << "uploads are recorded, not sent";
    const std::vector<Color> row = {red, red, white, white, clear, clear, blue, clear};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixelAt(dst, x, 1), row[static_cast<std::size_t>(x)]) << x;
    // Exactly one flush: the first pixelAt sends the batch, and the later reads, with nothing new
    // recorded, add none.
    EXPECT_EQ(gpuStats().flushes, before.flushes + 1);
    EXPECT_EQ(pixelAt(src, 0, 0), blue);
  }
}

TEST_F(ImageTest, MipmappedHalfSizeCheckerboardAveragesToGrey) {
  // A one-pixel checkerboard drawn at half size a quarter pixel off: plain linear
  // filtering samples texel centres and shows one of the two colours everywhere; with
  // mipmaps every pixel is the average, grey.
  std::vector<std::uint8_t> px;
  // Alternating 0 and 255 in both directions, so any 2 x 2 block averages to 127.5.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const std::uint8_t v = (x + y) % 2 ? 255 : 0;
      px.insert(px.end(), {v, v, v, 255});
    }
  }
  for (ImageKind kind : {ImageKind::Managed, ImageKind::Unmanaged}) {
    Image board = makeImage(32, 32, kind);
    ASSERT_TRUE(board.writePixels(px).has_value());
    Image dst = makeImage(40, 16, ImageKind::Unmanaged);
    DrawImageOptions op;
    // After the halving, destination centre x + 0.5 maps to source (x + 0.5 - 0.25) x 2 = 2x +
    // 0.5, exactly a texel centre. Plain linear filtering therefore returns a pure 0 or 255.
    op.geo.scale(0.5, 0.5).translate(0.25, 0.25);
    op.filter = Filter::Linear;
    dst.drawImage(board, op);
    op.mipmaps = true;
    op.geo.translate(20, 0);
    dst.drawImage(board, op);
    const std::vector<Color> all = allPixels(dst);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const Color plain = all[static_cast<std::size_t>(y * 40 + x)];
        const Color mipmapped = all[static_cast<std::size_t>(y * 40 + 20 + x)];
        EXPECT_TRUE(plain.r < 20 || plain.r > 235) << "aliased " << x << "," << y;
        EXPECT_TRUE(near(mipmapped, Color{128, 128, 128, 255}, 2)) << x << "," << y;
      }
    }
    // The copies follow the source in issue order: a draw after an upload sees it.
    op.geo.translate(-20, 0);
    // op.mipmaps is still true here. The draw at x = 0 precedes the white upload and the one at x
    // = 20 follows it, so (8, 8) stays grey and (28, 8) is white, which shows the copies are
    // remade after the upload.
    dst.drawImage(board, op);
    ASSERT_TRUE(board.writePixels(std::vector<std::uint8_t>(32 * 32 * 4, 255)).has_value());
    op.geo.translate(20, 0);
    dst.drawImage(board, op);
    EXPECT_TRUE(near(pixelAt(dst, 8, 8), Color{128, 128, 128, 255}, 2));
    EXPECT_EQ(pixelAt(dst, 28, 8), white);
  }
}

TEST_F(ImageTest, DrawingAnImageIntoItselfReadsTheOldPixels) {
  for (ImageKind kind : {ImageKind::Managed, ImageKind::Unmanaged}) {
    // The right half is drawn from a view of the left half of the same image, scaled to red. The
    // left half must still read white afterwards.
    Image img = makeImage(4, 2, kind);
    ASSERT_TRUE(img.writePixels(Rect{0, 0, 2, 2}, std::vector<std::uint8_t>(16, 255)).has_value());
    Image left = img.subImage(Rect{0, 0, 2, 2});
    DrawImageOptions op;
    op.geo.translate(2, 0);
    op.colorScale = ColorScale{1, 0, 0, 1};
    img.drawImage(left, op);
    EXPECT_EQ(pixelAt(img, 3, 1), red);
    EXPECT_EQ(pixelAt(img, 0, 0), white);
  }
  // A managed target next to its managed source in the same atlas page.
  Image src = solid(2, 2, blue);
  // Two managed images made in turn share an atlas page, so dst is drawn into while its own page
  // is the source. This is the case where dst moves to a texture of its own first.
  Image dst = makeImage(2, 2);
  dst.drawImage(src);
  EXPECT_EQ(pixelAt(dst, 1, 1), blue);
  EXPECT_EQ(pixelAt(src, 1, 1), blue);
}

TEST_F(ImageTest, TrianglesWithBadIndicesDrawNothing) {
  Image src = solid(1, 1, white);
  Image dst = makeImage(2, 2, ImageKind::Unmanaged);
  const Vertex v[3] = {{0, 0, 0, 0}, {2, 0, 1, 0}, {0, 2, 0, 1}};
  // Only three vertices exist, so index 3 is past the end, and four indices are not a multiple of
  // 3. Both draws must leave (0, 0) transparent before the good draw fills it white.
  const std::uint32_t past[3] = {0, 1, 3};
  const std::uint32_t notTriangles[4] = {0, 1, 2, 0};
  dst.drawTriangles(v, past, src);
  dst.drawTriangles(v, notTriangles, src);
  EXPECT_EQ(pixelAt(dst, 0, 0), clear);
  const std::uint32_t good[3] = {0, 1, 2};
  dst.drawTriangles(v, good, src);
  EXPECT_EQ(pixelAt(dst, 0, 0), white);
}

TEST_F(ImageTest, OwnersReleaseEverything) {
  {
    Image a = makeImage(10, 10);
    // At 3000 pixels wide, b goes beyond an atlas page. The counts still show two images and two
    // views (v and vv).
    Image b = makeImage(3000, 20);  // larger than an atlas page allows
    Image v = a.subImage(Rect{1, 1, 4, 4});
    Image vv = v.subImage(Rect{0, 0, 2, 2});
    EXPECT_EQ(gpuStats().images, 2);
    EXPECT_EQ(gpuStats().views, 2);
    // A move neither creates nor frees an image, and keeps a non-zero id. The second dispose must
    // do nothing.
    Image moved = std::move(a);
    EXPECT_EQ(gpuStats().images, 2);
    EXPECT_NE(moved.id(), 0u);
    moved.dispose();
    moved.dispose();
    EXPECT_FALSE(v.valid()) << "disposing the owner empties its views";
    EXPECT_EQ(v.width(), 0);
    v.fill(red);  // ignored
  }
  EXPECT_EQ(liveGpuObjects(), 0);
  Image probe = makeImage(1, 1, ImageKind::Unmanaged);
  ASSERT_TRUE(probe.readPixels().has_value());  // sends the batch
  const int engineOwn = gpuStats().glObjects;
  const GpuStats before = gpuStats();
  {
    // The unmanaged texture must outlive its disposal until the batch that draws from it is sent.
    // The first pixelAt sends it, after which the GL object count is back to what the engine
    // itself holds.
    Image big = makeImage(3000, 20, ImageKind::Unmanaged);
    big.fill(red);
    probe.drawImage(big);
    EXPECT_GT(gpuStats().glObjects, engineOwn);
  }
  EXPECT_EQ(gpuStats().flushes, before.flushes) << "disposing does not send the batch";
  EXPECT_EQ(pixelAt(probe, 0, 0), red) << "the draw recorded before disposal still reads it";
  EXPECT_EQ(gpuStats().glObjects, engineOwn) << "an unmanaged image's texture goes with the batch";
}

// With no Window, creation fails, and a default-constructed image accepts fill, dispose and read
// without effect; the read returns an error.
TEST(ImageWithoutWindow, CreationFailsAndEmptyImagesIgnoreWork) {
  testing::closeSharedWindow();
  EXPECT_FALSE(Image::create(4, 4).has_value());
  Image empty;
  EXPECT_FALSE(empty.valid());
  empty.fill(Color{1, 2, 3, 4});
  empty.dispose();
  EXPECT_FALSE(empty.readPixels().has_value());
}

TEST(ImageAfterWindow, ImagesOutlivingTheWindowBecomeEmpty) {
  testing::closeSharedWindow();
  auto w = Window::open(WindowOptions{.width = 16, .height = 16, .vsync = false, .hidden = true});
  // Skipped rather than failed where no OpenGL context can be made.
  if (!w) GTEST_SKIP() << "no OpenGL context: " << w.error().text();
  auto img = Image::create(4, 4);
  ASSERT_TRUE(img.has_value());
  // Closing the window frees every GL object and empties images still alive. Later calls on them
  // are ignored, and disposing them leaves nothing live.
  w->close();
  EXPECT_EQ(gpuStats().glObjects, 0);
  EXPECT_FALSE(img->valid());
  img->fill(red);
  img->dispose();
  EXPECT_EQ(liveGpuObjects(), 0);
}

}  // namespace
}  // namespace engine
