// Window drawing: the per-frame `Draw`, each window through its cached render target
// (repainted only when dirty, within the frame's repaint budget), the window's parts
// (background, items, scroll bars, the cached title bar, border and resize grip), the open
// dropdown lists and context menus, the tooltip, and the debug marks.
//
// Index: the frame · one window · the parts · the title bar · dropdown lists ·
// tooltips · debug.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/vector.h"
#include "internal/base/log.h"
#include "vorn/draw_internal.h"

namespace vorn {

namespace {

// Fill and outline of the box that drawTooltip draws. listThumb, the dropdown list's scroll thumb,
// is only partly opaque, so the row under it still shows; the list test checks this by blending.
constexpr Color tooltipBox{16, 18, 22, 255};
constexpr Color tooltipOutline{208, 212, 220, 255};
constexpr Color listThumb{96, 96, 96, 192};


// The window is being used: its repaint may not wait.
bool isInteractive(const windowData* w) {
  // Draw passes this result to shouldDeferRepaint. In the budget test an interactive window is
  // repainted even when the frame has already spent its pixel budget.
  if (w->Hovered || w == ctx().activeWindow.get() || w == ctx().searchWindow.get() || w == ctx().dragWindow.get())
    return true;
  // ParentWindow is weak: if the pressed item's window is gone, lock() yields null, which matches
  // no window here.
  return ctx().pressedItem && ctx().pressedItem->ParentWindow.lock().get() == w;
}

// Turns a due refresh into a repaint, and keeps an animated window repainting.
void markDueRepaint(windowData* w) {
  // A pending refresh becomes a repaint in two cases: the window was never repainted (lastRefresh
  // still default), or refreshInterval has passed since drawWindow last set lastRefresh. With a
  // one hour interval and a repaint just done it stays pending; once lastRefresh is two hours
  // back, the next frame repaints and clears the flag.
  if (w->refreshPending && (w->lastRefresh == Time{} || ctx().frameTime - w->lastRefresh >= w->refreshInterval)) {
    w->refreshPending = false;
    w->Dirty = true;
  }
  // A window with an indeterminate item is made dirty every frame, so three frames give three
  // repaints.
  if (!w->Dirty && w->HasIndeterminate) w->Dirty = true;
}

// Resets the frame clock on every way out of Draw.
struct frameClock {
  // Stamps the frame time once at the start, so every window in one frame is judged against the
  // same instant for its refresh interval and budget. The destructor puts the time back to the
  // default Time{} when Draw returns. The clock is not copyable, so only one object resets it.
  frameClock() { ctx().frameTime = std::chrono::steady_clock::now(); }
  ~frameClock() { ctx().frameTime = Time{}; }
  frameClock(const frameClock&) = delete;
  frameClock& operator=(const frameClock&) = delete;
};

// Draws an image at a position with the window's opacity: all four premultiplied channels
// are scaled, so that the window fades instead of glowing.
void composite(engine::Image& target, const engine::Image& image, float x, float y, float opacity) {
  // An opacity of 0.9999 or more draws with no colour scale at all; below that, the value is
  // clamped to 0..1. A 200,0,0 window at 0.5 over white ends near 228,128,128.
  engine::DrawImageOptions op;
  op.geo.translate(x, y);
  if (opacity < 0.9999f) op.colorScale.scaleAlpha(std::clamp(opacity, 0.0f, 1.0f));
  target.drawImage(image, op);
}

// The painting sequence of a window's parts.
void paintParts(windowData* w, engine::Image& target, std::vector<openDropdown>& dropdowns, float ox, float oy) {
  // Later parts cover earlier ones: scroll bars go over items, and the title bar and border go
  // over any item scrolled beneath them. ox and oy are the window's screen offset and are handed
  // only to drawItems.
  drawBG(w, target);
  drawItems(w, target, dropdowns, ox, oy);
  drawScrollbars(w, target);
  drawWinTitle(w, target);
  drawBorder(w, target);
}

// Paints the parts into the window's render target with the window moved to (0, 0).
void paintIntoTarget(windowData* w, engine::Image& target, std::vector<openDropdown>& dropdowns) {
  // Parts compute their rectangles from Position, so zeroing it makes them land at the render
  // target's origin, while ox and oy still carry the scaled screen position. A window at (10, 10)
  // with scale 2 paints at (0, 0) with offset (20, 20), and its Position is then restored.
  const float s = w->scale();
  const point position = w->Position;
  w->Position = {};
  paintParts(w, target, dropdowns, s * position.X, s * position.Y);
  w->Position = position;
}

// Shows the repaint counter at the window's scaled top-left corner, and only when showRenderCounts
// is set.
void printCount(windowData* w, engine::Image& target) {
  if (!ctx().showRenderCounts) return;
  const float s = w->scale();
  printRenderCount(target, w->RenderCount, saturateInt(s * w->Position.X), saturateInt(s * w->Position.Y));
}

// Runs after the whole frame is drawn, so the dump sees this frame, and then ends the process with
// status 0. A failed dump is fatal. If both flags are set only the image dump runs, since it exits
// first.
void runDumps() {
  if (ctx().dumpImagesAndExit && !ctx().dumpDone) {
    if (auto st = DumpCachedImages(); !st) base::fatal(st.error().text());
    ctx().dumpDone = true;
    std::exit(0);
  }
  if (ctx().dumpTreeAndExit && !ctx().dumpDone) {
    if (auto st = DumpTree(); !st) base::fatal(st.error().text());
    ctx().dumpDone = true;
    std::exit(0);
  }
}

}  // namespace

// ---- the frame ------------------------------------------------------------------------

void Draw(engine::Image& screen) {
  frameClock clock;
  // The previous frame's list vector is moved out, emptied and moved back so its capacity is
  // reused. It is reallocated, to one slot per window, only when its capacity is smaller than
  // that.
  std::vector<openDropdown> dropdowns = std::move(ctx().frameDropdowns);
  dropdowns.clear();
  if (dropdowns.capacity() < ctx().windows.size()) {
    dropdowns = {};
    dropdowns.reserve(ctx().windows.size());
  }
  ctx().frameDropdowns = std::move(dropdowns);
  // Pixels repainted so far this frame. shouldDeferRepaint reads it and adds to it, so windows
  // late in the walk are the ones held back once the budget is spent.
  std::int64_t repaintedPixels = 0;

  // A window's callbacks may change the list while it is drawn: walk a copy.
  const std::vector<WindowRef> list = ctx().windows;
  // Null and closed windows are skipped. A window's due refresh is settled before the deferral
  // decision, so a refresh that just fell due already counts as dirty.
  auto step = [&](const WindowRef& w) {
    if (!w || !w->Open) return;
    markDueRepaint(w.get());
    const bool deferred = shouldDeferRepaint(w.get(), ctx().frameTime, isInteractive(w.get()), repaintedPixels);
    drawWindow(w.get(), screen, ctx().frameDropdowns, deferred);
  };
  // Docked windows go first with the tile dividers over them, then floating windows. Each group is
  // drawn in list order, so a later window covers an earlier one, and a docked window listed last
  // is still drawn under the floating ones.
  for (const auto& w : list) {
    if (w && w->Docked) step(w);
  }
  drawTileDividers(screen);
  for (const auto& w : list) {
    if (w && !w->Docked) step(w);
  }

  const auto sw = static_cast<float>(ctx().screenWidth), sh = static_cast<float>(ctx().screenHeight);
  // Open dropdown lists are drawn after every window, so they cover any window they overlap. They
  // are clipped only by the screen and placed at the top-left recorded for their field. As with
  // the windows, a copy of the list is walked.
  for (const openDropdown& d : std::vector<openDropdown>(ctx().frameDropdowns)) {
    drawDropdownOptions(d.item.get(), screen, d.offset.X, d.offset.Y, 0, 0, sw, sh);
  }
  bool menuOpen = false;
  // Context menus from overlays come next, above the dropdown lists, at the top-left of their
  // DrawRect. Any open menu counts for the tooltip check below.
  for (const ItemRef& o : std::vector<ItemRef>(ctx().overlays)) {
    if (!o || !o->Open) continue;
    menuOpen = true;
    drawDropdownOptions(o.get(), screen, o->DrawRect.X0, o->DrawRect.Y0, 0, 0, sw, sh);
  }
  // The tooltip comes last, over everything, and only when no dropdown list or menu is open.
  if (ctx().hoveredItem && !isInvisible(ctx().hoveredItem.get()) && !ctx().hoveredItem->Tooltip.empty() &&
      ctx().frameDropdowns.empty() && !menuOpen) {
    drawTooltip(screen, ctx().hoveredItem.get());
  }
  runDumps();
}

// Draws one window outside the frame walk with deferral off, so a dirty window is repainted now.
// Its open lists go to the caller's vector.
void DrawWindow(windowData* w, engine::Image& screen, std::vector<openDropdown>& dropdowns) {
  if (w == nullptr || !w->Open) return;
  markDueRepaint(w);
  drawWindow(w, screen, dropdowns, false);
}

// ---- one window -----------------------------------------------------------------------

ImageRef& reusableRenderTarget(windowData* w, int width, int height) {
  // Reuses the window's image when it still has the asked size, clearing it so nothing of the last
  // paint shows. Otherwise the old image is released and a new one acquired. The result refers to
  // w->Render itself, so the caller sees any replacement.
  if (w->Render && w->Render->valid() && w->Render->width() == width && w->Render->height() == height) {
    w->Render->clear();
    return w->Render;
  }
  releaseUIRenderTarget(w->Render);
  w->Render = acquireRenderTarget(width, height);
  return w->Render;
}

// The shadow goes straight onto the target before any size check, which is why a window under a
// pixel wide still shows its shadow.
void drawWindow(windowData* w, engine::Image& target, std::vector<openDropdown>& dropdowns, bool deferred) {
  drawShadow(w, target);
  const float s = w->scale();
  // The window's screen rectangle in pixels: Position and Size times the window's scale.
  const float x = s * w->Position.X, y = s * w->Position.Y, width = s * w->Size.X, height = s * w->Size.Y;

  // NoCache windows are painted every frame. At full opacity they go straight onto the target and
  // never take a render target. Otherwise they go through the render target, so the opacity
  // applies to the whole window at once.
  if (w->NoCache) {
    if (ctx().showRenderCounts) ++w->RenderCount;
    // Written as !(x >= 1) so a NaN size fails too. A window under one pixel either way draws only
    // its shadow and takes no render target.
    if (!(width >= 1) || !(height >= 1)) return;
    if (w->Opacity >= 0.9999f) {
      paintParts(w, target, dropdowns, 0, 0);
    } else {
      const auto [rw, rh] = renderImageSize(width, height);
      ImageRef& render = reusableRenderTarget(w, rw, rh);
      paintIntoTarget(w, *render, dropdowns);
      if (w->Opacity > 0) composite(target, *render, x, y, w->Opacity);
    }
    w->Dirty = false;
    drawDebug(w, target);
    printCount(w, target);
    return;
  }

  // A clean window that has its image keeps that image, and so does a window whose repaint is
  // deferred this frame. Only its open lists are gathered, since no item walk runs to find them. A
  // deferred window with no image yet shows nothing.
  if ((!w->Dirty && w->Render) || deferred) {
    collectDropdowns(w, dropdowns);
  } else {
    if (ctx().showRenderCounts) ++w->RenderCount;
    if (!(width >= 1) || !(height >= 1)) return;
    const auto [rw, rh] = renderImageSize(width, height);
    const Time start = std::chrono::steady_clock::now();
    ImageRef& render = reusableRenderTarget(w, rw, rh);
    paintIntoTarget(w, *render, dropdowns);
    w->Dirty = false;
    // Painting just collected this frame's lists into dropdowns directly. The stored set is
    // dropped here and rebuilt by collectDropdowns on the next clean frame.
    w->openDropdownsKnown = false;
    w->openDropdowns.clear();
    // refreshInterval counts from this repaint, and markDueRepaint measures against it.
    w->lastRefresh = ctx().frameTime;
    // The pixel count is taken in 64 bits: a 200 × 150 image counts 30,000.
    recordRepaint(w, start, std::int64_t{rw} * rh);
  }
  // An opacity of 0 or NaN skips the composite, but the repaint above has still happened and been
  // counted.
  if (w->Opacity > 0 && w->Render) composite(target, *w->Render, x, y, w->Opacity);
  drawDebug(w, target);
  printCount(w, target);
}

// ---- the parts ------------------------------------------------------------------------

Color borderColor(const windowData* w) {
  // A non-zero BorderColor set on the window wins. Otherwise the template's colour follows state:
  // active first, then hovered, then plain.
  if (!w->BorderColor.isZero()) return w->BorderColor;
  const windowData& look = windowTemplate(w);
  if (w == ctx().activeWindow.get()) return look.ActiveColor;
  if (w->Hovered) return look.HoverColor;
  return look.BorderColor;
}

// Fills the window inside BorderPad on every side. Docked windows get square corners whatever
// their Fillet.
void drawBG(windowData* w, engine::Image& target) {
  if (w->NoBGColor) return;
  const float s = w->scale(), pad = s * w->BorderPad;
  drawRoundRect(target, {s * w->Size.X - 2 * pad, s * w->Size.Y - 2 * pad, s * w->Position.X + pad,
                         s * w->Position.Y + pad, w->Docked ? 0 : w->Fillet, 0, true,
                         libraryColor(backgroundTint(*w, backgroundColor(*w)))});
}

void drawItems(windowData* w, engine::Image& target, std::vector<openDropdown>& dropdowns, float ox, float oy) {
  const float s = w->scale();
  // Items start inside the padding and border pad, below the title bar, moved back by the scroll.
  // At scale 1 with Padding 4, BorderPad 2, TitleHeight 24 and no scroll, the origin is (6, 30).
  const float c = s * (w->Padding + w->BorderPad);
  float originX = c - w->Scroll.X, originY = s * w->TitleHeight + c - w->Scroll.Y;
  // A window painted straight onto the screen needs its Position added. Inside a render target,
  // Position is zero at this point anyway.
  if (w->NoCache) {
    originX += s * w->Position.X;
    originY += s * w->Position.Y;
  }
  const rect clip = getMainRect(w);
  // Items are clipped to the main rectangle. Flow items lay out through drawFlows and all others
  // through drawItem; Contents is walked on a copy.
  for (const ItemRef& item : std::vector<ItemRef>(w->Contents)) {
    if (!item) continue;
    const float px = item->Position.X * s + originX, py = item->Position.Y * s + originY;
    if (item->ItemType == ItemFlow) {
      drawFlows(item.get(), w, nullptr, target, dropdowns, px, py, ox, oy, clip.X0, clip.Y0, clip.X1, clip.Y1);
    } else {
      drawItem(item.get(), nullptr, target, dropdowns, px, py, ox, oy, clip.X0, clip.Y0, clip.X1, clip.Y1);
    }
  }
}

void drawScrollbars(windowData* w, engine::Image& target) {
  if (w->NoScroll) return;
  // Both thumbs use the template's active colour and the style's slider fillet. Each is drawn only
  // when windowScrollbarThumbs reports it present.
  const windowThumbs thumbs = windowScrollbarThumbs(w);
  const engine::Color color = libraryColor(windowTemplate(w).ActiveColor);
  const float radius = ctx().currentStyle->Fillet.Slider;
  for (const auto& [present, r] : {std::pair{thumbs.vertical, thumbs.v}, std::pair{thumbs.horizontal, thumbs.h}}) {
    if (present) drawRoundRect(target, {r.X1 - r.X0, r.Y1 - r.Y0, r.X0, r.Y0, radius, 0, true, color});
  }
}

void drawBorder(windowData* w, engine::Image& target) {
  // A docked window draws no outline unless it has its own BorderColor. Any outline also needs
  // Outlined and a positive Border.
  const bool standalone = !w->Docked || !w->BorderColor.isZero();
  if (w->Outlined && w->Border > 0 && standalone) {
    const float s = w->scale();
    drawWindowOutline(target, libraryColor(borderColor(w)), s * w->Position.X, s * w->Position.Y, s * w->Size.X,
                      s * w->Size.Y, w->Fillet, w->Border);
  }
  // The resize grip is drawn for floating resizable windows only.
  if (w->Resizable && !w->Docked) drawResizeThumb(w, target);
}

void drawResizeThumb(windowData* w, engine::Image& target) {
  // The grip sits in the bottom-right corner inside BorderPad. It is a right triangle with legs k
  // = 12s and its hypotenuse, hatched by diagonals every t = 4s; at s = 1 the hatch lines fall at
  // 4 and 8.
  const float s = w->scale(), u = ctx().uiScale;
  const float cx = s * w->Position.X + s * w->Size.X - s * w->BorderPad;
  const float cy = s * w->Position.Y + s * w->Size.Y - s * w->BorderPad;
  const float k = 12 * s, t = 4 * s;
  const Color c = borderColor(w);
  strokeLine(target, c, true, cx - k, cy, cx, cy, u);
  strokeLine(target, c, true, cx, cy - k, cx, cy, u);
  strokeLine(target, c, true, cx - k, cy, cx, cy - k, u);
  // The hatch loop steps by t, so a zero, negative or NaN step skips it.
  if (!(t > 0)) return;
  for (float e = t; e < k; e += t) strokeLine(target, c, true, cx - e, cy, cx, cy - e, u);
}

// ---- the title bar --------------------------------------------------------------------

windowTitleRenderKey currentTitleRenderKey(const windowData* w) {
  // Gathers every value drawWinTitleUncached depends on, including hover flags, colours, scales
  // and the font source. An equal key therefore means the cached title image still matches.
  const float s = w->scale();
  const windowData& look = windowTemplate(w);
  windowTitleRenderKey k;
  k.title = w->Title;
  k.searchText = w->SearchText;
  k.width = s * w->Size.X;
  k.height = s * w->TitleHeight;
  k.windowScale = s;
  k.globalScale = ctx().uiScale;
  k.fillet = w->Fillet;
  k.border = w->Border;
  k.dragbarSpacing = w->DragbarSpacing;
  k.closable = w->Closable;
  k.movable = w->Movable;
  k.maximizable = w->Maximizable;
  k.searchable = w->Searchable;
  k.hoverClose = w->HoverClose;
  k.hoverDragbar = w->HoverDragbar;
  k.hoverMax = w->HoverMax;
  k.hoverSearch = w->HoverSearch;
  k.searchOpen = w->searchOpen;
  k.showDragbar = w->ShowDragbar;
  k.titleBackground = backgroundTint(*w, titleBackgroundColor(*w));
  k.rawTitleBackground = titleBackgroundColor(*w);
  k.searchBackground = backgroundColor(*w);
  k.titleText = look.TitleTextColor;
  k.titleColor = look.TitleColor;
  k.closeBackground = look.CloseBGColor;
  k.activeColor = look.ActiveColor;
  k.hoverTitle = look.HoverTitleColor;
  k.dragbarColor = look.DragbarColor;
  k.fontSource = ctx().regularFaceSource;
  return k;
}

void drawWinTitle(windowData* w, engine::Image& target) {
  if (w->TitleHeight <= 0) return;
  const float s = w->scale();
  // The title image is redrawn when it was never valid, its size no longer matches, or any key
  // field changed. A same-size image is cleared and reused; otherwise a new one is acquired.
  windowTitleRenderKey key = currentTitleRenderKey(w);
  const auto [tw, th] = renderImageSize(key.width, key.height);
  const bool sized = w->titleRender && w->titleRender->valid() && w->titleRender->width() == tw &&
                     w->titleRender->height() == th;
  if (!w->titleRenderValid || !sized || !(w->titleRenderKey == key)) {
    if (sized) {
      w->titleRender->clear();
    } else {
      releaseUIRenderTarget(w->titleRender);
      w->titleRender = acquireRenderTarget(tw, th);
    }
    // Zeroing Position makes the bar paint at the image's origin. The image is then composited at
    // the window's scaled position.
    const point position = w->Position;
    w->Position = {};
    drawWinTitleUncached(w, *w->titleRender);
    w->Position = position;
    w->titleRenderKey = std::move(key);
    w->titleRenderValid = true;
    ++w->titleRenderCount;
  }
  composite(target, *w->titleRender, s * w->Position.X, s * w->Position.Y, 1);
  // Hover flags are used once and cleared after each draw, so input handling must set them again
  // every frame. Once they are cleared, the changed key repaints the bar plain. HoverClose is not
  // cleared here.
  w->HoverDragbar = w->HoverMax = w->HoverSearch = false;
}

void drawWinTitleUncached(windowData* w, engine::Image& target) {
  if (w->TitleHeight <= 0) return;
  const float s = w->scale(), u = ctx().uiScale;
  const float X = s * w->Position.X, Y = s * w->Position.Y, W = s * w->Size.X, T = s * w->TitleHeight;
  const windowData& look = windowTemplate(w);
  const rect bar = getTitleRect(w);
  drawFilledRect(target, backgroundTint(*w, titleBackgroundColor(*w)), true, bar.X0, bar.Y0, bar.X1 - bar.X0,
                 bar.Y1 - bar.Y0);

  // The title, unless it does not fit.
  const FacePtr face = textFace(T * 0.5f);
  const engine::TextSize size = measureText(w->Title, *face, 0);
  float titleWidth = static_cast<float>(size.width);
  if (size.width > W || size.height > T) {
    titleWidth = 0;
  } else {
    // Line breaks are removed so the title stays on one line.
    std::string title = w->Title;
    std::erase_if(title, [](char c) { return c == '\n' || c == '\r'; });
    drawCachedUIText(target, title, *face,
                     textOptions(X + 0.25f * T, Y + 0.5f * T, look.TitleTextColor, engine::Align::Start,
                                 engine::Align::Center, 0));
  }

  float G = 0;  // the width of the buttons at the right end
  // The close cross is inset T / 3 on each side of its T-square. When hovered, a rounded rectangle
  // in the active colour sits behind it, and the cross takes a colour picked to read against that
  // fill over the title background.
  if (w->Closable) {
    const rect r = xRect(w);
    const float right = X + W, top = Y, a = T / 3;
    Color glyph = look.TitleColor;
    if (look.CloseBGColor.A > 0) drawFilledRect(target, look.CloseBGColor, true, r.X0, r.Y0, r.X1 - r.X0, r.Y1 - r.Y0);
    if (w->HoverClose) {
      drawRoundRect(target, {(r.X1 - r.X0) - 4 * s, (r.Y1 - r.Y0) - 4 * s, r.X0 + 2 * s, r.Y0 + 2 * s,
                             std::min(w->Fillet, 4 * s), 0, true, libraryColor(look.ActiveColor)});
      glyph = readableTextColor(look.HoverTitleColor, colorOver(look.ActiveColor, titleBackgroundColor(*w)));
    }
    strokeLine(target, glyph, true, right - T + a, top + a, right - a, top + T - a, s);
    strokeLine(target, glyph, true, right - a, top + a, right - T + a, top + T - a, s);
    G = T;
  }
  // Maximise is a square outline inset 5u, never under 4u a side, with a filled strip along its
  // top. HoverMax is cleared as soon as it is read.
  if (w->Maximizable) {
    const rect m = maxRect(w);
    const Color c = w->HoverMax ? look.HoverTitleColor : look.TitleColor;
    w->HoverMax = false;
    const float i = 5 * u;
    const float bw = std::max(4 * u, (m.X1 - m.X0) - 2 * i), bh = std::max(4 * u, (m.Y1 - m.Y0) - 2 * i);
    strokeRect(target, c, true, m.X0 + i, m.Y0 + i, bw, bh, u);
    drawFilledRect(target, c, true, m.X0 + i + u, m.Y0 + i + u, bw - 2 * u, std::max(1.0f, 2 * u));
    G += T;
  }
  // Search is a magnifier: a circle a quarter of the button's width and a handle running to the
  // bottom-right corner.
  if (w->Searchable) {
    const rect q = searchRect(w);
    const Color c = w->HoverSearch ? look.HoverTitleColor : look.TitleColor;
    w->HoverSearch = false;
    const float cx = q.X0 + (q.X1 - q.X0) / 2, cy = q.Y0 + (q.Y1 - q.Y0) / 2, r = (q.X1 - q.X0) / 4;
    engine::strokeCircle(target, cx, cy, r, u, libraryColor(c), true);
    strokeLine(target, c, true, cx + r / 2, cy + r / 2, q.X1 - 2 * u, q.Y1 - 2 * u, u);
    G += T;
  }
  // The grip's vertical lines run from past the title to before the right-hand buttons (G wide).
  // They are s × DragbarSpacing apart, or 5 when the spacing is not positive. At T = 24 with no
  // title drawn, they fall at 16, 21, 26 and so on.
  if (w->Movable && w->ShowDragbar) {
    const Color c = w->HoverDragbar ? look.HoverTitleColor : look.DragbarColor;
    w->HoverDragbar = false;
    const float d = w->DragbarSpacing > 0 ? w->DragbarSpacing : 5;
    const float step = s * d;
    for (float x = titleWidth + T / 1.5f; x < W - G; x += step) {
      strokeLine(target, c, false, X + x, Y + T / 5, X + x, Y + T - T / 5, 1);
      if (!(x + step > x)) break;  // a step too small to advance
    }
  }
  // An open search box is filled with the window's background and outlined. It shows SearchText
  // and has its own small cross.
  if (w->searchOpen) {
    const rect b = searchBoxRect(w);
    const float h = b.Y1 - b.Y0;
    drawRoundRect(target, {b.X1 - b.X0, h, b.X0, b.Y0, 0, 0, true, libraryColor(backgroundColor(*w))});
    drawRoundRect(target, {b.X1 - b.X0, h, b.X0, b.Y0, 0, u, false, libraryColor(look.TitleColor)});
    drawCachedUIText(target, w->SearchText, *face,
                     textOptions(b.X0 + T / 4, b.Y0 + h / 2, look.TitleColor, engine::Align::Start,
                                 engine::Align::Center, 0));
    const rect c = searchCloseRect(w);
    const float d = (c.X1 - c.X0) / 3;
    strokeLine(target, look.TitleColor, true, c.X0 + d, c.Y0 + d, c.X1 - d, c.Y1 - d, u);
    strokeLine(target, look.TitleColor, true, c.X0 + d, c.Y1 - d, c.X1 - d, c.Y0 + d, u);
  }
}

// ---- dropdown lists -------------------------------------------------------------------

void collectItemDropdowns(const std::vector<ItemRef>& items, std::vector<openDropdown>& dropdowns) {
  // Walks depth first, and an invisible item is skipped with everything under it. For a tabbed
  // item, only the active page's contents are searched, then the item's own Contents. Each open
  // dropdown is recorded with the top-left of its DrawRect, where its list is drawn.
  for (const ItemRef& item : items) {
    if (!item || item->Invisible) continue;
    if (item->ItemType == ItemDropdown && item->Open) dropdowns.push_back({item, {item->DrawRect.X0, item->DrawRect.Y0}});
    if (!item->Tabs.empty()) {
      if (itemData* page = activeTabPage(*item)) collectItemDropdowns(page->Contents, dropdowns);
    }
    collectItemDropdowns(item->Contents, dropdowns);
  }
}

// Every change that opens or closes a list marks its window dirty, so a clean window's open
// dropdowns stay those found after its last repaint: an unchanged frame walks no items.
void collectDropdowns(windowData* w, std::vector<openDropdown>& dropdowns) {
  // A dirty window, or one with a refresh still pending, may have opened or closed a list since
  // the stored set was built. So the stored set is dropped and the items walked.
  if (w->Dirty || w->refreshPending) {
    w->openDropdownsKnown = false;
    collectItemDropdowns(w->Contents, dropdowns);
    return;
  }
  // The first clean frame after a repaint walks the items once and keeps just the ones found.
  if (!w->openDropdownsKnown) {
    std::vector<openDropdown> found;
    collectItemDropdowns(w->Contents, found);
    w->openDropdowns.clear();
    for (openDropdown& d : found) w->openDropdowns.push_back(std::move(d.item));
    w->openDropdownsKnown = true;
  }
  // Later clean frames only recheck Open and Invisible on the stored items, taking the offset from
  // their current DrawRect.
  for (const ItemRef& item : w->openDropdowns) {
    if (item->Open && !item->Invisible) dropdowns.push_back({item, {item->DrawRect.X0, item->DrawRect.Y0}});
  }
}

void drawDropdownOptions(itemData* item, engine::Image& target, float x, float y, float clipX0, float clipY0,
                         float clipX1, float clipY1) {
  if (item == nullptr) return;
  const float u = ctx().uiScale;
  const dropdownLayout L = dropdownMenuLayout(item, x, y);
  const float lx0 = L.bounds.X0, ly0 = L.bounds.Y0, lx1 = L.bounds.X1, ly1 = L.bounds.Y1;
  const float rh = L.rowHeight;
  // The layout gives the list's bounds, row height and visible row count. Its face is reused only
  // when its size matches the layout's font size.
  const FacePtr face = L.face && L.face->size == L.fontSize ? L.face : textFace(L.fontSize);

  // The shadow is drawn before the row-height check, so even a list with no usable rows casts it.
  if (ctx().shadowsEnabled && item->ShadowSize > 0 && item->ShadowColor.A > 0) {
    drawDropShadow(target, {lx1 - lx0, ly1 - ly0, lx0, ly0, item->Fillet}, item->ShadowColor, item->ShadowSize * u,
                   item->ShadowFalloff, 1);
  }
  if (!(rh > 0)) return;
  // first is the top visible option, and ry is where its row begins, above the list by the part
  // scrolled past. With rows of 20 and Scroll.Y 30, first is 1 and ry is ly0 − 10.
  const std::int64_t first = std::max(0, saturateInt(item->Scroll.Y / rh));
  const float ry = ly0 - (item->Scroll.Y - static_cast<float>(first) * rh);

  // Everything is drawn into a sub-image of the list bounds within the clip, so a half-scrolled
  // row is cut at the list edge. Nothing is drawn when that intersection is empty.
  const rect clip = intersectRect({clipX0, clipY0, clipX1, clipY1}, L.bounds);
  if (clip.X0 >= clip.X1 || clip.Y0 >= clip.Y1) return;
  engine::Image sub = target.subImage(toLibraryRect(clip));

  // A disabled dropdown uses the disabled form of its theme style; with no style, an empty look is
  // used.
  auto look = themeStyle(item);
  if (look && item->Disabled) look = disabledStyle(look);
  const itemData& st = look ? *look : emptyLook();
  drawFilledRect(sub, st.Color, false, clip.X0, clip.Y0, clip.X1 - clip.X0, clip.Y1 - clip.Y0);

  const auto count = static_cast<std::int64_t>(item->Options.size());
  // When any option has an image, an icon column is reserved on every row, so text stays aligned
  // on rows without one.
  const bool icons = std::any_of(item->OptionImages.begin(), item->OptionImages.end(),
                                 [](const ImageRef& i) { return i != nullptr; });
  for (std::int64_t i = first; i < first + L.visible && i < count; ++i) {
    const float yi = ry + static_cast<float>(i - first) * rh;
    Color row = st.Color;
    const bool heading = i < item->HeaderCount;
    // Heading rows (index below HeaderCount) are never highlighted. A hovered row that is not the
    // selected one takes the hover colour; otherwise the selected colour is used.
    if ((i == item->Selected || i == item->HoverIndex) && !heading) {
      row = i == item->HoverIndex && i != item->Selected ? st.HoverColor : st.SelectedColor;
      drawRoundRect(sub, {lx1 - lx0, rh, lx0, yi, item->Fillet, 0, true, libraryColor(row)});
    }
    float tx = lx0 + L.textInset;
    if (icons) {
      const float z = L.iconSize;
      const auto index = static_cast<std::size_t>(i);
      const ImageRef icon = index < item->OptionImages.size() ? item->OptionImages[index] : nullptr;
      if (icon && z > 0 && icon->width() > 0 && icon->height() > 0) {
        const float iw = static_cast<float>(icon->width()), ih = static_cast<float>(icon->height());
        // Icons are scaled to fit a z × z square, keeping their aspect, and centred in it and in
        // the row. SmoothImage picks linear filtering with mipmaps, else nearest.
        const float k = std::min(z / iw, z / ih);
        engine::DrawImageOptions op;
        op.geo.scale(k, k).translate(tx + (z - iw * k) / 2, yi + (rh - ih * k) / 2);
        op.filter = item->SmoothImage ? engine::Filter::Linear : engine::Filter::Nearest;
        op.mipmaps = item->SmoothImage;
        sub.drawImage(*icon, op);
      }
      tx += L.iconGap + z;
    }
    // Headings take the disabled text colour; other rows take a text colour picked against the
    // row's fill.
    const Color text = heading ? disabledTextColor(st) : surfaceTextColor(item, st.TextColor, row, true);
    drawCachedUIText(sub, item->Options[static_cast<std::size_t>(i)], *face,
                     textOptions(tx, yi + rh / 2, text, engine::Align::Start, engine::Align::Center, 0));
  }
  // A thumb is drawn only when some options are out of view, and the track is the visible rows'
  // height. In the list test, 3 rows of 20 over 10 options with Scroll.Y 30 give a 40-pixel thumb
  // about 4 pixels down.
  if (L.visible < count) {
    const float track = static_cast<float>(L.visible) * rh, content = static_cast<float>(count) * rh;
    const scrollThumb t = placeScrollThumb(track, content, item->Scroll.Y, u);
    drawFilledRect(sub, listThumb, false, lx1 - L.scrollbarWidth, ly0 + t.offset, L.scrollbarWidth, t.length);
  }
}

// ---- tooltips -------------------------------------------------------------------------

point tooltipPosition(rect drawn, float bw, float bh) {
  // The tip goes below the item by 4u. If that crosses the bottom of the screen it goes above
  // instead, never past the top. It is then moved left to end at the right edge, never past the
  // left one: a 100-wide tip under an item at x 350 on a 400-wide screen lands at x 300.
  const float pad = 4 * ctx().uiScale;
  const auto sw = static_cast<float>(ctx().screenWidth), sh = static_cast<float>(ctx().screenHeight);
  float y = drawn.Y1 + pad;
  if (y + bh > sh) y = std::max(0.0f, drawn.Y0 - bh - pad);
  float x = drawn.X0;
  if (x + bw > sw) x = sw - bw;
  return {std::max(0.0f, x), y};
}

void drawTooltip(engine::Image& target, itemData* item) {
  // Tooltip text is measured lazily, the first time a non-empty tip is drawn with no width yet.
  if (item->tooltipW == 0 && !item->Tooltip.empty()) updateTooltipBounds(item);
  // The box is the text size plus 4u padding on each side. The text is 12u, in white, from the
  // box's padded top-left.
  const float u = ctx().uiScale, pad = 4 * u;
  const FacePtr face = textFace(12 * u);
  const float bw = item->tooltipW + 2 * pad, bh = item->tooltipH + 2 * pad;
  const point p = tooltipPosition(item->DrawRect, bw, bh);
  drawFilledRect(target, tooltipBox, true, p.X, p.Y, bw, bh);
  strokeRect(target, tooltipOutline, true, p.X, p.Y, bw, bh, 1);
  drawCachedUIText(target, item->Tooltip, *face,
                   textOptions(p.X + pad, p.Y + pad, Color{255, 255, 255, 255}, engine::Align::Start,
                               engine::Align::Start, tooltipLineSpacing(*face)));
}

// Draws an information mark centred in r: a ring just inside r's width, a dot above the centre and
// a short bar below it.
void drawTooltipIndicator(engine::Image& target, Color color, rect r) {
  const float u = ctx().uiScale;
  const float cx = (r.X0 + r.X1) / 2, cy = (r.Y0 + r.Y1) / 2;
  const engine::Color c = libraryColor(color);
  engine::strokeCircle(target, cx, cy, (r.X1 - r.X0) / 2 - 0.5f * u, u, c, true);
  engine::drawFilledCircle(target, cx, cy - 2.5f * u, 0.8f * u, c, true);
  engine::Path bar;
  bar.addRect(cx - 0.6f * u, cy - 0.5f * u, 1.2f * u, 4 * u);
  engine::drawFilledPath(target, bar, c, true);
}

// ---- debug ----------------------------------------------------------------------------

void drawDebug(windowData* w, engine::Image& target) {
  // With debugOutlines set, outlines the main area, the grip, the close button and the title bar
  // one pixel wide, each in its own colour.
  if (!ctx().debugOutlines) return;
  auto outline = [&](rect r, Color c) { strokeRect(target, c, false, r.X0, r.Y0, r.X1 - r.X0, r.Y1 - r.Y0, 1); };
  outline(getMainRect(w), Color{255, 255, 0, 255});
  outline(dragbarRect(w), Color{255, 0, 0, 255});
  outline(xRect(w), Color{0, 255, 0, 255});
  outline(getTitleRect(w), Color{0, 255, 255, 255});
}

// Draws the number in white with a fixed 12-pixel face, not scaled by uiScale.
void printRenderCount(engine::Image& target, std::int64_t count, int x, int y) {
  const FacePtr face = textFace(12);
  drawCachedUIText(target, std::to_string(count), *face,
                   textOptions(static_cast<float>(x), static_cast<float>(y), Color{255, 255, 255, 255},
                               engine::Align::Start, engine::Align::Start, 0));
}

}  // namespace vorn
