// The three playable areas of the sample release, written from the area definition format
// and drawn procedurally: the outdoor "lantern-woodlands" (terrain, ground masks with a pond
// and its shore band, variation maps, trees, a rock, berry plants, the three vendors,
// wildlife, fish in the pond, a resident, landmarks, ground patches, a tree shadow, the door
// of a cottage and a trail east), its interior "cottage" (walking only, no weapons, a
// reflective floor with a matte rug, scenery in one atlas, and the door back), and the
// outdoor "hollow-meadow" at the end of the trail (a pool, berry plants, rabbits, trees
// along its edges, and the trail back). All load with the client's area loader; every
// portal's arrival is walkable in the area it leads to.
//
// Index: drawing helpers; sprites; ground pictures; lantern-woodlands; cottage;
// hollow-meadow.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/world/definition.h"
#include "internal/artwork/artwork.h"
#include "internal/compacttex/compacttex.h"
#include "tools/release-tool/sample.h"

namespace releasetool {
namespace {

using namespace assetpack;

constexpr double kFoot = 0.7071067811865476;  // drawn height per unit of object size

// ---- drawing helpers --------------------------------------------------------------------

struct colour {
  std::uint8_t r, g, b, a = 255;
};

// A deterministic value noise in 0..1 (two octaves of a hashed lattice).
double noise(double x, double y, std::uint32_t seed) {
  auto lattice = [seed](int ix, int iy) {
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u + seed;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>(h ^ (h >> 16)) / 4294967295.0;
  };
  auto smooth = [&](double px, double py) {
    const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
    const double fx = px - ix, fy = py - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = lattice(ix, iy) * (1 - sx) + lattice(ix + 1, iy) * sx;
    const double bottom = lattice(ix, iy + 1) * (1 - sx) + lattice(ix + 1, iy + 1) * sx;
    return top * (1 - sy) + bottom * sy;
  };
  return 0.65 * smooth(x, y) + 0.35 * smooth(2.1 * x + 17, 2.1 * y + 5);
}

std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

void put(base::NRGBA& img, int x, int y, colour c) {
  if (!img.Bounds().contains(x, y)) return;
  std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
}

// Fills an ellipse, shading it from `c` at the top-left to 70% at the bottom-right.
void blob(base::NRGBA& img, double cx, double cy, double rx, double ry, colour c) {
  for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y) {
    for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy > 1) continue;
      const double shade = 0.85 - 0.15 * (dx + dy) / 2;
      put(img, x, y, {byte(c.r * shade), byte(c.g * shade), byte(c.b * shade), c.a});
    }
  }
}

void rect(base::NRGBA& img, int x0, int y0, int x1, int y1, colour c) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) put(img, x, y, c);
  }
}

Bytes rasterBytes(const base::Raster& img) { return Bytes(img.Pix.begin(), img.Pix.end()); }
Bytes compactBytes(const base::Image& img) { return rasterBytes(compacttex::Encode(img).Pixels); }

// ---- sprites ----------------------------------------------------------------------------

// One scenery sprite: its picture, and how tall it stands in the world.
struct sprite {
  std::string name;
  int w, h;
  double worldHeight;  // units its full height covers on screen
  std::function<void(base::NRGBA&)> draw;
  double anchorY = 1;  // the anchor's height in the picture: 1 its bottom edge, 0 its top

  // Calibration: pixels per world foot so that the picture spans worldHeight.
  double pixelsPerFoot() const { return h * 16.0 / worldHeight; }
  // The object size that the calibration demands.
  double size() const { return worldHeight / kFoot; }
  base::NRGBA picture() const {
    base::NRGBA img(base::Rectangle{0, 0, w, h});
    draw(img);
    return img;
  }
};

std::function<void(base::NRGBA&)> broadleaf(colour leaves, std::uint32_t seed) {
  return [=](base::NRGBA& img) {
    const double w = img.Bounds().dx(), h = img.Bounds().dy();
    rect(img, static_cast<int>(w * 0.44), static_cast<int>(h * 0.55), static_cast<int>(w * 0.56), static_cast<int>(h),
         {96, 66, 40});
    for (int k = 0; k < 7; ++k) {
      const double a = k * 0.9 + seed;
      blob(img, w * (0.5 + 0.22 * std::cos(a)), h * (0.34 + 0.14 * std::sin(a)), w * 0.24, h * 0.17, leaves);
    }
    blob(img, w * 0.5, h * 0.3, w * 0.3, h * 0.2, leaves);
  };
}

void drawPine(base::NRGBA& img) {
  const double w = img.Bounds().dx(), h = img.Bounds().dy();
  rect(img, static_cast<int>(w * 0.45), static_cast<int>(h * 0.8), static_cast<int>(w * 0.55), static_cast<int>(h),
       {90, 60, 38});
  for (int k = 0; k < 4; ++k) {
    const double top = h * (0.05 + 0.18 * k), bottom = top + h * 0.3, half = w * (0.2 + 0.09 * k);
    for (int y = static_cast<int>(top); y < static_cast<int>(bottom); ++y) {
      const double span = half * (y - top) / (bottom - top);
      rect(img, static_cast<int>(w / 2 - span), y, static_cast<int>(w / 2 + span) + 1, y + 1, {38, 88, 52});
    }
  }
}

