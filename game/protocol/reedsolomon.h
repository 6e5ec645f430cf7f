#pragma once
// The systematic Reed-Solomon erasure code of snapshot shards, over GF(2^8) with the field
// polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D) and generator 2.
//
// The encoding matrix of a shape (n data shards, p parity shards) is the (n + p) x n
// Vandermonde matrix V[r][c] = r^c, multiplied on the right by the inverse of its top n x n
// square, so that its top n rows are the identity. Parity shard i is row n + i applied byte
// by byte to the data shards. Any n shards rebuild the missing data shards; parity shards
// are never rebuilt. A codec is immutable once made and does its work on the calling
// thread, so one codec serves several threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "internal/base/error.h"

namespace protocol {

// Arithmetic of GF(2^8) under 0x11D, table-driven.
namespace gf {
std::uint8_t mul(std::uint8_t a, std::uint8_t b);
std::uint8_t inverse(std::uint8_t a);  // a must not be 0
// a raised to the power n, with 0^0 = 1 and 0^n = 0 otherwise.
std::uint8_t exp(std::uint8_t a, int n);
}  // namespace gf

// The forms of the field arithmetic, plainest first. A codec uses the best one the processor
// has; tests lower the ceiling to check each form against the plain one.
enum class FieldKernels { plain, ssse3, avx2, gfni };
FieldKernels bestFieldKernels();
// Sets the form every codec uses from now on, clamped to the best the processor has.
void useFieldKernels(FieldKernels kernels);

// An erasure codec for one shape.
class ReedSolomon {
 public:
  // A codec for n data and p parity shards: n at least 1, p at least 0, n + p at most 256.
  static base::Result<std::unique_ptr<ReedSolomon>> make(int data, int parity);

  int dataShards() const { return data_; }
  int parityShards() const { return parity_; }
  // Row r (0..n+p-1) of the encoding matrix, n coefficients.
  std::span<const std::uint8_t> row(int r) const;

  // Computes the parity shards from the data shards; every shard is `size` bytes.
  void encode(std::span<const std::uint8_t* const> data, std::span<std::uint8_t* const> parity, std::size_t size) const;

  // Rebuilds the missing data shards in place. `shards` has n + p slots of `size` bytes each
  // and `present` says which of them hold a shard; at least n must. Fails when too few shards
  // are present or the counts do not fit the shape.
  base::Status reconstructData(std::span<std::uint8_t* const> shards, const std::vector<bool>& present,
                               std::size_t size) const;

 private:
  ReedSolomon(int data, int parity, std::vector<std::uint8_t> matrix)
      : data_(data), parity_(parity), matrix_(std::move(matrix)) {}

  int data_;
  int parity_;
  std::vector<std::uint8_t> matrix_;  // (n + p) rows of n, row-major
};

}  // namespace protocol
