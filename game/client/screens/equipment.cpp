// The equipment window: the character sheet with its turnable portrait, and one row per
// slot with a drop-down that puts an owned item into the slot or takes it off.

#include "game/client/screens/equipment.h"

#include <fmt/format.h>

#include <cmath>

#include "game/client/characters/mobile3d.h"
#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/screens.h"
#include "game/items/attack.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// The window's row order; each name is compared with items::HeldSlot and with the Slot of the
// garment rows, so the spellings must match those.
constexpr std::string_view slotNames[] = {"held", "boots", "shirt", "pants", "cowl", "gloves", "bracers"};

// The figures the info texts quote.
constexpr int weaponDamage = 10;
// Internal to this file and used only in the bow's info text.
constexpr double bowShortestFeet = 4, bowFullFeet = 40;

// The worn identity of a slot: the held item, or the garment of that slot.
std::uint64_t wornIn(const items::Inventory& inv, std::string_view slot) {
  if (slot == items::HeldSlot) return inv.Equipped;
  const auto rows = items::Garments();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // inv.Clothing is indexed in the same order as items::Garments(): the k-th garment row's slot
    // is worn in Clothing[k], so in a pack with boots at Clothing[0], "boots" returns that
    // identity.
    if (rows[k].Slot == slot) return inv.Clothing[k];
  }
  return 0;
}

}  // namespace

std::span<const std::string_view> equipmentSlotNames() { return slotNames; }

// "held" gets a fixed title; any other name has only a leading ASCII lowercase letter raised, so
// "boots" becomes "Boots", and an empty name stays empty.
std::string equipmentSlotTitle(std::string_view slot) {
  if (slot == items::HeldSlot) return "Held item";
  std::string title(slot);
  if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = static_cast<char>(title[0] - 'a' + 'A');
  return title;
}

// Checked in order: any garment first, then the three tool kinds, and any other kind falls back to
// its plain name, e.g. "Fish".
std::string equipmentItemTooltip(const items::Item& item) {
  const std::string_view name = items::Name(item.Kind);
  if (auto garment = items::Clothing(item.Kind)) {
    return fmt::format("{} · {}\nArmor: +{} while equipped", name, items::ColorName(item.ClothingColor()),
                       garment->Armor);
  }
  if (item.Kind == items::BowKind) {
    return fmt::format(
        "Woodland bow\nDamage: {}\nRange: {:.0f}–{:.0f} feet\nHold left-click to draw; release early to shoot closer. "
        "Full draw: {:.2f} seconds.\nMoving cancels. Each shot consumes one arrow.",
        weaponDamage, bowShortestFeet, bowFullFeet, items::BowMaxDraw);
  }
  if (item.Kind == items::SpearKind) {
    return fmt::format("{}\nDamage: 10\nReach: 4 feet\nThrust: {:.1f} seconds\nOne hit downs a rabbit.", name,
                       items::ThrustSeconds);
  }
  if (item.Kind == items::RodKind) {
    return "Fishing rod\nHold E near water, then release to cast farther.\nPress E when the float bites to catch a "
           "fish.";
  }
  return std::string(name);
}

equipmentSlotChoices equipmentChoicesFor(const items::Inventory& inv, std::string_view slot) {
  const bool held = slot == items::HeldSlot;
  equipmentSlotChoices c;
  // The empty option sits at index 0 with id 0, so options and ids stay index-aligned and a
  // drop-down index picks its identity straight from ids; choosing id 0 takes the slot off.
  c.options = {held ? "Empty" : "Undyed cloth"};
  c.ids = {0};
  c.info = held ? "Empty held-item slot" : "Undyed cloth\nArmor: 0";
  const std::uint64_t worn = wornIn(inv, slot);
  for (std::size_t k = 0; k < inv.Items.size(); ++k) {
    const items::Item& item = inv.Items[k];
    // Stacks with a count of 0 are not owned and are skipped, as are kinds whose equipment slot
    // differs from this one.
    if (item.Count == 0 || items::EquipmentSlot(item.Kind) != slot) continue;
    std::string text(items::Name(item.Kind));
    if (items::Clothing(item.Kind)) text += " · " + items::ColorName(item.ClothingColor());
    c.options.push_back(std::move(text));
    c.ids.push_back(item.ID);
    // The first owned stack with the worn identity is the one shown as worn.
    if (worn != 0 && item.ID == worn && !c.worn) {
      // The option just pushed. With options [Undyed cloth, boots id 2, boots id 4] and id 4 worn,
      // selected becomes 2 while worn becomes 3, the stack's place in the pack.
      c.selected = static_cast<std::int64_t>(c.options.size() - 1);
      c.worn = k;
      c.info = equipmentItemTooltip(item);
    }
  }
  return c;
}

