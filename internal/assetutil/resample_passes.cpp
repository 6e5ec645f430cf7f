// The inner loops of the scaler, in two builds: a portable one and one for processors with
// AVX2, chosen once at start-up. A pixel's four channels travel together as one vector of
// four doubles, and each channel sees exactly the multiplications, additions and divisions,
// in the same order, that the per-channel formulas give (no fused multiply-add), so both
// builds compute the same bits.

#include <immintrin.h>

#include <atomic>
#include <cstring>

#include "internal/assetutil/resample_internal.h"

namespace assetutil {

namespace {

// ---------------------------------------------------------------------------------------
// Portable build

typedef double v4d __attribute__((vector_size(32)));

// Premultiplied bytes only need widening. Each byte b becomes b * 257, so 0 maps to 0 and 255 to
// 65535, the 16-bit scale the passes work on.
void widenPremultipliedGeneric(const std::uint8_t* src, int count, double* out) {
  const int n = count * 4;
  for (int i = 0; i < n; ++i) out[i] = double(std::uint32_t{src[i]} * 257u);
}

// Premultiplies in integers before converting. Alpha widens to a = alpha * 257 and each colour
// becomes colour * a / 255, truncated; the largest product, 255 * 65535, fits in 32 bits. For
// colour 128 at alpha 128: a = 32896 and the colour is 4210688 / 255 = 16512. Alpha 0 gives colour
// 0 whatever the colour bytes are.
void widenStraightGeneric(const std::uint8_t* src, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t a = std::uint32_t{src[i * 4 + 3]} * 257u;
    out[i * 4 + 0] = double(std::uint32_t{src[i * 4 + 0]} * a / 255u);
    out[i * 4 + 1] = double(std::uint32_t{src[i * 4 + 1]} * a / 255u);
    out[i * 4 + 2] = double(std::uint32_t{src[i * 4 + 2]} * a / 255u);
    out[i * 4 + 3] = double(a);
  }
}

// start[j] is the first source pixel of output column j, and weights holds taps weights per
// column, so the row must hold start[j] + taps pixels. The four channels are summed together tap
// by tap, then multiplied by inverse[j], and only then divided by 65535.
void horizontalPassGeneric(const double* row, const std::int32_t* start, const double* weights, const double* inverse,
                           int count, int taps, double* out) {
  for (int j = 0; j < count; ++j) {
    const double* p = row + std::ptrdiff_t{start[j]} * 4;
    const double* w = weights + std::ptrdiff_t{j} * taps;
    v4d sum = {0, 0, 0, 0};
    for (int i = 0; i < taps; ++i) {
      v4d px;
      // memcpy loads the four doubles without assuming the row is aligned for v4d.
      std::memcpy(&px, p + i * 4, sizeof px);
      sum = sum + px * w[i];
    }
    sum = sum * inverse[j] / 65535.0;
    std::memcpy(out + std::ptrdiff_t{j} * 4, &sum, sizeof sum);
  }
}

// rows[i] is the horizontally scaled row for tap i, width pixels of four doubles, and weights[i]
// is its weight. inverse applies to every pixel of this output row.
void verticalPassGeneric(const double* const* rows, const double* weights, int taps, double inverse, int width,
                         std::uint8_t* out) {
  for (int j = 0; j < width; ++j) {
    double sum[4] = {0, 0, 0, 0};
    for (int i = 0; i < taps; ++i) {
      const double* p = rows[i] + std::ptrdiff_t{j} * 4;
      for (int c = 0; c < 4; ++c) sum[c] = sum[c] + p[c] * weights[i];
    }
    // Colour is limited to alpha before normalising, so no output pixel has colour above alpha
    // even where negative weights pull alpha down.
    for (int c = 0; c < 3; ++c) {
      if (sum[c] > sum[3]) sum[c] = sum[3];
    }
    for (int c = 0; c < 4; ++c) out[j * 4 + c] = cropByte(sum[c] * inverse);
  }
}

// ---------------------------------------------------------------------------------------
// AVX2 build

#define BW_AVX2 __attribute__((target("avx2")))

// Each step takes one pixel's four bytes as an int32, zero-extends them to four 32-bit lanes and
// converts these to doubles. The values equal the portable loop's.
BW_AVX2 void widenPremultipliedAvx2(const std::uint8_t* src, int count, double* out) {
  for (int i = 0; i < count; ++i) {
    std::int32_t bytes;
    std::memcpy(&bytes, src + i * 4, 4);
    __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes));
    v = _mm_or_si128(v, _mm_slli_epi32(v, 8));  // byte * 257
    _mm256_storeu_pd(out + i * 4, _mm256_cvtepi32_pd(v));
  }
}

