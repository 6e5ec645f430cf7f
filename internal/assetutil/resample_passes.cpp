// The inner loops of the scaler. A pixel's four channels travel together as one vector of
// four doubles; each channel sees exactly the multiplications and additions, in the same
// order, that the per-channel formulas give, so the vector code computes the same bits on
// every processor. Where the processor has AVX2 the loops run on 256-bit registers.

#include <cstring>

#include "internal/assetutil/resample_internal.h"

namespace assetutil {

namespace {

typedef double v4d __attribute__((vector_size(32)));
typedef long long v4l __attribute__((vector_size(32)));
typedef int v4i __attribute__((vector_size(16)));

}  // namespace

// Unaligned vector loads and stores. Macros rather than helper functions: a helper would be
// compiled for the baseline processor, and calling it from an AVX2 clone with vector
// arguments would mix two calling conventions.
#define BW_LOAD(v, p) std::memcpy(&(v), (p), sizeof(v4d))
#define BW_STORE(p, v) std::memcpy((p), &(v), sizeof(v4d))

#define BW_CLONES __attribute__((target_clones("avx2", "default")))

BW_CLONES void widenPremultiplied(const std::uint8_t* src, int count, double* out) {
  const int n = count * 4;
  for (int i = 0; i < n; ++i) out[i] = double(std::uint32_t{src[i]} * 257u);
}

BW_CLONES void widenStraight(const std::uint8_t* src, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t a = std::uint32_t{src[i * 4 + 3]} * 257u;
    out[i * 4 + 0] = double(std::uint32_t{src[i * 4 + 0]} * a / 255u);
    out[i * 4 + 1] = double(std::uint32_t{src[i * 4 + 1]} * a / 255u);
    out[i * 4 + 2] = double(std::uint32_t{src[i * 4 + 2]} * a / 255u);
    out[i * 4 + 3] = double(a);
  }
}

BW_CLONES void horizontalPass(const double* row, const std::int32_t* start, const double* weights,
                              const double* inverse, int count, int taps, double* out) {
  for (int j = 0; j < count; ++j) {
    const double* p = row + std::ptrdiff_t{start[j]} * 4;
    const double* w = weights + std::ptrdiff_t{j} * taps;
    v4d sum = {0, 0, 0, 0};
    for (int i = 0; i < taps; ++i) {
      v4d px;
      BW_LOAD(px, p + i * 4);
      sum = sum + px * w[i];
    }
    sum = sum * inverse[j] / 65535.0;
    BW_STORE(out + std::ptrdiff_t{j} * 4, sum);
  }
}

BW_CLONES void verticalPass(const double* const* rows, const double* weights, int taps, double inverse, int width,
                            std::uint8_t* out) {
  const v4d zero = {0, 0, 0, 0};
  const v4d top = {65535, 65535, 65535, 65535};
  for (int j = 0; j < width; ++j) {
    v4d sum = zero;
    for (int i = 0; i < taps; ++i) {
      v4d px;
      BW_LOAD(px, rows[i] + std::ptrdiff_t{j} * 4);
      sum = sum + px * weights[i];
    }
    // Colour is limited to alpha; lane 3 compares alpha with itself and keeps it.
    const v4d alpha = __builtin_shuffle(sum, v4l{3, 3, 3, 3});
    sum = sum > alpha ? alpha : sum;
    // cropByte: clamp before converting so that every value converts defined (NaN to 0).
    v4d x = sum * inverse * 65535.0 + 0.5;
    x = x > top ? top : x;
    x = x >= 1 ? x : zero;
    const v4i bytes = __builtin_convertvector(x, v4i) >> 8;
    out[j * 4 + 0] = static_cast<std::uint8_t>(bytes[0]);
    out[j * 4 + 1] = static_cast<std::uint8_t>(bytes[1]);
    out[j * 4 + 2] = static_cast<std::uint8_t>(bytes[2]);
    out[j * 4 + 3] = static_cast<std::uint8_t>(bytes[3]);
  }
}

}  // namespace assetutil
