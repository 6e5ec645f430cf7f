/*
 * Allocates the zero-filled, gap-free pixels of an owned raster with overflow-checked 64-bit
 * sizes: 100 by 50 pixels gives a stride of 400 and 20000 bytes.
 */
#include "internal/assetutil/image.h"

#include <limits>

namespace assetutil {

base::Result<Image> Image::make(const Rect& r, Alpha alpha) {
  Image img;
  img.alpha = alpha;
  // An empty r keeps the default rectangle and no pixels.
  if (r.empty()) return img;
  const std::int64_t w = r.width(), h = r.height();
  std::int64_t stride = 0, bytes = 0;
  if (__builtin_mul_overflow(w, std::int64_t{4}, &stride) || __builtin_mul_overflow(stride, h, &bytes) ||
      bytes > std::numeric_limits<std::ptrdiff_t>::max() / 2) {
    return base::failf("image of {}x{} pixels is too large", w, h);
  }
  img.rect = r;
  img.stride = stride;
  img.pix.assign(static_cast<std::size_t>(bytes), 0);
  return img;
}

}  // namespace assetutil
