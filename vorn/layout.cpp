// Measurement and flow layout: the size of every item kind (`GetSize`), the bounds and
// content sizes of item trees and windows, the layout pass that sizes flows for the space
// their parent offers, auto-sized windows, and the tab strip of a tabbed flow.
//
// Sizes are handed around in screen pixels and stored unscaled: item sizes use uiScale,
// child positions the scale of the item's window.

#include <algorithm>
#include <cmath>

#include "engine/image.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// The scale of the item's window (uiScale without one).
float positionScale(const itemData& item) {
  if (const auto w = item.ParentWindow.lock()) return w->scale();
  return ctx().uiScale;
}

float ceilf32(double x) { return static_cast<float>(std::ceil(x)); }

// Font size of a text item: its own, else its template's, else 12.
float textFontSize(const itemData& item, const itemData* look) {
  if (item.FontSize > 0) return item.FontSize;
  if (look != nullptr && look->FontSize > 0) return look->FontSize;
  return 12;
}

bool showsTooltipMarkers(const itemData& item) {
  const auto w = item.ParentWindow.lock();
  return w && w->ShowTooltipIndicators;
}

// The measured size; a template is measured without consulting a template again (a
// template of unset size would otherwise measure itself for ever).
point measure(itemData* item, bool useTemplate) {
  if (item->Invisible) return {};
  layoutWrappedLabel(item);
  const float u = ctx().uiScale;
  // Stored sizes are unscaled and a side of 0 or less counts as unset; each step below fills only
  // the sides that are still unset.
  float w = item->Size.X * u, h = item->Size.Y * u;
  const auto look = themeStyle(item);
  const float f = textFontSize(*item, look.get());
  auto fill = [&](float fw, float fh) {
    if (w <= 0) w = fw;
    if (h <= 0) h = fh;
  };
  if (w <= 0 || h <= 0) {
    // An image gives its pixel dimensions as they are, without applying uiScale.
    if (item->Image) fill(static_cast<float>(item->Image->width()), static_cast<float>(item->Image->height()));
  }
  if ((w <= 0 || h <= 0) && item->ItemType == ItemText) {
    // The face size is the font size in pixels plus 2, so font size 12 at scale 1 gives face size
    // 14.
    const FacePtr face = textFace(f * u + 2);
    const auto lines = splitLines(item->Text);
    double widest = 0;
    for (const auto line : lines) widest = std::max(widest, face->Advance(line));
    const auto m = face->Metrics();
    const double lineHeight = std::ceil(m.hAscent + m.hDescent + 2);
    // An empty text is as wide as its face size, and n lines are n line heights high; two lines of
    // 16 give 32.
    fill(widest == 0 ? static_cast<float>(face->size) : static_cast<float>(widest),
         static_cast<float>(static_cast<double>(lines.size()) * lineHeight));
  }
  if ((w <= 0 || h <= 0) && item->ItemType == ItemFlow) {
    // A flow with an unset side takes that side from its content.
    const point c = contentBounds(item);
    fill(c.X, c.Y);
  }
  // The template pass runs last and passes false, so a template never consults a template; a
  // template with no size then reaches the 1 by 1 floor below.
  if ((w <= 0 || h <= 0) && useTemplate && ctx().currentTheme && look) {
    const point t = measure(const_cast<itemData*>(look.get()), false);
    fill(t.X, t.Y);
  }
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  // The marker room of 18 scaled pixels is added only when no width is stored, because a stored
  // width already decides the room.
  if (item->ItemType == ItemText && item->Size.X <= 0 && !item->Tooltip.empty() && showsTooltipMarkers(*item)) {
    w += 18 * u;
  }
  // Even with a stored width, an unconstrained text widens to its widest line, measured with
  // itemFace; 40 characters of 7 pixels give 280 over a stored 200.
  if (item->ItemType == ItemText && !item->ConstrainToSize) {
    const FacePtr face = itemFace(item, f * u + 2);
    for (const auto line : splitLines(item->Text)) w = std::max(w, ceilf32(face->Advance(line)));
  }
  // ConstrainToSize keeps the stored width only when one is stored; otherwise the button content
  // width is still a floor.
  if (!item->ConstrainToSize || item->Size.X <= 0) w = std::max(w, buttonContentWidth(item));
  // The label line uses the item's own FontSize, without the template fallback, plus the current
  // style's TextPadding: 20 + 12 + 2 + 5 = 39.
  if (!item->Label.empty()) h += item->FontSize * u + 2 + ctx().currentStyle->TextPadding * u;
  return {w, h};
}

