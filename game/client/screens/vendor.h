#pragma once
// The vendor window's content and the figures of the stands.
//
// `refreshVendor` (vendor.cpp) rewrites a `vendorScreen` from the game state: the title,
// the lines of the list, the seven sell rows, the "Sell all…" and "Cancel" row and, at the
// outfitter, one Buy button per catalogue row. The vendor window shows exactly that: its
// builder (vendor_window.cpp) copies the record into the toolkit's items, so the trade
// rules are tested on the record alone.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// One line of the vendor list: its text and, at the outfitter, its tooltip, the item kind
// whose icon it shows and the catalogue kind whose Buy button is its action.
struct vendorLine {
  std::string text;
  std::string tooltip;
  std::string icon;    // an item kind ("coin" for the coins line), empty for none
  std::string action;  // a catalogue kind, empty for none
  friend bool operator==(const vendorLine&, const vendorLine&) = default;
};

// A button as the window shows it.
struct vendorButton {
  std::string text;
  std::string tooltip;
  bool visible = true;
  bool disabled = false;
  friend bool operator==(const vendorButton&, const vendorButton&) = default;
};

// The sell-row table: each row's item kind and the plural label of its button.
struct vendorSellKind {
  std::string_view kind;
  std::string_view label;
};
inline constexpr std::array<vendorSellKind, 7> vendorSellRows = {{
    {"rabbit-meat", "rabbit meat"},
    {"rabbit-skin", "rabbit skins"},
    {"boar-meat", "boar meat"},
    {"boar-skin", "boar skins"},
    {"blueberry", "blueberries"},
    {"raspberry", "raspberries"},
    {"blackberry", "blackberries"},
}};

// One Buy button of the outfitter's catalogue.
struct vendorBuyButton {
  std::string kind;
  vendorButton button;
  friend bool operator==(const vendorBuyButton&, const vendorBuyButton&) = default;
};

// Everything the vendor window shows.
struct vendorScreen {
  std::string title = "Vendor";
  std::vector<vendorLine> lines;
  bool outfitter = false;  // the list shows the catalogue with line images and actions
  std::array<vendorButton, vendorSellRows.size()> sell;  // in the order of vendorSellRows
  bool sellAllRow = true;                                // the row of "Sell all…" and "Cancel"
  vendorButton sellAll, cancel;
  std::vector<vendorBuyButton> buy;  // in catalogue order
  friend bool operator==(const vendorScreen&, const vendorScreen&) = default;
};

// The character actor behind a keeper asset: "vendor-ranger" "ranger", "vendor-wizard"
// "wizard", "vendor-rogue" "rogue"; empty for an asset that is not a keeper.
std::string_view vendorActor(std::string_view asset);

}  // namespace client
