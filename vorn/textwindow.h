#pragma once
// Text-list windows: most of the game's windows are lists of text lines (chat, players,
// inventory, vendor stock, statistics, release notes). A text-list window is an ordinary
// window holding a scrolling column of rows and, optionally, an input area under it. The
// game owns the lines and calls `UpdateTextWindow` when they change; each line becomes a
// row item, reused by position, wrapped to the row width through a cache the game keeps
// beside the window, and optionally decorated with icons or an image, an action item
// (usually a button), a tooltip, header styling or an alternating background.
// `FitTextWindow` also sizes the window to its lines. Game-loop thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/model.h"

namespace vorn {

// How the lines of one update are shown; lists shorter than the lines give nothing for
// the lines past their end.
struct textWindowOptions {
  std::vector<std::vector<ImageRef>> LineIcons;  // icon strip of each line; empty: LineImages
  std::vector<ImageRef> LineImages;              // one image per line (without LineIcons)
  float IconSize = 0;                            // side of an icon or image; 0 or less: none
  std::vector<std::string> LineTooltips;
  std::vector<ItemRef> LineActions;  // right-hand item of each line; null entries allowed
  std::vector<bool> HeaderLines;     // lines drawn as header rows
  float FontSize = 0;                // of the rows and the input text
  std::shared_ptr<const FontSource> FaceSource;  // none: the regular UI font
  FacePtr Face;                                  // when set, used for everything
  bool AlternateRows = false;                    // odd rows take the alternate-row colour
  std::int64_t StartIndex = 0;  // first line to rebuild when nothing forces a full rebuild
  std::function<void(const std::string&)> OnURLClick;
  std::string InputText;
  bool InputEditable = false;
  bool InputExternalEditing = false;  // the game edits the input text itself
  ItemRef InputSideItem;              // placed right of the input area
  std::function<std::vector<TextSpan>(std::string_view)> InputUnderlines;
};

// A line wrapped for one width.
struct textWindowWrapEntry {
  double width = 0;
  std::string text;           // the wrapped lines joined with "\n"
  std::int64_t lineCount = 1;  // at least 1
  std::uint64_t generation = 0;
};

// The width an action item was asked for and the width a fit gave it.
struct textWindowActionSize {
  float requested = 0;
  float applied = 0;
  bool constrained = false;  // its ConstrainToSize before the fit
  std::uint64_t generation = 0;
};

// The per-window cache of wrapped lines and fitted actions; the zero value is ready.
struct TextWindowWrapCache {
  textWindowWrapConfig config;
  std::optional<std::unordered_map<std::string, textWindowWrapEntry>> entries;  // none: fresh
  std::uint64_t generation = 0;
  std::map<std::weak_ptr<itemData>, textWindowActionSize, std::owner_less<>> actions;

  // The text wrapped to a width in a face: (joined lines, line count), cached by text.
  std::pair<std::string, std::int64_t> wrap(std::string_view text, const Face& face, double width);
  // Measures an action item for a row F units wide, narrowing it when it is wider.
  point fitAction(const ItemRef& item, float maxWidth);
  // Starts an update with a configuration; whether it changed (the entries are dropped).
  bool begin(const textWindowWrapConfig& next);
  // Ends an update of n lines: actions no longer shown get their width back, unused
  // entries go when there are many.
  void finish(std::size_t lines);
};

// A text-list window at a zone of the screen, listed on top: (window, list, input area or
// none).
struct textWindowParts {
  WindowRef window;
  ItemRef list;
  ItemRef input;
};
textWindowParts NewTextWindow(std::string_view title, HZone h, VZone v, bool withInput);

// Shows the lines in the list (and the input text in the input area when given).
void UpdateTextWindow(const WindowRef& window, const ItemRef& list, const ItemRef& input,
                      const std::vector<std::string>& lines, TextWindowWrapCache* cache, textWindowOptions options);

// Sizes the window to its lines within the bounds (pixels), then updates it.
void FitTextWindow(const WindowRef& window, const ItemRef& list, const std::vector<std::string>& lines,
                   TextWindowWrapCache* cache, float minWidth, float minHeight, float maxWidth, float maxHeight,
                   textWindowOptions options);

}  // namespace vorn