// Calls place(child, x, y) for every visible child of a container with its origin relative
// to the container's (below the tab strip for a flow with tabs), in layout order.
template <class Place>
void placeChildren(itemData& item, Place&& place) {
  const std::vector<ItemRef>* children = &item.Contents;
  // A tabbed container lays out only its active page's children, and with no active page nothing
  // is placed.
  if (!item.Tabs.empty()) {
    itemData* page = activeTabPage(item);
    if (page == nullptr) return;
    children = &page->Contents;
  }
  const float s = positionScale(item);
  const bool flow = item.ItemType == ItemFlow;
  float run = 0;
  // The loop walks a copy, so a callback that changes the list cannot invalidate it.
  for (const auto& child : std::vector<ItemRef>(*children)) {
    if (!child || child->Invisible) continue;
    const point p{child->Position.X * s, child->Position.Y * s};
    // In a row, each child's Position.X is a gap placed before it and counted into the running
    // offset: widths 50 and 70 with a gap of 10 on the second put it at 60 and end the run at 130.
    if (flow && item.FlowType == FlowRow) {
      place(*child, p.X + run, p.Y);
      run += p.X + child->GetSize().X;
    } else if (flow && item.FlowType == FlowColumn) {
      place(*child, p.X, p.Y + run);
      run += p.Y + child->GetSize().Y;
    } else {
      // Other containers place each child at its own position, with no running offset.
      place(*child, p.X, p.Y);
    }
  }
}

}  // namespace

point itemData::GetSize() { return measure(this, true); }

rect bounds(itemData* item, float x, float y) {
  if (item == nullptr || item->Invisible) return {};
  const bool flow = item->ItemType == ItemFlow;
  rect r{x, y, x, y};
  float top = 0;
  // Non-flow items and fixed flows span their measured size; a fixed flow stops there, while other
  // items still add in any children.
  if (!flow || item->Fixed) {
    const point size = item->GetSize();
    r = {x, y, x + size.X, y + size.Y};
    if (flow) return r;
  } else if (!item->Tabs.empty()) {
    // A growing tabbed flow starts from its strip, and the page's children are shifted down by the
    // strip height.
    top = tabStripHeight(item);
    r = {x, y, x + tabStripWidth(item), y + top};
  }
  placeChildren(*item, [&](itemData& child, float cx, float cy) { r = unionRect(r, bounds(&child, x + cx, y + top + cy)); });
  return r;
}

point contentBounds(itemData* item) {
  if (item == nullptr || item->Invisible) return {};
  const bool tabs = !item->Tabs.empty();
  const float a = tabs ? tabStripHeight(item) : 0;
  const float stripWidth = tabs ? tabStripWidth(item) : 0;
  // Extents start at 0, so the result is measured from the container's origin.
  float right = 0, bottom = 0;
  bool any = false;
  placeChildren(*item, [&](itemData& child, float cx, float cy) {
    const rect b = bounds(&child, cx, cy);
    right = std::max(right, b.X1);
    bottom = std::max(bottom, b.Y1);
    any = true;
  });
  // With no visible children only the strip counts; otherwise the strip width is a floor and the
  // strip height is added under the children.
  if (!any) return {stripWidth, a};
  return {std::max(right, stripWidth), bottom + a};
}

point contentBounds(windowData* w) {
  const float s = w->scale();
  // Items sit below the title bar, and the title height is taken off at the end, so the result
  // covers the content area only.
  const float t = w->TitleHeight * s;
  float right = 0, bottom = 0;
  bool any = false;
  for (const auto& item : std::vector<ItemRef>(w->Contents)) {
    if (!item || item->Invisible) continue;
    const rect b = bounds(item.get(), item->Position.X * s, t + item->Position.Y * s);
    // The first item sets the extents outright, so unlike the item overload they are not floored
    // at 0.
    right = any ? std::max(right, b.X1) : b.X1;
    bottom = any ? std::max(bottom, b.Y1) : b.Y1;
    any = true;
  }
  if (!any) return {};
  return {right, bottom - t};
}

