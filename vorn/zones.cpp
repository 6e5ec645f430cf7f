// Keeping windows tidy: zones (a window anchored at one of 7 × 7 points of the screen),
// snapping of moved and resized windows to the screen edges and to other windows, and
// the tile dividers that an embedding program registers between screen areas.
//
// Snapping distances are unscaled units of the moving window: other windows' rectangles
// are converted with their own scale and divided by the moving window's; the screen is
// screenWidth / s by screenHeight / s.
//
// Index: zones · move snapping · resize snapping · tile dividers.

#include <algorithm>
#include <cmath>

#include "engine/vector.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// Both distances are in the moving window's unscaled units. Moving snaps from farther away than
// resizing does.
constexpr float moveSnapDistance = 18;
constexpr float resizeSnapDistance = 10;

// The screen in the window's unscaled units.
point screenUnits(const windowData* w) {
  const float s = w->scale();
  return {static_cast<float>(ctx().screenWidth) / s, static_cast<float>(ctx().screenHeight) / s};
}

// Another window's rectangle in this window's unscaled units.
rect otherRect(const windowData* w, const windowData* other) {
  const float s = w->scale();
  const rect r = getWinRect(other);
  return {r.X0 / s, r.Y0 / s, r.X1 / s, r.Y1 / s};
}

// The smallest correction within a distance; later candidates replace earlier ones only
// when strictly closer.
struct closest {
  float limit;
  std::optional<float> d;
  void offer(float c) {
    // A correction exactly at the limit is still accepted. On a tie in size, the first offer is
    // kept, so offers of 5 and then −5 keep 5.
    if (std::fabs(c) > limit) return;
    if (!d || std::fabs(c) < std::fabs(*d)) d = c;
  }
};

}  // namespace

// ---- zones ----------------------------------------------------------------------------

float hZoneCoord(std::int64_t h) { return static_cast<float>(ctx().screenWidth) * hZoneFraction(h); }
// Rows use the same sixths mapping as columns, scaled by the screen height.
float vZoneCoord(std::int64_t v) { return static_cast<float>(ctx().screenHeight) * hZoneFraction(v); }

void windowData::SetZone(HZone h, VZone v) {
  // Any earlier zone and its offset are replaced. The position is recomputed at once.
  zone = std::make_shared<windowZone>(windowZone{h, v, {}});
  updateZonePosition(this);
}

void windowData::SetZoneOffset(point p) {
  // Without a zone the offset is dropped.
  if (!zone) return;
  zone->offset = p;
  updateZonePosition(this);
}

// ---- move snapping --------------------------------------------------------------------

bool snapMovedWindow(windowData* w) {
  // A zoned window never snaps. Corner snapping is tried only while no snap anchor is held, and
  // otherwise the window snaps to edges and other windows.
  if (!ctx().windowSnapping || w == nullptr || w->zone) return false;
  if (!w->snapAnchorActive && snapToCorner(w)) return true;
  return snapToWindow(w);
}

bool snapToCorner(windowData* w) {
  const point screen = screenUnits(w);
  const float x = w->Position.X, y = w->Position.Y, width = w->Size.X, height = w->Size.Y;
  const bool left = std::fabs(x) <= moveSnapDistance;
  const bool right = std::fabs(x + width - screen.X) <= moveSnapDistance;
  const bool top = std::fabs(y) <= moveSnapDistance;
  const bool bottom = std::fabs(y + height - screen.Y) <= moveSnapDistance;
  std::int64_t h = 0, v = 0;
  // Both a vertical and a horizontal edge must be within 18, and an edge alone is not a corner.
  // Top-left wins when several match. A window at (10, 12) snaps into zone (0, 0) at the origin.
  if (top && left) {
    h = 0, v = 0;
  } else if (top && right) {
    h = 6, v = 0;
  } else if (bottom && left) {
    h = 0, v = 6;
  } else if (bottom && right) {
    h = 6, v = 6;
  } else {
    return false;
  }
  const point before = w->Position;
  w->zone = std::make_shared<windowZone>(windowZone{HZone{h}, VZone{v}, {}});
  updateZonePosition(w);
  // Both axes are anchored with the position from before the snap, so the drag can be followed
  // from where it was.
  setSnapAnchor(w, before, true, true);
  return true;
}

