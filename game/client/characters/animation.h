#pragma once
// Animation documents, gait and pose choice.
//
// Every animated character asset ("ranger", "ranger-spear", "rabbit", "boar" and the
// player-model variants) has an animation document, "characters/<asset>/animation.json",
// that fixes how its clips are timed and laid out: frame size and scale, ground anchor, the
// eight directions, each clip's frame count, rate and stride, and for the three player
// models the right hand's position in every frame. A loaded `characterAnimation` is that
// validated document with the asset's soft-shadow animation; it holds no frame images (the
// bodies are drawn in 3D, as portraits or as painted scenery).
//
// `characterMotion` is the gait of one entity, advanced once per tick from its displayed
// displacement; `pose` and `timedPose` choose the clip and frame that show a gait.
//
// Loading (`prepareAnimation`) reads only the process-wide asset files and may run on any
// thread; everything else runs on the game loop.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/protocol/protocol.h"
#include "internal/base/error.h"

namespace client {

struct shadowAnimation;
struct artworkJob;

// One clip of an animation document (the shadow documents use the same record).
struct animationClip {
  std::string File;        // the clip's frame atlas beside the document; not opened here
  std::int64_t Frames = 0;   // frames per direction, 2..32
  std::int64_t Columns = 0;  // cells per row of the clip atlas; 0: one row per direction
  double FPS = 0;          // frames per second
  double StrideFeet = 0;   // feet covered by one cycle ("walk", "run", "hop")
};

// The animation document.
struct animationMetadata {
  std::string Mesh;  // the skeletal mesh document; release verification checks it
  // Per clip: the right hand in every frame (direction-major), feet of the unscaled body.
  std::map<std::string, std::vector<std::array<double, 3>>> RightHand;
  std::int64_t Version = 0;
  std::int64_t FrameSize = 0;  // side of one square frame in pixels
  double PixelsPerFoot = 0;
  double HeightFeet = 0;
  double BodyScale = 0;  // 0 means 1
  std::array<double, 2> Anchor{};  // the ground point of a frame, in frame pixels
  double CameraPitch = 0;
  std::vector<std::string> Directions;  // "s", "se", "e", "ne", "n", "nw", "w", "sw"
  std::map<std::string, animationClip> Clips;

  // BodyScale, or 1 when it is 0.
  double bodyScale() const;
  // The world-unit height one frame covers: 16 x FrameSize / PixelsPerFoot x bodyScale.
  double worldFrameHeight() const;
};

// Decodes an animation document (JSON errors pass unchanged; nothing is checked).
base::Result<animationMetadata> parseAnimationMetadata(std::string_view json);
// The checks of a document for an asset and the clips its caller needs, in order; the
// first failure.
base::Status validateAnimationMetadata(const animationMetadata& m, std::string_view asset,
                                       std::span<const std::string_view> clips);

// The gait of one entity.
struct characterMotion {
  int direction = 0;      // facing the body is drawn with, 0..7
  int moveDirection = 0;  // facing of the last movement
  bool moving = false;    // the last advance moved more than 0.02 world units
  bool running = false;
  bool crouching = false;
  double movePhase = 0;    // position in the walk or run cycle, [0, 1)
  double idleSeconds = 0;  // time since the entity last moved
  std::string activity;    // the clip of a timed action ("thrust", "death" ...); empty otherwise
  double activityTime = 0;
  double bowDrawSeconds = 0;  // draw time reached when the current shot was released

  // One displacement (dx, dy) in world units over dt seconds, with stride the world units of
  // one full cycle: facing and cycle from the displacement, or idle time when it is tiny.
  void advance(bool running, double dx, double dy, double dt, double stride);

  friend bool operator==(const characterMotion&, const characterMotion&) = default;
};

// The next gait of a boar from its previous gait, its displayed displacement over dt, the
// display time of its activity, its entity (activity, facing, level) and the boar document.
characterMotion boarMotion(const characterMotion& previous, double dx, double dy, double dt, double activityTime,
                           const protocol::Entity& entity, const animationMetadata& document);

// A shot released before full draw shows the bow relaxing: the draw time falling from the
// draw reached to 0 over 0.625 seconds, and whether the rule applies.
std::pair<double, bool> bowRecoveryDrawTime(const characterMotion& motion);

// A clip name and a frame within one direction's sequence.
struct posedFrame {
  std::string clip;
  int frame = 0;
  friend bool operator==(const posedFrame&, const posedFrame&) = default;
};

// A loaded character animation: the validated document and the asset's shadow animation.
struct characterAnimation {
  characterAnimation();
  ~characterAnimation();
  characterAnimation(characterAnimation&&) noexcept;
  characterAnimation& operator=(characterAnimation&&) noexcept;

  std::string asset;
  animationMetadata metadata;
  std::unique_ptr<shadowAnimation> shadow;

  // The clip and frame that show a gait.
  posedFrame pose(const characterMotion& motion) const;
  // The frame of a clip at a time (a clip the document lacks is shown, and reported, as
  // "idle").
  posedFrame timedPose(std::string_view clip, double seconds) const;
  // The jobs that rebuild the animation's textures for a scale: its shadow's (the bodies
  // are drawn in 3D and keep no rasters, so the texture compression changes nothing).
  std::vector<artworkJob> resizeJobs(bool compact, double scale);
  // Whether every raster was built with that texture compression: always, as it has none.
  bool compressionMatches(bool compact) const;
  // Releases what the animation owns; a second call does nothing.
  void close();
};

// The clips each caller needs of the animations it loads.
inline constexpr std::array<std::string_view, 3> rangerClips = {"idle", "walk", "run"};
inline constexpr std::array<std::string_view, 4> spearClips = {"idle", "walk", "run", "thrust"};
inline constexpr std::array<std::string_view, 4> rabbitClips = {"idle", "graze", "hop", "injured"};
inline constexpr std::array<std::string_view, 8> boarClips = {"idle", "root", "walk", "run",
                                                              "warn", "attack", "hurt", "death"};

// Reads and checks "characters/<asset>/animation.json" for the clips and loads the asset's
// shadow animation. Touches no GPU state.
base::Result<std::unique_ptr<characterAnimation>> prepareAnimation(std::string_view asset,
                                                                   std::span<const std::string_view> clips);
// prepareAnimation with its textures built at a scale (the jobs prepared on workers and
// installed on the calling thread, the game loop).
base::Result<std::unique_ptr<characterAnimation>> loadAnimation(std::string_view asset,
                                                                std::span<const std::string_view> clips,
                                                                bool compact, double scale);

}  // namespace client