void resizeFlow(itemData* item, float w, float h) {
  if (item == nullptr) return;
  // A hidden item only drops its hidden state; its stored size is left as it is.
  if (item->Invisible) {
    clearHiddenState(item);
    return;
  }
  const float u = ctx().uiScale;
  const bool flow = item->ItemType == ItemFlow;
  if (flow) {
    const point content = contentBounds(item);
    // A fixed flow keeps its stored size, but a side of 1 or less takes the content's side.
    if (item->Fixed) {
      const point size = item->GetSize();
      w = size.X <= 1 ? content.X : size.X;
      h = size.Y <= 1 ? content.Y : size.Y;
    } else if (!item->Scrollable) {
      w = content.X, h = content.Y;
    }
    // Unless it scrolls or is constrained, a flow never ends up smaller than its content.
    if (!item->Scrollable && !item->ConstrainToSize) {
      w = std::max(w, content.X);
      h = std::max(h, content.Y);
    }
    item->Size = {w / u, h / u};
  }
  // Children are offered this item's measured size, whether or not it is a flow.
  const point size = item->GetSize();
  const std::vector<ItemRef>* children = &item->Contents;
  if (!item->Tabs.empty()) {
    itemData* page = activeTabPage(*item);
    children = page != nullptr ? &page->Contents : nullptr;
  }
  if (children != nullptr) {
    for (const auto& child : std::vector<ItemRef>(*children)) {
      if (child) resizeFlow(child.get(), size.X, size.Y);
    }
  }
  if (!flow) return;
  // The children may have changed size, so the content is measured again; a non-fixed flow then
  // takes the content size, and a fixed flow only grows.
  point content = contentBounds(item);
  if (!item->Scrollable && !item->ConstrainToSize) {
    if (item->Fixed) {
      item->Size.X = std::max(item->Size.X, content.X / u);
      item->Size.Y = std::max(item->Size.Y, content.Y / u);
    } else {
      item->Size = {content.X / u, content.Y / u};
    }
  }
  const float fw = item->Size.X * u, fh = item->Size.Y * u;
  // Scroll is capped at the overflow: content 600 high in a flow 400 high caps it at 200, and
  // content that fits resets it to 0.
  item->Scroll.Y = content.Y <= fh ? 0 : std::min(item->Scroll.Y, content.Y - fh);
  item->Scroll.X = content.X <= fw ? 0 : std::min(item->Scroll.X, content.X - fw);
  if (ctx().flowLayoutHook) ctx().flowLayoutHook(*item);
}

void resizeFlows(windowData* w) {
  const float s = w->scale();
  for (const auto& item : std::vector<ItemRef>(w->Contents)) {
    // Each top-level item is offered the whole window size in pixels, title included.
    if (item) resizeFlow(item.get(), w->Size.X * s, w->Size.Y * s);
  }
}

void updateAutoSize(windowData* w) {
  const float s = w->scale();
  // This covers padding and border on both sides; with padding 4 and border 2 at scale 1, q is 12.
  const float q = 2 * (w->Padding + w->BorderPad) * s;
  const float title = w->TitleHeight * s;
  resizeFlows(w);
  const point c = contentBounds(w);
  // The width never drops below the current width and never exceeds the screen, so a window of 500
  // around content 300 stays 500.
  const float width = std::min(std::max(ceilf32(c.X + q), w->Size.X * s), static_cast<float>(ctx().screenWidth));
  // The height follows the content and may shrink: content 100, title 24 and q 12 give 136.
  const float height = std::min(ceilf32(c.Y + title + q), static_cast<float>(ctx().screenHeight));
  w->Size = {width / s, height / s};
  resizeFlows(w);
  // Laying out for the new size can make the content taller; if it still fits on screen, the
  // window grows once more and is laid out again.
  const float again = ceilf32(contentBounds(w).Y + title + q);
  if (again > height && again <= static_cast<float>(ctx().screenHeight)) {
    w->Size.Y = again / s;
    resizeFlows(w);
  }
  clampToScreen(w);
}

