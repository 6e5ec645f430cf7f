// Ambient fish, the level-up glow and the body map: their geometry and their draws.

#include "game/client/render/world_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/vector.h"
#include "game/client/core/game.h"
#include "game/client/render/render_scale.h"
#include "game/client/render/renderer.h"

namespace client {

// ---- geometry ----------------------------------------------------------------------------------

std::array<float, 3> fishTint(std::size_t index) {
  // Three RGB triples in the range 0 to 1, sent as the fish shader's "Tint" uniform; the index is
  // taken modulo 3, so fish 0, 3 and 6 share the first tint.
  static constexpr std::array<std::array<float, 3>, 3> tints = {
      {{0.32f, 0.42f, 0.25f}, {0.47f, 0.34f, 0.18f}, {0.36f, 0.45f, 0.42f}}};
  return tints[index % 3];
}

fishQuad fishQuadAt(const world::AmbientFish& fish, const world::AmbientFish::Placement& pose, const position& camera,
                    double scale) {
  fishQuad q;
  // The square is 1.5 lengths on a side and centred on the pose, so left and top step back 0.75
  // lengths. For example, length 24, pose x 1000, camera x 900 and scale 2 give a width of 72 and
  // a left of (1000 − 18 − 900) × 2 = 164.
  q.width = 1.5 * fish.Length * scale;
  // Height and top are both flattened by groundScale, so the square lies on the ground plane, as
  // the terrain does.
  q.height = groundScale * q.width;
  q.left = (pose.X - 0.75 * fish.Length - camera.X) * scale;
  q.top = groundScale * (pose.Y - 0.75 * fish.Length - camera.Y) * scale;
  return q;
}

engine::Rect levelUpQuad(double x, double y, double scale) {
  const double S = levelUpUnit(scale);
  // Held to a range that converts safely; a glow that far away is culled anyway.
  auto whole = [](double v) { return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  // The low corners are floored and the high corners ceiled, so the integer rect covers the whole
  // glow. For example, at scale 1.1 (S = 52.8) and x = 500.5, x0 = floor(289.3) = 289 and x1 =
  // ceil(711.7) = 712.
  return {whole(std::floor(x - 4 * S)), whole(std::floor(y - 8 * S)), whole(std::ceil(x + 4 * S)),
          whole(std::ceil(y + 3 * S))};
}

std::vector<engine::Point> bodyMapMarks(std::span<const std::uint8_t> bodyMap, double width, double height) {
  std::vector<engine::Point> marks;
  // Any size other than bodyMapBytes yields no marks, so a map that is short or long by even one
  // byte draws nothing.
  if (bodyMap.size() != bodyMapBytes) return marks;
  for (std::size_t i = 0; i < bodyMapBytes * 8; ++i) {
    // Bits are read least significant first within each byte.
    if ((bodyMap[i / 8] >> (i % 8) & 1) == 0) continue;
    const auto column = static_cast<double>(i % bodyMapColumns), row = static_cast<double>(i / bodyMapColumns);
    // The mark goes at the centre of its cell, scaled to the picture. For example, on a 320 by 240
    // picture, bit 159 (column 159, row 0) lands at (320 × 159.5 / 160, 240 × 0.5 / 120) = (319,
    // 1).
    marks.push_back({width * (column + 0.5) / bodyMapColumns, height * (row + 0.5) / bodyMapRows});
  }
  return marks;
}

// ---- the draws -----------------------------------------------------------------------------------

void Game::drawAmbientFish() {
  // The view is normally set only while drawWorld runs, so a call outside a frame draws nothing
  // unless the caller sets terrain->view itself.
  if (!terrain || !area || terrain->view == nullptr || !terrain->fishShader) return;
  terrainRenderer& r = *terrain;
  engine::Image& view = *r.view;
  const double s = renderScale();
  // The same tick / 60 clock drives each fish's Pose and the shader's Clock, so the motion and the
  // animation stay in step.
  const double t = static_cast<double>(tick) / 60;
  // One options object is reused for every fish; each pass overwrites all six uniforms and resets
  // geo, so nothing from the previous fish carries over.
  engine::DrawRectShaderOptions& o = r.fishDraw;
  for (std::size_t i = 0; i < area->AmbientFish.size(); ++i) {
    const world::AmbientFish& fish = area->AmbientFish[i];
    const world::AmbientFish::Placement pose = fish.Pose(t);
    const fishQuad q = fishQuadAt(fish, pose, camera, s);
    // Fish whose square lies wholly outside the scene are skipped.
    if (q.left + q.width < 0 || q.top + q.height < 0 || q.left > sceneWidth || q.top > sceneHeight) continue;
    // The tint follows the fish's index in the area's list, not its place among the fish drawn, so
    // culling never shifts the colours.
    const std::array<float, 3> tint = fishTint(i);
    o.uniforms.set("Heading", {static_cast<float>(std::cos(pose.Heading)), static_cast<float>(std::sin(pose.Heading))});
    o.uniforms.set("Clock", static_cast<float>(t));
    o.uniforms.set("Phase", static_cast<float>(fish.Phase));
    o.uniforms.set("Tint", tint);
    o.uniforms.set("PixelWidth", static_cast<float>(1 / (fish.Length * s)));
    o.uniforms.set("HeightRatio", 1.0f);
    o.geo = {};
    // Maps the shader's fishShaderSide square onto the quad's size, then places it at the quad's
    // left and top.
    o.geo.scale(q.width / fishShaderSide, q.height / fishShaderSide);
    o.geo.translate(q.left, q.top);
    view.drawRectShader(fishShaderSide, fishShaderSide, r.fishShader, o);
  }
}

void Game::advanceLevelUps(double dt) {
  // A negative step counts as zero, so an age never runs backwards.
  const double d = std::max(dt, 0.0);
  for (auto& [id, glow] : online.levelUps) {
    // Ages stop at levelUpSeconds, which drawLevelUp treats as finished; finished entries stay in
    // the map.
    if (glow.age < levelUpSeconds) glow.age = std::min(glow.age + d, levelUpSeconds);
  }
}

void Game::drawLevelUp(std::uint64_t id, double x, double y, float pass) {
  if (!terrain || terrain->view == nullptr || !terrain->levelUpShader) return;
  const auto it = online.levelUps.find(id);
  // An unknown id or a finished glow draws nothing.
  if (it == online.levelUps.end() || it->second.age >= levelUpSeconds) return;
  terrainRenderer& r = *terrain;
  const double s = renderScale(), S = levelUpUnit(s);
  // The cull uses the same extents as levelUpQuad: 4 units to each side, 8 above and 3 below the
  // foot.
  if (x + 4 * S < 0 || y + 3 * S < 0 || x - 4 * S > sceneWidth || y - 8 * S > sceneHeight) return;
  engine::DrawTrianglesShaderOptions& o = r.levelUpDraw;
  o.uniforms.set("Center", {static_cast<float>(x), static_cast<float>(y)});
  o.uniforms.set("Scale", static_cast<float>(S));
  o.uniforms.set("Projection", {0.70710677f, 0.70710677f});
  o.uniforms.set("Age", static_cast<float>(it->second.age));
  o.uniforms.set("Pass", pass);
  const engine::Rect q = levelUpQuad(x, y, s);
  std::array<engine::Vertex, 4> v{};
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k selects the right edge and bit 1 the bottom, so vertices run top-left, top-right,
    // bottom-left, bottom-right; the indices 0 1 2 and 1 3 2 make the two triangles of the rect.
    v[static_cast<std::size_t>(k)].dstX = static_cast<float>(k & 1 ? q.x1 : q.x0);
    v[static_cast<std::size_t>(k)].dstY = static_cast<float>(k & 2 ? q.y1 : q.y0);
  }
  static constexpr std::array<std::uint16_t, 6> indices = {0, 1, 2, 1, 3, 2};
  r.view->drawTrianglesShader(v, indices, r.levelUpShader, o);
}

void Game::drawBodyMap(engine::Image& map) {
  const engine::Rect b = map.bounds();
  // The marks are placed in the picture's own coordinates (a view keeps its parent's).
  for (const engine::Point& c : bodyMapMarks(bodyMap, b.width(), b.height())) {
    const auto x = static_cast<float>(b.x0 + c.x), y = static_cast<float>(b.y0 + c.y);
    // Each cross is drawn twice, first with a 4-pixel dark stroke and then with a 2-pixel light
    // stroke on top, so the light cross keeps a dark outline; reversing the order would hide it.
    for (const auto& [width, colour] : {std::pair{4.0f, engine::Color{35, 21, 17, 255}},
                                        std::pair{2.0f, engine::Color{255, 122, 100, 255}}}) {
      engine::strokeLine(map, x - 3, y - 3, x + 3, y + 3, width, colour, true);
      engine::strokeLine(map, x - 3, y + 3, x + 3, y - 3, width, colour, true);
    }
  }
}

}  // namespace client
