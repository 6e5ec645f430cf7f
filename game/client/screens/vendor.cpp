// Trade at the vendor stands: finding the stand within reach, opening and closing the one
// vendor window, filling it for the two buying merchants (butcher-tanner, produce) and for
// the outfitter's catalogue, and the three trade actions: sell one stack, sell everything
// the merchant buys after a review, buy one item. Online each action is a request with a
// pending flag that its "sale" or "purchase" reply clears; in the preview the trade rules
// run on the local pack and report as chat lines. The coin sound plays when copper changes
// the way the trade meant.
//
// Index: stand figures; finding and opening; the trade guard and actions; replies; the
// window's content.

#include <fmt/format.h>

#include <algorithm>

#include "game/client/core/audio.h"
#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// The coin sound's volume.
constexpr double saleVolume = 0.45;
// The catalogue kinds with help texts of their own.
constexpr std::string_view rodKindName = items::RodKind;
// refreshOutfitter gives these kinds their own help text and category. Any other catalogue kind
// that is not clothing falls to the generic "Item" branch.
constexpr std::string_view bowKindName = items::BowKind;
constexpr std::string_view arrowKindName = items::ArrowKind;

// a + b, the largest count when it would overflow.
std::uint64_t addCount(std::uint64_t a, std::uint64_t b) {
  // The sum is written into this variable. When the builtin reports overflow the result is
  // replaced by UINT64_MAX, so an owned count never wraps to a small number.
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}
// Computes a × b, saturating at UINT64_MAX in the same way. refreshVendor uses it for a sell row's
// price: 3 rabbit meat at 1c gives 3c.
std::uint64_t mulCount(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Whether a review still matches an offer, line by line.
bool sameOffer(const std::vector<items::SaleStack>& a, const std::vector<items::SaleStack>& b) { return a == b; }

}  // namespace

// ---- stand figures -----------------------------------------------------------------

std::string_view vendorActor(std::string_view asset) {
  // Only these exact asset names match, so "wizard" on its own returns empty.
  if (asset == "vendor-ranger") return "ranger";
  if (asset == "vendor-wizard") return "wizard";
  if (asset == "vendor-rogue") return "rogue";
  return {};
}

// ---- finding and opening -------------------------------------------------------------

std::optional<world::Object> Game::nearbyVendor(std::string_view id) const {
  // With no area loaded there is no stand.
  if (!area) return std::nullopt;
  position at;
  if (connection) {
    // Online, the position is the predicted one. Before prediction starts there is no position, so
    // no stand is found.
    if (!online.prediction.initialized) return std::nullopt;
    at = online.prediction.position;
  } else {
    // Offline, only the preview has a position: that of the first entity, which is taken as the
    // own character.
    if (!options.Preview || online.entities.empty()) return std::nullopt;
    at = {online.entities.front().X, online.entities.front().Y};
  }
  // toggleVendor and updateVendor pass an empty id. The trade paths and refreshVendor pass the
  // open stand's id.
  return area->VendorInReach(id, at.X, at.Y);
}

void Game::openVendorWindow() {
  // refreshVendor runs even when there is no window, so vendorView is still filled.
  if (ui.vendorWindow) ui.vendorWindow->MarkOpen();
  refreshVendor();
}

void Game::closeVendorWindow() {
  if (ui.vendorWindow) {
    ui.vendorWindow->Close();  // its close callback forgets the stand
  } else {
    // Without a window there is no close callback, so the stand and the review are forgotten here
    // directly.
    vendorClosed();
  }
}

void Game::vendorClosed() {
  // salePending is left as it is, so a reply still in flight clears it later.
  trade.vendorID.clear();
  trade.saleConfirmation.clear();
}

