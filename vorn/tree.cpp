// Item trees: the edits that build and change them, and the three things kept true after
// every edit (each item knows its theme, parent and window; flows are laid out for their
// size; a window knows whether it shows an indeterminate progress bar), repaint requests,
// hidden-state resets and the template lookup.
//
// Index: adopting · edits on items · edits on windows · public forwarders · text and image ·
// dirty marks · parent window and indeterminate flag · hidden state · predicates · looks.

#include <algorithm>
#include <chrono>

#include "engine/image.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

// Gives the child the container's theme when it has none and the container's window on
// its whole subtree.
void adopt(const ItemRef& child, const std::shared_ptr<Theme>& theme, const std::weak_ptr<windowData>& window) {
  // The child keeps a theme it already has, which is how a private theme survives adoption; the
  // window, by contrast, is always set on its whole subtree.
  if (!child->Theme) child->Theme = theme;
  setParentWindow(*child, window);
}

// A parent that is gone makes lock() return null, so an orphaned child never counts as this
// container's.
bool isParent(const itemData& child, const itemData& container) {
  return child.Parent.lock().get() == &container;
}

// Detaches an item taken out of a container: no parent (when it was this one), no window.
void detach(const ItemRef& item, const itemData* container) {
  // Parent is cleared only when it still points at this container, so an item already moved
  // elsewhere keeps its new parent; the window is always cleared, on the whole subtree.
  if (!item) return;
  if (container != nullptr && isParent(*item, *container)) item->Parent.reset();
  setParentWindow(*item, {});
}

bool isFlow(const itemData& item) { return item.ItemType == ItemFlow; }

// The container is resized to its own size, which lays all its children out again.
void layoutAfterEdit(itemData& container) {
  const point size = container.GetSize();
  resizeFlow(&container, size.X, size.Y);
}

// Rescans the indeterminate flag of the container's window and marks it dirty.
void touchWindow(itemData& container) {
  if (auto w = container.ParentWindow.lock()) {
    updateHasIndeterminate(*w);
    markDirty(w.get());
  }
}

// Negative indexes go to the front and indexes past the end to the end: index 7 with three items
// gives 3, an append. The cast to uint64_t avoids a signed and unsigned comparison.
std::size_t clampIndex(std::int64_t index, std::size_t size) {
  if (index < 0) return 0;
  return static_cast<std::uint64_t>(index) > size ? size : static_cast<std::size_t>(index);
}

}  // namespace

// ---- edits on items -------------------------------------------------------------------

void addItemTo(itemData& c, const ItemRef& child) {
  if (!child) return;
  child->Parent = c.weak_from_this();
  // Only the indeterminate flag is rescanned here; unlike appendItems, no dirty mark is sent to
  // the window.
  adopt(child, c.Theme, c.ParentWindow);
  c.Contents.push_back(child);
  if (isFlow(c)) layoutAfterEdit(c);
  if (auto w = c.ParentWindow.lock()) updateHasIndeterminate(*w);
}

void appendItems(itemData& c, const std::vector<ItemRef>& children) {
  // An empty list returns before touchWindow, so nothing is marked dirty.
  if (children.empty()) return;
  for (const auto& child : children) {
    // Null entries are skipped and never stored.
    if (!child) continue;
    child->Parent = c.weak_from_this();
    adopt(child, c.Theme, c.ParentWindow);
    c.Contents.push_back(child);
  }
  if (isFlow(c)) layoutAfterEdit(c);
  touchWindow(c);
}

void prependItemTo(itemData& c, const ItemRef& child) {
  if (!child) return;
  child->Parent = c.weak_from_this();
  adopt(child, c.Theme, c.ParentWindow);
  c.Contents.insert(c.Contents.begin(), child);
  if (isFlow(c)) layoutAfterEdit(c);
  if (auto w = c.ParentWindow.lock()) updateHasIndeterminate(*w);
}

