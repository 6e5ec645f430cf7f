/*
 * Decides which scenery names get a generated shadow, reads authored masks, and builds generated
 * shadows by carrying each ground raster pixel back onto the sprite's upright card and sampling
 * the master's alpha there. makeStaticShadow runs castStaticShadow first, then mixes a radius-2
 * and a radius-6 box blur of that cast, weighted by the pixel's height on the card. The blurs keep
 * the cast's rectangle, so one pixel offset serves all three images. shadowHeightAt maps a raster
 * pixel to a card height for both the cast and the blend, so both must use the same bounds origin.
 */
#include "game/client/render/static_shadows.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/assets/assets.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/scenery.h"

namespace client {

bool hasStaticShadow(std::string_view name) {
  // A whole name must match exactly: "trees" fails, while "tree-" passes through the prefix loop
  // with an empty suffix.
  for (std::string_view whole : {"tree", "shrub", "fern", "waystone", "butcher-stand", "produce-stand", "outfitter-stand"}) {
    if (name == whole) return true;
  }
  // "berry" on its own matches neither list; only "berry-..." names do.
  for (std::string_view prefix : {"tree-", "shrub-", "fern-", "berry-"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

bool isSmallPlantShadow(std::string_view name) {
  if (name == "fern" || name == "shrub") return true;
  for (std::string_view prefix : {"fern-", "shrub-", "berry-"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

world::Rect authoredShadowBounds(const std::array<double, 4>& boundsFeet, double size) {
  // Each bound is multiplied by 16 and divided by size: -6 at size 200 gives -0.48.
  return {boundsFeet[0] * 16 / size, boundsFeet[1] * 16 / size, boundsFeet[2] * 16 / size, boundsFeet[3] * 16 / size};
}

base::Result<shadowRaster> loadAuthoredShadow(const base::fs::FS& files, double size, std::string_view path,
                                              const std::array<double, 4>& boundsFeet) {
  auto file = assets::OpenArtwork(files, path);
  if (!file) return base::fail(assets::EntryError(path, file.error()));
  auto image = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!image) return base::fail(assets::EntryError(path, image.error()));
  const base::Rectangle b = (*image)->Bounds();
  // The raster is rebased to origin (0, 0) whatever the decoded bounds are, so reads below add
  // b.x0 and b.y0.
  shadowRaster out{base::Gray(base::Rectangle{0, 0, b.dx(), b.dy()}), authoredShadowBounds(boundsFeet, size)};
  for (int y = 0; y < b.dy(); ++y) {
    for (int x = 0; x < b.dx(); ++x) {
      std::uint32_t r, g, bl, a;
      (*image)->At(b.x0 + x, b.y0 + y).rgba16(r, g, bl, a);
      // Only the high byte of the 16-bit red is kept, and green, blue and alpha are ignored: red
      // 128 stays 128.
      out.alpha.Pix[out.alpha.PixOffset(x, y)] = static_cast<std::uint8_t>(r >> 8);
    }
  }
  return out;
}

base::Gray blurStaticShadow(const base::Gray& alpha, int radius) {
  const base::Rectangle b = alpha.Rect;
  const int w = b.dx(), h = b.dy();
  // Every pixel is divided by the full window width n, even near an edge, so edges darken: at
  // radius 2 a corner keeps 3/5 per pass.
  const int n = 2 * radius + 1;
  base::Gray tmp(b), out(b);
  auto at = [](const base::Gray& img, int x, int y) { return img.Pix[img.PixOffset(img.Rect.x0 + x, img.Rect.y0 + y)]; };
  auto set = [](base::Gray& img, int x, int y, int v) {
    img.Pix[img.PixOffset(img.Rect.x0 + x, img.Rect.y0 + y)] = static_cast<std::uint8_t>(v);
  };
  // A running sum over the window; pixels outside the image count as zero.
  for (int y = 0; y < h; ++y) {
    int sum = 0;
    // This primes the sum with columns 0..radius-1, and x = 0 below then adds column radius, so
    // the first window is [0, radius].
    for (int x = 0; x < std::min(radius, w); ++x) sum += at(alpha, x, y);
    for (int x = 0; x < w; ++x) {
      if (x + radius < w) sum += at(alpha, x + radius, y);
      // This drops the column that has just left the window on the left.
      if (x - radius - 1 >= 0) sum -= at(alpha, x - radius - 1, y);
      set(tmp, x, y, sum / n);
    }
  }
  // The vertical pass reads tmp, so the output is the horizontal blur blurred again vertically.
  for (int x = 0; x < w; ++x) {
    int sum = 0;
    for (int y = 0; y < std::min(radius, h); ++y) sum += at(tmp, x, y);
    for (int y = 0; y < h; ++y) {
      if (y + radius < h) sum += at(tmp, x, y + radius);
      if (y - radius - 1 >= 0) sum -= at(tmp, x, y - radius - 1);
      set(out, x, y, sum / n);
    }
  }
  return out;
}

namespace {

// The master's alpha, one byte per pixel over its bounds.
std::vector<std::uint8_t> alphaPlane(const base::Image& master) {
  const base::Rectangle b = master.Bounds();
  // Negative dimensions clamp to zero, which gives an empty plane.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(b.dx(), 0)) * static_cast<std::size_t>(std::max(b.dy(), 0)));
  std::size_t k = 0;
  for (int y = b.y0; y < b.y1; ++y) {
    // Converting to non-premultiplied colour makes the alpha read the same whatever the master's
    // colour model is.
    for (int x = b.x0; x < b.x1; ++x) out[k++] = master.At(x, y).convert(base::Model::NRGBA).a;
  }
  return out;
}

// The height on the card of the point that casts onto the centre of raster pixel (k, j).
double shadowHeightAt(double x0, double y0, int k, int j) {
  const double X = x0 + (k + 0.5) / shadowPixelsPerUnit, Y = y0 + (j + 0.5) / shadowPixelsPerUnit;
  // This inverts shadowPoint: cos·gy − sin·gx = 3h, because the x terms cancel and cos² + sin² =
  // 1. Dividing by 3 gives h.
  return (shadowCos * Y - shadowSin * X) / 3;
}

}  // namespace

shadowRaster castStaticShadow(const base::Image& master, const scenery& sprite) {
  const double c = shadowCos, s = shadowSin, ppu = shadowPixelsPerUnit;
  const double ax = sprite.anchor.X, ay = sprite.anchor.Y;
  const double width = groundScale * sprite.aspect;
  // The extent: the card's four corners laid on the ground, and the anchor.
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (double x : {(0 - ax) * width, (1 - ax) * width}) {
    for (double h : {0.0, ay}) {
      const auto [gx, gy] = shadowPoint(x, h);
      minX = std::min(minX, gx), maxX = std::max(maxX, gx);
      minY = std::min(minY, gy), maxY = std::max(maxY, gy);
    }
  }
  // The origin is floored onto the pixel grid with a 12-pixel margin; W and H add another 12
  // pixels on the far side.
  const double x0 = std::floor(minX * ppu - 12) / ppu, y0 = std::floor(minY * ppu - 12) / ppu;
  const int W = static_cast<int>(std::ceil((maxX - x0) * ppu)) + 12;
  const int H = static_cast<int>(std::ceil((maxY - y0) * ppu)) + 12;

  const base::Rectangle mb = master.Bounds();
  const int pw = mb.dx(), ph = mb.dy();
  const std::vector<std::uint8_t> alpha = alphaPlane(master);
  // The floor avoids a division by zero when the anchor sits on the card's top row (ay = 0).
  const double depth = std::max(ay, 0.001);
  base::Gray cast(base::Rectangle{0, 0, W, H});
  for (int j = 0; j < H; ++j) {
    for (int k = 0; k < W; ++k) {
      // Carried back from the ground onto the card.
      const double z = shadowHeightAt(x0, y0, k, j);
      const double X = x0 + (k + 0.5) / ppu, Y = y0 + (j + 0.5) / ppu;
      // This inverts the horizontal part of shadowPoint: cos·gx + sin·gy = x.
      const double x = c * X + s * Y;
      // u runs across the card from its left edge. v runs down from the top, so v = ay at the foot
      // and v = 0 at the top.
      const double u = x / width + ax, v = ay - z;
      // z < 0 marks ground behind the anchor, which no point of the card reaches.
      if (z < 0 || !(u >= 0 && u < 1) || !(v >= 0 && v < 1) || pw <= 0 || ph <= 0) continue;
      // The min guards against u·pw rounding up to pw.
      const int px = std::min(static_cast<int>(u * pw), pw - 1), py = std::min(static_cast<int>(v * ph), ph - 1);
      const double a = alpha[static_cast<std::size_t>(py) * static_cast<std::size_t>(pw) + static_cast<std::size_t>(px)];
      // At z = 0 and alpha 255 this gives 0.22·255 = 56.1, stored as 56. At z = depth it gives
      // 0.55·56.1 = 30.855, stored as 30.
      cast.Pix[cast.PixOffset(k, j)] = static_cast<std::uint8_t>((1 - 0.45 * std::min(z / depth, 1.0)) * 0.22 * a);
    }
  }
  return {std::move(cast), {x0, y0, x0 + W / ppu, y0 + H / ppu}};
}

shadowRaster makeStaticShadow(const base::Image& master, const scenery& sprite) {
  shadowRaster out = castStaticShadow(master, sprite);
  // Sharp at the foot, soft at the top.
  const double depth = std::max(sprite.anchor.Y, 0.001);
  const base::Gray near = blurStaticShadow(out.alpha, 2), far = blurStaticShadow(out.alpha, 6);
  for (int j = 0; j < out.alpha.Rect.dy(); ++j) {
    for (int k = 0; k < out.alpha.Rect.dx(); ++k) {
      // t is 0 at the foot and 1 at the card's top; points below ground clamp to 0, which selects
      // the near blur.
      const double t = std::clamp(shadowHeightAt(out.bounds.MinX, out.bounds.MinY, k, j) / depth, 0.0, 1.0);
      const std::size_t o = out.alpha.PixOffset(k, j);
      // At t = 0.5 the pixel is half the radius-6 blur and half the radius-2 blur.
      out.alpha.Pix[o] = static_cast<std::uint8_t>(far.Pix[o] * t + (1 - t) * near.Pix[o]);
    }
  }
  return out;
}

std::pair<int, int> plantShadowRasterSize(int masterWidth, int masterHeight, const world::Rect& bounds, double size,
                                          double scale) {
  const double f = std::min(scale, maxTextureScale());
  // Each side is the tier of bounds × size × the capped scale, with height also × groundScale.
  // Each side is capped at half the master, rounded up, so 101 becomes 51.
  return {std::min(textureRasterTier((bounds.MaxX - bounds.MinX) * size * f), (masterWidth + 1) / 2),
          std::min(textureRasterTier((bounds.MaxY - bounds.MinY) * size * f * groundScale), (masterHeight + 1) / 2)};
}

base::RGBA shadowPixels(const base::Gray& alpha) {
  base::RGBA out(base::Rectangle{0, 0, alpha.Rect.dx(), alpha.Rect.dy()});
  for (int y = 0; y < alpha.Rect.dy(); ++y) {
    for (int x = 0; x < alpha.Rect.dx(); ++x) {
      const std::uint8_t a = alpha.Pix[alpha.PixOffset(alpha.Rect.x0 + x, alpha.Rect.y0 + y)];
      std::uint8_t* p = &out.Pix[out.PixOffset(x, y)];
      // Equal RGB and A make premultiplied white at that opacity.
      p[0] = p[1] = p[2] = p[3] = a;
    }
  }
  return out;
}

}  // namespace client