bool snapToWindow(windowData* w) {
  const point screen = screenUnits(w);
  const float x = w->Position.X, y = w->Position.Y, width = w->Size.X, height = w->Size.Y;
  closest cx{moveSnapDistance, {}}, cy{moveSnapDistance, {}};
  // An axis that is already anchored gets no candidates and stays where it is.
  if (!w->snapAnchorX) {
    cx.offer(-x);
    cx.offer(screen.X - x - width);
  }
  if (!w->snapAnchorY) {
    cy.offer(-y);
    cy.offer(screen.Y - y - height);
  }
  for (const auto& other : ctx().windows) {
    if (!other || other.get() == w || !other->Open) continue;
    const rect o = otherRect(w, other.get());
    // Candidates from another window count only when the two overlap on the other axis, within 18.
    // There are four per axis: touching on either side, and sharing the left or the right edge.
    // Dragging to x = 205 next to a window ending at 200 offers −5.
    if (!w->snapAnchorX && y <= o.Y1 + moveSnapDistance && y + height >= o.Y0 - moveSnapDistance) {
      cx.offer(o.X1 - x);
      cx.offer(o.X0 - x - width);
      cx.offer(o.X0 - x);
      cx.offer(o.X1 - x - width);
    }
    if (!w->snapAnchorY && x <= o.X1 + moveSnapDistance && x + width >= o.X0 - moveSnapDistance) {
      cy.offer(o.Y1 - y);
      cy.offer(o.Y0 - y - height);
      cy.offer(o.Y0 - y);
      cy.offer(o.Y1 - y - height);
    }
  }
  if (!cx.d && !cy.d) return false;
  const point before = w->Position;
  // Only an axis with a candidate moves. The result is then clamped onto the screen.
  w->Position.X += cx.d.value_or(0);
  w->Position.Y += cy.d.value_or(0);
  clampToScreen(w);
  setSnapAnchor(w, before, cx.d.has_value(), cy.d.has_value());
  return true;
}

void setSnapAnchor(windowData* w, point before, bool x, bool y) {
  // snapDragPosition holds the position from before the first snap. An axis anchored later records
  // only its own coordinate from before that snap.
  if (!w->snapAnchorActive) w->snapDragPosition = before;
  if (x && !w->snapAnchorX) w->snapDragPosition.X = before.X;
  if (y && !w->snapAnchorY) w->snapDragPosition.Y = before.Y;
  w->snapAnchor = w->Position;
  // The flags only accumulate here, so once an axis is anchored it stays anchored for later snaps.
  w->snapAnchorX = w->snapAnchorX || x;
  w->snapAnchorY = w->snapAnchorY || y;
  w->snapAnchorActive = w->snapAnchorX || w->snapAnchorY;
}

// ---- resize snapping ------------------------------------------------------------------

bool snapResize(windowData* w, dragType part) {
  if (!ctx().windowSnapping || w == nullptr) return false;
  const point screen = screenUnits(w);
  const float x = w->Position.X, y = w->Position.Y, width = w->Size.X, height = w->Size.Y;
  // Only the edges this drag moves are offered corrections.
  const bool left = movesLeftEdge(part), right = movesRightEdge(part), top = movesTopEdge(part), bottom = movesBottomEdge(part);
  closest cx{resizeSnapDistance, {}}, cy{resizeSnapDistance, {}};
  const bool freeX = !w->resizeSnapAnchorX, freeY = !w->resizeSnapAnchorY;
  if (freeX && left) cx.offer(-x);
  if (freeX && right) cx.offer(screen.X - x - width);
  if (freeY && top) cy.offer(-y);
  if (freeY && bottom) cy.offer(screen.Y - y - height);
  for (const auto& other : ctx().windows) {
    if (!other || other.get() == w || !other->Open) continue;
    const rect o = otherRect(w, other.get());
    // Unlike moving, the overlap here is strict and has no tolerance. Edges snap only to touch the
    // other window's opposite edge, not to line up with it.
    if (freeX && y < o.Y1 && y + height > o.Y0) {
      if (left) cx.offer(o.X1 - x);
      if (right) cx.offer(o.X0 - x - width);
    }
    if (freeY && x < o.X1 && x + width > o.X0) {
      if (top) cy.offer(o.Y1 - y);
      if (bottom) cy.offer(o.Y0 - y - height);
    }
  }
  if (!cx.d && !cy.d) return false;
  const float dx = cx.d.value_or(0), dy = cy.d.value_or(0);
  // A correction of exactly zero needs no resize, but the anchor below is still recorded.
  if (dx != 0 || dy != 0) dragWindowResize(w, part, dx, dy);
  // The position, size and part after the snap are stored. The anchor flags only accumulate.
  w->resizeSnapAnchorPosition = w->Position;
  w->resizeSnapAnchorSize = w->Size;
  w->resizeSnapAnchorPart = part;
  w->resizeSnapAnchorX = w->resizeSnapAnchorX || cx.d.has_value();
  w->resizeSnapAnchorY = w->resizeSnapAnchorY || cy.d.has_value();
  return true;
}

// ---- tile dividers --------------------------------------------------------------------

namespace {

// Orientation 1 is a vertical line at x = coord running along y. Every other value is treated as
// horizontal.
bool isVertical(const tileDivider& d) { return d.orientation == 1; }

engine::CursorShape dividerCursor(const tileDivider& d) {
  return isVertical(d) ? engine::CursorShape::ResizeEW : engine::CursorShape::ResizeNS;
}

const tileDivider* dividerAt(std::int64_t i) {
  // Any out-of-range index, the −1 of "none" included, gives nullptr.
  if (i < 0 || static_cast<std::uint64_t>(i) >= ctx().tileDividers.size()) return nullptr;
  return &ctx().tileDividers[static_cast<std::size_t>(i)];
}

}  // namespace

