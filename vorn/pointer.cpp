// Items under the pointer: the pointer queries (mouse or a single touch), pressing and
// hovering windows' items, flows and tabs, and what a press does per item kind: buttons,
// check boxes, radio groups, sliders, colour wheels, dropdowns, selectable text with its
// links, and edited text (handed to the editor). Also press highlights and the list of
// focusable inputs that Tab cycles through.
//
// Index: pointer queries · windows, flows and tabs · items · sliders · colour wheels ·
// text positions and links · radio groups · press highlights and inputs.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "internal/base/distance.h"
#include "internal/base/text.h"
#include "vorn/edit.h"
#include "vorn/internal.h"

namespace vorn {

// ---- pointer queries ------------------------------------------------------------------

namespace {

// Infinite and NaN values give 0. Finite values are clamped to ±9e18, which is just inside the
// int64 range (about ±9.22e18), so the cast cannot overflow. The cast drops the fraction toward
// zero, so -3.7 becomes -3.
std::int64_t wholePixels(double v) {
  if (!std::isfinite(v)) return 0;
  constexpr double limit = 9.0e18;
  return static_cast<std::int64_t>(std::clamp(v, -limit, limit));
}

}  // namespace

// When any touch exists, the first touch's position wins over the mouse cursor, even if the mouse
// moved more recently.
std::pair<std::int64_t, std::int64_t> PointerPosition(const engine::Input& input) {
  const auto touches = input.touches();
  const engine::Point p = touches.empty() ? input.cursor() : touches.front().position;
  return {wholePixels(p.x), wholePixels(p.y)};
}

// Two or more touches never count as a press. A single touch counts only while its duration is 1.
// Otherwise the answer is the left mouse button's, which also covers one touch of any other
// duration.
bool pointerJustPressed(const engine::Input& input) {
  const auto touches = input.touches();
  if (touches.size() >= 2) return false;
  if (touches.size() == 1 && touches.front().duration == 1) return true;
  return input.mouseJustPressed(engine::MouseButton::Left);
}

// Follows the same rules as pointerJustPressed: several touches never count as held, one touch
// always does, and otherwise the left mouse button decides.
bool pointerPressed(const engine::Input& input) {
  const auto touches = input.touches();
  if (touches.size() >= 2) return false;
  if (touches.size() == 1) return true;
  return input.mouseDown(engine::MouseButton::Left);
}

// Gives 0 for a multi-touch gesture, so callers that wait on a long press never fire while two
// fingers are down.
int pointerPressDuration(const engine::Input& input) {
  const auto touches = input.touches();
  if (touches.size() >= 2) return 0;
  if (touches.size() == 1) return touches.front().duration;
  return input.mouseDuration(engine::MouseButton::Left);
}

// ---- windows, flows and tabs ----------------------------------------------------------

namespace {

// A flow's scroll bar under the pointer takes it, and a press there (with nothing dragged
// yet, on the pressed window) starts a scroll-bar drag.
bool takeFlowScrollbar(itemData* flow, bool pressed, point p) {
  // A hit on the bar returns true even when no drag starts, so hovering a scroll bar keeps items
  // underneath from being hovered. The drag starts only if no part is being dragged and the flow's
  // window still exists and is the window the press began in.
  const dragType part = getScrollbarPart(flow, p);
  if (part == PartNone) return false;
  const auto w = flow->ParentWindow.lock();
  if (pressed && ctx().dragPart == PartNone && w && w == ctx().pressWindow) {
    ctx().dragPart = part;
    ctx().dragWindow = w;
    ctx().dragContainer = flow->shared_from_this();
  }
  return true;
}

// Offers the pointer to children from the last to the first.
bool clickChildren(const std::vector<ItemRef>& children, bool pressed, point p) {
  // Iterates a copy, so changes made to the children list while one child is handled cannot
  // invalidate the loop.
  const std::vector<ItemRef> copy = children;
  // Later children get the pointer first, and the first child that takes it ends the search.
  for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
    const ItemRef& child = *it;
    if (!child) continue;
    const bool taken = child->ItemType == ItemFlow ? clickFlows(child.get(), pressed, p) : clickItem(child.get(), pressed, p);
    if (taken) return true;
  }
  return false;
}

// True only while some item is pressed and that item is not this one.
bool heldByAnother(const itemData* item) { return ctx().pressedItem && ctx().pressedItem.get() != item; }

}  // namespace

