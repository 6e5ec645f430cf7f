// The input step (`Update`): once per tick, before the game's own key and mouse handling,
// the pointer, buttons, wheel, keys and typed text of the tick go to the windows and
// items. The order of the steps matters and is kept as numbered below; callbacks run
// inside the step and may change windows and items, so every walk goes over a copy and
// package state is read again after each call.
//
// Input is read only from the tick's `engine::Input`, so tests drive the step tick by
// tick with the engine's fake input.

#include <chrono>

#include "internal/base/text.h"
#include "vorn/edit.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

using engine::CursorShape;
using engine::Key;

// The cursor shape over a window part.
CursorShape partCursor(dragType p) {
  switch (p) {
    case PartMove: return CursorShape::Move;
    case PartClose: return CursorShape::Pointer;
    case PartMaximize: return CursorShape::Default;
    case PartSearch: return CursorShape::Pointer;
    case PartResizeTop:
    case PartResizeBottom: return CursorShape::ResizeNS;
    case PartResizeRight:
    case PartResizeLeft: return CursorShape::ResizeEW;
    case PartResizeTopRight:
    case PartResizeBottomLeft: return CursorShape::ResizeNESW;
    case PartResizeBottomRight:
    case PartResizeTopLeft: return CursorShape::ResizeNWSE;
    case PartScrollVertical:
    case PartScrollHorizontal: return CursorShape::Pointer;
    default: return CursorShape::Default;
  }
}

// The item belongs to a window that is closed or gone.
bool inClosedWindow(const itemData* item) {
  const std::weak_ptr<windowData>& owner = item->ParentWindow;
  const bool set = owner.owner_before(std::weak_ptr<windowData>{}) || std::weak_ptr<windowData>{}.owner_before(owner);
  if (!set) return false;
  const auto w = owner.lock();
  return !w || !w->Open;
}

void dropFocus() {
  if (!focusedItem) return;
  const ItemRef item = focusedItem;
  item->Focused = false;
  markDirty(item.get());
  focusedItem = nullptr;
}

void dropSelection() {
  const ItemRef item = selectionItem;
  item->SelectStart = item->SelectEnd = 0;
  item->selecting = false;
  markDirty(item.get());
  selectionItem = nullptr;
}

bool inAnyOpenList(point p) {
  for (const auto& w : std::vector<WindowRef>(windows)) {
    if (w && w->Open && dropdownOpenContains(w->Contents, p)) return true;
  }
  return false;
}

void closeAllDropdowns() {
  for (const auto& w : std::vector<WindowRef>(windows)) {
    if (w && w->Open) closeDropdowns(w->Contents);
  }
}

// Appends typed text to the open title-bar search box, or takes its last code point.
void setSearchText(windowData* w, std::string text) {
  w->SearchText = std::move(text);
  if (const auto onSearch = w->OnSearch) onSearch(w->SearchText);
  markDirty(w);
}

void searchKeys(const engine::Input& input) {
  const WindowRef w = searchWindow;
  constexpr std::int64_t searchLimit = 64;
  for (const char32_t c : typedCodePoints) {
    if (c < 32 || c == 127 || codePointCount(w->SearchText) >= searchLimit) continue;
    std::string text = w->SearchText;
    base::appendUTF8(text, c);
    setSearchText(w.get(), std::move(text));
  }
  if (input.keyJustPressed(Key::Backspace) && !w->SearchText.empty()) {
    std::size_t last = 0;
    base::decodeLastRune(w->SearchText, last);
    setSearchText(w.get(), w->SearchText.substr(0, w->SearchText.size() - last));
  }
  if (input.keyJustPressed(Key::Escape)) {
    closeSearch(w.get());
  } else if (input.keyJustPressed(Key::Enter) || input.keyJustPressed(Key::NumpadEnter)) {
    if (const auto next = w->OnSearchNext) next(shiftKeyHeld);
  }
}

