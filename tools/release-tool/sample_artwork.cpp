// The artwork of the sample release: the sprite catalogue, pose atlases with their animation
// and shadow documents, and two areas, one outdoor with a sprite catalogue and one interior
// with a scenery atlas. Every picture is drawn here, cropped and packed the way the release
// stores it, and compact pictures are compact-encoded, so that the documents agree with the
// pictures and the release's cross-checks have something to check.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "internal/artwork/artwork.h"
#include "internal/base/json.h"
#include "internal/compacttex/compacttex.h"
#include "internal/poseatlas/poseatlas.h"
#include "internal/posepack/posepack.h"
#include "tools/release-tool/sample.h"
#include "tools/release-tool/sample_atlas.h"

namespace releasetool {
namespace {

using namespace assetpack;

// ---- drawing ----------------------------------------------------------------------------

struct rgba {
  std::uint8_t r, g, b, a;
};

// Paints an ellipse (centre cx, cy; radii rx, ry) over the picture, replacing pixels.
void ellipse(base::NRGBA& img, double cx, double cy, double rx, double ry, rgba c) {
  const base::Rectangle b = img.Bounds();
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy > 1) continue;
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
}

// Paints a rectangle with a vertical shade from c to half its brightness.
void box(base::NRGBA& img, base::Rectangle r, rgba c) {
  r = r.intersect(img.Bounds());
  for (int y = r.y0; y < r.y1; ++y) {
    const double shade = 1.0 - 0.5 * (y - r.y0) / std::max(1, r.dy());
    for (int x = r.x0; x < r.x1; ++x) {
      std::uint8_t* p = &img.Pix[img.PixOffset(x, y)];
      p[0] = static_cast<std::uint8_t>(c.r * shade), p[1] = static_cast<std::uint8_t>(c.g * shade);
      p[2] = static_cast<std::uint8_t>(c.b * shade), p[3] = c.a;
    }
  }
}

// ---- pose atlases -----------------------------------------------------------------------

// One animation sheet of the sample, drawn whole and then stored as a pose atlas.
struct sheet {
  std::string name;  // the logical artwork name, the key in atlas-layouts.json
  std::string file;  // the packed picture, relative to "assets/"
  int frameW, frameH, sourceColumns, count, columns;
  std::uint8_t pixel;
  void (*draw)(base::NRGBA& frame, int index);
};

// A painted walker: two directions of four frames each, the body bobbing with the stride.
void drawWalker(base::NRGBA& f, int i) {
  const base::Rectangle b = f.Bounds();
  const double bob = 2 * std::sin(i % 4 * M_PI / 2);
  const rgba coat = i < 4 ? rgba{70, 110, 60, 255} : rgba{60, 90, 120, 255};
  ellipse(f, b.x0 + 16, b.y0 + 12 + bob, 6, 6, {225, 190, 160, 255});  // head
  box(f, {b.x0 + 10, b.y0 + 18 + static_cast<int>(bob), b.x0 + 22, b.y0 + 36}, coat);
  box(f, {b.x0 + 11 + i % 2, b.y0 + 36, b.x0 + 15 + i % 2, b.y0 + 45}, {90, 70, 50, 255});  // legs
  box(f, {b.x0 + 17 - i % 2, b.y0 + 36, b.x0 + 21 - i % 2, b.y0 + 45}, {90, 70, 50, 255});
}

// The walker's boots, a clothing mask: flat red where the boots are.
void drawBoots(base::NRGBA& f, int i) {
  const base::Rectangle b = f.Bounds();
  box(f, {b.x0 + 11 + i % 2, b.y0 + 41, b.x0 + 15 + i % 2, b.y0 + 45}, {255, 0, 0, 255});
  box(f, {b.x0 + 17 - i % 2, b.y0 + 41, b.x0 + 21 - i % 2, b.y0 + 45}, {255, 0, 0, 255});
}

const std::vector<sheet>& sheets() {
  static const std::vector<sheet> all = {
      {"characters/walker/walk.png", "packed/characters/walker/walk.png", 32, 48, 4, 8, 4, PixelCompact, drawWalker},
      {"clothing/walker/boots/walk.png", "packed/clothing/walker/boots/walk.png", 32, 48, 4, 8, 8, PixelMask,
       drawBoots},
  };
  return all;
}

// The full sheet of an animation.
base::NRGBA drawSheet(const sheet& s) {
  const int rows = (s.count + s.sourceColumns - 1) / s.sourceColumns;
  base::NRGBA img(base::Rectangle{0, 0, s.frameW * s.sourceColumns, s.frameH * rows});
  for (int i = 0; i < s.count; ++i) {
    const int x = i % s.sourceColumns * s.frameW, y = i / s.sourceColumns * s.frameH;
    base::NRGBA frame(base::Rectangle{x, y, x + s.frameW, y + s.frameH});
    s.draw(frame, i);
    for (int fy = 0; fy < s.frameH; ++fy) {
      std::copy_n(&frame.Pix[frame.PixOffset(x, y + fy)], 4 * s.frameW, &img.Pix[img.PixOffset(x, y + fy)]);
    }
  }
  return img;
}

// The layout of a sheet: the crop holds every visible pixel of every frame.
poseatlas::Layout layoutOf(const sheet& s, const base::NRGBA& full) {
  return sheetLayout(full, s.file, s.frameW, s.frameH, s.sourceColumns, s.count, s.columns);
}

// ---- sprites ----------------------------------------------------------------------------

// One scenery sprite of the sample: its picture is drawn at its stored size.
struct sprite {
  std::string name;
  int w, h;
  double pixelsPerFoot;
  void (*draw)(base::NRGBA& img);
};

void drawOak(base::NRGBA& img) {
  box(img, {9, 20, 13, 31}, {100, 70, 40, 255});
  ellipse(img, 11, 11, 10, 10, {50, 120, 50, 255});
}
void drawFern(base::NRGBA& img) {
  for (int k = 0; k < 5; ++k) ellipse(img, 2 + 2.5 * k, 6 - std::abs(k - 2), 1.5, 5, {80, 150, 70, 255});
}
void drawBench(base::NRGBA& img) {
  box(img, {0, 0, 20, 3}, {140, 100, 60, 255});
  box(img, {1, 3, 3, 7}, {110, 80, 50, 255});
  box(img, {17, 3, 19, 7}, {110, 80, 50, 255});
}
void drawLamp(base::NRGBA& img) {
  box(img, {3, 5, 5, 18}, {60, 60, 60, 255});
  ellipse(img, 4, 3, 4, 3, {250, 210, 120, 255});
}

const std::vector<sprite>& outdoorSprites() {
  static const std::vector<sprite> all = {{"oak", 22, 31, 3.5, drawOak}, {"fern", 13, 11, 4, drawFern}};
  return all;
}
const std::vector<sprite>& interiorSprites() {
  static const std::vector<sprite> all = {{"bench", 20, 7, 4, drawBench}, {"lamp", 8, 18, 4, drawLamp}};
  return all;
}

base::NRGBA drawSprite(const sprite& s) {
  base::NRGBA img(base::Rectangle{0, 0, s.w, s.h});
  s.draw(img);
  return img;
}

// A catalogue of the sprites, each shown whole from a source twice its size.
std::string catalogOf(const std::vector<sprite>& sprites) {
  artwork::SpriteCatalog c;
  c.Version = 1;
  for (const sprite& s : sprites) {
    artwork::SpriteMetadata m;
    m.PixelsPerFoot = s.pixelsPerFoot;
    m.Size = {s.w, s.h};
    m.SourceSize = {2 * s.w, 2 * s.h};
    m.Crop = {0, 0, 2 * s.w, 2 * s.h};
    m.Anchor = {0.5, 1};
    c.Sprites[s.name] = m;
  }
  return artwork::WriteSpriteCatalog(c);
}

// A grey picture of a smooth pattern (masks, variations, shadows).
Bytes grayPattern(int w, int h, int seed) {
  Bytes out(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      out[static_cast<std::size_t>(y) * w + x] =
          static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(0.3 * x + 0.2 * y + seed) * std::cos(0.25 * y - seed));
    }
  return out;
}

