#pragma once
// Floor reflections: the soft mirror image of every upright person on an interior's
// polished floor. The reflections are the artist's own sheets, already mirrored, one per
// body type ("ranger", "wizard", "rogue") in "reflections/<actor>/": the document
// "reflection.json", the cropped colour frames "body.png" and their garment masks at half
// resolution "masks.png", so that a reflection wears its person's clothing colours.
//
// Each frame is drawn into a small canvas through the clothing shader, blurred across into a
// second canvas, then blurred down straight onto the floor at 0.4 strength, leaving out the
// area's matte regions (rugs), where nothing reflects.
//
// Lifecycle: `newFloorReflections` is made with the renderer of an area that asks for
// reflections (everything is loaded at once, on the game loop) and closed with it; the
// entity pass draws them as its first ground pass (Game::drawFloorReflections).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image.h"
#include "engine/shader.h"
#include "game/client/render/scenery.h"
#include "internal/base/error.h"

namespace world {
class Map;
}

namespace client {

// The arrangement of one reflection atlas: full frame side, the stored crop of each frame,
// cells per row and the picture's size.
struct reflectionLayout {
  std::int64_t FrameSize = 0;
  std::array<std::int64_t, 4> Crop{};  // x0, y0, x1, y1 within the full frame
  std::int64_t Columns = 0;
  std::array<std::int64_t, 2> AtlasSize{};
};

// A clip of the reflection sheets: frames per direction and the first cell.
struct reflectionClip {
  std::int64_t Frames = 0;
  std::int64_t FirstFrame = 0;
};

// The document "reflection.json".
struct reflectionMetadata {
  std::int64_t Version = 0;  // 2
  std::string Actor;         // the folder's actor name
  reflectionLayout Body;     // frame_size, crop, columns, atlas_size at the top level (frames of 96)
  reflectionLayout Mask;     // mask_layout (frames of 48)
  double PixelsPerFoot = 0;
  double BodyScale = 0;
  std::array<double, 2> Anchor{};  // the foot point in full-frame pixels
  std::map<std::string, reflectionClip> Clips;
};

// The frame sides of the two atlases and the canvas (the frame with an 8-pixel margin).
inline constexpr int reflectionFrameSize = 96, reflectionMaskSize = 48;
inline constexpr int reflectionMargin = 8, reflectionCanvasSize = 112;
// The blur's strength on the floor, and the most matte regions.
inline constexpr float reflectionStrength = 0.4f;
inline constexpr std::size_t maxMatteRegions = 16;
// The reflected clips and their frame counts.
inline constexpr std::array<std::pair<std::string_view, int>, 2> reflectionClips = {{{"idle", 8}, {"walk", 30}}};
// The file name of the blur shader.
inline constexpr std::string_view reflectionBlurShaderFile = "reflection_blur.glsl";

// One body type's reflection sheets.
struct reflectionActor {
  reflectionMetadata metadata;
  std::array<float, 4> blurWeights{};  // the Gaussian taps 0..3 for this actor's detail
  engine::Image body, mask;            // the two atlases, unmanaged
  std::vector<engine::Image> cells;    // the views the records point at (never grown after loading)
  // Per clip, 8 x frames sprite records in cell order (direction-major).
  std::map<std::string, std::vector<scenery>> frames;

  // Disposes the atlases (the records' views go empty with them).
  void close();
};

// The reflections of one area.
struct floorReflections {
  std::map<std::string, reflectionActor> actors;  // "ranger", "wizard", "rogue"
  engine::Image tinted, horizontal;               // the two canvases, unmanaged
  engine::Shader blur;
  engine::DrawRectShaderOptions horizontalOptions, verticalOptions;
  std::array<float, 4> weights{};
  std::array<float, 2> floorOrigin{}, floorStep{};
  std::array<float, 4 * maxMatteRegions> matte{};
  int matteCount = 0;

  // Writes the per-draw values (weights, floor origin and step) into both passes' uniforms.
  void setUniforms();
  // Closes every actor, the canvases and the shader; safe to call twice.
  void close();
};

// Decodes "reflection.json" (JSON errors pass unchanged).
base::Result<reflectionMetadata> parseReflectionMetadata(std::string_view json);
// The checks of a document for an actor, in order: "invalid reflection metadata: %s",
// "invalid reflection layout: %s", "invalid reflection clip: %s/%s" and "reflection frame
// outside atlas: %s" (the actor's name, then the clip's).
base::Status checkReflectionMetadata(const reflectionMetadata& m, std::string_view actor);
// The clip checks, made once the atlases are read: "idle" of 8 and "walk" of 30 frames from
// a first frame of 0 or more ("invalid reflection clip: %s/%s"), every cell inside both
// atlases ("reflection frame outside atlas: %s").
base::Status checkReflectionClips(const reflectionMetadata& m, std::string_view actor);
// The cell of a clip's frame in a direction (0..7): first_frame + direction x frames + frame.
std::int64_t reflectionCell(const reflectionClip& clip, int direction, int frame);
// Gaussian weights for the taps 0..3 of sigma, scaled so that the seven taps sum to 1.
std::array<float, 4> reflectionBlurWeights(double sigma);
// The blur of an actor: sigma = 2 / (16 / pixels_per_foot x body_scale x the artwork cap).
double reflectionBlurSigma(const reflectionMetadata& m);

// Loads one actor: its document, checks, weights and atlases (the mask uploaded raw). Read
// and decode errors pass unchanged; a picture of another size than its document says gives
// "invalid reflection pixels: %s".
base::Result<reflectionActor> loadReflectionActor(std::string_view actor);
// The reflections of an area: its matte regions, the three actors, the blur shader and the
// canvases; whatever was made is closed on an error.
base::Result<std::unique_ptr<floorReflections>> newFloorReflections(const world::Map& area);

// The actor whose reflection a figure shows: the three vendor figures by their class, else
// by the appearance model (1 "wizard", 2 "rogue", anything else "ranger"); empty for assets
// that are not reflected.
std::string_view reflectionActorFor(std::string_view asset, int model);

}  // namespace client
