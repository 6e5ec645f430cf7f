// Surfaces and their renderer: three passes over the posed triangles (high depth byte, low
// depth byte, colour with the depth test), then the capsule lines.

#include "game/character3d/surface.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/limits.h"
#include "game/assets/assets.h"
#include "internal/base/distance.h"

namespace character3d {

// The compiled-in source of the character shader, served by the asset files.
inline constexpr std::string_view characterShaderName = "character3d.glsl";

namespace {

// True only when all three components are finite; a NaN or an infinity in any of them fails it.
bool allFinite(const std::array<double, 3>& a) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// The pixel size of a window of world bounds at a scale: at least 1 by 1. Its images are
// GPU textures, so no side may exceed the GPU's largest texture side.
base::Result<engine::Size> surfaceSize(const world::Rect& b, double scale) {
  // Each side is the bounds' extent in pixels, rounded up; for bounds 0..0.3 by 0..5 at scale 2
  // that gives ceil(0.6) = 1 by ceil(10) = 10.
  const double w = std::ceil((b.MaxX - b.MinX) * scale), h = std::ceil((b.MaxY - b.MinY) * scale);
  // Without a window there is no GPU to ask, and making the images fails on its own.
  const int side = engine::maxImageSide();
  // A side of 0 or less from maxImageSide means no limit is known, so any int is accepted.
  const int most = side > 0 ? side : std::numeric_limits<int>::max();
  // The test is written as a negated <= so that a NaN extent, for which every comparison is false,
  // fails here instead of reaching the int cast.
  if (!(w <= most) || !(h <= most)) {
    return base::failf("character surface of {} by {} pixels exceeds the GPU's largest texture side {}", w, h, most);
  }
  // An empty or inverted extent gives 0 or less and is raised to one pixel, so a zero-width window
  // at scale 2 becomes 1 pixel wide.
  return engine::Size{static_cast<int>(std::max(1.0, w)), static_cast<int>(std::max(1.0, h))};
}

base::Result<engine::Image> newImage(engine::Size size) {
  return engine::Image::create(size.width, size.height, engine::ImageKind::Unmanaged);
}

}  // namespace

// The radius must be strictly positive, so a zero-radius line is rejected along with any
// non-finite coordinate or colour.
bool GeometryLine::valid() const {
  return std::isfinite(Radius) && Radius > 0 && allFinite(Start) && allFinite(End) && std::isfinite(Color[0]) &&
         std::isfinite(Color[1]) && std::isfinite(Color[2]);
}

// lo and hi are written only once something widens them, so when this returns false they keep
// whatever the caller passed in.
bool depthBounds(const Geometry& g, double& lo, double& hi) {
  const double c = cameraPitch;
  bool any = false;
  // The first value seeds both bounds and later values only extend them, so no sentinel starting
  // value is needed.
  auto widen = [&](double d) {
    lo = any ? std::min(lo, d) : d;
    hi = any ? std::max(hi, d) : d;
    any = true;
  };
  // Vertices are taken as given; only the lines are checked for finiteness.
  for (const GeometryVertex& v : g.Vertices) widen(c * (v.Position[1] + v.Position[2]));
  for (const GeometryLine& l : g.Lines) {
    if (!l.valid()) continue;
    // Each end widens the bounds by the radius on both sides, so the whole tube, round ends
    // included, lies inside lo..hi.
    for (const auto& p : {l.Start, l.End}) {
      const double d = c * (p[1] + p[2]);
      widen(d - l.Radius);
      widen(d + l.Radius);
    }
  }
  return any;
}

// ---- the renderer --------------------------------------------------------------------------

struct Surface::renderer {
  std::shared_ptr<rendererMaterial> material;
  engine::Image depthHigh, depthLow;
  std::array<float, 4 * maxMipLevels> mipRects{};
  float mipCount = 0;
  // The options of the high-byte, low-byte and colour passes; the lines use the colour
  // pass's.
  std::array<engine::DrawTrianglesShaderOptions, 3> passes;
  std::array<float, 24> palette{};
  float exposure = 0;
  float cutout = 0;
  std::array<float, 4> lineParameters{};

  // Both images are made before either member is replaced, so a failure on the second leaves the
  // old members untouched.
  base::Status makeDepth(engine::Size size) {
    auto hi = newImage(size);
    if (!hi) return base::fail(hi.error());
    auto lo = newImage(size);
    if (!lo) return base::fail(lo.error());
    depthHigh = std::move(*hi);
    depthLow = std::move(*lo);
    return {};
  }