// A ground texture: a field of colour with darker speckles.
base::NRGBA groundTexture(int side, rgba c) {
  base::NRGBA img(base::Rectangle{0, 0, side, side});
  box(img, img.Bounds(), c);
  for (int k = 0; k < side; ++k) {
    ellipse(img, (k * 37) % side, (k * 53) % side, 1.5, 1.5,
            {static_cast<std::uint8_t>(c.r * 0.6), static_cast<std::uint8_t>(c.g * 0.6),
             static_cast<std::uint8_t>(c.b * 0.6), 255});
  }
  return img;
}

// ---- documents --------------------------------------------------------------------------

constexpr const char* kDirections[] = {"south", "south-east", "east", "north-east",
                                       "north", "north-west", "west", "south-west"};

std::string directions(int n) {
  base::json::Writer w;
  w.beginArray();
  for (int k = 0; k < n; ++k) w.value(kDirections[k]);
  w.endArray();
  return w.take();
}

void addArea(SampleRelease& r, const std::string& area, std::string_view json) {
  r.addJSON("areas.pak", "areas/" + area + "/area.json", json);
}

}  // namespace

std::string sampleAtlasLayouts() {
  std::map<std::string, poseatlas::Layout> layouts;
  for (const sheet& s : sheets()) layouts[s.name] = layoutOf(s, drawSheet(s));
  layouts.merge(sampleCharacterLayouts());
  return artwork::WriteAtlasLayouts(layouts);
}

