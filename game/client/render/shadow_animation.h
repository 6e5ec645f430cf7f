#pragma once
// Soft character shadows: the pre-rendered ground shadows that ride with a character
// animation. For each clip the artist supplies a grayscale pose sheet (one pose per frame
// and direction, each pixel the shadow's opacity on the ground), described by the document
// "shadow.json" (and optionally "crouch.json") in the folder "shadows/<asset>/".
//
// This file holds the documents, their checks against the body animation, the decoded
// sheets and their packed textures: for a render scale each clip is resampled to a raster
// frame, cropped to the union of every pose's opaque pixels and packed four poses to a
// texel (one per colour channel). Loading touches no GPU state and may run on any thread
// (the sheets decode on the artwork workers); the packing jobs prepare on workers and
// install their textures on the game loop.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "game/client/characters/animation.h"
#include "game/client/render/artwork_jobs.h"
#include "internal/base/error.h"
#include "internal/base/image.h"

namespace client {

// The shadow document: the body animation's clip records with the shadow's own canvas.
struct shadowMetadata {
  double DetailScale = 0;                  // render scale of the full-size frames; 0: the artwork cap
  std::int64_t Version = 0;                // 1
  std::array<std::int64_t, 2> FrameSize{};  // frame width and height in sheet pixels
  std::array<double, 4> GroundBoundsFeet{};  // min x, min y, max x, max y around the feet
  std::vector<std::string> Directions;
  std::map<std::string, animationClip> Clips;
};

// The soft-shadow clips of one character animation.
struct shadowAnimation {
  shadowMetadata metadata;
  // The decoded grayscale pose sheets by clip name (pose atlases read as full sheets).
  std::map<std::string, std::shared_ptr<const base::Image>> sources;
  // The packed texture of each clip, and per pose the view of its cell (poses 4k..4k+3
  // share cell k).
  std::map<std::string, engine::Image> images;
  std::map<std::string, std::vector<engine::Image>> frames;
  base::Point rasterSize;  // raster frame size of the last installed clip
  // The union over every pose of every clip of the pixels with opacity, in frame pixels.
  base::Rectangle sourceCrop;
  std::map<std::string, base::Rectangle> crops;  // each clip's crop in raster frame pixels
  std::map<std::string, base::Point> sizes;      // the raster frame size each clip was packed at

  // The jobs that rebuild every clip whose packed texture is missing or of another size for
  // a render scale.
  std::vector<artworkJob> resizeJobs(double scale);
  // Disposes the textures and drops the sheets; safe to call twice.
  void close();
};

// The raster frame size of a shadow canvas at a render scale: the frame width times the
// scale over the detail scale (the artwork cap when 0), 1/8 to 1, on a raster tier.
base::Point shadowRasterSize(const shadowMetadata& m, double scale);

// Packs the poses of a grey sheet (a pose atlas or a full sheet): each frame resampled to
// the raster frame with the bilinear kernel (widened when shrinking), its crop copied into
// channel p mod 4 of cell p / 4 of a grid of poseAtlasColumns cells. Any thread.
base::RGBA packCroppedShadowAtlas(const base::Image& sheet, base::Point raster, int sheetColumns, int poses,
                                  base::Point frame, const base::Rectangle& crop);

// Decodes a shadow document (JSON errors pass unchanged).
base::Result<shadowMetadata> parseShadowMetadata(std::string_view json);
// The checks of a shadow document (and the crouch document, when there is one, whose two
// clips are merged into it) against the body animation's document; the first failure.
base::Status checkShadowDocuments(std::string_view folder, shadowMetadata& shadow, const shadowMetadata* crouch,
                                  const animationMetadata& body);

// A decoded sheet must be 8-bit grey of exactly `columns` frames across and as many rows
// as the poses fill: "%s: invalid grayscale shadow atlas %s" (folder, clip).
base::Status checkShadowSheet(std::string_view folder, std::string_view clip, const base::Image& sheet,
                              base::Point frame, int columns, int poses);

// Reads "shadows/<asset>/shadow.json" and the optional "crouch.json", checks them against
// the body animation (directions, clip count, frames and columns) and decodes every clip's
// sheet. Errors carry the folder ("shadows/<asset>/"): "%s: shadow directions/clips do not
// match body", "%s: invalid shadow canvas", "%s: invalid shadow ground bounds", "%s: shadow
// canvas must contain the ground origin", "%s: mismatched crouch shadow canvas", "%s:
// invalid crouch shadows", "%s: mismatched shadow %s", "%s: invalid grayscale shadow atlas
// %s"; read and decode errors pass unchanged.
base::Result<std::unique_ptr<shadowAnimation>> prepareShadowAnimation(const characterAnimation& body);

}  // namespace client