void portraitTurn::start(double x) {
  dragging = true;
  // A pointer that is not a finite number starts at 0. The remainder is reset so leftover pixels
  // from an earlier drag do not count.
  dragX = std::isfinite(x) ? std::round(x) : 0;
  remainder = 0;
}

void portraitTurn::step(double x, double scale) {
  if (!dragging) return;
  // A non-finite or non-positive scale would give a meaningless distance, so the tick is skipped
  // and dragX is kept.
  if (!std::isfinite(x) || !std::isfinite(scale) || scale <= 0) return;  // nothing to measure this tick
  // Screen pixels are divided by the scale to give unscaled pixels, and the previous tick's
  // leftover is added.
  const double d = (x - dragX) / scale + remainder;
  dragX = x;
  // trunc rounds toward zero, so a leftward drag gives negative steps and the remainder keeps its
  // sign. From dragX 124 to x 94 at scale 1: d = -30, steps = -1, remainder = -6.
  const double steps = std::trunc(d / portraitDragStep);
  remainder = d - portraitDragStep * steps;
  // Whole turns are folded away before the int conversion, which keeps huge drags such as 1e300 in
  // range. 27 steps give 3.
  const int turn = static_cast<int>(std::fmod(steps, 8.0));
  // The second modulo maps negative sums into 0..7: facing 0 with a turn of -1 gives ((0 - 1) % 8
  // + 8) % 8 = 7.
  direction = ((direction + turn) % 8 + 8) % 8;
}

// ---- the window --------------------------------------------------------------------------

namespace {

constexpr float sheetWidth = 180, sheetHeight = 224;
constexpr float headerRowWidth = 400, headerRowHeight = 230;
constexpr float pickerWidth = 218, pickerHeight = 30, pickerFontSize = 12;
constexpr float infoWidth = 24, infoHeight = 30, infoFontSize = 14, infoGap = 6;
constexpr float slotRowWidth = 250, slotRowHeight = 30;
constexpr float slotIconSide = 36, slotFontSize = 13;

constexpr std::string_view skillTooltip =
    "Practice comes from attacks with a target in reach, including accuracy misses. Moving faster and attacking "
    "higher-level animals reduce accuracy; spear skill reduces those penalties.";
constexpr std::string_view healthTooltip =
    "While above zero health, recover 2 per second after 10 seconds without attacking, taking damage, or being "
    "pursued.";
constexpr std::string_view armorTooltip = "Each armor point reduces incoming damage by 1. Hits always deal at least 1 damage.";

vorn::ItemRef sheetLabel(std::string_view text, float fontSize) {
  auto l = vorn::NewLabel(text);
  // A size of 0 keeps the label's default font size.
  if (fontSize > 0) l->FontSize = fontSize;
  return l;
}

}  // namespace

