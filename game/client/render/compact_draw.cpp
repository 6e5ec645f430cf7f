// Drawing sprites: plain textures through the engine's image draw, compact ones through the
// compact sprite program.

#include "engine/shader.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"

namespace client {

std::array<engine::Vertex, 4> spriteVertices(const engine::Affine& geo, const engine::ColorScale& color,
                                             const scenery& sprite) {
  const base::Rectangle b = spriteBounds(sprite);
  const int xs[2] = {b.x0, b.x1}, ys[2] = {b.y0, b.y1};
  std::array<engine::Vertex, 4> out;
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k picks x and bit 1 picks y, so the corners come top-left, top-right, bottom-left,
    // bottom-right.
    const int cx = xs[k & 1], cy = ys[k >> 1];
    // Destinations are offsets from the bounds' top-left passed through geo, while sources keep
    // the bounds' own coordinates: bounds (100, 40)-(164, 104) moved by (10, 20) put corner 1 at
    // (74, 20), reading (164, 40).
    const engine::Point d = geo.apply(cx - b.x0, cy - b.y0);
    engine::Vertex& v = out[static_cast<std::size_t>(k)];
    v.dstX = static_cast<float>(d.x);
    v.dstY = static_cast<float>(d.y);
    v.srcX = static_cast<float>(cx);
    v.srcY = static_cast<float>(cy);
    v.r = color.r, v.g = color.g, v.b = color.b, v.a = color.a;
  }
  return out;
}

void terrainRenderer::drawCompactTriangles(engine::Image& target, std::span<const engine::Vertex> vertices,
                                           std::span<const std::uint16_t> indices, const scenery& sprite) {
  // The program reads its Region from the custom vertex floats (one region per draw, so
  // draws of one texture batch together).
  const std::array<float, 4> region = textureRegion(spriteBounds(sprite));
  // The vertices are copied into the renderer's reusable buffer because the caller's span is
  // read-only and each vertex needs the region written into its custom floats.
  compactVertices_.assign(vertices.begin(), vertices.end());
  for (engine::Vertex& v : compactVertices_) {
    v.custom0 = region[0], v.custom1 = region[1], v.custom2 = region[2], v.custom3 = region[3];
  }
  engine::DrawTrianglesShaderOptions options;
  options.images[0] = sprite.image;
  target.drawTrianglesShader(compactVertices_, indices, compactShader, options);
}

void terrainRenderer::drawSprite(engine::Image& target, const engine::DrawImageOptions& options,
                                 const scenery& sprite) {
  if (sprite.image == nullptr) return;
  // A plain texture gets the whole options through drawImage, but the compact path carries only
  // geo and colorScale into its vertices.
  if (!sprite.compact) {
    target.drawImage(*sprite.image, options);
    return;
  }
  // Two triangles over the four corners in the order spriteVertices gives them: 0-1-2 and 1-3-2.
  static constexpr std::uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  const std::array<engine::Vertex, 4> v = spriteVertices(options.geo, options.colorScale, sprite);
  drawCompactTriangles(target, v, quad, sprite);
}

}  // namespace client
