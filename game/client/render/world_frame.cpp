// The world frame: terrain, ground patches, flat ground artwork, then the items that stand
// on the ground, sorted back to front, with their shadows; speech bubbles last.
//
// Index: drawWorld (the frame's steps); the terrain quad; drawGroundArtwork; static
// shadows; the tree breeze. The entity pass that draws the items is entity_pass.cpp.

#include <algorithm>
#include <cmath>

#include "game/client/core/game.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/ground_maps.h"
#include "game/client/render/renderer.h"
#include "game/client/render/texture_upload.h"
#include "game/world/map.h"

namespace client {
namespace {

// The colour an interior's view is filled with before anything else.
constexpr engine::Color interiorBackground{17, 22, 22, 255};

}  // namespace

// ---- the frame -----------------------------------------------------------------------------

void Game::drawWorld(engine::Image& screen) {
  // Without a renderer or an area nothing is drawn at all, not even the speech bubbles.
  if (!terrain || !area) return;
  terrainRenderer& r = *terrain;
  const world::Map& a = *area;
  const double s = renderScale(), W = sceneWidth, H = sceneHeight;
  // Terrain and ground patches are resized to the current render scale before drawing, unless the
  // renderer defers that.
  if (!r.deferArtworkResize) {
    r.resizeTerrain(s);
    if (r.groundPatches) r.groundPatches->resize(s);
  }
  r.view = &screen;
  // The guard's destructor clears r.view on every way out of this function, so helpers that test
  // r.view (drawGroundArtwork, drawTreeBreeze) do nothing outside a frame.
  struct clearView {
    terrainRenderer& r;
    ~clearView() { r.view = nullptr; }
  } viewGuard{r};

  // An interior is built without a terrain shader or control texture, so it gets a flat fill
  // instead of drawTerrain.
  if (a.Interior) {
    screen.fill(interiorBackground);
  } else {
    drawTerrain(screen);
  }

  // Any debug layer other than 0 leaves only the terrain shader's debug output on screen, which
  // that shader receives through its DebugLayer uniform.
  if (debugLayer == 0) {
    if (r.groundPatches) {
      // Index 3 holds the control texture; an interior has none, so the patches receive null.
      r.groundPatches->draw(screen, r.textures[3] ? &r.textures[3] : nullptr, a, camera.X, camera.Y, s);
    }
    drawAmbientFish();

    // Objects whose shadows may reach into view, then culled by their draw bounds.
    const position p = r.shadowPadding;
    r.visibleIDs.clear();
    // The query rect is widened by shadowPadding on each side, so objects just outside the view
    // whose shadows reach in are still found. Screen height is divided by groundScale × s because
    // screen y is flattened: at s = 1, 1080 pixels cover about 1527 world units.
    a.AppendVisible(r.visibleIDs, camera.X - p.X, camera.Y - p.Y, W / s + 2 * p.X, H / (groundScale * s) + 2 * p.Y);
    frameItemInputs in;
    in.visible = r.visibleIDs;
    in.sceneryBounds = r.sceneryBounds;
    in.sceneryTints = r.sceneryTints;
    // The cull rect is the view plus one pixel on each side, converted to world units.
    in.cull = {camera.X - 1 / s, camera.Y - 1 / (groundScale * s), camera.X + (W + 1) / s,
               camera.Y + (H + 1) / (groundScale * s)};
    in.nearbyPlantID = requests.nearbyPlantID;
    in.nearbyVendorID = trade.nearbyVendorID;
    if (auto resident = nearbyResident()) in.residentInReach = resident->ID;
    in.entities = online.entities;
    in.positions = &shown.positions;
    in.isSelf = [this](std::uint64_t id) { return isSelf(id); };
    in.ownWeapon = inventory.Weapon();
    in.ownOutfit = inventory.Outfit();
    in.fishingOf = [this](const protocol::Entity& e) { return entityFishing(e); };

    r.drawItems.clear();
    r.groundIDs.clear();
    // appendFrameItems fills both lists. The ground artwork is drawn straight away, before any
    // entity, which keeps it underneath.
    appendFrameItems(a, in, r.drawItems, r.groundIDs);
    // Flat ground artwork lies beneath every item.
    for (int i : r.groundIDs) drawGroundArtwork(a.Objects[static_cast<std::size_t>(i)]);
    // The bodies, then the arrows in flight.
    appendBodyDrawItems(r.drawItems);
    appendArrowDrawItems(online.arrows, r.drawItems);
    drawWorldEntities(r.drawItems);

    if (auto portal = nearbyPortal()) {
      // The nameplate sits 40 pixels below the portal's ground point; outdoors it is raised a
      // further 60 pixels plus an amount that grows with the scale.
      double y = (portal->Y - camera.Y) * s * groundScale + 40;
      if (!a.Interior) y -= 60 + 67.88225099390857 * s;
      nameplate(screen, portal->Name, s * (portal->X - camera.X), y);
    }
    // Emptied every frame, its storage kept.
    r.drawItems.clear();
  }
  // Speech bubbles last, also over a debug view.
  drawSpeech(screen);
}

// This function assumes terrain and area are set and does not check them; drawWorld guarantees
// this and calls it only for areas that are not interiors.
void Game::drawTerrain(engine::Image& screen) {
  terrainRenderer& r = *terrain;
  const world::Map& a = *area;
  // The scene size is truncated to whole pixels, and a single quad covers the screen.
  const auto w = static_cast<float>(std::trunc(sceneWidth)), h = static_cast<float>(std::trunc(sceneHeight));
  engine::Vertex quad[4];
  for (int k = 0; k < 4; ++k) {
    quad[k].dstX = k & 1 ? w : 0;
    quad[k].dstY = k & 2 ? h : 0;
    quad[k].srcX = quad[k].srcY = 0;
    // Source coordinates and vertex colours are zero because the shader computes every pixel from
    // its uniforms and textures.
    quad[k].r = quad[k].g = quad[k].b = quad[k].a = 0;
  }
  static constexpr std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  engine::DrawTrianglesShaderOptions& o = r.terrainDraw;
  // Uniforms are cleared on each call, so none survive from the last frame.
  o.uniforms.clear();
  // Images 0 to 2 are the three terrain layers and image 3 is the control texture.
  for (std::size_t i = 0; i < 4; ++i) o.images[i] = &r.textures[i];
  o.uniforms.set("Camera", {static_cast<float>(camera.X), static_cast<float>(camera.Y)});
  o.uniforms.set("WorldSize", {static_cast<float>(a.Width), static_cast<float>(a.Height)});
  o.uniforms.set("ViewScale", static_cast<float>(renderScale()));
  o.uniforms.set("Clock", static_cast<float>(tick) / 60.0f);
  o.uniforms.set("DebugLayer", static_cast<float>(debugLayer));
  o.uniforms.set("GroundScale", 0.70710677f);
  o.uniforms.set("RepeatWorld", {static_cast<float>(terrainLayers[0].repeatWorld),
                                 static_cast<float>(terrainLayers[1].repeatWorld),
                                 static_cast<float>(terrainLayers[2].repeatWorld)});
  o.uniforms.set("TextureCompact", {compactFlag(r.terrainCompact[0]), compactFlag(r.terrainCompact[1]),
                                    compactFlag(r.terrainCompact[2])});
  o.uniforms.set("TextureSizes", {static_cast<float>(r.textures[0].width()), static_cast<float>(r.textures[1].width()),
                                  static_cast<float>(r.textures[2].width())});
  // Layers that are all plain take the shader without the compact decoding: the same
  // picture, at a fraction of the cost on a software GPU.
  const bool plain = !r.terrainCompact[0] && !r.terrainCompact[1] && !r.terrainCompact[2];
  // The plain shader is chosen only when no layer is compact and that shader exists; otherwise the
  // full shader draws, and a test checks that both give the same pixels.
  screen.drawTrianglesShader(quad, indices, plain && r.plainTerrainShader ? r.plainTerrainShader : r.shader, o);
}

void Game::drawGroundArtwork(const world::Object& object) {
  terrainRenderer& r = *terrain;
  auto it = r.sprites.find(object.Asset);
  // An unknown asset, an asset with no image, or no active view draws nothing.
  if (it == r.sprites.end() || it->second.image == nullptr || r.view == nullptr) return;
  const scenery& sprite = it->second;
  const double s = renderScale();
  // Height is the object's size flattened and scaled; width follows the sprite's aspect ratio.
  const double h = object.Size * groundScale * s, w = sprite.aspect * h;
  // The anchor is a fraction of the sprite's size, so an anchor of (0.5, 1) puts the sprite's
  // bottom centre on the object's point.
  const double left = (object.X - camera.X) * s - sprite.anchor.X * w;
  const double top = (object.Y - camera.Y) * groundScale * s - sprite.anchor.Y * h;
  r.drawSprite(*r.view, spriteOptions(sprite, left, top, w, h), sprite);
}

// ---- static shadows --------------------------------------------------------------------------

void Game::drawStaticShadows(std::span<const drawEntity> items) {
  terrainRenderer& r = *terrain;
  const double s = renderScale();
  // r.view must be set, which holds only during a frame; shadows are culled against its size but
  // drawn onto groundShadowView.
  const engine::Rect vb = r.view->bounds();
  const double vw = vb.x1 - vb.x0, vh = vb.y1 - vb.y0;
  engine::Image& target = groundShadowView();
  for (const drawEntity& item : items) {
    auto it = r.staticShadows.find(item.asset);
    if (it == r.staticShadows.end()) continue;
    const world::Rect& b = it->second.bounds;
    // Shadow bounds are in units of the item's size, so d gives pixels per unit; y values are
    // flattened by groundScale.
    const double d = item.size * s;
    // A swaying tree's mesh can move past its still bounds, so the cull test widens them by
    // treeSwayMargin units on each side.
    const double m = isBreezeTree(item.asset) ? treeSwayMargin * d : 0;
    const double left = b.MinX * d + (item.x - camera.X) * s, width = (b.MaxX - b.MinX) * d;
    const double top = groundScale * (b.MinY * d + (item.y - camera.Y) * s);
    const double height = (b.MaxY - b.MinY) * d * groundScale;
    if (left + width + m < 0 || top + height + m < 0 || left - m > vw || top - m > vh) continue;
    // When the breeze mesh has drawn this shadow, the flat picture is skipped so the shadow is not
    // drawn twice.
    if (drawTreeBreeze(true, item)) continue;
    const engine::Image* texture = it->second.image;
    if (texture == nullptr || !*texture) continue;
    engine::DrawImageOptions o;
    o.geo.scale(width / texture->width(), height / texture->height());
    o.geo.translate(left, top);
    o.filter = engine::Filter::Linear;
    // A colour scale of zero with full alpha makes the picture black while keeping its alpha.
    o.colorScale = {0, 0, 0, 1};
    target.drawImage(*texture, o);
  }
}

// ---- the tree breeze -------------------------------------------------------------------------

bool Game::drawTreeBreeze(bool shadow, const drawEntity& item) {
  terrainRenderer& r = *terrain;
  // A false result means nothing was drawn, so the caller can fall back to the still picture; this
  // happens when tree movement is switched off, no view is set, or the asset has no breeze mesh.
  if (!preferences.TreeMovement || r.view == nullptr) return false;
  auto breeze = r.treeBreezes.find(item.asset);
  if (breeze == r.treeBreezes.end()) return false;
  const scenery* sprite = nullptr;
  const engine::Image* texture = nullptr;
  double sx0 = 0, sy0 = 0, sw = 0, sh = 0;
  if (shadow) {
    auto it = r.staticShadows.find(item.asset);
    if (it == r.staticShadows.end() || it->second.image == nullptr || !*it->second.image) return false;
    texture = it->second.image;
    sw = texture->width(), sh = texture->height();
  } else {
    auto it = r.sprites.find(item.asset);
    if (it == r.sprites.end() || it->second.image == nullptr) return false;
    sprite = &it->second;
    texture = sprite->image;
    // A compact sprite is read from its bounds within the shared texture.
    if (sprite->compact) {
      const base::Rectangle b = spriteBounds(*sprite);
      sx0 = b.x0, sy0 = b.y0, sw = b.dx(), sh = b.dy();
    } else {
      sw = texture->width(), sh = texture->height();  // a source view is addressed from (0, 0)
    }
  }
  // One mesh is kept per asset and shared by every item using that asset; its vertices are
  // rewritten on each call.
  treeBreezeMesh& mesh = shadow ? breeze->second.shadow : breeze->second.body;
  const double s = renderScale();
  // The motion depends on the item's position as well as on the tick / 60 clock.
  const treeMotion motion = treeBranchMotion(item.x, item.y, static_cast<double>(tick) / 60);
  const engine::ColorScale color = shadow ? engine::ColorScale{0, 0, 0, 1} : item.tint;
  const double ox = (item.x - camera.X) * s, oy = (item.y - camera.Y) * s * groundScale;
  for (std::size_t k = 0; k < mesh.points.size(); ++k) {
    const treeBreezePoint& pt = mesh.points[k];
    const auto [dx, dy] = treeBranchOffset(shadow, pt.weights, motion);
    engine::Vertex& v = mesh.vertices[k];
    // Each point is moved by its weighted branch offset, scaled by the item's size and render
    // scale, and placed at the item's screen origin; u and v map into the source rect.
    v.dstX = static_cast<float>((dx + pt.x) * item.size * s + ox);
    v.dstY = static_cast<float>((dy + pt.y) * item.size * s + oy);
    v.srcX = static_cast<float>(sx0 + pt.u * sw);
    v.srcY = static_cast<float>(sy0 + pt.v * sh);
    v.r = color.r, v.g = color.g, v.b = color.b, v.a = color.a;
  }
  // Compact sprites always use the full index list; shadows use their reduced list when one
  // exists, and a test checks that the reduced list draws the same frame.
  if (sprite != nullptr && sprite->compact) {
    r.drawCompactTriangles(*r.view, mesh.vertices, treeBreezeIndices(), *sprite);
  } else {
    const std::span<const std::uint16_t> indices =
        shadow && breeze->second.shadowIndices ? *breeze->second.shadowIndices : treeBreezeIndices();
    r.view->drawTriangles(mesh.vertices, indices, *texture,
                          {engine::Filter::Linear, engine::Address::ClampToZero, engine::Blend::SourceOver});
  }
  // Reports that the mesh stood in for the still picture.
  return true;
}

// ---- what the frame asks of the game object ----------------------------------------------------

std::optional<position> Game::interactionPosition() const {
  // While connected, the predicted position is used once prediction has started.
  if (connection && online.prediction.initialized) return online.prediction.position;
  // In preview, the first entity's smoothed shown position is used, or its raw position if it has
  // none yet; otherwise there is no interaction point.
  if (options.Preview && !online.entities.empty()) {
    const protocol::Entity& e = online.entities.front();
    if (auto p = shown.positions.find(e.ID); p != shown.positions.end()) return p->second;
    return position{e.X, e.Y};
  }
  return std::nullopt;
}

std::optional<world::Resident> Game::nearbyResident() const {
  auto p = interactionPosition();
  if (!p || !area) return std::nullopt;
  // Without a position or an area, no resident is in reach.
  return area->ResidentInReach(p->X, p->Y);
}

std::optional<world::Portal> Game::nearbyPortal() const {
  auto p = interactionPosition();
  if (!p || !area) return std::nullopt;
  return area->PortalInReach("", p->X, p->Y);
}

}  // namespace client