  // The three passes over one triangle list into the target, recorded as one list drawn
  // three times.
  void draw(engine::Image& target, std::span<const engine::Vertex> vertices,
            std::span<const std::uint32_t> indices) {
    // Both depth images restart at zero on each draw, because the depth passes can only raise
    // values through Max blending.
    depthHigh.clear();
    depthLow.clear();
    const engine::Image* tex = &material->texture;
    const engine::Image* mip = material->mipTexture ? &material->mipTexture : nullptr;
    for (std::size_t pass = 0; pass < passes.size(); ++pass) {
      // All three passes get the same uniforms except Pass; LinePass is reset to 0 because
      // drawLines leaves it at 1 on the colour pass.
      engine::Uniforms& u = passes[pass].uniforms;
      u.set("Pass", static_cast<float>(pass));
      u.set("LinePass", 0.0f);
      u.set("Exposure", exposure);
      u.set("Cutout", cutout);
      u.set("MipCount", mipCount);
      u.set("GarmentColors", palette);
      u.set("MipRects", mipRects);
    }
    // The depth passes read the texture only to test a cutout's alpha.
    const engine::Image* cutoutTex = cutout > 0.5f ? tex : nullptr;
    const engine::Image* cutoutMip = cutout > 0.5f ? mip : nullptr;
    // Pass 0 reads no depth and writes the high byte; pass 1 reads that byte to choose its low
    // byte; pass 2 tests against both. Max blending keeps the largest code, so larger codes are
    // nearer.
    passes[0].images = {nullptr, nullptr, cutoutTex, cutoutMip};
    passes[0].blend = engine::Blend::Max;
    passes[1].images = {&depthHigh, nullptr, cutoutTex, cutoutMip};
    passes[1].blend = engine::Blend::Max;
    passes[2].images = {&depthHigh, &depthLow, tex, mip};
    passes[2].blend = engine::Blend::SourceOver;
    // This order is required: the low-byte pass needs the finished high-byte image, and the colour
    // pass needs both.
    const engine::ShaderPass order[] = {
        {&depthHigh, &passes[0]}, {&depthLow, &passes[1]}, {&target, &passes[2]}};
    engine::drawTrianglesShaderPasses(vertices, indices, material->shader, order);
  }
};

// ---- the surface ---------------------------------------------------------------------------

Surface::Surface() = default;
// Close returns at once when there is no renderer, so destroying a closed or moved-from surface
// does nothing more.
Surface::~Surface() { Close(); }
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;

base::Result<Surface> Surface::NewSurface(Actor& actor, const world::Rect& bounds, double scale) {
  // The size is checked before the shader is read and compiled, so an oversized window fails
  // before any GPU work.
  auto size = surfaceSize(bounds, scale);
  if (!size) return base::fail(size.error());
  auto source = assets::AssetFiles().ReadFile(characterShaderName);
  if (!source) return base::fail(source.error());
  auto shader = engine::Shader::compile(*source);
  if (!shader) return base::fail(shader.error());
  actor.PrepareMaterial();
  const actorMaterial& mat = *actor.material;

  auto shared = std::make_shared<rendererMaterial>();
  shared->shader = std::move(*shader);
  const base::Rectangle tb = mat.texture->Bounds();
  auto texture = engine::Image::fromPixels(tb.dx(), tb.dy(), base::PremultipliedCopy(*mat.texture).Pix,
                                           engine::ImageKind::Unmanaged);
  if (!texture) return base::fail(texture.error());
  shared->texture = std::move(*texture);
  // With no mip levels the shared mipTexture stays empty, and draw then passes null in its slot.
  if (mat.mips.count > 0) {
    const base::RGBA& atlas = *mat.mips.image;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(atlas.Rect.dx()) * static_cast<std::size_t>(atlas.Rect.dy()) * 4);
    // Each row is copied from its PixOffset for only dx × 4 bytes, so the upload gets tightly
    // packed rows even when the atlas rectangle is offset inside a wider buffer.
    for (int y = atlas.Rect.y0; y < atlas.Rect.y1; ++y) {
      const std::uint8_t* row = &atlas.Pix[atlas.PixOffset(atlas.Rect.x0, y)];
      bytes.insert(bytes.end(), row, row + static_cast<std::size_t>(atlas.Rect.dx()) * 4);
    }
    auto mip = engine::Image::fromPixels(atlas.Rect.dx(), atlas.Rect.dy(), bytes, engine::ImageKind::Unmanaged);
    if (!mip) return base::fail(mip.error());
    shared->mipTexture = std::move(*mip);
  }