void drawFern(base::NRGBA& img, int fronds) {
  const double w = img.Bounds().dx(), h = img.Bounds().dy();
  for (int k = 0; k < fronds; ++k) {
    const double t = (k + 0.5) / fronds;
    blob(img, w * t, h * (0.55 - 0.25 * std::sin(t * M_PI)), w * 0.09, h * 0.42, {74, 140, 66});
  }
}

void drawRock(base::NRGBA& img) {
  const double w = img.Bounds().dx(), h = img.Bounds().dy();
  blob(img, w * 0.5, h * 0.6, w * 0.48, h * 0.38, {128, 126, 118});
  blob(img, w * 0.38, h * 0.48, w * 0.2, h * 0.16, {150, 148, 140});
}

void drawBerryBush(base::NRGBA& img, bool picked) {
  const double w = img.Bounds().dx(), h = img.Bounds().dy();
  blob(img, w * 0.5, h * 0.55, w * 0.46, h * 0.42, {56, 112, 58});
  if (picked) return;
  for (int k = 0; k < 9; ++k)
    blob(img, w * (0.2 + 0.075 * k), h * (0.4 + 0.2 * ((k * 7) % 3) / 2.0), w * 0.04, w * 0.04, {64, 80, 170});
}

std::function<void(base::NRGBA&)> stall(colour awning) {
  return [=](base::NRGBA& img) {
    const int w = img.Bounds().dx(), h = img.Bounds().dy(), post = w / 24, stripe = w / 12;
    rect(img, w / 10, h / 3, w / 10 + post, h, {100, 70, 44});
    rect(img, w - w / 10 - post, h / 3, w - w / 10, h, {100, 70, 44});
    rect(img, w / 12, h * 2 / 3, w - w / 12, h * 2 / 3 + h / 8, {150, 110, 70});
    for (int x = 0; x < w; x += 2 * stripe) {
      rect(img, x, h / 8, std::min(x + stripe, w), h / 3, awning);
      rect(img, x + stripe, h / 8, std::min(x + 2 * stripe, w), h / 3, {235, 225, 200});
    }
  };
}

void drawCottage(base::NRGBA& img) {
  const int w = img.Bounds().dx(), h = img.Bounds().dy();
  rect(img, w / 8, h * 2 / 5, w - w / 8, h, {196, 170, 130});
  for (int y = 0; y < h * 2 / 5 + 4; ++y) {
    const int half = w / 2 * y / (h * 2 / 5 + 4);
    rect(img, w / 2 - half, y, w / 2 + half + 1, y + 1, {120, 60, 44});
  }
  rect(img, w / 2 - w / 12, h * 2 / 3, w / 2 + w / 12, h, {90, 58, 36});           // door
  rect(img, w / 5, h * 3 / 5, w / 5 + w / 8, h * 3 / 5 + h / 8, {240, 210, 120});  // lit window
}

// Painted for the largest render scale: about 2.4 pixels per world unit of height, so that
// rasters for every scale are made by reducing, as with real artwork.
std::vector<sprite> woodlandSprites() {
  return {
      {"tree", 672, 896, 380, broadleaf({58, 122, 54}, 1)},
      {"tree-oak-2", 672, 896, 380, broadleaf({72, 130, 50}, 2)},
      {"tree-oak-3", 672, 896, 380, broadleaf({50, 110, 62}, 3)},
      {"tree-pine", 448, 896, 420, drawPine},
      {"fern", 96, 60, 40, [](base::NRGBA& i) { drawFern(i, 5); }},
      {"fern-2", 96, 60, 40, [](base::NRGBA& i) { drawFern(i, 6); }},
      {"fern-3", 96, 60, 40, [](base::NRGBA& i) { drawFern(i, 4); }},
      {"rock", 160, 100, 60, drawRock},
      {"berry-blueberry", 120, 96, 44, [](base::NRGBA& i) { drawBerryBush(i, false); }},
      {"berry-blueberry-picked", 120, 96, 44, [](base::NRGBA& i) { drawBerryBush(i, true); }},
      {"stall-produce", 384, 320, 150, stall({200, 70, 60})},
      {"stall-butcher", 384, 320, 150, stall({150, 40, 40})},
      {"stall-outfitter", 384, 320, 150, stall({60, 90, 150})},
      {"cottage", 1120, 980, 420, drawCottage},
  };
}

// The rug's place on the cottage floor: the floor's one matte region.
constexpr world::Bounds4 kRug{700, 480, 1124, 760};
constexpr double kRugDepth = kRug[3] - kRug[1];

