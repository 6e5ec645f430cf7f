#include "game/protocol/reedsolomon.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace protocol {
namespace {

// Log, exponent and full multiplication tables of the field, made once.
struct Tables {
  std::array<std::uint8_t, 256> log{};
  std::array<std::uint8_t, 510> exp{};
  std::array<std::array<std::uint8_t, 256>, 256> mul{};
  // Multiplication by c as the 8 x 8 bit matrix of the vector affine instruction: byte 7 - i
  // of word c holds the bits of x that make up bit i of c * x.
  std::array<std::uint64_t, 256> matrix{};
  // c times each low nibble and each high nibble (x << 4), for the byte-shuffle forms.
  struct Nibbles {
    alignas(16) std::array<std::uint8_t, 16> lo;
    alignas(16) std::array<std::uint8_t, 16> hi;
  };
  std::array<Nibbles, 256> nibbles{};

  Tables() {
    unsigned x = 1;
    for (int k = 0; k < 255; ++k) {
      exp[k] = static_cast<std::uint8_t>(x);
      exp[k + 255] = static_cast<std::uint8_t>(x);
      log[x] = static_cast<std::uint8_t>(k);
      x <<= 1;
      if (x & 0x100) x ^= 0x11D;
    }
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        mul[a][b] = (a == 0 || b == 0) ? 0 : exp[log[a] + log[b]];
      }
    }
    for (int c = 0; c < 256; ++c) {
      std::uint64_t m = 0;
      for (int i = 0; i < 8; ++i) {
        std::uint64_t bits = 0;
        for (int j = 0; j < 8; ++j) bits |= std::uint64_t{(mul[c][1u << j] >> i) & 1u} << j;
        m |= bits << (8 * (7 - i));
      }
      matrix[c] = m;
      for (int k = 0; k < 16; ++k) {
        nibbles[c].lo[k] = mul[c][k];
        nibbles[c].hi[k] = mul[c][k << 4];
      }
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// out[i] ^= c * in[i] for every byte. The vector forms look each byte's two nibbles up in
// 16-entry tables of c times the nibble (from the multiplication table) with a byte shuffle;
// the plain form reads the multiplication table's row of c.
void mulAddPlain(std::uint8_t c, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  const std::uint8_t* m = tables().mul[c].data();
  for (std::size_t i = 0; i < size; ++i) out[i] ^= m[in[i]];
}

#if defined(__x86_64__)
// A 16-byte table in both halves of a 256-bit register.
__attribute__((target("avx2"))) inline __m256i broadcastTable(const std::array<std::uint8_t, 16>& t) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(t.data())));
}

__attribute__((target("avx2"))) void mulAddAVX2(std::uint8_t c, const std::uint8_t* in, std::uint8_t* out,
                                                std::size_t size) {
  const __m256i tlo = broadcastTable(tables().nibbles[c].lo);
  const __m256i thi = broadcastTable(tables().nibbles[c].hi);
  const __m256i mask = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i l = _mm256_shuffle_epi8(tlo, _mm256_and_si256(x, mask));
    const __m256i h = _mm256_shuffle_epi8(thi, _mm256_and_si256(_mm256_srli_epi64(x, 4), mask));
    __m256i* o = reinterpret_cast<__m256i*>(out + i);
    _mm256_storeu_si256(o, _mm256_xor_si256(_mm256_loadu_si256(o), _mm256_xor_si256(l, h)));
  }
  if (i < size) mulAddPlain(c, in + i, out + i, size - i);
}