bool clickWindowItems(windowData* w, bool pressed, point p) {
  // The pointer must be in the window's main rect or in a dropdown list opened from its contents,
  // because a list may extend past the window. An open list gets the first chance at the pointer.
  if (!getMainRect(w).containsPoint(p) && !dropdownOpenContains(w->Contents, p)) return false;
  if (clickOpenDropdown(w->Contents, pressed, p)) return true;
  w->Hovered = true;
  const std::vector<ItemRef> items = w->Contents;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const ItemRef& item = *it;
    if (!item) continue;
    // A flow's scroll bar is tried before its contents, so an item under the bar never takes the
    // pointer.
    if (item->ItemType == ItemFlow && takeFlowScrollbar(item.get(), pressed, p)) return true;
    const bool taken = item->ItemType == ItemFlow ? clickFlows(item.get(), pressed, p) : clickItem(item.get(), pressed, p);
    if (taken) return true;
  }
  return false;
}

bool clickFlows(itemData* flow, bool pressed, point p) {
  // Invisible flows and everything inside them take nothing.
  if (isInvisible(flow)) return false;
  if (!flow->Disabled && takeFlowScrollbar(flow, pressed, p)) return true;
  if (itemData* page = activeTabPage(*flow)) {
    // Keeps the active page alive for the rest of the call even if a handler removes it from the
    // flow.
    const ItemRef keepPage = page->shared_from_this();
    ItemRef tab;
    std::int64_t index = 0;
    for (std::size_t i = 0; i < flow->Tabs.size(); ++i) {
      const ItemRef& t = flow->Tabs[i];
      if (!t) continue;
      // Every tab's hover flag is cleared first, so at most one tab, the first under the pointer,
      // ends up hovered.
      t->Hovered = false;
      if (!tab && t->DrawRect.containsPoint(p)) {
        tab = t;
        index = static_cast<std::int64_t>(i);
      }
    }
    if (tab) {
      tab->Hovered = true;
      ctx().hoveredItem = tab;
      // Hovering a tab only marks it; switching happens on a press.
      if (!pressed) return true;
      ctx().pressedItem = tab;
      tab->Clicked = ctx().inputTime;
      if (index != flow->ActiveTab) {
        flow->ActiveTab = index;
        // The scroll resets because the new page's content has its own extent, and the window
        // refreshes so the layout is redone.
        flow->Scroll = {};
        if (const auto w = flow->ParentWindow.lock()) w->RefreshWithReason("layout");
      }
      return true;
    }
    if (clickChildren(page->Contents, pressed, p)) return true;
  } else if (clickChildren(flow->Contents, pressed, p)) {
    return true;
  }
  // A flow takes any pointer inside its rect even when no child did, so items behind it are not
  // hovered or pressed through it.
  return flow->DrawRect.containsPoint(p);
}

// ---- items ----------------------------------------------------------------------------