void Game::toggleVendor() {
  // Interact does nothing while the character is down, a text field has focus, or the login window
  // is open.
  if (playerDown() || vorn::FocusedTextInput() != nullptr || isOpen(ui.login)) {
    return;
  }
  if (vendorOpen()) {
    closeVendorWindow();
    return;
  }
  const std::optional<world::Object> stand = nearbyVendor("");
  if (!stand) return;
  // vendorID must be set before openVendorWindow, because refreshVendor looks the stand up by this
  // id.
  trade.vendorID = stand->VendorID;
  openVendorWindow();
}

void Game::updateVendor() {
  // A window closed by other means (Escape, an area change) forgets its stand too.
  if (!vendorOpen() && (!trade.vendorID.empty() || !trade.saleConfirmation.empty())) vendorClosed();
  const std::optional<world::Object> nearest = nearbyVendor("");
  // Refreshed on every call, and empty when no stand is in reach.
  trade.nearbyVendorID = nearest ? nearest->VendorID : std::string();
  // Runs after the cleanup above, and closes the window once the open stand leaves reach or the
  // login opens.
  if (vendorOpen() && (!nearbyVendor(trade.vendorID) || isOpen(ui.login))) closeVendorWindow();
}

// ---- the trade guard and actions ---------------------------------------------------

std::optional<items::Item> Game::saleStack(std::string_view kind) const {
  // Returns the first stack of the kind, not a total of all stacks. With stacks of 3 and 4 rabbit
  // meat, only the 3 is sold.
  for (const items::Item& item : inventory.Items) {
    if (item.Kind == kind) return item;
  }
  return std::nullopt;
}

namespace {

// The stand a trade action may use: the open stand still within reach, or none (and then
// the window closes when the stand went out of reach).
std::optional<world::Object> tradeStand(Game& g) {
  // Every action is refused while a request is pending, so at most one trade request is in flight
  // at a time.
  if (g.playerDown() || g.trade.salePending || g.trade.vendorID.empty() || !g.vendorOpen() || isOpen(g.ui.login) ||
      vorn::FocusedTextInput() != nullptr) {
    return std::nullopt;
  }
  std::optional<world::Object> stand = g.nearbyVendor(g.trade.vendorID);
  // Only the stand going out of reach closes the window. The other refusals leave it open.
  if (!stand) g.closeVendorWindow();
  return stand;
}

}  // namespace

void Game::sellToVendor(std::string_view kind) {
  const std::optional<world::Object> stand = tradeStand(*this);
  if (!stand) return;
  const items::Merchant& merchant = stand->VendorKind;
  const std::optional<items::Item> item = saleStack(kind);
  // Refuses an empty stack, an item worth nothing, or a kind this merchant does not buy.
  if (!item || item->Count == 0 || item->UnitValueCopper() == 0 || !merchant.Accepts(kind)) return;
  // A single sale changes the pack, so any sell-all review is dropped.
  trade.saleConfirmation.clear();

  if (connection) {
    // Online, the inventory changes only when acceptSale applies the reply. The pending flag
    // blocks further trades until then.
    trade.salePending = true;
    protocol::Message m;
    m.Type = "sell";
    m.VendorID = trade.vendorID;
    m.ItemID = item->ID;
    m.Count = item->Count;
    (void)connection->send(std::move(m));  // a refused send ends the session, which reports it
    // The refresh shows "Selling…" and disables the buttons while the reply is awaited.
    refreshVendor();
    return;
  }
  // The sale runs on a copy, so a failure leaves the inventory as it was. acceptLoot receives the
  // copy only on success.
  items::Inventory pack = inventory;
  auto copper = pack.Sell(merchant, item->ID, item->Count);
  if (!copper) {
    appendChatLine(copper.error().text());
    showErrorDialog("Unable to complete action", copper.error());
  } else {
    acceptLoot(pack);
    addItemLine(fmt::format("Sold {} for {}c.", item->Count, *copper), {"coin"});
    playSaleSound();
  }
  refreshVendor();
}