// Two products of one input at once: out0[i] ^= c0 * in[i] and out1[i] ^= c1 * in[i], each
// input byte read and split into nibbles once.
__attribute__((target("avx2"))) void mulAdd2AVX2(std::uint8_t c0, std::uint8_t c1, const std::uint8_t* in,
                                                 std::uint8_t* out0, std::uint8_t* out1, std::size_t size) {
  const auto& n0 = tables().nibbles[c0];
  const auto& n1 = tables().nibbles[c1];
  const __m256i tlo0 = broadcastTable(n0.lo), thi0 = broadcastTable(n0.hi);
  const __m256i tlo1 = broadcastTable(n1.lo), thi1 = broadcastTable(n1.hi);
  const __m256i mask = _mm256_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i l = _mm256_and_si256(x, mask);
    const __m256i h = _mm256_and_si256(_mm256_srli_epi64(x, 4), mask);
    __m256i* o0 = reinterpret_cast<__m256i*>(out0 + i);
    __m256i* o1 = reinterpret_cast<__m256i*>(out1 + i);
    const __m256i p0 = _mm256_xor_si256(_mm256_shuffle_epi8(tlo0, l), _mm256_shuffle_epi8(thi0, h));
    const __m256i p1 = _mm256_xor_si256(_mm256_shuffle_epi8(tlo1, l), _mm256_shuffle_epi8(thi1, h));
    _mm256_storeu_si256(o0, _mm256_xor_si256(_mm256_loadu_si256(o0), p0));
    _mm256_storeu_si256(o1, _mm256_xor_si256(_mm256_loadu_si256(o1), p1));
  }
  if (i < size) {
    mulAddPlain(c0, in + i, out0 + i, size - i);
    mulAddPlain(c1, in + i, out1 + i, size - i);
  }
}

// The sums out0 ^= c0[0] in[0] + c0[1] in[1] + ... and out1 likewise with c1, over the same
// inputs, with the affine instruction: each 64-byte block of both sums stays in registers
// while every input adds to it, so the sums are loaded and stored once per block instead of
// once per input. Inputs are taken in groups whose bit matrices are made beforehand.
__attribute__((target("avx512f,avx512bw,gfni"))) void sum2GFNI(const std::uint8_t* c0, const std::uint8_t* c1,
                                                               const std::uint8_t* const* in, std::size_t count,
                                                               std::uint8_t* out0, std::uint8_t* out1,
                                                               std::size_t size) {
  constexpr std::size_t group = 32;
  const auto& t = tables();
  for (std::size_t first = 0; first < count; first += group) {
    const std::size_t n = std::min(group, count - first);
    std::uint64_t m0[group], m1[group];
    for (std::size_t j = 0; j < n; ++j) {
      m0[j] = t.matrix[c0[first + j]];
      m1[j] = t.matrix[c1[first + j]];
    }
    for (std::size_t i = 0; i < size; i += 64) {
      const std::size_t bytes = std::min<std::size_t>(64, size - i);
      const __mmask64 k = bytes == 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
      __m512i a0 = _mm512_maskz_loadu_epi8(k, out0 + i);
      __m512i a1 = _mm512_maskz_loadu_epi8(k, out1 + i);
      for (std::size_t j = 0; j < n; ++j) {
        const __m512i x = _mm512_maskz_loadu_epi8(k, in[first + j] + i);
        a0 = _mm512_xor_si512(a0, _mm512_gf2p8affine_epi64_epi8(x, _mm512_set1_epi64(static_cast<long long>(m0[j])), 0));
        a1 = _mm512_xor_si512(a1, _mm512_gf2p8affine_epi64_epi8(x, _mm512_set1_epi64(static_cast<long long>(m1[j])), 0));
      }
      _mm512_mask_storeu_epi8(out0 + i, k, a0);
      _mm512_mask_storeu_epi8(out1 + i, k, a1);
    }
  }
}

__attribute__((target("ssse3"))) void mulAddSSSE3(std::uint8_t c, const std::uint8_t* in, std::uint8_t* out,
                                                  std::size_t size) {
  const __m128i tlo = _mm_load_si128(reinterpret_cast<const __m128i*>(tables().nibbles[c].lo.data()));
  const __m128i thi = _mm_load_si128(reinterpret_cast<const __m128i*>(tables().nibbles[c].hi.data()));
  const __m128i mask = _mm_set1_epi8(0x0F);
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i l = _mm_shuffle_epi8(tlo, _mm_and_si128(x, mask));
    const __m128i h = _mm_shuffle_epi8(thi, _mm_and_si128(_mm_srli_epi64(x, 4), mask));
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(o, _mm_xor_si128(_mm_loadu_si128(o), _mm_xor_si128(l, h)));
  }
  if (i < size) mulAddPlain(c, in + i, out + i, size - i);
}
#endif

