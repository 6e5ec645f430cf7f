#pragma once
// Item icons and item tooltips, shared by every screen that shows an item: inventory rows,
// vendor buttons and catalogue lines, chat reward lines and the equipment sheet.
//
// Eight icons are pictures of the release ("items/<name>.png"); the other ten are drawn
// here on a 64 by 64 raster from polygons and thick lines, garments in their colour. The
// table is filled once when the screens are built; a garment stack of a colour not seen
// before gets its tinted icon drawn on first use. Tinted icons come in whatever colours
// the server sends, so their number is capped: past the cap, tinted icons that nothing
// shows any more are dropped (an icon an inventory row, a drop-down or a chat line still
// shows stays). Game-loop thread only; a missing or undecodable picture leaves its kind
// without an icon and is not reported.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/items/items.h"
#include "internal/base/error.h"
#include "internal/base/fs.h"
#include "vorn/model.h"

namespace client {

// The side of an item icon raster.
inline constexpr int itemIconSide = 64;
// The pixels of a drawn icon: premultiplied RGBA rows top to bottom (every pixel is either
// opaque or clear, so the bytes are also the straight colours).
using itemIconPixels = std::array<std::uint8_t, itemIconSide * itemIconSide * 4>;

// The eighteen names of the icon table in load order.
std::span<const std::string_view> itemIconNames();
// Whether a kind's icon is drawn by the program (the six garments and the four held and
// caught kinds) rather than read from a picture.
bool drawnItemIcon(std::string_view kind);
// Draws a kind's icon: garments in the given colour (at most one hexadecimal colour; none
// gives the kind's default colour). A kind without drawn shapes gives a clear raster.
itemIconPixels drawItemIcon(std::string_view kind, std::span<const std::string> color = {});
// The drawn icon as a new GPU image.
base::Result<vorn::ImageRef> placeholderItemIcon(std::string_view kind, std::span<const std::string> color = {});

// The first part of an item's tooltip: what it is and how to use or sell it.
std::string inventoryActionHelp(const items::Item& item);
// The whole tooltip: the first part, the category ("Type: ...") and the tags.
std::string inventoryTooltip(const items::Item& item);

// The most tinted garment icons kept once none of the older ones is shown any more.
inline constexpr std::size_t maxTintedItemIcons = 48;

// The item icon table: icons by name (item kinds, "coin" and "coins") and tinted garment
// icons by kind + ":" + colour.
class itemIconTable {
 public:
  // Fills the table: drawn kinds are drawn, the others read from "items/" of the files.
  // A name whose image cannot be made has no icon; the first failure to make a GPU image
  // (not a missing or broken picture) is returned.
  base::Status load(const base::fs::FS& files);
  // The icon of a name (a kind, "coin", "coins" or a tinted key), none when absent.
  vorn::ImageRef get(std::string_view name) const;
  // Puts an image under a name (an image of the caller's own, or another name's).
  void set(std::string_view name, vorn::ImageRef image) { named_[std::string(name)] = std::move(image); }
  // The icon of a stack: the tinted icon for a garment (drawn on first use; a drawing
  // failure gives none and is returned through `err`), the kind's icon otherwise.
  // Rows, drop-downs and chat lines hold the icons they show, so a tinted icon only the
  // table holds is shown nowhere, unless `shown` (when given) says it still is.
  vorn::ImageRef forItem(const items::Item& item, const std::function<bool(const engine::Image*)>& shown,
                         std::optional<base::Error>* err = nullptr);
  // The number of tinted icons held.
  std::size_t tintedCount() const { return tinted_.size(); }
  // Releases every icon, also those rows still hold (an image shared by two names is
  // released once), and empties the table.
  void clear();

 private:
  std::map<std::string, vorn::ImageRef, std::less<>> named_;
  std::map<std::string, vorn::ImageRef, std::less<>> tinted_;
  std::vector<std::string> tintedOrder_;  // keys of tinted_, oldest first
};

}  // namespace client
