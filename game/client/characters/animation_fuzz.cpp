// Fuzzes the animation document: the input is "animation.json" of a character asset, read
// and checked for each asset and clip list the client loads. A document that passes for one
// of them is used as the game uses it: gaits advanced over its strides, the clip and frame
// chosen for every activity the server may name (the document's own clips too, checked or
// not) at any time, the boar's gait, and the fishing rod held from the hand track. A chosen
// frame lies inside its clip.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/client/characters/animation.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/characters/portraits.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/fishing_rod.h"

namespace {

using namespace client;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double times[] = {-1, 0, 0.3, 7.9, 1e9, 1e300, inf, nan};

// The chosen frame of a clip the document has lies inside it.
void checkFrame(const characterAnimation& a, const posedFrame& p) {
  if (p.frame < 0) std::abort();
  const auto it = a.metadata.Clips.find(p.clip);
  if (it != a.metadata.Clips.end() && it->second.Frames >= 1 && p.frame >= it->second.Frames) std::abort();
}

void rod(const characterAnimation& a, const characterMotion& motion) {
  drawEntity item;
  item.id = 7;
  item.weapon = std::string(rodKind);
  item.fishing = fishing::View{.Facing = 3, .X = 40, .Y = -20, .Seconds = 1, .BiteAt = 0.5};
  (void)rodPoseGeometry(&a, motion, 12, item);
}

void use(const animationMetadata& m, std::string_view asset) {
  characterAnimation a;
  a.asset = std::string(asset);
  a.metadata = m;
  (void)m.bodyScale();
  (void)m.worldFrameHeight();

  std::vector<std::string> activities = {"",          "idle",  "walk", "run",    "thrust",      "bow_draw",
                                         "bow_shoot", "death", "hop",  "attack", "no-such-clip"};
  for (const auto& [name, clip] : m.Clips) activities.push_back(name);
  for (const std::string& activity : activities) {
    for (double t : times) {
      characterMotion motion;
      motion.activity = activity;
      motion.activityTime = t;
      motion.bowDrawSeconds = 0.6;
      motion.direction = 5;
      const posedFrame p = a.pose(motion);
      checkFrame(a, p);
      checkFrame(a, a.timedPose(activity, t));
      rod(a, motion);
    }
  }

  // Standing for up to a few months, then walking and running over the document's strides.
  for (double idle : {0.0, 2.5, 86400.0, 1e7}) {
    characterMotion motion;
    motion.idleSeconds = idle;
    checkFrame(a, a.pose(motion));
  }
  for (const char* gait : {"walk", "run", "crouch_walk"}) {
    const auto it = m.Clips.find(gait);
    const double feet = it == m.Clips.end() ? 0 : it->second.StrideFeet;
    const double stride = 16 * (feet > 0 ? feet : 3.125);
    characterMotion motion;
    for (int k = 0; k < 12; ++k) {
      motion.advance(std::string_view(gait) == "run", 3.0 * (k % 3 - 1), 2.5 * k, 1.0 / 60, stride);
      if (!(motion.movePhase >= 0 && motion.movePhase < 1)) std::abort();
      checkFrame(a, a.pose(motion));
      rod(a, motion);
    }
  }

  // The boar's gait, walking and running by its activity or its speed.
  protocol::Entity boar;
  characterMotion gait;
  for (const char* activity : {"walk", "run", "", "attack", "death"}) {
    for (std::uint64_t level : {std::uint64_t{0}, std::uint64_t{2}, std::numeric_limits<std::uint64_t>::max()}) {
      boar.Activity = activity;
      boar.Level = level;
      boar.Facing = std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>(level % 5);
      for (double step : {0.0, 0.5, 4.0}) {
        gait = boarMotion(gait, step, -step, 1.0 / 60, 0.4, boar, m);
        if (gait.direction < 0 || gait.direction > 7) std::abort();
        checkFrame(a, a.pose(gait));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto m = parseAnimationMetadata(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!m) return 0;
  // Each asset the client loads with the clips it asks of it: the main sets, the player
  // classes' variants and the animals.
  for (std::string_view asset : {"ranger", "wizard", "ranger-spear", "rogue-bow", "wizard-fall"}) {
    const std::vector<std::string_view> clips = variantClips(asset);
    if (validateAnimationMetadata(*m, asset, clips)) use(*m, asset);
  }
  if (validateAnimationMetadata(*m, "rabbit", rabbitClips)) use(*m, "rabbit");
  if (validateAnimationMetadata(*m, "boar", boarClips)) use(*m, "boar");
  return 0;
}
