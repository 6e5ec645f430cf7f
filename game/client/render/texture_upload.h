#pragma once
// Artwork textures, plain or compact, and the step that joins the compact-texture library
// to the shaders that decode it.
//
// The renderer holds its artwork on the GPU either as premultiplied RGBA or, with its
// compact setting, in the compact texture format (package compacttex: 4:2:0 colour and
// 4-bit alpha at half the texels), whose bytes are packed data: uploaded byte for byte to a
// standalone texture, never filtered, and decoded by the shader library
// "compact_texture.glsl". CPU masters of artwork are always held compact, whatever the
// setting. A job's prepare half is `prepareColorRaster` (any thread); its install half
// uploads with `uploadColorTexture` (game-loop thread).

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/image.h"
#include "engine/shader.h"
#include "internal/base/error.h"
#include "internal/base/image.h"
#include "internal/compacttex/compacttex.h"

namespace client {

// The file names of the compact-texture shader library and of the compact sprite program
// in the asset files.
inline constexpr std::string_view compactLibraryFile = "compact_texture.glsl";
inline constexpr std::string_view compactSpriteFile = "compact_sprite.glsl";
// The ground-material library: control values and material tints of the terrain and the
// ground patches.
inline constexpr std::string_view groundMaterialLibraryFile = "ground_material.glsl";

// The source compiled for a shader source: each library it calls, read from the asset files
// and followed by a line break (the compact library when it calls "compactSample(", then
// the ground-material library when it calls "groundTint("), then the source, whose lines
// keep their own numbers in compiler messages; a source that calls neither unchanged. A
// failed read of a library is the error.
base::Result<std::string> withShaderLibraries(std::string_view source);

// Compiles a shader source with the engine, joined to the compact library when it uses it
// (withShaderLibraries). Read and compile errors are returned as they come.
base::Result<engine::Shader> newTextureShader(std::string_view source);

// The compact sprite program: a region of a compact texture drawn as a sprite, its Region
// (x, y, width, height in logical pixels) in the four custom vertex floats.
base::Result<engine::Shader> newCompactSpriteShader();

// A GPU image of the raster. Compact: a standalone image into which the bytes are written
// as they stand. Otherwise: an image of the premultiplied pixels, standalone when asked,
// else in the engine's shared atlas.
base::Result<engine::Image> uploadColorTexture(const base::RGBA& pixels, bool compact, bool standalone);

// The pixels to upload for a raster: its compact storage raster when compact, else itself.
base::RGBA prepareColorTexture(base::RGBA raster, bool compact);

// The pixels to upload for a crop of a master at a size. A compact master asked for whole,
// at its own size, in compact form gives its own storage raster (shared, not copied);
// anything else is resampled (Catmull-Rom) and then prepared as above. A size too large to
// resample gives an empty raster.
base::RGBA prepareColorRaster(const base::Image& master, const base::Rectangle& crop, base::Point size, bool compact);

// A master kept compact: the image itself when it already is a compact Source, otherwise
// its compact encoding.
std::shared_ptr<const compacttex::Source> compactSource(std::unique_ptr<base::Image> image);

// The crop of a compact character clip widened to whole 2 by 2 colour blocks: minimum x and
// y rounded down to even, maximum rounded up to even and then kept within the frame size.
base::Rectangle evenPoseCrop(const base::Rectangle& crop, base::Point frameSize);

// A boolean as a shader value (uniforms named "Compact" and the like).
inline float compactFlag(bool compact) { return compact ? 1.0f : 0.0f; }

// A texture region as a shader value: minimum x, minimum y, width, height.
inline std::array<float, 4> textureRegion(const base::Rectangle& bounds) {
  return {static_cast<float>(bounds.x0), static_cast<float>(bounds.y0), static_cast<float>(bounds.dx()),
          static_cast<float>(bounds.dy())};
}

}  // namespace client