  Surface s;
  s.r_ = std::make_unique<renderer>();
  s.r_->material = std::move(shared);
  // The mip rectangles and their count live in the renderer rather than in the shared material, so
  // Sibling has to copy them.
  s.r_->mipRects = mat.mips.rects;
  s.r_->mipCount = static_cast<float>(mat.mips.count);
  // material_ is kept only so that UsesMaterial can compare it by pointer.
  s.material_ = actor.material;
  // Resize creates the depth images and the target; a surface gets no images until it succeeds.
  if (auto st = s.Resize(bounds, scale); !st) return base::fail(st.error());
  return s;
}

base::Result<Surface> Surface::Sibling(const world::Rect& bounds, double scale) const {
  // A sibling can only be made from a surface that still has a renderer, that is, one that is
  // neither absent nor closed.
  if (!r_) return base::failf("no surface to share a material with");
  Surface s;
  s.r_ = std::make_unique<renderer>();
  s.r_->material = r_->material;
  s.r_->mipRects = r_->mipRects;
  s.r_->mipCount = r_->mipCount;
  s.material_ = material_;
  if (auto st = s.Resize(bounds, scale); !st) return base::fail(st.error());
  return s;
}

base::Status Surface::Resize(const world::Rect& bounds, double scale) {
  if (!r_) return base::failf("no surface to resize");
  auto size = surfaceSize(bounds, scale);
  if (!size) return base::fail(size.error());
  r_->depthHigh.dispose();
  r_->depthLow.dispose();
  image_.dispose();
  if (auto st = r_->makeDepth(*size); !st) return st;
  auto img = newImage(*size);
  if (!img) return base::fail(img.error());
  image_ = std::move(*img);
  // bounds_ and scale_ change only once all three images exist; the next draw derives its origin
  // from them.
  bounds_ = bounds;
  scale_ = scale;
  return {};
}

void Surface::Close() {
  if (!r_) return;
  r_->depthHigh.dispose();
  r_->depthLow.dispose();
  image_.dispose();
  r_.reset();  // the shared objects go with the last renderer that holds them
  material_.reset();
}

bool Surface::UsesMaterial(const Actor& actor) const { return r_ && material_ == actor.material; }

engine::Size Surface::Size() const { return engine::Size{image_.width(), image_.height()}; }

// The origin and depth interval are also cached on the surface, so that appendGeometry and
// drawLines project held geometry exactly as the pose is projected.
void Surface::setView(Actor& actor, double minDepth, double depthRange) {
  animationView& v = actor.pose.view;
  v.scale = scale_;
  v.originX = -bounds_.MinX * scale_;
  v.originY = -bounds_.MinY * scale_;
  v.minDepth = minDepth;
  v.depthRange = depthRange;
  originX_ = v.originX;
  originY_ = v.originY;
  minDepth_ = minDepth;
  depthRange_ = depthRange;
}

base::Result<const engine::Image*> Surface::Draw(Actor& actor, std::string_view clip, double phase, int facing,
                                                 std::span<const float> palette,
                                                 std::span<const Geometry* const> geometries) {
  if (!r_) return base::failf("draw on an absent surface");
  // An unknown clip fails here, before the view or the pose is changed.
  if (auto s = actor.pose.selectClip(clip); !s) return base::fail(s.error());
  // The depth interval covers the actor's every pose and the held items.
  double lo = actor.minDepth, hi = actor.minDepth + actor.depthRange;
  // A null entry, or geometry that bounds nothing, leaves the interval as it is; actor 0..2 with
  // geometry reaching −1..3 gives lo −1 and a range of 4.
  for (const Geometry* g : geometries) {
    double glo = 0, ghi = 0;
    if (g != nullptr && depthBounds(*g, glo, ghi)) {
      lo = std::min(lo, glo);
      hi = std::max(hi, ghi);
    }
  }
  // The floor of 0.001 keeps the divisions by depthRange finite when everything lies at a single
  // depth.
  setView(actor, lo, std::max(hi - lo, 0.001));
  actor.pose.samplePhase(facing, phase);
  drawPose(actor, palette, geometries);
  return &image_;
}

