// Keeping windows on the screen: clamping to the screen, keeping the scroll in range after
// a size change, and placing a zoned window by its zone.

#include <algorithm>

#include "vorn/internal.h"

namespace vorn {

void clampToScreen(windowData* w) {
  const float s = w->scale();
  const auto sw = static_cast<float>(ctx().screenWidth), sh = static_cast<float>(ctx().screenHeight);
  bool shrunk = false;
  // Sizes are compared in screen pixels, Size × scale. With scale 2 on a 1280-wide screen, a width
  // of 700 (1400 pixels) shrinks to 640.
  if (w->Size.X * s > sw) {
    w->Size.X = sw / s;
    shrunk = true;
  }
  if (w->Size.Y * s > sh) {
    w->Size.Y = sh / s;
    shrunk = true;
  }
  if (w->Position.X * s < 0) w->Position.X = 0;
  if (w->Position.Y * s < 0) w->Position.Y = 0;
  // Positions are first raised to 0, then pulled back by any overhang. Size × scale is at most the
  // screen by now, so the pull-back cannot go below 0.
  if (const float over = (w->Position.X + w->Size.X) * s - sw; over > 0) w->Position.X -= over / s;
  if (const float over = (w->Position.Y + w->Size.Y) * s - sh; over > 0) w->Position.Y -= over / s;
  // Only a shrink re-lays out the flows, fixes the scroll and runs OnResize. A pure move does none
  // of these.
  if (shrunk) {
    resizeFlows(w);
    adjustScrollForResize(w);
    if (const auto onResize = w->OnResize) onResize();
  }
}

void adjustScrollForResize(windowData* w) {
  if (w->NoScroll) return;
  const point content = contentBounds(w);
  const point view = windowView(w);
  const float vh = view.Y, vw = view.X;
  const point before = w->Scroll;
  // When the content fits the view the scroll resets to 0. Otherwise it is capped at content minus
  // view, so shrinking can never leave the scroll past the end.
  w->Scroll.Y = content.Y <= vh ? 0 : std::min(w->Scroll.Y, content.Y - vh);
  w->Scroll.X = content.X <= vw ? 0 : std::min(w->Scroll.X, content.X - vw);
  // Only an actual change of scroll marks the window dirty.
  if (w->Scroll != before) markDirty(w);
}

float hZoneFraction(std::int64_t zone) {
  // Zones 0–6 are sevenths of the span in sixths, from 0 to 1. Any other value falls back to the
  // middle. vZoneCoord uses the same mapping for rows.
  switch (zone) {
    case 0: return 0.0f;
    case 1: return 1.0f / 6.0f;
    case 2: return 1.0f / 3.0f;
    case 3: return 0.5f;
    case 4: return 2.0f / 3.0f;
    case 5: return 5.0f / 6.0f;
    case 6: return 1.0f;
    default: return 0.5f;
  }
}

void updateZonePosition(windowData* w) {
  if (!w->zone) return;
  const float s = w->scale();
  const float ww = w->Size.X * s, wh = w->Size.Y * s;
  const auto sw = static_cast<float>(ctx().screenWidth), sh = static_cast<float>(ctx().screenHeight);
  const float zx = sw * hZoneFraction(w->zone->h), zy = sh * hZoneFraction(w->zone->v);
  // The window is centred on the zone point, in screen pixels, plus the offset, then converted
  // back to unscaled units. Zone 3 on a 1280 screen with a 200-wide window at scale 1 gives x =
  // 640 − 100 = 540.
  w->Position = {(zx - ww / 2 + w->zone->offset.X) / s, (zy - wh / 2 + w->zone->offset.Y) / s};
  // The clamp keeps the window on screen. When the window is larger than the screen, the upper
  // bound is held at 0.
  w->Position.X = std::clamp(w->Position.X, 0.0f, std::max(0.0f, (sw - ww) / s));
  w->Position.Y = std::clamp(w->Position.Y, 0.0f, std::max(0.0f, (sh - wh) / s));
  clampToScreen(w);
}

}  // namespace vorn
