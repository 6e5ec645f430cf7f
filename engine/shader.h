#pragma once
// Custom fragment shaders, compiled from GLSL source at run time.
//
// A shader source defines one function that the engine calls for every covered pixel:
//
//   vec4 fragment(vec2 dstPos, vec2 srcPos, vec4 color, vec4 custom) { ... }
//
// and returns premultiplied RGBA. Its arguments, all in pixels:
//   dstPos  the pixel's centre in target coordinates (a view target keeps its parent's);
//   srcPos  the interpolated source position, in source image 0's pixels ((0, 0) is its
//           top-left whatever atlas it lives in);
//   color   the interpolated vertex colour (a draw's colour scale arrives here unchanged);
//   custom  the interpolated four custom vertex floats.
//
// The engine puts `#version 330 core` and these helpers in front of the source (its line
// numbers in compiler messages are the source's own):
//   vec4 imageSrc0At(vec2 p) .. imageSrc3At(vec2 p)   the texel of source N containing p
//        (p in source pixels, all four images addressed from their own top-left); transparent
//        outside the image or when no image is bound to that slot
//   vec4 imageSrc0UnsafeAt(vec2 p) ..                 the same, clamped to the nearest edge
//   vec2 imageSrc0Size() .. imageSrc3Size()           the source's size (0 when unbound)
//   vec2 imageSrc0Origin() .. imageSrc3Origin()       the source's top-left in srcPos terms:
//        always (0, 0), kept so that position arithmetic reads the same as elsewhere
//   vec2 imageDstOrigin(), imageDstSize()             the target's rectangle in dstPos terms
// Names beginning with "bw_" are the engine's. `discard` and screen-space derivatives
// (dFdx, dFdy, fwidth) work as in any GLSL fragment shader.
//
// Uniforms are declared in the source as plain GLSL uniforms of type float, vec2, vec3 or
// vec4, or arrays of them, and set by name for each draw through `Uniforms` (float values
// in order; a shorter list leaves the rest 0, names the shader does not use are ignored).

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "internal/base/error.h"

namespace engine {

namespace detail {
struct ShaderNode;    // the compiled program behind a Shader (the engine's own)
struct ShaderAccess;  // the engine's way into a Shader
}  // namespace detail

// Named uniform values for one custom-shader draw; reusable from draw to draw.
class Uniforms {
 public:
  void set(std::string_view name, float value);
  void set(std::string_view name, std::initializer_list<float> values);
  void set(std::string_view name, std::span<const float> values);
  void clear();
  // The values set for a name (empty when none).
  std::span<const float> get(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    std::uint32_t offset;
    std::uint32_t count;
  };
  std::vector<Entry> entries_;
  std::vector<float> values_;
};

// Options of a triangle draw through a custom shader.
struct DrawTrianglesShaderOptions {
  std::array<const Image*, 4> images{};  // source images 0 to 3; null slots read as transparent
  Uniforms uniforms;
  Blend blend = Blend::SourceOver;
};

// Options of a rectangle draw through a custom shader.
struct DrawRectShaderOptions {
  Affine geo;             // maps the rectangle (0, 0)..(width, height) into target coordinates
  ColorScale colorScale;  // the vertex colour the shader receives
  std::array<const Image*, 4> images{};
  Uniforms uniforms;
  Blend blend = Blend::SourceOver;
};

// A compiled custom shader; move-only, released by `dispose` or the destructor.
class Shader {
 public:
  Shader();
  ~Shader();
  Shader(Shader&&) noexcept;
  Shader& operator=(Shader&&) noexcept;
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // Compiles a fragment source (see the header comment). A compile or link failure is an
  // error whose text holds the compiler's log; so is a uniform of an unsupported type.
  static base::Result<Shader> compile(std::string_view source);

  bool valid() const;
  explicit operator bool() const { return valid(); }
  void dispose();


 private:
  friend struct detail::ShaderAccess;
  std::unique_ptr<detail::ShaderNode> node_;
};

}  // namespace engine