std::string sampleSpriteCatalog() {
  // The shared sprites: the outdoor scenery and the painted wanderer (6 feet tall).
  std::vector<sprite> all = outdoorSprites();
  all.push_back({"wanderer", wandererWidth, wandererHeight, 2.0 * wandererHeight / 6, drawWanderer});
  return catalogOf(all);
}

void addArtwork(SampleRelease& r) {
  // Pose atlases, each stored in the pixel format its kind demands.
  for (const sheet& s : sheets()) {
    const base::NRGBA full = drawSheet(s);
    const poseatlas::Layout l = layoutOf(s, full);
    const base::NRGBA packed = packSheet(full, l);
    const auto w = static_cast<std::uint32_t>(packed.Bounds().dx()),
               h = static_cast<std::uint32_t>(packed.Bounds().dy());
    const Bytes raster = s.pixel == PixelCompact ? compactBytes(packed)
                         : s.pixel == PixelGray  ? rasterBytes(alphaOf(packed))
                                                 : rasterBytes(packed);
    r.addImage("characters.pak", "assets/" + s.file, s.pixel, w, h, raster);
  }

  // A sprite character (the skeletal ones are the sample's characters).
  r.addJSON("characters.pak", "assets/characters/walker/animation.json",
            R"({"frame_size":[32,48],"directions":)" + directions(2) +
                R"(,"clips":{"walk":{"file":"walk.png","frames":4,"columns":4}}})");

  // The sprites of the release's own catalogue.
  for (const sprite& s : outdoorSprites()) {
    r.addImage("sprites.pak", "assets/sprites/" + s.name + ".png", PixelCompact, s.w, s.h, compactBytes(drawSprite(s)));
  }

  // An outdoor area: terrain, masks and variations, sprites checked against its catalogue,
  // a ground patch and a shadow mask.
  const std::string glade = "sample-glade";
  addArea(r, glade, R"({"format_version":2,"id":"sample-glade",
    "terrain":{"grass":"terrain/grass.png","dirt":"terrain/dirt.png","stone":"terrain/stone.png"},
    "masks":{"dirt":"masks/dirt.png","stone":"masks/stone.png","water":"masks/water.png"},
    "variations":{"grass":"variations/grass.png","dirt":"variations/dirt.png","stone":"variations/stone.png"},
    "sprite_catalog":"sprites.json","sprites":{"oak":"sprites/oak.png","fern":"sprites/fern.png"},
    "ground_patch_assets":{"moss":{"path":"patches/moss.png","material":"grass"}},
    "shadow_masks":{"oak":{"path":"shadows/oak.png","bounds_feet":[-2,-1,2,1]}}})");
  const std::map<std::string, rgba> grounds = {
      {"grass", {90, 140, 60, 255}}, {"dirt", {130, 100, 70, 255}}, {"stone", {128, 128, 120, 255}}};
  int seed = 0;
  for (const auto& [material, colour] : grounds) {
    r.addImage("areas.pak", "areas/" + glade + "/terrain/" + material + ".png", PixelCompact, 32, 32,
               compactBytes(groundTexture(32, colour)));
    r.addImage("areas.pak", "areas/" + glade + "/variations/" + material + ".png", PixelGray, 16, 16,
               grayPattern(16, 16, ++seed));
  }
  for (const char* mask : {"dirt", "stone", "water"}) {
    r.addImage("areas.pak", "areas/" + glade + "/masks/" + mask + ".png", PixelGray, 40, 30,
               grayPattern(40, 30, ++seed));
  }
  for (const sprite& s : outdoorSprites()) {
    r.addImage("areas.pak", "areas/" + glade + "/sprites/" + s.name + ".png", PixelCompact, s.w, s.h,
               compactBytes(drawSprite(s)));
  }
  r.addJSON("areas.pak", "areas/" + glade + "/sprites.json", catalogOf(outdoorSprites()));
  r.addImage("areas.pak", "areas/" + glade + "/patches/moss.png", PixelCompact, 16, 16,
             compactBytes(groundTexture(16, {60, 110, 50, 200})));
  r.addImage("areas.pak", "areas/" + glade + "/shadows/oak.png", PixelGray, 22, 11, grayPattern(22, 11, ++seed));

  // An interior area whose scenery lives in one atlas, its regions packed by size.
  const std::string hall = "sample-hall";
  std::vector<base::Rectangle> poses;
  for (const sprite& s : interiorSprites()) poses.push_back({0, 0, s.w, s.h});
  const posepack::Page page = *posepack::Pack(poses);
  base::NRGBA atlas(base::Rectangle{0, 0, page.width, page.height});
  base::json::Writer regions;
  regions.beginObject();
  base::json::Writer names;
  names.beginObject();
  for (std::size_t k = 0; k < interiorSprites().size(); ++k) {
    const sprite& s = interiorSprites()[k];
    const base::Rectangle at = page.placed[k];
    const base::NRGBA img = drawSprite(s);
    for (int y = 0; y < s.h; ++y) {
      std::copy_n(&img.Pix[img.PixOffset(0, y)], 4 * s.w, &atlas.Pix[atlas.PixOffset(at.x0, at.y0 + y)]);
    }
    regions.key(s.name).beginArray().value(at.x0).value(at.y0).value(at.x1).value(at.y1).endArray();
    names.key(s.name).value("sprites/" + s.name + ".png");
  }
  regions.endObject();
  names.endObject();
  addArea(r, hall,
          R"({"format_version":2,"id":"sample-hall","interior":true,"sprite_catalog":"sprites.json","sprites":)" +
              names.take() + R"(,"sprite_atlas":{"path":"atlas.png","size":[)" + std::to_string(page.width) + "," +
              std::to_string(page.height) + R"(],"regions":)" + regions.take() + "}}");
  r.addImage("areas.pak", "areas/" + hall + "/atlas.png", PixelCompact, static_cast<std::uint32_t>(page.width),
             static_cast<std::uint32_t>(page.height), compactBytes(atlas));
  r.addJSON("areas.pak", "areas/" + hall + "/sprites.json", catalogOf(interiorSprites()));
}

Bytes compactPattern(std::uint32_t width, std::uint32_t height) {
  base::NRGBA img(base::Rectangle{0, 0, static_cast<int>(width), static_cast<int>(height)});
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &img.Pix[img.PixOffset(static_cast<int>(x), static_cast<int>(y))];
      p[0] = static_cast<std::uint8_t>(x * 255 / width), p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = 160, p[3] = static_cast<std::uint8_t>(255 - y * 255 / height);
    }
  }
  return compactBytes(img);
}

}  // namespace releasetool