namespace {

void emitEvent(itemData* item, UIEvent ev) {
  // The event records a weak reference, so a handler that holds it does not keep a removed item
  // alive.
  ev.Item = item->weak_from_this();
  Emit(item->Handler.get(), ev);
}

// A colour wheel's pick at the point.
void pickColor(itemData* item, point p) {
  // A point the wheel does not cover changes nothing. A pick stores the colour, emits
  // EventColorChanged, then calls OnColorChange if one is set, or else makes the colour the accent
  // colour.
  const auto [color, on] = colorAt(item, p);
  if (!on) return;
  item->WheelColor = color;
  markDirty(item);
  emitEvent(item, UIEvent{.Type = EventColorChanged, .Color = color});
  if (const auto onColorChange = item->OnColorChange) {
    onColorChange(color);
  } else {
    SetAccentColor(color);
  }
}

// A press on selectable text: a selection starts at the press (and a link is followed).
void pressSelectableText(itemData* item, point p) {
  // The selection collapses to the pressed character. Editable items also take focus with the
  // cursor there. If the pressed character lies inside a detected URL, OnURLClick receives the
  // whole URL.
  const std::int64_t c = cursorIndexAt(item, p);
  item->SelectStart = item->SelectEnd = c;
  item->selecting = true;
  ctx().selectionItem = item->shared_from_this();
  if (itemAcceptsTextEditing(item)) {
    item->Focused = true;
    ctx().focusedItem = ctx().selectionItem;
    item->CursorPos = c;
  }
  markDirty(item);
  if (const auto onURLClick = item->OnURLClick) {
    if (const std::string link = urlAtChar(item, c); !link.empty()) onURLClick(link);
  }
}

void pressItem(itemData* item, point p) {
  // The first switch handles effects that precede the redraw mark: it stores the slider's drag
  // start for emitSliderReleased and emits a button's click. The second switch then toggles state.
  // Every kind, including buttons and sliders, runs Action last.
  switch (item->ItemType) {
    case ItemSlider:
      item->dragStart = p;
      item->dragStartValue = item->Value;
      item->dragStartInit = true;
      break;
    case ItemButton: emitEvent(item, UIEvent{.Type = EventClick}); break;
    default: break;
  }
  markDirty(item);
  switch (item->ItemType) {
    case ItemColorWheel: pickColor(item, p); break;
    case ItemCheckbox:
      // Each press flips the state and reports the new value.
      item->Checked = !item->Checked;
      markDirty(item);
      emitEvent(item, UIEvent{.Type = EventCheckboxChanged, .Checked = item->Checked});
      break;
    case ItemRadio:
      item->Checked = true;
      // With an empty group name, only this radio is checked and no other radio changes.
      // Otherwise, the other checked radios of the group under the same parent are cleared;
      // without a parent, they are cleared across all windows.
      if (!item->RadioGroup.empty()) uncheckRadioGroup(item->Parent.lock().get(), item->RadioGroup, item);
      markDirty(item);
      emitEvent(item, UIEvent{.Type = EventRadioSelected, .Checked = true});
      break;
    case ItemDropdown: pressDropdown(item, p); break;
    default:
      if (itemAcceptsTextEditing(item)) {  // edited by its owner (ExternalTextEditing)
        item->Focused = true;
        ctx().focusedItem = item->shared_from_this();
        item->CursorPos = cursorIndexAt(item, p);
        markDirty(item);
      }
      break;
  }
  if (const auto action = item->Action) action();
}

}  // namespace

// Disabled items absorb a pointer inside their rect without reacting, and become hovered only so
// their tooltip can show. A press branches in order: the editor, then selectable text, then
// pressItem. Without a press, the item is hovered, and while the pointer is held it drags a colour
// wheel or slider.
bool clickItem(itemData* item, bool pressed, point p) {
  if (isInvisible(item)) return false;
  const ItemRef keep = item->shared_from_this();  // callbacks may take the item out of its tree
  if (item->Disabled) {
    if (!item->DrawRect.containsPoint(p)) return false;
    if (!item->Tooltip.empty()) ctx().hoveredItem = keep;
    return true;
  }
  // While the pointer is held on another item, no other item takes it, so a drag stays with the
  // item that was pressed.
  if (ctx().pointerHeld && heldByAnother(item)) return false;
  if (!item->DrawRect.containsPoint(p)) {
    // An open dropdown's list may lie outside the dropdown's own rect and still counts as part of
    // it.
    if (item->ItemType != ItemDropdown || !dropdownListContains(item, p)) return false;
  }
  if (pressed) {
    ctx().pressedItem = keep;
    item->Clicked = ctx().inputTime;
    if (itemHandlesTextEditing(item)) {
      // With Shift held, a swatch is not clicked and the press falls through to the scroll-bar and
      // text branches.
      if (auto swatch = textSwatchAt(item, p); swatch && !ctx().shiftKeyHeld) {
        if (const auto click = item->textSwatchClick) click(*swatch);
      } else if (const dragType bar = editScrollbarAt(item, p); bar != PartNone) {
        pressEditScrollbar(item, bar, p);
        item->Focused = true;
        ctx().focusedItem = keep;
        ctx().searchWindow = nullptr;
      } else {
        clickEditableText(item, ctx().shiftKeyHeld, p);
      }
      return true;
    }
    if ((item->ItemType == ItemText || item->ItemType == ItemInput) && item->SelectableText) {
      pressSelectableText(item, p);
      return true;
    }
    pressItem(item, p);
    return true;
  }
  if (!item->Hovered) {
    item->Hovered = true;
    markDirty(item);
  }
  ctx().hoveredItem = keep;
  const auto w = item->ParentWindow.lock();
  // Drags only apply in the window where the press started.
  if (ctx().pointerHeld && w && w == ctx().pressWindow) {
    if (item->ItemType == ItemColorWheel) pickColor(item, p);
    if (item->ItemType == ItemSlider) {
      const float before = item->Value;
      // Shift snaps to whole numbers. Control passes a factor of 0.125, so the value moves an
      // eighth of the way from its old value toward the pointed value.
      setSliderValueWithModifiers(item, ctx().shiftKeyHeld, p, ctx().controlKeyHeld ? 0.125f : 1.0f);
      markDirty(item);
      // Action runs only when the drag actually changed the value.
      if (item->Value != before) {
        if (const auto action = item->Action) action();
      }
    }
  }
  if (item->ItemType == ItemDropdown && item->Open) hoverDropdown(item, p);
  return true;
}

