// The wheel and pointer drags of the input step: the wheel query (with two-finger touch
// scrolling and the optional normalisation), routing a wheel movement to the thing under
// the pointer, wheel scrolling of flows and windows, scroll-bar drags, and moving and
// resizing windows by their title bar, edges and corners.
//
// Index: the wheel · wheel scrolling · scroll-bar drags · moving and resizing · the drag
// of one tick.

#include <algorithm>
#include <cmath>

#include "vorn/edit.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// Wheel units are multiplied by this. A normalised step of 3 scrolls 48 pixels.
constexpr float wheelStep = 16;     // pixels per wheel unit
// The size limit is in window units: screen sizes are divided by the window scale before edges are
// compared with it.
constexpr float minWindowSide = 64;  // unscaled, while resized
// A move-snapped axis lets go once the unsnapped drag position strays more than this from the
// anchor.
constexpr float moveSnapRelease = 22;
// A resize-snapped axis lets go once the dragged edge lies more than this from the anchor's
// matching edge.
constexpr float resizeSnapRelease = 12;

// A scroll offset from a thumb dragged to `pos` along a track from `start` (view v,
// content c, scale s).
float thumbScroll(float pos, float start, float v, float c, float s) {
  // t is how far the pointer lies past the thumb's centre at the start of the track. The fraction
  // t / track maps onto the largest offset, the overflow plus 4 x uiScale. Example: v 200, c 400,
  // thumb 100, start 0, pos 100 gives t 50, track 100 and half of (200 + 4 x uiScale).
  const float thumb = scrollbarThumbLength(c, v, s);
  const float t = std::max(0.0f, pos - (start + thumb / 2));
  const float track = v - thumb;
  // The negated test also catches NaN. A thumb that fills the whole view gives offset 0.
  if (!(track > 0)) return 0;
  return std::min(t, track) / track * (c - v + 4 * ctx().uiScale);
}

}  // namespace

// ---- the wheel ------------------------------------------------------------------------

std::pair<double, double> pointerWheel(const engine::Input& input) {
  // Two or more touches turn the first two into a wheel. Their midpoint is built from truncated
  // positions, and a non-finite coordinate counts as 0.
  const auto touches = input.touches();
  if (touches.size() >= 2) {
    auto whole = [](double v) { return std::isfinite(v) ? std::trunc(v) : 0.0; };
    const auto mx = static_cast<float>((whole(touches[0].position.x) + whole(touches[1].position.x)) / 2);
    const auto my = static_cast<float>((whole(touches[0].position.y) + whole(touches[1].position.y)) / 2);
    // The first frame of a two-finger gesture only records the midpoint and returns nothing, so
    // the content does not jump.
    if (!ctx().pinchActive) {
      ctx().pinchActive = true;
      ctx().pinchMidX = mx, ctx().pinchMidY = my;
      return {0, 0};
    }
    // Midpoint movement times 0.05 gives wheel units. A 20-pixel move down gives dy = 1, which
    // scrollFlow turns into a 16-pixel decrease of Scroll.Y.
    const std::pair<double, double> d{(mx - ctx().pinchMidX) * 0.05f, (my - ctx().pinchMidY) * 0.05f};
    ctx().pinchMidX = mx, ctx().pinchMidY = my;
    return d;
  }
  // With fewer than two touches the gesture ends, so the next two-finger touch starts again from a
  // fresh midpoint.
  ctx().pinchActive = false;
  const engine::Point wheel = input.wheel();
  if (!ctx().wheelNormalise) return {wheel.x, wheel.y};
  // When the limiter refuses the current input time, the wheel movement of this input is dropped.
  if (!ctx().wheelLimiter.allow(ctx().inputTime)) return {0, 0};
  // Any nonzero amount becomes a fixed three units in its direction: 0.2 becomes 3 and -7 becomes
  // -3.
  auto step = [](double v) { return v > 0 ? 3.0 : v < 0 ? -3.0 : 0.0; };
  return {step(wheel.x), step(wheel.y)};
}

// ---- wheel scrolling ------------------------------------------------------------------