void Game::sellAllAtVendor() {
  const std::optional<world::Object> stand = tradeStand(*this);
  if (!stand) return;
  const items::Merchant& merchant = stand->VendorKind;
  auto offer = inventory.SaleOffer(merchant);
  // SaleOffer fails when nothing can be sold. The failure is shown both as a chat line and in the
  // dialog.
  if (!offer) {
    appendChatLine(offer.error().text());
    showErrorDialog("Unable to complete action", offer.error());
    return;
  }
  // Selling all takes two presses. The first stores the offer as the review. The second sells only
  // if the offer is still identical, line by line.
  if (trade.saleConfirmation.empty() || !sameOffer(trade.saleConfirmation, offer->Stacks)) {
    // No review yet, or the pack changed since: show the (new) review, sell nothing.
    trade.saleConfirmation = offer->Stacks;
    refreshVendor();
    return;
  }
  if (connection) {
    trade.salePending = true;
    protocol::Message m;
    m.Type = "sell_all";
    m.VendorID = trade.vendorID;
    // The reviewed stacks are sent as listed. The review is dropped at once while the reply is
    // awaited.
    m.SaleStacks = offer->Stacks;
    (void)connection->send(std::move(m));
    trade.saleConfirmation.clear();
    refreshVendor();
    return;
  }
  items::Inventory pack = inventory;
  auto copper = pack.SellAll(merchant, offer->Stacks);
  // The review is cleared whether or not the sale succeeds, so a later attempt starts with a fresh
  // review.
  trade.saleConfirmation.clear();
  if (!copper) {
    appendChatLine(copper.error().text());
    showErrorDialog("Unable to complete action", copper.error());
  } else {
    acceptLoot(pack);
    // The line reports the offer's total rather than the copper that SellAll returned.
    addItemLine(fmt::format("Sold all reviewed items for {}c.", offer->Total), {"coin"});
    playSaleSound();
  }
  refreshVendor();
}

void Game::cancelSaleReview() {
  trade.saleConfirmation.clear();
  // The refresh hides Cancel and enables the sell rows again.
  refreshVendor();
}

void Game::buyFromVendor(std::string_view kind) {
  const std::optional<world::Object> stand = tradeStand(*this);
  if (!stand) return;
  // Each buy asks for one item. Online, acceptPurchase handles the reply.
  if (connection) {
    trade.salePending = true;
    protocol::Message m;
    m.Type = "buy";
    m.VendorID = trade.vendorID;
    m.ItemKind = std::string(kind);
    m.Count = 1;
    (void)connection->send(std::move(m));
    refreshVendor();
    return;
  }
  items::Inventory pack = inventory;
  // On failure, such as too little copper, only the "Unable to buy" dialog opens. Unlike a failed
  // sale, no chat line is added.
  auto copper = pack.Buy(stand->VendorKind, kind, 1);
  if (!copper) {
    showErrorDialog("Unable to buy", copper.error());
  } else {
    acceptLoot(pack);
    addItemLine(fmt::format("Bought {} for {}c.", items::Define(kind).Name, *copper), {kind});
    playSaleSound();
  }
  refreshVendor();
}

void Game::playSaleSound() {
  // With no audio nothing plays.
  if (!audio) return;
  audio->play(0, soundCoin, focus, saleVolume, focus);
}

// ---- replies -----------------------------------------------------------------------

void Game::acceptSale(const protocol::Message& m) {
  // Read before addInventoryLine takes the reply's inventory. Going from 0c to 3c plays the coin
  // sound once, and a later reply that still shows 3c plays nothing.
  const bool sound = trade.salePending && m.Inventory && m.Inventory->Copper > inventory.Copper;
  // Any sale reply, a refusal included, ends the wait and drops the review.
  trade.salePending = false;
  trade.saleConfirmation.clear();
  addInventoryLine(m.Text, m.Inventory);
  refreshVendor();
  if (sound) playSaleSound();
}

