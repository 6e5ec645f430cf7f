// The small public surface around the model: the screen size, keyboard focus, the
// title-bar search opener and the alternate-row colour.

#include "vorn/edit_state.h"
#include "vorn/internal.h"

namespace vorn {

// Stores the new screen size, then shrinks any window whose scaled size overflows it. The new size
// is divided by uiScale unless NoScale is set: width 800 at uiScale 2 gives Size.X 400.
void SetScreenSize(std::int64_t width, std::int64_t height) {
  ctx().screenWidth = width;
  ctx().screenHeight = height;
  bool changed = false;
  // A copy: OnResize callbacks may add or remove windows.
  for (const auto& w : std::vector<WindowRef>(ctx().windows)) {
    const float s = w->scale();
    bool shrunk = false;
    if (w->Size.X * s > static_cast<float>(width)) {
      w->Size.X = w->NoScale ? static_cast<float>(width) : static_cast<float>(width) / ctx().uiScale;
      shrunk = true;
    }
    if (w->Size.Y * s > static_cast<float>(height)) {
      w->Size.Y = w->NoScale ? static_cast<float>(height) : static_cast<float>(height) / ctx().uiScale;
      shrunk = true;
    }
    // Auto-sized windows recompute their size whether or not they shrank. Other windows react only
    // when shrunk, and only they get OnResize.
    if (w->AutoSize) {
      updateAutoSize(w.get());
      adjustScrollForResize(w.get());
      changed = true;
    } else if (shrunk) {
      resizeFlows(w.get());
      adjustScrollForResize(w.get());
      if (const auto onResize = w->OnResize) onResize();
      changed = true;
    }
    if (w->zone) updateZonePosition(w.get());
    clampToScreen(w.get());
  }
  updateAllTooltipBounds();
  // Tooltip bounds and clamping are updated on every call, but a full redraw happens only when
  // some window changed.
  if (changed) markAllDirty();
}

void Focus(const ItemRef& item) {
  // Only visible items that accept text editing take focus; any other call leaves focus as it was.
  if (!item || isInvisible(item.get()) || !itemAcceptsTextEditing(item.get())) return;
  if (ctx().focusedItem && ctx().focusedItem != item) {
    ctx().focusedItem->Focused = false;
    markDirty(ctx().focusedItem.get());
  }
  ctx().focusedItem = item;
  ctx().searchWindow = nullptr;
  item->Focused = true;
  // Internal editing clears the edit group and moves the cursor to the end of the text. External
  // editing only sets CursorPos to the code-point count and marks the item dirty.
  if (!item->ExternalTextEditing) {
    editor(item.get()).group.clear();
    editMove(item.get(), codePointCount(editText(item.get())), false);
  } else {
    item->CursorPos = codePointCount(item->Text);
    markDirty(item.get());
  }
}

void ClearFocus(const ItemRef& item) {
  if (!item || item != ctx().focusedItem) return;
  item->Focused = false;
  markDirty(item.get());
  ctx().focusedItem = nullptr;
}

// Returns the focused item only while it still accepts editing and is visible, and its parent
// window, if still alive, is open.
ItemRef FocusedTextInput() {
  const ItemRef& item = ctx().focusedItem;
  if (!item || !itemAcceptsTextEditing(item.get()) || isInvisible(item.get())) return nullptr;
  if (const auto w = item->ParentWindow.lock(); w && !w->Open) return nullptr;
  return item;
}

void OpenSearch(const WindowRef& window) {
  if (!window || !window->Open || !window->Searchable) return;
  // Focus clears searchWindow, so dropping text focus here keeps search and text focus from
  // holding at once.
  if (ctx().focusedItem) ClearFocus(ctx().focusedItem);
  window->searchOpen = true;
  ctx().searchWindow = window;
  markDirty(window.get());
}

Color SubtleAlternateRowColor() {
  Color bg{48, 48, 48, 255};
  if (ctx().currentTheme) bg = ctx().currentTheme->Window.BGColor;
  // Backgrounds whose channels sum under 384 are lightened and lighter ones darkened by 3%. With
  // the default 48, (48 * 97 + 765) / 100 = 54.
  const int k = bg.R + bg.G + bg.B < 384 ? 765 : 0;
  auto shift = [k](int c) { return static_cast<std::uint8_t>((c * 97 + k) / 100); };
  return Color{shift(bg.R), shift(bg.G), shift(bg.B), 255};
}

}  // namespace vorn
