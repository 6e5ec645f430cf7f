#pragma once
// The toolkit's package state: one record, `context`, holding every variable that the
// input step, layout, drawing, editing and theme loading share, each field with its
// starting value. There is one instance, reached through `ctx()`; touch it only on the
// game-loop thread. The client reads the window list, the focus, the press
// (`pointerCaptured`, `pressWindow`), this tick's input, the screen size and scale, the
// current theme and the regular font, and a host may switch the drawing settings;
// everything else is the toolkit's.
//
// Lifecycle. The record starts empty (no theme, no fonts, nothing read from disk). The
// first `ctx()` runs the package start on it: the built-in theme and style, the start-up
// palette "AccentDark" and style "Default" (from "themes/" under the working folder, else
// the compiled-in set) and the file watcher's baseline. `resetPackageState` (internal.h)
// puts a fresh record in its place with one assignment, and the next `ctx()` starts it
// again. Outside it live only the constant tables (the legacy palette and style names)
// and the drawing caches kept by their own modules (text images, primitive and shadow
// masks, the render-target pool), which hold nothing that cannot be made again from the
// record and the fonts.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/window.h"
#include "vorn/model.h"

namespace vorn {

// Every variable that the toolkit's parts share, with its starting value.
struct context {
  // ---- windows and the pointer ------------------------------------------------------
  std::vector<WindowRef> windows;   // every known window; drawing order, last on top
  std::vector<WindowRef> hitOrder;  // rebuilt each tick: floating windows top down, then docked
  std::vector<ItemRef> overlays;    // open context menus, drawn above every window
  WindowRef activeWindow;           // the focused window
  ItemRef focusedItem;              // the item holding the keyboard focus
  ItemRef hoveredItem;              // the item under the pointer in this tick
  ItemRef pressedItem;              // the item the current press started on
  WindowRef pressWindow;            // the window under the pointer at the last press
  bool pointerCaptured = false;     // the toolkit used this tick's pointer press
  WindowRef searchWindow;           // the window whose title-bar search box has the keyboard
  ItemRef selectionItem;            // the item holding a text selection
  WindowRef dragWindow;             // the window being dragged
  dragType dragPart = PartNone;     // the part of it being dragged
  ItemRef dragContainer;            // the flow whose scroll bar is dragged
  Time inputTime{};                 // taken at the start of the input step; zero before
  bool shiftKeyHeld = false;        // either Shift key, taken at the start of the input step
  bool inputSuppressed = false;     // the input step ignores the keyboard; nothing in this program sets it
  engine::Input tickInput;          // this tick's input, kept by the input step (the editor's keys)
  itemData* editTrusted = nullptr;  // the item whose text the running editor operation has compared
  int editTrustDepth = 0;           // editor operations under way that trust a compared text

  // ---- the input step ---------------------------------------------------------------
  bool middleButtonDrag = false;             // the middle button also presses and moves windows (nothing sets it)
  bool controlKeyHeld = false;               // either Control key, taken at the start of the input step
  bool pointerHeld = false;                  // the pointer (or the middle button that drags) is down this tick
  ItemRef pressClosedDropdown;               // the open dropdown whose box this tick's press closed
  float lastPointerX = 0, lastPointerY = 0;  // the pointer at the end of the previous step
  engine::CursorShape lastCursorShape = engine::CursorShape::Default;  // the shape last given to the library
  hook<void()> capsLockHook;                                     // called when Caps Lock goes down (nothing sets it)
  std::u32string typedCodePoints;                                // this tick's typed characters, reused every tick
  Duration clickFlashDuration = std::chrono::milliseconds(100);  // how long a press highlight lasts
  bool wheelNormalise = false;         // one ±3 step per axis at most 8 times a second (nothing sets it)
  tokenBucket wheelLimiter{8, 1};      // 8 tokens a second, a burst of 1
  bool pinchActive = false;            // two touches are scrolling
  float pinchMidX = 0, pinchMidY = 0;  // their midpoint at the previous tick

  // ---- window manager, snapping and dividers ----------------------------------------
  hook<void()> windowChangeHook;                // after MarkOpen and Close (nothing installs it)
  hook<void(const RepaintStats&)> repaintHook;  // after each cached repaint (nothing installs it)
  hook<void(const itemData&)> flowLayoutHook;   // after each flow is laid out (tests count them)
  bool windowSnapping = true;                   // windows snap while moved and resized
  std::vector<tileDivider> tileDividers;        // registered dividers; later ones lie on top
  std::int64_t hoveredDivider = -1;             // index into tileDividers, -1 for none
  std::int64_t draggedDivider = -1;

