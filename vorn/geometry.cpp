// Window geometry: the rectangles of a window and its title-bar parts, which part lies
// under the pointer, moving and sizing a window, and keeping scroll offsets valid when the
// layout changes. Drawing uses the same rectangles to paint what is hit here.
//
// All rectangles are screen pixels: P = Position × s, S = Size × s, T = TitleHeight × s,
// B = Border × s, R = P.X + S.X, D = P.Y + S.Y, with s the window scale.
//
// Index: rectangles and points · window rectangles · hit tests · moving and sizing ·
// scroll offsets.

#include <algorithm>
#include <cmath>

#include "vorn/internal.h"

namespace vorn {

// ---- rectangles and points ------------------------------------------------------------

rect intersectRect(rect a, rect b) {
  // Disjoint rectangles collapse to zero width or height instead of inverting: {0,0,10,10} and
  // {20,0,30,10} give X0 = 20, and X1 = 10 is raised to 20.
  rect r{std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1), std::min(a.Y1, b.Y1)};
  if (r.X1 < r.X0) r.X1 = r.X0;
  if (r.Y1 < r.Y0) r.Y1 = r.Y0;
  return r;
}

// The result is the bounding box of both, so an empty rect at the origin still stretches the
// result to include the origin.
rect unionRect(rect a, rect b) {
  return {std::min(a.X0, b.X0), std::min(a.Y0, b.Y0), std::max(a.X1, b.X1), std::max(a.Y1, b.Y1)};
}

// Odd rounded widths get a half-pixel offset: 2.6 rounds to 3, which is odd, giving 0.5; 2.2 gives
// 0; −3 is taken as 3, giving 0.5; infinity or NaN gives 0.
float pixelOffset(float width) {
  const float r = std::round(width);
  if (!std::isfinite(r)) return 0;
  return std::fmod(std::fabs(r), 2.0f) == 1.0f ? 0.5f : 0.0f;
}

point getPosition(const windowData* w) { return pointScaleMul(w->Position, w->scale()); }

// An item whose parent window is gone is scaled by the global uiScale.
point getPosition(const itemData* item) {
  const auto w = item->ParentWindow.lock();
  return pointScaleMul(item->Position, w ? w->scale() : uiScale);
}

// ---- window rectangles ----------------------------------------------------------------

namespace {

// The window's pixel values in the order of the header formulas, computed once per call so that
// every rectangle uses the same numbers.
struct frame {
  float s, px, py, sx, sy, t, b, r, d;
};

frame frameOf(const windowData* w) {
  const float s = w->scale();
  frame f{s, w->Position.X * s, w->Position.Y * s, w->Size.X * s, w->Size.Y * s, w->TitleHeight * s, w->Border * s,
          0, 0};
  f.r = f.px + f.sx;
  f.d = f.py + f.sy;
  return f;
}

bool isZero(const rect& r) { return r == rect{}; }

// A title-bar button square ending at x = e.
rect titleButton(const frame& f, float e) { return {e - f.t, f.py + f.b, e, f.py + f.t - f.b}; }

}  // namespace

// The view is the inner area: with Size 200×150, title 20, Padding 4, BorderPad 2 and s = 1, q = 6
// and the view is 188 × 118.
point windowView(const windowData* w) {
  const float s = w->scale();
  const float q = (w->Padding + w->BorderPad) * s;
  return {w->Size.X * s - 2 * q, w->Size.Y * s - w->TitleHeight * s - 2 * q};
}

// Without a current style, no scrollbar width is reserved.
float ScrollbarWidth() { return currentStyle ? currentStyle->BorderPad.Slider : 0; }

rect getWinRect(const windowData* w) {
  const frame f = frameOf(w);
  return {f.px, f.py, f.r, f.d};
}

rect getMainRect(const windowData* w) {
  const frame f = frameOf(w);
  return {f.px, f.py + f.t, f.r, f.d};
}