FieldKernels detectKernels() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("gfni") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    return FieldKernels::gfni;
  }
  if (__builtin_cpu_supports("avx2")) return FieldKernels::avx2;
  if (__builtin_cpu_supports("ssse3")) return FieldKernels::ssse3;
#endif
  return FieldKernels::plain;
}

std::atomic<FieldKernels>& kernelsInUse() {
  static std::atomic<FieldKernels> kernels{bestFieldKernels()};
  return kernels;
}

FieldKernels kernels() { return kernelsInUse().load(std::memory_order_relaxed); }

void mulAdd(std::uint8_t c, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  if (c == 0) return;
  if (c == 1) {
    for (std::size_t i = 0; i < size; ++i) out[i] ^= in[i];
    return;
  }
#if defined(__x86_64__)
  switch (kernels()) {
    case FieldKernels::gfni:
    case FieldKernels::avx2:
      mulAddAVX2(c, in, out, size);
      return;
    case FieldKernels::ssse3:
      mulAddSSSE3(c, in, out, size);
      return;
    case FieldKernels::plain:
      break;
  }
#endif
  mulAddPlain(c, in, out, size);
}

// Both products of mulAdd2AVX2 where the machine has AVX2 (a zero or one coefficient is an
// ordinary row of the table there), else two calls of mulAdd.
void mulAdd2(std::uint8_t c0, std::uint8_t c1, const std::uint8_t* in, std::uint8_t* out0, std::uint8_t* out1,
             std::size_t size) {
#if defined(__x86_64__)
  if (kernels() >= FieldKernels::avx2) {
    mulAdd2AVX2(c0, c1, in, out0, out1, size);
    return;
  }
#endif
  mulAdd(c0, in, out0, size);
  mulAdd(c1, in, out1, size);
}

// out0 ^= c0[0] in[0] + ... and out1 ^= c1[0] in[0] + ... over the inputs: sum2GFNI where the
// machine has the affine instruction with 512-bit vectors, else mulAdd2 for each input.
void sumInto2(const std::uint8_t* c0, const std::uint8_t* c1, std::span<const std::uint8_t* const> in,
              std::uint8_t* out0, std::uint8_t* out1, std::size_t size) {
#if defined(__x86_64__)
  if (kernels() == FieldKernels::gfni) {
    sum2GFNI(c0, c1, in.data(), in.size(), out0, out1, size);
    return;
  }
#endif
  for (std::size_t j = 0; j < in.size(); ++j) mulAdd2(c0[j], c1[j], in[j], out0, out1, size);
}

// Inverts a k x k matrix (row-major) in place by Gauss-Jordan elimination; false when it is
// singular. Rows with a zero in the pivot column are skipped, which keeps the mostly-identity
// matrices of a rebuild cheap.
bool invert(std::vector<std::uint8_t>& a, int k) {
  const auto& t = tables();
  const std::size_t w = 2 * static_cast<std::size_t>(k);
  std::vector<std::uint8_t> m(static_cast<std::size_t>(k) * w, 0);
  for (int r = 0; r < k; ++r) {
    std::memcpy(&m[r * w], &a[static_cast<std::size_t>(r) * k], static_cast<std::size_t>(k));
    m[r * w + k + r] = 1;
  }
  for (int c = 0; c < k; ++c) {
    int pivot = c;
    while (pivot < k && m[pivot * w + c] == 0) ++pivot;
    if (pivot == k) return false;
    if (pivot != c) {
      for (std::size_t j = 0; j < w; ++j) std::swap(m[c * w + j], m[pivot * w + j]);
    }
    std::uint8_t* prow = &m[c * w];
    if (prow[c] != 1) {
      const auto& scale = t.mul[gf::inverse(prow[c])];
      for (std::size_t j = 0; j < w; ++j) prow[j] = scale[prow[j]];
    }
    for (int r = 0; r < k; ++r) {
      if (r == c) continue;
      std::uint8_t f = m[r * w + c];
      if (f == 0) continue;
      const auto& scale = t.mul[f];
      std::uint8_t* row = &m[r * w];
      for (std::size_t j = 0; j < w; ++j) row[j] ^= scale[prow[j]];
    }
  }
  for (int r = 0; r < k; ++r) {
    std::memcpy(&a[static_cast<std::size_t>(r) * k], &m[r * w + k], static_cast<std::size_t>(k));
  }
  return true;
}

}  // namespace

