#pragma once
// The toolkit's package state: one instance of each, touched only on the game-loop thread
// and shared by the input step, layout, drawing and editing. The client reads `windows`,
// `focusedItem`, `pressWindow` and `pointerCaptured`; everything else is the toolkit's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/window.h"
#include "vorn/model.h"

namespace vorn {

// ---- windows and the pointer --------------------------------------------------------
extern std::vector<WindowRef> windows;     // every known window; drawing order, last on top
extern std::vector<WindowRef> hitOrder;    // rebuilt each tick: floating windows top down, then docked
extern std::vector<ItemRef> overlays;      // open context menus, drawn above every window
extern WindowRef activeWindow;             // the focused window
extern ItemRef focusedItem;                // the item holding the keyboard focus
extern ItemRef hoveredItem;                // the item under the pointer in this tick
extern ItemRef pressedItem;                // the item the current press started on
extern WindowRef pressWindow;              // the window under the pointer at the last press
extern bool pointerCaptured;               // the toolkit used this tick's pointer press
extern WindowRef searchWindow;             // the window whose title-bar search box has the keyboard
extern ItemRef selectionItem;              // the item holding a text selection
extern WindowRef dragWindow;               // the window being dragged
extern dragType dragPart;                  // the part of it being dragged
extern ItemRef dragContainer;              // the flow whose scroll bar is dragged
extern Time inputTime;                     // taken at the start of the input step; zero before
extern bool shiftKeyHeld;                  // either Shift key, taken at the start of the input step
extern bool inputSuppressed;               // the input step ignores the keyboard (nothing sets it)
extern engine::Input tickInput;            // this tick's input, kept by the input step (the editor's keys)
extern itemData* editTrusted;              // the item whose text the running editor operation has compared
extern int editTrustDepth;                 // editor operations under way that trust a compared text

// ---- the input step -----------------------------------------------------------------
extern bool middleButtonDrag;              // the middle button also presses and moves windows (nothing sets it)
extern bool controlKeyHeld;                // either Control key, taken at the start of the input step
extern bool pointerHeld;                   // the pointer (or the middle button that drags) is down this tick
extern ItemRef pressClosedDropdown;        // the open dropdown whose box this tick's press closed
extern float lastPointerX, lastPointerY;   // the pointer at the end of the previous step
extern engine::CursorShape lastCursorShape;  // the shape last given to the library
extern std::function<void()> capsLockHook;   // called when Caps Lock goes down (nothing sets it)
extern std::u32string typedCodePoints;     // this tick's typed characters, reused every tick
extern Duration clickFlashDuration;        // how long a press highlight lasts: 100 ms
extern bool wheelNormalise;                // one ±3 step per axis at most 8 times a second (nothing sets it)
extern tokenBucket wheelLimiter;           // 8 tokens a second, a burst of 1
extern bool pinchActive;                   // two touches are scrolling
extern float pinchMidX, pinchMidY;         // their midpoint at the previous tick

// ---- window manager, snapping and dividers ------------------------------------------
extern std::function<void()> windowChangeHook;               // after MarkOpen and Close (nothing installs it)
extern std::function<void(const RepaintStats&)> repaintHook;  // after each cached repaint (nothing installs it)
extern std::function<void(const itemData&)> flowLayoutHook;   // after each flow is laid out (tests count them)
extern bool windowSnapping;                // windows snap while moved and resized
extern std::vector<tileDivider> tileDividers;  // registered dividers; later ones lie on top
extern std::int64_t hoveredDivider;        // index into tileDividers, -1 for none
extern std::int64_t draggedDivider;

// ---- screen and scale ---------------------------------------------------------------
extern float uiScale;                      // 1.0; no operation changes it
extern std::int64_t screenWidth;           // 1024 until SetScreenSize
extern std::int64_t screenHeight;

// ---- fonts --------------------------------------------------------------------------
extern std::shared_ptr<const FontSource> regularFaceSource;
extern std::shared_ptr<const FontSource> boldFaceSource;
extern std::map<double, FacePtr> regularFaceCache;  // one face per size, made on first use
extern std::map<double, FacePtr> boldFaceCache;

// ---- themes and styles --------------------------------------------------------------
extern std::shared_ptr<Theme> currentTheme;  // none until a palette is loaded
extern std::shared_ptr<Theme> baseTheme;     // the built-in templates; never changed
extern std::shared_ptr<StyleTheme> currentStyle;
extern StyleTheme defaultStyle;              // the built-in style; every style file is decoded over it
extern PaletteColors paletteColors;          // named colours of the loaded palette, plus "sliderfilled"
extern std::array<double, 4> accentHSVA;     // the accent as hue, saturation, value, alpha
extern std::array<bool, 12> accentSlots;     // template slots that said "accent" (see theme.cpp)
extern std::string currentThemeName;         // "AccentDark" before the first load
extern std::string themesDir;                // "themes": palette and style files, under the working folder
extern std::string themePath;                // the current palette's file
extern std::string currentStyleName;         // "Default" before the first load
extern std::string stylePath;                // the current style's file
extern bool autoReloadThemes;                // the file watcher; off
extern Time lastModCheck;
extern std::filesystem::file_time_type themeModTime, styleModTime;  // min() when the file was absent
extern const std::map<std::string, std::string, std::less<>> styleAliases;
extern const std::map<std::string, std::string, std::less<>> themeAliases;

}  // namespace vorn