// A window without a title bar has a zero rect, which the hit tests treat as never containing the
// pointer.
rect getTitleRect(const windowData* w) {
  if (w->TitleHeight <= 0) return {};
  const frame f = frameOf(w);
  return {f.px, f.py, f.r, f.py + f.t};
}

// The close button is inset by the border on three sides: with r = 300, t = 24 and b = 2 it spans
// x 278 to 298 and is t − 2b = 20 tall.
rect xRect(const windowData* w) {
  if (w->TitleHeight <= 0 || !w->Closable) return {};
  const frame f = frameOf(w);
  return {f.r - f.t + f.b, f.py + f.b, f.r - f.b, f.py + f.t - f.b};
}

// The maximise button ends at r − b, moved one title height further left when there is a close
// button: r = 300, t = 24, b = 2 give x 250 to 274.
rect maxRect(const windowData* w) {
  if (w->TitleHeight <= 0 || !w->Maximizable) return {};
  const frame f = frameOf(w);
  float e = f.r - f.b;
  if (w->Closable) e -= f.t;
  return titleButton(f, e);
}

// The search button sits left of whichever of the close and maximise buttons are present.
rect searchRect(const windowData* w) {
  if (w->TitleHeight <= 0 || !w->Searchable) return {};
  const frame f = frameOf(w);
  float e = f.r - f.b;
  if (w->Closable) e -= f.t;
  if (w->Maximizable) e -= f.t;
  return titleButton(f, e);
}

// The box is sized with a face at half the title height: the text advance plus t, no wider than 64
// 'W' glyphs plus t and no narrower than 2t (48 for t = 24), ending b pixels left of the search
// button.
rect searchBoxRect(const windowData* w) {
  if (w->TitleHeight <= 0 || !w->searchOpen) return {};
  const frame f = frameOf(w);
  const FacePtr face = textFace(f.t / 2);
  const auto text = static_cast<float>(face->Advance(w->SearchText));
  const auto cap = static_cast<float>(face->Advance(std::string(64, 'W')));
  const float width = std::max(std::min(text + f.t, cap + f.t), 2 * f.t);
  const float right = searchRect(w).X0 - f.b;
  return {right - width, f.py + f.b, right, f.py + f.t - f.b};
}

// The close square takes the box's height as its side and sits at the box's right end.
rect searchCloseRect(const windowData* w) {
  const rect box = searchBoxRect(w);
  if (isZero(box)) return {};
  return {box.X1 - (box.Y1 - box.Y0), box.Y0, box.X1, box.Y1};
}

// The drag bar runs from the window's left edge to the leftmost title button whose left edge lies
// inside the window; absent buttons are zero rects and are skipped.
rect dragbarRect(const windowData* w) {
  if (w->TitleHeight <= 0 && !w->Resizable) return {};
  const frame f = frameOf(w);
  float e = f.r;
  for (const rect& button : {xRect(w), maxRect(w), searchRect(w)}) {
    if (!isZero(button) && button.X0 > f.px && button.X0 < e) e = button.X0;
  }
  return {f.px, f.py, e, f.py + f.t};
}

// ---- hit tests ------------------------------------------------------------------------

bool isResizePart(dragType p) { return p >= PartResizeTop && p <= PartResizeTopLeft; }
// Corner parts count for both of their edges, so a top-left drag moves both the left and the top
// edge.
bool movesLeftEdge(dragType p) { return p == PartResizeLeft || p == PartResizeBottomLeft || p == PartResizeTopLeft; }
bool movesRightEdge(dragType p) { return p == PartResizeRight || p == PartResizeTopRight || p == PartResizeBottomRight; }
bool movesTopEdge(dragType p) { return p == PartResizeTop || p == PartResizeTopRight || p == PartResizeTopLeft; }
bool movesBottomEdge(dragType p) {
  return p == PartResizeBottom || p == PartResizeBottomRight || p == PartResizeBottomLeft;
}

