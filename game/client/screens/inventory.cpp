// The inventory window: the pack as a list grouped by category, with a copper header, an
// icon and a tooltip per stack and Equip buttons on what can be held or worn.

#include "game/client/screens/inventory.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "game/assets/assets.h"
#include "game/client/core/game.h"
#include "game/client/screens/item_icons.h"
#include "vorn/vorn.h"

namespace client {

// Weapons and ammunition get the same header, so inventoryLines shows one header over both groups;
// a type with an empty name falls under "Other", and any other type uses its own label.
std::string inventoryGroupHeader(const items::Type& type) {
  if (type == "tool") return "Equipment · Tools";
  if (type == "weapon" || type == "ammunition") return "Equipment · Weapons";
  if (type == "clothing") return "Equipment · Clothing";
  if (type.Name.empty()) return "Other";
  return std::string(type.Label());
}

// The outer loop runs over the category order and the inner loop over the pack, so stacks come out
// grouped by category but in pack order within each group; the work grows with categories times
// stacks.
std::vector<inventoryLine> inventoryLines(const items::Inventory& inv) {
  std::vector<inventoryLine> lines;
  std::string previous;
  for (const items::Type& type : items::InventoryTypes()) {
    for (std::size_t k = 0; k < inv.Items.size(); ++k) {
      const items::Item& item = inv.Items[k];
      if (item.Type() != type) continue;
      const std::string header = inventoryGroupHeader(type);
      // A header is added only for the first line or when it differs from the last one, which
      // merges adjacent categories that share a header, such as weapon followed by ammunition.
      if (lines.empty() || header != previous) lines.push_back({.text = header, .header = true});
      previous = header;

      const std::string_view known = items::Name(item.Kind);
      // A kind with no known display name shows its raw kind string, as in "mystery ×2".
      const std::string_view name = known.empty() ? std::string_view(item.Kind) : known;
      const bool worn = inv.IsEquipped(item.ID);
      std::string text;
      // Stacks that cannot be equipped show name and count on one line; held-slot items show the
      // name and whether they are held, with no count; other equippables add a colour line, e.g. a
      // worn shirt coloured aa0000 gives "Linen shirt ×1\n#aa0000 · Equipped".
      if (!items::Equippable(item.Kind)) {
        text = fmt::format("{} ×{}", name, item.Count);
      } else if (items::EquipmentSlot(item.Kind) == items::HeldSlot) {
        text = fmt::format("{}\n{}", name, worn ? "Equipped" : "In pack");
      } else {
        text = fmt::format("{} ×{}\n{} · {}", name, item.Count, items::ColorName(item.ClothingColor()),
                           worn ? "Equipped" : "In pack");
      }
      // The stack is the index k into inv.Items, not the item ID, and refreshInventory indexes its
      // own inventory with it, so the lines must be built from that same pack.
      lines.push_back({.text = std::move(text), .stack = k, .worn = worn});
    }
  }
  return lines;
}

// ---- the window --------------------------------------------------------------------------

namespace {

// The copper header and the Equip buttons.
constexpr float coinSide = 28, coinRowHeight = 32, coinGap = 6;
constexpr float equipButtonWidth = 78, equipButtonHeight = 28, equipButtonFontSize = 11;
// The list: one icon per line, its side, and the text size.
constexpr float inventoryIconSide = 40, inventoryFontSize = 13;
// The automatic fit: at least 300 by 150, at most 440 by 640 and 55 % by 70 % of the screen.
constexpr float fitMinWidth = 300, fitMinHeight = 150, fitMaxWidth = 440, fitMaxHeight = 640;
// At scale 1 on a 1280 by 800 screen the caps are min(440, 704) = 440 wide and min(640, 560) = 560
// high.
constexpr float fitScreenWidth = 0.55f, fitScreenHeight = 0.7f;

constexpr std::string_view copperTooltip =
    "Copper. Sell meat and skins to the butcher/tanner, and berries to the produce merchant.";
constexpr std::string_view copperLabelTooltip =
    "Copper earned from selling items to vendors near Lantern Green. Press E at a stand to trade.";
constexpr std::string_view updatingCaption = "Updating…";

}  // namespace

// Clothing buttons are created later, by refreshInventory and keyed by item ID, so this only
// empties their maps; the three held-item buttons are created here once.
void Game::makeInventoryUI() {
  auto parts = vorn::NewTextWindow("Inventory", vorn::HZone{0}, vorn::VZone{0}, false);
  ui.inventoryWindow = parts.window;
  ui.inventoryList = parts.list;

  // Without a GPU image a name simply has no icon; rows then show none.
  (void)ui.itemIcons.load(assets::AssetFiles());

  auto coin = vorn::NewImageReferenceItem(ui.itemIcons.get("coin"), static_cast<int>(coinSide),
                                          static_cast<int>(coinSide));
  coin->Theme = vorn::ctx().currentTheme;
  coin->SetTooltip(copperTooltip);
  ui.inventoryCoins = vorn::NewLabel("");
  ui.inventoryCoins->Size.Y = coinSide;
  ui.inventoryCoins->Position.X = coinGap;
  ui.inventoryCoins->SetTooltip(copperLabelTooltip);
  auto coinRow = vorn::NewRow({coin, ui.inventoryCoins});
  coinRow->Fixed = true;
  coinRow->Size.Y = coinRowHeight;

  ui.equipButton = vorn::NewActionButton("Equip", [this] { toggleSpear(); });
  ui.equipButton->Size = {equipButtonWidth, equipButtonHeight};
  ui.equipButton->FontSize = equipButtonFontSize;
  // The tooltip is built from an item carrying only the kind; refreshInventoryLabels later
  // replaces it with the controlHelp version.
  ui.equipButton->SetTooltip(inventoryTooltip({.Kind = std::string(items::SpearKind)}));
  ui.rodButton = vorn::NewActionButton("Equip", [this] { toggleRod(); });
  ui.bowButton = vorn::NewActionButton("Equip", [this] { toggleBow(); });
  // The rod and bow buttons copy the spear button's size and font, as the clothing buttons in
  // refreshInventory also do, so all Equip buttons match.
  for (const vorn::ItemRef& b : {ui.rodButton, ui.bowButton}) {
    b->Size = ui.equipButton->Size;
    b->FontSize = ui.equipButton->FontSize;
  }
  ui.rodButton->SetTooltip(inventoryTooltip({.Kind = std::string(items::RodKind)}));
  ui.bowButton->SetTooltip(inventoryTooltip({.Kind = std::string(items::BowKind)}));
  ui.clothingButtons.clear();
  ui.clothingIcons.clear();

  // The coin row is placed above the list in the list's parent column; if that parent has already
  // expired, the coin row is never added.
  if (vorn::ItemRef column = ui.inventoryList->Parent.lock()) column->SetItems({coinRow, ui.inventoryList});

  ui.inventoryWindow->OnOpen = [this] { refreshInventory(); };
  // During refreshInventory's own fit, inventoryLayout is set, so the resize that fit causes is
  // ignored here. A resize at the same scale and screen size as the last refresh cannot come from
  // a screen change, so it counts as the player's own and fixes the size; a resize that comes with
  // a scale or screen change keeps the automatic fit.
  ui.inventoryWindow->OnResize = [this] {
    if (ui.inventoryLayout) return;
    if (vorn::ctx().uiScale == ui.inventoryScale &&
        vorn::point{static_cast<float>(vorn::ctx().screenWidth), static_cast<float>(vorn::ctx().screenHeight)} ==
            ui.inventoryViewport) {
      ui.inventoryManualSize = true;
    }
    refreshInventory();
  };
}

// Each pointer is checked first, so this can run before makeInventoryUI has built anything.
void Game::refreshInventoryLabels() {
  if (ui.inventoryCoins) ui.inventoryCoins->SetTooltip(controlHelp(copperLabelTooltip));
  const std::pair<vorn::ItemRef, std::string_view> held[] = {
      {ui.equipButton, items::SpearKind}, {ui.rodButton, items::RodKind}, {ui.bowButton, items::BowKind}};
  for (const auto& [button, kind] : held) {
    if (button) button->SetTooltip(controlHelp(inventoryTooltip({.Kind = std::string(kind)})));
  }
}

vorn::ImageRef Game::inventoryItemIcon(const items::Item& item) {
  // Rows, drop-downs and chat lines hold their icons, so an icon only the table holds is
  // shown nowhere. An icon that cannot be made leaves the stack without one.
  return ui.itemIcons.forItem(item, nullptr);
}

// Rebuilds the whole list from inventoryLines, filling the option vectors in step with the texts.
// It then sets the held buttons, lays the window out, records the row icons that a right click
// acts on, and finally refreshes the equipment and vendor windows that show the same pack.
void Game::refreshInventory() {
  if (!ui.inventoryWindow || !ui.inventoryList) return;
  const bool down = playerDown();
  const std::vector<inventoryLine> lines = inventoryLines(inventory);

  std::vector<std::string> texts;
  vorn::textWindowOptions o;
  o.IconSize = inventoryIconSide;
  o.FontSize = inventoryFontSize;
  std::optional<std::size_t> spearLine, rodLine, bowLine;
  std::map<std::uint64_t, std::size_t> garmentLines;
  for (const inventoryLine& line : lines) {
    const std::size_t at = texts.size();
    texts.push_back(line.text);
    o.HeaderLines.push_back(line.header);
    // Header lines also push a null image, an empty tooltip and a null action, so that all four
    // option vectors keep the same length as texts and index `at` means the same line in each.
    if (line.header) {
      o.LineImages.push_back(nullptr);
      o.LineTooltips.emplace_back();
      o.LineActions.push_back(nullptr);
      continue;
    }
    const items::Item& item = inventory.Items[*line.stack];
    o.LineImages.push_back(inventoryItemIcon(item));
    o.LineTooltips.push_back(controlHelp(inventoryTooltip(item)));
    vorn::ItemRef action;
    if (item.Kind == items::SpearKind) {
      action = ui.equipButton;
      spearLine = at;
    } else if (item.Kind == items::RodKind) {
      action = ui.rodButton;
      rodLine = at;
    } else if (item.Kind == items::BowKind) {
      action = ui.bowButton;
      bowLine = at;
    } else if (items::Clothing(item.Kind)) {
      // A new garment ID gets an empty entry and a button is made for it once; the handler
      // captures the item ID rather than the stack index, so it still points at the right item
      // when the pack is reordered.
      vorn::ItemRef& button = ui.clothingButtons[item.ID];
      if (!button) {
        button = vorn::NewActionButton("Equip", [this, id = item.ID] { toggleEquipmentID(id); });
        button->Size = ui.equipButton->Size;
        button->FontSize = ui.equipButton->FontSize;
      }
      button->SetTooltip(o.LineTooltips.back());
      // Clothing buttons take their caption from the line's worn flag, while the held buttons
      // below compare against inventory.Weapon().
      button->UpdateText(equipPending ? updatingCaption : (line.worn ? "Unequip" : "Equip"));
      button->Disabled = down || equipPending;
      button->Dirty = true;
      action = button;
      garmentLines[item.ID] = at;
    }
    o.LineActions.push_back(action);
  }
  // An empty pack shows a single placeholder line; the options are reset so no icon, tooltip or
  // action belongs to it, then the icon and font sizes are set again.
  if (texts.empty()) {
    texts = {"Your pack is empty."};
    o = {};
    o.IconSize = inventoryIconSide;
    o.FontSize = inventoryFontSize;
  }

  if (ui.inventoryCoins) ui.inventoryCoins->UpdateText(fmt::format("{}c", inventory.Copper));

  const std::string_view weapon = inventory.Weapon();
  // `listed` disables a held button whose kind is not in the pack; with no rod, the rod button
  // stays disabled even when nothing is pending.
  const std::tuple<vorn::ItemRef, std::string_view, bool> held[] = {{ui.equipButton, items::SpearKind, spearLine.has_value()},
                                                                    {ui.rodButton, items::RodKind, rodLine.has_value()},
                                                                    {ui.bowButton, items::BowKind, bowLine.has_value()}};
  for (const auto& [button, kind, listed] : held) {
    if (!button) continue;
    button->UpdateText(equipPending ? updatingCaption : (weapon == kind ? "Unequip" : "Equip"));
    button->Disabled = down || equipPending || !listed;
    button->Dirty = true;
  }

  // OnResize compares against this scale and viewport to tell a player's resize apart from a
  // screen change.
  ui.inventoryScale = vorn::ctx().uiScale;
  ui.inventoryViewport = {static_cast<float>(vorn::ctx().screenWidth), static_cast<float>(vorn::ctx().screenHeight)};
  // A manual size is kept as it is; otherwise the window is fitted between scaled limits, e.g. at
  // scale 1.5 on 1280 by 800 the fit ranges from 450 by 225 up to min(660, 704) = 660 by min(960,
  // 560) = 560.
  if (ui.inventoryManualSize) {
    vorn::UpdateTextWindow(ui.inventoryWindow, ui.inventoryList, nullptr, texts, &ui.inventoryCache, o);
  } else {
    const float s = vorn::ctx().uiScale;
    const float W = static_cast<float>(vorn::ctx().screenWidth), H = static_cast<float>(vorn::ctx().screenHeight);
    ui.inventoryLayout = true;
    vorn::FitTextWindow(ui.inventoryWindow, ui.inventoryList, texts, &ui.inventoryCache, fitMinWidth * s,
                        fitMinHeight * s, std::min(fitMaxWidth * s, fitScreenWidth * W),
                        std::min(fitMaxHeight * s, fitScreenHeight * H), o);
    ui.inventoryLayout = false;
  }

  // The icons a right click toggles: the first item of each line's row.
  const auto iconOf = [&](std::optional<std::size_t> line) -> vorn::ItemRef {
    if (!line || *line >= ui.inventoryList->Contents.size()) return nullptr;
    const vorn::ItemRef& row = ui.inventoryList->Contents[*line];
    return row && !row->Contents.empty() ? row->Contents.front() : nullptr;
  };
  ui.clothingIcons.clear();
  // Buttons for garments no longer in the pack are erased and the icon map is rebuilt, so both
  // maps end up with one entry for each clothing stack that is listed.
  for (auto it = ui.clothingButtons.begin(); it != ui.clothingButtons.end();) {
    if (auto line = garmentLines.find(it->first); line != garmentLines.end()) {
      ui.clothingIcons[it->first] = iconOf(line->second);
      ++it;
    } else {
      it = ui.clothingButtons.erase(it);
    }
  }
  ui.spearIcon = iconOf(spearLine);
  ui.rodIcon = iconOf(rodLine);
  ui.bowIcon = iconOf(bowLine);

  ui.inventoryWindow->RefreshWithReason("layout");
  refreshEquipment();
  refreshVendor();
}

}  // namespace client
