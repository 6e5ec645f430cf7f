// Catmull-Rom scaling of a 2048 x 2048 picture down to 1024 x 1024 and up to 3072 x 3072,
// with this client's scaler and with stb_image_resize (Catmull-Rom, premultiplied alpha,
// clamped edges, linear colour) in the same run. At the end the run prints each pair of
// times and stb's time divided by ours.

#include <benchmark/benchmark.h>

#include <stb/stb_image_resize.h>
#include "bench/support/summary.h"

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "internal/assetutil/resample.h"

namespace {

constexpr int sourceSide = 2048;

// Built once on first use from a fixed seed, so every benchmark and every run scales the same
// pixels. About a quarter of the pixels (a first draw below 64) get a random alpha and the rest
// are opaque. Colour is multiplied by alpha to match stb's premultiplied flag: alpha 128 and
// colour 200 store 200 * 128 / 255 = 100.
const base::RGBA& sourcePicture() {
  static const base::RGBA img = [] {
    base::RGBA i(base::Rectangle{0, 0, sourceSide, sourceSide});
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t p = 0; p < i.Pix.size(); p += 4) {
      // A second draw is taken only when the first is below 64, so the order of draws fixes the
      // whole picture.
      const int a = byte(rng) < 64 ? byte(rng) : 255;
      for (int c = 0; c < 3; ++c) i.Pix[p + c] = static_cast<std::uint8_t>(byte(rng) * a / 255);
      i.Pix[p + 3] = static_cast<std::uint8_t>(a);
    }
    return i;
  }();
  return img;
}

void BM_Resample(benchmark::State& state) {
  // The target side: 1024 halves the 2048 source, and 3072 enlarges it by 1.5.
  const int side = static_cast<int>(state.range(0));
  const base::RGBA& src = sourcePicture();
  for (auto _ : state) {
    // A new raster comes back on each call, so its allocation is inside the timed loop.
    auto out = assetutil::Resample(src, src.Rect, {side, side});
    benchmark::DoNotOptimize(out->Pix.data());
  }
}

// Like stb_image_resize's call: the weights worked out per call, the result written into an
// existing raster.
void BM_Scaler(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const base::RGBA& src = sourcePicture();
  base::RGBA dst(base::Rectangle{0, 0, side, side});
  for (auto _ : state) {
    // Making the scaler inside the loop puts the weight computation in every timed call, as stb
    // does.
    auto scaler = *assetutil::NewCroppedScaler({side, side}, {sourceSide, sourceSide}, {0, 0, side, side});
    auto ok = scaler.Scale(dst, src, src.Rect);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(dst.Pix.data());
  }
}

// The clip case: one scaler made up front and reused, writing into an existing raster.
void BM_CroppedScalerReused(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const base::RGBA& src = sourcePicture();
  // Only Scale is timed here, because the weights are worked out once before the loop.
  auto scaler = *assetutil::NewCroppedScaler({side, side}, {sourceSide, sourceSide}, {0, 0, side, side});
  base::RGBA dst(base::Rectangle{0, 0, side, side});
  for (auto _ : state) {
    auto ok = scaler.Scale(dst, src, src.Rect);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(dst.Pix.data());
  }
}

void BM_Stb(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const base::RGBA& src = sourcePicture();
  std::vector<unsigned char> out(static_cast<std::size_t>(side) * side * 4);
  for (auto _ : state) {
    // Rows are read with the source's own stride and written tightly as side * 4 bytes. There are
    // four channels, and channel 3 is alpha.
    int ok = stbir_resize_uint8_generic(src.Pix.data(), sourceSide, sourceSide, src.Stride, out.data(), side, side,
                                        side * 4, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                                        STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
}

// stb_image_resize writing into a new raster each call, as Resample does.
void BM_StbNewOutput(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const base::RGBA& src = sourcePicture();
  for (auto _ : state) {
    // The vector is allocated and zero-filled on every iteration, so both costs count, as with
    // Resample's new raster.
    std::vector<unsigned char> out(static_cast<std::size_t>(side) * side * 4);
    int ok = stbir_resize_uint8_generic(src.Pix.data(), sourceSide, sourceSide, src.Stride, out.data(), side, side,
                                        side * 4, 4, 3, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                                        STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
  }
}

// Registration gives names such as "BM_Scaler/1024", which main looks up by name with the argument
// appended.
BENCHMARK(BM_Scaler)->Arg(1024)->Arg(3072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resample)->Arg(1024)->Arg(3072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CroppedScalerReused)->Arg(1024)->Arg(3072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stb)->Arg(1024)->Arg(3072)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbNewOutput)->Arg(1024)->Arg(3072)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The reporter keeps each run's time keyed by that name, for the comparison printed after the
  // runs.
  benchsupport::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n2048x2048 RGBA, Catmull-Rom, one core; ratio = stb time / ours (above 1: faster than stb)\n");
  // These strings must match the Arg values registered above, or no pair is found.
  for (const char* side : {"1024", "3072"}) {
    std::printf("to %sx%s:\n", side, side);
    const struct {
      const char* ours;
      const char* stb;
      const char* label;
    } pairs[] = {{"BM_Scaler/", "BM_Stb/", "into an existing raster, weights made per call"},
                 {"BM_CroppedScalerReused/", "BM_Stb/", "into an existing raster, our scaler reused"},
                 {"BM_Resample/", "BM_StbNewOutput/", "into a new raster"}};
    for (const auto& p : pairs) {
      const std::string ours = std::string(p.ours) + side, stb = std::string(p.stb) + side;
      // A pair is skipped when a benchmark filter left out either side.
      if (!reporter.times.count(ours) || !reporter.times.count(stb)) continue;
      // The ratio is stb's time over ours. For example, stb at 30 ms and ours at 20 ms give 1.50,
      // meaning ours is faster.
      std::printf("  %-48s ours %8.2f ms  stb %8.2f ms  ratio %.2f\n", p.label, reporter.times[ours],
                  reporter.times[stb], reporter.times[stb] / reporter.times[ours]);
    }
  }
  return 0;
}
