// Flow drawing: a flow's surface and inner outline, its tab strip, its children placed in a
// row, a column or an overlay (shifted by the scroll offset, clipped to the flow, culled
// when wholly outside), its scroll bar with the scroll marks, and the debug marks.

#include <algorithm>
#include <cmath>

#include "vorn/draw_internal.h"

namespace vorn {

namespace {

// Draws a flow and, recursively, its children into sub-images of the target limited to what is
// visible: surface, tab strip, children, scroll bar with marks, outline, then debug marks.
// drawFlows intersects the flow's box with the clip it is given and narrows that to an inner clip
// by the outline and the scroll bar's room. It then walks the children along the row or column,
// calling itself for child flows and drawItem for the rest. Each visited item records in DrawRect
// its visible rectangle shifted by (ox, oy). A flow with tabs shows only its active page's
// contents, below a strip whose tab colours come from tabSurfaceColor.
constexpr Color scrollThumbColor{96, 96, 96, 192};

struct clipRect {
  float x0, y0, x1, y1;
};

// The tab strip; returns its height.
float drawTabStrip(itemData* flow, const itemData& look, engine::Image& sub, float x, float y, float w, float h,
                   float ox, float oy) {
  const float u = ctx().uiScale;
  const auto pages = static_cast<std::int64_t>(flow->Tabs.size());
  // An out-of-range active tab is reset to 0 and stored back, so later reads see page 0.
  if (flow->ActiveTab >= pages || flow->ActiveTab < 0) flow->ActiveTab = 0;
  const bool filled = flow->Filled || (look.Filled && look.Border == 0);
  const float f = 2 + u * tabFontSize(*flow, &look);
  std::vector<rect> rects(flow->Tabs.size());
  // rects receives each tab's box relative to (x, y), and the returned Y is the strip's height S.
  const float S = measureTabLayout(flow, &look, &rects).Y;
  const float rh = tabRowHeight(flow, &look);
  for (std::size_t i = 0; i < flow->Tabs.size(); ++i) {
    itemData* page = flow->Tabs[i].get();
    if (page == nullptr) continue;
    const auto index = static_cast<std::int64_t>(i);
    const bool active = index == flow->ActiveTab;
    const rect& r = rects[i];
    const float tx = x + r.X0, ty = y + r.Y0, tw = r.X1 - r.X0;
    const FacePtr face = itemFace(page, f);
    const Color c = tabSurfaceColor(page, index, flow->ActiveTab, &look);
    // A filled strip draws every tab's surface, and an unfilled one draws only the active tab's.
    if (filled || active) {
      drawTabShape(sub, libraryColor(c), tx, ty, tw, rh, u * flow->Fillet, u * flow->BorderPad);
    }
    if (look.Border > 0 && (flow->Outlined || !filled)) {
      strokeTabShape(sub, libraryColor(look.OutlineColor), tx, ty, tw, rh, u * flow->Fillet, u * flow->BorderPad,
                     flow->Border > 0 ? u * flow->Border : u);
    }
    if (flow->ActiveOutline && look.ActiveOutline && active) {
      drawTabIndicator(sub, look.ClickColor, tx, ty, tw, rh, u * flow->Fillet, u * flow->BorderPad);
    }
    drawCachedUIText(sub, page->Name, *face,
                     textOptions(tx + tw / 2, ty + rh / 2, surfaceTextColor(flow, look.TextColor, c, filled || active),
                                 engine::Align::Center, engine::Align::Center));
    page->DrawRect = {tx + ox, ty + oy, tx + tw + ox, ty + rh + oy};
  }
  // Draws a 3u-high bar in the selected colour along the strip's bottom, then the outline of the
  // page area beneath it.
  drawFilledRect(sub, look.SelectedColor, false, x, y + S - 3 * u, w, 3 * u);
  if (look.Border > 0) strokeRect(sub, look.OutlineColor, false, x, y + S, w, h - S, u * look.Border);
  return S;
}

void drawDebugMarks(itemData* flow, engine::Image& sub, float vx0, float vy0, float vx1, float vy1) {
  strokeRect(sub, Color{0, 255, 0, 0}, false, vx0, vy0, vx1 - vx0, vy1 - vy0, 1);
  const float k = 4 * ctx().uiScale, mx = (vx0 + vx1) / 2, my = (vy0 + vy1) / 2;
  const engine::Color blue{0, 0, 255, 255};
  switch (flow->FlowType) {
    case FlowRow: drawArrow(sub, blue, vx0 + k, my, vx1 - k, my, 1); break;
    case FlowColumn: drawArrow(sub, blue, mx, vy0 + k, mx, vy1 - k, 1); break;
    case FlowRowReverse: drawArrow(sub, blue, vx1 - k, my, vx0 + k, my, 1); break;
    case FlowColumnReverse: drawArrow(sub, blue, mx, vy1 - k, mx, vy0 + k, 1); break;
    default: break;
  }
}

}  // namespace

Color tabSelectedSurfaceColor(Color selected, Color click) {
  auto mix = [](std::uint8_t a, std::uint8_t b) {
    // A 90/10 blend, rounded per channel: 100 with 0 gives 90, and 100 with 160 gives 106.
    return static_cast<std::uint8_t>(std::round(0.9 * a + 0.1 * b));
  };
  return Color{mix(selected.R, click.R), mix(selected.G, click.G), mix(selected.B, click.B), selected.A};
}

Color tabSurfaceColor(const itemData* page, std::int64_t i, std::int64_t active, const itemData* look) {
  const itemData& l = look != nullptr ? *look : emptyLook();
  // The press flash is checked first, so a pressed tab shows the click colour even when it is
  // active.
  if (inPressFlash(page->Clicked)) return l.ClickColor;
  if (i == active) return tabSelectedSurfaceColor(l.SelectedColor, l.ClickColor);
  if (page->Hovered) return l.HoverColor;
  return l.Color;
}

rect tabIndicatorClip(float x, float y, float w, float h) {
  const float u = ctx().uiScale;
  return {std::floor(x), std::floor(y), std::ceil(x + w), std::ceil(y + std::min(h, 3 * u))};
}

void drawTabIndicator(engine::Image& target, Color color, float x, float y, float w, float h, float radius,
                      float inset) {
  engine::Image clip = target.subImage(toLibraryRect(tabIndicatorClip(x, y, w, h)));
  drawTabShape(clip, libraryColor(color), x, y, w, h, radius, inset);
}

Color flowFillColor(const itemData* flow, const itemData* look) {
  if (!flow->Color.isZero()) return flow->Color;
  return look != nullptr ? look->Color : Color{};
}

void drawFlows(itemData* flow, windowData* window, itemData* container, engine::Image& target,
               std::vector<openDropdown>& dropdowns, float x, float y, float ox, float oy, float cx0, float cy0,
               float cx1, float cy1) {
  if (flow == nullptr) return;
  if (flow->Invisible) {
    clearHiddenState(flow);
    return;
  }
  if (ctx().showRenderCounts) ++flow->RenderCount;
  const float u = ctx().uiScale;
  const float s = window != nullptr && window->NoScale ? 1 : u;
  const point size = flow->GetSize();
  const float w = size.X, h = size.Y;
  const rect v = intersectRect({x, y, x + w, y + h}, {cx0, cy0, cx1, cy1});
  const float vx0 = v.X0, vy0 = v.Y0, vx1 = v.X1, vy1 = v.Y1;
  // When nothing is visible, the empty rectangle is recorded and the children are not visited, so
  // their DrawRects keep earlier values.
  if (vx0 >= vx1 || vy0 >= vy1) {
    flow->DrawRect = {vx0 + ox, vy0 + oy, vx1 + ox, vy1 + oy};
    return;
  }
  engine::Image sub = target.subImage(toLibraryRect(v));

  auto style = themeStyle(flow);
  if (style && flow->Disabled) style = disabledStyle(style);

  // Surface and the outline's thickness.
  float l = 0;
  if (flow->Filled || flow->Outlined) {
    const Color c = flowFillColor(flow, style.get());
    if (flow->Filled) drawFilledRect(sub, c, true, x, y, w, h);
    if (flow->Outlined) {
      const float t = flow->Border > 0 ? u * flow->Border : u;
      // The outline is at most half the shorter side, so at uiScale 1 a 10 x 6 flow with border 5
      // gets an outline of 3.
      l = std::min(t, 0.5f * std::min(w, h));
    }
  }
  clipRect inner{vx0, vy0, vx1, vy1};
  if (l > 0) {
    // The inner clip shrinks by the outline and, through the two checks below, never inverts. A 10
    // x 6 flow with l = 3 gives x 3 to 7 and y 3 to 3.
    inner = {std::max(vx0, x + l), std::max(vy0, y + l), std::min(vx1, x + w - l), std::min(vy1, y + h - l)};
    if (inner.x0 > inner.x1) inner.x1 = inner.x0;
    if (inner.y0 > inner.y1) inner.y1 = inner.y0;
  }
  float originX = x - flow->Scroll.X, originY = y - flow->Scroll.Y;
  const float b = ctx().currentStyle->BorderPad.Slider;
  point content;
  if (flow->Scrollable) {
    content = contentBounds(flow);
    // A scrollable column whose content is taller than it gives 2b of width to the bar, and a row
    // gives 2b of height.
    if (flow->FlowType == FlowColumn && content.Y > h) inner.x1 -= 2 * b;
    if (flow->FlowType == FlowRow && content.X > w) inner.y1 -= 2 * b;
  }

  const std::vector<ItemRef>* children = &flow->Contents;
  if (!flow->Tabs.empty()) {
    // Children start below the tab strip, and only the active page's contents are drawn.
    originY += drawTabStrip(flow, style ? *style : emptyLook(), sub, x, y, w, h, ox, oy);
    itemData* page = activeTabPage(*flow);
    static const std::vector<ItemRef> none;
    children = page != nullptr ? &page->Contents : &none;
  }

  // Children.
  float cx = 0, cy = 0;
  const bool nested = container != nullptr && container->ItemType == ItemFlow;
  for (const ItemRef& ref : std::vector<ItemRef>(*children)) {
    itemData* child = ref.get();
    if (child == nullptr) continue;
    if (child->Invisible) {
      clearHiddenState(child);
      continue;
    }
    const point cs = child->GetSize();
    const float shiftX = s * child->Position.X, shiftY = s * child->Position.Y;
    float p = originX + cx, q = originY + cy;
    rect childClip{inner.x0, inner.y0, inner.x1, inner.y1};
    const bool isFlow = child->ItemType == ItemFlow;
    const bool pinned = !isFlow && child->PinTo != 0 && window != nullptr;
    // Child flows, and every child of a flow nested in a flow, are shifted by their Position. Leaf
    // children of a top-level flow are not, though the shift still counts in the run, so two
    // 100-wide buttons at (4, 4) in a row at x 10 land at 10 and 114.
    if (isFlow || nested) {
      p += shiftX;
      q += shiftY;
    }
    // Pinned items are placed from the window's padded content origin, ignoring the flow's, and
    // are clipped to the window's main rectangle.
    if (pinned) {
      const float ws = window->scale(), pad = ws * (window->Padding + window->BorderPad);
      p = ws * window->Position.X + pad - window->Scroll.X + shiftX;
      q = ws * window->Position.Y + ws * window->TitleHeight + pad - window->Scroll.Y + shiftY;
      childClip = getMainRect(window);
    }
    const rect r = intersectRect({p, q, p + cs.X, q + cs.Y}, {inner.x0, inner.y0, inner.x1, inner.y1});
    if (r.X0 >= r.X1 || r.Y0 >= r.Y1) {
      child->DrawRect = {r.X0 + ox, r.Y0 + oy, r.X1 + ox, r.Y1 + oy};
    } else if (isFlow) {
      drawFlows(child, window, flow, target, dropdowns, p, q, ox, oy, childClip.X0, childClip.Y0, childClip.X1,
                childClip.Y1);
    } else {
      drawItem(child, flow, target, dropdowns, p, q, ox, oy, childClip.X0, childClip.Y0, childClip.X1, childClip.Y1);
    }
    if (flow->FlowType == FlowRow) cx += cs.X + shiftX;
    if (flow->FlowType == FlowColumn) cy += cs.Y + shiftY;
  }

  // Scroll bar and marks.
  if (flow->Scrollable) {
    if (flow->FlowType == FlowColumn && h < content.Y) {
      const scrollThumb t = placeScrollThumb(h, content.Y, flow->Scroll.Y, u);
      if (!flow->ScrollMarks.empty()) {
        const Color mark =
            hsvaToRGBA(ctx().accentHSVA[0], ctx().accentHSVA[1], ctx().accentHSVA[2], ctx().accentHSVA[3]);
        for (float m : flow->ScrollMarks) {
          // Marks are fractions of the flow's height, drawn in the accent colour. Marks outside 0
          // to 1 are skipped, and the thumb is drawn over them.
          if (m >= 0 && m <= 1) drawFilledRect(sub, mark, false, vx1 - 2 * b, vy0 + m * h, 2 * b, u);
        }
      }
      drawFilledRect(sub, scrollThumbColor, false, vx1 - 2 * b, vy0 + t.offset, 2 * b, t.length);
    } else if (flow->FlowType == FlowRow && w < content.X) {
      const scrollThumb t = placeScrollThumb(w, content.X, flow->Scroll.X, u);
      drawFilledRect(sub, scrollThumbColor, false, vx0 + t.offset, vy1 - 2 * b, t.length, 2 * b);
    }
  }
  // The outline is drawn after the children so that it lies over them, and a zero colour falls
  // back to the style's.
  if (l > 0) {
    Color c = flow->OutlineColor;
    if (c.isZero() && style) c = style->OutlineColor;
    drawInsideRectBorder(sub, libraryColor(c), x, y, w, h, l);
  }
  if (ctx().debugOutlines) drawDebugMarks(flow, sub, vx0, vy0, vx1, vy1);
  if (ctx().showRenderCounts) printRenderCount(target, flow->RenderCount, saturateInt(vx0), saturateInt(vy0));
  flow->DrawRect = {vx0 + ox, vy0 + oy, vx1 + ox, vy1 + oy};
}

}  // namespace vorn
