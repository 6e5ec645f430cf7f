// Animation documents, the gait rules and the choice of clip and frame.

#include "game/client/characters/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "game/assets/assets.h"
#include "game/client/render/shadow_animation.h"
#include "internal/base/distance.h"
#include "internal/base/json.h"

namespace client {

namespace json = base::json;

// ---- documents -----------------------------------------------------------------------------

base::Status readValue(const json::Value& v, animationClip& out, std::string_view where) {
  // Lenient reading lets unknown keys pass and leaves absent fields at their zero defaults, as the
  // reading test shows; no value is range-checked here.
  json::ObjectReader r(v, json::Mode::Lenient, std::string(where));
  r.field("file", out.File)
      .field("frames", out.Frames)
      .field("columns", out.Columns)
      .field("fps", out.FPS)
      .field("stride_feet", out.StrideFeet);
  // The first field that cannot be decoded makes the clip fail as a whole.
  return r.finish();
}

base::Result<animationMetadata> parseAnimationMetadata(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return base::fail(doc.error());
  animationMetadata m;
  json::ObjectReader r(*doc, json::Mode::Lenient, "animation");
  r.field("mesh", m.Mesh)
      .field("right_hand", m.RightHand)
      .field("version", m.Version)
      .field("frame_size", m.FrameSize)
      .field("pixels_per_foot", m.PixelsPerFoot)
      .field("height_feet", m.HeightFeet)
      .field("body_scale", m.BodyScale)
      .field("anchor", m.Anchor)
      .field("camera_pitch_degrees", m.CameraPitch)
      .field("directions", m.Directions)
      .field("clips", m.Clips);
  // A failed field discards the partly filled document; only whole documents are returned.
  if (auto s = r.finish(); !s) return base::fail(s.error());
  return m;
}

// Only exactly 0 maps to 1; negative or non-finite scales pass through here and are rejected by
// validateAnimationMetadata.
double animationMetadata::bodyScale() const { return BodyScale == 0 ? 1 : BodyScale; }

double animationMetadata::worldFrameHeight() const {
  // 16 is the world units per foot, the same factor boarMotion applies to stride feet. For
  // example, a 192-pixel frame at 24 pixels per foot and scale 1 gives 16 × 192 / 24 = 128.
  return 16 * static_cast<double>(FrameSize) / PixelsPerFoot * bodyScale();
}

namespace {

// A document's directions must equal this list in order. The index is the direction number advance
// computes: 0 south, 2 east, 4 north, 6 west.
constexpr std::array<std::string_view, 8> directionOrder = {"s", "se", "e", "ne", "n", "nw", "w", "sw"};

bool finite(double v) { return std::isfinite(v); }

// The clips that play once and hold their last frame.
bool oneShot(std::string_view clip) {
  // clipFrame holds these at their last frame; every other clip name loops.
  for (std::string_view c : {"hop", "thrust", "bow_draw", "bow_shoot", "injured", "attack", "hurt", "death"}) {
    if (clip == c) return true;
  }
  return false;
}

}  // namespace

base::Status validateAnimationMetadata(const animationMetadata& m, std::string_view asset,
                                       std::span<const std::string_view> clips) {
  // A BodyScale of 0 passes and means 1.
  if (!finite(m.BodyScale) || m.BodyScale < 0) return base::failf("invalid character body scale");
  // Version is 1 or 2; frame sides run from 32 to 512 inclusive, and the pitch must be exactly 45.
  if ((m.Version != 1 && m.Version != 2) || m.FrameSize < 32 || m.FrameSize > 512 || !finite(m.PixelsPerFoot) ||
      m.PixelsPerFoot <= 0 || !finite(m.HeightFeet) || m.HeightFeet <= 0 || m.CameraPitch != 45) {
    return base::failf("invalid character animation scale or camera");
  }
  if (m.Directions.size() != directionOrder.size()) return base::failf("animation requires eight directions");
  for (std::size_t k = 0; k < directionOrder.size(); ++k) {
    if (m.Directions[k] != directionOrder[k]) return base::failf("unexpected animation direction order");
  }
  const auto frame = static_cast<double>(m.FrameSize);
  // Both coordinates lie in [0, FrameSize]; the frame's edge itself is accepted.
  for (double a : m.Anchor) {
    if (!finite(a) || a < 0 || a > frame) return base::failf("invalid animation ground anchor");
  }
  // Only these three names need hand tracks; variant assets such as "wizard-spear" skip the check.
  const bool hands = asset == "ranger" || asset == "wizard" || asset == "rogue";
  // Only the requested clips are checked. Other clips in the document may have any frame count or
  // rate, and the pose code must cope with them.
  for (std::string_view name : clips) {
    const std::string key(name);
    const auto clip = m.Clips.find(key);
    if (hands) {
      // A missing clip counts as 0 frames, so for a hand asset it fails here as missing hand
      // anchors before the clip check below.
      const std::int64_t frames = clip == m.Clips.end() ? 0 : clip->second.Frames;
      const auto hand = m.RightHand.find(key);
      const std::size_t count = hand == m.RightHand.end() ? 0 : hand->second.size();
      // One anchor per frame in each of 8 directions: 8 frames need 64. The frames > 0 test
      // precedes the multiplication.
      if (count == 0 || frames <= 0 || count != static_cast<std::uint64_t>(frames) * 8) {
        return base::failf("missing {} hand anchors", name);
      }
      // Each coordinate is in feet of the unscaled body and must lie within ±8.
      for (const auto& p : hand->second) {
        for (double v : p) {
          if (!finite(v) || std::abs(v) > 8) return base::failf("invalid {} hand anchor", name);
        }
      }
    }
    // Only these clips advance with distance, so only they need a positive stride.
    const bool strided = name == "walk" || name == "run" || name == "hop";
    // 2 to 32 frames and a positive finite rate; a stride of 0 is allowed outside the three
    // strided clips.
    if (clip == m.Clips.end() || clip->second.Frames < 2 || clip->second.Frames > 32 || !finite(clip->second.FPS) ||
        clip->second.FPS <= 0 ||
        (strided && (!finite(clip->second.StrideFeet) || clip->second.StrideFeet <= 0))) {
      return base::failf("invalid {} clip", name);
    }
    const std::int64_t columns = clip->second.Columns;
    // Columns run from 0 to 16; version 2 requires an explicit count, while version 1 allows 0 for
    // one row per direction.
    if (columns < 0 || columns > 16 || (m.Version == 2 && columns == 0)) {
      return base::failf("invalid {} atlas columns", name);
    }
  }
  return {};
}

// ---- the loaded animation -----------------------------------------------------------------

characterAnimation::characterAnimation() = default;
// Defined here, where shadowAnimation is a complete type, so the unique_ptr member can delete it;
// the header only forward-declares it.
characterAnimation::~characterAnimation() = default;
characterAnimation::characterAnimation(characterAnimation&&) noexcept = default;
characterAnimation& characterAnimation::operator=(characterAnimation&&) noexcept = default;

// The compression flag is ignored; an animation without a shadow has no jobs.
std::vector<artworkJob> characterAnimation::resizeJobs(bool, double scale) {
  if (!shadow) return {};
  return shadow->resizeJobs(scale);
}

bool characterAnimation::compressionMatches(bool) const { return true; }

base::Result<std::unique_ptr<characterAnimation>> loadAnimation(std::string_view asset,
                                                                std::span<const std::string_view> clips,
                                                                bool compact, double scale) {
  // A failed Result is returned as it is. Texture work starts only after parsing, validation and
  // the shadow all succeed.
  auto a = prepareAnimation(asset, clips);
  if (!a) return a;
  prepareArtworkParallel((*a)->resizeJobs(compact, scale));
  return a;
}

// After reset the pointer is null, so a second call skips both steps.
void characterAnimation::close() {
  if (shadow) shadow->close();
  shadow.reset();
}

base::Result<std::unique_ptr<characterAnimation>> prepareAnimation(std::string_view asset,
                                                                   std::span<const std::string_view> clips) {
  const std::string path = "characters/" + std::string(asset) + "/animation.json";
  auto text = assets::AssetFiles().ReadFile(path);
  // Read, parse and validation errors are wrapped with the document path; the shadow error below
  // is passed on as it is.
  if (!text) return base::fail(assets::EntryError(path, text.error()));
  auto a = std::make_unique<characterAnimation>();
  // The asset name and metadata are filled in before prepareShadowAnimation, which is given the
  // whole animation.
  a->asset = std::string(asset);
  auto metadata = parseAnimationMetadata(*text);
  if (!metadata) return base::fail(assets::EntryError(path, metadata.error()));
  a->metadata = std::move(*metadata);
  if (auto s = validateAnimationMetadata(a->metadata, asset, clips); !s) {
    return base::fail(assets::EntryError(path, s.error()));
  }
  auto shadow = prepareShadowAnimation(*a);
  if (!shadow) return base::fail(shadow.error());
  a->shadow = std::move(*shadow);
  return a;
}

// ---- gait ----------------------------------------------------------------------------------

void characterMotion::advance(bool run, double dx, double dy, double dt, double stride) {
  // Movement needs a step longer than 0.02 world units; a shorter one counts as standing.
  const double step = base::hypot(dx, dy);
  if (step > 0.02) {
    // A displacement without a direction (made of non-finite positions) keeps the facing.
    const double d = std::round(std::atan2(dx, dy) / (std::numbers::pi / 4));
    // atan2(dx, dy) measures from +y (south) toward +x (east). Dividing by 45° and rounding gives
    // an octant from −4 to 4, which is wrapped to 0..7. For example, (1, −1) gives 3π/4, which is
    // octant 3 ("ne").
    if (std::isfinite(d)) direction = moveDirection = ((static_cast<int>(d) % 8) + 8) % 8;
    // Starting to move, or switching between walk and run, restarts the cycle before this step is
    // added.
    if (!moving || running != run) movePhase = 0;
    // A stride that is not a positive number leaves the cycle where it is; a step too long
    // to place in the cycle (an infinite one) starts it again.
    if (stride > 0 && std::isfinite(stride)) movePhase = std::fmod(step / stride + movePhase, 1.0);
    // An infinite step makes fmod return NaN, and the cycle restarts at 0.
    if (!std::isfinite(movePhase)) movePhase = 0;
    idleSeconds = 0;
  } else {
    // While still, the facing and phase stay as they were.
    idleSeconds += dt;
  }
  moving = step > 0.02;
  // running takes the caller's flag even on a still tick.
  running = run;
}

characterMotion boarMotion(const characterMotion& previous, double dx, double dy, double dt, double activityTime,
                           const protocol::Entity& entity, const animationMetadata& document) {
  const double step = base::hypot(dx, dy);
  // A "walk" or "run" activity from the server decides the gait; otherwise speed or the previous
  // gait does.
  const bool byActivity = entity.Activity == "walk" || entity.Activity == "run";
  // dt must be positive because speed is step / dt.
  if (step > 0.02 && dt > 0) {
    bool running = false;
    if (byActivity) {
      running = entity.Activity == "run";
    } else if (previous.moving) {
      // A boar already moving keeps its gait rather than reclassifying each tick by speed.
      running = previous.running;
    } else {
      // 80 world units per second is the threshold: 10 units in 1/60 s is 600, so the boar runs.
      running = step / dt > 80;
    }
    const auto clip = document.Clips.find(running ? "run" : "walk");
    // A missing clip gives a stride of 0, and the boar is then treated as still.
    const double feet = clip == document.Clips.end() ? 0 : clip->second.StrideFeet;
    // Levels are clamped to 1..3, so 0 becomes 1 and the largest value becomes 3.
    const double level = static_cast<double>(std::clamp<std::uint64_t>(entity.Level, 1, 3));
    // For example, a 4-foot walk at level 3 gives 16 × 4 × 1.3 = 83.2 world units per cycle.
    const double stride = 16 * feet * (1 + 0.15 * (level - 1));
    if (stride > 0) {
      characterMotion next = previous;
      // The activity is cleared so that pose shows the gait rather than the server's activity.
      next.activity.clear();
      next.activityTime = 0;
      next.advance(running, dx, dy, dt, stride);
      return next;
    }
  }
  // With a walk or run activity, a tick without movement keeps the previous gait, so the cycle and
  // facing do not jump.
  if (byActivity && previous.moving) return previous;
  characterMotion next = previous;
  next.moving = false;
  // Wrapping keeps any int64 facing in 0..7; for example, −1 becomes 7.
  next.direction = static_cast<int>(((entity.Facing % 8) + 8) % 8);
  next.activity = entity.Activity;
  next.activityTime = activityTime;
  return next;
}

std::pair<double, bool> bowRecoveryDrawTime(const characterMotion& motion) {
  // Only a bow_shoot released with a draw strictly between 0 and 1.25 s recovers. A NaN draw fails
  // these negated comparisons.
  if (motion.activity != "bow_shoot" || !(motion.bowDrawSeconds > 0) || !(motion.bowDrawSeconds < 1.25)) {
    return {0, false};
  }
  // A non-finite time counts as 0 and shows the full draw reached.
  const double t = std::isfinite(motion.activityTime) ? motion.activityTime : 0;
  const double f = std::clamp(t / 0.625, 0.0, 1.0);
  // The draw falls linearly over 0.625 s. For example, a draw of 0.5 at t = 0.3125 gives f = 0.5,
  // so 0.25.
  return {(1 - f) * motion.bowDrawSeconds, true};
}

// ---- pose choice ---------------------------------------------------------------------------

namespace {

// The frame that a clock x, counted in frames, shows in a clip of n frames: floor(x) modulo
// n for a looping clip, floor(x) held at the last frame for one that plays once. A clock
// that is not a finite number (a huge position or time of a snapshot can make it infinite,
// and the cycle then has no place) or lies before the start shows frame 0, and so does a
// clip without frames. A count beyond the int range (a clip no caller asked to be checked)
// is cut to it.
int clipFrame(double x, std::int64_t n, bool loop) {
  if (n < 1 || !std::isfinite(x) || x < 0) return 0;
  // Capping to INT_MAX keeps the result within int. For example, 2^40 frames with a clock of 3e9
  // gives fmod(3e9, 2147483647) = 852516353.
  const auto frames = static_cast<double>(std::min<std::int64_t>(n, std::numeric_limits<int>::max()));
  // The clock is floored first, so 7.92 shows frame 7; a one-shot clip stops at frames − 1.
  const double f = loop ? std::fmod(std::floor(x), frames) : std::min(std::floor(x), frames - 1);
  return static_cast<int>(f);
}

}  // namespace

posedFrame characterAnimation::timedPose(std::string_view clip, double seconds) const {
  auto it = metadata.Clips.find(std::string(clip));
  if (it == metadata.Clips.end()) {
    // The clip name is replaced too, so the reported clip matches the frame's source.
    clip = "idle";
    it = metadata.Clips.find("idle");
    if (it == metadata.Clips.end()) return {"idle", 0};
  }
  // Negative, NaN and infinite times count as 0 and show frame 0.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Thrust always plays at 24 fps whatever its document rate: 0.1 s gives clock 2.4, which is
  // frame 2.
  const double rate = clip == "thrust" ? 24 : it->second.FPS;
  return {std::string(clip), clipFrame(seconds * rate, it->second.Frames, !oneShot(clip))};
}

posedFrame characterAnimation::pose(const characterMotion& motion) const {
  // Bow recovery comes first and shows bow_draw at the shrinking draw time rather than the shot
  // clip.
  if (auto [seconds, recovering] = bowRecoveryDrawTime(motion); recovering) return timedPose("bow_draw", seconds);
  // Any other activity takes precedence over the gait, even while moving.
  if (!motion.activity.empty()) return timedPose(motion.activity, motion.activityTime);
  if (!motion.moving) {
    const auto idle = metadata.Clips.find("idle");
    if (idle == metadata.Clips.end()) return {"idle", 0};
    // Idle loops on the seconds spent standing.
    return {"idle", clipFrame(motion.idleSeconds * idle->second.FPS, idle->second.Frames, true)};
  }
  // Crouching plays no part in the choice; only running selects run over walk.
  const std::string clip = motion.running ? "run" : "walk";
  const auto it = metadata.Clips.find(clip);
  if (it == metadata.Clips.end()) return {"idle", 0};
  const auto frames = static_cast<double>(it->second.Frames);
  // The phase in [0, 1) is scaled by the frame count: 0.5 of an 8-frame run gives frame 4.
  return {clip, clipFrame(frames * motion.movePhase, it->second.Frames, true)};
}

}  // namespace client
