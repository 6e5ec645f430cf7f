#pragma once
// Catmull-Rom scaling of artwork on the CPU.
//
// `Resample` scales a region of a picture to a new size in one go. `CroppedScaler` computes
// only a window of a scaled picture, byte for byte what scaling the whole picture and then
// cutting the window out would give; the client builds one per animation clip and scales
// each frame's crop window with it. Both run the same two passes: a horizontal pass over
// the source rows the window needs, then a vertical pass into the window, with the weights
// of each axis worked out once when the scaler is made.
//
// Sources are premultiplied or straight RGBA rasters, or any picture of internal/base
// (compact textures, pose atlases, grey rasters), which gives the same bytes as the same
// pixels in a raster would; results are premultiplied RGBA. A scaler keeps working memory
// and serves one thread at a time; Resample keeps nothing.

#include <memory>

#include "internal/assetutil/image.h"
#include "internal/base/error.h"
#include "internal/base/image.h"

namespace assetutil {

class CroppedScaler;

// A scaler from pictures of source size to a scaled picture of destination size that
// computes only the crop window of it (in scaled-picture coordinates). Both sizes must be
// positive and the crop non-empty and inside (0, 0)-(destination); anything else is refused
// with "invalid cropped scaler dimensions".
base::Result<CroppedScaler> NewCroppedScaler(Point destination, Point source, const Rect& crop);

// The source rectangle of src scaled to size with the Catmull-Rom kernel, as a new
// premultiplied raster at (0, 0)-(size); its pixels replace, not blend. Parts of the source
// rectangle outside src read as transparent; an empty size gives an empty raster and an
// empty source rectangle a transparent one. Fails only when the sizes are too large to
// work with.
base::Result<Image> Resample(const ImageView& src, const Rect& sourceRect, Point size);

// The same for any picture, as a raster of internal/base. Compact textures are decoded to
// straight RGBA first; pictures other than rasters are read pixel by pixel.
base::Result<base::RGBA> Resample(const base::Image& src, const base::Rectangle& sourceRect, base::Point size);

class CroppedScaler {
 public:
  CroppedScaler(CroppedScaler&&) noexcept;
  CroppedScaler& operator=(CroppedScaler&&) noexcept;
  ~CroppedScaler();

  // Scales the picture at sourceRect of src and writes the crop window into dst at the
  // window's own coordinates, replacing its pixels. sourceRect must have exactly the
  // scaler's source size and lie inside src, and dst must contain the window; anything
  // else is refused with "cropped scaler rectangle mismatch" and nothing is written.
  base::Status Scale(const MutableImageView& dst, const ImageView& src, const Rect& sourceRect);
  // The same into a raster of internal/base from any picture; pictures other than RGBA
  // rasters are read pixel by pixel.
  base::Status Scale(base::RGBA& dst, const base::Image& src, const base::Rectangle& sourceRect);

  Point source() const;
  Point destination() const;
  Rect crop() const;

  struct State;  // weights and working memory, opaque to callers

 private:
  explicit CroppedScaler(std::unique_ptr<State> state);
  friend base::Result<CroppedScaler> NewCroppedScaler(Point, Point, const Rect&);
  friend base::Result<Image> Resample(const ImageView&, const Rect&, Point);
  friend base::Result<base::RGBA> Resample(const base::Image&, const base::Rectangle&, base::Point);

  std::unique_ptr<State> state_;
};

}  // namespace assetutil
