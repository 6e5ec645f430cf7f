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
// Sources are any picture of internal/base: premultiplied (`base::RGBA`) and straight
// (`base::NRGBA`) rasters are read row by row, compact textures are decoded row by row as
// the horizontal pass needs them (never held whole), and other pictures (pose atlases, grey rasters) are read pixel by pixel, which gives the same
// bytes as the same pixels in a raster would. Results are premultiplied `base::RGBA`
// rasters. A scaler keeps working memory and serves one thread at a time; Resample keeps
// nothing.

#include <memory>

#include "internal/base/error.h"
#include "internal/base/image.h"

namespace assetutil {

class CroppedScaler;

// A scaler from pictures of source size to a scaled picture of destination size that
// computes only the crop window of it (in scaled-picture coordinates). Both sizes must be
// positive and the crop non-empty and inside (0, 0)-(destination); anything else is refused
// with "invalid cropped scaler dimensions".
base::Result<CroppedScaler> NewCroppedScaler(base::Point destination, base::Point source, const base::Rectangle& crop);

// The source rectangle of src scaled to size with the Catmull-Rom kernel, as a new
// premultiplied raster at (0, 0)-(size); its pixels replace, not blend. Parts of the source
// rectangle outside src read as transparent; an empty size gives an empty raster and an
// empty source rectangle a transparent one. Fails only when the sizes are too large to
// work with.
base::Result<base::RGBA> Resample(const base::Image& src, const base::Rectangle& sourceRect, base::Point size);

class CroppedScaler {
 public:
  CroppedScaler(CroppedScaler&&) noexcept;
  CroppedScaler& operator=(CroppedScaler&&) noexcept;
  ~CroppedScaler();

  // Scales the picture at sourceRect of src and writes the crop window into dst at the
  // window's own coordinates, replacing its pixels. sourceRect must have exactly the
  // scaler's source size and lie inside src's bounds, and dst must contain the window;
  // anything else is refused with "cropped scaler rectangle mismatch" and nothing is
  // written. Pictures other than RGBA and NRGBA rasters are read pixel by pixel.
  base::Status Scale(base::RGBA& dst, const base::Image& src, const base::Rectangle& sourceRect);

  base::Point source() const;
  base::Point destination() const;
  base::Rectangle crop() const;

  struct State;  // weights and working memory, opaque to callers

 private:
  explicit CroppedScaler(std::unique_ptr<State> state);
  friend base::Result<CroppedScaler> NewCroppedScaler(base::Point, base::Point, const base::Rectangle&);
  friend base::Result<base::RGBA> Resample(const base::Image&, const base::Rectangle&, base::Point);

  std::unique_ptr<State> state_;
};

}  // namespace assetutil