// The thumb is proportional, view² / content, but at least 40 × scale unless the view is shorter:
// view 200 with content 400 gives 100, and with content 1000 gives 40.
float scrollbarThumbLength(float content, float view, float scale) {
  if (view <= 0) return 0;
  if (content <= view) return view;
  return std::max(std::min(40 * scale, view), view * view / content);
}

// Clicks on the open search box or its close square take precedence over every button. Buttons are
// checked from close to drag bar, and the hover flags are only ever set here; clearTitleHover
// resets them.
dragType getTitlebarPart(windowData* w, point p) {
  if (w->TitleHeight <= 0 || !getTitleRect(w).containsPoint(p)) return PartNone;
  if (w->searchOpen && (searchCloseRect(w).containsPoint(p) || searchBoxRect(w).containsPoint(p))) return PartNone;
  if (w->Closable && xRect(w).containsPoint(p)) return PartClose;
  if (w->Maximizable && maxRect(w).containsPoint(p)) {
    w->HoverMax = true;
    return PartMaximize;
  }
  if (w->Searchable && searchRect(w).containsPoint(p)) {
    w->HoverSearch = true;
    return PartSearch;
  }
  if (!w->Movable) return PartNone;
  if (dragbarRect(w).containsPoint(p)) {
    w->HoverDragbar = true;
    return PartMove;
  }
  return PartNone;
}

// Corner zones, 24 × s around each corner, are checked first and reach inside the window. Edges
// use a band 4 × s on each side of the border: with s = 1 and a window starting at y = 100, y = 98
// hits the top edge.
dragType getResizePart(const windowData* w, point p) {
  if (!w->Resizable) return PartNone;
  const frame f = frameOf(w);
  const float c = 24 * f.s, e = 4 * f.s;
  auto near = [&](float cx, float cy) { return std::fabs(p.X - cx) <= c && std::fabs(p.Y - cy) <= c; };
  if (near(f.px, f.py)) return PartResizeTopLeft;
  if (near(f.r, f.py)) return PartResizeTopRight;
  if (near(f.px, f.d)) return PartResizeBottomLeft;
  if (near(f.r, f.d)) return PartResizeBottomRight;
  if (!rect{f.px - e, f.py - e, f.r + e, f.d + e}.containsPoint(p)) return PartNone;
  if (rect{f.px + e, f.py + e, f.r - e, f.d - e}.containsPoint(p)) return PartNone;
  const bool left = p.X < f.px + e, right = p.X > f.r - e, top = p.Y < f.py + e, bottom = p.Y > f.d - e;
  if (top && left) return PartResizeTopLeft;
  if (top && right) return PartResizeTopRight;
  if (bottom && left) return PartResizeBottomLeft;
  if (bottom && right) return PartResizeBottomRight;
  if (top) return PartResizeTop;
  if (bottom) return PartResizeBottom;
  if (left) return PartResizeLeft;
  if (right) return PartResizeRight;
  return PartNone;
}

// The strips are 2 × ScrollbarWidth wide along the right and bottom, inset by BorderPad. The thumb
// offset is (view − len) × scroll / (content − view); for example content 1000, view 200, len 40
// and scroll 400 give 160 × 400 / 800 = 80.
dragType getScrollbarPart(windowData* w, point p) {
  if (w->NoScroll) return PartNone;
  const frame f = frameOf(w);
  const float bw = 2 * ScrollbarWidth(), pad = w->BorderPad;
  const rect rightStrip{f.r - pad - bw, f.py, f.r - pad, f.d};
  const rect bottomStrip{f.px, f.d - pad - bw, f.r, f.d - pad};
  if (!rightStrip.containsPoint(p) && !bottomStrip.containsPoint(p)) return PartNone;
  const point content = contentBounds(w);
  const point view = windowView(w);
  const float vh = view.Y, vw = view.X;
  // Both thumbs are tried: a horizontal bar is draggable whether or not the vertical one
  // is shown.
  if (content.Y > vh) {
    const float len = scrollbarThumbLength(content.Y, vh, f.s);
    const float o = content.Y - vh > 0 ? (vh - len) * w->Scroll.Y / (content.Y - vh) : 0;
    const float top = f.py + f.t + pad + o;
    if (rect{rightStrip.X0, top, rightStrip.X1, top + len}.containsPoint(p)) return PartScrollVertical;
  }
  if (content.X > vw) {
    const float len = scrollbarThumbLength(content.X, vw, f.s);
    const float o = content.X - vw > 0 ? (vw - len) * w->Scroll.X / (content.X - vw) : 0;
    const float left = f.px + pad + o;
    if (rect{left, bottomStrip.Y0, left + len, bottomStrip.Y1}.containsPoint(p)) return PartScrollHorizontal;
  }
  return PartNone;
}