void Game::makeEquipmentUI() {
  auto parts = vorn::NewTextWindow("Equipment", vorn::HZone{0}, vorn::VZone{0}, false);
  ui.equipmentWindow = parts.window;
  ui.equipmentList = parts.list;

  // Without a GPU image there is no portrait; the sheet still shows.
  if (auto portrait = vorn::NewImageItem(equipmentPortraitWidth, equipmentPortraitHeight)) {
    ui.equipmentPortrait = portrait->first;
    ui.equipmentImage = portrait->second;
  }
  ui.portraitDrag = {};
  if (ui.equipmentPortrait) {
    // A click only starts the drag; updateEquipmentPortraitDrag then steps it every tick and stops
    // it.
    ui.equipmentPortrait->Action = [this] {
      if (equipmentPortraitRotatable()) ui.portraitDrag.start(std::round(input.cursor().x));
    };
  }
  // Closing the window ends the drag, so reopening it does not resume turning.
  ui.equipmentWindow->OnClose = [this] { ui.portraitDrag.dragging = false; };

  ui.equipmentName = sheetLabel("Player", 16);
  ui.equipmentLevel = sheetLabel("Level 1", 0);
  ui.equipmentSkill = sheetLabel("Spear 0.0 / 100", 13);
  ui.equipmentSkill->SetTooltip(skillTooltip);
  ui.equipmentHealth = sheetLabel(fmt::format("Health {} / {}", 100, 100), 0);
  ui.equipmentHealth->SetTooltip(healthTooltip);
  ui.equipmentHealthBar = newHealthBar(sheetWidth, 10);
  ui.equipmentArmor = sheetLabel("Armor 0", 0);
  ui.equipmentArmor->SetTooltip(armorTooltip);
  auto sheet = vorn::NewColumn({ui.equipmentName, ui.equipmentLevel, ui.equipmentSkill, ui.equipmentHealth,
                                ui.equipmentHealthBar, ui.equipmentArmor});
  sheet->Size = {sheetWidth, sheetHeight};
  auto header = vorn::NewRow({ui.equipmentPortrait, sheet});
  header->Size = {headerRowWidth, headerRowHeight};
  // The header goes above the list in the list's parent column; with no parent the header is not
  // placed anywhere.
  if (vorn::ItemRef column = ui.equipmentList->Parent.lock()) column->SetItems({header, ui.equipmentList});

  for (std::string_view slotName : equipmentSlotNames()) {
    const std::string slot(slotName);
    auto picker = vorn::NewDropdown();
    picker->Size = {pickerWidth, pickerHeight};
    picker->FontSize = pickerFontSize;
    auto info = vorn::NewLabel("(i)");
    info->Size = {infoWidth, infoHeight};
    info->FontSize = infoFontSize;
    info->Position.X = infoGap;
    auto row = vorn::NewRow({picker, info});
    row->Size = {slotRowWidth, slotRowHeight};
    if (!picker->Handler) picker->Handler = vorn::newHandler();
    // The slot name is copied into the handler because the loop's local string ends with each
    // pass.
    picker->Handler->Handle = [this, slot](const vorn::UIEvent& e) {
      if (e.Type != vorn::EventDropdownSelected) return;
      const auto it = ui.equipmentChoices.find(slot);
      // The index is checked against the ids stored by the last refresh, so an index outside them
      // sends nothing. Refreshing afterwards resets the shown selection from the pack, which
      // online stays unchanged until the reply arrives.
      if (it != ui.equipmentChoices.end() && e.Index >= 0 && static_cast<std::size_t>(e.Index) < it->second.size() &&
          !equipPending) {
        equipItemInSlot(it->second[static_cast<std::size_t>(e.Index)], slot);
      }
      refreshEquipment();
    };
    ui.equipmentPickers[slot] = picker;
    ui.equipmentInfo[slot] = info;
    ui.equipmentActions[slot] = row;
  }
  // Opening and resizing both rebuild the rows from the current pack.
  ui.equipmentWindow->OnOpen = [this] { refreshEquipment(); };
  ui.equipmentWindow->OnResize = [this] { refreshEquipment(); };
}

void Game::refreshEquipment() {
  if (!ui.equipmentWindow || !ui.equipmentList) return;
  if (ui.equipmentPortrait) {
    // The tooltip is cleared first, so it disappears once the portrait stops being rotatable.
    ui.equipmentPortrait->SetTooltip("");
    if (equipmentPortraitRotatable()) ui.equipmentPortrait->SetTooltip("Drag left or right to rotate.");
  }
  refreshHealth();
  refreshSheetLabels();

  const bool down = playerDown();
  std::vector<std::string> lines;
  vorn::textWindowOptions o;
  o.IconSize = slotIconSide;
  o.FontSize = slotFontSize;
  for (std::string_view slotName : equipmentSlotNames()) {
    const std::string slot(slotName);
    const equipmentSlotChoices c = equipmentChoicesFor(inventory, slot);
    vorn::ItemRef& picker = ui.equipmentPickers[slot];
    if (picker) {
      picker->Options = c.options;
      picker->Selected = c.selected;
      // A drop-down with only the empty option has nothing to choose from.
      picker->Disabled = down || equipPending || c.options.size() == 1;
      picker->Dirty = true;
    }
    // These ids are what the drop-down handler indexes into.
    ui.equipmentChoices[slot] = c.ids;
    if (const vorn::ItemRef& info = ui.equipmentInfo[slot]) info->SetTooltip(controlHelp(c.info));
    lines.push_back(equipmentSlotTitle(slot));
    // c.worn is a place in the pack, so the icon comes from that stack; with nothing worn the line
    // has no image.
    o.LineImages.push_back(c.worn ? inventoryItemIcon(inventory.Items[*c.worn]) : nullptr);
    o.LineActions.push_back(ui.equipmentActions[slot]);
  }
  ui.equipmentWindow->Title = equipPending ? "Equipment · updating…" : "Equipment";
  vorn::UpdateTextWindow(ui.equipmentWindow, ui.equipmentList, nullptr, lines, &ui.equipmentCache, o);
  ui.equipmentWindow->RefreshWithReason("layout");
}