void insertItem(itemData& c, std::int64_t index, const ItemRef& child) {
  if (!child) return;
  child->Parent = c.weak_from_this();
  adopt(child, c.Theme, c.ParentWindow);
  c.Contents.insert(c.Contents.begin() + static_cast<std::ptrdiff_t>(clampIndex(index, c.Contents.size())), child);
  // Only the new child is laid out, not the whole container as add and prepend do.
  if (isFlow(c)) {
    // The new child is laid out against its container's size.
    const point size = c.GetSize();
    resizeFlow(child.get(), size.X, size.Y);
  }
  touchWindow(c);
}

void removeItem(itemData& c, const ItemRef& child) {
  if (!child) return;
  // A child not found is still passed to detach, which clears its window but keeps a parent that
  // belongs to another container.
  if (const auto it = std::find(c.Contents.begin(), c.Contents.end(), child); it != c.Contents.end()) {
    c.Contents.erase(it);
  }
  detach(child, &c);
  if (isFlow(c)) layoutAfterEdit(c);
  touchWindow(c);
}

void replaceItem(itemData& c, std::int64_t index, const ItemRef& child) {
  // Unlike insertItem there is no clamping: index 3 with three items, a negative index or a null
  // child changes nothing.
  if (!child || index < 0 || static_cast<std::uint64_t>(index) >= c.Contents.size()) return;
  const ItemRef old = c.Contents[static_cast<std::size_t>(index)];
  c.Contents[static_cast<std::size_t>(index)] = child;
  // Replacing an item with itself skips detach, so it keeps its parent and window.
  if (old != child) detach(old, &c);
  child->Parent = c.weak_from_this();
  adopt(child, c.Theme, c.ParentWindow);
  if (isFlow(c)) {
    const point size = c.GetSize();
    resizeFlow(child.get(), size.X, size.Y);
  }
  touchWindow(c);
}

void setItems(itemData& c, const std::vector<ItemRef>& items) {
  for (const auto& old : c.Contents) {
    // The isParent test keeps detach from clearing the window of an item now owned by another
    // container; an item that is in both the old and new lists is detached here and adopted again
    // below.
    if (old && isParent(*old, c)) detach(old, &c);
  }
  // items are stored as given, nulls included; the loop below skips them.
  c.Contents = items;
  for (const auto& child : c.Contents) {
    if (!child) continue;
    child->Parent = c.weak_from_this();
    adopt(child, c.Theme, c.ParentWindow);
  }
  if (isFlow(c)) layoutAfterEdit(c);
  touchWindow(c);
}

// ---- edits on windows -----------------------------------------------------------------

void addItemTo(windowData& w, const ItemRef& child) {
  if (!child) return;
  // Window children get the window as their window but no Parent, since a window is not an
  // itemData.
  adopt(child, w.Theme, w.weak_from_this());
  w.Contents.push_back(child);
  updateHasIndeterminate(w);
  const float s = w.scale();
  // Children are laid out at the window size times the scale: 320 by 240 at uiScale 2 gives 640 by
  // 480.
  resizeFlow(child.get(), w.Size.X * s, w.Size.Y * s);
  markDirty(&w);
}

void prependItemTo(windowData& w, const ItemRef& child) {
  if (!child) return;
  adopt(child, w.Theme, w.weak_from_this());
  w.Contents.insert(w.Contents.begin(), child);
  updateHasIndeterminate(w);
  const float s = w.scale();
  resizeFlow(child.get(), w.Size.X * s, w.Size.Y * s);
  markDirty(&w);
}

void insertItem(windowData& w, std::int64_t index, const ItemRef& child) {
  if (!child) return;
  adopt(child, w.Theme, w.weak_from_this());
  // Inserting into a window does not lay out the new child, unlike add and prepend.
  w.Contents.insert(w.Contents.begin() + static_cast<std::ptrdiff_t>(clampIndex(index, w.Contents.size())), child);
  updateHasIndeterminate(w);
  markDirty(&w);
}

