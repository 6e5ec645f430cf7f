#pragma once
// Packing poses into pages: the smallest power-of-two page that holds a list of pose
// rectangles, placed with MaxRects and the best-short-side-fit rule.
//
// Only the sizes of the rectangles count. Pages run from 1 by 1 to 8192 by 8192; smaller
// pages are tried first, each with three orders of the poses. No state is shared.

#include <vector>

#include "internal/base/error.h"
#include "internal/base/image.h"

namespace posepack {

// The largest page side.
inline constexpr int kMaxPage = 8192;

// A packed page: its size and one placed rectangle per pose, in input order.
struct Page {
  int width = 0;
  int height = 0;
  std::vector<base::Rectangle> placed;
};

// Packs the poses. Errors: "posepack: no poses", "posepack: invalid pose size (w,h)" and
// "posepack: poses exceed 8192x8192 page".
base::Result<Page> Pack(const std::vector<base::Rectangle>& poses);

}  // namespace posepack
