// Soft character shadows under a character: the pose of its shadow set that follows the
// body's animation, drawn from the packed texture into the ground-shadow target.

#include <cmath>

#include "game/client/characters/mobile3d.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/ground_shadows.h"
#include "game/client/render/renderer.h"
#include "game/client/render/shadow_animation.h"

namespace client {

bool Game::drawSoftMobileShadow(float opacity, const drawEntity& item) {
  if (!terrain || terrain->view == nullptr) return false;
  terrainRenderer& r = *terrain;
  const characterAnimation* animation = animationFor(item);
  if (animation == nullptr || !animation->shadow) return false;
  const shadowAnimation& shadow = *animation->shadow;
  const characterMotion motion = entityMotion(item);
  posedFrame pose = animation->pose(motion);
  // A crouching figure drawn in 3D takes its shadow from the 3D clip when the set has it.
  if (motion.crouching && motion.activity.empty() && mobile3D) {
    const auto [family, actor] = mobile3D->actor(item.asset, item.weapon, motion);
    if (actor != nullptr) {
      const auto [clip, phase] = mobile3DPose(motion, *actor);
      const auto it = shadow.metadata.Clips.find(clip);
      if (it != shadow.metadata.Clips.end() && it->second.Frames > 0 && std::isfinite(phase)) {
        const auto frames = static_cast<double>(it->second.Frames);
        const double f = std::fmod(std::trunc(std::clamp(phase, -1e6, 1e6) * frames), frames);
        pose = {clip, static_cast<int>(f < 0 ? f + frames : f)};
      }
    }
  }
  // A pose the shadow set does not have (art that does not match the body's) casts no
  // shadow; nothing outside the set is read.
  const std::optional<int> p = softShadowPose(shadow, pose.clip, pose.frame, motion.direction);
  if (!p) return true;
  const auto crop = shadow.crops.find(pose.clip);
  const auto size = shadow.sizes.find(pose.clip);
  const auto views = shadow.frames.find(pose.clip);
  if (crop == shadow.crops.end() || size == shadow.sizes.end() || views == shadow.frames.end()) return true;
  const engine::Image& cell = views->second[static_cast<std::size_t>(*p)];
  if (!cell || cell.width() == 0 || cell.height() == 0) return true;

  const double s = renderScale();
  const double k = softShadowScale(item.asset, animation->metadata.BodyScale, item.level, s);
  const screenRect q = softShadowRect(shadow.metadata.GroundBoundsFeet, crop->second, size->second, k,
                                      item.x - camera.X, item.y - camera.Y, s);
  const engine::Rect vb = r.view->bounds();
  if (q.x + q.width < 0 || q.y + q.height < 0 || q.x > vb.width() || q.y > vb.height()) return true;
  engine::Affine t;
  t.scale(q.width / cell.width(), q.height / cell.height());
  t.translate(q.x, q.y);
  drawPackedShadow(groundShadowView(), cell, r.shadowShader, *p % 4, t, opacity);
  return true;
}

}  // namespace client