// ---- sliders --------------------------------------------------------------------------

void setSliderValueWithModifiers(itemData* item, bool snap, point p, float fine) {
  // Horizontal tracks lose the knob's width and the room for the value label, which is the advance
  // of "100.00" plus the gap. When the knob is wider than that remainder, the label room is
  // dropped. Example: width 200, knob 20, label 40, gap 10 gives a track of 130. Pointer at X0+75
  // gives t=65, which is half the range. With range 0..10 and an old value of 4, fine 0.125 gives
  // 4.125, and snap then gives 4.
  const float s = ctx().uiScale;
  const float old = item->Value;
  const rect& r = item->DrawRect;
  float t = 0, track = 0;
  if (!item->Vertical) {
    const float knob = item->AuxSize.X * s;
    float w = static_cast<float>(textFace(2 + item->FontSize * s)->Advance("100.00"));
    float gap = ctx().currentStyle->SliderValueGap;
    if (item->HideValue) w = gap = 0;
    const float m = (r.X1 - r.X0) - knob;
    track = m - gap - w;
    if (knob > track) track = std::max(m, 0.0f);
    // A zero, negative or NaN track changes nothing; the negated test also catches NaN.
    if (!(track > 0)) return;
    t = std::max(0.0f, p.X - (r.X0 + knob / 2));
  } else {
    const float knob = item->AuxSize.Y * s;
    track = (r.Y1 - r.Y0) - knob;
    if (!(track > 0)) return;
    // Vertical sliders grow upward: the pointer at the knob-centre height of the top edge gives
    // t=track, the maximum.
    t = std::max(0.0f, r.Y0 + knob / 2 + track - p.Y);
  }
  // t is capped at the track length, so the value stays within MinValue..MaxValue before the fine
  // factor and snapping.
  float v = std::min(t, track) / track * (item->MaxValue - item->MinValue) + item->MinValue;
  if (fine != 1) v = (v - old) * fine + old;
  // Rounded half up, negative values included (a truncation would round -2.7 to -2).
  if (snap || item->IntOnly) v = std::floor(v + 0.5f);
  // An unchanged value emits no EventSliderChanged.
  if (v == old) return;
  item->Value = v;
  markDirty(item);
  emitEvent(item, UIEvent{.Type = EventSliderChanged, .Value = v});
}

void emitSliderReleased(itemData* item) {
  // Only a slider whose drag was started by pressItem reports a release. Clearing the flag gives
  // at most one release per press, and none is emitted when the value ends where it began.
  if (item == nullptr || item->ItemType != ItemSlider || !item->dragStartInit) return;
  item->dragStartInit = false;
  if (item->Value != item->dragStartValue) emitEvent(item, UIEvent{.Type = EventSliderReleased, .Value = item->Value});
}

// ---- colour wheels --------------------------------------------------------------------

