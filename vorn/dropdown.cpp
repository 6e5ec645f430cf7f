// Dropdown lists and context menus under the pointer: opening, hover preview, choosing,
// wheel scrolling and closing. A context menu is an open dropdown item with
// `contextMenu` set, kept in `overlays`; its list starts at its DrawRect origin.
//
// Index: the list under the pointer · dropdowns · context menus.

#include <algorithm>
#include <cmath>

#include "vorn/internal.h"

namespace vorn {

namespace {

// Pixels one wheel notch moves a list. scrollList subtracts dy times this, so a notch of dy = -1
// scrolls the list down by 16.
constexpr float wheelStep = 16;

// A list is placed from its own DrawRect origin. dropdownMenuLayout then puts a dropdown's list
// under the box and a context menu's list at that point.
dropdownLayout layoutOf(itemData* item) { return dropdownMenuLayout(item, item->DrawRect.X0, item->DrawRect.Y0); }

// Calls visit(item) for every visible item in the trees: each item, then its active tab
// page's items, then its own children. `skip` also leaves out an item with its subtree.
// Stops and answers true when visit does.
template <class Skip, class Visit>
bool findVisible(const std::vector<ItemRef>& items, Skip&& skip, Visit&& visit) {
  // Iterates a copy, so callbacks that add or remove items during the walk do not disturb the
  // loop.
  for (const auto& item : std::vector<ItemRef>(items)) {
    if (!item || item->Invisible || skip(*item)) continue;
    if (visit(item.get())) return true;
    // Only the active tab page is searched, so dropdowns on hidden pages are never hit by the
    // pointer. closeDropdowns, by contrast, walks every page.
    if (itemData* page = activeTabPage(*item); page != nullptr && findVisible(page->Contents, skip, visit)) return true;
    if (findVisible(item->Contents, skip, visit)) return true;
  }
  return false;
}

constexpr auto skipNone = [](const itemData&) { return false; };

// Scrolls an open list by the wheel; whether its scroll changed.
bool scrollList(itemData* item, float dy) {
  // With 10 options of 20 and 4 rows shown, maxScroll = 200 - 80 = 120. A wheel-down notch (dy =
  // -1) adds 16, clamped to [0, 120].
  const dropdownLayout l = layoutOf(item);
  const float maxScroll =
      std::max(0.0f, static_cast<float>(item->Options.size()) * l.rowHeight - (l.bounds.Y1 - l.bounds.Y0));
  const float before = item->Scroll.Y;
  item->Scroll.Y = std::clamp(item->Scroll.Y - dy * wheelStep, 0.0f, maxScroll);
  // Callers mark something dirty only when the scroll actually moved.
  return item->Scroll.Y != before;
}

}  // namespace

// ---- the list under the pointer -------------------------------------------------------

bool dropdownListContains(itemData* item, point p) { return item->Open && layoutOf(item).bounds.containsPoint(p); }

// Row = trunc((p.Y - top + Scroll.Y) / rowHeight). For a list at 704 with rows of 24, p.Y = 740
// gives 36 / 24 = 1.5, so row 1. The answer is -1 for a non-positive or NaN row height, or for a
// point past the last option.
std::int64_t dropdownRowAt(itemData* item, const dropdownLayout& layout, point p) {
  if (!(layout.rowHeight > 0)) return -1;
  const float r = std::trunc((p.Y - layout.bounds.Y0 + item->Scroll.Y) / layout.rowHeight);
  if (!(r >= 0) || r >= static_cast<float>(item->Options.size())) return -1;
  return static_cast<std::int64_t>(r);
}

bool dropdownOpenContains(const std::vector<ItemRef>& items, point p) {
  return findVisible(items, skipNone,
                     [&](itemData* item) { return item->ItemType == ItemDropdown && dropdownListContains(item, p); });
}

// Finds the first visible open dropdown whose box, not its list, holds p. Returns null when there
// is none.
itemData* openDropdownBoxAt(const std::vector<ItemRef>& items, point p) {
  itemData* found = nullptr;
  findVisible(items, skipNone, [&](itemData* item) {
    if (item->ItemType != ItemDropdown || !item->Open || !item->DrawRect.containsPoint(p)) return false;
    found = item;
    return true;
  });
  return found;
}

bool clickOpenDropdown(const std::vector<ItemRef>& items, bool pressed, point p) {
  itemData* found = nullptr;
  findVisible(items, skipNone, [&](itemData* item) {
    if (item->ItemType != ItemDropdown || !dropdownListContains(item, p)) return false;
    found = item;
    return true;
  });
  if (found == nullptr) return false;
  // Holds a reference, so the item outlives clickItem even if a callback removes it from its tree.
  const ItemRef keep = found->shared_from_this();
  clickItem(found, pressed, p);
  return true;
}

// ---- dropdowns ------------------------------------------------------------------------

void clearDropdownHover(itemData* item) {
  // An open list keeps its cached layout, so its placement holds while the pointer leaves it. A
  // closed one drops the cache so the next opening lays out afresh.
  if (!item->Open) item->dropdownLayout = nullptr;
  if (item->HoverIndex == -1) return;
  item->HoverIndex = -1;
  markDirty(item);
  // Once the hover is cleared, the preview callback gets the chosen entry back. It runs from a
  // local copy, so the callback may reset OnHover while running.
  if (const auto onHover = item->OnHover) onHover(item->Selected);
}

// Unlike findVisible, this walks every tab page and ignores Invisible. So it closes lists that the
// pointer could not reach.
void closeDropdowns(const std::vector<ItemRef>& items) {
  for (const auto& item : std::vector<ItemRef>(items)) {
    if (!item) continue;
    if (item->ItemType == ItemDropdown && item->Open) {
      item->Open = false;
      clearDropdownHover(item.get());
      markDirty(item.get());
    }
    for (const auto& page : std::vector<ItemRef>(item->Tabs)) {
      if (page) closeDropdowns(page->Contents);
    }
    closeDropdowns(item->Contents);
  }
}

// Disabled items and their subtrees are skipped, and dx is unused. Any list under the pointer
// takes the wheel, even at its limit, so the window beneath does not scroll.
bool scrollDropdown(const std::vector<ItemRef>& items, point p, float dx, float dy) {
  itemData* found = nullptr;
  findVisible(
      items, [](const itemData& item) { return item.Disabled; },
      [&](itemData* item) {
        if (item->ItemType != ItemDropdown || !dropdownListContains(item, p)) return false;
        found = item;
        return true;
      });
  if (found == nullptr) return false;
  if (scrollList(found, dy)) {
    if (const auto w = found->ParentWindow.lock()) markDirty(w.get());
  }
  return true;
}

void pressDropdown(itemData* item, point p) {
  // A press on the box of an open list has closed it already (the press closes every
  // dropdown whose list it misses); it must not open it again.
  if (item == ctx().pressClosedDropdown.get()) return;
  // Opening drops any stale layout and hover, so the list is placed from the box's current
  // position.
  if (!item->Open) {
    item->Open = true;
    item->dropdownLayout = nullptr;
    item->HoverIndex = -1;
    markDirty(item);
    return;
  }
  const dropdownLayout l = layoutOf(item);
  if (l.bounds.containsPoint(p)) {
    const std::int64_t r = dropdownRowAt(item, l, p);
    // A press in the list below its last option does nothing and leaves it open.
    if (r < 0) return;
    // The state is set and the list closed before the event and OnSelect run, so handlers see the
    // new choice. clearDropdownHover, now seeing Open false, then drops the cached layout.
    item->Selected = r;
    item->Open = false;
    markDirty(item);
    Emit(item->Handler.get(), UIEvent{.Item = item->weak_from_this(), .Type = EventDropdownSelected, .Index = r});
    if (const auto onSelect = item->OnSelect) onSelect(r);
    clearDropdownHover(item);
    return;
  }
  item->Open = false;
  clearDropdownHover(item);
  markDirty(item);
}

void hoverDropdown(itemData* item, point p) {
  const dropdownLayout l = layoutOf(item);
  if (!l.bounds.containsPoint(p)) {
    clearDropdownHover(item);
    return;
  }
  const std::int64_t r = dropdownRowAt(item, l, p);
  // Repeats over the same row call nothing, so OnHover fires once per new row.
  if (r < 0 || r == item->HoverIndex) return;
  item->HoverIndex = r;
  markDirty(item);
  if (const auto onHover = item->OnHover) onHover(r);
}

// ---- context menus --------------------------------------------------------------------

bool handleContextMenus(bool pressed, point p) {
  bool taken = false;
  // Iterates a copy because choosing clears ctx().overlays mid-loop.
  for (const auto& menu : std::vector<ItemRef>(ctx().overlays)) {
    if (!menu || !menu->Open) continue;
    const dropdownLayout l = layoutOf(menu.get());
    if (l.bounds.containsPoint(p)) {
      const std::int64_t r = dropdownRowAt(menu.get(), l, p);
      // Rows below HeaderCount are headings. A press there neither chooses nor closes, a move only
      // clears the hover without a preview call, and the remaining menus are not looked at.
      if (r >= 0 && r < menu->HeaderCount) {
        // A heading: nothing to choose or preview.
        if (!pressed && menu->HoverIndex != -1) {
          menu->HoverIndex = -1;
          markDirty(menu.get());
        }
        return true;
      }
      // A choice closes every context menu, not just this one. Unlike pressDropdown, no UIEvent is
      // emitted, only OnSelect.
      if (r >= 0 && pressed) {
        menu->Selected = r;
        menu->Open = false;
        ctx().overlays.clear();
        if (const auto onSelect = menu->OnSelect) onSelect(r);
      } else if (r >= 0 && r != menu->HoverIndex) {
        menu->HoverIndex = r;
        markDirty(menu.get());
        if (const auto onHover = menu->OnHover) onHover(r);
      }
      // A press or move anywhere in the list is taken, even below the last row.
      taken = true;
    } else if (!pressed && menu->HoverIndex != -1) {
      menu->HoverIndex = -1;
      markDirty(menu.get());
      if (const auto onHover = menu->OnHover) onHover(menu->Selected);
    }
  }
  return taken;
}

bool contextMenuContainsAnywhere(point p) {
  return std::any_of(ctx().overlays.begin(), ctx().overlays.end(),
                     [&](const ItemRef& m) { return m && dropdownListContains(m.get(), p); });
}

// Menus are tried in overlay order. The first whose open list holds p takes the wheel, even when
// already at its limit.
bool scrollContextMenus(point p, float dx, float dy) {
  for (const auto& menu : std::vector<ItemRef>(ctx().overlays)) {
    if (!menu || !dropdownListContains(menu.get(), p)) continue;
    if (scrollList(menu.get(), dy)) markDirty(menu.get());
    return true;
  }
  return false;
}

void dismissContextMenusOutside(point p) {
  std::erase_if(ctx().overlays, [&](const ItemRef& menu) {
    // Menus without a hoverDismissRect stay until a press or choice removes them.
    if (!menu || !menu->hoverDismissRect) return false;
    // A menu stays while p is in its list or in its dismiss rectangle. Otherwise it is closed and
    // erased.
    if (layoutOf(menu.get()).bounds.containsPoint(p) || menu->hoverDismissRect->containsPoint(p)) return false;
    menu->Open = false;
    return true;
  });
}

// Drops every menu from overlays. Their Open flags are left as they are.
void CloseContextMenus() { ctx().overlays.clear(); }

}  // namespace vorn
