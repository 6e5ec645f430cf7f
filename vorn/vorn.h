#pragma once
// vorn: the client's retained-mode user-interface toolkit, drawn on engine/. It knows
// nothing of the game.
//
// What it offers: windows (`windowData`) holding trees of items (`itemData`: flows, text,
// buttons, check boxes, radios, inputs, sliders, dropdowns, colour wheels, images,
// progress bars), built from the current theme's templates; layout by measurement and
// flows (no constraint solver); themes (colour palettes) and styles (geometry) read from
// "themes/" under the working folder before the compiled-in set; text wrapping and
// tooltips; events through per-item handlers. What it leaves to the caller: what the
// windows mean, when they open, and everything drawn outside them.
//
// Lifecycle: `Init` (fonts) once; `SetScreenSize` at start and on every layout change;
// `LoadTheme` with the game's palette; build windows and items with the builders, add
// items to windows (`AddItem`) and windows to the list; then each tick the input step and
// each frame the draw. Everything runs on the game-loop thread; nothing is locked.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "internal/base/error.h"
#include "vorn/color.h"
#include "vorn/draw.h"
#include "vorn/face.h"
#include "vorn/model.h"
#include "vorn/state.h"
#include "vorn/textwindow.h"

namespace vorn {

// ---- start-up and screen ------------------------------------------------------------

// Loads the compiled-in regular font, then (only if that worked) the bold one.
base::Status Init();
// Parse TrueType bytes into the regular or bold face source when it is not set yet (a
// second call does nothing); on failure the source stays unset and the parser's error
// is returned.
base::Status EnsureFontSource(std::string_view ttf);
base::Status EnsureBoldFontSource(std::string_view ttf);
// Stores the screen size and fits every window to it: shrinks what is larger, re-measures
// auto-sized windows, re-places zoned ones, keeps all on the screen, re-measures tooltips.
void SetScreenSize(std::int64_t width, std::int64_t height);

// ---- builders -----------------------------------------------------------------------

// A window copied from the theme's Window template with its own colours cleared (the
// theme's apply when drawn) and no maximise button; not yet listed.
WindowRef NewWindow();
ItemRef NewButton();
ItemRef NewCheckbox();
// An input; its TextPtr mirrors its text (the item's own Text unless the template names one).
ItemRef NewInput();
ItemRef NewDropdown();
ItemRef NewProgressBar();
// A text item and its handler.
std::pair<ItemRef, std::shared_ptr<EventHandler>> NewText();
// A text of size 12 that measures itself from its text.
ItemRef NewLabel(std::string_view text);
// A button of at least 128 by 28 whose click runs the action.
ItemRef NewActionButton(std::string_view caption, std::function<void()> action);
// Flows holding the given children in order; null children are skipped.
ItemRef NewColumn(const std::vector<ItemRef>& children = {});
ItemRef NewRow(const std::vector<ItemRef>& children = {});
ItemRef NewOverlay(const std::vector<ItemRef>& children = {});
// An image item of w by h showing a new image to draw into; also returns the image.
base::Result<std::pair<ItemRef, ImageRef>> NewImageItem(int width, int height);
// An image item of w by h showing the caller's image (which stays the caller's), or none
// until `UpdateImage`.
ItemRef NewImageReferenceItem(ImageRef image, int width, int height);
ItemRef NewImageReferenceItem(int width, int height);
// A label of the given width that keeps its text wrapped to it.
ItemRef NewWrappedLabel(std::string_view text, float width);

// ---- the input step -----------------------------------------------------------------

// The toolkit's input step, first thing in every tick: pointer, buttons, wheel, keys and
// typed text of this tick go to the windows and items (presses, drags, hovers, focus,
// events, the cursor shape). Afterwards `pointerCaptured`, `pressWindow` and
// `FocusedTextInput` tell the game what the toolkit took. Never fails.
base::Status Update(const engine::Input& input);

// ---- windows ------------------------------------------------------------------------

// The window's background colour, else its theme's; all zero for no window.
Color BackgroundColor(const windowData* w);
// The flow's content is scrolled to its end (within a pixel), or fits; true for none.
bool ScrollAtBottom(itemData* item);
// The half-thickness of the toolkit's scroll bars: the current style's Slider border pad.
float ScrollbarWidth();
// Closes every open context menu.
void CloseContextMenus();
// The item's selected text; empty for no item, a hidden (password) item or no selection.
std::string SelectedText(const itemData* item);

// ---- focus, search and rows ---------------------------------------------------------

// Gives an enabled, visible input or editable text the keyboard focus, caret at the end.
void Focus(const ItemRef& item);
// Drops the focus when the item holds it.
void ClearFocus(const ItemRef& item);
// The focused item when it is an enabled, visible text-editing item in an open window.
ItemRef FocusedTextInput();
// Opens an open, searchable window's title-bar search box.
void OpenSearch(const WindowRef& window);
// The current theme's window background moved 3 % toward white (dark) or black (light).
Color SubtleAlternateRowColor();
// Delivers an event: queued without waiting (dropped when full), then `Handle`.
void Emit(EventHandler* handler, const UIEvent& event);

// ---- themes and styles --------------------------------------------------------------

// Loads a palette by name (themes/palettes/<name>.json, else the compiled-in one after the
// legacy names), installs it and loads its recommended style.
base::Status LoadTheme(std::string_view name);
// Loads a style by name (themes/styles/<name>.json, else the compiled-in one after the
// legacy names, else the compiled-in "Default") and applies it.
base::Status LoadStyle(std::string_view name);
// Checks style bytes as LoadStyle would, installing nothing.
base::Status ValidateStyleSource(std::string_view bytes);
// The accent colour.
Color AccentColor();
// Makes a colour the accent (its hue, value and alpha) and repaints what follows it.
void SetAccentColor(Color c);
void SetCurrentThemeName(std::string_view name);
void SetCurrentStyleName(std::string_view name);

// ---- text ---------------------------------------------------------------------------

// Breaks text into lines no wider than width; returns the widest line rounded up and the
// lines (which keep their trailing spaces).
std::pair<int, std::vector<std::string>> WrapText(std::string_view text, const Face& face, double width);

// ---- debugging ----------------------------------------------------------------------

// Writes every window with its item tree to debug/tree.json under the working folder.
base::Status DumpTree();

}  // namespace vorn
