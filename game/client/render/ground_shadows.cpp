// The geometry of character shadows and the floor clip, and the packed-cell draw.

#include "game/client/render/ground_shadows.h"

#include <algorithm>
#include <cmath>

#include "game/client/render/render_scale.h"
#include "game/client/render/scenery.h"
#include "game/client/render/shadow_animation.h"
#include "game/client/render/static_shadows.h"

namespace client {

// Computes the pure geometry of character shadows on the ground: the pose index of a soft
// pre-rendered shadow, its pixels-per-foot scale and screen rectangle, the four projected corners
// of a sprite silhouette, which assets cast one, and the floor rectangle that clips ground shadows
// indoors. softShadowPose and softShadowScale feed softShadowRect, and drawPackedShadow draws one
// channel of a packed cell. mobileShadowVertices and groundShadowClip serve the silhouette pass.
// Only drawPackedShadow touches an image; the other functions return values and keep no state.
std::optional<int> softShadowPose(const shadowAnimation& shadow, const std::string& clip, int frame, int direction) {
  const auto clipIt = shadow.metadata.Clips.find(clip);
  const auto views = shadow.frames.find(clip);
  // A missing clip, a missing frame list or a negative frame yields none before anything is
  // indexed.
  if (clipIt == shadow.metadata.Clips.end() || views == shadow.frames.end() || frame < 0) return std::nullopt;
  const std::int64_t frames = clipIt->second.Frames;
  if (frames <= 0 || frame >= frames) return std::nullopt;
  // Direction is wrapped into 0..7 even when negative: for a 2-frame clip, direction -1 and frame
  // 1 give 7 x 2 + 1 = 15, and direction 9 with frame 0 gives 2.
  const std::int64_t p = ((direction % 8) + 8) % 8 * frames + frame;
  // The frame list may be shorter than the metadata implies: with 4 frames and 10 views, direction
  // 2 and frame 2 give pose 10, which is rejected.
  if (p >= static_cast<std::int64_t>(views->second.size())) return std::nullopt;
  return static_cast<int>(p);
}

double softShadowScale(std::string_view asset, double bodyScale, std::uint64_t level, double scale) {
  // A body scale of zero counts as one, so body scale 0 or 1 at render scale 2 gives a base of 32.
  double k = (bodyScale == 0 ? 1 : bodyScale) * 16 * scale;
  // Level 0 counts as 1 and anything past 3 as 3, so a boar at level 9 gets 32 x 1.3 and one at
  // level 0 stays at 32.
  const double L = static_cast<double>(std::clamp<std::uint64_t>(level, 1, 3));
  if (asset == "rabbit") k *= 1 + 0.1 * (L - 1);
  if (asset == "boar") k *= 1 + 0.15 * (L - 1);
  return k;
}

screenRect softShadowRect(const std::array<double, 4>& g, const base::Rectangle& crop, base::Point size, double k,
                          double x, double y, double scale) {
  const double left = g[0] * k + x * scale;
  // Only the vertical parts are multiplied by groundScale, laying the canvas flat; with bounds
  // {-4,-2,4,6}, k 10, x 100 and scale 2, left is 160 and width 80.
  const double top = groundScale * (g[1] * k + y * scale);
  const double width = (g[2] - g[0]) * k;
  const double height = (g[3] - g[1]) * k * groundScale;
  screenRect r;
  // A frame with no size returns an all-zero rectangle instead of dividing by zero.
  if (size.x <= 0 || size.y <= 0) return r;
  // The crop is placed as a fraction of the frame: a crop starting at 8 in a 64-pixel frame shifts
  // by 8/64 of 80, to 170.
  r.x = left + static_cast<double>(crop.x0) / size.x * width;
  r.width = static_cast<double>(crop.x1 - crop.x0) / size.x * width;
  r.y = top + static_cast<double>(crop.y0) / size.y * height;
  r.height = static_cast<double>(crop.y1 - crop.y0) / size.y * height;
  return r;
}

void drawPackedShadow(engine::Image& target, const engine::Image& cell, const engine::Shader& shader, int channel,
                      const engine::Affine& transform, float opacity) {
  // Channels outside 0..3 or an empty cell draw nothing.
  if (channel < 0 || channel > 3 || !cell) return;
  engine::DrawRectShaderOptions o;
  o.geo = transform;
  float selector[4] = {0, 0, 0, 0};
  // Only the chosen channel carries the opacity, so channel 2 at 0.5 gives a colour scale of (0,
  // 0, 0.5, 0).
  selector[channel] = opacity;
  o.colorScale = {selector[0], selector[1], selector[2], selector[3]};
  o.images[0] = &cell;
  target.drawRectShader(cell.width(), cell.height(), shader, o);
}

silhouetteSpan mobileShadowVertices(double P, double x, double y, float opacity, const scenery& sprite,
                                    std::array<engine::Vertex, 4>& vertices) {
  // A view is addressed from its own top-left; a compact sprite by its logical area.
  base::Rectangle src{0, 0, 0, 0};
  // Without the compact flag or an image the source rectangle stays all zero.
  if (sprite.compact) {
    src = sprite.logicalBounds;
  } else if (sprite.image != nullptr) {
    src = {0, 0, sprite.image->width(), sprite.image->height()};
  }
  const double ax = sprite.anchor.X, ay = sprite.anchor.Y;
  // The span starts inverted at plus and minus 1e300 so the first corner sets every bound.
  silhouetteSpan span{1e300, 1e300, -1e300, -1e300};
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k picks the right edge and bit 1 the bottom row, giving top-left, top-right,
    // bottom-left, bottom-right, the order silhouetteIndices uses.
    const double u = k & 1 ? 1 : 0, v = k & 2 ? 1 : 0;
    // A row at the anchor's height gets H zero and stays on the foot point; rows above it reach
    // out three times the frame's height divided by groundScale, rows below point the other way,
    // and W spans the width scaled by the aspect.
    const double H = (ay - v) * P / groundScale * 3;
    const double W = (u - ax) * P * sprite.aspect;
    // The offset is rotated by shadowCos and shadowSin, then its y is flattened by groundScale.
    const double sx = x + shadowCos * W - shadowSin * H;
    const double sy = y + groundScale * (shadowSin * W + shadowCos * H);
    engine::Vertex& out = vertices[static_cast<std::size_t>(k)];
    out = {};
    out.dstX = static_cast<float>(sx);
    out.dstY = static_cast<float>(sy);
    out.srcX = static_cast<float>(src.x0 + u * src.dx());
    out.srcY = static_cast<float>(src.y0 + v * src.dy());
    out.r = out.g = out.b = 0;
    // The fade is 0.55 on the top row and 1 on any row at or below the anchor, since negative
    // ratios clamp to zero; the max keeps a zero anchor from dividing by zero.
    const double fade = 1 - 0.45 * std::clamp((ay - v) / std::max(ay, 0.001), 0.0, 1.0);
    out.a = static_cast<float>(fade * 0.22 * static_cast<double>(opacity));
    span.minX = std::min(span.minX, sx), span.maxX = std::max(span.maxX, sx);
    span.minY = std::min(span.minY, sy), span.maxY = std::max(span.maxY, sy);
  }
  return span;
}