base::Result<const engine::Image*> Surface::DrawMovingThrust(Actor& actor, std::string_view locomotion,
                                                             double legPhase, double thrustPhase, int legFacing,
                                                             int bodyFacing, std::span<const float> palette) {
  if (!r_) return base::failf("draw on an absent surface");
  // There is no held geometry here, so the actor's own interval is used unchanged and drawPose
  // draws no lines.
  setView(actor, actor.minDepth, actor.depthRange);
  if (auto s = actor.pose.sampleMovingThrust(locomotion, legFacing, bodyFacing, legPhase, thrustPhase); !s) {
    return base::fail(s.error());
  }
  drawPose(actor, palette, {});
  return &image_;
}

void Surface::appendGeometry(const Geometry& g) {
  const double c = cameraPitch, s = scale_;
  // Geometry indices count from the geometry's own first vertex, so each one is offset by the
  // number of vertices already in the list.
  const auto first = static_cast<std::uint32_t>(vertices_.size());
  for (const GeometryVertex& gv : g.Vertices) {
    const auto& p = gv.Position;
    engine::Vertex v;
    v.dstX = static_cast<float>(p[0] * s + originX_);
    // The screen row uses y − z and the depth uses y + z, both scaled by the camera pitch; the
    // origin places the bounds' minimum at pixel 0.
    v.dstY = static_cast<float>(c * (p[1] - p[2]) * s + originY_);
    v.srcX = v.srcY = 0;
    v.r = gv.Color[0];
    v.g = gv.Color[1];
    v.b = gv.Color[2];
    v.a = 10;
    v.custom0 = static_cast<float>(gv.Normal[0]);
    v.custom1 = static_cast<float>(gv.Normal[1]);
    v.custom2 = static_cast<float>(gv.Normal[2]);
    // Depth is normalised to the interval: with minDepth −1 and range 4, a point at c (y + z) = 3
    // maps to 1 and one at −1 maps to 0.
    v.custom3 = static_cast<float>((c * (p[1] + p[2]) - minDepth_) / depthRange_);
    vertices_.push_back(v);
  }
  for (std::uint32_t i : g.Indices) indices_.push_back(first + i);
}

void Surface::drawPose(Actor& actor, std::span<const float> palette, std::span<const Geometry* const> geometries) {
  std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), r_->palette.size()), r_->palette.begin());
  r_->exposure = static_cast<float>(actor.mesh.Exposure);
  r_->cutout = actor.mesh.Cutout ? 1.0f : 0.0f;
  image_.clear();
  // Without held geometry, the pose's vertices and the mesh's indices are drawn directly, with no
  // copy.
  if (geometries.empty()) {
    r_->draw(image_, actor.pose.vertices, actor.mesh.Indices);
  } else {
    // With geometry, the pose and every held item are merged into one list, so the three passes
    // see them together and each can hide the others.
    vertices_.assign(actor.pose.vertices.begin(), actor.pose.vertices.end());
    indices_.assign(actor.mesh.Indices.begin(), actor.mesh.Indices.end());
    for (const Geometry* g : geometries) {
      if (g != nullptr) appendGeometry(*g);
    }
    r_->draw(image_, vertices_, indices_);
  }
  // This is called even with no geometry; drawLines then returns before drawing anything.
  drawLines(geometries, scale_, originX_, originY_, minDepth_, depthRange_);
}

const engine::Image* Surface::DrawGeometry(const Actor& actor, const Geometry& geometry) {
  if (!r_) return nullptr;
  // The target is cleared first, so the early return below still hands back an empty image.
  vertices_.clear();
  indices_.clear();
  image_.clear();
  double lo = 0, hi = 0;
  // An empty geometry bounds nothing, so the result is the cleared, fully transparent image.
  if (!depthBounds(geometry, lo, hi)) return &image_;
  // The origin is set directly rather than through setView, because the actor is only read and its
  // pose is left alone.
  originX_ = -bounds_.MinX * scale_;
  originY_ = -bounds_.MinY * scale_;
  minDepth_ = lo;
  depthRange_ = std::max(hi - lo, 0.001);
  appendGeometry(geometry);
  r_->exposure = static_cast<float>(actor.mesh.Exposure);
  // With cutout off, the depth passes ignore texture alpha; the palette keeps whatever the last
  // pose draw left in it.
  r_->cutout = 0;
  if (!indices_.empty()) r_->draw(image_, vertices_, indices_);
  const Geometry* one[] = {&geometry};
  drawLines(one, scale_, originX_, originY_, minDepth_, depthRange_);
  return &image_;
}