std::pair<Color, bool> colorAt(const itemData* item, point p) {
  const float s = ctx().uiScale;
  // The radius is half the smaller scaled side. A label pushes the centre down by the label's
  // height. Hue is the angle from the centre in degrees within [0, 360), value is distance over
  // radius, and saturation is always 1. Example: a point r/2 along +x from the centre gives hue 0
  // and value 0.5.
  const float r = 0.5f * std::min(item->Size.X * s, item->Size.Y * s);
  // A wheel of no size shows nothing to pick.
  if (!(r > 0)) return {Color{}, false};
  const float label = item->Label.empty() ? 0 : 2 + item->FontSize * s + ctx().currentStyle->TextPadding * s;
  const float cx = item->DrawRect.X0 + r, cy = item->DrawRect.Y0 + label + r;
  if (!item->DrawRect.containsPoint(p)) return {Color{}, false};
  const double dx = p.X - cx, dy = p.Y - cy;
  double hue = std::atan2(dy, dx) * 180 / std::numbers::pi;
  if (hue < 0) hue += 360;
  // Points in the rect but beyond the circle still pick, with distance capped at the radius, so
  // the value is 1.
  const double value = std::clamp(std::min(base::hypot(dx, dy), static_cast<double>(r)) / r, 0.0, 1.0);
  return {hsvaToRGBA(hue, 1, value, 1), true};
}

// ---- text positions and links ---------------------------------------------------------

namespace {

// A character a link may hold: not white space, <, >, ", ', ) or ].
bool linkChar(char32_t c) {
  switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ':
    case '<': case '>': case '"': case '\'': case ')': case ']': return false;
    default: return true;
  }
}

}  // namespace

std::int64_t cursorIndexAt(itemData* item, point p) {
  // Edited text defers to the editor whenever it gives a non-negative index. Otherwise the row
  // comes from line height 1.2×size. Example: size 14, origin Y 100, pointer Y 140 gives
  // floor(40/16.8) = row 2, clamped to the last line. The column is the grapheme stop whose
  // advance is nearest the pointer's X.
  if (const std::int64_t edited = editCursorAt(item, p); edited >= 0) return edited;
  const float s = ctx().uiScale;
  const float size = s * item->FontSize + 2;
  const FacePtr face = itemFace(item, size);
  const auto lines = splitLines(item->Text);
  // The origin where the text was last drawn is used once it has a width; until then the rect's
  // top-left corner is used.
  const point origin = item->textDrawSize.X > 0 ? item->textDrawOrigin : point{item->DrawRect.X0, item->DrawRect.Y0};
  const float row = std::floor((p.Y - origin.Y) / (1.2f * size));
  const auto last = static_cast<float>(lines.size() - 1);
  // A NaN row, from a NaN pointer position, falls back to the first line.
  const std::size_t line = static_cast<std::size_t>(std::isnan(row) ? 0.0f : std::clamp(row, 0.0f, last));
  std::int64_t count = 0;
  // The +1 counts the newline that splitLines removed, so the result indexes the whole text.
  for (std::size_t i = 0; i < line; ++i) count += codePointCount(lines[i]) + 1;
  const std::string_view text = lines[line];
  const double target = p.X - origin.X;
  std::int64_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (const std::int64_t stop : graphemeStops(text)) {
    const double d = std::fabs(face->Advance(text.substr(0, codePointOffset(text, stop))) - target);
    if (d < bestDistance) {
      bestDistance = d;
      best = stop;
    }
  }
  return count + best;
}

std::vector<TextSpan> urlRanges(const itemData* item) {
  std::vector<TextSpan> out;
  const std::string_view s = item->Text;
  std::int64_t index = 0;  // code point index of byte i
  for (std::size_t i = 0; i < s.size();) {
    std::size_t at = i;
    bool match = s.compare(at, 4, "http") == 0;
    if (match) {
      at += 4;
      if (at < s.size() && s[at] == 's') ++at;
      match = s.compare(at, 3, "://") == 0;
      at += 3;
    }
    std::int64_t length = 0;
    if (match) {
      // n is the code point count of the scheme and "://", which is 7 or 8.
      std::int64_t n = codePointCount(s.substr(i, at - i));
      while (at < s.size()) {
        std::size_t len = 0;
        const char32_t c = base::decodeRune(s.substr(at), len);
        if (!linkChar(c)) break;
        at += len;
        ++length;
      }
      // A scheme with no link character after it is no URL. The scan then moves on by one code
      // point from i.
      if (length > 0) {
        out.push_back(TextSpan{index, index + n + length, false});
        index += n + length;
        i = at;
        continue;
      }
    }
    // Each step outside a URL advances by one decoded code point, keeping index in step with the
    // bytes.
    std::size_t len = 0;
    base::decodeRune(s.substr(i), len);
    i += len;
    ++index;
  }
  return out;
}

