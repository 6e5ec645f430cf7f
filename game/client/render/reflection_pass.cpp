// The floor reflections' pass: each upright person's reflection frame drawn with its
// clothing into a canvas, blurred across, then blurred down onto the floor.

#include "game/client/characters/clothing.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/reflections.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"

namespace client {

void Game::drawFloorReflections(std::span<const drawEntity> items) {
  if (!terrain || !terrain->reflections || terrain->view == nullptr) return;
  terrainRenderer& r = *terrain;
  floorReflections& f = *r.reflections;
  const double s = renderScale();
  const engine::Rect vb = r.view->bounds();
  for (const drawEntity& item : items) {
    if (item.corpse || item.defeated()) continue;
    const std::string_view name = reflectionActorFor(item.asset, item.appearance.Model);
    if (name.empty()) continue;
    const auto actorIt = f.actors.find(std::string(name));
    if (actorIt == f.actors.end()) continue;
    const reflectionActor& actor = actorIt->second;
    const reflectionMetadata& m = actor.metadata;

    // The body's pose; only frames the reflection sheets hold are reflected.
    const characterAnimation* animation = animationFor(item);
    if (animation == nullptr) continue;
    const characterMotion motion = entityMotion(item);
    const posedFrame pose = animation->pose(motion);
    const auto clip = m.Clips.find(pose.clip);
    const auto records = actor.frames.find(pose.clip);
    if (clip == m.Clips.end() || records == actor.frames.end()) continue;
    const std::int64_t frames = clip->second.Frames;
    if (pose.frame < 0 || pose.frame >= frames) continue;
    const auto index = static_cast<std::size_t>(pose.frame + frames * (((motion.direction % 8) + 8) % 8));
    if (index >= records->second.size()) continue;
    const scenery& frame = records->second[index];

    // Screen pixels per frame pixel, and the canvas's place around the foot point.
    const double w = 16 / m.PixelsPerFoot * m.BodyScale * s;
    const double L = (item.x - camera.X) * s - (m.Anchor[0] + reflectionMargin) * w;
    const double T = (item.y - camera.Y) * s * groundScale - (m.Anchor[1] + reflectionMargin) * w;
    if (L + reflectionCanvasSize * w < 0 || T + reflectionCanvasSize * w < 0 || L > vb.width() || T > vb.height()) {
      continue;
    }

    f.tinted.clear();
    f.horizontal.clear();
    // The drawer places a cropped cell within its full frame when the transform maps the
    // cell's own size onto that frame: the full 96-pixel frame lands one to one at (8, 8).
    if (frame.image == nullptr || frame.image->width() == 0 || frame.image->height() == 0) continue;
    engine::DrawImageOptions o;
    o.geo.scale(static_cast<double>(reflectionFrameSize) / frame.image->width(),
                static_cast<double>(reflectionFrameSize) / frame.image->height());
    o.geo.translate(reflectionMargin, reflectionMargin);
    const clothingPalette colors =
        clothingColorsFor(r.clothing, !options.PreviewClothing.empty(), item.appearance, item.outfit);
    if (auto st = r.garments.draw(f.tinted, o, r.clothing.shader, colors, frame); !st) {
      renderErr = st.error();
      return;
    }

    f.weights = actor.blurWeights;
    const double J = w / s;  // world units per frame pixel
    f.floorOrigin = {static_cast<float>(item.x - (m.Anchor[0] + reflectionMargin) * J),
                     static_cast<float>(item.y - (m.Anchor[1] + reflectionMargin) * J / groundScale)};
    f.floorStep = {static_cast<float>(J), static_cast<float>(J / groundScale)};
    f.setUniforms();
    f.horizontalOptions.images[0] = &f.tinted;
    f.horizontal.drawRectShader(reflectionCanvasSize, reflectionCanvasSize, f.blur, f.horizontalOptions);
    f.verticalOptions.images[0] = &f.horizontal;
    f.verticalOptions.geo = {};
    f.verticalOptions.geo.scale(w, w);
    f.verticalOptions.geo.translate(L, T);
    groundShadowView().drawRectShader(reflectionCanvasSize, reflectionCanvasSize, f.blur, f.verticalOptions);
  }
}

}  // namespace client
