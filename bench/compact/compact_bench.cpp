// Compact textures on the processor: encoding and decoding a 2048 x 2048 RGBA picture, with a
// plain copy of the same RGBA picture in the same run as the floor. Rates are megapixels per
// second; at the end the run prints the three rates side by side.

#include <benchmark/benchmark.h>

#include "bench/support/summary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "internal/compacttex/compacttex.h"

namespace {

constexpr int side = 2048;
// Kept as a double so the rate product in report stays in floating point: 2048 * 2048 = 4,194,304
// pixels per iteration, times thousands of iterations.
constexpr double pixels = double{side} * side;

// A photographic picture: smooth light and colour with grain, a soft-edged transparent corner.
const base::NRGBA& picture() {
  static const base::NRGBA img = [] {
    base::NRGBA i(base::Rectangle{0, 0, side, side});
    // A fixed seed makes the grain, and so the encoder's input, the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> grain(-6, 6);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const double u = x / double{side}, v = y / double{side};
        const double light = 0.55 + 0.35 * std::sin(7.1 * u + 3.7 * v) * std::cos(5.3 * v);
        // Grain is added before clamping to 0..255 and narrowing, so 253 + 5 becomes 255 instead
        // of wrapping to 2.
        auto ch = [&](double c) { return static_cast<std::uint8_t>(std::clamp(c + grain(rng), 0.0, 255.0)); };
        std::uint8_t* p = &i.Pix[i.PixOffset(x, y)];
        p[0] = ch(255 * light * (0.6 + 0.4 * std::sin(9 * u)));
        p[1] = ch(255 * light * (0.7 + 0.3 * std::cos(8 * v + u)));
        p[2] = ch(255 * light * (0.5 + 0.5 * std::sin(4 * u * v + 1)));
        const double d = std::hypot(u, v);
        // Alpha follows the distance from the top-left corner in unit coordinates: under 0.2 fully
        // transparent, 0.2 to 0.3 a linear ramp (d = 0.25 gives 127), beyond that opaque.
        p[3] = d < 0.2 ? 0 : d < 0.3 ? static_cast<std::uint8_t>((d - 0.2) * 2550) : 255;
      }
    }
    return i;
  }();
  return img;
}

void report(benchmark::State& state) {
  // As a rate counter, the total megapixels are divided by the measured time, giving megapixels
  // per second.
  state.counters["MP/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  // Four bytes per pixel, so each iteration counts 16,777,216 bytes; the int64 cast comes first so
  // the product is not formed in int.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 4);
}

void BM_Encode(benchmark::State& state) {
  const base::NRGBA& img = picture();
  for (auto _ : state) {
    compacttex::Source s = compacttex::Encode(img);
    benchmark::DoNotOptimize(s.Pixels.Pix.data());
  }
  report(state);
}

void BM_Decode(benchmark::State& state) {
  // Encoded once, before the loop, so only the decode is timed.
  const compacttex::Source src = compacttex::Encode(picture());
  base::NRGBA dst(base::Rectangle{0, 0, side, side});
  for (auto _ : state) {
    src.CopyNRGBA(dst, dst.Bounds(), {0, 0});
    benchmark::DoNotOptimize(dst.Pix.data());
    // ClobberMemory makes the decoded writes count as observed, so the compiler cannot drop them.
    benchmark::ClobberMemory();
  }
  report(state);
}

void BM_CopyRGBA(benchmark::State& state) {
  const base::NRGBA& img = picture();
  base::NRGBA dst(base::Rectangle{0, 0, side, side});
  for (auto _ : state) {
    std::memcpy(dst.Pix.data(), img.Pix.data(), img.Pix.size());
    benchmark::DoNotOptimize(dst.Pix.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyRGBA)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Builds the picture up front so no benchmark times its generation.
  picture();
  benchsupport::SummaryReporter reporter(benchmark::ConsoleReporter::OO_None);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // UseRealTime adds "/real_time" to each run's name; an absent run or counter reads as 0.
  const double encode = reporter.counters["BM_Encode/real_time"]["MP/s"],
               decode = reporter.counters["BM_Decode/real_time"]["MP/s"],
               copy = reporter.counters["BM_CopyRGBA/real_time"]["MP/s"];
  // Skips the summary if any run was filtered out, which also avoids dividing by zero.
  if (encode > 0 && decode > 0 && copy > 0) {
    std::printf("\n2048 x 2048 RGBA, megapixels per second: encode %.1f, decode %.1f, plain RGBA copy %.1f\n", encode,
                decode, copy);
    std::printf("copy / encode %.1f, copy / decode %.1f\n", copy / encode, copy / decode);
  }
  return 0;
}