FieldKernels bestFieldKernels() {
  static const FieldKernels best = detectKernels();
  return best;
}

void useFieldKernels(FieldKernels kernels) {
  kernelsInUse().store(std::min(kernels, bestFieldKernels()), std::memory_order_relaxed);
}

namespace gf {
std::uint8_t mul(std::uint8_t a, std::uint8_t b) { return tables().mul[a][b]; }
std::uint8_t inverse(std::uint8_t a) {
  const auto& t = tables();
  return t.exp[255 - t.log[a]];
}
std::uint8_t exp(std::uint8_t a, int n) {
  if (n == 0) return 1;
  if (a == 0) return 0;
  const auto& t = tables();
  return t.exp[(t.log[a] * n) % 255];
}
}  // namespace gf

base::Result<std::unique_ptr<ReedSolomon>> ReedSolomon::make(int data, int parity) {
  if (data < 1 || parity < 0 || data + parity > 256) {
    return base::failf("invalid shard count (data {}, parity {})", data, parity);
  }
  const int total = data + parity;
  const auto n = static_cast<std::size_t>(data);
  std::vector<std::uint8_t> vandermonde(static_cast<std::size_t>(total) * n);
  for (int r = 0; r < total; ++r) {
    for (int c = 0; c < data; ++c) vandermonde[r * n + c] = gf::exp(static_cast<std::uint8_t>(r), c);
  }
  std::vector<std::uint8_t> top(vandermonde.begin(), vandermonde.begin() + static_cast<std::ptrdiff_t>(n * n));
  if (!invert(top, data)) return base::failf("invalid shard count (data {}, parity {})", data, parity);
  std::vector<std::uint8_t> matrix(static_cast<std::size_t>(total) * n, 0);
  for (int r = 0; r < total; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      std::uint8_t v = 0;
      for (std::size_t k = 0; k < n; ++k) v ^= gf::mul(vandermonde[r * n + k], top[k * n + c]);
      matrix[r * n + c] = v;
    }
  }
  return std::unique_ptr<ReedSolomon>(new ReedSolomon(data, parity, std::move(matrix)));
}

std::span<const std::uint8_t> ReedSolomon::row(int r) const {
  const auto n = static_cast<std::size_t>(data_);
  return std::span<const std::uint8_t>(matrix_).subspan(static_cast<std::size_t>(r) * n, n);
}

void ReedSolomon::encode(std::span<const std::uint8_t* const> data, std::span<std::uint8_t* const> parity,
                         std::size_t size) const {
  for (int p = 0; p < parity_ && static_cast<std::size_t>(p) < parity.size(); ++p) {
    std::uint8_t* out = parity[p];
    std::memset(out, 0, size);
    auto coefficients = row(data_ + p);
    for (int d = 0; d < data_ && static_cast<std::size_t>(d) < data.size(); ++d) {
      mulAdd(coefficients[d], data[d], out, size);
    }
  }
}

