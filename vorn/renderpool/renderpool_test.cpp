#include "vorn/renderpool/renderpool.h"

#include <gtest/gtest.h>

#include "engine/window_testing.h"

namespace renderpool {
namespace {

using engine::testing::GpuTest;

TEST(RenderPool, RoundsSidesAndEstimatesBytes) {
  struct Case {
    std::int64_t w, h;
    bool unmanaged;
    std::int64_t W, H, bytes;
  };
  const Case cases[] = {
      {100, 40, false, 127, 63, 128 * 64 * 4},  // one pixel less than a multiple of 32
      {0, 0, false, 31, 31, 32 * 32 * 4},       // any side below 2 counts as 1
      {-5, 1, false, 31, 31, 32 * 32 * 4},
      {31, 32, false, 31, 63, 32 * 64 * 4},
      {63, 64, false, 63, 95, 64 * 96 * 4},
      {1, 1, true, 32, 32, 32 * 32 * 4},
      {33, 10, true, 64, 32, 64 * 32 * 4},
      {96, 100, true, 96, 128, 128 * 128 * 4},  // a power of two at least as large
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << (c.unmanaged ? " unmanaged" : " managed"));
    EXPECT_EQ(roundedSide(c.w, c.unmanaged), c.W);
    EXPECT_EQ(roundedSide(c.h, c.unmanaged), c.H);
    EXPECT_EQ(BytesForSize(c.w, c.h, c.unmanaged), c.bytes);
  }
  // Absurd sides are clamped instead of overflowing.
  EXPECT_GT(BytesForSize(INT64_MAX, INT64_MAX, true), 0);
}

class RenderPoolGpu : public GpuTest {};

TEST_F(RenderPoolGpu, LendsExactSizesFromRoundedBackings) {
  int made = 0;
  Pool pool(1 << 26, [&](int w, int h, bool unmanaged) {
    ++made;
    return std::move(*engine::Image::create(w, h, unmanaged ? engine::ImageKind::Unmanaged : engine::ImageKind::Managed));
  });
  ImagePtr a = pool.Acquire(100, 40, false);
  EXPECT_EQ(a->width(), 100);
  EXPECT_EQ(a->height(), 40);
  EXPECT_EQ(pool.backingSize(a), (engine::Size{127, 63}));
  ImagePtr tiny = pool.Acquire(0, 0, false);
  EXPECT_EQ(tiny->width(), 1);
  EXPECT_EQ(tiny->height(), 1);
  EXPECT_EQ(pool.stats().inUseBytes, 128 * 64 * 4 + 32 * 32 * 4);
  EXPECT_EQ(made, 2);

  // The 127 x 63 backing costs 32,768 bytes: more than twice a 50 x 20 request's 8,192, so
  // that request gets a new image; a 90 x 40 request (32,768) reuses it, cleared.
  a->fill(engine::Color{255, 0, 0, 255});
  EXPECT_TRUE(pool.Release(a));
  EXPECT_FALSE(a->valid()) << "a released view draws nothing";
  ImagePtr small = pool.Acquire(50, 20, false);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(pool.backingSize(small), (engine::Size{63, 31}));
  ImagePtr again = pool.Acquire(90, 40, false);
  EXPECT_EQ(made, 3);
  EXPECT_EQ(pool.backingSize(again), (engine::Size{127, 63}));
  EXPECT_EQ(engine::testing::pixelAt(*again, 5, 5), (engine::Color{})) << "a reused image starts transparent";

  // Releasing an image the pool never lent, or twice, is refused.
  auto stranger = std::make_shared<engine::Image>(engine::testing::makeImage(4, 4));
  EXPECT_FALSE(pool.Release(stranger));
  EXPECT_TRUE(pool.Release(small));
  EXPECT_FALSE(pool.Release(small));
  for (const ImagePtr& p : {tiny, again}) EXPECT_TRUE(pool.Release(p));
  pool.ReleaseIdle();
  EXPECT_EQ(pool.stats().idle, 0u);
}

TEST_F(RenderPoolGpu, KeepsManagedAndUnmanagedApart) {
  Pool pool(1 << 26);
  ImagePtr m = pool.Acquire(64, 64, false);
  EXPECT_EQ(m->kind(), engine::ImageKind::Managed);
  ASSERT_TRUE(pool.Release(m));
  ImagePtr u = pool.Acquire(64, 64, true);
  EXPECT_EQ(u->kind(), engine::ImageKind::Unmanaged);
  EXPECT_EQ(pool.stats().idle, 1u) << "the managed backing stays idle";
  ImagePtr m2 = pool.Acquire(64, 64, false);
  EXPECT_EQ(m2->kind(), engine::ImageKind::Managed);
  EXPECT_EQ(pool.stats().idle, 0u);
  pool.Release(u);
  pool.Release(m2);
  pool.ReleaseIdle();
}

TEST_F(RenderPoolGpu, TrimsIdleImagesOldestFirst) {
  int disposed = 0;
  int disposedWidth = 0;
  auto dispose = [&](engine::Image& img) {
    ++disposed;
    disposedWidth = img.width();
    img.dispose();
  };
  // Past 128 idle images the oldest goes.
  {
    Pool pool(1 << 30, nullptr, dispose);
    std::vector<ImagePtr> lent;
    lent.push_back(pool.Acquire(40, 1, false));  // the oldest: a 63-wide backing
    for (int i = 1; i < 129; ++i) lent.push_back(pool.Acquire(1, 1, false));
    for (int i = 0; i < 128; ++i) pool.Release(lent[static_cast<std::size_t>(i)]);
    EXPECT_EQ(disposed, 0);
    pool.Release(lent[128]);
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(disposedWidth, 63) << "the first released image is the one freed";
    EXPECT_EQ(pool.stats().idle, 128u);
    pool.ReleaseIdle();
  }
  // Past the budget the oldest go until the rest fits.
  disposed = 0;
  Pool pool(3 * 32768, nullptr, dispose);
  std::vector<ImagePtr> lent;
  for (int i = 0; i < 4; ++i) lent.push_back(pool.Acquire(100, 40, false));
  for (const ImagePtr& p : lent) pool.Release(p);
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(pool.stats().idleBytes, 3 * 32768);
  pool.ReleaseIdle();
}

}  // namespace
}  // namespace renderpool
