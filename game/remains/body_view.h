#pragma once
// Remains: the bodies a defeated player leaves behind. This file holds a body as others see
// it, the record that messages and snapshots carry, with its JSON form.

#include <cstdint>
#include <string_view>

#include "game/appearance/appearance.h"
#include "game/items/items.h"
#include "internal/base/error.h"

namespace base::json {
struct Value;
class Writer;
}  // namespace base::json

namespace remains {

// A body as others see it: identity, position, facing and look.
struct View {
  std::uint64_t ID = 0;  // 1 or more
  double X = 0;
  double Y = 0;
  std::int64_t Facing = 0;  // 0..7
  appearance::State Appearance;
  items::Outfit Outfit;

  friend bool operator==(const View&, const View&) = default;
};

// Reads a body view from a JSON object under the lenient rule; null leaves it as it is.
base::Status readValue(const base::json::Value& v, View& out, std::string_view where);
// Writes {"id", "x", "y", "facing", "appearance", "outfit"}.
void writeValue(base::json::Writer& w, const View& v);

}  // namespace remains
