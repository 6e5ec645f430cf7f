#pragma once
// GPU images: premultiplied RGBA pixels that can be drawn from and drawn into.
//
// Kinds. A managed image lives in a shared atlas texture, so that draws from many small
// managed images batch into one GPU draw call; an unmanaged image has a texture of its own
// (use it for pixels rewritten often, packed data and large render targets). Both kinds
// behave the same to callers. A managed image that is drawn into while its own atlas page
// is also a source of that draw moves to a texture of its own first (invisible to callers).
//
// Sub-images. `subImage` makes a view: its own object that refers to a rectangle of the
// image. As a target a view keeps its parent's coordinates and clips to its rectangle (a
// view of a view is clipped to both); as a source its top-left is (0, 0) and sampling never
// reads outside it, whatever the filter. Disposing the image that owns the pixels empties
// its views; disposing a view releases only the view.
//
// Coordinates of a target: a root image spans (0, 0) to (width, height); a view spans its
// rectangle in the root's coordinates (`bounds`). Pixel writes and reads name rectangles in
// these target coordinates.
//
// All drawing and every pixel upload is recorded in issue order and sent to the GPU in
// batches (an upload does not send the batch); reads and disposal keep that order. Everything here runs on the game-loop thread, while a Window
// (the GPU context) is open.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/types.h"
#include "internal/base/error.h"

namespace engine {

class Shader;
struct DrawTrianglesShaderOptions;
struct DrawRectShaderOptions;

namespace detail {
struct ImageNode;    // what an Image refers to (the engine's own)
struct ImageAccess;  // the engine's way into an Image
}  // namespace detail

// Where an image's pixels live: a shared atlas texture or a texture of its own.
enum class ImageKind { Managed, Unmanaged };

// How a source is sampled between texel centres.
enum class Filter { Nearest, Linear };

// What sampling returns outside the source image: its nearest edge texel, or transparent.
enum class Address { Clamp, ClampToZero };

// How a drawn pixel combines with the pixel already in the target.
enum class Blend {
  SourceOver,  // premultiplied source-over: src + dst x (1 - src alpha)
  Copy,        // the source replaces the target
  Max,         // per-channel maximum of source and target, alpha included
};

// Options of `drawImage`.
struct DrawImageOptions {
  Affine geo;             // maps the source's pixels (0, 0)..(w, h) into target coordinates
  ColorScale colorScale;  // multiplies the premultiplied source colour
  Filter filter = Filter::Nearest;
  Blend blend = Blend::SourceOver;
  // With linear filtering, a draw that shrinks the source samples prefiltered smaller
  // copies of it (mip levels, each a box-filtered half of the one before, blended
  // trilinearly) instead of four texels, so that fine detail averages out rather than
  // shimmers. The copies are made on first use and remade only after the source's pixels
  // change. Off, and for every other draw, sampling is as the filter says.
  bool mipmaps = false;
};

// One triangle vertex: destination in target coordinates, source position in the source
// image's pixels ((0, 0) is its top-left), a colour that multiplies the sampled premultiplied
// colour, and four free floats that only custom shaders read.
struct Vertex {
  float dstX = 0;
  float dstY = 0;
  float srcX = 0;
  float srcY = 0;
  float r = 1;
  float g = 1;
  float b = 1;
  float a = 1;
  float custom0 = 0;
  float custom1 = 0;
  float custom2 = 0;
  float custom3 = 0;
};

// Options of `drawTriangles` with the built-in image shader.
struct DrawTrianglesOptions {
  Filter filter = Filter::Nearest;
  Address address = Address::Clamp;
  Blend blend = Blend::SourceOver;
};

// A GPU image or a view of one; move-only, and the owner releases it (`dispose` or the
// destructor). An empty Image (default-constructed, moved from or disposed) ignores draws.
class Image {
 public:
  Image();
  ~Image();
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A new transparent image. Sides may be 0 (an image that draws nothing); a negative side,
  // a side beyond the GPU's largest texture or a missing Window is an error.
  static base::Result<Image> create(int width, int height, ImageKind kind = ImageKind::Managed);