// Straight widening has no vector build; both tables run the portable loop.
BW_AVX2 void widenStraightAvx2(const std::uint8_t* src, int count, double* out) {
  widenStraightGeneric(src, count, out);
}

// One window column: the sum of its taps, times its inverse, over 65535.
template <int Taps>
BW_AVX2 inline __m256d columnSum(const double* p, const double* w, int taps) {
  // Only sums the taps; horizontalLoop applies the inverse and the division by 65535. With Taps
  // above 0 the count is fixed at compile time, while Taps of 0 uses the runtime taps.
  __m256d sum = _mm256_setzero_pd();
  const int n = Taps > 0 ? Taps : taps;
  for (int i = 0; i < n; ++i)
    sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_loadu_pd(p + i * 4), _mm256_broadcast_sd(w + i)));
  return sum;
}

template <int Taps>
BW_AVX2 void horizontalLoop(const double* row, const std::int32_t* start, const double* weights, const double* inverse,
                            int count, int taps, double* out) {
  const __m256d scale = _mm256_set1_pd(65535.0);
  for (int j = 0; j < count; ++j) {
    __m256d sum = columnSum<Taps>(row + std::ptrdiff_t{start[j]} * 4, weights + std::ptrdiff_t{j} * taps, taps);
    // Times the broadcast inverse, then divided by 65535, the same order as the portable loop.
    sum = _mm256_div_pd(_mm256_mul_pd(sum, _mm256_set1_pd(inverse[j])), scale);
    _mm256_storeu_pd(out + std::ptrdiff_t{j} * 4, sum);
  }
}

BW_AVX2 void horizontalPassAvx2(const double* row, const std::int32_t* start, const double* weights,
                                const double* inverse, int count, int taps, double* out) {
  // Tap counts 4, 5, 8 and 9 get loops with a fixed count; any other count goes through the
  // general loop.
  switch (taps) {
    case 4:
      return horizontalLoop<4>(row, start, weights, inverse, count, taps, out);
    case 5:
      return horizontalLoop<5>(row, start, weights, inverse, count, taps, out);
    case 8:
      return horizontalLoop<8>(row, start, weights, inverse, count, taps, out);
    case 9:
      return horizontalLoop<9>(row, start, weights, inverse, count, taps, out);
    default:
      return horizontalLoop<0>(row, start, weights, inverse, count, taps, out);
  }
}

// cropByte of sum * inverse for one pixel's channels, as 32-bit integers.
BW_AVX2 inline __m128i pixelBytes(__m256d sum, __m256d inverse) {
  // Steps: clamp colour to alpha, x = sum * inverse * 65535 + 0.5, clamp x to 65535, zero any x
  // below 1, truncate and keep the high byte. The permute copies alpha into all four lanes, so the
  // alpha lane stays alpha.
  const __m256d top = _mm256_set1_pd(65535.0);
  // Colour limited to alpha: min(alpha, c) is alpha < c ? alpha : c.
  sum = _mm256_min_pd(_mm256_permute4x64_pd(sum, 0xFF), sum);
  __m256d x = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(sum, inverse), top), _mm256_set1_pd(0.5));
  x = _mm256_min_pd(top, x);                                                // top < x ? top : x
  x = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(1.0), _CMP_GE_OQ), x);  // below 1 (or NaN) is 0
  // After the clamp, truncation gives at most 65535, and the shift by 8 keeps the high byte.
  // Traced: a value of 0.5 gives x = 32768, byte 128.
  return _mm_srli_epi32(_mm256_cvttpd_epi32(x), 8);
}

