#pragma once
// Operations used only inside the toolkit (and by its tests). The public surface is
// vorn.h; the records and package state are model.h and state.h.
//
// Index: package start · faces · colours and themes · styles · tree edits and dirty marks ·
// predicates and looks · layout · window placement · wrapping and tooltips · editor state.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/vorn.h"

namespace vorn {

// ---- package start --------------------------------------------------------------------

// The built-in templates and style, as assembled when the package starts.
Theme builtinTheme();
StyleTheme builtinStyle();
// The compiled-in palette and style files by path ("themes/palettes/Coffee.json").
std::span<const std::pair<std::string_view, std::string_view>> builtinThemeFiles();
// Runs the package start again on fresh state: built-in tables, "AccentDark" and
// "Default" loaded, no windows, no references (tests start from it).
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
// Reads a file of the working folder (or any path); NotExist when it is missing.
base::Result<std::string> readDiskFile(const std::string& path);
// The compiled-in palette or style file of a path ("themes/styles/Flat.json").
base::Result<std::string> readBuiltinTheme(std::string_view path);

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
// The pieces between runs of Unicode white space.
std::vector<std::string_view> splitFields(std::string_view s);
// ASCII letters lowered.
std::string asciiLower(std::string_view s);
// The text split at every "\n" (one piece more than there are line feeds).
std::vector<std::string_view> splitLines(std::string_view s);

}  // namespace vorn
