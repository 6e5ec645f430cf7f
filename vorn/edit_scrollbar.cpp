// The editor's own scroll bars inside a multi-line item: thumb geometry, the hit test, a
// press that pages or grabs the thumb, and the thumb drag.

#include <algorithm>

#include "vorn/edit.h"

namespace vorn {

namespace {

// Counts a rectangle as empty when either side has zero or negative length; the negated
// comparisons also treat a NaN edge as empty.
bool emptyRect(const rect& r) { return !(r.X0 < r.X1) || !(r.Y0 < r.Y1); }

// Along the bar: the coordinate of a point, and a rectangle's start and length.
float along(dragType kind, point p) { return kind == PartScrollVertical ? p.Y : p.X; }
// These helpers read Y for PartScrollVertical and X for any other kind, so one press or drag
// routine serves both bars.
float barStart(dragType kind, const rect& r) { return kind == PartScrollVertical ? r.Y0 : r.X0; }
float barLength(dragType kind, const rect& r) { return kind == PartScrollVertical ? r.Y1 - r.Y0 : r.X1 - r.X0; }
// Returns a reference so that a press can add a page to the scroll and a drag can assign it
// directly.
float& scrollAlong(dragType kind, textEditState& st) { return kind == PartScrollVertical ? st.scroll.Y : st.scroll.X; }

// Builds the bar from the item's drawn area, which is the form the hit test, the press and the
// drag all need.
editBar itemScrollbar(itemData* item, dragType kind) {
  const rect area = editDrawGeometry(item);
  return editScrollbar(item, kind, area.X0, area.Y0, area.X1 - area.X0, area.Y1 - area.Y0);
}

}  // namespace

// ---- scroll bars -----------------------------------------------------------------------------------

editBar editScrollbar(itemData* item, dragType kind, float x, float y, float w, float h) {
  const editScrollView g = editScrollGeometry(item, x, y, w, h);
  const editTextLayout& layout = editLayout(item);
  const textEditState& st = *item->textEdit;
  const bool vertical = kind == PartScrollVertical;
  editBar bar;
  bar.track = vertical ? g.vertical : g.horizontal;
  // No track means no bar of this kind, so a default-built bar is returned.
  if (emptyRect(bar.track)) return {};
  const float content = vertical ? static_cast<float>(layout.lines.size()) * layout.lineHeight : layout.width + 2;
  const float scroll = vertical ? st.scroll.Y : st.scroll.X;
  const float view = vertical ? g.view.Y1 - g.view.Y0 : g.view.X1 - g.view.X0;
  bar.maxScroll = std::max(0.0f, content - view);
  const float length = scrollbarThumbLength(content, view, ctx().uiScale);
  // Maps the clamped scroll onto the room the thumb can travel. For example, 900 / 1800 × (200 −
  // 40) puts the thumb 80 down; with nothing to scroll, the division is skipped.
  const float offset = bar.maxScroll == 0 ? 0 : std::clamp(scroll, 0.0f, bar.maxScroll) / bar.maxScroll * (view - length);
  bar.thumb = bar.track;
  if (vertical) {
    bar.thumb.Y0 = bar.track.Y0 + offset;
    bar.thumb.Y1 = bar.thumb.Y0 + length;
  } else {
    bar.thumb.X0 = bar.track.X0 + offset;
    bar.thumb.X1 = bar.thumb.X0 + length;
  }
  return bar;
}

dragType editScrollbarAt(itemData* item, point p) {
  // Only an enabled multi-line editing item can have its bars hit, and only by a point inside its
  // DrawRect.
  if (item->Disabled || !itemHandlesTextEditing(item) || !item->Multiline || !item->DrawRect.containsPoint(p)) {
    return PartNone;
  }
  // Vertical is tested first, and a bar that has nothing to scroll does not count as hit.
  for (const dragType kind : {PartScrollVertical, PartScrollHorizontal}) {
    const editBar bar = itemScrollbar(item, kind);
    if (bar.maxScroll > 0 && bar.track.containsPoint(p)) return kind;
  }
  return PartNone;
}

void pressEditScrollbar(itemData* item, dragType kind, point p) {
  textEditState& st = editor(item);
  // Turning followCaret off keeps the next layout from scrolling back to the caret, and clearing
  // selecting ends any text-selection drag.
  st.followCaret = false;
  item->selecting = false;
  const editBar bar = itemScrollbar(item, kind);
  const float at = along(kind, p);
  const float thumbStart = barStart(kind, bar.thumb);
  // A press on the thumb starts a drag and remembers how far below the thumb's start it grabbed. A
  // press beside the thumb pages by one track length toward the press; with the thumb at 0..40 on
  // a 200 track, a press at 150 adds 200.
  if (at >= thumbStart && at <= thumbStart + barLength(kind, bar.thumb)) {
    st.scrollDrag = kind;
    st.scrollGrab = at - thumbStart;
  } else {
    const float page = barLength(kind, bar.track);
    scrollAlong(kind, st) += at < thumbStart ? -page : page;
    // Clamping keeps a page past either end within the content.
    clampEditScroll(item, editGeometry(item).view);
  }
  markDirty(item);
}

void dragEditScrollbar(itemData* item, point p) {
  textEditState& st = editor(item);
  if (st.scrollDrag == PartNone) return;
  const dragType kind = st.scrollDrag;
  const editBar bar = itemScrollbar(item, kind);
  // Free is the distance the thumb can travel. If the thumb fills the track (the test also rejects
  // NaN), there is nothing to drag.
  const float free = barLength(kind, bar.track) - barLength(kind, bar.thumb);
  if (!(free > 0)) return;
  // Subtracting the grab offset keeps the grabbed spot under the pointer. For example, grab 10,
  // pointer at 90 and free 160 give a fraction of 0.5, so the scroll becomes 900 of 1800.
  const float fraction = std::clamp((along(kind, p) - barStart(kind, bar.track) - st.scrollGrab) / free, 0.0f, 1.0f);
  scrollAlong(kind, st) = fraction * bar.maxScroll;
  st.followCaret = false;
  markDirty(item);
}

}  // namespace vorn