void routeWheel(point p, float dx, float dy, const inputkeys::Modifiers& mods) {
  // The loop walks a copy of the hit order, so changes to ctx().hitOrder made by the handlers do
  // not affect this loop.
  for (const auto& w : std::vector<WindowRef>(ctx().hitOrder)) {
    if (!w || !w->Open) continue;
    // Open context menus get the wheel before any window content. The check is repeated at each
    // open window until something takes the wheel.
    if (scrollContextMenus(p, dx, dy)) return;
    // An open dropdown list of the window's contents counts as well as the window's main
    // rectangle.
    if (!getMainRect(w.get()).containsPoint(p) && !dropdownOpenContains(w->Contents, p)) continue;
    // The first handler that takes the wheel ends the routing. When nothing in this window takes
    // it, the next window in hit order is tried.
    if (scrollDropdown(w->Contents, p, dx, dy) || scrollEditable(w->Contents, mods, p, dx, dy) ||
        scrollFlow(w->Contents, p, dx, dy) || scrollWindow(w.get(), dx, dy)) {
      return;
    }
  }
}

bool scrollFlow(const std::vector<ItemRef>& items, point p, float dx, float dy) {
  for (const auto& item : std::vector<ItemRef>(items)) {
    // Items that are not flows, or are invisible or disabled, are skipped together with everything
    // inside them.
    if (!item || item->ItemType != ItemFlow || item->Invisible || item->Disabled) continue;
    if (item->DrawRect.containsPoint(p)) {
      const point content = contentBounds(item.get());
      const point view = item->GetSize();
      const point before = item->Scroll;
      bool taken = false;
      // A column flow scrolls only with dy and a row flow only with dx; the other axis of the
      // wheel is ignored.
      if (item->Scrollable) {
        if (item->FlowType == FlowColumn && content.Y > view.Y) {
          // Example: content 500, view 300, uiScale 1, Scroll.Y 0 and dy = -2 give 32, clamped to
          // the range 0..204.
          item->Scroll.Y = std::clamp(item->Scroll.Y - dy * wheelStep, 0.0f, content.Y - view.Y + 4 * ctx().uiScale);
          taken = true;
        } else if (item->FlowType == FlowRow && content.X > view.X) {
          item->Scroll.X = std::clamp(item->Scroll.X - dx * wheelStep, 0.0f, content.X - view.X + 4 * ctx().uiScale);
          taken = true;
        }
      } else {
        // A non-scrollable flow takes nothing; it only resets the offset on any axis whose content
        // now fits.
        if (content.Y <= view.Y) item->Scroll.Y = 0;
        if (content.X <= view.X) item->Scroll.X = 0;
      }
      if (item->Scroll != before) {
        if (const auto w = item->ParentWindow.lock()) markDirty(w.get());
      }
      // An outer flow with overflow takes the wheel first. A nested flow is tried only when the
      // outer one did not take it, and even when the pointer is outside the outer rectangle.
      if (taken) return true;
    }
    // A tabbed item searches only its active page, not its own contents.
    itemData* page = activeTabPage(*item);
    if (scrollFlow(page != nullptr ? page->Contents : item->Contents, p, dx, dy)) return true;
  }
  return false;
}

bool scrollWindow(windowData* w, float dx, float dy) {
  if (w->NoScroll) return false;
  const point content = contentBounds(w);
  const point view = windowView(w);
  const point before = w->Scroll;
  // Content that is not taller than the view resets the vertical offset to 0 instead of clamping
  // it.
  const bool tall = content.Y > view.Y;
  if (tall) {
    w->Scroll.Y = std::clamp(w->Scroll.Y - dy * wheelStep, 0.0f, content.Y - view.Y + 4 * ctx().uiScale);
  } else {
    w->Scroll.Y = 0;
  }
  // The window takes the wheel when it overflows on either axis, even if the offset is already at
  // its limit, and then it is marked dirty. Without overflow it returns false, so routing moves
  // on.
  bool taken;
  if (content.X > view.X) {
    w->Scroll.X = std::clamp(w->Scroll.X - dx * wheelStep, 0.0f, content.X - view.X + 4 * ctx().uiScale);
    taken = true;
  } else {
    w->Scroll.X = 0;
    taken = tall;
  }
  if (taken || w->Scroll != before) markDirty(w);
  return taken;
}