void Game::acceptPurchase(const protocol::Message& m) {
  // pending is read before the flag is cleared, because it decides whether a refusal is reported.
  const bool pending = trade.salePending;
  const bool bought = pending && m.Inventory && m.Inventory->Copper < inventory.Copper;
  trade.salePending = false;
  addInventoryLine(m.Text, m.Inventory);
  refreshVendor();
  if (bought) {
    playSaleSound();
  } else if (pending) {
    showErrorDialog("Unable to buy", base::Error(m.Text));
  }
}

// ---- the window's content ----------------------------------------------------------

void Game::refreshVendor() {
  const std::optional<world::Object> stand = nearbyVendor(trade.vendorID);
  // With no stand in reach, a default Merchant supplies the title, which the tests read as
  // "Vendor".
  const items::Merchant merchant = stand ? stand->VendorKind : items::Merchant();
  vendorScreen& v = vendorView;
  v.title = std::string(merchant.Name());
  // Buy buttons are rebuilt on every refresh, and only the outfitter adds any.
  v.buy.clear();
  if (merchant.Kind == "outfitter") {
    v.sellAllRow = false;
    refreshOutfitter(merchant);
    showVendorView();
    return;
  }
  v.sellAllRow = true;
  v.outfitter = false;

  v.lines.clear();
  // Every merchant except produce, including the default one, shows the meat-and-skins text.
  const std::string goods =
      merchant.Kind == "produce" ? "Blueberries, raspberries, and blackberries" : "Rabbit and boar meat and skins";
  std::vector<std::string> intro = {
      goods + ": 1c each.",
      fmt::format("Your coins: {}c", inventory.Copper),
      "Choose a stack to sell. Walk away or press " + controlLabel("interact") + " / Escape to close.",
  };

  auto offer = inventory.SaleOffer(merchant);
  // When SaleOffer fails there is nothing to sell: the offer is empty, the total is 0, and Sell
  // all is disabled below.
  const std::vector<items::SaleStack> offered = offer ? offer->Stacks : std::vector<items::SaleStack>{};
  const std::uint64_t total = offer ? offer->Total : 0;
  // A review that no longer matches the current offer is dropped, so stale totals are never shown
  // for confirmation.
  if (!sameOffer(trade.saleConfirmation, offered)) trade.saleConfirmation.clear();
  const bool review = !trade.saleConfirmation.empty();

  v.cancel.visible = review;
  v.cancel.disabled = trade.salePending;
  v.sellAll.text = fmt::format("Sell all\u2026 \u00b7 {}c", total);
  v.sellAll.disabled = playerDown() || !offer || trade.salePending || trade.vendorID.empty();

  if (review) {
    intro = {"Confirm sale:", fmt::format("Total: {}c", total)};
    for (const items::Item& item : inventory.Items) {
      // Lists each accepted stack with a value, one line per stack, skipping the equipped item.
      // The hunter pack gives rabbit meat ×3 and ×4 and rabbit skin ×2.
      if (!merchant.Accepts(item.Kind) || item.UnitValueCopper() == 0 || item.ID == inventory.Equipped) continue;
      intro.push_back(fmt::format("{} \u00d7{}", items::Define(item.Kind).Name, item.Count));
    }
    intro.push_back("Your spear stays in your pack.");
    v.sellAll.text = fmt::format("Confirm sale \u00b7 {}c", total);
  }

  // There is one button per vendorSellRows entry, in the same order. A row is visible only when
  // this merchant accepts its kind.
  for (std::size_t k = 0; k < vendorSellRows.size(); ++k) {
    const vendorSellKind& row = vendorSellRows[k];
    vendorButton& b = v.sell[k];
    const bool accepted = merchant.Accepts(row.kind);
    const std::optional<items::Item> stack = saleStack(row.kind);
    const std::uint64_t count = stack ? stack->Count : 0;
    const std::uint64_t unit = stack ? stack->UnitValueCopper() : 0;
    b.visible = accepted;
    b.text = fmt::format("Sell all {} ({}) \u00b7 {}c", row.label, count, mulCount(count, unit));
    b.tooltip = "Sell the entire displayed stack for 1 copper each.";
    // During a review every sell row is disabled, leaving only Confirm and Cancel.
    b.disabled = playerDown() || !accepted || count == 0 || trade.salePending || trade.vendorID.empty() || review;
  }
  // Pushed last so that it ends the list.
  if (trade.salePending) intro.push_back("Selling\u2026");
  for (std::string& text : intro) v.lines.push_back({.text = std::move(text)});
  showVendorView();
}

