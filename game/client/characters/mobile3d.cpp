// The 3D families: loading, the entity-to-actor rule, pose choice, raster sizes, rendering
// into the shared surfaces, the anti-aliasing pass, coat shades and the equipment portrait.
//
// Index: names and poses - families - rendering - sprites - equipment portrait - loading.

#include "game/client/characters/mobile3d.h"

#include <algorithm>
#include <cmath>

#include "game/assets/assets.h"
#include "game/items/attack.h"
#include "internal/assetutil/raster.h"
#include "internal/base/text.h"

namespace client {

namespace {

// The clips that play once and hold their last pose.
bool oneShot(std::string_view clip) {
  // Listed clips get their phase clamped at 1 in mobile3DPose instead of wrapped.
  for (std::string_view c : {"hop", "hurt", "death", "attack", "thrust", "injured", "bow_draw", "bow_shoot"}) {
    if (clip == c) return true;
  }
  return false;
}

// A clip counts as present when its duration is positive.
bool hasClip(const character3d::Actor& actor, std::string_view clip) { return actor.ClipDuration(clip) > 0; }

// The held-item keys of a family's actors and their mesh files.
struct meshFile {
  std::string_view key, file;
};
// Person families load all three meshes; rabbit and boar skip the keyed ones at load time and keep
// only the "" mesh.
constexpr std::array<meshFile, 3> personMeshes = {
    meshFile{"", "mesh.json"}, meshFile{spearKind, "mesh-spear.json"}, meshFile{bowKind, "mesh-bow.json"}};

// The size factor of an entity: wildlife grows with its level.
double sizeFactor(std::string_view asset, std::uint64_t level) {
  if (asset == "rabbit") return world::RabbitScale(level);
  if (asset == "boar") return world::BoarScale(level);
  return 1;
}

// The largest size factor of a family, so that one raster serves every level.
double rasterFactor(std::string_view asset) {
  if (asset == "rabbit") return 1.2;
  if (asset == "boar") return 1.3;
  return 1;
}

// The screen's anchor point of the equipment portrait.
constexpr double portraitAnchorX = 96, portraitAnchorY = 201;
constexpr double portraitScale = 2.1;
constexpr double portraitMargin = 24;

}  // namespace

// ---- names and poses ------------------------------------------------------------------------

bool mobile3DSupported(std::string_view asset, std::string_view weapon) {
  // Needs a known family, plus no weapon or one of the spear, rod or bow kinds.
  return !mobile3DFamilyName(asset).empty() &&
         (weapon.empty() || weapon == spearKind || weapon == rodKind || weapon == bowKind);
}

std::pair<std::string, double> mobile3DPose(const characterMotion& motion, const character3d::Actor& actor) {
  // A bow recovering from a shot shows the draw clip at the draw fraction, ahead of any activity
  // or movement.
  if (auto [seconds, recovering] = bowRecoveryDrawTime(motion); recovering) {
    return {"bow_draw", items::BowDrawFraction(seconds)};
  }
  std::string clip;
  double t = 0;
  // An activity is only used when the actor has that clip; otherwise the pose falls through to
  // moving or idle.
  if (!motion.activity.empty() && hasClip(actor, motion.activity)) {
    clip = motion.activity;
    t = motion.activityTime;
  } else if (motion.moving) {
    // Movement clips take movePhase directly, without the duration division below.
    if (motion.crouching && hasClip(actor, "crouch_walk")) return {"crouch_walk", motion.movePhase};
    return {motion.running ? "run" : "walk", motion.movePhase};
  } else {
    clip = motion.crouching && hasClip(actor, "crouch_idle") ? "crouch_idle" : "idle";
    t = motion.idleSeconds;
  }
  // Negative time is clamped to 0, and NaN or infinite time becomes 0.
  t = std::isfinite(t) ? std::max(t, 0.0) : 0;
  const double d = actor.ClipDuration(clip);
  if (oneShot(clip)) return {clip, std::min(t / d, 1.0)};
  // Looping clips wrap: t = 2.5 with d = 1 gives phase 0.5.
  return {clip, std::fmod(t, d) / d};
}

std::pair<std::string, double> mobile3DHeldPose(const characterMotion& motion, const character3d::Actor& actor,
                                                std::string_view held) {
  auto [clip, phase] = mobile3DPose(motion, actor);
  // With a rod, the base clips switch to their "rod_" version when the actor has one. For example,
  // "walk" becomes "rod_walk" at the same phase.
  if (held == rodKind) {
    for (std::string_view c : {"idle", "walk", "run", "crouch_idle", "crouch_walk"}) {
      if (clip != c) continue;
      std::string rod = "rod_" + clip;
      if (hasClip(actor, rod)) return {std::move(rod), phase};
    }
  }
  return {std::move(clip), phase};
}

double mobile3DRasterScale(const world::Rect& bounds, double scale, double factor) {
  // The longer side of the bounds is scaled by the factor and by the scale capped at MaxScale,
  // rounded to a raster tier, then divided back by the extent to give pixels per world unit.
  const double extent = std::max(bounds.MaxX - bounds.MinX, bounds.MaxY - bounds.MinY);
  const double target = factor * std::min(scale, assetutil::MaxScale()) * extent;
  return assetutil::RasterTier(target) / extent;
}

float boarCoatShade(std::uint64_t id) {
  // The id is multiplied by a fixed constant and the high 32 bits are taken modulo 5, giving k
  // from 0 to 4. The shade is therefore 0.88, 0.91, 0.94, 0.97 or 1.00, and the same id always
  // gives the same shade.
  const std::uint64_t k = ((id * 0x9E3779B97F4A7C15ull) >> 32) % 5;
  return 0.88f + 0.03f * static_cast<float>(k);
}

// ---- families -------------------------------------------------------------------------------

character3d::Actor* mobile3DFamily::find(std::string_view key) const {
  auto it = actors.find(key);
  return it == actors.end() ? nullptr : it->second.get();
}

base::Result<character3d::Surface> mobile3DFamily::siblingSurface(const character3d::Actor& actor,
                                                                  const world::Rect& b, double r) const {
  // Uses the first of the family's three surfaces that already uses the actor's material.
  // Otherwise the result is an empty surface, which render then creates itself.
  for (const character3d::Surface* s : {&surface, &rodSurface, &bowSurface}) {
    if (s->UsesMaterial(actor)) return s->Sibling(b, r);
  }
  return character3d::Surface();
}

base::Result<const character3d::Geometry*> mobile3DFamily::bowGeometry(character3d::Actor& actor,
                                                                       const characterMotion& motion,
                                                                       std::string_view held) {
  // No bow, or a death, gives a null geometry rather than an error. This matches actor(), which
  // picks the unarmed mesh on death.
  if (held != bowKind || motion.activity == "death") return nullptr;
  auto [clip, phase] = mobile3DHeldPose(motion, actor, held);
  auto read = [&](std::string_view c, double p) -> base::Result<bowPose3D> {
    bowPose3D pose;
    std::array<bowVec*, 3> into = {&pose.top, &pose.bottom, &pose.grip};
    std::array<std::string_view, 3> names = {"bow_top", "bow_bottom", "bow_grip"};
    for (std::size_t i = 0; i < 3; ++i) {
      auto s = actor.Socket(names[i], c, p, motion.direction);
      if (!s) return std::unexpected(s.error());
      *into[i] = *s;
    }
    // Outside the draw and shoot clips the hand sits on the grip, so the pull is never negative
    // and bowDrawFrame keeps the nock at rest.
    pose.hand = pose.grip;
    if (c == "bow_draw" || c == "bow_shoot") {
      auto s = actor.Socket("left_hand", c, p, motion.direction);
      if (!s) return std::unexpected(s.error());
      pose.hand = *s;
    }
    return pose;
  };
  auto pose = read(clip, phase);
  if (!pose) return std::unexpected(pose.error());
  bowPose3D shot = *pose;
  if (motion.activity == "bow_shoot") {
    // The release pose is the draw clip at the fraction drawn, or the start of the shoot clip if
    // the bow was never drawn.
    auto released = motion.bowDrawSeconds > 0 ? read("bow_draw", items::BowDrawFraction(motion.bowDrawSeconds))
                                              : read("bow_shoot", 0);
    if (!released) return std::unexpected(released.error());
    shot = *released;
    clip = "bow_shoot";
    // The activity time is mapped over 0.625 seconds, so the snap, which ends at phase 0.12,
    // finishes after 0.075 seconds.
    phase = std::clamp(motion.activityTime / 0.625, 0.0, 1.0);
  }
  return &bow.update(clip, phase, *pose, shot);
}

// ---- rendering ------------------------------------------------------------------------------

void mobile3DRenderer::close() {
  for (auto& [name, family] : families) {
    family.surface.Close();
    family.rodSurface.Close();
    family.bowSurface.Close();
  }
  // Clearing activeImage also means draw() stops matching any sprite from before the close.
  portrait.Close();
  arrowSurface.Close();
  antialiasing.dispose();
  activeImage = nullptr;
}

std::pair<mobile3DFamily*, character3d::Actor*> mobile3DRenderer::actor(std::string_view asset,
                                                                        std::string_view weapon,
                                                                        const characterMotion& motion) {
  auto it = families.find(mobile3DFamilyName(asset));
  if (it == families.end()) return {nullptr, nullptr};
  mobile3DFamily& family = it->second;
  // Only the spear and bow have their own meshes, and only while not dying; a rod uses the unarmed
  // mesh with its own bounds and surface.
  std::string_view key = (weapon == spearKind || weapon == bowKind) && motion.activity != "death" ? weapon : "";
  // A family without that held item (wildlife reported with a weapon) draws unarmed.
  character3d::Actor* a = family.find(key);
  if (a == nullptr) a = family.find("");
  return {&family, a};
}

base::Result<mobile3DDrawn> mobile3DRenderer::render(character3d::Surface& slot, character3d::Actor& actor,
                                                     std::string_view held, std::span<const float> palette,
                                                     const world::Rect& bounds, double r, double D,
                                                     const characterMotion& motion,
                                                     std::span<const character3d::Geometry* const> extra) {
  // A slot built for another material is dropped, and a new one is made below.
  if (slot && !slot.UsesMaterial(actor)) {
    slot.Close();
    slot = character3d::Surface();
  }
  if (slot) {
    // The slot is resized only when the scale or the bounds changed. The negated equality also
    // treats NaN as a change.
    if (!(slot.Scale() == r) || !(slot.Bounds() == bounds)) {
      if (auto st = slot.Resize(bounds, r); !st) return std::unexpected(st.error());
    }
  } else {
    auto made = character3d::Surface::NewSurface(actor, bounds, r);
    if (!made) return std::unexpected(made.error());
    slot = std::move(*made);
  }
  auto [clip, phase] = mobile3DHeldPose(motion, actor, held);
  base::Result<const engine::Image*> drawn;
  // A thrust while moving or crouching is drawn with legs from the movement clip, facing
  // moveDirection, under a thrusting upper body facing direction. Standing crouched uses
  // crouch_idle at phase 0.
  if (clip == "thrust" && (motion.moving || motion.crouching)) {
    std::string_view legs = motion.moving ? (motion.crouching ? "crouch_walk" : motion.running ? "run" : "walk")
                                          : "crouch_idle";
    drawn = slot.DrawMovingThrust(actor, legs, motion.moving ? motion.movePhase : 0, phase,
                                  motion.moving ? motion.moveDirection : motion.direction, motion.direction, palette);
  } else {
    drawn = slot.Draw(actor, clip, phase, motion.direction, palette, extra);
  }
  if (!drawn) return std::unexpected(drawn.error());
  const engine::Image* image = *drawn;
  // Remembered so that draw() applies anti-aliasing only to this last rendered image.
  activeImage = image;
  const double w = image->width(), h = image->height();
  mobile3DDrawn out;
  out.sprite.image = image;
  out.sprite.aspect = w / h;
  // The anchor is the ground point as a fraction of the image. MinX = -20, r = 2 and w = 120 give
  // 40 / 120 = 1/3.
  out.sprite.anchor = {-bounds.MinX * r / w, -bounds.MinY * r / h};
  if (clip == "death") {
    const world::Rect p = actor.PoseBounds();
    // A dying character's label sits at the top centre of its drawn pose, as fractions of the
    // image.
    out.sprite.labelAnchor = {(p.MinX + p.MaxX) / 2 / w, p.MinY / h};
  }
  // h / r is the image height in world units; multiplying by D gives screen units.
  out.height = h / r * D;
  return out;
}

bool mobile3DRenderer::draw(engine::Image& target, const engine::DrawImageOptions& options, bool antialiasingWanted,
                            const scenery& sprite) {
  // Returns false when anti-aliasing is not wanted, no shader is loaded, or the sprite is not the
  // last rendered image, so the caller draws it plainly.
  if (!antialiasingWanted || sprite.image == nullptr || sprite.image != activeImage || !antialiasing) return false;
  engine::DrawRectShaderOptions o;
  o.geo = options.geo;
  o.colorScale = options.colorScale;
  o.images[0] = sprite.image;
  target.drawRectShader(sprite.image->width(), sprite.image->height(), antialiasing, o);
  return true;
}

// ---- sprites --------------------------------------------------------------------------------

base::Result<std::optional<mobile3DDrawn>> mobile3DRenderer::sprite(const mobile3DScene& scene,
                                                                    const mobile3DItem& item) {
  // Without a motion callback the default motion is used.
  const characterMotion motion = scene.motion ? scene.motion(item) : characterMotion{};
  auto [family, a] = actor(item.asset, item.weapon, motion);
  if (family == nullptr || a == nullptr) return std::nullopt;
  world::Rect bounds = family->bounds;
  character3d::Surface* slot = &family->surface;
  if (item.weapon == rodKind) {
    bounds = family->rodBounds;
    slot = &family->rodSurface;
  } else if (item.weapon == bowKind && motion.activity != "death") {
    slot = &family->bowSurface;
  }
  const double s = scene.scale;
  const double D = sizeFactor(item.asset, item.level) * s;
  const double X = (item.x - scene.camera.X) * s;
  // The screen offset of the ground point, with the vertical offset flattened by the camera pitch.
  const double Y = (item.y - scene.camera.Y) * s * character3d::cameraPitch;
  // Entirely off screen is not an error: nothing is drawn and no surface is touched.
  if (bounds.MaxX * D + X < 0 || bounds.MinX * D + X > scene.width || bounds.MaxY * D + Y < 0 ||
      bounds.MinY * D + Y > scene.height) {
    return std::nullopt;
  }
  // The raster uses the family's largest size factor, so a level change scales the sprite without
  // resizing the surface.
  const double r = mobile3DRasterScale(bounds, s, rasterFactor(item.asset));
  const character3d::Geometry* extra = nullptr;
  if (item.weapon == rodKind) {
    // Without a rod callback the result holds no points, and the item is skipped like one whose
    // rod is unknown.
    auto points = scene.rod ? scene.rod(item) : base::Result<std::optional<std::array<rodPoint, rodPointCount>>>();
    if (!points) return std::unexpected(points.error());
    if (!points->has_value()) return std::nullopt;
    extra = &family->rod.update(item.x, item.y, **points);
  } else if (item.weapon == bowKind) {
    auto g = family->bowGeometry(*a, motion, item.weapon);
    if (!g) return std::unexpected(g.error());
    extra = *g;
  }
  // An empty slot is first seeded from a sibling surface of the same material.
  if (!*slot) {
    auto sibling = family->siblingSurface(*a, bounds, r);
    if (!sibling) return std::unexpected(sibling.error());
    *slot = std::move(*sibling);
  }
  const clothingPalette colors = scene.colors ? scene.colors(item.appearance, item.outfit) : clothingPalette{};
  // The span is empty when there is no held geometry, so a null pointer never reaches the surface.
  const std::array<const character3d::Geometry*, 1> geometries = {extra};
  auto drawn = render(*slot, *a, item.weapon, colors, bounds, r, D, motion,
                      extra != nullptr ? std::span<const character3d::Geometry* const>(geometries)
                                       : std::span<const character3d::Geometry* const>());
  if (!drawn) return std::unexpected(drawn.error());
  return std::optional<mobile3DDrawn>(std::move(*drawn));
}

// ---- equipment portrait ---------------------------------------------------------------------

base::Result<bool> mobile3DRenderer::drawEquipmentPortrait3D(equipmentPortraitState& state, engine::Image& image,
                                                             const appearance::State& look,
                                                             const items::Outfit& outfit, std::string_view held,
                                                             bool antialiasingWanted, const clothingPalette& colors,
                                                             const rodFromHandFn& rodFromHand) {
  // Redraws are skipped when the palette, held item and drawn direction all match the last call,
  // and false is returned. Any failure below leaves the state unchanged, so the next call tries
  // again.
  const clothingPaletteKey key{look.Normalized(), outfit.Normalized()};
  if (state.portrait3D && state.portraitPalette == key && state.portraitWeapon == held &&
      state.portraitRenderedDirection == state.portraitDirection) {
    return false;
  }
  const std::string_view asset = look.Asset();
  // The default motion at the portrait's direction gives the idle pose.
  characterMotion motion;
  motion.direction = state.portraitDirection;
  auto [family, a] = actor(asset, held, motion);
  if (family == nullptr || a == nullptr) return base::failf("no 3D family for {}", base::quote(asset));
  const std::string_view familyName = mobile3DFamilyName(asset);
  // The portrait surface is dropped when the family changes or its material no longer matches the
  // actor.
  if (familyName != portraitFamily || (portrait && !portrait.UsesMaterial(*a))) {
    portrait.Close();
    portrait = character3d::Surface();
    portraitFamily = familyName;
  }
  world::Rect bounds = family->bounds;
  const character3d::Geometry* extra = nullptr;
  if (held == rodKind) {
    bounds = family->rodBounds;
    auto [clip, phase] = mobile3DHeldPose(motion, *a, held);
    // The rod is traced from the right-hand socket. Without rodFromHand, no rod is drawn, though
    // the rod bounds still apply.
    auto hand = a->Socket("right_hand", clip, phase, motion.direction);
    if (!hand) return std::unexpected(hand.error());
    if (rodFromHand) {
      const auto points = rodFromHand(motion, rodPoint{(*hand)[0], (*hand)[1], (*hand)[2]});
      // Socket positions already lie relative to the ground point, so the holder sits at (0, 0).
      extra = &family->rod.update(0, 0, points);
    }
  } else if (held == bowKind) {
    auto g = family->bowGeometry(*a, motion, held);
    if (!g) return std::unexpected(g.error());
    extra = *g;
  }
  const double r = mobile3DRasterScale(bounds, portraitScale);
  if (!portrait) {
    auto sibling = family->siblingSurface(*a, bounds, r);
    if (!sibling) return std::unexpected(sibling.error());
    portrait = std::move(*sibling);
  }
  const std::array<const character3d::Geometry*, 1> geometries = {extra};
  auto drawn = render(portrait, *a, held, colors, bounds, r, portraitScale, motion,
                      extra != nullptr ? std::span<const character3d::Geometry* const>(geometries)
                                       : std::span<const character3d::Geometry* const>());
  if (!drawn) return std::unexpected(drawn.error());
  double height = drawn->height;
  const double aspect = drawn->sprite.aspect;
  double anchorX = portraitAnchorX, anchorY = portraitAnchorY;
  if (held == rodKind && extra != nullptr) {
    // Fit body and rod with 12-pixel margins, never larger than at the portrait scale.
    const world::Rect p = a->PoseBounds();
    const double S = portrait.Scale();
    // The drawn pose bounds, converted from surface pixels back to world units relative to the
    // ground point.
    world::Rect box{bounds.MinX + p.MinX / S, bounds.MinY + p.MinY / S, bounds.MinX + p.MaxX / S,
                    bounds.MinY + p.MaxY / S};
    for (const character3d::GeometryVertex& v : extra->Vertices) {
      // Rod vertices are projected the way the camera flattens them: x as is, and y minus z scaled
      // by the pitch.
      const double x = v.Position[0], y = (v.Position[1] - v.Position[2]) * character3d::cameraPitch;
      box = {std::min(box.MinX, x), std::min(box.MinY, y), std::max(box.MaxX, x), std::max(box.MaxY, y)};
    }
    const double bw = box.MaxX - box.MinX, bh = box.MaxY - box.MinY;
    // The fit scale is capped by the width less the margin and by 2.1, then by the height. A
    // 200-pixel width and an 80-unit box give 176 / 80 = 2.2, capped at 2.1.
    const double u = std::min((image.width() - portraitMargin) / bw, portraitScale);
    const double v = std::min(u, (image.height() - portraitMargin) / bh);
    height = height * v / portraitScale;
    // Centres the fitted box within the image.
    anchorX = (image.width() - bw * v) / 2 - box.MinX * v;
    anchorY = (image.height() - bh * v) / 2 - box.MinY * v;
  }
  image.fill(equipmentPortraitBackground);
  const double width = aspect * height;
  engine::DrawImageOptions o;
  o.filter = engine::Filter::Linear;
  o.geo.scale(width / drawn->sprite.image->width(), height / drawn->sprite.image->height());
  // Scales the sprite to width by height and places its anchor on the anchor point.
  o.geo.translate(anchorX - drawn->sprite.anchor.X * width, anchorY - drawn->sprite.anchor.Y * height);
  if (!draw(image, o, antialiasingWanted, drawn->sprite)) image.drawImage(*drawn->sprite.image, o);
  // The state is recorded only after a successful draw.
  state.portrait3D = true;
  state.portraitPalette = key;
  state.portraitWeapon = std::string(held);
  state.portraitRenderedDirection = state.portraitDirection;
  return true;
}

// ---- loading --------------------------------------------------------------------------------

base::Result<std::unique_ptr<mobile3DRenderer>> newMobile3DRenderer() {
  auto r = std::make_unique<mobile3DRenderer>();
  character3d::ActorLoader loader = character3d::NewActorLoader(assets::AssetFiles());
  for (std::string_view name : mobile3DFamilies) {
    mobile3DFamily& family = r->families[std::string(name)];
    // Rabbit and boar load only the unarmed mesh.
    const bool person = name != "rabbit" && name != "boar";
    for (const meshFile& m : personMeshes) {
      if (!person && !m.key.empty()) continue;
      const std::string path = std::string("characters/") + std::string(name) + "/" + std::string(m.file);
      auto actor = loader.Load(path);
      if (!actor) {
        // On any failure the surfaces made so far are closed before returning the error.
        r->close();
        return std::unexpected(assets::EntryError(path, actor.error()));
      }
      (*actor)->PrepareMaterial();
      const world::Rect& b = (*actor)->Bounds;
      // Family bounds are the union of all its meshes' bounds, so one raster fits every held
      // variant.
      family.bounds = {std::min(family.bounds.MinX, b.MinX), std::min(family.bounds.MinY, b.MinY),
                       std::max(family.bounds.MaxX, b.MaxX), std::max(family.bounds.MaxY, b.MaxY)};
      family.actors[std::string(m.key)] = std::move(*actor);
    }
    // Rod bounds extend the family bounds by rodReach to make room for the rod.
    family.rodBounds = family.bounds.Expanded(rodReach);
  }
  auto source = assets::AssetFiles().ReadFile(antialiasingShaderName);
  if (!source) {
    r->close();
    return std::unexpected(source.error());
  }
  auto shader = engine::Shader::compile(*source);
  if (!shader) {
    r->close();
    return std::unexpected(shader.error());
  }
  r->antialiasing = std::move(*shader);
  return r;
}

}  // namespace client
