/*
 * Builds the meshes that let a tree sprite and its static shadow sway. Each mesh is a 13 by 13
 * grid whose rest positions come from the sprite's anchor and aspect. Each point carries five
 * branch weights taken from overlapping ellipses in picture space. Every frame, treeBranchMotion
 * gives each group's sway from the tree's position and the time, and treeBranchOffset mixes that
 * sway by a point's weights into an offset, laid on the ground for shadow points. The shared index
 * list is built once, and occupiedBreezeIndices trims it to the cells that touch shadow alpha.
 */
#include "game/client/render/tree_breeze.h"

#include <algorithm>
#include <cmath>

#include "game/client/render/render_scale.h"
#include "game/client/render/scenery.h"
#include "game/client/render/static_shadows.h"

namespace client {
namespace {

// A branch group: an ellipse in picture space, u across the picture and e the depth below
// its top as a fraction of the anchor's depth.
struct branchGroup {
  // Here u and e give the ellipse's centre, and ru and re give its radii in the same fractions.
  double u, e, ru, re;
};
constexpr std::array<branchGroup, breezeGroups> branchGroups = {{
    {0.24, 0.42, 0.32, 0.32},
    {0.76, 0.40, 0.32, 0.32},
    {0.32, 0.69, 0.30, 0.28},
    {0.70, 0.66, 0.30, 0.28},
    {0.50, 0.14, 0.35, 0.30},
}};

// This is a smoothstep clamped to [0, 1] that eases at both ends: smooth(0.25) = 0.0625 * 2.5 =
// 0.15625, and smooth(0.5) = 0.5.
double smooth(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The grid has 12 by 12 cells with 6 indices each, 864 in all. A cell at top-left point a becomes
// the triangles (a, a+1, a+13) and (a+1, a+14, a+13), giving 0, 1, 13, 1, 14, 13 for a = 0.
std::array<std::uint16_t, 864> buildIndices() {
  std::array<std::uint16_t, 864> out{};
  std::size_t k = 0;
  for (int j = 0; j < breezeSide - 1; ++j) {
    for (int c = 0; c < breezeSide - 1; ++c) {
      const int a = j * breezeSide + c;
      for (int i : {a, a + 1, a + breezeSide, a + 1, a + breezeSide + 1, a + breezeSide}) {
        out[k++] = static_cast<std::uint16_t>(i);
      }
    }
  }
  return out;
}

}  // namespace

std::span<const std::uint16_t> treeBreezeIndices() {
  // The list is built on the first call and shared by every mesh after that.
  static const std::array<std::uint16_t, 864> indices = buildIndices();
  return indices;
}

std::vector<std::uint16_t> occupiedBreezeIndices(const base::Gray& alpha) {
  const std::span<const std::uint16_t> all = treeBreezeIndices();
  const base::Rectangle b = alpha.Rect;
  const int w = b.dx(), h = b.dy();
  // An empty raster leaves nothing to test, so every cell is drawn.
  if (w <= 0 || h <= 0) return {all.begin(), all.end()};
  constexpr int cells = breezeSide - 1;
  // A cell spans texels [c * w / 12, (c + 1) * w / 12]; one more on each side for the
  // linear filter.
  auto span = [](int c, int n) {
    // As an example, with 120 texels, cell 2 reads [19, 31) and cell 3 reads [29, 41), so texel 30
    // is read by both cells.
    return std::pair{std::max(c * n / cells - 1, 0), std::min(((c + 1) * n + cells - 1) / cells + 1, n)};
  };
  std::vector<std::uint16_t> out;
  for (int j = 0; j < cells; ++j) {
    const auto [y0, y1] = span(j, h);
    for (int c = 0; c < cells; ++c) {
      const auto [x0, x1] = span(c, w);
      bool any = false;
      for (int y = y0; y < y1 && !any; ++y) {
        // Offsets are taken from the raster's own origin, so a Rect that does not start at (0, 0)
        // still reads the right texels.
        const std::uint8_t* row = &alpha.Pix[alpha.PixOffset(b.x0 + x0, b.y0 + y)];
        any = std::any_of(row, row + (x1 - x0), [](std::uint8_t a) { return a != 0; });
      }
      if (!any) continue;
      // Cell (j, c) owns six consecutive indices at (j * 12 + c) * 6, because buildIndices emits
      // the cells row by row.
      const auto first = all.begin() + (j * cells + c) * 6;
      out.insert(out.end(), first, first + 6);
    }
  }
  return out;
}

std::array<double, breezeGroups> treeBranchWeights(double u, double v, const scenery& sprite) {
  std::array<double, breezeGroups> w{};
  const double ax = sprite.anchor.X, ay = sprite.anchor.Y;
  // The height above the anchor as a fraction of the anchor's depth: with anchor y 0.95 and v 0.4,
  // h is about 0.579.
  const double h = (ay - v) / std::max(ay, 0.001);
  // The negated tests also send a NaN input to all-zero weights.
  if (!(h > 0.18) || !(u >= 0 && u <= 1) || !(v >= 0 && v <= 1)) return w;
  // Away from the trunk's middle, or high in the crown; never at the foot.
  const double band = std::max(smooth((std::fabs(u - ax) - 0.09) / 0.18), smooth((h - 0.65) / 0.2));
  // The factor k ramps from 0 at h = 0.18 to full strength at h = 0.43, because (0.43 - 0.18) * 4
  // = 1.
  const double k = smooth((h - 0.18) * 4) * band;
  const double e = 1 - h;
  std::array<double, breezeGroups> q{};
  double sum = 0;
  for (std::size_t i = 0; i < breezeGroups; ++i) {
    const branchGroup& g = branchGroups[i];
    const double du = (u - g.u) / g.ru, de = (e - g.e) / g.re;
    // Inside a group's ellipse the weight is 1 minus the squared normalised distance, clamped to
    // zero outside, then squared so it fades smoothly to the rim.
    const double r = std::max(0.0, 1 - du * du - de * de);
    q[i] = r * r;
    sum += q[i];
  }
  // Weights are divided only where the overlapping groups sum above 1, so the total never exceeds
  // k, while a lone rim point keeps its small weight.
  for (std::size_t i = 0; i < breezeGroups; ++i) w[i] = k * q[i] / std::max(1.0, sum);
  return w;
}

treeBreeze newTreeBreeze(const world::Rect& shadowBounds, const scenery& sprite) {
  treeBreeze out;
  const double ax = sprite.anchor.X, ay = sprite.anchor.Y;
  const double width = sprite.aspect * groundScale;
  for (int r = 0; r < breezeSide; ++r) {
    for (int c = 0; c < breezeSide; ++c) {
      // The fractions step by 1/12, so column or row 12 lands exactly on 1.
      const double u = c / 12.0, v = r / 12.0;
      const auto k = static_cast<std::size_t>(r * breezeSide + c);
      treeBreezePoint& body = out.body.points[k];
      body.u = static_cast<float>(u), body.v = static_cast<float>(v);
      body.x = (u - ax) * width;
      body.y = (v - ay) * groundScale;
      body.weights = treeBranchWeights(u, v, sprite);

      // The shadow's point on the ground and the picture point that casts onto it.
      treeBreezePoint& shadow = out.shadow.points[k];
      const double X = shadowBounds.MinX + u * (shadowBounds.MaxX - shadowBounds.MinX);
      const double Y = shadowBounds.MinY + v * (shadowBounds.MaxY - shadowBounds.MinY);
      shadow.u = body.u, shadow.v = body.v;
      shadow.x = X;
      shadow.y = groundScale * Y;
      // Rotates the ground point back by the shadow angle into picture fractions, so the shadow
      // point takes the weights of the picture point that casts onto it; the 3 matches the height
      // factor used in treeBranchOffset.
      const double pu = (shadowCos * X + shadowSin * Y) / width + ax;
      const double pv = ay - (shadowCos * Y - shadowSin * X) / 3;
      shadow.weights = treeBranchWeights(pu, pv, sprite);
    }
  }
  // There is one vertex per point, and the draw fills them in.
  out.body.vertices.resize(breezePoints);
  out.shadow.vertices.resize(breezePoints);
  return out;
}

treeMotion treeBranchMotion(double x, double y, double t) {
  treeMotion m;
  // The gust factor g ranges from 0.4 to 1.0 and varies across the map, repeating in time about
  // every 16 seconds (2π / 0.39).
  const double g = 0.7 + 0.3 * std::sin(0.0017 * x + 0.39 * t + 0.0021 * y);
  for (std::size_t i = 0; i < breezeGroups; ++i) {
    // The rates 0.95, 1.08, 1.21, 1.34 and 1.47 keep the groups out of step, and the phase taken
    // from position keeps neighbouring trees apart.
    const double rate = 0.95 + 0.13 * static_cast<double>(i);
    const double phase = 0.009 * y + 0.013 * x + 1.71 * static_cast<double>(i);
    // Vertical sway has half the amplitude of horizontal sway, at 0.83 times the rate and 1.2 rad
    // later; at the origin at t = 0 the group 0 vertical value is 0.0052272 * 0.7 * sin 1.2.
    m[i] = {0.0104544 * g * std::sin(rate * t + phase), 0.0052272 * g * std::sin(0.83 * rate * t + phase + 1.2)};
  }
  return m;
}

std::pair<double, double> treeBranchOffset(bool shadow, const std::array<double, breezeGroups>& weights,
                                           const treeMotion& motion) {
  double a = 0, b = 0;
  for (std::size_t i = 0; i < breezeGroups; ++i) {
    a += motion[i].first * weights[i];
    b += motion[i].second * weights[i];
  }
  // Body offsets scale both components by groundScale.
  a *= groundScale;
  if (!shadow) return {a, groundScale * b};
  // A horizontal move a and a height change -b, laid on the ground.
  return {shadowCos * a + 3 * shadowSin * b, groundScale * (shadowSin * a - 3 * shadowCos * b)};
}

}  // namespace client