std::vector<sprite> cottageSprites() {
  return {
      {"table", 64, 40, 70,
       [](base::NRGBA& i) {
         rect(i, 0, 8, 64, 18, {150, 104, 64});
         rect(i, 4, 18, 10, 40, {110, 76, 46});
         rect(i, 54, 18, 60, 40, {110, 76, 46});
       }},
      {"chair", 24, 40, 64,
       [](base::NRGBA& i) {
         rect(i, 2, 0, 22, 20, {130, 90, 56});
         rect(i, 2, 20, 6, 40, {110, 76, 46});
         rect(i, 18, 20, 22, 40, {110, 76, 46});
       }},
      {"hearth", 96, 72, 140,
       [](base::NRGBA& i) {
         rect(i, 0, 0, 96, 72, {120, 116, 110});
         rect(i, 24, 30, 72, 72, {40, 30, 26});
         blob(i, 48, 58, 16, 12, {240, 150, 60});
       }},
      // Lies flat over the floor rectangle: drawn as high as its depth (951) foreshortened,
      // and 1312 wide. Anchored at its top edge: flat pictures are drawn in the order the
      // area's object grid lists them, rows of 512 units from the north by anchor, so the
      // floor placed at its north edge lies beneath the rug.
      {"floor", 390, 200, 951 * kFoot, [](base::NRGBA& i) { i = cottageFloor(i.Bounds().dx(), i.Bounds().dy()); }, 0},
      // Lies flat over the matte region, where the floor shows no reflection: drawn as high
      // as its depth (280) foreshortened, and 424 wide.
      {"rug", 424, 198, kRugDepth * kFoot, [](base::NRGBA& i) { i = cottageRug(i.Bounds().dx(), i.Bounds().dy()); }},
      {"bed", 80, 56, 90,
       [](base::NRGBA& i) {
         rect(i, 0, 10, 80, 56, {120, 84, 52});
         rect(i, 4, 14, 76, 48, {200, 196, 180});
         rect(i, 4, 14, 24, 30, {236, 232, 220});
       }},
  };
}

// A sprite catalogue of the sprites: stored pictures shown whole and calibrated.
std::string catalogOf(const std::vector<sprite>& sprites) {
  artwork::SpriteCatalog c;
  c.Version = 1;
  for (const sprite& s : sprites) {
    artwork::SpriteMetadata m;
    m.PixelsPerFoot = s.pixelsPerFoot();
    m.Size = {s.w, s.h};
    m.SourceSize = {s.w, s.h};
    m.Crop = {0, 0, s.w, s.h};
    m.Anchor = {0.5, s.anchorY};
    c.Sprites[s.name] = m;
  }
  return artwork::WriteSpriteCatalog(c);
}

const sprite& named(const std::vector<sprite>& all, std::string_view name) {
  return *std::find_if(all.begin(), all.end(), [&](const sprite& s) { return s.name == name; });
}

// ---- ground pictures --------------------------------------------------------------------

// A ground texture of a material: mottling whose features keep their size relative to the
// texture whatever its side (the noise is taken on a 128-step grid and interpolated), and a
// fine grain of one pixel.
base::NRGBA groundTexture(int side, colour base, std::uint32_t seed) {
  constexpr int kGrid = 128;
  std::vector<double> grid(static_cast<std::size_t>((kGrid + 1) * (kGrid + 1)));
  for (int gy = 0; gy <= kGrid; ++gy) {
    for (int gx = 0; gx <= kGrid; ++gx) grid[static_cast<std::size_t>(gy * (kGrid + 1) + gx)] = noise(gx / 9.0, gy / 9.0, seed);
  }
  base::NRGBA img(base::Rectangle{0, 0, side, side});
  for (int y = 0; y < side; ++y) {
    const double fy = static_cast<double>(y) * kGrid / side;
    const int gy = static_cast<int>(fy);
    const double ty = fy - gy;
    for (int x = 0; x < side; ++x) {
      const double fx = static_cast<double>(x) * kGrid / side;
      const int gx = static_cast<int>(fx);
      const double tx = fx - gx;
      auto at = [&](int ix, int iy) { return grid[static_cast<std::size_t>(iy * (kGrid + 1) + ix)]; };
      const double n = (at(gx, gy) * (1 - tx) + at(gx + 1, gy) * tx) * (1 - ty) +
                       (at(gx, gy + 1) * (1 - tx) + at(gx + 1, gy + 1) * tx) * ty;
      std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 2246822519u ^ seed;
      h ^= h >> 15;
      const double grain = static_cast<double>(h & 255) / 255 - 0.5;
      const double k = 0.78 + 0.4 * n + 0.06 * grain;
      put(img, x, y, {byte(base.r * k), byte(base.g * k), byte(base.b * k)});
    }
  }
  return img;
}

// An opaque variation map: slow colour drift that breaks up the terrain's repetition. The
// drift is computed on a grid four times coarser and interpolated.
Bytes variationMap(std::uint32_t seed) {
  constexpr int kStep = 4, gw = 512 / kStep + 1, gh = 384 / kStep + 1;
  std::vector<double> grid(static_cast<std::size_t>(gw * gh * 3));
  for (int gy = 0; gy < gh; ++gy) {
    for (int gx = 0; gx < gw; ++gx) {
      for (int c = 0; c < 3; ++c) {
        grid[static_cast<std::size_t>((gy * gw + gx) * 3 + c)] =
            noise(gx * kStep / 48.0, gy * kStep / 48.0, seed + 7 * c);
      }
    }
  }
  base::NRGBA img(base::Rectangle{0, 0, 512, 384});
  for (int y = 0; y < 384; ++y) {
    for (int x = 0; x < 512; ++x) {
      const int gx = x / kStep, gy = y / kStep;
      const double fx = (x % kStep) / double(kStep), fy = (y % kStep) / double(kStep);
      std::uint8_t v[3];
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int ix, int iy) { return grid[static_cast<std::size_t>((iy * gw + ix) * 3 + c)]; };
        const double n = (at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx) * (1 - fy) +
                         (at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx) * fy;
        v[c] = byte(128 + 90 * (n - 0.5));
      }
      put(img, x, y, {v[0], v[1], v[2]});
    }
  }
  return rasterBytes(img);
}

