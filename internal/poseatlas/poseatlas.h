#pragma once
// Pose atlases: animation sheets stored cropped and re-packed.
//
// A sheet is a grid of equal frames, `SourceColumns` per row. The release keeps only one
// crop rectangle of every frame, packed into a smaller grid of `Columns` cells per row. A
// `Layout` describes such an atlas; `New` checks it against the packed picture and gives a
// `Source`, a picture that looks exactly like the full sheet (transparent outside each
// frame's crop), so code written for full sheets reads atlases unchanged.
//
// Reading a frame pixel by pixel through `At` is the general fallback; drawing code makes
// one scratch image per atlas with `Scratch` and rebuilds each frame into it with `Restore`.
// A `Source` is read-only after `New` and may be read from several threads.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "internal/base/error.h"
#include "internal/base/image.h"

namespace poseatlas {

// The layout of one pose atlas (the value type of "atlas-layouts.json").
// Its integers are 64-bit as the catalogue may write them; `Validate` keeps them small.
struct Layout {
  std::string File;                     // path of the packed picture
  std::array<std::int64_t, 2> Frame{};  // frame width and height of the full sheet
  std::int64_t SourceColumns = 0;       // frames per row of the full sheet
  std::int64_t Count = 0;               // number of frames
  std::array<std::int64_t, 4> Crop{};   // kept part of every frame: x0, y0, x1, y1 (x1, y1 exclusive)
  std::int64_t Columns = 0;             // cells per row of the packed picture

  // The crop as a rectangle (coordinates beyond the int range saturate).
  base::Rectangle Rect() const;
  // The full sheet: Frame width × SourceColumns by Frame height × ceil(Count / SourceColumns).
  base::Rectangle Bounds() const;
  // Cell i of the packed picture: column i mod Columns, row i / Columns, crop-sized.
  base::Rectangle Cell(int i) const;
  // The packed picture's required bounds from (0, 0).
  base::Rectangle PackedBounds() const;
  // "invalid pose atlas layout" unless the layout is within the limits below.
  base::Status Validate() const;

  friend bool operator==(const Layout&, const Layout&) = default;
};

// Limits of a layout: frames within 512 by 512, at most 256 frames, 32 sheet columns.
inline constexpr int kMaxFrameSide = 512;
inline constexpr int kMaxCount = 256;
inline constexpr int kMaxSourceColumns = 32;

// A pose atlas read as its full sheet.
class Source : public base::Image {
 public:
  std::shared_ptr<const base::Image> Pixels;  // the packed picture
  poseatlas::Layout Layout;

  base::Rectangle Bounds() const override { return Layout.Bounds(); }
  base::Model ColorModel() const override { return Pixels->ColorModel(); }
  base::Color At(int x, int y) const override;
};

// Checks the layout and that the picture measures exactly the packed size from (0, 0):
// "packed atlas dimensions (x0,y0)-(x1,y1), want (x0,y0)-(x1,y1)".
base::Result<Source> New(std::shared_ptr<const base::Image> pixels, const Layout& layout);

// A new transparent raster of the size from (0, 0) that suits the picture (the packed
// picture of an atlas): premultiplied RGBA stays RGBA, gray stays gray, anything else
// (straight RGBA, compact textures) becomes straight RGBA.
std::unique_ptr<base::Raster> Scratch(const base::Image& img, base::Point size);

// The picture and rectangle to read one frame from. A picture that is not a pose atlas is
// returned as it is with the rectangle. For an atlas, the scratch is cleared and the frame
// whose grid cell holds the rectangle's origin is copied into its crop rectangle; the scratch
// and its bounds are returned. An origin outside the sheet, a frame past Count or a cell
// beyond the packed picture leaves the scratch transparent there. Never fails.
std::pair<const base::Image*, base::Rectangle> Restore(const base::Image& img, const base::Rectangle& r,
                                                       base::Raster& scratch);

}  // namespace poseatlas
