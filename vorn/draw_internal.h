#pragma once
// The toolkit's drawing inside the package (and its tests): pixel geometry, toolkit images
// and the render-target pool, the primitive mask cache and vector shapes, cached text, drop
// shadows, and the drawing of windows, items, flows and text items. (Window rectangles, the
// repaint budget, tile dividers and the dropdown layout, shared with the input step, are
// declared in internal.h.)
//
// Coordinates are 32-bit floats in target pixels; colours handed to the 2D library are the
// four bytes of a toolkit `Color`, which the library reads as premultiplied. Every float
// that becomes an integer goes through `saturateInt`, so that no NaN, infinity or huge
// value reaches a conversion.
//
// Index: geometry · images and the pool · primitives · text · shadows · window drawing ·
// item drawing · flows and tabs · text items.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "engine/text.h"
#include "engine/vector_path.h"
#include "vorn/draw.h"
#include "vorn/internal.h"
#include "vorn/renderpool/renderpool.h"

namespace vorn {

// ---- geometry (draw_geometry.cpp; the window's rectangles are in geometry.cpp) ----------

// The value rounded to the nearest whole number, halves away from zero.
float roundedPixel(float v);
// The value as an integer: truncated toward zero, saturated to ±2^24, 0 for NaN.
int saturateInt(double v);
// The pixel rectangle from floor(X0), floor(Y0) to ceil(X1), ceil(Y1): what a clip covers.
engine::Rect toLibraryRect(rect r);
// A template with every colour unset, for an item without one (draws nothing visible).
const itemData& emptyLook();

// A thumb's length and its offset from the track's start for a scroll position.
struct scrollThumb {
  float length = 0;
  float offset = 0;
};
scrollThumb placeScrollThumb(float track, float content, float scroll, float scale);
// A window's scroll-bar thumbs where they are drawn; each present only when the content
// overflows on that axis.
struct windowThumbs {
  bool vertical = false, horizontal = false;
  rect v, h;
};
windowThumbs windowScrollbarThumbs(windowData* w);

// ---- images and the pool (images.cpp) -------------------------------------------------------

// A new atlas-backed image (a standalone one when `useUnmanagedImages` is set); empty, with
// a log line, when it cannot be made.
engine::Image newManagedImage(int width, int height, std::source_location caller = std::source_location::current());
// A new standalone image; negative sides count as 0.
engine::Image newUnmanagedImage(int width, int height,
                                std::source_location caller = std::source_location::current());
// The toolkit's one pool of render targets (64 MiB of idle images).
renderpool::Pool& uiRenderPool();
// A transparent w x h render target from the pool.
ImageRef acquireRenderTarget(int width, int height);

// ---- primitives -------------------------------------------------------------------------

// The library form of a toolkit colour: its four bytes as they are.
inline engine::Color libraryColor(Color c) { return engine::Color{c.R, c.G, c.B, c.A}; }

// Identifies one cached shape mask.
struct primitiveKey {
  std::uint8_t kind = 0;  // 0 rounded rectangle, 1 line, 2 check mark, 3 triangle
  int width = 0;          // mask size (kind 0: without its one-pixel margin)
  int height = 0;
  float radius = 0;  // kind 0: corner radius
  int stroke = 0;    // line width; 0 for a filled rectangle
  std::array<int, 6> points{};
  bool filled = false;  // kind 0
  bool aa = false;      // kind 1
  friend bool operator==(const primitiveKey&, const primitiveKey&) = default;
};
// The size of the image made for a key: kind 0 has a one-pixel margin on every side.
std::pair<int, int> allocationSize(const primitiveKey& key);

// The process-wide cache of shape masks, least recently used first out past 256 masks or
// 2 MiB.
struct primitiveCacheStats {
  std::size_t masks = 0;
  std::int64_t bytes = 0;
};
primitiveCacheStats primitiveCacheState();
bool primitiveCached(const primitiveKey& key);
// The drawable mask for the key, made on a miss; valid until the next lookup.
const engine::Image& primitiveMask(const primitiveKey& key);
void clearPrimitiveCache();

// Stamps a white mask tinted with the colour over the whole-pixel rectangle (x, y, w, h);
// when the sizes differ it is nine-sliced with corner pieces of ex x ey.
void drawPrimitiveMask(engine::Image& target, const engine::Image& mask, int x, int y, int w, int h, int ex, int ey,
                       engine::Color color);

// A rounded rectangle to draw (target pixels).
struct roundRectOptions {
  float width = 0, height = 0, left = 0, top = 0;
  float radius = 0;       // 0 or less: square corners
  float strokeWidth = 0;  // rounds to 0: no outline
  bool filled = false;
  engine::Color color;
};
void drawRoundRect(engine::Image& target, const roundRectOptions& o);
bool drawCachedRoundRect(engine::Image& target, const roundRectOptions& o);
void drawRoundRectVector(engine::Image& target, const roundRectOptions& o);

bool drawPixelFrame(engine::Image& target, engine::Color color, float x, float y, float w, float h, float t);
bool drawCachedLine(engine::Image& target, engine::Color color, bool antialias, float x0, float y0, float x1, float y1,
                    float width);
void drawCheckmark(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float x2,
                   float y2, float width);
bool drawCachedCheckmark(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float x2,
                         float y2, float width);
void drawCheckmarkVector(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float x2,
                         float y2, float width);
void drawTriangle(engine::Image& target, engine::Color color, float x, float y, float size);
bool drawCachedTriangle(engine::Image& target, engine::Color color, float x, float y, float size);
void drawTriangleVector(engine::Image& target, engine::Color color, float x, float y, float size);
void drawParallelogram(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                       float skew);
void drawTabShape(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                  float radius, float inset);
void strokeTabShape(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                    float radius, float inset, float strokeWidth);
void drawWindowOutline(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                       float radius, float thickness);
std::array<rect, 4> insideRectBorderRects(float x, float y, float width, float height, float thickness);
void drawInsideRectBorder(engine::Image& target, engine::Color color, float x, float y, float width, float height,
                          float thickness);
void drawArrow(engine::Image& target, engine::Color color, float x0, float y0, float x1, float y1, float width);

// Pixel-snapped strokes and the never-anti-aliased fill every control draws with.
void drawFilledRect(engine::Image& target, Color color, bool antialias, float x, float y, float w, float h);
void strokeRect(engine::Image& target, Color color, bool antialias, float x, float y, float w, float h,
                float lineWidth);
void strokeLine(engine::Image& target, Color color, bool antialias, float x0, float y0, float x1, float y1,
                float lineWidth);

// ---- text -------------------------------------------------------------------------------

// Draws text as the library's text drawing does, from a cache of rendered texts keyed by
// text, face, layout, the fractional part of the position and the colour scale; texts over
// 4096 bytes or 1024 x 256 pixels are drawn directly.
void drawCachedUIText(engine::Image& target, std::string_view text, const Face& face,
                      const engine::DrawTextOptions& options);
// Options of a text drawn at (x, y) in a colour, aligned and with lines spaced as given.
engine::DrawTextOptions textOptions(float x, float y, Color color, engine::Align primary = engine::Align::Start,
                                    engine::Align secondary = engine::Align::Start, double lineSpacing = 0);
// Sets the options' colour scale, or for a colour glyph its alpha in all four channels.
void setGlyphColorScale(engine::DrawImageOptions& options, bool colorGlyph, engine::ColorScale scale);
struct textCacheStats {
  std::size_t entries = 0;
  std::int64_t bytes = 0;
  std::uint64_t misses = 0;  // images made so far
};
textCacheStats textCacheState();
void clearTextCache();

// Fresh draw options: no mipmaps, identity transform, no colour scale. Nothing in this
// program uses them; the drawing code makes its options in place.
inline engine::DrawImageOptions acquireDrawImageOptions() { return {}; }
inline engine::DrawTextOptions acquireTextDrawOptions() { return {}; }

// ---- shadows ----------------------------------------------------------------------------

struct shadowRect {
  float width = 0, height = 0, x = 0, y = 0, radius = 0;
};
void drawShadow(windowData* w, engine::Image& target);
void drawDropShadow(engine::Image& target, shadowRect r, Color color, float size, float falloff, float opacity);
// The falloff mask's bytes (side 2 × (spread + radius) + 1, premultiplied white).
std::vector<std::uint8_t> shadowMaskPixels(int spread, int radius, float falloff);
engine::Image makeShadowMask(int spread, int radius, float falloff);
std::size_t shadowMaskCount();
bool shadowMaskCached(int spread, int radius, float falloff);
void clearShadowMasks();

// ---- window drawing ---------------------------------------------------------------------

// True while a press stamped at `clicked` shows its pressed colour: less than 100 ms before
// the frame (never outside Draw).
inline bool inPressFlash(Time clicked) {
  if (clicked == Time{} || ctx().frameTime == Time{}) return false;
  const Duration since = ctx().frameTime - clicked;
  return since >= Duration::zero() && since < ctx().clickFlashDuration;
}

Color borderColor(const windowData* w);
windowTitleRenderKey currentTitleRenderKey(const windowData* w);

// One window: its shadow, then its cached image (repainted when dirty and not deferred)
// or, for a NoCache window, its parts straight onto the target.
void drawWindow(windowData* w, engine::Image& target, std::vector<openDropdown>& dropdowns, bool deferred);
ImageRef& reusableRenderTarget(windowData* w, int width, int height);
void drawBG(windowData* w, engine::Image& target);
void drawWinTitle(windowData* w, engine::Image& target);
void drawWinTitleUncached(windowData* w, engine::Image& target);
void drawBorder(windowData* w, engine::Image& target);
void drawResizeThumb(windowData* w, engine::Image& target);
void drawScrollbars(windowData* w, engine::Image& target);
void drawDebug(windowData* w, engine::Image& target);
void drawItems(windowData* w, engine::Image& target, std::vector<openDropdown>& dropdowns, float ox, float oy);
void drawDropdownOptions(itemData* item, engine::Image& target, float x, float y, float cx0, float cy0, float cx1,
                         float cy1);
void collectItemDropdowns(const std::vector<ItemRef>& items, std::vector<openDropdown>& dropdowns);
void collectDropdowns(windowData* w, std::vector<openDropdown>& dropdowns);
// Where a tooltip box of bw x bh goes for an item drawn at `drawn` (screen pixels).
point tooltipPosition(rect drawn, float bw, float bh);
void drawTooltip(engine::Image& target, itemData* item);
void drawTooltipIndicator(engine::Image& target, Color color, rect r);
// Prints a render count at a pixel (the debug text printer).
void printRenderCount(engine::Image& target, std::int64_t count, int x, int y);

// ---- item drawing -----------------------------------------------------------------------

void drawItem(itemData* item, itemData* container, engine::Image& target, std::vector<openDropdown>& dropdowns,
              float x, float y, float ox, float oy, float cx0, float cy0, float cx1, float cy1);
void drawItemInternal(itemData* item, engine::Image& target, float x, float y, float ox, float oy, float w, float h,
                      float vx0, float vy0, float vx1, float vy1);
void drawRoundedSurfaceIndicator(engine::Image& target, Color color, float x, float y, float w, float h,
                                 float radius);
// The hue-and-value wheel of side d from the pool (1 x 1 and empty for d < 1).
ImageRef colorWheelImage(int d);
// The wheel's pixels, premultiplied (d x d x 4 bytes).
std::vector<std::uint8_t> colorWheelPixels(int d);
// A slider's value as it shows it: "%.2f", or with IntOnly the whole value right-aligned in
// six columns.
std::string sliderValueText(const itemData* item);
// The surface rectangle of a button drawn at (x, y, w): its left edge and width.
std::pair<float, float> buttonSurfaceGeometry(const itemData* item, float x, float w);

// ---- flows and tabs ---------------------------------------------------------------------

void drawFlows(itemData* flow, windowData* window, itemData* container, engine::Image& target,
               std::vector<openDropdown>& dropdowns, float x, float y, float ox, float oy, float cx0, float cy0,
               float cx1, float cy1);
Color tabSurfaceColor(const itemData* page, std::int64_t i, std::int64_t active, const itemData* look);
Color tabSelectedSurfaceColor(Color selected, Color click);
rect tabIndicatorClip(float x, float y, float w, float h);
void drawTabIndicator(engine::Image& target, Color color, float x, float y, float w, float h, float radius,
                      float inset);
Color flowFillColor(const itemData* flow, const itemData* look);

// ---- text items -------------------------------------------------------------------------

// The text of a text item the editor does not draw: surface, text, completion, selection,
// caret, underlines and links. `caption` is the target the text goes to (cut before the
// tooltip marker), `clip` the item's sub-image.
void drawTextItem(itemData* item, const itemData* look, engine::Image& caption, engine::Image& clip, float x, float y,
                  float w, float h, rect visible);
// The boxes a text item's selection fills (one per line the selection touches).
std::vector<rect> selectionBoxes(itemData* item, const Face& face, float x, float y);

}  // namespace vorn