base::Status ReedSolomon::reconstructData(std::span<std::uint8_t* const> shards, const std::vector<bool>& present,
                                          std::size_t size) const {
  const int total = data_ + parity_;
  if (shards.size() != static_cast<std::size_t>(total) || present.size() != shards.size()) {
    return base::fail(base::Error("wrong number of shards"));
  }
  // The k missing data shards and the first k parity shards present. Together with the data
  // shards present they are the first n shards present, so the result is the one any n
  // shards give: the code is MDS, the solution unique.
  std::vector<int> missing;
  std::vector<int> parityRows;
  for (int i = 0; i < data_; ++i) {
    if (!present[i]) missing.push_back(i);
  }
  if (missing.empty()) return {};
  for (int i = data_; i < total && parityRows.size() < missing.size(); ++i) {
    if (present[i]) parityRows.push_back(i);
  }
  const std::size_t k = missing.size();
  if (parityRows.size() < k) return base::fail(base::Error("too few shards"));

  // Each parity row p gives sum over the missing m of A[p][m] d[m] = parity[p] + sum over the
  // data present j of A[p][j] d[j] (addition is subtraction in the field). Solve that k x k
  // system: B[r][c] = A[parityRows[r]][missing[c]].
  std::vector<std::uint8_t> b(k * k);
  for (std::size_t r = 0; r < k; ++r) {
    auto coefficients = row(parityRows[r]);
    for (std::size_t c = 0; c < k; ++c) b[r * k + c] = coefficients[static_cast<std::size_t>(missing[c])];
  }
  if (!invert(b, static_cast<int>(k))) return base::fail(base::Error("too few shards"));
  std::vector<std::uint8_t> sums(k * size);
  for (std::size_t r = 0; r < k; ++r) std::memcpy(&sums[r * size], shards[parityRows[r]], size);
  // The sums two rows at a time, each data shard read once for both. (A shape has at most
  // 256 shards, so the lists of inputs and coefficients fit on the stack.)
  std::array<const std::uint8_t*, 256> inputs;
  std::array<std::uint8_t, 256> first, second;  // the two rows' coefficients of the inputs
  std::size_t count = 0;
  for (int j = 0; j < data_; ++j) {
    if (present[j]) inputs[count++] = shards[j];
  }
  std::size_t rows = 0;
  for (; rows + 2 <= k; rows += 2) {
    auto firstRow = row(parityRows[rows]);
    auto secondRow = row(parityRows[rows + 1]);
    for (std::size_t j = 0, in = 0; j < static_cast<std::size_t>(data_); ++j) {
      if (!present[j]) continue;
      first[in] = firstRow[j];
      second[in++] = secondRow[j];
    }
    sumInto2(first.data(), second.data(), std::span(inputs).first(count), &sums[rows * size],
             &sums[(rows + 1) * size], size);
  }
  for (; rows < k; ++rows) {
    std::uint8_t* sum = &sums[rows * size];
    auto coefficients = row(parityRows[rows]);
    for (int j = 0; j < data_; ++j) {
      if (present[j]) mulAdd(coefficients[static_cast<std::size_t>(j)], shards[j], sum, size);
    }
  }
  // The missing shards, B's inverse applied to the sums: two at a time like the sums.
  std::array<const std::uint8_t*, 256> sumRows;
  for (std::size_t r = 0; r < k; ++r) sumRows[r] = &sums[r * size];
  std::size_t c = 0;
  for (; c + 2 <= k; c += 2) {
    std::uint8_t* out0 = shards[missing[c]];
    std::uint8_t* out1 = shards[missing[c + 1]];
    std::memset(out0, 0, size);
    std::memset(out1, 0, size);
    sumInto2(&b[c * k], &b[(c + 1) * k], std::span(sumRows).first(k), out0, out1, size);
  }
  for (; c < k; ++c) {
    std::uint8_t* out = shards[missing[c]];
    std::memset(out, 0, size);
    for (std::size_t r = 0; r < k; ++r) mulAdd(b[c * k + r], &sums[r * size], out, size);
  }
  return {};
}

}  // namespace protocol