// ---- scroll-bar drags -----------------------------------------------------------------

void dragWindowScroll(windowData* w, bool vertical, point p) {
  if (w->NoScroll) return;
  const float s = w->scale();
  const point content = contentBounds(w);
  const point view = windowView(w);
  const point before = w->Scroll;
  if (vertical) {
    // The vertical track starts below the title bar and the border padding, in screen pixels
    // through the window scale.
    const float start = w->Position.Y * s + w->TitleHeight * s + w->BorderPad * s;
    w->Scroll.Y = content.Y > view.Y ? thumbScroll(p.Y, start, view.Y, content.Y, s) : 0;
  } else {
    // The horizontal track starts at the left border padding.
    const float start = w->Position.X * s + w->BorderPad * s;
    w->Scroll.X = content.X > view.X ? thumbScroll(p.X, start, view.X, content.X, s) : 0;
  }
  if (w->Scroll != before) markDirty(w);
}

void dragFlowScroll(itemData* flow, bool vertical, point p) {
  if (!flow->Scrollable) return;
  const point content = contentBounds(flow);
  const point view = flow->GetSize();
  const point before = flow->Scroll;
  if (vertical) {
    // Dragging on the axis the flow does not scroll resets that offset to 0. The flow's track
    // starts at its drawn edge and uses uiScale, not a window scale.
    const bool scrolls = flow->FlowType == FlowColumn && content.Y > view.Y;
    flow->Scroll.Y = scrolls ? thumbScroll(p.Y, flow->DrawRect.Y0, view.Y, content.Y, ctx().uiScale) : 0;
  } else {
    const bool scrolls = flow->FlowType == FlowRow && content.X > view.X;
    flow->Scroll.X = scrolls ? thumbScroll(p.X, flow->DrawRect.X0, view.X, content.X, ctx().uiScale) : 0;
  }
  if (flow->Scroll != before) {
    if (const auto w = flow->ParentWindow.lock()) markDirty(w.get());
  }
}

// ---- moving and resizing --------------------------------------------------------------

void dragWindowMove(windowData* w, float dx, float dy) {
  if (w == nullptr || w->Docked || !w->Movable) return;
  // Moving a window clears its zone and any resize-snap anchors.
  w->zone = nullptr;
  w->resizeSnapAnchorX = w->resizeSnapAnchorY = false;
  // While snapped, the free position gathers in snapDragPosition. Example: anchor X 100, drags of
  // +10 then +15 give 125, which is 25 away, more than 22, so the window jumps to 125.
  if (ctx().windowSnapping && w->snapAnchorActive) {
    w->snapDragPosition.X += dx;
    w->snapDragPosition.Y += dy;
    if (w->snapAnchorX && std::fabs(w->snapDragPosition.X - w->snapAnchor.X) > moveSnapRelease) w->snapAnchorX = false;
    if (w->snapAnchorY && std::fabs(w->snapDragPosition.Y - w->snapAnchor.Y) > moveSnapRelease) w->snapAnchorY = false;
    w->Position.X = w->snapAnchorX ? w->snapAnchor.X : w->snapDragPosition.X;
    w->Position.Y = w->snapAnchorY ? w->snapAnchor.Y : w->snapDragPosition.Y;
    // Once neither axis is anchored, later deltas go straight to Position.
    w->snapAnchorActive = w->snapAnchorX || w->snapAnchorY;
    return;
  }
  w->Position.X += dx;
  w->Position.Y += dy;
}

