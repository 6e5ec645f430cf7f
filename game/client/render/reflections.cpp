// Floor reflections: the documents and their checks, the blur weights, loading the three
// actors and the canvases. The pass that draws them is in reflection_pass.cpp.

#include "game/client/render/reflections.h"

#include <algorithm>
#include <cmath>

#include "game/assets/assets.h"
#include "game/client/characters/clothing.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"
#include "internal/assetutil/raster.h"
#include "internal/base/json.h"

namespace client {

namespace json = base::json;

// Fills a reflection layout from one JSON object, field by field through the chained reader;
// `where` labels the reader, and the result is whatever status finish() reports.
base::Status readValue(const json::Value& v, reflectionLayout& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("frame_size", out.FrameSize).field("crop", out.Crop).field("columns", out.Columns).field("atlas_size", out.AtlasSize);
  return r.finish();
}

// Reads one clip entry (its frame count and first atlas cell) with the same reader pattern as the
// layout.
base::Status readValue(const json::Value& v, reflectionClip& out, std::string_view where) {
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("frames", out.Frames).field("first_frame", out.FirstFrame);
  return r.finish();
}

namespace {

// The layout rules: 1..64 columns, a crop inside the frame, an atlas of 1..4096 a side.
bool validLayout(const reflectionLayout& l, std::int64_t frame) {
  const auto& c = l.Crop;
  // The crop is [x0, y0, x1, y1] with strict x0 < x1 and y0 < y1, so every valid crop has a cell
  // width and height of at least 1, which the divisions in cellsInside and cellView depend on. For
  // example, frame 96 with crop [8, 8, 88, 88] passes.
  return l.Columns >= 1 && l.Columns <= 64 && c[0] >= 0 && c[0] < c[2] && c[2] <= frame && c[1] >= 0 &&
         c[1] < c[3] && c[3] <= frame && l.AtlasSize[0] >= 1 && l.AtlasSize[0] <= 4096 && l.AtlasSize[1] >= 1 &&
         l.AtlasSize[1] <= 4096;
}

// Whether cells first..last all lie inside an atlas of the layout.
bool cellsInside(const reflectionLayout& l, std::int64_t first, std::int64_t last) {
  // Expects a layout that already passed validLayout, so cw and ch are positive.
  const std::int64_t cw = l.Crop[2] - l.Crop[0], ch = l.Crop[3] - l.Crop[1];
  // Cells run row by row, so the last one is the lowest; any row holds the first column.
  if (first < 0 || last < first) return false;
  // Columns that really fit are the smaller of the declared count and the atlas width over the
  // cell width: an atlas 512 wide with 80-pixel cells fits 6, even if 8 are declared.
  const std::int64_t rows = l.AtlasSize[1] / ch, columns = std::min(l.Columns, l.AtlasSize[0] / cw);
  if (columns < 1 || rows < 1) return false;
  // Cells fill rows of l.Columns, so the last cell's row must be below the atlas's row count.
  if (last / l.Columns >= rows) return false;
  // Within the rows the atlas holds, every used column must fit its width.
  const std::int64_t usedColumns = last / l.Columns > first / l.Columns ? l.Columns : last % l.Columns + 1;
  // When first and last share a row, only columns up to last's are counted (first 0, last 5 needs
  // 6 and fits in 6); spanning two rows needs all declared columns (8 > 6 fails).
  return usedColumns <= columns;
}

// The tightly packed bytes of a raster, rows from its top-left.
std::vector<std::uint8_t> packedRows(const base::Raster& img) {
  // Copies from the raster's own Rect origin, dropping any stride padding, so the result is
  // exactly dx*4 bytes per row.
  const base::Rectangle b = img.Rect;
  const std::size_t row = static_cast<std::size_t>(b.dx()) * 4;
  std::vector<std::uint8_t> out(row * static_cast<std::size_t>(b.dy()));
  for (int y = 0; y < b.dy(); ++y) {
    std::copy_n(&img.Pix[img.PixOffset(b.x0, b.y0 + y)], row, out.data() + row * static_cast<std::size_t>(y));
  }
  return out;
}

// Opens, decodes and closes one picture of the folder.
base::Result<std::unique_ptr<base::Image>> readPicture(const std::string& path) {
  // The file is closed once decoding has been tried, whether or not it succeeded; Close's own
  // result is ignored.
  auto file = assets::OpenArtwork(assets::AssetFiles(), path);
  if (!file) return base::fail(file.error());
  auto image = assets::DecodeImage(**file);
  (void)(*file)->Close();
  if (!image) return base::fail(image.error());
  return std::move(*image);
}

// The view of cell k of an atlas with the layout.
engine::Image cellView(const engine::Image& atlas, const reflectionLayout& l, std::int64_t k) {
  // Cell k sits at column k % Columns, row k / Columns: with 8 columns, cell 19 is column 3, row
  // 2, at (3*cw, 2*ch). No bounds are checked here; checkReflectionClips must have passed first.
  const auto cw = static_cast<int>(l.Crop[2] - l.Crop[0]), ch = static_cast<int>(l.Crop[3] - l.Crop[1]);
  const auto col = static_cast<int>(k % l.Columns), row = static_cast<int>(k / l.Columns);
  return atlas.subImage(engine::Rect::ofSize(col * cw, row * ch, cw, ch));
}

}  // namespace

// The body layout's fields sit at the document's top level, while the mask layout is the nested
// "mask_layout" object read by the layout readValue.
base::Result<reflectionMetadata> parseReflectionMetadata(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  reflectionMetadata m;
  json::ObjectReader r(*doc, json::Mode::Lenient, "reflection");
  r.field("version", m.Version)
      .field("actor", m.Actor)
      .field("frame_size", m.Body.FrameSize)
      .field("crop", m.Body.Crop)
      .field("columns", m.Body.Columns)
      .field("atlas_size", m.Body.AtlasSize)
      .field("mask_layout", m.Mask)
      .field("pixels_per_foot", m.PixelsPerFoot)
      .field("body_scale", m.BodyScale)
      .field("anchor", m.Anchor)
      .field("clips", m.Clips);
  if (auto s = r.finish(); !s) return base::fail(s.error());
  return m;
}

// The actor named inside the document must match the folder it was loaded for, and both frame
// sizes must equal the fixed constants.
base::Status checkReflectionMetadata(const reflectionMetadata& m, std::string_view actor) {
  // NaN fails every comparison, so "> 0" also refuses it.
  if (m.Version != 2 || m.Actor != actor || m.Body.FrameSize != reflectionFrameSize ||
      m.Mask.FrameSize != reflectionMaskSize || !(m.PixelsPerFoot > 0) || !(m.BodyScale > 0)) {
    return base::failf("invalid reflection metadata: {}", actor);
  }
  if (!validLayout(m.Body, reflectionFrameSize) || !validLayout(m.Mask, reflectionMaskSize)) {
    return base::failf("invalid reflection layout: {}", actor);
  }
  return {};
}

// Every clip in reflectionClips must be present with exactly that frame count; clips the document
// adds beyond those are not checked.
base::Status checkReflectionClips(const reflectionMetadata& m, std::string_view actor) {
  for (const auto& [name, frames] : reflectionClips) {
    const auto it = m.Clips.find(std::string(name));
    if (it == m.Clips.end() || it->second.Frames != frames || it->second.FirstFrame < 0) {
      return base::failf("invalid reflection clip: {}/{}", actor, name);
    }
    // Far beyond any atlas: refused before the arithmetic could overflow.
    const std::int64_t first = it->second.FirstFrame;
    if (first > (std::int64_t{1} << 40)) return base::failf("reflection frame outside atlas: {}", actor);
    // Eight directions of `frames` cells each: first 16 with 6 frames covers cells 16 to 63.
    const std::int64_t last = first + 8 * frames - 1;
    if (!cellsInside(m.Body, first, last) || !cellsInside(m.Mask, first, last)) {
      return base::failf("reflection frame outside atlas: {}", actor);
    }
  }
  return {};
}

// Direction-major order, matching the range checked above: first 16, 6 frames, direction 2, frame
// 1 gives 16 + 12 + 1 = 29.
std::int64_t reflectionCell(const reflectionClip& clip, int direction, int frame) {
  return clip.FirstFrame + direction * clip.Frames + frame;
}

// Gaussian weights for offsets 0 to 3, normalised as a symmetric seven-tap kernel: the centre
// counted once and each other tap twice, so the seven sum to 1.
std::array<float, 4> reflectionBlurWeights(double sigma) {
  std::array<double, 4> w{};
  for (int i = 0; i < 4; ++i) w[static_cast<std::size_t>(i)] = std::exp(-(i * i) / (2 * sigma * sigma));
  const double total = w[0] + 2 * (w[1] + w[2] + w[3]);
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<float>(w[i] / total);
  return out;
}

double reflectionBlurSigma(const reflectionMetadata& m) {
  // Two screen pixels of blur expressed in frame pixels at the largest scale: with 16 pixels per
  // foot, body scale 1 and a MaxScale() of 2, the divisor is 2 and sigma is 1.
  return 2 / (16 / m.PixelsPerFoot * m.BodyScale * assetutil::MaxScale());
}

// The records hold pointers into `cells`, so they are emptied before the views are disposed, and
// the views before the body and mask atlases they were cut from.
void reflectionActor::close() {
  for (auto& [name, records] : frames) {
    (void)name;
    records.clear();
  }
  frames.clear();
  for (engine::Image& v : cells) v.dispose();
  cells.clear();
  body.dispose();
  mask.dispose();
}

// Order of work: read and check the document, derive the blur weights, load both atlases and check
// their sizes, check the clips against them, then cut one body view and one mask view per cell.
base::Result<reflectionActor> loadReflectionActor(std::string_view actor) {
  const std::string folder = "reflections/" + std::string(actor) + "/";
  const std::string document = folder + "reflection.json";
  auto text = assets::AssetFiles().ReadFile(document);
  if (!text) return base::fail(assets::EntryError(document, text.error()));
  auto parsed = parseReflectionMetadata(*text);
  if (!parsed) return base::fail(assets::EntryError(document, parsed.error()));
  reflectionActor a;
  a.metadata = std::move(*parsed);
  const reflectionMetadata& m = a.metadata;
  if (auto s = checkReflectionMetadata(m, actor); !s) return base::fail(assets::EntryError(document, s.error()));
  // The weights depend only on the metadata, so they are fixed per actor here rather than per
  // draw.
  a.blurWeights = reflectionBlurWeights(reflectionBlurSigma(m));

  // The pictures; a failure closes what was made (the destructor of `a` does not).
  struct closer {
    reflectionActor* a;
    ~closer() {
      if (a != nullptr) a->close();
    }
  } guard{&a};
  // Body first, then mask; each picture must have exactly the declared atlas_size, so the layout
  // checks hold for the real pixels.
  for (const bool isMask : {false, true}) {
    const reflectionLayout& l = isMask ? m.Mask : m.Body;
    const std::string path = folder + (isMask ? "masks.png" : "body.png");
    auto picture = readPicture(path);
    if (!picture) return base::fail(assets::EntryError(path, picture.error()));
    const base::Rectangle b = (*picture)->Bounds();
    if (b.dx() != l.AtlasSize[0] || b.dy() != l.AtlasSize[1]) {
      return base::fail(assets::EntryError(path, base::errorf("invalid reflection pixels: {}", actor)));
    }
    // The colour frames as premultiplied colour; the mask's bytes are weights, kept raw.
    const std::vector<std::uint8_t> bytes =
        isMask ? packedRows(rawClothingMask(**picture)) : packedRows(base::PremultipliedCopy(**picture));
    auto image = engine::Image::fromPixels(b.dx(), b.dy(), bytes, engine::ImageKind::Unmanaged);
    if (!image) return base::fail(image.error());
    (isMask ? a.mask : a.body) = std::move(*image);
  }
  // Runs before any cell view is cut, so cellView never reaches outside an atlas.
  if (auto s = checkReflectionClips(m, actor); !s) return base::fail(assets::EntryError(document, s.error()));

  // One view per cell of each clip in each atlas; the records point at them.
  std::size_t cellCount = 0;
  for (const auto& [name, frames] : reflectionClips) cellCount += 2 * 8 * static_cast<std::size_t>(frames);
  // Reserving the exact count means push_back never reallocates, which keeps every &a.cells.back()
  // stored in a record valid.
  a.cells.reserve(cellCount);
  for (const auto& [name, frames] : reflectionClips) {
    const reflectionClip& clip = m.Clips.at(std::string(name));
    // Records are filled direction by direction, so index frame + frames * direction finds a
    // pose's record, as the drawing pass computes it.
    std::vector<scenery>& records = a.frames[std::string(name)];
    records.reserve(8 * static_cast<std::size_t>(frames));
    for (int d = 0; d < 8; ++d) {
      for (int f = 0; f < frames; ++f) {
        const std::int64_t k = reflectionCell(clip, d, f);
        a.cells.push_back(cellView(a.body, m.Body, k));
        const engine::Image* bodyCell = &a.cells.back();
        a.cells.push_back(cellView(a.mask, m.Mask, k));
        scenery s;
        s.image = bodyCell;
        s.clothingMask = &a.cells.back();
        s.frameSize = reflectionFrameSize;
        s.maskSize = reflectionMaskSize;
        s.frameCrop = {static_cast<int>(m.Body.Crop[0]), static_cast<int>(m.Body.Crop[1]),
                       static_cast<int>(m.Body.Crop[2]), static_cast<int>(m.Body.Crop[3])};
        s.maskCrop = {static_cast<int>(m.Mask.Crop[0]), static_cast<int>(m.Mask.Crop[1]),
                      static_cast<int>(m.Mask.Crop[2]), static_cast<int>(m.Mask.Crop[3])};
        // Width over height of the body crop, e.g. 80 / 80 = 1 for crop [8, 8, 88, 88].
        s.aspect = static_cast<double>(s.frameCrop.dx()) / s.frameCrop.dy();
        records.push_back(s);
      }
    }
  }
  // Disarms the guard only on success. Moving the vector keeps its elements where they are, so the
  // records' pointers survive the return.
  guard.a = nullptr;
  return a;
}

void floorReflections::setUniforms() {
  // Weights go to both blur passes, the floor mapping only to the vertical one; it is called again
  // after the pass rewrites these fields for each draw.
  for (engine::DrawRectShaderOptions* o : {&horizontalOptions, &verticalOptions}) o->uniforms.set("Weights", weights);
  verticalOptions.uniforms.set("FloorOrigin", floorOrigin);
  verticalOptions.uniforms.set("FloorStep", floorStep);
}

// Closes each actor before clearing the map, then the canvases and shader, and drops the option
// slots that pointed at the canvases.
void floorReflections::close() {
  for (auto& [name, actor] : actors) actor.close();
  actors.clear();
  tinted.dispose();
  horizontal.dispose();
  blur.dispose();
  horizontalOptions.images = {};
  verticalOptions.images = {};
}

base::Result<std::unique_ptr<floorReflections>> newFloorReflections(const world::Map& area) {
  auto r = std::make_unique<floorReflections>();
  struct closer {
    floorReflections* r;
    ~closer() {
      if (r != nullptr) r->close();
    }
  } guard{r.get()};

  // The matte regions (the area format allows at most 16).
  const auto& regions = area.FloorMatteRegions;
  // Regions beyond maxMatteRegions are dropped; each kept region fills four consecutive floats of
  // `matte`.
  r->matteCount = static_cast<int>(std::min(regions.size(), maxMatteRegions));
  for (std::size_t i = 0; i < static_cast<std::size_t>(r->matteCount); ++i) {
    for (std::size_t k = 0; k < 4; ++k) r->matte[i * 4 + k] = static_cast<float>(regions[i][k]);
  }
  // The two passes' uniforms; the per-draw values are rewritten in place.
  r->horizontalOptions.uniforms.set("Axis", {1.0f, 0.0f});
  r->horizontalOptions.uniforms.set("Strength", 1.0f);
  r->verticalOptions.uniforms.set("Axis", {0.0f, 1.0f});
  r->verticalOptions.uniforms.set("Strength", reflectionStrength);
  // The matte values are filled before this point, and they are set once here for every draw.
  r->verticalOptions.uniforms.set("MatteAreas", r->matte);
  r->verticalOptions.uniforms.set("MatteCount", static_cast<float>(r->matteCount));
  r->setUniforms();

  // All three actors must load; if one fails, the guard closes those already in the map.
  for (std::string_view name : {"ranger", "wizard", "rogue"}) {
    auto actor = loadReflectionActor(name);
    if (!actor) return base::fail(actor.error());
    r->actors.emplace(std::string(name), std::move(*actor));
  }
  auto source = assets::AssetFiles().ReadFile(reflectionBlurShaderFile);
  if (!source) return base::fail(source.error());
  auto shader = newTextureShader(*source);
  if (!shader) return base::fail(shader.error());
  r->blur = std::move(*shader);
  // Both canvases have the same fixed square size: tinted takes the clothed frame, and horizontal
  // takes the first blur pass.
  for (engine::Image* canvas : {&r->tinted, &r->horizontal}) {
    auto image = engine::Image::create(reflectionCanvasSize, reflectionCanvasSize, engine::ImageKind::Unmanaged);
    if (!image) return base::fail(image.error());
    *canvas = std::move(*image);
  }
  guard.r = nullptr;
  return r;
}

std::string_view reflectionActorFor(std::string_view asset, int model) {
  if (asset == "vendor-rogue") return "rogue";
  if (asset == "vendor-ranger") return "ranger";
  if (asset == "vendor-wizard") return "wizard";
  if (asset != "wanderer" && asset != "wizard" && asset != "rogue") return {};
  // Only these three assets use the model: 1 maps to wizard, 2 to rogue, and any other value to
  // ranger. Vendors ignore the model, and any other asset gets an empty name, which the pass
  // skips.
  return model == 1 ? "wizard" : model == 2 ? "rogue" : "ranger";
}

}  // namespace client