bool castsMobileShadow(std::string_view asset) {
  for (std::string_view a : {"wanderer", "vendor-rogue", "vendor-ranger", "vendor-wizard", "rabbit", "boar", "wizard",
                             "rogue"}) {
    // Only exact names match, so "ranger" and the empty string return false.
    if (asset == a) return true;
  }
  return false;
}

engine::Rect groundShadowClip(const world::Bounds4& f, const position& camera, double scale) {
  // Whole pixels inside the floor; values beyond any screen are held to a range that
  // converts safely.
  auto whole = [](double v) { return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  // Rounding the top-left up and the bottom-right down keeps the rectangle inside the floor: x 256
  // with camera 100.3 at scale 1.3 is 202.41, giving 203, and 1568 gives floor(1908.01) = 1908.
  const double x0 = std::ceil((f[0] - camera.X) * scale), y0 = std::ceil(groundScale * (f[1] - camera.Y) * scale);
  const double x1 = std::floor((f[2] - camera.X) * scale), y1 = std::floor(groundScale * (f[3] - camera.Y) * scale);
  engine::Rect r{whole(x0), whole(y0), whole(x1), whole(y1)};
  // Corners are swapped only after rounding, so inverted bounds come out one pixel wider on each
  // side, 202..1909 instead of 203..1908.
  if (r.x1 < r.x0) std::swap(r.x0, r.x1);
  if (r.y1 < r.y0) std::swap(r.y0, r.y1);
  return r;
}

}  // namespace client
