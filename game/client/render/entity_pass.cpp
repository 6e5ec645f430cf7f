// The entity pass: everything that stands on the ground, drawn back to front.
//
// Index: the pass's rules (contact sizes, margins, the prompt, the resolvers of animation
// sets); drawWorldEntities (ground passes, contact shadows, rings, then each item); the
// sprite frame of an item (entitySprite, mobile3DSprite); its gait (entityMotion); its
// animation (animationFor); the forage crossfade; arrows in flight as items.

#include "game/client/render/entity_pass.h"

#include <algorithm>
#include <cmath>

#include "game/client/characters/arrows.h"
#include "game/client/characters/family_name.h"
#include "game/client/characters/mobile3d.h"
#include "game/client/characters/pose_crop.h"
#include "game/client/core/game.h"
#include "game/client/render/draw_items.h"
#include "game/client/render/fishing_rod.h"
#include "game/client/render/ground_maps.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"
#include "game/client/render/static_shadows.h"
#include "game/client/render/texture_upload.h"
#include "game/client/render/tree_breeze.h"
#include "game/client/screens/vendor.h"
#include "game/world/geometry.h"

namespace client {
namespace {

// A nameplate is drawn this far below an item's foot point, or this far above the top of
// an object without identity; the fishing prompt likewise above the player's head.
constexpr double nameplateDrop = 7;
constexpr double labelRise = 22;
// The charge bar sits this far above the head.
constexpr double chargeRise = 10;
// A rabbit's nameplate shows only once it has nearly faded in.
constexpr double rabbitNameplateOpacity = 0.99;

bool isWildlife(std::string_view asset) { return asset == "rabbit" || asset == "boar"; }

}  // namespace

// ---- the pass's rules ------------------------------------------------------------------------

std::optional<contactSize> wildlifeContactSize(std::string_view asset, std::uint64_t level, double s) {
  const auto L = static_cast<double>(std::clamp<std::uint64_t>(level, 1, 3));
  if (asset == "rabbit") {
    const double k = 1 + 0.1 * (L - 1);
    return contactSize{27.2 * s * k, 12.8 * groundScale * s * k};
  }
  if (asset == "boar") {
    const double k = 1 + 0.15 * (L - 1);
    return contactSize{32 * s * k, 19.2 * groundScale * s * k};
  }
  return std::nullopt;
}

contactSize sceneryContactSize(double size, double aspect, double s) {
  const double w = size * s * groundScale * aspect * 0.7;
  return {w, groundScale * w / 2};
}

double entityCullMargin(const drawEntity& item, double s) {
  if (isBreezeTree(item.asset)) return treeSwayMargin * item.size * s;
  if (item.weapon == rodKind) return rodCullMargin * s;
  return 0;
}

std::string fishingPrompt(const std::optional<fishing::View>& view, bool available, bool pending,
                          std::string_view label) {
  std::string key = "[";
  key += label;
  key += ']';
  std::string text;
  if (view) {
    const fishing::View& f = *view;
    text = f.Seconds < castSeconds ? "Casting\u2026" : "Waiting for a bite\u2026 " + key + " Reel in";
    if (f.Biting()) text = "Bite! " + key + " Catch";
    if (f.Missed) text = "Casting\u2026";
    if (f.Reeling) text = "Reeling in\u2026";
  } else if (available) {
    text = "Hold " + key + " to cast farther";
  }
  if (pending) text = "Fishing\u2026";
  return text;
}

std::string fallActor(std::string_view asset) {
  if (asset == "ranger" || asset == "wanderer") return "ranger-fall";
  if (asset == "wizard" || asset == "rogue") return std::string(asset) + "-fall";
  return {};
}

characterAnimation* entityAnimation(terrainRenderer& r, std::string_view asset, std::string_view w) {
  if (const std::string_view cls = vendorActor(asset); !cls.empty()) {
    return cls == "ranger" ? r.animation.get() : r.variants.find(cls);
  }
  if (asset == "boar") return r.boarAnimation.get();
  if (asset == "rabbit") return r.rabbitAnimation.get();
  if (asset == "wizard" || asset == "rogue") {
    if (w == bowKind) return r.variants.find(std::string(asset) + "-bow");
    if (w == spearKind) return r.variants.find(std::string(asset) + "-spear");
    return r.variants.find(asset);
  }
  if (asset == "wanderer") {
    if (w == bowKind) return r.variants.find("ranger-bow");
    if (w == spearKind) return r.spearAnimation.get();
    if (!r.staticPlayers || w == rodKind) return r.animation.get();
    return nullptr;
  }
  return nullptr;
}

// ---- the pass ----------------------------------------------------------------------------------

void Game::drawWorldEntities(std::vector<drawEntity>& items) {
  if (!terrain || terrain->view == nullptr) return;
  terrainRenderer& r = *terrain;
  engine::Image& view = *r.view;
  const double s = renderScale();
  const engine::Rect vb = view.bounds();
  const double vw = vb.x1 - vb.x0, vh = vb.y1 - vb.y0;
  auto screenX = [&](const drawEntity& item) { return (item.x - camera.X) * s; };
  auto screenY = [&](const drawEntity& item) { return (item.y - camera.Y) * groundScale * s; };

  // 1-2: rasters at the scale (unless the background resize owns them), then the order.
  if (!r.deferArtworkResize) r.resizeSprites(s);
  sortDrawItems(items);

  // 3: the ground passes.
  drawFloorReflections(items);
  drawStaticShadows(items);
  drawMobileShadows(items);
  drawFishingGround(items);

  // 4: contact shadows, wildlife then scenery that casts a static shadow.
  engine::Image& ground = groundShadowView();
  for (const drawEntity& item : items) {
    if (item.arrow != nullptr) continue;
    const double sx = screenX(item), sy = screenY(item);
    contactSize c;
    engine::ColorScale color;
    if (auto wild = wildlifeContactSize(item.asset, item.level, s)) {
      c = *wild;
      color.scaleAlpha(static_cast<float>(wildlifeOpacity(item.id)));
    } else if (hasStaticShadow(item.asset)) {
      auto sprite = r.sprites.find(item.asset);
      if (sprite == r.sprites.end()) continue;
      c = sceneryContactSize(item.size, sprite->second.aspect, s);
      if (sx + c.w < 0 || sx - c.w > vw || sy + c.h < 0 || sy - c.h > vh) continue;
    } else {
      continue;
    }
    engine::DrawImageOptions o;
    o.geo.scale(c.w / contactShadowWidth, c.h / contactShadowHeight);
    o.geo.translate(sx - c.w / 2, sy - c.h / 2);
    o.filter = engine::Filter::Linear;
    o.colorScale = color;
    ground.drawImage(r.shadow, o);
  }

  // 5: level-up rings on the ground.
  for (const drawEntity& item : items) {
    if (item.id != 0 && !isWildlife(item.asset)) drawLevelUp(item.id, screenX(item), screenY(item), 0);
  }

  // 6: each item.
  for (const drawEntity& item : items) {
    const double sx = screenX(item), sy = screenY(item);
    if (item.arrow != nullptr) {
      if (mobile3D) {
        const arrowView scene{.scale = s, .camera = camera, .width = sceneWidth, .height = sceneHeight};
        if (auto st = drawArrow(*mobile3D, *item.arrow, scene, view, preferences.MobileAntialiasing); !st) {
          renderErr = st.error();
        }
      }
      continue;
    }
    const entitySpriteResult sprite = entitySprite(item);
    if (!sprite.drawable || sprite.frame.image == nullptr) continue;
    const scenery& frame = sprite.frame;
    const double P = sprite.height;
    const double width = frame.aspect * P;
    const double left = sx - frame.anchor.X * width, top = sy - frame.anchor.Y * P;
    // The top of the drawn body of a 3D figure (its image's box holds every pose and held
    // item), else the top of the picture.
    const double head = sprite.poseTop ? top + *sprite.poseTop * P : top;
    const double g = entityCullMargin(item, s);
    if (left + width + g < 0 || left - g > vw || top + P + g < 0 || top - g > vh) continue;

    engine::DrawImageOptions o = spriteOptions(frame, left, top, width, P);
    o.colorScale = item.tint;
    if (isWildlife(item.asset)) o.colorScale.scaleAlpha(static_cast<float>(wildlifeOpacity(item.id)));
    if (item.asset == "boar") {
      const float shade = boarCoatShade(item.id);
      o.colorScale.scale(shade, shade, shade, 1);
    }

    const bool glows = item.id != 0 && !isWildlife(item.asset);
    if (glows) drawLevelUp(item.id, sx, sy, 1);
    drawFishingRod(false, item);
    if (item.forageFade > 0 && drawForageCrossfade(o, frame, item)) {
      // the crossfade drew the plant
    } else if (mobile3D && mobile3D->draw(view, o, preferences.MobileAntialiasing, frame)) {
      // the 3D renderer drew its latest render through its anti-aliasing pass
    } else if (frame.clothingMask != nullptr) {
      const clothingPalette colors =
          clothingColorsFor(r.clothing, !options.PreviewClothing.empty(), item.appearance, item.outfit);
      if (auto st = r.garments.draw(view, o, r.clothing.shader, colors, frame); !st) renderErr = st.error();
    } else if (drawTreeBreeze(false, item)) {
      // a swaying tree
    } else {
      applyFrameCrop(frame, o.geo);
      r.drawSprite(view, o, frame);
    }
    drawFishingRod(true, item);
    if (glows) drawLevelUp(item.id, sx, sy, 2);
    drawEntityHealth(sx, sy, item);

    // The nameplate.
    if (!item.name.empty() && (item.asset != "rabbit" || wildlifeOpacity(item.id) >= rabbitNameplateOpacity)) {
      double x = sx, y = sy + nameplateDrop;
      const position anchor = frame.labelAnchor;
      if ((item.corpse || item.defeated()) && (anchor.X != 0 || anchor.Y != 0)) {
        x = left + anchor.X * width;
        y = top + anchor.Y * P + nameplateDrop;
      }
      // Over the head of a figure, or the top of a picture.
      if (item.id == 0 && !item.corpse) y = head - labelRise;
      nameplate(view, item.name, x, y);
    }

    // The fishing prompt over the own player holding the rod.
    if (item.self && item.weapon == rodKind) {
      if (fishingInput.fishingCharging) {
        drawFishingCharge(sx, head - chargeRise);
      } else {
        const std::string text =
            fishingPrompt(item.fishing, fishingInput.fishingAvailable, fishingInput.fishingPending, controlLabel("interact"));
        if (!text.empty()) nameplate(view, text, sx, head - labelRise);
      }
    }
  }
}

// ---- the sprite frame of an item ---------------------------------------------------------------

entitySpriteResult Game::entitySprite(const drawEntity& item) {
  terrainRenderer& r = *terrain;
  const double s = renderScale();
  characterAnimation* animation = animationFor(item);

  // A 3D figure, unless it is a living unarmed player drawn as the painted wanderer.
  if (mobile3D && mobile3DSupported(item.asset, item.weapon)) {
    const bool painted = r.staticPlayers && item.asset == "wanderer" && item.weapon.empty() && !item.corpse &&
                         !item.defeated();
    if (!painted) return mobile3DSprite(item);
  }

  entitySpriteResult out;
  if (auto it = r.sprites.find(item.asset); it != r.sprites.end()) {
    out.frame = it->second;
    out.drawable = true;
  }
  out.height = s * item.size * groundScale;

  const std::string_view vendorClass = vendorActor(item.asset);
  if ((item.id != 0 || item.corpse || !vendorClass.empty()) && animation != nullptr) {
    // An animation set carries no pictures of its own: its frame shows the set's anchor and
    // size but has no texture, so that only its 3D figure or its portrait is ever shown.
    const animationMetadata& m = animation->metadata;
    out.frame = scenery{};
    out.frame.aspect = 1;
    if (m.FrameSize > 0) out.frame.anchor = {m.Anchor[0] / m.FrameSize, m.Anchor[1] / m.FrameSize};
    out.height = m.worldFrameHeight() * s;  // the body scale is part of the frame's height
    if (item.asset == "rabbit") out.height *= world::RabbitScale(item.level);
    if (item.asset == "boar") out.height *= world::BoarScale(item.level);
    out.drawable = true;
    return out;
  }

  const std::string_view cls = vendorClass.empty() ? std::string_view(item.asset) : vendorClass;
  if (animation == nullptr && (cls == "wizard" || cls == "rogue")) {
    auto portrait = r.portraits.get(cls);
    if (!portrait) {
      renderErr = portrait.error();
      return {};
    }
    const characterPortrait& p = **portrait;
    out.frame = p.sprite(entityMotion(item).direction);
    out.height = p.metadata.worldFrameHeight() * s;
    out.drawable = true;
  }
  return out;
}

entitySpriteResult Game::mobile3DSprite(const drawEntity& item) {
  mobile3DScene scene;
  scene.scale = renderScale();
  scene.camera = camera;
  scene.width = sceneWidth;
  scene.height = sceneHeight;
  scene.motion = [this, &item](const mobile3DItem&) { return entityMotion(item); };
  scene.rod = [this, &item](const mobile3DItem&) -> base::Result<std::optional<rodPoints>> {
    const rodGeometryResult rod = rodGeometry(item);  // a socket error is stored by rodGeometry
    if (!rod.ok) return std::nullopt;
    return rod.points;
  };
  scene.colors = [this](const appearance::State& look, const items::Outfit& outfit) {
    return clothingColorsFor(terrain->clothing, !options.PreviewClothing.empty(), look, outfit);
  };
  const mobile3DItem m{.asset = item.asset,
                       .weapon = item.weapon,
                       .level = item.level,
                       .id = item.id,
                       .x = item.x,
                       .y = item.y,
                       .appearance = item.appearance,
                       .outfit = item.outfit};
  auto drawn = mobile3D->sprite(scene, m);
  if (!drawn) {
    renderErr = drawn.error();
    return {};
  }
  if (!drawn->has_value()) return {};
  entitySpriteResult out{true, (*drawn)->height, (*drawn)->sprite, std::nullopt};
  // The actor that drew the item holds the pose it drew: the top of its body in the image.
  const auto [family, actor] = mobile3D->actor(item.asset, item.weapon, entityMotion(item));
  if (const engine::Image* image = out.frame.image; actor != nullptr && image != nullptr && image->height() > 0) {
    out.poseTop = actor->PoseBounds().MinY / image->height();
  }
  return out;
}

// ---- the gait of an item -------------------------------------------------------------------------

characterMotion Game::entityMotion(const drawEntity& item) {
  characterMotion motion;
  if (auto it = shown.motions.find(item.id); it != shown.motions.end()) motion = it->second;
  if (item.self && item.weapon == bowKind && bow.Active()) {
    motion.activity = bow.Phase;
    motion.activityTime = bow.Seconds;
    motion.direction = bow.Facing;
    motion.bowDrawSeconds = bow.DrawSeconds;
  }
  if (item.defeated()) motion.activity = "death";
  if (item.corpse) {
    characterMotion fallen;
    fallen.direction = item.facing;
    fallen.activity = "death";
    fallen.activityTime = 10;
    return fallen;
  }
  if (!vendorActor(item.asset).empty()) {
    motion = characterMotion{};
    motion.direction = item.facing;
    motion.idleSeconds = static_cast<double>(tick) / 60;
  }
  if (item.asset == "rabbit" && motion.activity.empty()) motion.activity = "idle";
  return motion;
}

// ---- the animation of an item ----------------------------------------------------------------------

characterAnimation* Game::animationFor(const drawEntity& item) {
  terrainRenderer& r = *terrain;
  if (item.corpse || (item.defeated() && !isWildlife(item.asset))) {
    if (const std::string fall = fallActor(item.asset); !fall.empty()) {
      if (characterAnimation* a = r.variants.find(fall)) return a;
    }
  }
  characterAnimation* animation = entityAnimation(r, item.asset, item.weapon);
  if (animation == nullptr && item.weapon == bowKind) {
    const std::string_view family = mobile3DFamilyName(item.asset);
    if (family == "ranger" || family == "wizard" || family == "rogue") {
      r.variants.variantRequests.insert(std::string(family) + "-bow");
    }
  }
  const std::string_view vendorClass = vendorActor(item.asset);
  if (animation == nullptr && (vendorClass == "wizard" || vendorClass == "rogue")) {
    r.variants.variantRequests.insert(std::string(vendorClass));
  }
  return animation;
}

// ---- the forage crossfade ----------------------------------------------------------------------------

bool Game::drawForageCrossfade(const engine::DrawImageOptions& options, const scenery& ripe, const drawEntity& item) {
  terrainRenderer& r = *terrain;
  auto it = r.sprites.find(item.asset + "-picked");
  if (it == r.sprites.end() || it->second.image == nullptr || ripe.image == nullptr || !r.forageShader) return false;
  const scenery& picked = it->second;
  static constexpr std::uint16_t quad[6] = {0, 1, 2, 1, 3, 2};
  const std::array<engine::Vertex, 4> vertices = spriteVertices(options.geo, options.colorScale, ripe);
  engine::DrawTrianglesShaderOptions o;
  o.images[0] = ripe.image;
  o.images[1] = picked.image;
  const engine::ColorScale& c = options.colorScale;
  o.uniforms.set("Compact", {compactFlag(ripe.compact), compactFlag(picked.compact)});
  o.uniforms.set("Region", textureRegion(spriteBounds(ripe)));
  o.uniforms.set("PickedRegion", textureRegion(spriteBounds(picked)));
  o.uniforms.set("Ripe", 1.0f - item.forageFade);
  o.uniforms.set("Tint", {c.r, c.g, c.b, c.a});
  r.view->drawTrianglesShader(vertices, quad, r.forageShader, o);
  return true;
}

// ---- arrows in flight ----------------------------------------------------------------------------------

void appendArrowDrawItems(const arrowScene& arrows, std::vector<drawEntity>& items) {
  for (const arrowFlight& flight : arrows.flights) {
    const rodPoint tip = flight.pose().first;
    drawEntity item;
    item.arrow = &flight;
    item.asset = "fired-arrow";
    item.x = tip.x;
    item.y = tip.y;
    items.push_back(std::move(item));
  }
}

}  // namespace client