void removeItem(windowData& w, const ItemRef& child) {
  if (!child) return;
  if (const auto it = std::find(w.Contents.begin(), w.Contents.end(), child); it != w.Contents.end()) {
    w.Contents.erase(it);
  }
  // With a null container, detach never touches Parent and only clears the window on the subtree.
  detach(child, nullptr);
  updateHasIndeterminate(w);
  markDirty(&w);
}

void replaceItem(windowData& w, std::int64_t index, const ItemRef& child) {
  if (!child || index < 0 || static_cast<std::uint64_t>(index) >= w.Contents.size()) return;
  const ItemRef old = w.Contents[static_cast<std::size_t>(index)];
  w.Contents[static_cast<std::size_t>(index)] = child;
  if (old != child) detach(old, nullptr);
  adopt(child, w.Theme, w.weak_from_this());
  updateHasIndeterminate(w);
  markDirty(&w);
}

// ---- public forwarders ----------------------------------------------------------------

void windowData::AddItem(const ItemRef& item) { addItemTo(*this, item); }
void windowData::PrependItem(const ItemRef& item) { prependItemTo(*this, item); }
void windowData::InsertItem(std::int64_t index, const ItemRef& item) { insertItem(*this, index, item); }
void windowData::RemoveItem(const ItemRef& item) { removeItem(*this, item); }
void windowData::ReplaceItem(std::int64_t index, const ItemRef& item) { replaceItem(*this, index, item); }

void itemData::AddItem(const ItemRef& item) { addItemTo(*this, item); }
void itemData::PrependItem(const ItemRef& item) { prependItemTo(*this, item); }
void itemData::InsertItem(std::int64_t index, const ItemRef& item) { insertItem(*this, index, item); }
void itemData::RemoveItem(const ItemRef& item) { removeItem(*this, item); }
void itemData::ReplaceItem(std::int64_t index, const ItemRef& item) { replaceItem(*this, index, item); }
void itemData::SetItems(const std::vector<ItemRef>& items) { setItems(*this, items); }
void itemData::UpdateText(std::string_view text) { updateText(*this, text); }

// NoScale pins a window at scale 1 whatever uiScale is.
float windowData::scale() const { return NoScale ? 1.0f : ctx().uiScale; }

// The position is scaled by uiScale directly and does not look at any window's NoScale.
point itemData::GetPos() const { return {Position.X * ctx().uiScale, Position.Y * ctx().uiScale}; }

// ---- text and image -------------------------------------------------------------------

void updateText(itemData& item, std::string_view text) {
  // Setting the same text returns at once, so no repaint is requested.
  if (item.Text == text) return;
  item.Text = std::string(text);
  // The tooltip size fields are zeroed along with each text change.
  item.tooltipW = item.tooltipH = 0;
  markDirty(&item);
}

void itemData::UpdateImage(const ImageRef& image) {
  Image = image;
  // A null image clears Image but keeps Size; otherwise Size becomes the image's pixel size.
  if (image) {
    const point size{static_cast<float>(image->width()), static_cast<float>(image->height())};
    if (size != Size) Size = size;
  }
  markDirty(this);
}

void itemData::SetButtonColors(vorn::Color normal, vorn::Color hover) {
  // The override lives on the item; themeStyle builds a copied Button look from it.
  buttonColors = std::make_shared<buttonColorOverride>(buttonColorOverride{normal, hover});
  markDirty(this);
}

// ---- dirty marks ----------------------------------------------------------------------

void markDirty(windowData* w) {
  if (w == nullptr) return;
  const Time now = std::chrono::steady_clock::now();
  // repaintRequested holds the time of the first request since it was last cleared, so later
  // requests don't move it.
  if (w->repaintRequested == Time{}) w->repaintRequested = now;
  // When a window has a refresh interval and refreshed too recently, the request is held as
  // refreshPending instead: with a 100 ms interval and the last refresh 40 ms ago, Dirty stays
  // unset.
  if (w->refreshInterval > Duration::zero() && w->Render && w->lastRefresh != Time{} &&
      now - w->lastRefresh < w->refreshInterval) {
    w->refreshPending = true;
    return;
  }
  w->Dirty = true;
}