// A 1024 by 1024 grey mask of an area W by H: value(x, y) in world units, 0..1.
Bytes mask(double W, double H, const std::function<double(double, double)>& value) {
  Bytes out(1024 * 1024);
  for (int py = 0; py < 1024; ++py) {
    for (int px = 0; px < 1024; ++px) {
      out[static_cast<std::size_t>(py) * 1024 + static_cast<std::size_t>(px)] =
          byte(std::round(255 * value((px + 0.5) * W / 1024, (py + 0.5) * H / 1024)));
    }
  }
  return out;
}

// A soft decal: the texture faded to transparent toward its edge.
base::NRGBA decal(int side, colour c, std::uint32_t seed) {
  base::NRGBA img = groundTexture(side, c, seed);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double d = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0) / (side / 2.0);
      img.Pix[img.PixOffset(x, y) + 3] =
          byte(255 * std::clamp((1 - d) * 2.5, 0.0, 1.0) * (0.6 + 0.4 * noise(x / 6.0, y / 6.0, seed)));
    }
  }
  return img;
}

// The terrain textures and variation maps of an area, the textures at the sides given per
// material (grass, dirt, stone). Pictures larger than a layer ever needs are reduced once
// when an area loads: grass and stone to 768, dirt to 1536.
void addGround(SampleRelease& r, const std::string& folder, std::array<int, 3> sides) {
  static const std::pair<const char*, colour> materials[] = {
      {"grass", {86, 132, 62}}, {"dirt", {128, 98, 68}}, {"stone", {124, 122, 114}}};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& [material, c] = materials[k];
    const auto seed = static_cast<std::uint32_t>(100 + 2 * k);
    const auto side = static_cast<std::uint32_t>(sides[k]);
    r.addImage("areas.pak", folder + "assets/terrain/" + material + ".png", PixelCompact, side, side,
               compactBytes(groundTexture(sides[k], c, seed)));
    r.addImage("areas.pak", folder + "assets/variations/" + material + ".png", PixelNRGBA, 512, 384,
               variationMap(seed + 1));
  }
}

world::TerrainFiles terrainPaths() {
  return {"assets/terrain/grass.png", "assets/terrain/dirt.png", "assets/terrain/stone.png"};
}
world::TerrainFiles variationPaths() {
  return {"assets/variations/grass.png", "assets/variations/dirt.png", "assets/variations/stone.png"};
}
world::MaskFiles maskPaths() { return {"assets/masks/dirt.png", "assets/masks/stone.png", "assets/masks/water.png"}; }

world::Object placed(const sprite& s, double x, double y, double radius = 0) {
  world::Object o;
  o.Asset = s.name;
  o.X = x;
  o.Y = y;
  o.Size = s.size();
  o.Radius = radius;
  return o;
}