  // A new image holding premultiplied RGBA bytes (width x height x 4, rows top to bottom).
  static base::Result<Image> fromPixels(int width, int height, std::span<const std::uint8_t> premultiplied,
                                        ImageKind kind = ImageKind::Managed);

  // True while this object refers to live pixels.
  bool valid() const;
  explicit operator bool() const { return valid(); }
  int width() const;
  int height() const;
  // The image's rectangle in target coordinates (see the header comment).
  Rect bounds() const;
  bool isView() const;
  ImageKind kind() const;
  // A number that names this object for its whole life (moves keep it); 0 when empty.
  std::uint64_t id() const;

  // A new view of the part of this image inside `area` (target coordinates); an area that
  // misses the image gives an empty view (0 by 0).
  Image subImage(const Rect& area) const;

  // Releases the object: a root image frees its pixels (its views become empty), a view
  // only itself. Safe to call twice.
  void dispose();

  // Pixel upload. `premultiplied` bytes are stored as given; straight (not premultiplied)
  // RGBA is premultiplied on upload (each channel c becomes round(c x a / 255)); an alpha
  // mask of one byte per pixel is stored as white with that coverage (a, a, a, a). The
  // area must lie inside `bounds()` and the byte count must match it.
  base::Status writePixels(std::span<const std::uint8_t> premultiplied);
  base::Status writePixels(const Rect& area, std::span<const std::uint8_t> premultiplied);
  base::Status writeStraightPixels(const Rect& area, std::span<const std::uint8_t> straight);
  base::Status writeAlphaMask(const Rect& area, std::span<const std::uint8_t> alpha);

  // Read-back of premultiplied RGBA, rows top to bottom, of the whole image or of an area
  // inside `bounds()`.
  base::Result<std::vector<std::uint8_t>> readPixels() const;
  base::Result<std::vector<std::uint8_t>> readPixels(const Rect& area) const;

  // Replaces every pixel of the image (of a view: of its rectangle).
  void clear();
  void fill(Color color);
  // Draws a solid rectangle (target coordinates) with premultiplied source-over.
  void fillRect(float x, float y, float width, float height, Color color);

  // Draws a source image transformed by `options.geo`.
  void drawImage(const Image& source, const DrawImageOptions& options = {});

  // Draws indexed triangles textured from `source` with the built-in image shader. A draw
  // whose index count is not a multiple of 3 or that names a missing vertex draws nothing.
  void drawTriangles(std::span<const Vertex> vertices, std::span<const std::uint16_t> indices, const Image& source,
                     const DrawTrianglesOptions& options = {});
  void drawTriangles(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices, const Image& source,
                     const DrawTrianglesOptions& options = {});

  // Draws indexed triangles through a custom shader (see shader.h).
  void drawTrianglesShader(std::span<const Vertex> vertices, std::span<const std::uint16_t> indices,
                           const Shader& shader, const DrawTrianglesShaderOptions& options);
  void drawTrianglesShader(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices,
                           const Shader& shader, const DrawTrianglesShaderOptions& options);

  // Draws a width x height rectangle through a custom shader; its source positions run from
  // (0, 0) to (width, height) and its vertex colour is the options' colour scale.
  void drawRectShader(int width, int height, const Shader& shader, const DrawRectShaderOptions& options);


 private:
  friend struct detail::ImageAccess;
  explicit Image(std::unique_ptr<detail::ImageNode> node);
  std::unique_ptr<detail::ImageNode> node_;
};

// One pass of drawTrianglesShaderPasses: the image it draws into and its images, uniforms
// and blend. A pass without a target or options is skipped.
struct ShaderPass {
  Image* target = nullptr;
  const DrawTrianglesShaderOptions* options = nullptr;
};

// Draws the same triangles through one shader in several passes, in order, with the result
// of one drawTrianglesShader per pass; the vertices and indices are recorded once and every
// pass draws from that copy (the depth and colour passes of a multi-pass renderer), so the
// batch and its upload to the GPU hold one copy instead of one per pass. A pass whose target
// sits elsewhere in its texture, or that follows a send of the batch, records its own copy.
void drawTrianglesShaderPasses(std::span<const Vertex> vertices, std::span<const std::uint32_t> indices,
                               const Shader& shader, std::span<const ShaderPass> passes);

}  // namespace engine
