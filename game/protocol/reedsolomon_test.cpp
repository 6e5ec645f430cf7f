#include "game/protocol/reedsolomon.h"

#include <gtest/gtest.h>

#include <random>

#include "internal/base/text.h"

namespace protocol {
namespace {

std::string hex(std::span<const std::uint8_t> b) { return base::hexLower(b); }

TEST(GaloisField, TablesOf0x11D) {
  EXPECT_EQ(gf::mul(2, 0x80), 0x1D);  // x^8 reduces to x^4 + x^3 + x^2 + 1
  EXPECT_EQ(gf::mul(3, 7), 9);
  for (int a = 1; a < 256; ++a)
    EXPECT_EQ(gf::mul(static_cast<std::uint8_t>(a), gf::inverse(static_cast<std::uint8_t>(a))), 1);
  EXPECT_EQ(gf::exp(0, 0), 1);
  EXPECT_EQ(gf::exp(0, 3), 0);
  EXPECT_EQ(gf::exp(2, 8), 0x1D);
}

// Parity rows computed by hand for (2, 1) and with a throwaway Python script (Vandermonde
// r^c over GF(2^8)/0x11D times the inverse of its top square) for the other shapes.
// For (2, 1): V = [1 0; 1 1; 1 2], the top square is its own inverse, row 2 = [1^2, 2] = [3 2].
TEST(ReedSolomon, ParityRowsOfSmallShapes) {
  struct Case {
    int data, parity;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {1, 2, {"01", "01"}},
      {2, 1, {"0302"}},
      {2, 2, {"0302", "0203"}},
      {3, 2, {"010101", "0f0806"}},
      {4, 3, {"1b1c1214", "1c1b1412", "12141b1c"}},
  };
  for (const auto& c : cases) {
    auto rs = ReedSolomon::make(c.data, c.parity);
    ASSERT_TRUE(rs);
    for (int r = 0; r < c.data; ++r) {
      for (int k = 0; k < c.data; ++k) EXPECT_EQ((*rs)->row(r)[k], r == k ? 1 : 0);
    }
    for (int p = 0; p < c.parity; ++p) EXPECT_EQ(hex((*rs)->row(c.data + p)), c.rows[p]) << c.data << "+" << c.parity;
  }
}

TEST(ReedSolomon, KnownParityShards) {
  // Same script: rows 010101 and 0f0806 applied to the three shards below.
  auto rs = ReedSolomon::make(3, 2);
  ASSERT_TRUE(rs);
  std::vector<std::uint8_t> d0 = {1, 2, 3, 4}, d1 = {5, 6, 7, 8}, d2 = {9, 10, 11, 0xFF}, p0(4), p1(4);
  const std::uint8_t* data[] = {d0.data(), d1.data(), d2.data()};
  std::uint8_t* parity[] = {p0.data(), p1.data()};
  (*rs)->encode(data, parity, 4);
  EXPECT_EQ(hex(p0), "0d0e0ff3");
  EXPECT_EQ(hex(p1), "11121344");
}

TEST(ReedSolomon, RejectsImpossibleShapes) {
  EXPECT_FALSE(ReedSolomon::make(0, 1));
  EXPECT_FALSE(ReedSolomon::make(2, -1));
  EXPECT_FALSE(ReedSolomon::make(200, 57));
  EXPECT_TRUE(ReedSolomon::make(5, 0));
}

// Every loss pattern of up to p shards (data or parity) is rebuilt exactly, for a range of
// shapes; more losses than parity fail.
TEST(ReedSolomon, RebuildsEveryLossPattern) {
  std::mt19937 rng(7);
  for (auto [n, p] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {5, 2}, {8, 4}, {10, 3}}) {
    auto rs = ReedSolomon::make(n, p);
    ASSERT_TRUE(rs);
    const int total = n + p;
    const std::size_t size = 33;
    std::vector<std::vector<std::uint8_t>> shards(total, std::vector<std::uint8_t>(size));
    for (int k = 0; k < n; ++k) {
      for (auto& b : shards[k]) b = static_cast<std::uint8_t>(rng());
    }
    std::vector<const std::uint8_t*> data;
    std::vector<std::uint8_t*> parity;
    for (int k = 0; k < total; ++k) (k < n ? data.push_back(shards[k].data()) : parity.push_back(shards[k].data()));
    (*rs)->encode(data, parity, size);
    for (unsigned mask = 0; mask < (1u << total); ++mask) {
      const int lost = __builtin_popcount(mask);
      auto work = shards;
      std::vector<bool> present(total);
      std::vector<std::uint8_t*> slots(total);
      for (int k = 0; k < total; ++k) {
        present[k] = !((mask >> k) & 1u);
        if (!present[k]) std::fill(work[k].begin(), work[k].end(), 0xEE);
        slots[k] = work[k].data();
      }
      auto s = (*rs)->reconstructData(slots, present, size);
      if (lost > p) {
        EXPECT_FALSE(s);
        continue;
      }
      ASSERT_TRUE(s) << n << "+" << p << " mask " << mask;
      for (int k = 0; k < n; ++k) EXPECT_EQ(work[k], shards[k]) << n << "+" << p << " mask " << mask;
    }
  }
}

// Lost data shards rebuilt for shard sizes around the vector widths (16, 32 and 64 bytes) and
// the largest snapshot shard, with few inputs and with more than 32 (several groups of
// inputs), two lost and three (a pair of rows and a single one).
TEST(ReedSolomon, RebuildsShardsOfEverySize) {
  struct Shape {
    int data, parity;
    std::vector<int> lost;
  };
  std::mt19937 rng(5);
  for (const Shape& shape : {Shape{6, 3, {1, 4}}, Shape{40, 3, {0, 20, 39}}}) {
    auto rs = ReedSolomon::make(shape.data, shape.parity);
    ASSERT_TRUE(rs);
    const int total = shape.data + shape.parity;
    for (std::size_t size : {1, 15, 17, 31, 33, 63, 64, 65, 127, 200, 1157}) {
      std::vector<std::vector<std::uint8_t>> shards(total, std::vector<std::uint8_t>(size));
      for (int k = 0; k < shape.data; ++k) {
        for (auto& b : shards[k]) b = static_cast<std::uint8_t>(rng());
      }
      std::vector<const std::uint8_t*> data;
      std::vector<std::uint8_t*> parity;
      for (int k = 0; k < total; ++k) {
        (k < shape.data ? data.push_back(shards[k].data()) : parity.push_back(shards[k].data()));
      }
      (*rs)->encode(data, parity, size);
      auto work = shards;
      std::vector<bool> present(total, true);
      for (int k : shape.lost) {
        present[k] = false;
        std::fill(work[k].begin(), work[k].end(), 0xEE);
      }
      std::vector<std::uint8_t*> slots;
      for (auto& w : work) slots.push_back(w.data());
      ASSERT_TRUE((*rs)->reconstructData(slots, present, size)) << shape.data << " " << size;
      for (int k : shape.lost) EXPECT_EQ(work[k], shards[k]) << shape.data << " " << size << " shard " << k;
    }
  }
}

// Every form of the field arithmetic the processor has makes the plain form's parity and
// rebuilds the same shards, at sizes around each form's vector width.
TEST(ReedSolomon, EveryArithmeticFormAgreesWithThePlainOne) {
  struct Restore {
    ~Restore() { useFieldKernels(bestFieldKernels()); }
  } restore;
  auto rs = ReedSolomon::make(40, 3);
  ASSERT_TRUE(rs);
  std::mt19937 rng(11);
  for (std::size_t size : {1, 15, 16, 33, 64, 65, 200, 1157}) {
    std::vector<std::vector<std::uint8_t>> shards(43, std::vector<std::uint8_t>(size));
    for (int k = 0; k < 40; ++k) {
      for (auto& b : shards[k]) b = static_cast<std::uint8_t>(rng());
    }
    auto encodeWith = [&](FieldKernels kernels) {
      useFieldKernels(kernels);
      auto out = shards;
      std::vector<const std::uint8_t*> data;
      std::vector<std::uint8_t*> parity;
      for (int k = 0; k < 43; ++k) (k < 40 ? data.push_back(out[k].data()) : parity.push_back(out[k].data()));
      (*rs)->encode(data, parity, size);
      return out;
    };
    const auto plain = encodeWith(FieldKernels::plain);
    for (auto kernels : {FieldKernels::ssse3, FieldKernels::avx2, FieldKernels::gfni}) {
      if (kernels > bestFieldKernels()) continue;
      auto work = encodeWith(kernels);
      ASSERT_EQ(work, plain) << "form " << static_cast<int>(kernels) << " size " << size;
      std::vector<bool> present(43, true);
      for (int k : {0, 20, 39}) {
        present[k] = false;
        std::fill(work[k].begin(), work[k].end(), 0xEE);
      }
      std::vector<std::uint8_t*> slots;
      for (auto& w : work) slots.push_back(w.data());
      ASSERT_TRUE((*rs)->reconstructData(slots, present, size));
      EXPECT_EQ(work, plain) << "form " << static_cast<int>(kernels) << " size " << size;
    }
  }
}

}  // namespace
}  // namespace protocol