// Enter presses the active window's default button; Tab moves the focus through its inputs.
void windowKeys(const engine::Input& input) {
  const WindowRef w = activeWindow;
  if (!w || !w->Open) return;
  if (input.keyJustPressed(Key::Enter) || input.keyJustPressed(Key::NumpadEnter)) {
    if (const ItemRef button = w->DefaultButton; button && !button->Disabled && !isInvisible(button.get())) {
      pressedItem = button;
      button->Clicked = inputTime;
      Emit(button->Handler.get(), UIEvent{.Item = button, .Type = EventClick});
      markDirty(button.get());
    }
  }
  if (input.keyJustPressed(Key::Tab) && activeWindow && activeWindow->Open) {
    std::vector<ItemRef> inputs;
    collectInputs(activeWindow->Contents, inputs);
    if (inputs.empty()) return;
    const auto n = static_cast<std::int64_t>(inputs.size());
    std::int64_t i = -1;
    for (std::int64_t k = 0; k < n; ++k) {
      if (inputs[static_cast<std::size_t>(k)] == focusedItem) i = k;
    }
    std::int64_t next;
    if (!shiftKeyHeld) {
      next = i == -1 ? 0 : (i + 1) % n;
    } else {
      next = i == -1 ? n - 1 : (n + i - 1) % n;
    }
    dropFocus();
    Focus(inputs[static_cast<std::size_t>(next)]);
  }
}

}  // namespace

base::Status Update(const engine::Input& input) { return updateAt(input, std::chrono::steady_clock::now()); }

