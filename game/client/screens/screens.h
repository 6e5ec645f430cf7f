#pragma once
// Free functions of the screens that other code and the tests use: the health bar item,
// the HUD's texts, the reward kinds of an inventory change, the speech bubbles' lifetime,
// colours and body outline.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"
#include "engine/vector_path.h"
#include "game/items/inventory.h"
#include "vorn/model.h"

namespace client {

struct drawEntity;

// ---- HUD (hud.cpp) ----
// A progress bar for health, width by height, 100 of 100, filled in the health colour
// (a theme copy of its own, so other bars keep the theme's colour).
vorn::ItemRef newHealthBar(float width, float height);
// "Level %d     %d / 1,000 XP     %dc".
std::string xpLabelText(std::uint64_t totalXP, std::uint64_t copper);
// The experience a return costs: what the level holds, at most 100.
std::uint64_t returnCost(std::uint64_t totalXP);

// ---- health (health.cpp) ----
// Whether a creature shows its health bar: hurt but alive, not the local player, and a
// boar only once it has faded in (opacity at least 0.99).
bool showsHealthBar(const drawEntity& item, double opacity);

// ---- reward lines (chat_window.cpp) ----
// The kinds an inventory change gained that a reward line shows: garments and the kinds
// that sell for copper whose count rose (in the new pack's order), then "coin" when the
// copper rose.
std::vector<std::string> rewardKinds(const items::Inventory& before, const items::Inventory& after);

// ---- speech bubbles (speech.cpp) ----
// The seconds a bubble of n code points shows: 2 + n / 15, kept within 4..12.
double speechSeconds(std::size_t codePoints);
// A bubble's colours (not premultiplied) for the light or dark look and its time left.
struct speechColors {
  engine::Color fill, outline, text;
};
speechColors speechColorsFor(bool light, double remaining);
// Where a bubble of w by h goes for a tail tip at (px, py) in a view of W by H at UI scale
// e: the body centred over the tip and kept 8 × e inside the view, the tail's base centre
// on the body's bottom, and the tail's tip (never above the body's bottom).
struct speechPlacement {
  double left = 0, top = 0, tailX = 0, tipY = 0;
};
speechPlacement placeSpeech(double px, double py, double w, double h, double W, double H, double e);
// The outline of a bubble body: a rectangle whose corners are quadratic curves of the
// radius (at most half the shorter side).
engine::Path speechBody(float left, float top, float width, float height, float radius);

}  // namespace client