// ---- tab strip ------------------------------------------------------------------------

float tabFontSize(const itemData& flow, const itemData* look) {
  // With neither font size set this returns 0, which makes the tab face size 0 × s + 2 = 2.
  if (flow.FontSize > 0) return flow.FontSize;
  if (look != nullptr && look->FontSize > 0) return look->FontSize;
  return 0;
}

float tabRowHeight(itemData* flow, const itemData* look) {
  const float s = ctx().uiScale;
  const float size = tabFontSize(*flow, look) * s + 2;
  // A row is at least 24 scaled pixels high, or as tall as the tallest page face plus 4.
  float height = 24 * s;
  for (const auto& page : flow->Tabs) {
    const auto m = itemFace(page.get(), size)->Metrics();
    height = std::max(height, ceilf32(m.hAscent + m.hDescent) + 4 * s);
  }
  return height;
}

point measureTabLayout(itemData* flow, const itemData* look, std::vector<rect>* rects) {
  if (flow == nullptr || flow->Tabs.empty()) return {};
  const float s = ctx().uiScale;
  const float rowHeight = tabRowHeight(flow, look);
  // The padding on each side of a name is at least 8 scaled pixels, and larger when the border is
  // wide.
  const float pad = std::max(8 * s, flow->BorderPad * s + 4 * s);
  // Only a fixed flow wraps by width, at its stored width; a limit of 0 means no width limit.
  const float limit = flow->Fixed ? flow->Size.X * s : 0;
  const float size = tabFontSize(*flow, look) * s + 2;
  float x = 0, y = 0, right = 0;
  std::int64_t row = 0, inRow = 0;
  for (std::size_t i = 0; i < flow->Tabs.size(); ++i) {
    const itemData* page = flow->Tabs[i].get();
    const std::string_view name = page != nullptr ? std::string_view(page->Name) : std::string_view();
    // For example, "Inventory" at 7 pixels a letter with a pad of 8 gives 63 + 16 = 79, and an
    // empty name gets the minimum of 40.
    float width = std::max(40 * s, ceilf32(itemFace(page, size)->Advance(name)) + 2 * pad);
    if (flow->TabWidth > 0) width = std::max(width, flow->TabWidth * s);
    // A row breaks when it already holds TabColumns tabs or the next tab would pass the limit; the
    // first tab of a row never breaks, so an over-wide tab still gets a row.
    if (inRow > 0 && ((flow->TabColumns > 0 && inRow >= flow->TabColumns) || (limit > 0 && limit < x + width))) {
      ++row;
      inRow = 0;
      y += rowHeight + 4 * s;
      // Odd rows start TabRowOffset to the right and even rows start at 0.
      x = static_cast<float>(row % 2) * flow->TabRowOffset * s;
    }
    // Rects are written only where the vector has room for them.
    if (rects != nullptr && i < rects->size()) (*rects)[i] = {x, y, x + width, y + rowHeight};
    right = std::max(right, x + width);
    ++inRow;
    x += width + 3 * s;
  }
  // The width is the rightmost tab edge and the height is the bottom of the last row; five tabs in
  // rows of two give 93 by 80.
  return {right, y + rowHeight};
}

std::vector<rect> layoutTabs(itemData* flow, const itemData* look) {
  // The vector holds one rect per tab, or none for a null flow, and measureTabLayout fills them
  // all.
  std::vector<rect> rects(flow != nullptr ? flow->Tabs.size() : 0);
  measureTabLayout(flow, look, &rects);
  return rects;
}

// The strip is measured with the flow's theme template and no rects; a flow without tabs gives 0.
float tabStripWidth(itemData* flow) { return measureTabLayout(flow, themeStyle(flow).get(), nullptr).X; }

float tabStripHeight(itemData* flow) { return measureTabLayout(flow, themeStyle(flow).get(), nullptr).Y; }

}  // namespace vorn