base::Status updateAt(const engine::Input& input, Time now) {
  auto key = [&](Key k) { return !inputSuppressed && input.keyJustPressed(k); };

  // 1. The step's time, and the tick's input for the editor.
  inputTime = now;
  tickInput = input;
  pressClosedDropdown = nullptr;

  // 2. Hidden items let go.
  for (const ItemRef& item : {focusedItem, pressedItem, hoveredItem, dragContainer}) {
    if (item && (isInvisible(item.get()) || inClosedWindow(item.get()))) clearHiddenState(item.get());
  }

  // 3. Palette and style files.
  checkThemeStyleMods();

  // 4-6. Modifiers.
  pointerCaptured = false;
  shiftKeyHeld = input.keyDown(Key::Shift);
  controlKeyHeld = input.keyDown(Key::Control);
  if (key(Key::CapsLock)) {
    if (const auto hook = capsLockHook) hook();
  }
  const inputkeys::Modifiers mods = inputkeys::Current(input);
  if (searchWindow && !searchWindow->Open) searchWindow = nullptr;

  // 7. Search keys of the active window.
  if (const WindowRef active = activeWindow; active && active->Open) {
    if (key(Key::F) && mods.Shortcut()) OpenSearch(active);
    if (key(Key::F3)) {
      if (const auto next = active->OnSearchNext) next(shiftKeyHeld);
    }
  }

  // 8. The tree dump; not while a text input has the keyboard, where the chord types "~".
  if (key(Key::Backquote) && shiftKeyHeld && !FocusedTextInput()) (void)DumpTree();

  // 9-11. Hover, context menus left, Escape.
  const ItemRef previousHover = hoveredItem;
  hoveredItem = nullptr;
  const auto [px, py] = PointerPosition(input);
  const point p{static_cast<float>(px), static_cast<float>(py)};
  dismissContextMenusOutside(p);
  if (previousHover && previousHover->ItemType == ItemDropdown && !dropdownListContains(previousHover.get(), p)) {
    clearDropdownHover(previousHover.get());
  }
  if (key(Key::Escape)) closeAllDropdowns();

  // 12. Hit order: floating windows from the top down, then docked ones.
  hitOrder.clear();
  for (const bool docked : {false, true}) {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if (*it && (*it)->Docked == docked) hitOrder.push_back(*it);
    }
  }
  updateCloseHover(hitOrder, p);

  // 13-15. A press.
  const bool justPressed = pointerJustPressed(input);
  bool pressed = justPressed;
  bool middlePress = middleButtonDrag && input.mouseJustPressed(engine::MouseButton::Middle);
  if (pressed || middlePress) pressWindow = windowAtPointer(hitOrder, p);
  if (pressed) {
    searchWindow = nullptr;
    if (selectionItem) {
      const bool keep = editScrollbarAt(selectionItem.get(), p) != PartNone ||
                        (shiftKeyHeld && selectionItem->DrawRect.containsPoint(p));
      if (!keep) dropSelection();
    }
    if (!inAnyOpenList(p)) {
      // A press on the box of an open dropdown closes it for good (see pressDropdown).
      for (const auto& w : hitOrder) {
        if (!w->Open) continue;
        if (itemData* box = openDropdownBoxAt(w->Contents, p)) {
          pressClosedDropdown = box->shared_from_this();
          break;
        }
      }
      closeAllDropdowns();
    }
    if (!contextMenuContainsAnywhere(p)) overlays.clear();
    dropFocus();
  }

  // 16-17. Holding, and the end of a press.
  const int duration = pointerPressDuration(input);
  const bool held = pointerPressed(input);
  const int middleDuration = middleButtonDrag ? input.mouseDuration(engine::MouseButton::Middle) : 0;
  pointerHeld = held || middleDuration > 0;
  if (!pointerHeld) {
    if (const ItemRef item = pressedItem) {
      emitSliderReleased(item.get());
      if (item->textEdit) item->textEdit->scrollDrag = PartNone;
    }
    if (const ItemRef sel = selectionItem; sel && sel->selecting) {
      sel->selecting = false;
      markDirty(sel.get());
    }
    dragPart = PartNone;
    dragWindow = nullptr;
    dragContainer = nullptr;
    pressedItem = nullptr;
    pressWindow = nullptr;
  }

  // 18. Wheel, tile dividers, pointer motion.
  const auto [wheelX, wheelY] = pointerWheel(input);
  std::optional<CursorShape> shape;
  const auto [dividerHolds, dividerShape] = updateTileDividerInput(pressed, held, p);
  if (dividerShape != CursorShape::Default) shape = dividerShape;
  if (dividerHolds) {
    pointerCaptured = true;
    pressWindow = nullptr;
    pressed = middlePress = false;
  }
  const float dx = p.X - lastPointerX, dy = p.Y - lastPointerY;

  // 19. Typed characters.
  typedCodePoints.clear();
  if (!inputSuppressed && !mods.SuppressText()) typedCodePoints.assign(input.chars());

  // 20. Context menus first.
  if (handleContextMenus(pressed, p)) {
    pointerCaptured = pointerCaptured || pressed;
    pressed = false;
  }

  // 21. Windows, front to back, until one takes the pointer. The hit tests light the
  // title-bar part under the pointer afresh each frame.
  const bool heldLong = duration > 1 || middleDuration > 1;
  clearTitleHover(windows);
  for (const WindowRef& w : std::vector<WindowRef>(hitOrder)) {
    if (!w || !w->Open) continue;
    const float s = w->scale();
    dragType part;
    if (dragPart != PartNone && dragWindow == w) {
      part = dragPart;
    } else {
      part = getWindowPart(w.get(), {p.X / s, p.Y / s});
      if (middlePress && part == PartNone && w->Movable && getWinRect(w.get()).containsPoint(p)) part = PartMove;
    }
    bool pressHandled = false;
    if (part != PartNone) {
      if (dragPart == PartNone && !shape) shape = partCursor(part);
      if (pressed && dragPart == PartNone && w == pressWindow) {
        pointerCaptured = true;
        if (part == PartClose) {
          w->Close();
          break;
        }
        if (part == PartMaximize) {
          if (const auto onMaximize = w->OnMaximize) {
            onMaximize();
          } else {
            w->Maximize();
          }
          break;
        }
        if (part == PartSearch) {
          if (w->searchOpen) {
            closeSearch(w.get());
          } else {
            w->SearchText.clear();
            OpenSearch(w);
            if (const auto onSearch = w->OnSearch) onSearch("");
            markDirty(w.get());
          }
          break;
        }
        dragPart = part;
        dragWindow = w;
      } else if (middlePress && dragPart == PartNone && part == PartMove && w == pressWindow) {
        dragPart = PartMove;
        dragWindow = w;
      } else if (dragPart != PartNone && dragWindow == w && heldLong) {
        applyWindowDrag(w.get(), part, dx / s, dy / s, p);
        break;
      }
    } else if (w->searchOpen) {
      const bool onClose = searchCloseRect(w.get()).containsPoint(p);
      const bool onBox = searchBoxRect(w.get()).containsPoint(p);
      // The search box's cursor, chosen over the window it belongs to.
      if (dragPart == PartNone && !shape && containsPointer(w.get(), p)) {
        shape = onClose ? CursorShape::Pointer : onBox ? CursorShape::Text : CursorShape::Default;
      }
      if (pressed && dragPart == PartNone && w == pressWindow && (onClose || onBox)) {
        if (onClose) {
          closeSearch(w.get());
        } else {
          OpenSearch(w);
        }
        pressHandled = true;
      }
    }

    const bool wasHovered = w->Hovered;
    w->Hovered = false;
    const WindowRef activeBefore = activeWindow;
    bool handled = true;
    if (!pressHandled && !isResizePart(part)) handled = clickWindowItems(w.get(), pressed, p);
    if (pressed && handled) pointerCaptured = true;
    if (w->Hovered != wasHovered) markDirty(w.get());

    const bool over = handled || containsPointer(w.get(), p) || dropdownOpenContains(w->Contents, p) ||
                      contextMenuContainsAnywhere(p);
    if (over) {
      if ((pressed || middlePress) && activeWindow == activeBefore &&
          !(activeWindow == w && !windows.empty() && windows.back() == w)) {
        w->BringForward();
      }
      break;
    }
  }
  markTitleHoverChanges(windows);

  // 22. Drags of edit scroll bars and selections.
  if (held && !justPressed) {
    if (const ItemRef item = pressedItem; item && item->textEdit) dragEditScrollbar(item.get(), p);
    if (const ItemRef sel = selectionItem; sel && sel->selecting) {
      if (itemHandlesTextEditing(sel.get())) {
        dragEditableText(sel.get(), p);
      } else {
        const std::int64_t c = cursorIndexAt(sel.get(), p);
        const bool changed = sel->SelectEnd != c;
        sel->SelectEnd = c;
        if (itemAcceptsTextEditing(sel.get())) sel->CursorPos = c;
        if (changed) markDirty(sel.get());
      }
    }
  }

  // 23. The cursor shape.
  if (const ItemRef item = hoveredItem) {
    if (!shape && item->ItemType == ItemText && item->OnURLClick) {
      shape = urlAtChar(item.get(), cursorIndexAt(item.get(), p)).empty() ? CursorShape::Default : CursorShape::Pointer;
    }
    if (!shape && !item->Disabled && editScrollbarAt(item.get(), p) == PartNone &&
        (itemAcceptsTextEditing(item.get()) || item->SelectableText)) {
      shape = textSwatchAt(item.get(), p) && !shiftKeyHeld ? CursorShape::Pointer : CursorShape::Text;
    }
  }
  if (const CursorShape result = shape.value_or(CursorShape::Default); result != lastCursorShape) {
    engine::setCursorShape(result);
    lastCursorShape = result;
  }

  // 24. Copy.
  if (key(Key::C) && mods.Shortcut()) {
    if (const std::string text = SelectedText(selectionItem.get()); !text.empty()) (void)engine::setClipboardText(text);
  }

  // 25-26. The editor.
  if (focusedItem && !itemAcceptsTextEditing(focusedItem.get())) dropFocus();
  bool editorUsedKeys = false;
  if (const ItemRef item = focusedItem; item && itemHandlesTextEditing(item.get())) {
    if (!searchWindow && !inputSuppressed) editorUsedKeys = updateTextEditing(item.get(), typedCodePoints, mods, shiftKeyHeld);
    updateCaretBlink(item.get(), inputTime);
  }

  // 27. Keyboard.
  if (!inputSuppressed) {
    if (searchWindow) {
      searchKeys(input);
    } else if (!editorUsedKeys) {
      windowKeys(input);
    }
  }

  // 28-29. Pointer motion and the wheel.
  lastPointerX = p.X;
  lastPointerY = p.Y;
  if (wheelX != 0 || wheelY != 0) routeWheel(p, static_cast<float>(wheelX), static_cast<float>(wheelY), mods);

  // 30-31. Hover and press highlights end.
  if (previousHover && previousHover != hoveredItem) {
    previousHover->Hovered = false;
    markDirty(previousHover.get());
  }
  for (const auto& w : std::vector<WindowRef>(windows)) {
    if (w && w->Open) clearExpiredClicksAt(w->Contents, inputTime);
  }
  return {};
}

}  // namespace vorn