bool dragWindowResize(windowData* w, dragType part, float dx, float dy) {
  if (w == nullptr || w->Docked || !w->Resizable) return false;
  // Dragging a different part than the one the anchors were taken for drops both resize anchors.
  if (part != w->resizeSnapAnchorPart) w->resizeSnapAnchorX = w->resizeSnapAnchorY = false;
  const float s = w->scale();
  // The screen limits are turned into window units so they can be compared with Position and Size.
  const float screenW = static_cast<float>(ctx().screenWidth) / s, screenH = static_cast<float>(ctx().screenHeight) / s;
  float left = w->Position.X, top = w->Position.Y;
  float right = left + w->Size.X, bottom = top + w->Size.Y;
  // Every moving edge keeps the minimum from the opposite one and stays on the screen.
  if (movesRightEdge(part)) right = std::min(screenW, std::max(right + dx, left + minWindowSide));
  // Example: left 100, right 300, dx +180 gives min(280, 236) = 236, so the width stays at the
  // minimum of 64.
  if (movesLeftEdge(part)) left = std::max(0.0f, std::min(left + dx, right - minWindowSide));
  if (movesTopEdge(part)) top = std::max(0.0f, std::min(top + dy, bottom - minWindowSide));
  if (movesBottomEdge(part)) bottom = std::min(screenH, std::max(bottom + dy, top + minWindowSide));
  // When nothing changes, it returns false and leaves zone and snap state untouched.
  if (point{left, top} == w->Position && point{right - left, bottom - top} == w->Size) return false;
  w->zone = nullptr;
  // A resize clears the window's zone and its move-snap anchors.
  w->snapAnchorActive = w->snapAnchorX = w->snapAnchorY = false;
  w->Position = {left, top};
  const bool result = resize(w, true, right - left, bottom - top);
  // The edge compared is the right edge when the right edge moves, otherwise the left; the
  // anchor's matching edge is taken in the same way.
  if (w->resizeSnapAnchorX) {
    const bool r = movesRightEdge(part);
    const float edge = w->Position.X + (r ? w->Size.X : 0);
    const float anchor = w->resizeSnapAnchorPosition.X + (r ? w->resizeSnapAnchorSize.X : 0);
    if (std::fabs(edge - anchor) > resizeSnapRelease) w->resizeSnapAnchorX = false;
  }
  // The same test on the vertical axis, with the bottom edge in place of the right edge.
  if (w->resizeSnapAnchorY) {
    const bool b = movesBottomEdge(part);
    const float edge = w->Position.Y + (b ? w->Size.Y : 0);
    const float anchor = w->resizeSnapAnchorPosition.Y + (b ? w->resizeSnapAnchorSize.Y : 0);
    if (std::fabs(edge - anchor) > resizeSnapRelease) w->resizeSnapAnchorY = false;
  }
  return result;
}

// ---- the drag of one tick -------------------------------------------------------------

void applyWindowDrag(windowData* w, dragType part, float dx, float dy, point p) {
  const bool scrollPart = part == PartScrollVertical || part == PartScrollHorizontal;
  const bool allowed =
      !w->Docked && (part != PartMove || w->Movable) && (!isResizePart(part) || w->Resizable);
  // A disallowed move or resize cancels the whole drag by clearing dragPart and dragWindow.
  // Scroll-bar drags are never cancelled here, even on docked windows.
  if (!allowed && !scrollPart) {
    ctx().dragPart = PartNone;
    ctx().dragWindow = nullptr;
    return;
  }
  if (part == PartMove) {
    dragWindowMove(w, dx, dy);
  } else if (isResizePart(part)) {
    dragWindowResize(w, part, dx, dy);
  } else if (scrollPart) {
    // When a drag container is set, the bar being dragged belongs to that flow rather than to the
    // window.
    if (ctx().dragContainer) {
      dragFlowScroll(ctx().dragContainer.get(), part == PartScrollVertical, p);
    } else {
      dragWindowScroll(w, part == PartScrollVertical, p);
    }
  }
  // Resize snapping runs after the resize. Every tick then clamps the window to the screen, and a
  // moved window is snapped after that clamp.
  if (isResizePart(part) && ctx().windowSnapping) snapResize(w, part);
  clampToScreen(w);
  if (part == PartMove) snapMovedWindow(w);
}

}  // namespace vorn