// Only scrollable flows have a bar: column flows a vertical one on the right, row flows a
// horizontal one at the bottom, and other flow types none.
dragType getScrollbarPart(itemData* flow, point p) {
  if (!flow->Scrollable || flow->ItemType != ItemFlow) return PartNone;
  const rect& r = flow->DrawRect;
  const float bw = 2 * ScrollbarWidth();
  if (flow->FlowType == FlowColumn) {
    if (!rect{r.X1 - bw, r.Y0, r.X1, r.Y1}.containsPoint(p)) return PartNone;
    const float content = contentBounds(flow).Y, view = flow->GetSize().Y;
    if (content <= view) return PartNone;
    const float len = scrollbarThumbLength(content, view, uiScale);
    const float o = (view - len) * flow->Scroll.Y / (content - view);
    return p.Y >= r.Y0 + o && p.Y <= r.Y0 + o + len ? PartScrollVertical : PartNone;
  }
  if (flow->FlowType == FlowRow) {
    if (!rect{r.X0, r.Y1 - bw, r.X1, r.Y1}.containsPoint(p)) return PartNone;
    const float content = contentBounds(flow).X, view = flow->GetSize().X;
    if (content <= view) return PartNone;
    const float len = scrollbarThumbLength(content, view, uiScale);
    const float o = (view - len) * flow->Scroll.X / (content - view);
    return p.X >= r.X0 + o && p.X <= r.X0 + o + len ? PartScrollHorizontal : PartNone;
  }
  return PartNone;
}

// The pointer is scaled by the window scale first. A docked window offers only its search button
// and scrollbars; other windows try the title bar, then resizing, then the corners as move handles
// when movable but not resizable, then scrollbars.
dragType getWindowPart(windowData* w, point p) {
  const float s = w->scale();
  p = pointScaleMul(p, s);
  if (w->Docked) {
    if (w->TitleHeight > 0 && getTitleRect(w).containsPoint(p) && w->Searchable && searchRect(w).containsPoint(p)) {
      w->HoverSearch = true;
      return PartSearch;
    }
    return getScrollbarPart(w, p);
  }
  if (const dragType t = getTitlebarPart(w, p)) return t;
  if (const dragType r = getResizePart(w, p)) return r;
  if (w->Movable && !w->Resizable) {
    const frame f = frameOf(w);
    const float c = 24 * s;
    for (const point corner : {point{f.px, f.py}, point{f.r, f.py}, point{f.px, f.d}, point{f.r, f.d}}) {
      if (std::fabs(p.X - corner.X) <= c && std::fabs(p.Y - corner.Y) <= c) return PartMove;
    }
  }
  return getScrollbarPart(w, p);
}

// For undocked windows, the resize bands just outside the border also count as inside.
bool containsPointer(const windowData* w, point p) {
  if (getWinRect(w).containsPoint(p)) return true;
  return !w->Docked && getResizePart(w, p) != PartNone;
}

// The first open window in list order that contains the point wins.
WindowRef windowAtPointer(const std::vector<WindowRef>& list, point p) {
  for (const auto& w : list) {
    if (w && w->Open && containsPointer(w.get(), p)) return w;
  }
  return nullptr;
}

