#pragma once
// Helpers shared by the files of this package only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace items {

// The index 0..5 of a garment slot name, or none.
std::optional<std::size_t> garmentSlotIndex(std::string_view slot);
// The outfitter's colour for a garment kind, or empty for other kinds.
std::string_view defaultColor(std::string_view kind);
// a + b, or none when the sum would not fit in 64 bits.
inline std::optional<std::uint64_t> checkedAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

}  // namespace items
