/*
 * Answers a player's requests on the test server by running the shared rules on a copy of the
 * player's pack, and commits the copy to rules.inventory only when the rule succeeds. A handled
 * request type always gets a reply of the type its sender waits for, refused or not. rulesFor
 * builds the per-player state from a loaded area, and answer handles one request. advance runs
 * each frame, ticking the plants and the fishing line, and yields a reply only when the line spoke
 * or changed activity.
 */
#include "tools/testserver/answers.h"

#include <fmt/format.h>

#include <algorithm>

namespace testserver {

namespace {

// The common base of every reply; callers add the pack, tick or fishing snapshot.
protocol::Message reply(std::string_view type, std::string text) {
  protocol::Message m;
  m.Type = std::string(type);
  m.Text = std::move(text);
  return m;
}

// A refused request is answered with the reply its sender waits for, which ends the wait:
// the refusal's text and the pack as it stands.
protocol::Message refusal(std::string_view type, std::string text, const items::Inventory& pack) {
  protocol::Message m = reply(type, std::move(text));
  m.Inventory = pack;
  return m;
}

// The merchant of a stand of the player's area; none for an unknown stand.
std::optional<items::Merchant> merchantOf(const playerRules& rules, std::string_view vendorID) {
  // Without a loaded area there are no stands, so every trade is refused with "There is no vendor
  // here."
  if (!rules.area) return std::nullopt;
  // The first stand with a matching ID decides the merchant.
  for (const world::Object& v : rules.area->Vendors) {
    if (v.VendorID == vendorID) return v.VendorKind;
  }
  return std::nullopt;
}

// A fishing reply carries the tick and the line's snapshot but no pack unless the caller adds it.
protocol::Message fishingReply(const playerRules& rules, std::uint64_t tick, std::string text) {
  protocol::Message m = reply("fishing", std::move(text));
  m.Tick = tick;
  m.Fishing = rules.line.Snapshot();
  return m;
}

}  // namespace

playerRules rulesFor(std::string_view worldID) {
  playerRules rules;
  // When the area fails to load, the rules keep no area and no garden: trades and harvests are
  // then refused, and casting is given a null area.
  if (auto loaded = world::LoadArea(worldID)) {
    rules.area = std::make_shared<world::Map>(std::move(*loaded));
    rules.garden = forage::New(rules.area);
  }
  return rules;
}

std::optional<protocol::Message> answer(playerRules& rules, const protocol::Message& m, double x, double y,
                                        std::uint64_t tick) {
  // pack refers to the player's own inventory; assigning to it below is what commits a change.
  items::Inventory& pack = rules.inventory;
  if (m.Type == "equip") {
    items::Inventory next = pack;
    if (!next.SetEquipment(m.ItemID, m.Slot)) return refusal("inventory", "That item cannot be equipped there.", pack);
    pack = next;
    // Equipping anything but a rod takes out a running line, so no line keeps fishing without a
    // rod.
    if (pack.Weapon() != fishing::Rod) rules.line.Cancel();
    protocol::Message r = reply("inventory", "");
    r.Inventory = pack;
    return r;
  }
  if (m.Type == "sell" || m.Type == "sell_all" || m.Type == "buy") {
    const std::optional<items::Merchant> merchant = merchantOf(rules, m.VendorID);
    // The refusal takes the reply type of the request: "purchase" for a buy, "sale" for either
    // sale.
    if (!merchant) return refusal(m.Type == "buy" ? "purchase" : "sale", "There is no vendor here.", pack);
    items::Inventory next = pack;
    if (m.Type == "buy") {
      // A buy is answered with "purchase" on success and on failure alike: the text is the price
      // paid or the rule's reason, and the pack changes only on success.
      auto copper = next.Buy(*merchant, m.ItemKind, m.Count);
      protocol::Message r = reply("purchase", copper ? fmt::format("Bought {} for {}c.", items::Define(m.ItemKind).Name, *copper)
                                                     : copper.error().text());
      if (copper) pack = next;
      r.Inventory = pack;
      return r;
    }
    // "sell" sells one stack by item ID and count, and "sell_all" sells the listed stacks. Both
    // give the copper earned or an error.
    auto copper = m.Type == "sell" ? next.Sell(*merchant, m.ItemID, m.Count) : next.SellAll(*merchant, m.SaleStacks);
    if (!copper) return refusal("sale", copper.error().text(), pack);
    pack = next;
    protocol::Message r = reply("sale", m.Type == "sell" ? fmt::format("Sold {} for {}c.", m.Count, *copper)
                                                         : fmt::format("Sold all reviewed items for {}c.", *copper));
    r.Inventory = pack;
    return r;
  }
  if (m.Type == "harvest") {
    if (!rules.garden) return refusal("harvest", "There is nothing to pick here.", pack);
    items::Inventory next = pack;
    // The garden checks reach against the position given here and adds the picked item into the
    // copy.
    auto kind = rules.garden->Harvest(m.PlantID, x, y, &next);
    if (!kind) return refusal("harvest", kind.error().text(), pack);
    pack = next;
    protocol::Message r = reply("harvest", fmt::format("Picked {}.", items::Define(*kind).Name));
    r.Inventory = pack;
    return r;
  }
  if (m.Type == "fish") {
    if (m.Action == "cancel") {
      rules.line.Cancel();
      return fishingReply(rules, tick, "");
    }
    if (m.Action == "reel") {
      items::Inventory next = pack;
      // Only a catch changes the pack, and only then does the reply carry it. A reel that misses
      // still gets the line's text and snapshot.
      auto [caught, text] = rules.line.Reel(next);
      protocol::Message r = fishingReply(rules, tick, std::move(text));
      if (caught) {
        pack = next;
        r.Inventory = pack;
      }
      return r;
    }
    if (m.Action == "cast") {
      // The bite delay is uniform in [4, 8) seconds, drawn from the player's generator, which is
      // seeded 7, so a player's delays repeat from run to run.
      const double bite = 4 + 4 * std::uniform_real_distribution<double>(0, 1)(rules.random);
      auto cast = rules.line.StartCharged(rules.area.get(), x, y, pack.Weapon(), m.CastFacing, bite, m.CastPower);
      if (!cast) return fishingReply(rules, tick, cast.error().text());
      // A cast that missed the water is answered with no text.
      return fishingReply(rules, tick, rules.line.Missed ? "" : "Line cast. Watch the float for a bite.");
    }
    // An unknown action is still answered as "fishing", so the client's wait ends.
    return fishingReply(rules, tick, "Unknown fishing action.");
  }
  // Other types get no reply here, so the caller can handle them.
  return std::nullopt;
}

std::optional<protocol::Message> advance(playerRules& rules, double dt, double x, double y, std::uint64_t tick) {
  // Plants keep growing whether or not a line is out.
  if (rules.garden) rules.garden->Update(dt);
  // The state is read before Update, so a line that ends or starts without any text still sends a
  // reply.
  const bool active = rules.line.Active;
  std::string text = rules.line.Update(dt, x, y, rules.inventory.Weapon(), false);
  if (text.empty() && active == rules.line.Active) return std::nullopt;
  return fishingReply(rules, tick, std::move(text));
}

}  // namespace testserver