// Close hover is blocked everywhere when a context menu or an open dropdown in any window covers
// the point. Otherwise only the first open window containing the point can hover its close button;
// only windows whose flag changes are marked dirty.
void updateCloseHover(const std::vector<WindowRef>& list, point p) {
  bool blocked = contextMenuContainsAnywhere(p);
  for (const auto& w : windows) {
    if (blocked) break;
    if (w && w->Open && dropdownOpenContains(w->Contents, p)) blocked = true;
  }
  for (const auto& w : std::vector<WindowRef>(list)) {
    if (!w) continue;
    bool hover = false;
    if (!blocked && w->Open && getWinRect(w.get()).containsPoint(p)) {
      blocked = true;
      hover = !w->Docked && w->Closable && w->TitleHeight > 0 && xRect(w.get()).containsPoint(p);
    }
    if (w->HoverClose != hover) {
      w->HoverClose = hover;
      markDirty(w.get());
    }
  }
}

// Resets only the flags that getTitlebarPart sets, so a hit test after this leaves exactly the
// current hover.
void clearTitleHover(const std::vector<WindowRef>& list) {
  for (const auto& w : list) {
    if (w) w->HoverMax = w->HoverSearch = w->HoverDragbar = false;
  }
}

// Flags are compared with those stored in the last title render key; without a valid key, any set
// flag counts as a change and triggers a repaint.
void markTitleHoverChanges(const std::vector<WindowRef>& list) {
  for (const auto& w : std::vector<WindowRef>(list)) {
    if (!w) continue;
    const windowTitleRenderKey* shown = w->titleRenderValid ? &w->titleRenderKey : nullptr;
    const bool changed = w->HoverMax != (shown != nullptr && shown->hoverMax) ||
                         w->HoverSearch != (shown != nullptr && shown->hoverSearch) ||
                         w->HoverDragbar != (shown != nullptr && shown->hoverDragbar);
    if (changed) markDirty(w.get());
  }
}

// The global search window is released only if it is this window, and OnSearch receives the empty
// text after SearchText is cleared.
void closeSearch(windowData* w) {
  w->searchOpen = false;
  if (searchWindow.get() == w) searchWindow = nullptr;
  w->SearchText.clear();
  if (const auto onSearch = w->OnSearch) onSearch("");
  markDirty(w);
}

// ---- moving and sizing ----------------------------------------------------------------

bool windowData::SetPos(point p) {
  // Windows in a zone refuse moves. The position is stored unscaled: with s = 2, a point (100, 60)
  // becomes (50, 30) before clamping to the screen.
  if (zone) return false;
  const float s = scale();
  Position = {p.X / s, p.Y / s};
  clampToScreen(this);
  return true;
}

// SetSize takes pixels and divides by the scale, while setSize below passes its size through
// unscaled.
bool windowData::SetSize(point size) {
  const float s = scale();
  return resize(this, true, size.X / s, size.Y / s);
}

bool setSize(windowData* w, point size) { return resize(w, true, size.X, size.Y); }

point windowData::GetPos() const { return pointScaleMul(Position, scale()); }
point windowData::GetSize() const { return pointScaleMul(Size, scale()); }
float windowData::GetTitleSize() const { return TitleHeight * scale(); }
void windowData::SetTitleSize(float t) { TitleHeight = t / scale(); }

void windowData::SetDocked(bool b) {
  if (b == Docked) return;
  Docked = b;
  Dirty = true;
}

// A resizable undocked window is held to at least 64: a request of 30 × 500 becomes 64 × 500.
// Relayout and clamping run even when the size is unchanged, but OnResize fires only on a real
// change; the result is true whenever the size passes the check.
bool resize(windowData* w, bool bringForward, float width, float height) {
  // Written so that a NaN size is refused like a size below 1.
  if (!(width >= 1) || !(height >= 1)) return false;
  if (w->Resizable && !w->Docked) {
    width = std::max(width, 64.0f);
    height = std::max(height, 64.0f);
  }
  const point before = w->Size;
  const point after{width, height};
  if (after != before) {
    w->Size = after;
    markDirty(w);
  }
  if (bringForward) w->BringForward();
  resizeFlows(w);
  adjustScrollForResize(w);
  if (w->zone) updateZonePosition(w);
  clampToScreen(w);
  if (after != before) {
    if (const auto onResize = w->OnResize) onResize();
  }
  return true;
}