// Four pixels per step: s0 to s3 hold pixels j to j + 3 and are each summed tap by tap, in the
// same order as the portable loop.
BW_AVX2 void verticalPassAvx2(const double* const* rows, const double* weights, int taps, double inverse, int width,
                              std::uint8_t* out) {
  const __m256d inv = _mm256_set1_pd(inverse);
  int j = 0;
  for (; j + 4 <= width; j += 4) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    for (int i = 0; i < taps; ++i) {
      const double* r = rows[i] + std::ptrdiff_t{j} * 4;
      const __m256d w = _mm256_broadcast_sd(weights + i);
      s0 = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_loadu_pd(r), w));
      s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_loadu_pd(r + 4), w));
      s2 = _mm256_add_pd(s2, _mm256_mul_pd(_mm256_loadu_pd(r + 8), w));
      s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_loadu_pd(r + 12), w));
    }
    // Each pixelBytes gives four 32-bit values in 0..255. The signed pack to 16 bits, then the
    // unsigned pack to bytes, keep these values unchanged and in pixel order: 16 bytes for four
    // pixels.
    const __m128i p01 = _mm_packs_epi32(pixelBytes(s0, inv), pixelBytes(s1, inv));
    const __m128i p23 = _mm_packs_epi32(pixelBytes(s2, inv), pixelBytes(s3, inv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * 4), _mm_packus_epi16(p01, p23));
  }
  // The last width % 4 pixels go one at a time. The pack pairs the pixel with zeros, and only its
  // low four bytes are stored.
  for (; j < width; ++j) {
    __m256d s = _mm256_setzero_pd();
    for (int i = 0; i < taps; ++i) {
      s = _mm256_add_pd(
          s, _mm256_mul_pd(_mm256_loadu_pd(rows[i] + std::ptrdiff_t{j} * 4), _mm256_broadcast_sd(weights + i)));
    }
    const __m128i p = _mm_packs_epi32(pixelBytes(s, inv), _mm_setzero_si128());
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(p, p));
    std::memcpy(out + j * 4, &bytes, 4);
  }
}

// ---------------------------------------------------------------------------------------
// Choice

struct passes {
  void (*widenPremultiplied)(const std::uint8_t*, int, double*);
  void (*widenStraight)(const std::uint8_t*, int, double*);
  void (*horizontal)(const double*, const std::int32_t*, const double*, const double*, int, int, double*);
  void (*vertical)(const double* const*, const double*, int, double, int, std::uint8_t*);
};

// Two tables of the same four loops; the AVX2 one is used only where the processor reports AVX2.
constexpr passes genericPasses{widenPremultipliedGeneric, widenStraightGeneric, horizontalPassGeneric,
                               verticalPassGeneric};
constexpr passes avx2Passes{widenPremultipliedAvx2, widenStraightAvx2, horizontalPassAvx2, verticalPassAvx2};

bool haveAvx2() {
  // Asked once, on the first call; later calls reuse the answer.
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Written only by usePortablePasses. It guards no other data, only which table a call picks, so
// relaxed order suffices.
std::atomic<bool> portableOnly{false};

// Chosen on every call, so a switch made by usePortablePasses takes effect at the next pass.
const passes& active() {
  return !portableOnly.load(std::memory_order_relaxed) && haveAvx2() ? avx2Passes : genericPasses;
}

}  // namespace

// Returns true only when AVX2 loops are now in use: portable is false and the processor has AVX2.
bool usePortablePasses(bool portable) {
  portableOnly.store(portable, std::memory_order_relaxed);
  return !portable && haveAvx2();
}

// Each entry point forwards to the table that is active at the moment of the call.
void widenPremultiplied(const std::uint8_t* src, int count, double* out) {
  active().widenPremultiplied(src, count, out);
}
void widenStraight(const std::uint8_t* src, int count, double* out) { active().widenStraight(src, count, out); }
void horizontalPass(const double* row, const std::int32_t* start, const double* weights, const double* inverse,
                    int count, int taps, double* out) {
  active().horizontal(row, start, weights, inverse, count, taps, out);
}
void verticalPass(const double* const* rows, const double* weights, int taps, double inverse, int width,
                  std::uint8_t* out) {
  active().vertical(rows, weights, taps, inverse, width, out);
}

}  // namespace assetutil