// ---- capsule lines -------------------------------------------------------------------------

void Surface::drawLines(std::span<const Geometry* const> geometries, double s, double originX, double originY,
                        double minDepth, double depthRange) {
  lineVertices_.clear();
  lineIndices_.clear();
  const double c = cameraPitch;
  for (const Geometry* g : geometries) {
    if (g == nullptr) continue;
    for (const GeometryLine& l : g->Lines) {
      if (!l.valid()) continue;
      // End points are projected to pixels exactly as appendGeometry projects vertices.
      const double sx = l.Start[0] * s + originX, sy = c * (l.Start[1] - l.Start[2]) * s + originY;
      const double ex = l.End[0] * s + originX, ey = c * (l.End[1] - l.End[2]) * s + originY;
      const double dx = ex - sx, dy = ey - sy;
      double len = base::hypot(dx, dy);
      double d0 = (c * (l.Start[1] + l.Start[2]) - minDepth) / depthRange;
      double d1 = (c * (l.End[1] + l.End[2]) - minDepth) / depthRange;
      double ux = 1, uy = 0;
      // Below 1e-6 pixels the line is treated as a dot: the direction falls back to +x, the length
      // to 0, and both ends take the larger, nearer depth.
      if (len > 1e-6) {
        ux = dx / len;
        uy = dy / len;
      } else {
        len = 0;
        d0 = d1 = std::max(d0, d1);
      }
      // The quad reaches past the tube by half a pixel's extent along the direction, from 0.5 on
      // an axis up to about 0.71 at 45 degrees, so edge pixels are still rasterised; radius 0.5 px
      // on a horizontal line gives m = 1.
      const double m = (std::abs(ux) + std::abs(uy)) / 2 + s * l.Radius;
      const auto q = static_cast<std::uint32_t>(lineVertices_.size());
      // Corners are given in line-local coordinates: from −m to len + m along the line, and from
      // −m to m across it.
      const double corners[4][2] = {{-m, -m}, {len + m, -m}, {-m, m}, {len + m, m}};
      for (const auto& [a, b] : corners) {
        engine::Vertex v;
        // A local point (a, b) reaches the screen by rotating it with the unit direction (ux, uy)
        // and adding the projected start.
        v.dstX = static_cast<float>(sx + a * ux + b * -uy);
        v.dstY = static_cast<float>(sy + a * uy + b * ux);
        // The shader computes coverage from the local coordinates in src, together with the pixel
        // radius, the length and both end depths carried in custom0..3.
        v.srcX = static_cast<float>(a);
        v.srcY = static_cast<float>(b);
        v.r = l.Color[0];
        v.g = l.Color[1];
        v.b = l.Color[2];
        v.a = 1;
        v.custom0 = static_cast<float>(s * l.Radius);
        v.custom1 = static_cast<float>(len);
        v.custom2 = static_cast<float>(d0);
        v.custom3 = static_cast<float>(d1);
        lineVertices_.push_back(v);
      }
      // Each line is two triangles that share corners 1 and 2.
      for (std::uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) lineIndices_.push_back(q + k);
    }
  }
  if (lineIndices_.empty()) return;
  r_->lineParameters = {static_cast<float>(s), static_cast<float>(depthRange), 0.70710677f, 0.70710677f};
  // Lines reuse the colour pass's options and the uniforms draw set on them; the next draw resets
  // LinePass to 0.
  engine::DrawTrianglesShaderOptions& o = r_->passes[2];
  engine::Uniforms& u = o.uniforms;
  u.set("LinePass", 1.0f);
  u.set("LineParameters", r_->lineParameters);
  u.set("Exposure", r_->exposure);
  // Lines read both depth images left by the triangle passes but no texture, and draw only into
  // the target, so the depth images stay unchanged.
  o.images = {&r_->depthHigh, &r_->depthLow, nullptr, nullptr};
  o.blend = engine::Blend::SourceOver;
  image_.drawTrianglesShader(lineVertices_, lineIndices_, r_->material->shader, o);
}

}  // namespace character3d
