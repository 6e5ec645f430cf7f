// Loading and checking the soft-shadow documents and sheets of a character animation.

#include "game/client/render/shadow_animation.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/assets/assets.h"
#include "game/client/characters/pose_crop.h"
#include "internal/base/json.h"

namespace client {

namespace json = base::json;

base::Status readValue(const json::Value& v, animationClip& out, std::string_view where);

namespace {

// A frame width of 32 to 512 that is a power of two or three times one.
bool shadowCanvasWidth(std::int64_t w) {
  for (std::int64_t p = 32; p <= 512; p *= 2) {
    if (w == p || (w == 3 * p / 2 && w <= 512)) return true;
  }
  return false;
}

bool sameCanvas(const shadowMetadata& a, const shadowMetadata& b) {
  return a.Version == b.Version && a.FrameSize == b.FrameSize && a.GroundBoundsFeet == b.GroundBoundsFeet &&
         a.Directions == b.Directions;
}

}  // namespace

void shadowAnimation::close() {
  sources.clear();
  sourceCrop = {};
}

base::Result<shadowMetadata> parseShadowMetadata(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  shadowMetadata m;
  json::ObjectReader r(*doc, json::Mode::Lenient, "shadow");
  r.field("detail_scale", m.DetailScale)
      .field("version", m.Version)
      .field("frame_size", m.FrameSize)
      .field("ground_bounds_feet", m.GroundBoundsFeet)
      .field("directions", m.Directions)
      .field("clips", m.Clips);
  if (auto s = r.finish(); !s) return base::fail(s.error());
  return m;
}

base::Status checkShadowDocuments(std::string_view folder, shadowMetadata& m, const shadowMetadata* crouch,
                                  const animationMetadata& body) {
  if (m.Version != 1 || m.Directions != body.Directions || m.Clips.size() != body.Clips.size()) {
    return base::failf("{}: shadow directions/clips do not match body", folder);
  }
  if (!shadowCanvasWidth(m.FrameSize[0]) || m.FrameSize[1] < 32 || m.FrameSize[1] > 512) {
    return base::failf("{}: invalid shadow canvas", folder);
  }
  for (double v : m.GroundBoundsFeet) {
    if (!std::isfinite(v)) return base::failf("{}: invalid shadow ground bounds", folder);
  }
  const auto& g = m.GroundBoundsFeet;
  if (!(g[0] < 0 && g[1] < 0 && g[2] > 0 && g[3] > 0)) {
    return base::failf("{}: shadow canvas must contain the ground origin", folder);
  }
  if (crouch != nullptr) {
    if (!sameCanvas(*crouch, m) || crouch->Clips.size() != 2) {
      return base::failf("{}: mismatched crouch shadow canvas", folder);
    }
    for (const char* name : {"crouch_idle", "crouch_walk"}) {
      const auto it = crouch->Clips.find(name);
      if (it == crouch->Clips.end() || it->second.Frames < 2 || it->second.Frames > 32) {
        return base::failf("{}: invalid crouch shadows", folder);
      }
    }
    for (const char* name : {"crouch_idle", "crouch_walk"}) m.Clips[name] = crouch->Clips.at(name);
  }
  for (const auto& [name, clip] : m.Clips) {
    const auto own = body.Clips.find(name);
    const bool matches =
        own == body.Clips.end() || (own->second.Frames == clip.Frames && own->second.Columns == clip.Columns);
    // A clip of more than 32 frames could never be a sheet (at most 256 poses).
    if (clip.Columns < 4 || clip.Columns % 4 != 0 || !matches || clip.File != name + ".png" || clip.Frames < 1 ||
        clip.Frames > 32) {
      return base::failf("{}: mismatched shadow {}", folder, name);
    }
  }
  return {};
}

base::Result<std::unique_ptr<shadowAnimation>> prepareShadowAnimation(const characterAnimation& body) {
  const std::string folder = "shadows/" + body.asset + "/";
  auto text = assets::AssetFiles().ReadFile(folder + "shadow.json");
  if (!text) return base::fail(text.error());
  auto shadow = std::make_unique<shadowAnimation>();
  auto metadata = parseShadowMetadata(*text);
  if (!metadata) return base::fail(metadata.error());
  shadowMetadata& m = shadow->metadata;
  m = std::move(*metadata);
  std::optional<shadowMetadata> crouch;
  auto crouchText = assets::AssetFiles().ReadFile(folder + "crouch.json");
  if (crouchText) {
    auto parsed = parseShadowMetadata(*crouchText);
    if (!parsed) return base::fail(parsed.error());
    crouch = std::move(*parsed);
  } else if (!crouchText.error().is(base::ErrorKind::NotExist)) {
    return base::fail(crouchText.error());
  }
  if (auto s = checkShadowDocuments(folder, m, crouch ? &*crouch : nullptr, body.metadata); !s) {
    return base::fail(s.error());
  }

  const auto directions = static_cast<std::int64_t>(m.Directions.size());
  // The sheets, each a pose atlas over a grayscale picture of exactly the canvas's cells.
  const int frameW = static_cast<int>(m.FrameSize[0]), frameH = static_cast<int>(m.FrameSize[1]);
  for (const auto& [name, clip] : m.Clips) {
    const int columns = static_cast<int>(clip.Columns), poses = static_cast<int>(clip.Frames * directions);
    auto sheet = assets::DecodePoseAtlas(folder + clip.File, frameW, frameH, columns, poses);
    if (!sheet) return base::fail(sheet.error());
    const base::Rectangle want{0, 0, columns * frameW, (poses + columns - 1) / columns * frameH};
    if ((*sheet)->Pixels->ColorModel() != base::Model::Gray || (*sheet)->Bounds() != want) {
      return base::failf("{}: invalid grayscale shadow atlas {}", folder, name);
    }
    const base::Rectangle crop = poseOpacityBounds(**sheet, frameW, frameH, columns, poses);
    base::Rectangle& u = shadow->sourceCrop;
    if (u.empty()) {
      u = crop;
    } else if (!crop.empty()) {
      u = {std::min(u.x0, crop.x0), std::min(u.y0, crop.y0), std::max(u.x1, crop.x1), std::max(u.y1, crop.y1)};
    }
    shadow->sources[name] = std::shared_ptr<const base::Image>(std::move(*sheet));
  }
  return shadow;
}

}  // namespace client