// The pair is {horizontal, vertical}.
std::pair<bool, bool> windowData::RequiresScroll() {
  if (NoScroll) return {false, false};
  const point content = contentBounds(this);
  const point view = windowView(this);
  return {content.X > view.X, content.Y > view.Y};
}

// ---- scroll offsets -------------------------------------------------------------------

bool scrolledToBottom(float content, float visible, float scroll) {
  // One pixel of slack counts as the bottom: content 1000, visible 200 and scroll 799 give 799 ≥
  // 799.
  return content <= visible || scroll >= content - visible - 1;
}

// A window without scrolling always counts as at the bottom.
bool windowData::ScrollAtBottom() {
  if (NoScroll) return true;
  return scrolledToBottom(contentBounds(this).Y, windowView(this).Y, Scroll.Y);
}

bool ScrollAtBottom(itemData* item) {
  if (item == nullptr) return true;
  return scrolledToBottom(contentBounds(item).Y, item->GetSize().Y, item->Scroll.Y);
}

namespace {

// Every flow's offset is keyed by its address, recursing into contents and into each tab page's
// contents.
void captureInto(const std::vector<ItemRef>& items, std::map<const itemData*, point>& saved) {
  for (const auto& item : items) {
    if (!item) continue;
    if (item->ItemType == ItemFlow) saved[item.get()] = item->Scroll;
    captureInto(item->Contents, saved);
    for (const auto& page : item->Tabs) {
      if (page) captureInto(page->Contents, saved);
    }
  }
}

}  // namespace

std::map<const itemData*, point> captureScroll(const std::vector<ItemRef>& items) {
  std::map<const itemData*, point> saved;
  captureInto(items, saved);
  return saved;
}

// Only flows found in the saved map are restored, each then clamped to its new content.
void restoreScroll(const std::vector<ItemRef>& items, const std::map<const itemData*, point>& saved) {
  for (const auto& item : items) {
    if (!item) continue;
    if (item->ItemType == ItemFlow) {
      if (const auto it = saved.find(item.get()); it != saved.end()) {
        item->Scroll = it->second;
        clampFlowScroll(item.get());
      }
    }
    restoreScroll(item->Contents, saved);
    for (const auto& page : item->Tabs) {
      if (page) restoreScroll(page->Contents, saved);
    }
  }
}

// Only the upper side is clamped: content 500, view 200 and scroll 450 give 300; when the content
// fits, the offset becomes 0.
void clampFlowScroll(itemData* flow) {
  const point content = contentBounds(flow);
  const point view = flow->GetSize();
  flow->Scroll.Y = content.Y <= view.Y ? 0 : std::min(flow->Scroll.Y, content.Y - view.Y);
  flow->Scroll.X = content.X <= view.X ? 0 : std::min(flow->Scroll.X, content.X - view.X);
}

// Closed windows are skipped. The window offset and every flow offset are saved before relayout
// and put back afterwards, so a refresh keeps the scroll position the user had, within the new
// limits.
void windowData::RefreshWithReason(std::string_view reason) {
  if (!Open) return;
  const point scroll = Scroll;
  const auto saved = captureScroll(Contents);
  resizeFlows(this);
  if (AutoSize) {
    updateAutoSize(this);
    if (zone) updateZonePosition(this);
  }
  Scroll = scroll;
  restoreScroll(Contents, saved);
  adjustScrollForResize(this);
  markDirty(this);
  repaintReason = std::string(reason);
}

}  // namespace vorn