bool tileDividerHit(const tileDivider& d, point p) {
  // Without its own hitWidth, a divider is 12 × uiScale wide to the pointer. The band and the span
  // ends are inclusive.
  const float half = (d.hitWidth > 0 ? d.hitWidth : 12 * ctx().uiScale) / 2;
  if (isVertical(d)) return d.coord - half <= p.X && p.X <= d.coord + half && d.spanStart <= p.Y && p.Y <= d.spanEnd;
  return d.coord - half <= p.Y && p.Y <= d.coord + half && d.spanStart <= p.X && p.X <= d.spanEnd;
}

std::int64_t tileDividerAt(point p) {
  // The search runs from the end, so where dividers overlap, the one registered last wins.
  for (std::size_t i = ctx().tileDividers.size(); i-- > 0;) {
    if (tileDividerHit(ctx().tileDividers[i], p)) return static_cast<std::int64_t>(i);
  }
  return -1;
}

bool tileDividerCoveredByStandaloneWindow(point p) {
  for (const auto& w : ctx().windows) {
    // A pointer over an open undocked window, over an open dropdown in any open window, or over a
    // context menu does not reach the dividers.
    if (w && w->Open && !w->Docked && containsPointer(w.get(), p)) return true;
  }
  for (const auto& w : ctx().windows) {
    if (w && w->Open && dropdownOpenContains(w->Contents, p)) return true;
  }
  return contextMenuContainsAnywhere(p);
}

std::pair<bool, engine::CursorShape> updateTileDividerInput(bool pressed, bool held, point p) {
  // Releasing the button ends a drag before anything else is checked.
  if (ctx().draggedDivider >= 0 && !held) ctx().draggedDivider = -1;
  // With no dividers, both the hover and the drag state reset.
  if (ctx().tileDividers.empty()) {
    ctx().hoveredDivider = ctx().draggedDivider = -1;
    return {false, engine::CursorShape::Default};
  }
  // The covering check applies only when no drag is running, so a drag continues under windows.
  if (ctx().draggedDivider < 0 && tileDividerCoveredByStandaloneWindow(p)) {
    ctx().hoveredDivider = -1;
    return {false, engine::CursorShape::Default};
  }
  ctx().hoveredDivider = tileDividerAt(p);
  // A press starts a drag only on the divider under the pointer.
  if (pressed && ctx().hoveredDivider >= 0) ctx().draggedDivider = ctx().hoveredDivider;
  if (const tileDivider* d = dividerAt(ctx().draggedDivider)) {
    const engine::CursorShape shape = dividerCursor(*d);
    // A copy: the callback may change the list.
    if (const auto onDrag = d->onDrag) onDrag(isVertical(*d) ? p.X : p.Y);
    // During a drag the pointer input is reported as taken.
    return {true, shape};
  }
  if (const tileDivider* d = dividerAt(ctx().hoveredDivider)) return {false, dividerCursor(*d)};
  return {false, engine::CursorShape::Default};
}

void drawTileDividers(engine::Image& screen) {
  // The accent line is at least one pixel wide.
  const float line = std::max(1.0f, ctx().uiScale);
  const Color accent = hsvaToRGBA(ctx().accentHSVA[0], ctx().accentHSVA[1], ctx().accentHSVA[2], ctx().accentHSVA[3]);
  for (std::size_t i = 0; i < ctx().tileDividers.size(); ++i) {
    const tileDivider& d = ctx().tileDividers[i];
    // Without its own thickness, the dark band is 4 × uiScale.
    const float band = d.thickness > 0 ? d.thickness : 4 * ctx().uiScale;
    const float length = d.spanEnd - d.spanStart;
    const bool lit =
        static_cast<std::int64_t>(i) == ctx().hoveredDivider || static_cast<std::int64_t>(i) == ctx().draggedDivider;
    const engine::Color bandColor{24, 27, 32, 255};
    // A hovered or dragged divider uses the accent's own alpha. Otherwise the line is drawn at
    // alpha 150.
    const engine::Color lineColor{accent.R, accent.G, accent.B, lit ? accent.A : std::uint8_t{150}};
    if (isVertical(d)) {
      // The band is drawn first, then the thinner accent line over it, both centred on coord.
      engine::drawFilledRect(screen, d.coord - band / 2, d.spanStart, band, length, bandColor, false);
      engine::drawFilledRect(screen, d.coord - line / 2, d.spanStart, line, length, lineColor, false);
    } else {
      engine::drawFilledRect(screen, d.spanStart, d.coord - band / 2, length, band, bandColor, false);
      engine::drawFilledRect(screen, d.spanStart, d.coord - line / 2, length, line, lineColor, false);
    }
  }
}

}  // namespace vorn