// Distance from a point to the segment a-b.
double segmentDistance(double x, double y, world::Point a, world::Point b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double t = std::clamp(((x - a.X) * dx + (y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - a.X - t * dx, y - a.Y - t * dy);
}

// ---- lantern-woodlands ------------------------------------------------------------------

constexpr double kWoodsW = 4096, kWoodsH = 3072;
constexpr world::Point kPond{2900, 1700};
constexpr double kPondRX = 380, kPondRY = 260, kShore = 48;
constexpr world::Point kGreen{1600, 1800};
constexpr world::Point kCottageDoor{900, 940};
// Where the cottage's door puts a traveller back outside.
constexpr world::Point kWoodsArrival{900, 1000};
// Where the woodland door puts a traveller inside the cottage, and where its door stands.
constexpr world::Point kCottageArrival{912, 1000};
constexpr world::Point kCottageExit{912, 1080};
// The trail between the woodlands' east edge and the meadow's west edge: where each end
// stands and where it puts a traveller in the other area.
constexpr world::Point kWoodsTrail{4032, 1200};
constexpr world::Point kWoodsTrailArrival{3880, 1200};
constexpr double kMeadowW = 3072, kMeadowH = 2048;
constexpr world::Point kMeadowTrail{64, 1024};
constexpr world::Point kMeadowArrival{220, 1024};

// How far outside the pond's core a point lies (0 inside), in world units.
double pondOutside(double x, double y) {
  const double e = std::hypot((x - kPond.X) / kPondRX, (y - kPond.Y) / kPondRY);
  return std::max(0.0, (e - 1) * std::min(kPondRX, kPondRY));
}

// The path from the green to the cottage door and on toward the pond.
const std::vector<world::Point>& woodlandPath() {
  static const std::vector<world::Point> path = {{900, 960}, {1150, 1300}, {1600, 1800}, {2100, 1900}, {2480, 1760}};
  return path;
}

// How far a point lies from a polyline, in world units.
double polylineDistance(double x, double y, const std::vector<world::Point>& p) {
  double best = 1e9;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) best = std::min(best, segmentDistance(x, y, p[k], p[k + 1]));
  return best;
}

double pathDistance(double x, double y) { return polylineDistance(x, y, woodlandPath()); }

// The part every outdoor area of the sample shares: format, size, spawn, the terrain's
// pictures and the sprites.
world::Definition outdoorDefinition(std::string id, std::string name, double width, double height,
                                    world::Point spawn, const std::vector<sprite>& sprites) {
  world::Definition d;
  d.FormatVersion = 2;
  d.ID = std::move(id);
  d.Name = std::move(name);
  d.AssetVersion = 1;
  d.Width = width;
  d.Height = height;
  d.Spawn = spawn;
  d.Terrain = terrainPaths();
  d.Masks = maskPaths();
  d.Variations = variationPaths();
  d.SpriteCatalog = "assets/sprites.json";
  for (const sprite& s : sprites) d.Sprites[s.name] = "assets/sprites/" + s.name + ".png";
  return d;
}

world::Definition woodlandsDefinition(const std::vector<sprite>& sprites) {
  world::Definition d = outdoorDefinition("lantern-woodlands", "Lantern Woodlands", kWoodsW, kWoodsH, kGreen, sprites);

  // The cottage, its door just south of its walls.
  world::Object cottage = placed(named(sprites, "cottage"), 900, 900);
  cottage.CollisionBounds = {-150, -120, 150, 0};
  d.Objects.push_back(cottage);

  // Vendors around the green.
  const struct {
    const char* sprite;
    const char* id;
    const char* kind;
    double x, y;
  } vendors[] = {{"stall-produce", "produce-stand", "produce", 1380, 1600},
                 {"stall-butcher", "butcher-stand", "butcher-tanner", 1600, 1540},
                 {"stall-outfitter", "outfitter-stand", "outfitter", 1820, 1600}};
  for (const auto& v : vendors) {
    world::Object o = placed(named(sprites, v.sprite), v.x, v.y, 40);
    o.VendorID = v.id;
    o.VendorKind = items::Merchant(v.kind);
    d.Objects.push_back(o);
  }

  // A rock with a box footprint and a stony clearing around it.
  world::Object rock = placed(named(sprites, "rock"), 2300, 900);
  rock.CollisionBounds = {-40, -22, 40, 8};
  d.Objects.push_back(rock);

  // Berry plants by the path.
  for (const auto& [id, x, y] : {std::tuple{"blueberry-1", 2060.0, 2000.0}, {"blueberry-2", 2180.0, 2010.0}}) {
    world::Object bush = placed(named(sprites, "berry-blueberry"), x, y);
    bush.ForageID = id;
    d.Objects.push_back(bush);
  }

  // Woods: a jittered grid of trees kept off the path, the pond, the green and the stalls.
  // Places that stay clear of trees: wildlife homes, the resident, the berry plants.
  const std::vector<std::pair<world::Point, double>> keepClear = {
      {{3400, 900}, 60},  {{1000, 2500}, 60}, {{2300, 2700}, 60},  {{3550, 2600}, 60},
      {{2000, 1780}, 90}, {{2000, 1850}, 90}, {{2060, 2000}, 110}, {{2180, 2010}, 110},
      {{3960, 1200}, 180}};
  auto clearOf = [&](double x, double y, double margin) {
    if (pathDistance(x, y) < 90 + margin || pondOutside(x, y) < kShore + 60 + margin) return false;
    for (const auto& [p, r] : keepClear) {
      if (std::hypot(x - p.X, y - p.Y) < r + margin) return false;
    }
    if (std::hypot(x - kGreen.X, y - kGreen.Y) < 380 + margin) return false;
    if (x > 600 && x < 1200 && y > 650 && y < 1100) return false;  // the cottage yard
    if (std::hypot(x - 2300, y - 900) < 150) return false;         // the rock
    return x > 80 && y > 80 && x < kWoodsW - 80 && y < kWoodsH - 80;
  };
  std::uint32_t seed = 11;
  for (double gy = 140; gy < kWoodsH; gy += 230) {
    for (double gx = 140; gx < kWoodsW; gx += 230) {
      const double x = gx + 150 * (noise(gx / 97, gy / 89, seed) - 0.5);
      const double y = gy + 150 * (noise(gx / 83, gy / 101, seed + 1) - 0.5);
      if (!clearOf(x, y, 0)) continue;
      const bool pine = noise(gx / 400, gy / 400, seed + 2) > 0.55;
      d.Objects.push_back(placed(named(sprites, pine ? "tree-pine" : "tree"), std::round(x), std::round(y), 16));
    }
  }
  // Ferns on the ground, no footprint; a few with a fixed look.
  for (int k = 0; k < 24; ++k) {
    const double x = 300 + std::fmod(k * 613.0, kWoodsW - 600), y = 260 + std::fmod(k * 389.0, kWoodsH - 520);
    if (!clearOf(x, y, -60)) continue;
    world::Object fern = placed(named(sprites, "fern"), x, y);
    fern.Layer = "ground";
    if (k % 7 == 0) fern.Variation = 3;
    d.Objects.push_back(fern);
  }

  d.Landmarks = {{"Lantern Green", kGreen.X, kGreen.Y},
                 {"Mirror Pond", kPond.X, kPond.Y},
                 {"Woodcutter's Cottage", 900, 860},
                 {"Old Grove", 700, 2500}};
  d.Wildlife = {{0, "rabbit", 3400, 900, 220, 2},
                {2, "rabbit", 1000, 2500, 200, 6},
                {0, "rabbit", 2300, 2700, 260, 4},
                {2, "boar", 3550, 2600, 128, 6}};
  d.AmbientFish = {{2900, 1700, 24, 120, 0.3}, {2750, 1760, 16, 60, 2.1}};

  world::Resident warden;
  warden.ID = "warden-ada";
  warden.Name = "Warden Ada";
  warden.X = 2000;
  warden.Y = 1780;
  warden.Facing = 0;
  warden.Dialogue = "The lanterns keep the green safe. Boars roam the south-east woods; mind your footing.";
  warden.TalkPoint = world::Point{2000, 1850};
  warden.Appearance = {1, 3, 2};
  warden.Outfit = items::VendorOutfit("outfitter");
  d.Residents = {warden};

  world::Portal door;
  door.ID = "cottage-door";
  door.Name = "Cottage Door";
  door.X = kCottageDoor.X;
  door.Y = kCottageDoor.Y;
  door.Area = "cottage";
  door.Arrival = kCottageArrival;
  door.AutoEnter = world::PortalApproach{{880, 905, 920, 960}, "north"};
  world::Portal trail;
  trail.ID = "meadow-trail";
  trail.Name = "Meadow Trail";
  trail.X = kWoodsTrail.X;
  trail.Y = kWoodsTrail.Y;
  trail.Area = "hollow-meadow";
  trail.Arrival = kMeadowArrival;
  trail.AutoEnter = world::PortalApproach{{3992, 1160, 4072, 1240}, "east"};
  d.Portals = {door, trail};

  d.GroundPatchAssets["moss"] = {"assets/patches/moss.png", "grass"};
  d.GroundPatchAssets["pebbles"] = {"assets/patches/pebbles.png", "stone"};
  for (int k = 0; k < 10; ++k) {
    d.GroundPatches.push_back({"moss", 500 + 330.0 * k, 2300 + 120 * std::sin(k), 160, 0.7});
  }
  d.GroundPatchAssets["earth"] = {"assets/patches/earth.png", "dirt"};
  for (int k = 0; k < 4; ++k) d.GroundPatches.push_back({"earth", 1150 + 110.0 * k, 1300 + 125.0 * k, 150, 0.85});
  d.GroundPatches.push_back({"pebbles", 2300, 940, 200, 0.9});
  d.GroundPatches.push_back({"pebbles", 2480, 1760, 140, 0.8});
  // Two broadleaf trees share one shadow mask (and so one texture).
  d.ShadowMasks["tree"] = {"assets/shadows/tree.png", {-6, -2, 6, 2}};
  d.ShadowMasks["tree-oak-2"] = {"assets/shadows/tree.png", {-6, -2, 6, 2}};
  return d;
}

// Writes an area's definition and its sprite catalogue; returns the area's folder in the
// pack.
std::string addAreaDocuments(SampleRelease& r, const world::Definition& d, const std::vector<sprite>& sprites) {
  const std::string folder = "areas/" + d.ID + "/";
  r.addJSON("areas.pak", folder + "area.json", world::WriteDefinition(d).value());
  r.addJSON("areas.pak", folder + "assets/sprites.json", catalogOf(sprites));
  return folder;
}

// Writes each sprite as a compact picture of its own.
void addSpritePictures(SampleRelease& r, const std::string& folder, const std::vector<sprite>& sprites) {
  for (const sprite& s : sprites) {
    r.addImage("areas.pak", folder + "assets/sprites/" + s.name + ".png", PixelCompact, static_cast<std::uint32_t>(s.w),
               static_cast<std::uint32_t>(s.h), compactBytes(s.picture()));
  }
}

void addWoodlands(SampleRelease& r) {
  const std::vector<sprite> sprites = woodlandSprites();
  const world::Definition d = woodlandsDefinition(sprites);
  const std::string folder = addAreaDocuments(r, d, sprites);
  addSpritePictures(r, folder, sprites);
  // Painted for the largest scale; the dirt at 2048, above its cap.
  addGround(r, folder, {1024, 2048, 1024});
  r.addImage(
      "areas.pak", folder + "assets/masks/water.png", PixelGray, 1024, 1024,
      mask(kWoodsW, kWoodsH, [](double x, double y) { return std::clamp(1 - pondOutside(x, y) / kShore, 0.0, 1.0); }));
  r.addImage("areas.pak", folder + "assets/masks/dirt.png", PixelGray, 1024, 1024,
             mask(kWoodsW, kWoodsH, [](double x, double y) {
               const double path = std::clamp((70 - pathDistance(x, y)) / 30, 0.0, 1.0);
               const double green = std::clamp((260 - std::hypot(x - kGreen.X, y - kGreen.Y)) / 80, 0.0, 1.0);
               const double shore = pondOutside(x, y) > 0 ? std::clamp(1 - pondOutside(x, y) / 90, 0.0, 1.0) : 0.0;
               return std::max({path, 0.8 * green, 0.6 * shore});
             }));
  r.addImage("areas.pak", folder + "assets/masks/stone.png", PixelGray, 1024, 1024,
             mask(kWoodsW, kWoodsH, [](double x, double y) {
               const double clearing = std::clamp((200 - std::hypot((x - 2300) / 1.4, y - 920)) / 60, 0.0, 1.0);
               return clearing > 0 ? clearing * (0.6 + 0.4 * noise(x / 40, y / 40, 5)) : 0.0;
             }));
  r.addImage("areas.pak", folder + "assets/patches/moss.png", PixelCompact, 128, 128,
             compactBytes(decal(128, {62, 118, 52}, 21)));
  r.addImage("areas.pak", folder + "assets/patches/pebbles.png", PixelCompact, 128, 128,
             compactBytes(decal(128, {140, 136, 126}, 22)));
  r.addImage("areas.pak", folder + "assets/patches/earth.png", PixelCompact, 128, 128,
             compactBytes(decal(128, {118, 88, 58}, 24)));
  // The tree's shadow: a soft oval of opacity.
  Bytes shadow(96 * 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 96; ++x) {
      const double e = std::hypot((x + 0.5 - 48) / 48, (y + 0.5 - 16) / 16);
      shadow[static_cast<std::size_t>(y) * 96 + static_cast<std::size_t>(x)] =
          byte(200 * std::clamp(1.2 - e, 0.0, 1.0));
    }
  }
  r.addImage("areas.pak", folder + "assets/shadows/tree.png", PixelGray, 96, 32, shadow);
}