  // ---- screen and scale -------------------------------------------------------------
  float uiScale = 1.0f;             // no operation changes it
  std::int64_t screenWidth = 1024;  // until SetScreenSize
  std::int64_t screenHeight = 1024;

  // ---- fonts ------------------------------------------------------------------------
  std::shared_ptr<const FontSource> regularFaceSource;
  std::shared_ptr<const FontSource> boldFaceSource;
  std::map<double, FacePtr> regularFaceCache;  // one face per size, made on first use
  std::map<double, FacePtr> boldFaceCache;

  // ---- themes and styles ------------------------------------------------------------
  std::shared_ptr<Theme> currentTheme;  // none until a palette is loaded
  std::shared_ptr<Theme> baseTheme;     // the built-in templates; never changed once started
  std::shared_ptr<StyleTheme> currentStyle;
  StyleTheme defaultStyle;                          // the built-in style; every style file is decoded over it
  PaletteColors paletteColors;                      // named colours of the loaded palette, plus "sliderfilled"
  std::array<double, 4> accentHSVA = {0, 1, 0, 1};  // the accent as hue, saturation, value, alpha
  std::array<bool, 12> accentSlots{};               // template slots that said "accent" (see theme.cpp)
  std::string currentThemeName = "AccentDark";
  std::string themesDir = "themes";  // palette and style files, under the working folder
  std::string themePath;             // the current palette's file
  std::string currentStyleName = "Default";
  std::string stylePath;          // the current style's file
  bool autoReloadThemes = false;  // the file watcher; off
  Time lastModCheck{};
  // min() when the file was absent
  std::filesystem::file_time_type themeModTime = std::filesystem::file_time_type::min(),
                                  styleModTime = std::filesystem::file_time_type::min();

  // ---- drawing ----------------------------------------------------------------------
  Time frameTime{};                          // the running Draw's start; zero outside Draw
  std::vector<openDropdown> frameDropdowns;  // gathered while drawing a frame, reused by the next
  bool dumpDone = false;                     // a dump switch below has been served
  // What strokes fall back to when the mask cache declines: the library's vector strokes.
  hook<void(engine::Image&, engine::Color, bool antialias, float x0, float y0, float x1, float y1, float width)>
      strokeLineFallback = defaultStrokeLine;
  hook<void(engine::Image&, engine::Color, bool antialias, float x, float y, float w, float h, float width)>
      strokeRectFallback = defaultStrokeRect;

  // ---- drawing settings (nothing in the program changes them; a host may) -------------
  bool shadowsEnabled = true;      // windows and open dropdown lists cast shadows
  bool debugOutlines = false;      // outlines of window parts, items and flows
  bool showRenderCounts = false;   // count repaints and print the count over windows and items
  bool dumpImagesAndExit = false;  // at the end of the next Draw, dump the item images and end the process
  bool dumpTreeAndExit = false;    // at the end of the next Draw, dump the tree and end the process
  // Every render target the toolkit asks of its pool is a standalone texture.
  bool useUnmanagedImages = false;
  // Told of every standalone image the toolkit makes: its size, how long making it took and
  // the function that asked.
  hook<void(int width, int height, std::chrono::nanoseconds took, std::string_view caller)> unmanagedImageHook;

  // The package start has run on this record. Last, so that a reset clears it last.
  bool started = false;

  // Field by field; hooks compare by whether they are installed.
  friend bool operator==(const context&, const context&) = default;

  static void defaultStrokeLine(engine::Image& target, engine::Color color, bool antialias, float x0, float y0,
                                float x1, float y1, float width);
  static void defaultStrokeRect(engine::Image& target, engine::Color color, bool antialias, float x, float y, float w,
                                float h, float width);
};

namespace detail {
// The one instance; use ctx().
inline context packageContext;
// Runs the package start on the instance.
void startPackage();
}  // namespace detail

// The package state, started on first use.
inline context& ctx() {
  if (!detail::packageContext.started) [[unlikely]]
    detail::startPackage();
  return detail::packageContext;
}

// The legacy palette and style names and the names they stand for; constant.
extern const std::map<std::string, std::string, std::less<>> styleAliases;
extern const std::map<std::string, std::string, std::less<>> themeAliases;

}  // namespace vorn
