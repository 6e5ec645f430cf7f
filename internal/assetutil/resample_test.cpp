/*
 * Tests the Catmull-Rom scaler against a plain reference written here channel by channel,
 * demanding equal bytes and equal bits rather than closeness. The reference has its own kernel,
 * weights and byte conversion and scales the whole destination; windows of its output are then
 * compared against what Scale writes. The ResampleBuilds tests run twice, once with the fastest
 * inner loops and once with the portable ones, switched through the global usePortablePasses and
 * set back to the default afterwards. Random fixtures come from fixed seeds, so every run sees the
 * same pictures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "internal/assetutil/resample.h"
#include "internal/assetutil/resample_internal.h"
#include "internal/compacttex/compacttex.h"

namespace assetutil {
namespace {

using base::Model;
using base::Point;
using base::Rectangle;

// The four bytes of pixel (x, y) of a premultiplied or straight raster.
std::uint8_t* pixel(const base::Raster& img, int x, int y) { return img.Pix.data() + img.PixOffset(x, y); }

// ---------------------------------------------------------------------------------------
// Reference: the Catmull-Rom scaler written out plainly, channel by channel, over the whole
// destination, with its own kernel, weights and byte conversion.

struct RefWeights {
  // For each destination coordinate, its (source coordinate, weight) pairs in rising coordinate
  // order, with zero weights left out.
  std::vector<std::vector<std::pair<int, double>>> taps;  // per destination coordinate
  std::vector<double> inverse;
};

// Callers pass only 0 <= t < 2. Below 1 this is 1.5t³ - 2.5t² + 1, from 1 on -0.5t³ + 2.5t² - 4t +
// 2. Traced: t = 0 gives 1, t = 0.5 gives 0.5625, t = 1 gives 0.
double refKernel(double t) {
  if (t < 1) return (1.5 * t - 2.5) * t * t + 1;
  return ((-0.5 * t + 2.5) * t - 4) * t + 2;
}

// scale is source per destination length. Shrinking widens the support to h = 2 * scale and
// shrinks the kernel argument by f = 1 / scale. For n = 4, m = 16 and x = 1: scale 4, h 8, f 0.25,
// centre 5.5, lo = floor(-2.5) clamped to 0, hi = ceil(13.5) = 14. That gives sources 0 to 13, as
// AxisWeights expects.
RefWeights refWeights(int n, int m) {
  RefWeights r;
  double scale = double(m) / double(n), h = 2, f = 1;
  if (scale > 1) {
    h = 2 * scale;
    f = 1 / scale;
  }
  for (int x = 0; x < n; ++x) {
    double c = (x + 0.5) * scale - 0.5;
    int lo = static_cast<int>(std::floor(c - h));
    if (lo < 0) lo = 0;
    int hi = static_cast<int>(std::ceil(c + h));
    if (hi > m) hi = m;
    std::vector<std::pair<int, double>> list;
    double total = 0;
    for (int k = lo; k < hi; ++k) {
      double t = std::fabs((c - k) * f);
      // A coordinate exactly 2 away has weight 0; skipping it matches the strict support of the
      // kernel.
      if (t >= 2) continue;
      double w = refKernel(t);
      // At a centre on a source coordinate, the neighbours at distance 1 get exactly 0 and are
      // dropped.
      if (w == 0) continue;
      list.push_back({k, w});
      total += w;
    }
    r.taps.push_back(list);
    // Each sample is normalised by 1 / the sum of its own weights, so edge samples with clipped
    // taps still sum to one.
    r.inverse.push_back(1 / total);
  }
  return r;
}

// v * 65535 + 0.5 rounds to 16 bits. The ±1e9 clamp keeps the cast defined for infinities. Values
// below 1 become 0, and the high byte is kept. Traced: 0.5 gives 32768, byte 128. 255.6 / 65535
// gives 256.1, byte 1.
std::uint8_t refByte(double v) {
  double x = v * 65535 + 0.5;
  if (x < -1e9) x = -1e9;
  if (x > 1e9) x = 1e9;
  long long i = static_cast<long long>(x);
  if (i < 1) i = 0;
  if (i > 65535) i = 65535;
  return static_cast<std::uint8_t>(i >> 8);
}

// The 16-bit premultiplied channel c of pixel (x, y), transparent outside the image.
double refPixel(const base::Raster& img, int x, int y, int c) {
  // Coordinates outside the raster's own rectangle read as transparent, which is how sourceRect
  // parts outside src behave.
  if (x < img.Rect.x0 || x >= img.Rect.x1 || y < img.Rect.y0 || y >= img.Rect.y1) return 0;
  const std::uint8_t* p = pixel(img, x, y);
  // Premultiplied bytes widen as byte * 257. Straight colour is premultiplied in integers as
  // colour * (alpha * 257) / 255, truncated.
  if (img.ColorModel() == Model::RGBA) return double(std::uint32_t(p[c]) * 257u);
  std::uint32_t a = std::uint32_t(p[3]) * 257u;
  if (c == 3) return double(a);
  return double(std::uint32_t(p[c]) * a / 255u);
}

// The whole dw x dh picture, rows of dw * 4 bytes.
std::vector<std::uint8_t> refScale(const base::Raster& src, const Rectangle& sr, int dw, int dh) {
  // First pass: every source row of sr is scaled to dw columns into tmp. The sums are multiplied
  // by the inverse and then divided by 65535, the order horizontalPass uses.
  const int sw = sr.x1 - sr.x0, sh = sr.y1 - sr.y0;
  RefWeights hw = refWeights(dw, sw), vw = refWeights(dh, sh);
  std::vector<double> tmp(std::size_t(dw) * sh * 4);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < dw; ++x) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (auto [k, w] : hw.taps[x]) sum += refPixel(src, sr.x0 + k, sr.y0 + y, c) * w;
        tmp[(std::size_t(y) * dw + x) * 4 + c] = sum * hw.inverse[x] / 65535;
      }
    }
  }
  // Second pass: columns of tmp are combined into dh rows. Colour is clamped to alpha before
  // normalising, then converted with refByte.
  std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4);
  for (int y = 0; y < dh; ++y) {
    for (int x = 0; x < dw; ++x) {
      double sum[4];
      for (int c = 0; c < 4; ++c) {
        sum[c] = 0;
        for (auto [k, w] : vw.taps[y]) sum[c] += tmp[(std::size_t(k) * dw + x) * 4 + c] * w;
      }
      for (int c = 0; c < 3; ++c)
        if (sum[c] > sum[3]) sum[c] = sum[3];
      for (int c = 0; c < 4; ++c) out[(std::size_t(y) * dw + x) * 4 + c] = refByte(sum[c] * vw.inverse[y]);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Fixtures

// A new raster of r: premultiplied for Model::RGBA, straight for Model::NRGBA.
std::unique_ptr<base::Raster> newRaster(const Rectangle& r, Model model) {
  // Any model other than NRGBA gives a premultiplied raster.
  if (model == Model::NRGBA) return std::make_unique<base::NRGBA>(r);
  return std::make_unique<base::RGBA>(r);
}

std::unique_ptr<base::Raster> randomImage(std::mt19937& rng, const Rectangle& r, Model model) {
  auto img = newRaster(r, model);
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 5);
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      std::uint8_t* p = pixel(*img, x, y);
      // Mostly opaque or transparent pixels with some partial ones, as artwork has.
      int k = kind(rng);
      // kind 0 (one in six) is transparent, 1 and 2 opaque, 3 to 5 a random alpha.
      int a = k == 0 ? 0 : k < 3 ? 255 : byte(rng);
      p[3] = static_cast<std::uint8_t>(a);
      for (int c = 0; c < 3; ++c) {
        int v = byte(rng);
        // Premultiplied colour is scaled by alpha so it never exceeds alpha. Straight colour takes
        // any byte, even under alpha 0.
        p[c] = static_cast<std::uint8_t>(model == Model::RGBA ? v * a / 255 : v);
      }
    }
  }
  return img;
}

// Both bounds are inclusive.
int uniform(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

::testing::AssertionResult windowMatches(const base::Raster& dst, const std::vector<std::uint8_t>& want, int dw,
                                         const Rectangle& window) {
  // want is indexed in scaled-picture coordinates, rows of dw pixels, so dst must hold the window
  // at those same coordinates. Besides equal bytes, every pixel must keep colour at or below
  // alpha.
  for (int y = window.y0; y < window.y1; ++y) {
    for (int x = window.x0; x < window.x1; ++x) {
      const std::uint8_t* got = pixel(dst, x, y);
      for (int c = 0; c < 4; ++c) {
        std::uint8_t w = want[(std::size_t(y) * dw + x) * 4 + c];
        if (got[c] != w) {
          return ::testing::AssertionFailure()
                 << "pixel (" << x << ", " << y << ") channel " << c << ": got " << int(got[c]) << ", want " << int(w);
        }
      }
      if (got[0] > got[3] || got[1] > got[3] || got[2] > got[3])
        return ::testing::AssertionFailure() << "colour above alpha at (" << x << ", " << y << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------
// Weights and byte conversion

TEST(Resample, AxisWeights) {
  // Upscaling: half width 2, kernel argument unscaled.
  cropAxis up = croppedAxis(8, 4, 3, 4);
  // Window [3, 4) of an 8-sample axis gives exactly one sample.
  ASSERT_EQ(up.samples.size(), 1u);
  // Scale 4 / 8 = 0.5, so the centre of column 3 is 3.5 * 0.5 - 0.5 = 1.25. All of sources 0 to 3
  // lie within 2 of it.
  double c = 3.5 * 0.5 - 0.5;  // 1.25
  std::vector<cropContribution> want;
  for (int k = 0; k < 4; ++k) {
    double t = std::fabs(c - k);
    if (t < 2) want.push_back({k, catmullRom(t)});
  }
  ASSERT_EQ(up.contributions.size(), want.size());
  double total = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(up.contributions[i].coordinate, want[i].coordinate);
    EXPECT_EQ(up.contributions[i].weight, want[i].weight);
    total += want[i].weight;
  }
  EXPECT_EQ(up.samples[0].inverse, 1 / total);

  // Downscaling by 4: half width 8 and argument factor 0.25.
  cropAxis down = croppedAxis(4, 16, 1, 2);
  c = 1.5 * 4 - 0.5;  // 5.5: sources 0 to 13 lie within 8 of it
  // Downscaling by 4 gives sources 0 to 13, 14 in all. The farthest, 13, is 7.5 away, which gives
  // kernel argument 1.875, still below 2.
  ASSERT_EQ(down.contributions.size(), 14u);
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(down.contributions[k].coordinate, k);
    EXPECT_EQ(down.contributions[k].weight, catmullRom(std::fabs((c - k) * 0.25)));
  }

  // A centre on a source coordinate skips the zero weights at distance 1.
  cropAxis exact = croppedAxis(4, 4, 2, 3);
  // n = m = 4 and x = 2 give centre 2.0. Sources 1 and 3 weigh 0, and 0 and 4 are 2 away, so only
  // source 2 remains, with weight 1 and inverse 1.
  ASSERT_EQ(exact.contributions.size(), 1u);
  EXPECT_EQ(exact.contributions[0].coordinate, 2);
  EXPECT_EQ(exact.samples[0].inverse, 1.0);
}

TEST(Resample, AxisWeightsMatchReference) {
  // Bit for bit, for shrinking, growing and equal lengths; and a window's weights are the
  // whole axis's weights for its coordinates.
  const struct {
    int n, m;
  } cases[] = {{1024, 2048}, {3072, 2048}, {7, 100}, {100, 7}, {5, 5}, {1, 1}, {1, 9}, {9, 1}, {64, 48}};
  for (const auto& c : cases) {
    const RefWeights want = refWeights(c.n, c.m);
    const cropAxis got = croppedAxis(c.n, c.m, 0, c.n);
    ASSERT_EQ(got.samples.size(), std::size_t(c.n));
    for (int x = 0; x < c.n; ++x) {
      const cropSample& s = got.samples[x];
      ASSERT_EQ(std::size_t(s.last - s.first), want.taps[x].size()) << c.n << "/" << c.m << " at " << x;
      EXPECT_EQ(s.inverse, want.inverse[x]);
      for (int i = s.first; i < s.last; ++i) {
        EXPECT_EQ(got.contributions[i].coordinate, want.taps[x][i - s.first].first);
        EXPECT_EQ(got.contributions[i].weight, want.taps[x][i - s.first].second);
      }
    }
    // A window from a third of the way in to a quarter from the end. For n = 9 that is [3, 7); for
    // n = 1 it is [0, 1).
    const int start = c.n / 3, end = c.n - c.n / 4;
    const cropAxis window = croppedAxis(c.n, c.m, start, end);
    for (int x = start; x < end; ++x) {
      const cropSample& w = window.samples[x - start];
      const cropSample& s = got.samples[x];
      ASSERT_EQ(w.last - w.first, s.last - s.first);
      EXPECT_EQ(w.inverse, s.inverse);
      for (int i = 0; i < w.last - w.first; ++i) {
        // Only weights are compared here; the counts and inverse must also agree with the
        // whole-axis sample.
        EXPECT_EQ(window.contributions[w.first + i].weight, got.contributions[s.first + i].weight);
      }
    }
  }
}

TEST(Resample, HorizontalPassIsExactInBothBuilds) {
  // The inner loop's sums, scaled by the inverse and then divided by 65535, bit for bit.
  std::mt19937 rng(5);
  // count is the number of outputs and columns the range of starts. The row holds columns + taps
  // pixels, so every start[j] + taps stays inside it.
  const int count = 4000, taps = 9, columns = 200;  // enough columns to meet rare roundings
  std::vector<double> row((columns + taps) * 4);
  for (auto& v : row) v = double(std::uniform_int_distribution<int>(0, 255)(rng) * 257);
  std::vector<std::int32_t> start(count);
  std::vector<double> weights(count * taps), inverse(count);
  // Weights from -0.3 to 1.1 include negative values like the kernel's lobes; inverses fall
  // between 0.2 and 1.6.
  std::uniform_real_distribution<double> real(-0.3, 1.1);
  for (int j = 0; j < count; ++j) {
    start[j] = std::uniform_int_distribution<int>(0, columns)(rng);
    for (int i = 0; i < taps; ++i) weights[j * taps + i] = i == taps - 1 ? 0 : real(rng);
    inverse[j] = real(rng) + 0.5;
  }
  for (bool portable : {false, true}) {
    usePortablePasses(portable);
    for (int t : {taps, 4, 8}) {  // the tap counts with loops of their own, and the general one
      // For tap counts 4 and 8, each output uses the first t of its 9 random weights.
      std::vector<double> w(count * t), expect(count * 4), got(count * 4);
      for (int j = 0; j < count; ++j) {
        for (int i = 0; i < t; ++i) w[j * t + i] = weights[j * taps + i];
        for (int c = 0; c < 4; ++c) {
          double sum = 0;
          // Channel by channel, taps added in order, then times the inverse, then over 65535. That
          // is the order both builds must follow to give the same bits.
          for (int i = 0; i < t; ++i) sum += row[(start[j] + i) * 4 + c] * w[j * t + i];
          expect[j * 4 + c] = sum * inverse[j] / 65535;
        }
      }
      horizontalPass(row.data(), start.data(), w.data(), inverse.data(), count, t, got.data());
      // Exact equality of doubles, with no tolerance.
      for (int k = 0; k < count * 4; ++k) ASSERT_EQ(got[k], expect[k]) << "portable " << portable << " taps " << t;
    }
  }
  // Restores the default so later tests run with the fastest loops.
  usePortablePasses(false);
}

TEST(Resample, CropByte) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    int want;
  } cases[] = {
      {-1, 0},
      {0, 0},
      {255.4 / 65535, 0},
      {255.6 / 65535, 1},  // 256 after rounding
      {0.5, 128},
      {1, 255},
      {1.3, 255},
      {inf, 255},
      {-inf, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cropByte(c.v), c.want) << c.v;
}

// ---------------------------------------------------------------------------------------
// Whole-picture and cropped scaling against the reference, with the processor-specific
// inner loops (where this processor has them) and with the portable ones.

class ResampleBuilds : public ::testing::TestWithParam<bool> {
 protected:
  // A true parameter forces the portable loops. On a processor without AVX2, both instances run
  // the portable ones.
  void SetUp() override { usePortablePasses(GetParam()); }
  void TearDown() override { usePortablePasses(false); }
};

INSTANTIATE_TEST_SUITE_P(Builds, ResampleBuilds, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Portable" : "Fastest"; });

TEST_P(ResampleBuilds, MatchesReferenceOnRandomPictures) {
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 60; ++trial) {
    // Every third trial uses a straight source, the rest premultiplied.
    const Model model = trial % 3 == 0 ? Model::NRGBA : Model::RGBA;
    // A source picture at an offset inside a larger raster that itself is not at (0, 0).
    const int sw = uniform(rng, 1, 40), sh = uniform(rng, 1, 40);
    // The raster starts at (-7, 5) and may be up to 6 larger than the source each way, so sr lands
    // at various offsets.
    const Rectangle bounds{-7, 5, -7 + sw + uniform(rng, 0, 6), 5 + sh + uniform(rng, 0, 6)};
    const auto src = randomImage(rng, bounds, model);
    // ox and oy keep sr inside bounds, which Scale requires.
    const int ox = uniform(rng, bounds.x0, bounds.x1 - sw), oy = uniform(rng, bounds.y0, bounds.y1 - sh);
    const Rectangle sr{ox, oy, ox + sw, oy + sh};
    // Destinations from 1 to 70 against sources of 1 to 40 cover growing, shrinking and equal
    // sizes on each axis.
    const int dw = uniform(rng, 1, 70), dh = uniform(rng, 1, 70);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << ": " << sw << "x" << sh << " to " << dw << "x" << dh);
    const auto want = refScale(*src, sr, dw, dh);

    auto whole = Resample(*src, sr, {dw, dh});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Rect, (Rectangle{0, 0, dw, dh}));
    EXPECT_TRUE(windowMatches(*whole, want, dw, whole->Rect));

    // A few windows with one scaler, written into a raster that holds just the window.
    const int x0 = uniform(rng, 0, dw - 1), y0 = uniform(rng, 0, dh - 1);
    // x1 and y1 run from one past x0 and y0 to the destination edge, so the window is non-empty
    // and inside the destination, as NewCroppedScaler demands.
    const Rectangle window{x0, y0, uniform(rng, x0 + 1, dw), uniform(rng, y0 + 1, dh)};
    auto scaler = NewCroppedScaler({dw, dh}, {sw, sh}, window);
    ASSERT_TRUE(scaler);
    // Two rounds with one scaler check that reused working memory gives the same bytes. The 0xA5
    // fill makes any pixel left unwritten fail the comparison.
    for (int round = 0; round < 2; ++round) {
      base::RGBA dst(window);
      std::fill(dst.Pix.begin(), dst.Pix.end(), std::uint8_t{0xA5});
      ASSERT_TRUE(scaler->Scale(dst, *src, sr));
      EXPECT_TRUE(windowMatches(dst, want, dw, window));
    }
  }
}

TEST_P(ResampleBuilds, WindowInsideLargerDestination) {
  std::mt19937 rng(7);
  const auto src = randomImage(rng, {0, 0, 33, 21}, Model::RGBA);
  const auto want = refScale(*src, src->Rect, 50, 64);
  // The whole destination as the window gives the whole picture.
  auto all = NewCroppedScaler({50, 64}, {33, 21}, {0, 0, 50, 64});
  ASSERT_TRUE(all);
  base::RGBA full(Rectangle{0, 0, 50, 64});
  ASSERT_TRUE(all->Scale(full, *src, src->Rect));
  EXPECT_TRUE(windowMatches(full, want, 50, full.Rect));

  // A window written into a larger destination leaves the rest of it alone.
  const Rectangle window{10, 20, 30, 41};
  auto part = NewCroppedScaler({50, 64}, {33, 21}, window);
  ASSERT_TRUE(part);
  base::RGBA dst(Rectangle{0, 0, 50, 64});
  std::fill(dst.Pix.begin(), dst.Pix.end(), std::uint8_t{0x5A});
  ASSERT_TRUE(part->Scale(dst, *src, src->Rect));
  EXPECT_TRUE(windowMatches(dst, want, 50, window));
  // Every pixel outside the window must still hold the fill; only channel 0 is checked.
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 50; ++x) {
      if (x >= window.x0 && x < window.x1 && y >= window.y0 && y < window.y1) continue;
      ASSERT_EQ(pixel(dst, x, y)[0], 0x5A) << x << "," << y;
    }
  }
}

TEST_P(ResampleBuilds, LargePictures) {
  // Sizes well past the vector widths and tap counts of the small cases.
  std::mt19937 rng(99);
  const auto src = randomImage(rng, {0, 0, 211, 97}, Model::RGBA);
  struct Case {
    int dw, dh;
  } cases[] = {{105, 48}, {317, 146}, {23, 11}};
  for (const auto& c : cases) {
    auto got = Resample(*src, src->Rect, {c.dw, c.dh});
    ASSERT_TRUE(got);
    EXPECT_TRUE(windowMatches(*got, refScale(*src, src->Rect, c.dw, c.dh), c.dw, got->Rect)) << c.dw;
  }
}

TEST_P(ResampleBuilds, SourceRectangleOutsideReadsTransparent) {
  std::mt19937 rng(3);
  const auto src = randomImage(rng, {0, 0, 16, 12}, Model::NRGBA);
  // Columns -5 to -1 and rows 12 to 19 lie outside the 16 x 12 source and must read as
  // transparent.
  const Rectangle sr{-5, 4, 13, 20};  // sticks out left and below
  auto got = Resample(*src, sr, {27, 9});
  ASSERT_TRUE(got);
  EXPECT_TRUE(windowMatches(*got, refScale(*src, sr, 27, 9), 27, got->Rect));

  // A zero-width source rectangle gives a 5 x 5 transparent raster: 5 * 5 * 4 = 100 zero bytes.
  auto empty = Resample(*src, {3, 3, 3, 9}, {5, 5});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Rect, (Rectangle{0, 0, 5, 5}));
  EXPECT_EQ(std::count(empty->Pix.begin(), empty->Pix.end(), 0), 100);

  // A zero destination width yields an empty rectangle and no pixel storage.
  auto none = Resample(*src, src->Rect, {0, 7});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Rect.empty());
  EXPECT_TRUE(none->Pix.empty());
}

TEST_P(ResampleBuilds, StraightAlphaZeroAddsNoColour) {
  // White at alpha 0 beside opaque black: scaled up, no colour appears anywhere.
  base::NRGBA src(Rectangle{0, 0, 2, 1});
  // Straight white at alpha 0, then opaque black. Widening gives the white pixel colour 255 * 0 /
  // 255 = 0, so no taps carry colour.
  const std::uint8_t pixels[] = {255, 255, 255, 0, 0, 0, 0, 255};
  std::copy(std::begin(pixels), std::end(pixels), src.Pix.begin());
  auto got = Resample(src, src.Rect, {9, 3});
  ASSERT_TRUE(got);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 9; ++x) {
      const std::uint8_t* p = pixel(*got, x, y);
      EXPECT_EQ(p[0] | p[1] | p[2], 0) << x;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Pictures of internal/base: rasters, compact textures and pictures read pixel by pixel

// A picture that is no raster: the straight colours of a raster, served one pixel at a time.
class StraightPicture : public base::Image {
 public:
  // Holds a reference to img, which must outlive the picture.
  explicit StraightPicture(const base::Raster& img) : img_(img) {}
  base::Rectangle Bounds() const override { return img_.Rect; }
  base::Model ColorModel() const override { return base::Model::NRGBA; }
  base::Color At(int x, int y) const override {
    // Outside the raster, At returns a default Color.
    if (x < img_.Rect.x0 || x >= img_.Rect.x1 || y < img_.Rect.y0 || y >= img_.Rect.y1) return {};
    const std::uint8_t* p = pixel(img_, x, y);
    return base::Color::nrgba(p[0], p[1], p[2], p[3]);
  }

 private:
  const base::Raster& img_;
};

TEST(Resample, AnyPictureMatchesReference) {
  std::mt19937 rng(17);
  const auto straight = randomImage(rng, {2, 3, 31, 27}, Model::NRGBA);
  const StraightPicture picture(*straight);

  // A grey raster reads as opaque premultiplied grey.
  base::Gray gray(Rectangle{0, 0, 19, 13});
  base::RGBA grayAsRGBA(Rectangle{0, 0, 19, 13});
  for (int y = 0; y < 13; ++y) {
    for (int x = 0; x < 19; ++x) {
      const auto g = static_cast<std::uint8_t>(uniform(rng, 0, 255));
      gray.Pix[gray.PixOffset(x, y)] = g;
      std::uint8_t* p = pixel(grayAsRGBA, x, y);
      p[0] = p[1] = p[2] = g;
      p[3] = 255;
    }
  }

  // A compact texture reads as its decoded straight colours.
  const compacttex::Source compact = compacttex::Encode(picture);
  base::NRGBA decoded(compact.Bounds());
  compact.CopyNRGBA(decoded, compact.Bounds(), compact.Bounds().min());

  struct Case {
    const char* name;
    const base::Image& src;
    const base::Raster& same;  // the same pixels as a raster
    Rectangle sr;
    int dw, dh;
  } cases[] = {
      {"picture, shrunk", picture, *straight, {4, 5, 30, 25}, 11, 9},
      {"picture, grown, partly outside", picture, *straight, {0, 10, 20, 30}, 37, 41},
      {"grey raster", gray, grayAsRGBA, {0, 0, 19, 13}, 28, 7},
      {"compact texture", compact, decoded, {3, 1, 25, 20}, 40, 13},
      {"compact texture, partly outside", compact, decoded, {-2, 10, 20, 30}, 17, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto want = refScale(c.same, c.sr, c.dw, c.dh);
    auto whole = Resample(c.src, c.sr, {c.dw, c.dh});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->Rect, (Rectangle{0, 0, c.dw, c.dh}));
    EXPECT_TRUE(windowMatches(*whole, want, c.dw, {0, 0, c.dw, c.dh}));

    // Scale requires sr inside the source's bounds, so the cases partly outside check only
    // Resample.
    if (!c.sr.in(c.src.Bounds())) continue;
    // The window runs from a quarter of the width and a third of the height to one column short of
    // the right edge. For 11 x 9 it is {2, 3, 10, 9}.
    const Rectangle window{c.dw / 4, c.dh / 3, c.dw - 1, c.dh};
    auto scaler = NewCroppedScaler({c.dw, c.dh}, {c.sr.dx(), c.sr.dy()}, window);
    ASSERT_TRUE(scaler);
    base::RGBA dst(window);
    ASSERT_TRUE(scaler->Scale(dst, c.src, c.sr));
    EXPECT_TRUE(windowMatches(dst, want, c.dw, window));
  }

  // The picture path keeps the same preconditions.
  auto scaler = NewCroppedScaler({10, 10}, {5, 5}, {0, 0, 10, 10});
  base::RGBA dst(Rectangle{0, 0, 10, 10});
  // picture's bounds begin at (2, 3), so {0, 0, 5, 5} is not inside them and Scale refuses it
  // without writing.
  auto refused = scaler->Scale(dst, picture, {0, 0, 5, 5});  // starts outside the picture
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "cropped scaler rectangle mismatch");
}

// ---------------------------------------------------------------------------------------
// Refusals

TEST(Resample, InvalidScalerDimensions) {
  struct Case {
    const char* name;
    Point destination, source;
    Rectangle crop;
  } cases[] = {
      {"zero destination", {0, 10}, {5, 5}, {0, 0, 1, 1}}, {"negative source", {10, 10}, {5, -1}, {0, 0, 1, 1}},
      {"empty crop", {10, 10}, {5, 5}, {2, 2, 2, 5}},      {"crop past the right", {10, 10}, {5, 5}, {5, 0, 11, 4}},
      {"crop above", {10, 10}, {5, 5}, {0, -1, 4, 4}},
  };
  for (const auto& c : cases) {
    auto s = NewCroppedScaler(c.destination, c.source, c.crop);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error().text(), "invalid cropped scaler dimensions") << c.name;
  }
}

TEST(Resample, ScaleRectangleMismatch) {
  // Source size 10 x 8 and window {4, 4, 12, 10} inside a 20 x 20 destination. dst holds exactly
  // the window; small lacks its column 11.
  auto scaler = NewCroppedScaler({20, 20}, {10, 8}, {4, 4, 12, 10});
  ASSERT_TRUE(scaler);
  base::RGBA src(Rectangle{0, 0, 12, 10});
  base::RGBA dst(Rectangle{4, 4, 12, 10});
  base::RGBA small(Rectangle{4, 4, 11, 10});
  struct Case {
    const char* name;
    base::RGBA* dst;
    Rectangle sr;
  } cases[] = {
      {"source size differs", &dst, {0, 0, 10, 9}},
      {"source rectangle outside", &dst, {3, 0, 13, 8}},
      {"window outside destination", &small, {0, 0, 10, 8}},
  };
  for (const auto& c : cases) {
    auto r = scaler->Scale(*c.dst, src, c.sr);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text(), "cropped scaler rectangle mismatch") << c.name;
  }
  // Any 10 x 8 rectangle inside src is accepted, not only one at its origin.
  EXPECT_TRUE(scaler->Scale(dst, src, {2, 1, 12, 9}));
}

}  // namespace
}  // namespace assetutil