// ---- cottage ----------------------------------------------------------------------------

void addCottage(SampleRelease& r) {
  const std::vector<sprite> sprites = cottageSprites();
  world::Definition d;
  d.FormatVersion = 2;
  d.ID = "cottage";
  d.Name = "Woodcutter's Cottage";
  d.AssetVersion = 1;
  d.Width = world::ViewWidth;
  d.Height = world::ViewHeight;
  d.Spawn = kCottageArrival;
  d.Interior = true;
  d.ForceWalk = true;
  d.ForceDisarmed = true;
  d.FloorBounds = world::Bounds4{256, 192, 1568, 1143};
  d.FloorReflections = true;
  d.FloorMatteRegions = {kRug};  // the rug
  d.Terrain = terrainPaths();
  d.Masks = maskPaths();
  d.Variations = variationPaths();
  d.SpriteCatalog = "assets/sprites.json";

  // The scenery atlas: the sprites side by side in one row.
  sceneryatlas::Layout atlas;
  atlas.Path = "assets/scenery.png";
  int x = 0, height = 0;
  for (const sprite& s : sprites) {
    atlas.Regions[s.name] = {x, 0, x + s.w, s.h};
    d.Sprites[s.name] = "assets/sprites/" + s.name + ".png";
    x += s.w;
    height = std::max(height, s.h);
  }
  atlas.Size = {x, height};
  d.SpriteAtlas = atlas;

  world::Object table = placed(named(sprites, "table"), 912, 640);
  table.CollisionBounds = {-70, -24, 70, 6};
  world::Object chair = placed(named(sprites, "chair"), 780, 660, 12);
  world::Object hearth = placed(named(sprites, "hearth"), 912, 240);
  hearth.Layer = "background";
  hearth.CollisionBounds = {-100, -40, 100, 0};
  world::Object bed = placed(named(sprites, "bed"), 1380, 420);
  bed.CollisionBounds = {-90, -60, 90, 0};
  world::Object floor = placed(named(sprites, "floor"), 912, 192);
  floor.Layer = "ground";
  world::Object rug = placed(named(sprites, "rug"), (kRug[0] + kRug[2]) / 2, kRug[3]);
  rug.Layer = "ground";
  d.Objects = {floor, rug, table, chair, hearth, bed};
  // Ash swept out of the hearth, lying on the boards.
  d.GroundPatchAssets["ash"] = {"assets/patches/ash.png", "grass"};
  d.GroundPatches = {{"ash", 912, 330, 150, 0.8}, {"ash", 980, 360, 90, 0.6}};
  d.Landmarks = {{"Hearth", 912, 260}};

  world::Portal door;
  door.ID = "front-door";
  door.Name = "Front Door";
  door.X = kCottageExit.X;
  door.Y = kCottageExit.Y;
  door.Area = "lantern-woodlands";
  door.Arrival = kWoodsArrival;
  door.AutoEnter = world::PortalApproach{{890, 1060, 934, 1120}, "south"};
  d.Portals = {door};

  const std::string folder = addAreaDocuments(r, d, sprites);
  base::NRGBA sheet(base::Rectangle{0, 0, static_cast<int>(atlas.Size[0]), static_cast<int>(atlas.Size[1])});
  for (const sprite& s : sprites) {
    const base::NRGBA img = s.picture();
    const auto& at = atlas.Regions[s.name];
    for (int y = 0; y < s.h; ++y) {
      std::copy_n(&img.Pix[img.PixOffset(0, y)], 4 * s.w, &sheet.Pix[sheet.PixOffset(at[0], y)]);
    }
  }
  r.addImage("areas.pak", folder + atlas.Path, PixelCompact, static_cast<std::uint32_t>(atlas.Size[0]),
             static_cast<std::uint32_t>(atlas.Size[1]), compactBytes(sheet));
  addGround(r, folder, {128, 128, 128});  // an interior draws no terrain
  r.addImage("areas.pak", folder + "assets/patches/ash.png", PixelCompact, 96, 96,
             compactBytes(decal(96, {96, 92, 88}, 23)));
  const Bytes dry(1024 * 1024, 0);
  for (const std::string* path : {&d.Masks.Dirt, &d.Masks.Stone, &d.Masks.Water}) {
    r.addImage("areas.pak", folder + *path, PixelGray, 1024, 1024, dry);
  }
}

