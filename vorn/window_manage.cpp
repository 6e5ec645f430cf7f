// The window manager: listing windows in drawing order, opening, closing and removing
// them, raising and lowering, placing a window beside the control that opened it,
// releasing cached images, background colours, and the per-frame repaint budget.
//
// `windows` is both the drawing order (first drawn first) and, reversed, the order in
// which the pointer finds windows. A leading run of AlwaysDrawFirst windows forms the
// bottom layer.
//
// Index: listing · opening and closing · stacking · placement beside an item · cached
// images · colours · repaint budget.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/image.h"
#include "internal/base/log.h"
#include "vorn/internal.h"

namespace vorn {

namespace {

using WindowList = std::vector<WindowRef>;

// Finds the window by pointer identity with a linear search; callers read end() as "not listed".
WindowList::iterator findWindow(const windowData* w) {
  return std::find_if(ctx().windows.begin(), ctx().windows.end(), [w](const WindowRef& x) { return x.get() == w; });
}

// The index just after the leading run of AlwaysDrawFirst windows.
std::size_t bottomOfOrdinary() {
  // Counts the leading AlwaysDrawFirst windows, stopping at the first null entry or ordinary
  // window. For example, [A(first), B(first), C] gives 2, so C's slot is the bottom of the
  // ordinary windows.
  std::size_t i = 0;
  while (i < ctx().windows.size() && ctx().windows[i] && ctx().windows[i]->AlwaysDrawFirst) ++i;
  return i;
}

void runWindowChangeHook() {
  // The hook is copied before the call, so it may replace ctx().windowChangeHook while it runs; an
  // empty hook is skipped.
  if (const auto hook = ctx().windowChangeHook) hook();
}

}  // namespace

bool tokenBucket::allow(Time now) {
  if (last == Time{}) {
    last = now;
  } else if (now > last) {
    tokens = std::min(burst, tokens + std::chrono::duration<double>(now - last).count() * rate);
    last = now;
  }
  if (tokens < 1) return false;
  tokens -= 1;
  return true;
}

// ---- listing --------------------------------------------------------------------------

void windowData::AddWindow(bool atBack) {
  // A window is listed at most once; a second add is logged and ignored.
  if (findWindow(this) != ctx().windows.end()) {
    base::logf("Window already exists");
    return;
  }
  const WindowRef self = shared_from_this();
  // Auto-size is measured before zone placement, which depends on the new size.
  if (AutoSize) {
    updateAutoSize(this);
    if (zone) updateZonePosition(this);
  }
  // AlwaysDrawFirst windows go to the very front and are drawn under everything. Closed or atBack
  // windows go just above the bottom layer. Open ones go last, where they are drawn on top and
  // found first by the pointer.
  if (AlwaysDrawFirst) {
    ctx().windows.insert(ctx().windows.begin(), self);
  } else if (!Open || atBack) {
    ctx().windows.insert(ctx().windows.begin() + static_cast<std::ptrdiff_t>(bottomOfOrdinary()), self);
  } else {
    ctx().windows.push_back(self);
  }
}

void windowData::RemoveWindow() {
  const auto it = findWindow(this);
  if (it == ctx().windows.end()) {
    base::logf("Window not found");
    return;
  }
  // Holds a reference so that deallocate and the Open write don't touch a destroyed window.
  const WindowRef keep = *it;  // the list may hold the last reference
  ctx().windows.erase(it);
  deallocate(this);
  Open = false;
}

// ---- opening and closing --------------------------------------------------------------

void windowData::MarkOpen() {
  // OnOpen fires only on a change from closed to open; opening an open window only raises it.
  const bool wasOpen = Open;
  Open = true;
  if (!wasOpen) {
    if (const auto onOpen = OnOpen) onOpen();
  }
  if (findWindow(this) != ctx().windows.end()) {
    BringForward();
  } else {
    AddWindow(false);
  }
  RefreshWithReason("layout");
  runWindowChangeHook();
}

void windowData::Close() {
  // A BeforeClose that returns false vetoes the close before any state changes.
  if (const auto beforeClose = BeforeClose; beforeClose && !beforeClose()) return;
  const WindowRef keep = shared_from_this();  // callbacks may drop the caller's reference
  // Dropdowns close and Open is false before OnClose runs, so the callback sees a closed window.
  // The window stays listed; only its cached images are released.
  closeDropdowns(Contents);
  Open = false;
  if (const auto onClose = OnClose) onClose();
  deallocate(this);
  // The active role passes to the topmost open listed window, scanning from the back; it is null
  // when none is open. This window is skipped because Open is already false.
  if (ctx().activeWindow.get() == this) {
    ctx().activeWindow = nullptr;
    for (auto it = ctx().windows.rbegin(); it != ctx().windows.rend(); ++it) {
      if (*it && (*it)->Open) {
        ctx().activeWindow = *it;
        break;
      }
    }
  }
  runWindowChangeHook();
}

void windowData::Toggle() {
  if (Open) {
    Close();
  } else {
    MarkOpen();
  }
}

// Docked or zoned windows keep their place; only floating windows are moved beside the item before
// opening.
void windowData::MarkOpenNear(const ItemRef& item) {
  if (!Docked && !zone && item) placeWindowNear(this, item.get());
  MarkOpen();
}

void windowData::ToggleNear(const ItemRef& item) {
  if (Open) {
    Close();
  } else if (zone) {
    MarkOpen();
  } else {
    MarkOpenNear(item);
  }
}

// ---- stacking -------------------------------------------------------------------------

void windowData::BringForward() {
  const auto it = findWindow(this);
  if (it == ctx().windows.end()) return;
  const WindowRef self = *it;
  // The rotate moves this window to the end of the contiguous AlwaysDrawFirst run it belongs to,
  // so it never rises above ordinary windows. For example, with A, B and C all first, [A,B,C,D]
  // becomes [B,C,A,D].
  if (AlwaysDrawFirst) {
    // Within the bottom layer: past the run of AlwaysDrawFirst windows right after it.
    auto end = it + 1;
    while (end != ctx().windows.end() && *end && (*end)->AlwaysDrawFirst) ++end;
    std::rotate(it, it + 1, end);
  } else {
    ctx().windows.erase(it);
    ctx().windows.push_back(self);
  }
  // The raised window becomes active in both branches.
  ctx().activeWindow = self;
}

void windowData::ToBack() {
  // An unlisted window is left alone, as by BringForward.
  const auto it = findWindow(this);
  if (it == ctx().windows.end()) return;
  const WindowRef self = *it;
  ctx().windows.erase(it);
  // The bottom slot is computed after the erase, so the window's own old entry is not counted.
  const std::size_t at = AlwaysDrawFirst ? 0 : bottomOfOrdinary();
  ctx().windows.insert(ctx().windows.begin() + static_cast<std::ptrdiff_t>(at), self);
  // Activeness passes to the last listed window, which may be closed.
  if (ctx().activeWindow == self) ctx().activeWindow = ctx().windows.back();
}

void windowData::Maximize() {
  // Clearing zone drops the window's zone, so later zone re-placement in SetScreenSize no longer
  // moves it.
  zone = nullptr;
  SetPos({0, 0});
  SetSize({static_cast<float>(ctx().screenWidth), static_cast<float>(ctx().screenHeight)});
}

void windowData::SetRefreshInterval(Duration d) {
  // Negative intervals clamp to zero. A non-positive interval flushes a pending refresh by marking
  // the window dirty at once.
  refreshInterval = std::max(d, Duration::zero());
  if (d <= Duration::zero() && refreshPending) {
    refreshPending = false;
    Dirty = true;
  }
}

// ---- placement beside an item ---------------------------------------------------------

void placeWindowNear(windowData* w, const itemData* item) {
  if (w == nullptr || item == nullptr) return;
  // The gap is 8 scaled by the UI scale. The candidates are right, below, left and above the
  // item's DrawRect; the left and above offsets use the window's scaled size.
  const float g = 8 * ctx().uiScale;
  const float s = w->scale();
  const float width = w->Size.X * s, height = w->Size.Y * s;
  const rect r = item->DrawRect;
  const auto owner = item->ParentWindow.lock();
  const point candidates[] = {
      {r.X1 + g, r.Y0}, {r.X0, r.Y1 + g}, {r.X0 - width - g, r.Y0}, {r.X0, r.Y0 - height - g}};
  point best = candidates[0];
  float bestOverlap = std::numeric_limits<float>::infinity();
  // Each candidate is tried by setting the position and measuring getWinRect. The first candidate
  // that does not overlap the owning window wins at once; with no owner, the first candidate is
  // kept. Otherwise the least overlap wins, and ties go to the earlier candidate.
  for (const point c : candidates) {
    w->SetPos(c);
    float overlap = 0;
    if (owner) {
      const rect o = intersectRect(getWinRect(w), getWinRect(owner.get()));
      overlap = (o.X1 - o.X0) * (o.Y1 - o.Y0);
    }
    if (overlap == 0) return;
    if (overlap < bestOverlap) {
      bestOverlap = overlap;
      best = c;
    }
  }
  w->SetPos(best);
}

// ---- cached images --------------------------------------------------------------------

void deallocate(itemData* item) {
  if (item == nullptr) return;
  // Only colour wheels release their Image. Other items' images may belong to the caller, as with
  // NewImageReferenceItem.
  if (item->ItemType == ItemColorWheel) releaseUIRenderTarget(item->Image);
  releaseUIRenderTarget(item->Render);
  for (const auto& child : item->Contents) deallocate(child.get());
}

void deallocate(windowData* w) {
  releaseUIRenderTarget(w->Render);
  releaseUIRenderTarget(w->titleRender);
  // Marks the title image stale so that it is rebuilt on the next draw.
  w->titleRenderValid = false;
  for (const auto& item : w->Contents) deallocate(item.get());
}

// ---- colours --------------------------------------------------------------------------

Color backgroundColor(const windowData& w) {
  // An all-zero colour means "unset" and falls back to the theme's Window template.
  if (!w.BGColor.isZero()) return w.BGColor;
  return windowTemplate(&w).BGColor;
}

Color BackgroundColor(const windowData* w) { return w == nullptr ? Color{} : backgroundColor(*w); }

Color titleBackgroundColor(const windowData& w) {
  if (!w.TitleBGColor.isZero()) return w.TitleBGColor;
  return windowTemplate(&w).TitleBGColor;
}

Color backgroundTint(const windowData& w, Color c) {
  // A NaN transparency counts as 0; other values are clamped to 0..1. Every channel, alpha
  // included, is scaled by 1 - t. For example, t 0.25 turns a channel of 200 into 150.
  const float t = std::isnan(w.BackgroundTransparency) ? 0.0f : std::clamp(w.BackgroundTransparency, 0.0f, 1.0f);
  const float f = 1 - t;
  auto fade = [f](std::uint8_t ch) { return static_cast<std::uint8_t>(static_cast<float>(ch) * f); };
  return Color{fade(c.R), fade(c.G), fade(c.B), fade(c.A)};
}

// ---- repaint budget -------------------------------------------------------------------

namespace {

// Each side rounded half away from zero, at least 1 (a non-finite side counts as 1).
int renderSide(float v) {
  // Values that round to INT_MAX or beyond saturate. For example, 0.4 rounds to 0 and becomes 1,
  // and 2.5 becomes 3.
  if (!std::isfinite(v)) return 1;
  const float r = std::round(v);
  if (r >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return std::max(1, static_cast<int>(r));
}

constexpr std::int64_t repaintPixelBudget = 1'000'000;
constexpr Duration repaintMaxWait = std::chrono::milliseconds(50);

}  // namespace

std::pair<int, int> renderImageSize(float w, float h) { return {renderSide(w), renderSide(h)}; }

bool shouldDeferRepaint(windowData* w, Time now, bool interactive, std::int64_t& budget) {
  // A NoCache window, or a clean window with an image, returns false without charging the budget.
  if (w->NoCache || (!w->Dirty && w->Render)) return false;
  if (w->repaintRequested == Time{}) w->repaintRequested = now;
  const float s = w->scale();
  const auto [width, height] = renderImageSize(w->Size.X * s, w->Size.Y * s);
  const std::int64_t pixels = std::int64_t{width} * height;
  const bool mayWait = w->DeferRepaint && !interactive && !w->HasIndeterminate && w->Render &&
                       w->Render->width() == width && w->Render->height() == height &&
                       now - w->repaintRequested < repaintMaxWait;
  // Because budget > 0 is required, the first window painted in a frame is never deferred.
  // Deferred windows charge nothing. For example, with a budget of 900,000, a 400×300 window
  // (120,000 pixels) would reach 1,020,000 and waits, but for no more than 50 ms after its
  // request.
  if (mayWait && budget > 0 && budget + pixels > repaintPixelBudget) {
    ++w->repaintStats.DeferredFrames;
    return true;
  }
  budget += pixels;
  return false;
}

void recordRepaint(windowData* w, Time start, std::int64_t pixels) {
  RepaintStats& st = w->repaintStats;
  st.Title = w->Title;
  ++st.Count;
  // A negative pixel count adds nothing to the total but is still stored as LastPixels.
  st.Pixels += static_cast<std::uint64_t>(std::max<std::int64_t>(pixels, 0));
  st.LastPixels = pixels;
  st.LastDuration = std::chrono::steady_clock::now() - start;
  st.LastReason = w->repaintReason.empty() ? "window" : w->repaintReason;
  // Clearing the request time lets the next deferral measure its 50 ms wait from a fresh request.
  w->repaintRequested = Time{};
  w->repaintReason.clear();
  if (const auto hook = ctx().repaintHook) hook(st);
}

}  // namespace vorn