void Game::refreshSheetLabels() {
  // Also called on each portrait draw, so these labels follow the pack while the window is open.
  if (ui.equipmentArmor) ui.equipmentArmor->UpdateText(fmt::format("Armor {}", inventory.Armor()));
  if (ui.equipmentLevel) ui.equipmentLevel->UpdateText(fmt::format("Level {}", progression.Level()));
  if (ui.equipmentSkill) ui.equipmentSkill->UpdateText(fmt::format("Spear {:.1f} / 100", skills.Spear()));
}

const protocol::Entity* Game::equipmentOwnEntity() const {
  for (const protocol::Entity& e : online.entities) {
    // Returns the first entity that isSelf accepts, or null when none does.
    if (isSelf(e.ID)) return &e;
  }
  return nullptr;
}

bool Game::equipmentPortraitRotatable() const {
  // The first condition that holds allows turning: a nonzero model on the own entity, a world
  // whose players are not static, or a held spear.
  if (const protocol::Entity* own = equipmentOwnEntity(); own != nullptr && own->Appearance.Model != 0) return true;
  if (terrain && !terrain->staticPlayers) return true;
  return inventory.Weapon() == items::SpearKind;
}

void Game::updateEquipmentPortraitDrag(bool held, double x) {
  portraitTurn& turn = ui.portraitDrag;
  // Any of these conditions stops the drag, and nothing here restarts it; only another click on
  // the portrait does.
  if (!held || !isOpen(ui.equipmentWindow) || isOpen(ui.login) || ui.errorWindow || !equipmentPortraitRotatable()) {
    turn.dragging = false;
  }
  if (turn.dragging) turn.step(x, vorn::ctx().uiScale);
}

void Game::drawEquipmentPortrait() {
  if (!isOpen(ui.equipmentWindow) || !ui.equipmentImage || !mobile3D) return;
  const protocol::Entity* own = equipmentOwnEntity();
  // With no own entity, the default appearance and the name "Player" are shown.
  const appearance::State look = own != nullptr ? own->Appearance : appearance::State{};
  if (ui.equipmentName) ui.equipmentName->UpdateText(own != nullptr ? own->Name : "Player");
  refreshSheetLabels();
  const items::Outfit outfit = inventory.Outfit();
  clothingPalettes plain;  // without a world renderer: the default colours with the outfit's
  // Preview clothing is applied only when a world renderer exists and the option is set.
  const clothingPalette colors =
      clothingColorsFor(terrain ? terrain->clothing : plain, terrain && !options.PreviewClothing.empty(), look, outfit);
  // The drag's facing is copied into the portrait state before each draw.
  ui.portrait.portraitDirection = ui.portraitDrag.direction;
  auto drawn = mobile3D->drawEquipmentPortrait3D(ui.portrait, *ui.equipmentImage, look, outfit, inventory.Weapon(),
                                                 preferences.MobileAntialiasing, colors, {});
  if (!drawn) {
    // Only the first render error is kept; later failures leave it as it is.
    if (!renderErr) renderErr = drawn.error();
    return;
  }
  // The portrait and window are marked for redraw only when the draw reports a new image.
  if (*drawn && ui.equipmentPortrait) {
    ui.equipmentPortrait->Dirty = true;
    ui.equipmentWindow->Dirty = true;
  }
}

}  // namespace client