void markDirty(itemData* item) {
  // Flows are never marked and do not reach their window; only the items inside them do.
  if (item == nullptr || item->ItemType == ItemFlow) return;
  item->Dirty = true;
  if (auto w = item->ParentWindow.lock()) {
    markDirty(w.get());
    // The first reason set stays until cleared, so a window marked for another reason keeps that
    // one.
    if (w->repaintReason.empty()) w->repaintReason = "item";
  }
}

void markItemTreeDirty(itemData* item) {
  if (item == nullptr) return;
  markDirty(item);
  for (const auto& c : item->Contents) markItemTreeDirty(c.get());
  for (const auto& t : item->Tabs) markItemTreeDirty(t.get());
}

void markAllDirty() {
  for (const auto& w : std::vector<WindowRef>(ctx().windows)) {
    markDirty(w.get());
    for (const auto& item : w->Contents) markItemTreeDirty(item.get());
  }
}

// ---- parent window and indeterminate flag ---------------------------------------------

void setParentWindow(itemData& item, const std::weak_ptr<windowData>& w) {
  item.ParentWindow = w;
  for (const auto& c : item.Contents) {
    if (c) setParentWindow(*c, w);
  }
  for (const auto& t : item.Tabs) {
    if (t) setParentWindow(*t, w);
  }
}

// The shown tab page of a flow with tabs (an out-of-range ActiveTab reset to 0), or none.
itemData* activeTabPage(itemData& flow) {
  if (flow.Tabs.empty()) return nullptr;
  // A query with a side effect: an ActiveTab out of range is reset, so ActiveTab 5 with two tabs
  // becomes 0 and page 0 is returned.
  if (flow.ActiveTab < 0 || static_cast<std::uint64_t>(flow.ActiveTab) >= flow.Tabs.size()) flow.ActiveTab = 0;
  return flow.Tabs[static_cast<std::size_t>(flow.ActiveTab)].get();
}

bool itemsHaveIndeterminate(const std::vector<ItemRef>& items) {
  for (const auto& item : items) {
    if (!item) continue;
    if (item->ItemType == ItemProgress && item->Indeterminate) return true;
    // Only the shown tab page is searched, so a bar spinning on a hidden page does not set the
    // flag; Contents are always searched.
    if (itemData* page = activeTabPage(*item); page != nullptr && itemsHaveIndeterminate(page->Contents)) return true;
    if (itemsHaveIndeterminate(item->Contents)) return true;
  }
  return false;
}

void updateHasIndeterminate(windowData& w) { w.HasIndeterminate = itemsHaveIndeterminate(w.Contents); }

void updateItemTooltipTree(itemData* item) {
  if (item == nullptr) return;
  updateTooltipBounds(item);
  // The loops run over copies of Contents and Tabs rather than the live vectors.
  for (const auto& c : std::vector<ItemRef>(item->Contents)) updateItemTooltipTree(c.get());
  for (const auto& t : std::vector<ItemRef>(item->Tabs)) updateItemTooltipTree(t.get());
}

void updateAllTooltipBounds() {
  for (const auto& w : std::vector<WindowRef>(ctx().windows)) {
    for (const auto& item : std::vector<ItemRef>(w->Contents)) updateItemTooltipTree(item.get());
  }
}

// ---- hidden state ---------------------------------------------------------------------

void clearHiddenState(itemData* item) {
  if (item == nullptr) return;
  item->DrawRect = {};
  item->Hovered = item->Focused = false;
  if (item->ItemType == ItemDropdown) item->Open = false;
  // Each global pointer is cleared only when it points at this item, so state held by other items
  // stays.
  if (ctx().focusedItem.get() == item) ctx().focusedItem = nullptr;
  if (ctx().pressedItem.get() == item) ctx().pressedItem = nullptr;
  if (ctx().hoveredItem.get() == item) ctx().hoveredItem = nullptr;
  if (ctx().selectionItem.get() == item) ctx().selectionItem = nullptr;
  // The drag container, window and part are reset together, so they stay consistent with one
  // another.
  if (ctx().dragContainer.get() == item) {
    ctx().dragContainer = nullptr;
    ctx().dragWindow = nullptr;
    ctx().dragPart = PartNone;
  }
  for (const auto& c : item->Contents) clearHiddenState(c.get());
  for (const auto& t : item->Tabs) clearHiddenState(t.get());
}

