// The vendor window on the toolkit: a text list with seven fixed sell rows under it and a
// row holding "Sell all…" and "Cancel", plus the outfitter's Buy buttons, which appear as
// the actions of its catalogue lines. `makeVendorUI` builds it once; `showVendorView`
// copies what `refreshVendor` computed (vendor.h) into the items and repaints only when
// something changed.

#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

namespace {

constexpr float vendorFontSize = 13;
constexpr float sellRowHeight = 36;
constexpr float outfitterIconSize = 36;

// The sell buttons' first captions and the kinds they sell, in the sell-row order.
constexpr std::array<std::string_view, 7> sellCaptions = {
    "Sell all meat", "Sell all skins", "Sell boar meat", "Sell boar skins", "Sell berries", "Sell berries",
    "Sell berries"};

vorn::ItemRef fixedRow(const vorn::ItemRef& child, float width) {
  vorn::ItemRef row = vorn::NewRow({child});
  row->Fixed = true;
  row->Size = {width, sellRowHeight};
  return row;
}

void showButton(const vorn::ItemRef& item, const vendorButton& b) {
  if (!item) return;
  if (item->Text != b.text) item->UpdateText(b.text);
  item->Disabled = b.disabled;
  item->Invisible = !b.visible;
  if (!b.tooltip.empty() && item->tooltipRaw != b.tooltip) item->SetTooltip(b.tooltip);
  item->Dirty = true;
}

}  // namespace

void Game::makeVendorUI() {
  auto parts = vorn::NewTextWindow("Vendor", vorn::HZone{0}, vorn::VZone{0}, false);
  ui.vendorWindow = parts.window;
  ui.vendorList = parts.list;
  const vorn::ItemRef column = parts.list->Parent.lock();

  // The outfitter's Buy buttons are placed by the list, as line actions.
  ui.buyButtons.clear();
  for (const items::ShopItem& row : items::Merchant("outfitter").Catalog()) {
    vorn::ItemRef buy = vorn::NewActionButton("Buy", [this, kind = std::string(row.Kind)] { buyFromVendor(kind); });
    buy->Size = {90, 30};
    buy->FontSize = vendorFontSize;
    ui.buyButtons[std::string(row.Kind)] = buy;
  }

  const vorn::ImageRef coin = ui.itemIcons.get("coin");
  for (std::size_t k = 0; k < vendorSellRows.size(); ++k) {
    vorn::ItemRef sell = vorn::NewActionButton(
        sellCaptions[k], [this, kind = std::string(vendorSellRows[k].kind)] { sellToVendor(kind); });
    sell->Image = coin;
    sell->SmoothImage = true;
    sell->Size = {270, 30};
    sell->FontSize = vendorFontSize;
    sell->SetTooltip("Sell the entire displayed stack for 1 copper each.");
    ui.sellButtons[k] = sell;
    ui.sellRows[k] = fixedRow(sell, 270);
    if (column) column->AddItem(ui.sellRows[k]);
  }

  ui.sellAll = vorn::NewActionButton("Sell all\u2026", [this] { sellAllAtVendor(); });
  ui.sellAll->Image = ui.itemIcons.get("coins");
  ui.sellAll->SmoothImage = true;
  ui.sellAll->Size = {210, 30};
  ui.sellAll->FontSize = vendorFontSize;
  ui.sellAll->SetTooltip("Review the items this vendor buys before confirming the sale. Your spear stays equipped.");
  ui.cancelSale = vorn::NewActionButton("Cancel", [this] { cancelSaleReview(); });
  ui.cancelSale->Size = {70, 30};
  ui.cancelSale->FontSize = vendorFontSize;
  ui.sellAllRow = vorn::NewRow({ui.sellAll, ui.cancelSale});
  ui.sellAllRow->Fixed = true;
  ui.sellAllRow->Size = {290, sellRowHeight};
  if (column) column->AddItem(ui.sellAllRow);

  vorn::windowData& w = *ui.vendorWindow;
  w.OnOpen = [this] { refreshVendor(); };
  w.OnResize = [this] {
    shownVendor.reset();  // the list wraps anew at the new width
    refreshVendor();
  };
  w.OnClose = [this] { vendorClosed(); };
}

void Game::showVendorView() {
  if (!ui.vendorWindow || !ui.vendorList) return;
  if (shownVendor && *shownVendor == vendorView) return;
  shownVendor = vendorView;
  const vendorScreen& v = vendorView;

  ui.vendorWindow->Title = v.title;
  for (std::size_t k = 0; k < v.sell.size(); ++k) {
    showButton(ui.sellButtons[k], v.sell[k]);
    if (ui.sellRows[k]) {
      ui.sellRows[k]->Invisible = !v.sell[k].visible;
      ui.sellRows[k]->Size.Y = v.sell[k].visible ? sellRowHeight : 0;
    }
  }
  if (ui.sellAllRow) {
    ui.sellAllRow->Invisible = !v.sellAllRow;
    ui.sellAllRow->Size.Y = v.sellAllRow ? sellRowHeight : 0;
  }
  showButton(ui.sellAll, v.sellAll);
  showButton(ui.cancelSale, v.cancel);
  for (const vendorBuyButton& b : v.buy) {
    if (auto it = ui.buyButtons.find(b.kind); it != ui.buyButtons.end()) showButton(it->second, b.button);
  }

  std::vector<std::string> texts;
  vorn::textWindowOptions options;
  options.FontSize = vendorFontSize;
  for (const vendorLine& line : v.lines) texts.push_back(line.text);
  if (v.outfitter) {
    options.IconSize = outfitterIconSize;
    for (const vendorLine& line : v.lines) {
      options.LineImages.push_back(ui.itemIcons.get(line.icon));
      options.LineTooltips.push_back(line.tooltip);
      const auto action = ui.buyButtons.find(line.action);
      options.LineActions.push_back(action != ui.buyButtons.end() ? action->second : nullptr);
    }
  }
  vorn::UpdateTextWindow(ui.vendorWindow, ui.vendorList, nullptr, texts, &ui.vendorCache, std::move(options));
  ui.vendorWindow->RefreshWithReason("layout");
}

}  // namespace client