// ---- hollow-meadow ----------------------------------------------------------------------

constexpr world::Point kPool{2200, 1300};
constexpr double kPoolRX = 220, kPoolRY = 150;

// How far outside the pool's core a point lies (0 inside), in world units.
double poolOutside(double x, double y) {
  const double e = std::hypot((x - kPool.X) / kPoolRX, (y - kPool.Y) / kPoolRY);
  return std::max(0.0, (e - 1) * std::min(kPoolRX, kPoolRY));
}

// The meadow's track, from the trail's end to the pool and on east.
const std::vector<world::Point>& meadowTrack() {
  static const std::vector<world::Point> track = {{0, 1024}, {700, 980}, {1400, 1060}, {1900, 1150}, {2900, 900}};
  return track;
}

double trackDistance(double x, double y) { return polylineDistance(x, y, meadowTrack()); }

std::vector<sprite> meadowSprites() {
  std::vector<sprite> out;
  for (sprite& s : woodlandSprites()) {
    if (!s.name.starts_with("stall") && s.name != "cottage") out.push_back(std::move(s));
  }
  return out;
}

world::Definition meadowDefinition(const std::vector<sprite>& sprites) {
  world::Definition d = outdoorDefinition("hollow-meadow", "Hollow Meadow", kMeadowW, kMeadowH, kMeadowArrival, sprites);

  // Berry plants by the pool, a rock on the track's bend.
  for (const auto& [id, x, y] : {std::tuple{"meadow-blueberry-1", 1750.0, 1330.0}, {"meadow-blueberry-2", 1820.0, 1420.0},
                                 {"meadow-blueberry-3", 2560.0, 1180.0}}) {
    world::Object bush = placed(named(sprites, "berry-blueberry"), x, y);
    bush.ForageID = id;
    d.Objects.push_back(bush);
  }
  world::Object rock = placed(named(sprites, "rock"), 1250, 1180);
  rock.CollisionBounds = {-40, -22, 40, 8};
  d.Objects.push_back(rock);

  // Trees along the north and south edges, ferns in the grass between.
  const std::vector<std::pair<world::Point, double>> keepClear = {
      {kMeadowArrival, 160}, {{1400, 700}, 120}, {{2500, 1700}, 120}, {{1750, 1330}, 90},
      {{1820, 1420}, 90},    {{2560, 1180}, 90}, {{1250, 1180}, 120}};
  auto clearOf = [&](double x, double y) {
    if (trackDistance(x, y) < 150 || poolOutside(x, y) < 110) return false;
    for (const auto& [p, r] : keepClear) {
      if (std::hypot(x - p.X, y - p.Y) < r) return false;
    }
    return x > 80 && y > 80 && x < kMeadowW - 80 && y < kMeadowH - 80;
  };
  const std::uint32_t seed = 31;
  for (double gy = 120; gy < kMeadowH; gy += 260) {
    for (double gx = 120; gx < kMeadowW; gx += 260) {
      const bool edge = gy < 600 || gy > kMeadowH - 500 || noise(gx / 300, gy / 300, seed) > 0.72;
      if (!edge) continue;
      const double x = std::round(gx + 160 * (noise(gx / 91, gy / 87, seed + 1) - 0.5));
      const double y = std::round(gy + 160 * (noise(gx / 79, gy / 103, seed + 2) - 0.5));
      if (!clearOf(x, y)) continue;
      const bool pine = noise(gx / 350, gy / 350, seed + 3) > 0.5;
      d.Objects.push_back(placed(named(sprites, pine ? "tree-pine" : "tree"), x, y, 16));
    }
  }
  for (int k = 0; k < 16; ++k) {
    const double x = 400 + std::fmod(k * 577.0, kMeadowW - 800), y = 700 + std::fmod(k * 263.0, kMeadowH - 1300);
    if (!clearOf(x, y)) continue;
    world::Object fern = placed(named(sprites, "fern"), x, y);
    fern.Layer = "ground";
    d.Objects.push_back(fern);
  }

  d.Landmarks = {{"Still Pool", kPool.X, kPool.Y}};
  d.Wildlife = {{0, "rabbit", 1400, 700, 240, 2}, {1, "rabbit", 2500, 1700, 200, 6}};

  world::Portal trail;
  trail.ID = "woodland-trail";
  trail.Name = "Woodland Trail";
  trail.X = kMeadowTrail.X;
  trail.Y = kMeadowTrail.Y;
  trail.Area = "lantern-woodlands";
  trail.Arrival = kWoodsTrailArrival;
  trail.AutoEnter = world::PortalApproach{{24, 984, 104, 1064}, "west"};
  d.Portals = {trail};
  return d;
}

