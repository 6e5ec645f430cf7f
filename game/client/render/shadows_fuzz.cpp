// Fuzzes the soft-shadow and floor-reflection documents. The first byte picks the form:
//   0: documents separated by NUL bytes: the body's "animation.json", the asset's
//      "shadow.json" and optionally its "crouch.json". A body that passes its own checks
//      (as any asset the client loads) and shadows that pass theirs against it get sheets
//      of exactly the size they ask for (their opacity from the input's bytes), which are
//      measured and packed for several render scales as the resize jobs do.
//   1: "reflection.json", checked for each body type; a document that passes has every cell
//      of its clips inside both of its atlases.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/characters/animation.h"
#include "game/client/characters/portraits.h"
#include "game/client/characters/pose_crop.h"
#include "game/client/render/reflections.h"
#include "game/client/render/shadow_animation.h"
#include "internal/poseatlas/poseatlas.h"

namespace {

using namespace client;

// The input split at NUL bytes.
std::vector<std::string_view> split(std::string_view in) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = in.find('\0');
    parts.push_back(in.substr(0, end));
    if (end == std::string_view::npos) return parts;
    in.remove_prefix(end + 1);
  }
}

// Whether the body document loads for one of the assets the client asks it for.
bool bodyLoads(const animationMetadata& body) {
  for (std::string_view asset : {"ranger", "ranger-spear", "wizard-bow", "rogue-fall"}) {
    if (validateAnimationMetadata(body, asset, variantClips(asset))) return true;
  }
  return validateAnimationMetadata(body, "rabbit", rabbitClips).has_value() ||
         validateAnimationMetadata(body, "boar", boarClips).has_value();
}

void shadows(std::string_view in) {
  const std::vector<std::string_view> docs = split(in);
  if (docs.size() < 2) return;
  auto body = parseAnimationMetadata(docs[0]);
  if (!body || !bodyLoads(*body)) return;
  auto shadow = parseShadowMetadata(docs[1]);
  if (!shadow) return;
  std::optional<shadowMetadata> crouch;
  if (docs.size() > 2) {
    auto parsed = parseShadowMetadata(docs[2]);
    if (!parsed) return;
    crouch = std::move(*parsed);
  }
  if (!checkShadowDocuments("shadows/fuzz/", *shadow, crouch ? &*crouch : nullptr, *body)) return;

  shadowAnimation a;
  a.metadata = *shadow;
  const shadowMetadata& m = a.metadata;
  const base::Point frame{static_cast<int>(m.FrameSize[0]), static_cast<int>(m.FrameSize[1])};
  const auto directions = static_cast<int>(m.Directions.size());
  std::int64_t pixels = 0;
  for (const auto& [name, clip] : m.Clips) {
    // A sheet comes through its pose atlas, whose layout matched these numbers and holds
    // at most 32 columns.
    const int columns = static_cast<int>(clip.Columns), poses = static_cast<int>(clip.Frames) * directions;
    if (columns < 1 || columns > poseatlas::kMaxSourceColumns) return;
    auto sheet = std::make_shared<base::Gray>(
        base::Rectangle{0, 0, columns * frame.x, (poses + columns - 1) / columns * frame.y});
    pixels += static_cast<std::int64_t>(sheet->Pix.size());
    if (pixels > (std::int64_t{1} << 19)) return;  // sheets this large only slow the run
    const std::string_view fill = docs.back();
    for (std::size_t k = 0; k < sheet->Pix.size() && !fill.empty(); k += 7) {
      sheet->Pix[k] = static_cast<std::uint8_t>(fill[k / 7 % fill.size()]);
    }
    if (!checkShadowSheet("shadows/fuzz/", name, *sheet, frame, columns, poses)) std::abort();
    const base::Rectangle crop = poseOpacityBounds(*sheet, frame.x, frame.y, columns, poses);
    if (!crop.empty() && (crop.x0 < 0 || crop.y0 < 0 || crop.x1 > frame.x || crop.y1 > frame.y)) std::abort();
    base::Rectangle& u = a.sourceCrop;
    if (u.empty()) {
      u = crop;
    } else if (!crop.empty()) {
      u = {std::min(u.x0, crop.x0), std::min(u.y0, crop.y0), std::max(u.x1, crop.x1), std::max(u.y1, crop.y1)};
    }
    a.sources[name] = sheet;
  }
  for (double scale : {0.1, 1.0, 8.0}) {
    const base::Point raster = shadowRasterSize(m, scale);
    if (raster.x < 1 || raster.y < 1 || raster.x > frame.x || raster.y > frame.y) std::abort();
    for (artworkJob& job : a.resizeJobs(scale)) (void)job.prepare();
  }
}

// The cells of a clip in a layout lie inside its atlas.
void checkCells(const reflectionLayout& l, const reflectionClip& clip) {
  const std::int64_t cw = l.Crop[2] - l.Crop[0], ch = l.Crop[3] - l.Crop[1];
  for (int d = 0; d < 8; ++d) {
    for (int f = 0; f < clip.Frames; ++f) {
      const std::int64_t k = reflectionCell(clip, d, f);
      const std::int64_t x = k % l.Columns * cw, y = k / l.Columns * ch;
      if (k < 0 || x + cw > l.AtlasSize[0] || y + ch > l.AtlasSize[1]) std::abort();
    }
  }
}

void reflection(std::string_view doc) {
  auto m = parseReflectionMetadata(doc);
  if (!m) return;
  for (std::string_view actor : {"ranger", "wizard", "rogue"}) {
    if (!checkReflectionMetadata(*m, actor)) continue;
    (void)reflectionBlurWeights(reflectionBlurSigma(*m));
    if (!checkReflectionClips(*m, actor)) continue;
    for (const auto& [name, frames] : reflectionClips) {
      const reflectionClip& clip = m->Clips.at(std::string(name));
      checkCells(m->Body, clip);
      checkCells(m->Mask, clip);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    shadows(rest);
  } else {
    reflection(rest);
  }
  return 0;
}