// ---- predicates -----------------------------------------------------------------------

bool isInvisible(const itemData* item) {
  // Each parent is held by a shared_ptr while it is read, so the raw pointer p cannot outlive it.
  std::shared_ptr<const itemData> keep;  // keeps each parent alive while it is looked at
  for (const itemData* p = item; p != nullptr;) {
    // An item counts as invisible when it or any ancestor is marked Invisible.
    if (p->Invisible) return true;
    keep = p->Parent.lock();
    p = keep.get();
  }
  return false;
}

bool itemAcceptsTextEditing(const itemData* item) {
  // Inputs always take text, text items only when EditableText is set, and disabled items never.
  return item != nullptr && !item->Disabled &&
         (item->ItemType == ItemInput || (item->ItemType == ItemText && item->EditableText));
}

bool itemHandlesTextEditing(const itemData* item) {
  return itemAcceptsTextEditing(item) && !item->ExternalTextEditing;
}

// ---- looks ----------------------------------------------------------------------------

std::shared_ptr<const itemData> themeStyle(const itemData* item) {
  if (item == nullptr) return nullptr;
  // An item without a theme of its own uses the current theme; with neither there is no look.
  const std::shared_ptr<Theme> theme = item->Theme ? item->Theme : ctx().currentTheme;
  if (!theme) return nullptr;
  // The aliasing shared_ptr shares ownership of the whole theme while pointing at one template, so
  // the look stays valid as long as it is held.
  auto slot = [&](const itemData& t) { return std::shared_ptr<const itemData>(theme, &t); };
  switch (item->ItemType) {
    case ItemText: return slot(theme->Text);
    case ItemButton:
      if (item->buttonColors) {
        // The override builds a fresh copy of the Button template in which the hover colour is
        // also used as the click colour.
        auto look = std::make_shared<itemData>(theme->Button);
        look->Color = item->buttonColors->normal;
        look->HoverColor = look->ClickColor = item->buttonColors->hover;
        return look;
      }
      return slot(theme->Button);
    case ItemCheckbox: return slot(theme->Checkbox);
    case ItemRadio: return slot(theme->Radio);
    case ItemInput: return slot(theme->Input);
    case ItemSlider: return slot(theme->Slider);
    case ItemDropdown: return slot(theme->Dropdown);
    case ItemProgress: return slot(theme->Progress);
    // A flow has a look only when it has tabs, and that look is the Tab template.
    case ItemFlow: return item->Tabs.empty() ? nullptr : slot(theme->Tab);
    default: return nullptr;
  }
}

Color disabledTextColor(const itemData& look) {
  // A zero DisabledTextColor means unset, and the disabled fill colour is used for text instead.
  return look.DisabledTextColor.isZero() ? look.DisabledColor : look.DisabledTextColor;
}

std::shared_ptr<const itemData> disabledStyle(const std::shared_ptr<const itemData>& look) {
  if (!look) return nullptr;
  auto d = std::make_shared<itemData>(*look);
  // All five colour fields of the copy take DisabledColor, so hover, click, outline and selection
  // look the same as the body.
  d->Color = d->HoverColor = d->ClickColor = d->OutlineColor = d->SelectedColor = look->DisabledColor;
  d->TextColor = disabledTextColor(*look);
  return d;
}

const windowData& windowTemplate(const windowData* w) {
  // Fallback order: the window's own theme, then the current theme, then baseTheme, which is
  // dereferenced and must be set whenever neither of the others exists.
  if (w != nullptr && w->Theme) return w->Theme->Window;
  if (ctx().currentTheme) return ctx().currentTheme->Window;
  return ctx().baseTheme->Window;
}

}  // namespace vorn