void addMeadow(SampleRelease& r) {
  const std::vector<sprite> sprites = meadowSprites();
  const world::Definition d = meadowDefinition(sprites);
  const std::string folder = addAreaDocuments(r, d, sprites);
  addSpritePictures(r, folder, sprites);
  addGround(r, folder, {1024, 512, 512});
  r.addImage("areas.pak", folder + "assets/masks/water.png", PixelGray, 1024, 1024,
             mask(kMeadowW, kMeadowH, [](double x, double y) { return std::clamp(1 - poolOutside(x, y) / 40, 0.0, 1.0); }));
  r.addImage("areas.pak", folder + "assets/masks/dirt.png", PixelGray, 1024, 1024,
             mask(kMeadowW, kMeadowH, [](double x, double y) {
               const double track = std::clamp((60 - trackDistance(x, y)) / 30, 0.0, 1.0);
               const double shore = poolOutside(x, y) > 0 ? std::clamp(1 - poolOutside(x, y) / 70, 0.0, 1.0) : 0.0;
               return std::max(track, 0.6 * shore);
             }));
  r.addImage("areas.pak", folder + "assets/masks/stone.png", PixelGray, 1024, 1024, Bytes(1024 * 1024, 0));
}

}  // namespace

void addSampleAreas(SampleRelease& r) {
  addWoodlands(r);
  addCottage(r);
  addMeadow(r);
}

}  // namespace releasetool