std::string urlAtChar(const itemData* item, std::int64_t c) {
  // The first span holding the index wins. An empty string means the index lies in no URL.
  for (const TextSpan& r : urlRanges(item)) {
    if (r.Start <= c && c < r.End) {
      const std::size_t from = codePointOffset(item->Text, r.Start), to = codePointOffset(item->Text, r.End);
      return item->Text.substr(from, to - from);
    }
  }
  return {};
}

std::string SelectedText(const itemData* item) {
  // Items with HideText set give nothing. The ends may be in either order and are clamped to the
  // text, so start 5 and end 2 give characters [2, 5).
  if (item == nullptr || item->HideText) return {};
  const std::string& text = item->Text;
  const std::int64_t n = codePointCount(text);
  const std::int64_t a = std::clamp<std::int64_t>(std::min(item->SelectStart, item->SelectEnd), 0, n);
  const std::int64_t b = std::clamp<std::int64_t>(std::max(item->SelectStart, item->SelectEnd), 0, n);
  if (a == b) return {};
  const std::size_t from = codePointOffset(text, a), to = codePointOffset(text, b);
  return text.substr(from, to - from);
}

// ---- radio groups ---------------------------------------------------------------------

void uncheckRadioGroup(itemData* parent, const std::string& group, const itemData* pressed) {
  // With a parent, only that parent's subtree is searched; without one, every window's contents
  // are. The window list is copied so the loop does not depend on it staying unchanged.
  if (parent != nullptr) {
    subUncheckRadio(parent->Contents, group, pressed);
    return;
  }
  for (const auto& w : std::vector<WindowRef>(ctx().windows)) {
    if (w) subUncheckRadio(w->Contents, group, pressed);
  }
}

void subUncheckRadio(const std::vector<ItemRef>& items, const std::string& group, const itemData* pressed) {
  for (const auto& item : std::vector<ItemRef>(items)) {
    if (!item) continue;
    // The pressed radio is skipped, and only radios that were checked are unchecked and marked for
    // redraw.
    if (item->ItemType == ItemRadio && item->RadioGroup == group && item.get() != pressed && item->Checked) {
      item->Checked = false;
      markDirty(item.get());
    }
    // All tab pages are searched, not just the active one, so a group can span pages.
    for (const auto& page : std::vector<ItemRef>(item->Tabs)) {
      if (page) subUncheckRadio(page->Contents, group, pressed);
    }
    subUncheckRadio(item->Contents, group, pressed);
  }
}

// ---- press highlights and inputs ------------------------------------------------------

void clearExpiredClicksAt(const std::vector<ItemRef>& items, Time now) {
  auto expire = [now](itemData& item) {
    // Clicked holds the press time, and a default Time means no flash. Once clickFlashDuration has
    // passed, the time is cleared and the item is redrawn.
    if (item.Clicked != Time{} && now - item.Clicked >= ctx().clickFlashDuration) {
      item.Clicked = Time{};
      markDirty(&item);
    }
  };
  for (const auto& item : std::vector<ItemRef>(items)) {
    if (!item) continue;
    expire(*item);
    // Tabs are checked, but of the pages only the active one is descended, so an inactive page
    // keeps any flash still set until it is shown again.
    for (const auto& tab : item->Tabs) {
      if (tab) expire(*tab);
    }
    if (itemData* page = activeTabPage(*item)) clearExpiredClicksAt(page->Contents, now);
    clearExpiredClicksAt(item->Contents, now);
  }
}

void collectInputs(const std::vector<ItemRef>& items, std::vector<ItemRef>& out) {
  // Tab order is depth-first tree order. Invisible items and everything under them are skipped. An
  // item with an active tab page contributes only that page's contents, not its own Contents.
  for (const auto& item : items) {
    if (!item || item->Invisible) continue;
    if (itemHandlesTextEditing(item.get())) out.push_back(item);
    if (itemData* page = activeTabPage(*item)) {
      collectInputs(page->Contents, out);
    } else {
      collectInputs(item->Contents, out);
    }
  }
}

}  // namespace vorn