void Game::refreshOutfitter(const items::Merchant& merchant) {
  vendorScreen& v = vendorView;
  v.outfitter = true;
  // The outfitter only sells, so the sell rows and Cancel are hidden and any review is dropped.
  for (vendorButton& b : v.sell) b.visible = false;
  v.cancel.visible = false;
  trade.saleConfirmation.clear();

  v.lines.clear();
  // The coins line, or "Buying…" while pending, comes first and the catalogue lines follow. So
  // lines holds one more entry than buy: 10 lines for 9 buttons.
  v.lines.push_back({.text = trade.salePending ? "Buying\u2026" : fmt::format("Your coins: {}c", inventory.Copper),
                     .tooltip = "Each Buy button purchases one item. Equip clothing from your inventory; each piece "
                                "changes its own color.",
                     .icon = "coin"});
  for (const items::ShopItem& row : merchant.Catalog()) {
    const std::string_view name = items::Define(row.Kind).Name;
    const std::optional<items::Garment> garment = items::Clothing(row.Kind);
    std::string help;
    std::string category;
    if (garment) {
      help = fmt::format("Buy one {} for {}c.\n{} \u00b7 {} slot\nEquip from your inventory. Armor: +{} while equipped.",
                         name, row.Copper, items::ColorName(row.Color), garment->Slot, garment->Armor);
      category = items::ColorName(row.Color);
    } else if (row.Kind == rodKindName) {
      help = fmt::format("Buy one fishing rod for {}c.\nEquip it, then hold and release E near water to cast.", row.Copper);
      category = "Fishing tool";
    } else if (row.Kind == bowKindName) {
      help = fmt::format(
          "Buy one woodland bow for {}c.\nHold left-click to draw; release early to shoot closer. Full draw reaches "
          "{:.0f} feet. Requires arrows.",
          row.Copper, items::BowRangeForDraw(items::BowMaxDraw) / 16);
      category = "Ranged weapon";
    } else if (row.Kind == arrowKindName) {
      help = fmt::format("Buy one arrow for {}c.\nEvery released bow shot consumes one arrow, including short draws.",
                         row.Copper);
      category = "Ammunition";
    } else {
      help = fmt::format("Buy one {} for {}c.", name, row.Copper);
      category = "Item";
    }
    const bool poor = inventory.Copper < row.Copper;
    // A row the player cannot afford still gets its button, but disabled, and this note appears in
    // both tooltips.
    if (poor) help += "\nNot enough copper.";

    // Counts every stack of the kind, using saturating addition. A clothing row counts only items
    // in the row's colour.
    std::uint64_t owned = 0;
    for (const items::Item& item : inventory.Items) {
      if (item.Kind != row.Kind) continue;
      if (!row.Color.empty() && item.ClothingColor() != row.Color) continue;
      owned = addCount(owned, item.Count);
    }

    vendorBuyButton buy{.kind = std::string(row.Kind)};
    buy.button.text = fmt::format("Buy \u00b7 {}c", row.Copper);
    // Only the button's tooltip goes through controlHelp. The line keeps the raw help, which is
    // moved into it only after this copy is made.
    buy.button.tooltip = controlHelp(help);
    buy.button.disabled = playerDown() || trade.salePending || poor || trade.vendorID.empty();
    v.buy.push_back(std::move(buy));
    v.lines.push_back({.text = fmt::format("{}\n{} \u00b7 owned: {}", name, category, owned),
                       .tooltip = std::move(help),
                       .icon = std::string(row.Kind),
                       .action = std::string(row.Kind)});
  }
}

}  // namespace client
