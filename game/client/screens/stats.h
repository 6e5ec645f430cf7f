#pragma once
// The Stats window's four lines: GPU image memory, frame rate, frame time and draw rate,
// each with its tooltip.

#include <array>
#include <cstdint>
#include <string>

#include "game/client/core/frame_stats.h"

namespace client {

// The four lines of the Stats window and their tooltips.
struct statsText {
  std::array<std::string, 4> lines;
  std::array<std::string, 4> tooltips;
};

// The lines for an estimate of the bytes held by GPU images, the intervals between drawn
// frames and the durations of the draw.
statsText statsLines(std::int64_t imageBytes, frameStats& frames, frameStats& draws);

}  // namespace client
