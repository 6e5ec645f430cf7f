#pragma once
// Operations used only inside the toolkit (and by its tests). The public surface is
// vorn.h; the records and package state are model.h and state.h.
//
// Index: package start · faces · colours and themes · styles · tree edits and dirty marks ·
// predicates and looks · layout · window placement · rectangles and points · window
// geometry and hit tests · window manager · zones, snapping and dividers · dropdown layout ·
// dropdown lists and context menus · scrolling and window drags · the input step ·
// wrapping and tooltips · editor state.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/inputkeys/inputkeys.h"
#include "vorn/vorn.h"

namespace vorn {

// ---- package start --------------------------------------------------------------------

// The built-in templates and style, as assembled when the package starts.
Theme builtinTheme();
StyleTheme builtinStyle();
// The compiled-in palette and style files by path ("themes/palettes/Coffee.json").
std::span<const std::pair<std::string_view, std::string_view>> builtinThemeFiles();
// Puts a fresh package state in place (no windows, no references, nothing loaded) and the
// default cursor; the next ctx() starts the package again (tests start from it).
void resetPackageState();

// ---- faces ----------------------------------------------------------------------------

// Replaces both font sources (either may be none) and empties the face caches.
void installFontSources(std::shared_ptr<const FontSource> regular, std::shared_ptr<const FontSource> bold);
// The cached regular face of a size; a sourceless face when no font is loaded.
FacePtr textFace(double size);
// The cached bold face of a size; the regular face when no bold font is loaded.
FacePtr boldFace(double size);
// The item's own face when it has exactly that size, else the regular face of the size.
FacePtr itemFace(const itemData* item, double size);

// ---- colours and themes ---------------------------------------------------------------

// The bytes without one leading UTF-8 byte-order mark.
std::string_view themeSourceText(std::string_view bytes);
// Valid UTF-8 holding a JSON object.
base::Status validateThemeObject(std::string_view bytes);

// What a palette file decodes to.
struct decodedTheme {
  std::string comment;
  std::vector<std::pair<std::string, std::string>> rawColors;  // "Colors" in document order
  std::string recommendedStyle;
  PaletteColors palette;  // resolved, by lower-case name
  std::shared_ptr<Theme> theme;
};
base::Result<decodedTheme> decodeThemeSource(std::string_view bytes);
// One value of "Colors", following references to other entries.
base::Result<Color> resolveColor(std::string_view reference,
                                 const std::vector<std::pair<std::string, std::string>>& raw,
                                 PaletteColors& resolved, std::vector<std::string>& visiting);
void updateThemePath();
void updateThemeReferences(const std::shared_ptr<Theme>& oldTheme, const std::shared_ptr<Theme>& newTheme);
void updateItemThemeTree(const std::vector<ItemRef>& items, const std::shared_ptr<Theme>& oldTheme,
                         const std::shared_ptr<Theme>& newTheme);
// The template of the window's theme (else the current, else the base theme).
const windowData& windowTemplate(const windowData* w);

// Public fields of windows and items set by name from palette objects (see fields.h).
base::Status decodeWindowFields(windowData& w, const base::json::Value& object, const PaletteColors& names,
                                std::string_view what);
base::Status decodeItemFields(itemData& item, const base::json::Value& object, const PaletteColors& names,
                              std::string_view what);
// The compiled-in palette or style file of a path ("themes/styles/Flat.json").
base::Result<std::string> readBuiltinTheme(std::string_view path);
// The largest palette or style file read from the working folder.
inline constexpr std::size_t maxThemeFileSize = 64 * 1024;
// Refuses a palette or style name that would lead its file's path elsewhere: one holding a
// path separator or a NUL, or the name "..". Every other name is looked up as given;
// `what` names the kind in the error ("invalid style name \"a/b\"").
base::Status checkThemeFileName(std::string_view name, std::string_view what);
// Reads a palette or style file of the working folder. A missing or unopenable file is an
// error the loader falls back from; one that is no regular file or larger than
// maxThemeFileSize carries base::fs::UnreadableFile and counts as broken.
base::Result<std::string> readThemeFile(const std::string& path);
// Logs a broken palette or style file of the working folder ("Palette PATH: reason") and
// hands its error back unchanged.
base::Error brokenThemeFile(std::string_view what, const std::string& path, base::Error error);

// ---- styles ---------------------------------------------------------------------------

void updateStylePath();
void applyStyleToTheme(Theme* theme);
void applyStyleToItems(const std::shared_ptr<Theme>& theme);
void updateItemStyleTree(const std::vector<ItemRef>& items, const std::shared_ptr<Theme>& theme);
void refreshThemeMod();
void refreshStyleMod();
// The watcher's poll: reloads a changed palette or style file (only when switched on).
void checkThemeStyleMods();
// Starts the watcher: names, paths and modification times.
void startThemeWatcher();

// ---- tree edits and dirty marks -------------------------------------------------------

void addItemTo(itemData& container, const ItemRef& child);
void addItemTo(windowData& window, const ItemRef& child);
// Adds the children at the end as one edit: one layout of the container and one rescan of
// its window, however many children.
void appendItems(itemData& container, const std::vector<ItemRef>& children);
void prependItemTo(itemData& container, const ItemRef& child);
void prependItemTo(windowData& window, const ItemRef& child);
void insertItem(itemData& container, std::int64_t index, const ItemRef& child);
void insertItem(windowData& window, std::int64_t index, const ItemRef& child);
void removeItem(itemData& container, const ItemRef& child);
void removeItem(windowData& window, const ItemRef& child);
void replaceItem(itemData& container, std::int64_t index, const ItemRef& child);
void replaceItem(windowData& window, std::int64_t index, const ItemRef& child);
void setItems(itemData& container, const std::vector<ItemRef>& items);
void updateText(itemData& item, std::string_view text);

// Whether an event emitted now would reach anyone: a callback, or room in the queue.
bool handlerListening(const EventHandler* handler);

void markDirty(windowData* w);
void markDirty(itemData* item);
void markItemTreeDirty(itemData* item);
void markAllDirty();
void setParentWindow(itemData& item, const std::weak_ptr<windowData>& w);
// The shown tab page of a flow with tabs (an out-of-range ActiveTab reset to 0), or none.
itemData* activeTabPage(itemData& flow);
bool itemsHaveIndeterminate(const std::vector<ItemRef>& items);
void updateHasIndeterminate(windowData& w);
void updateItemTooltipTree(itemData* item);
void updateAllTooltipBounds();
void clearHiddenState(itemData* item);

// ---- predicates and looks -------------------------------------------------------------

// The item or a container above it is Invisible.
bool isInvisible(const itemData* item);
bool itemAcceptsTextEditing(const itemData* item);
bool itemHandlesTextEditing(const itemData* item);
// The template that supplies the item's unset colours and sizes, or none.
std::shared_ptr<const itemData> themeStyle(const itemData* item);
std::shared_ptr<const itemData> disabledStyle(const std::shared_ptr<const itemData>& look);
Color disabledTextColor(const itemData& look);
// The text colour to draw on a surface (see contrast.cpp).
Color surfaceTextColor(const itemData* item, Color text, Color surface, bool drawn);

// ---- layout ---------------------------------------------------------------------------

rect bounds(itemData* item, float x, float y);
point contentBounds(itemData* item);
point contentBounds(windowData* w);
void resizeFlow(itemData* item, float w, float h);
void resizeFlows(windowData* w);
void updateAutoSize(windowData* w);
// The face size of a flow's tab captions before scaling: its own, else its template's, else 0.
float tabFontSize(const itemData& flow, const itemData* look);
float tabRowHeight(itemData* flow, const itemData* look);
point measureTabLayout(itemData* flow, const itemData* look, std::vector<rect>* rects);
std::vector<rect> layoutTabs(itemData* flow, const itemData* look);
float tabStripWidth(itemData* flow);
float tabStripHeight(itemData* flow);
// The widest caption of a button plus its margins (0 for other items), rounded up.
float buttonContentWidth(itemData* item);

// ---- window placement -----------------------------------------------------------------

void clampToScreen(windowData* w);
void adjustScrollForResize(windowData* w);
void updateZonePosition(windowData* w);
float hZoneFraction(std::int64_t zone);

// ---- rectangles and points (geometry.cpp) ----------------------------------------------

// The overlap of two rectangles; where they do not overlap, an empty rectangle at the
// overlap's near corner.
rect intersectRect(rect a, rect b);
rect unionRect(rect a, rect b);
inline point pointAdd(point a, point b) { return {a.X + b.X, a.Y + b.Y}; }
inline point pointSub(point a, point b) { return {a.X - b.X, a.Y - b.Y}; }
inline rect rectAdd(rect r, point p) { return {r.X0 + p.X, r.Y0 + p.Y, r.X1 + p.X, r.Y1 + p.Y}; }
inline point pointScaleMul(point p, float f) { return {p.X * f, p.Y * f}; }
// 0.5 when the width rounded to a whole number is odd (strokes then sit on pixel centres).
float pixelOffset(float width);
// `Position` × the window scale; an item's × the scale of its window (uiScale without one).
point getPosition(const windowData* w);
point getPosition(const itemData* item);

// ---- window geometry and hit tests (geometry.cpp) --------------------------------------

// The size of the content view below the title bar, inside padding and border pad.
point windowView(const windowData* w);
// The whole window, and the part below the title bar.
rect getWinRect(const windowData* w);
rect getMainRect(const windowData* w);
// The title bar and its buttons; all zero where the window has none.
rect getTitleRect(const windowData* w);
rect xRect(const windowData* w);
rect maxRect(const windowData* w);
rect searchRect(const windowData* w);
rect searchBoxRect(const windowData* w);
rect searchCloseRect(const windowData* w);
rect dragbarRect(const windowData* w);
// The part under a point given in window units (screen pixels / window scale); sets the
// hover flags of the title buttons it finds.
dragType getWindowPart(windowData* w, point p);
// The same for screen pixels: title-bar parts, resize parts, scroll-bar thumbs.
dragType getTitlebarPart(windowData* w, point p);
dragType getResizePart(const windowData* w, point p);
dragType getScrollbarPart(windowData* w, point p);
dragType getScrollbarPart(itemData* flow, point p);
bool isResizePart(dragType p);
// Which edges a resize part moves.
bool movesLeftEdge(dragType p);
bool movesRightEdge(dragType p);
bool movesTopEdge(dragType p);
bool movesBottomEdge(dragType p);
// The length of a scroll-bar thumb; 0 for a view of 0 or less.
float scrollbarThumbLength(float content, float view, float scale);
// The point lies on the window or, for a free window, on its resize margins.
bool containsPointer(const windowData* w, point p);
// The first open window of the list that contains the point.
WindowRef windowAtPointer(const std::vector<WindowRef>& list, point p);
// Shows the close button hovered on the topmost window under the pointer only.
void updateCloseHover(const std::vector<WindowRef>& list, point p);
// Clears the title-bar highlights of the maximise button, the search button and the grip
// before the frame's hit tests set them again.
void clearTitleHover(const std::vector<WindowRef>& list);
// Marks dirty each window whose title-bar highlights differ from what its cached title
// bar shows, so that a part lights up when pointed at and goes out when left.
void markTitleHoverChanges(const std::vector<WindowRef>& list);
// Closes the title-bar search box.
void closeSearch(windowData* w);
// Applies an unscaled size (at least 64 by 64 for a free resizable window), lays out
// and keeps the window on the screen; false for a size below 1.
bool resize(windowData* w, bool bringForward, float width, float height);
// SetSize without the division by the scale.
bool setSize(windowData* w, point size);
bool scrolledToBottom(float content, float visible, float scroll);
// Every flow of the trees (with all tab pages) and its scroll offset.
std::map<const itemData*, point> captureScroll(const std::vector<ItemRef>& items);
void restoreScroll(const std::vector<ItemRef>& items, const std::map<const itemData*, point>& saved);
void clampFlowScroll(itemData* flow);

// ---- window manager (window_manage.cpp) ------------------------------------------------

// Hands a render target back to the pool (it is disposed of when the pool does not take
// it) and empties the reference.
void releaseUIRenderTarget(ImageRef& image);
// Releases the window's cached images and those of its items.
void deallocate(windowData* w);
void deallocate(itemData* item);
// Moves the window beside the item where it overlaps the item's window least.
void placeWindowNear(windowData* w, const itemData* item);
Color backgroundColor(const windowData& w);
Color titleBackgroundColor(const windowData& w);
// A background colour faded by the window's BackgroundTransparency.
Color backgroundTint(const windowData& w, Color c);
// The size of a window's render target: each side rounded, at least 1.
std::pair<int, int> renderImageSize(float w, float h);
// Whether a dirty window's repaint waits this frame under the per-frame pixel budget.
bool shouldDeferRepaint(windowData* w, Time now, bool interactive, std::int64_t& budget);
// Counts a repaint of a cached window in its statistics.
void recordRepaint(windowData* w, Time start, std::int64_t pixels);

// ---- zones, snapping and dividers (zones.cpp) ------------------------------------------

// The zone point of a zone across (width) or down (height), screen pixels.
float hZoneCoord(std::int64_t h);
float vZoneCoord(std::int64_t v);
bool snapMovedWindow(windowData* w);
bool snapToCorner(windowData* w);
bool snapToWindow(windowData* w);
void setSnapAnchor(windowData* w, point before, bool x, bool y);
bool snapResize(windowData* w, dragType part);
bool tileDividerHit(const tileDivider& d, point p);
std::int64_t tileDividerAt(point p);
bool tileDividerCoveredByStandaloneWindow(point p);
// Whether a divider holds the pointer (pressed: this tick's press; held: the pointer is
// down), and the cursor shape over it.
std::pair<bool, engine::CursorShape> updateTileDividerInput(bool pressed, bool held, point p);
void drawTileDividers(engine::Image& screen);

// ---- dropdown layout (dropdown_layout.cpp) ---------------------------------------------

float dropdownOptionHeight(itemData* item);
// Where an open list lies for a dropdown drawn at (x, y), its rows and their geometry.
dropdownLayout dropdownMenuLayout(itemData* item, float x, float y);

// ---- dropdown lists and context menus (dropdown.cpp) -----------------------------------

// The item is open and its list lies under the point.
bool dropdownListContains(itemData* item, point p);
// The row of an open list under a point, or -1.
std::int64_t dropdownRowAt(itemData* item, const dropdownLayout& layout, point p);
bool dropdownOpenContains(const std::vector<ItemRef>& items, point p);
bool clickOpenDropdown(const std::vector<ItemRef>& items, bool pressed, point p);
// The open dropdown among the visible items whose box lies under the point, or none.
itemData* openDropdownBoxAt(const std::vector<ItemRef>& items, point p);
void clearDropdownHover(itemData* item);
void closeDropdowns(const std::vector<ItemRef>& items);
bool scrollDropdown(const std::vector<ItemRef>& items, point p, float dx, float dy);
// A press on a dropdown's box or list (after the press bookkeeping).
void pressDropdown(itemData* item, point p);
// The pointer over an open dropdown without a press.
void hoverDropdown(itemData* item, point p);
bool handleContextMenus(bool pressed, point p);
bool contextMenuContainsAnywhere(point p);
bool scrollContextMenus(point p, float dx, float dy);
void dismissContextMenusOutside(point p);

// ---- scrolling and window drags (scroll.cpp) -------------------------------------------

// This tick's wheel movement (two-finger scrolling, the optional normalisation).
std::pair<double, double> pointerWheel(const engine::Input& input);
bool scrollFlow(const std::vector<ItemRef>& items, point p, float dx, float dy);
bool scrollWindow(windowData* w, float dx, float dy);
void dragWindowScroll(windowData* w, bool vertical, point p);
void dragFlowScroll(itemData* flow, bool vertical, point p);
void dragWindowMove(windowData* w, float dx, float dy);
bool dragWindowResize(windowData* w, dragType part, float dx, float dy);
// One step of the drag of part p on w (dx, dy in window units, p the screen pointer):
// applies it, then snapping and keeping on screen; ends a drag the window no longer allows.
void applyWindowDrag(windowData* w, dragType part, float dx, float dy, point p);
// Offers the wheel to the things under the pointer, front window first.
void routeWheel(point p, float dx, float dy, const inputkeys::Modifiers& mods);

// ---- the input step (input.cpp, pointer.cpp) -------------------------------------------

// The input step at a given time (Update uses the clock).
base::Status updateAt(const engine::Input& input, Time now);
std::pair<std::int64_t, std::int64_t> PointerPosition(const engine::Input& input);
bool pointerJustPressed(const engine::Input& input);
bool pointerPressed(const engine::Input& input);
int pointerPressDuration(const engine::Input& input);
bool clickWindowItems(windowData* w, bool pressed, point p);
bool clickFlows(itemData* flow, bool pressed, point p);
bool clickItem(itemData* item, bool pressed, point p);
std::int64_t cursorIndexAt(itemData* item, point p);
std::vector<TextSpan> urlRanges(const itemData* item);
std::string urlAtChar(const itemData* item, std::int64_t c);
void uncheckRadioGroup(itemData* parent, const std::string& group, const itemData* pressed);
void subUncheckRadio(const std::vector<ItemRef>& items, const std::string& group, const itemData* pressed);
void setSliderValueWithModifiers(itemData* item, bool snap, point p, float fine);
void emitSliderReleased(itemData* item);
// The colour of a colour wheel at a point, and whether the point is on the wheel.
std::pair<Color, bool> colorAt(const itemData* item, point p);
void clearExpiredClicksAt(const std::vector<ItemRef>& items, Time now);
void collectInputs(const std::vector<ItemRef>& items, std::vector<ItemRef>& out);

// ---- wrapping and tooltips ------------------------------------------------------------

void layoutWrappedLabel(itemData* item);
std::string truncateTooltip(std::string_view text);
void updateTooltipBounds(itemData* item);
float tooltipWrapWidth();
std::string wrapTooltip(std::string_view text, const Face& face, double width);
std::pair<std::string, std::string> tooltipWordChunk(std::string_view word, const Face& face, double width);
float tooltipLineSpacing(const Face& face);
// The tooltip marker's square for an item drawn at (x, y, w, h); all zero when none.
rect tooltipIndicatorRect(itemData* item, float x, float y, float w, float h);

// ---- debugging ------------------------------------------------------------------------

// The tree dump's JSON text.
base::Result<std::string> treeDocument();

// ---- editor state ---------------------------------------------------------------------

// The item's edit state, made on first use and reset when the text changed from outside;
// clamps the caret and selection.
textEditState& editor(itemData* item);
// SecretText for a hidden item, else Text.
const std::string& editText(const itemData* item);
void resetCaret(itemData* item);
void editSelect(itemData* item, std::int64_t anchor, std::int64_t end);
void editMove(itemData* item, std::int64_t pos, bool extend);
// Clears the selection of the holder when it is not this item.
void clearTextSelection(const itemData* item);

// ---- text helpers ---------------------------------------------------------------------

// The number of code points of a UTF-8 text (an invalid byte counts as one).
std::int64_t codePointCount(std::string_view s);
// The byte offset of code point n (counted as codePointCount counts; the length past the end).
std::size_t codePointOffset(std::string_view s, std::int64_t n);
// The pieces between runs of Unicode white space.
std::vector<std::string_view> splitFields(std::string_view s);
// ASCII letters lowered.
std::string asciiLower(std::string_view s);
// The text split at every "\n" (one piece more than there are line feeds).
std::vector<std::string_view> splitLines(std::string_view s);

}  // namespace vorn
