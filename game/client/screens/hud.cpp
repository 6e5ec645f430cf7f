// The HUD bar at the bottom of the world: health with its bar, level, experience and
// copper, and the panel that offers the return while the player is down.

#include <fmt/format.h>

#include "game/client/core/game.h"
#include "game/client/screens/screens.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// One width shared by every HUD label and bar, so the column lines up.
constexpr float hudRowWidth = 390;
constexpr std::string_view returnText = "Return to Lantern Green";
constexpr std::string_view confirmReturnText = "Confirm return to Lantern Green";
constexpr std::string_view returningText = "Returning…";
constexpr std::string_view downText = "You are down. You can still chat.";

vorn::ItemRef hudLabel(std::string_view text, float fontSize, float height) {
  auto label = vorn::NewLabel(text);
  label->FontSize = fontSize;
  label->Margin = 0;
  label->Size = {hudRowWidth, height};
  return label;
}

}  // namespace

// Level is total/1000+1 and the bar shows total%1000. For example, 2,345 XP gives "Level 3     345
// / 1,000 XP".
std::string xpLabelText(std::uint64_t totalXP, std::uint64_t copper) {
  return fmt::format("Level {}     {} / 1,000 XP     {}c", totalXP / 1000 + 1, totalXP % 1000, copper);
}

// The XP earned inside the current level, capped at 100, so paying it never lowers the level:
// 2,345 costs 100 and 2,040 costs 40.
std::uint64_t returnCost(std::uint64_t totalXP) { return std::min<std::uint64_t>(totalXP % 1000, 100); }

// The theme is copied into a new shared object, or a default one is used, before its colour
// changes, so other items holding the old theme keep their colour. 100/100 is only a start value;
// refreshHealth overwrites both.
vorn::ItemRef newHealthBar(float width, float height) {
  auto bar = vorn::NewProgressBar();
  bar->Size = {width, height};
  bar->Margin = 0;
  bar->MaxValue = 100;
  bar->Value = 100;
  auto theme = std::make_shared<vorn::Theme>(bar->Theme ? *bar->Theme : vorn::Theme{});
  theme->Progress.SelectedColor = vorn::Color{155, 65, 58, 255};
  bar->Theme = std::move(theme);
  return bar;
}

// An untitled, borderless, translucent window drawn first. ui.xpWindow holds it, and the refresh
// methods skip all work until it exists.
void Game::makeHUD() {
  auto w = vorn::NewWindow();
  w->Title.clear();
  w->TitleHeight = 0;
  w->Closable = w->Movable = w->Resizable = false;
  w->Padding = 5;
  w->BorderPad = w->ShadowSize = 0;
  w->Outlined = false;
  w->AlwaysDrawFirst = true;
  w->NoScroll = true;
  w->BackgroundTransparency = 0.25f;

  ui.healthLabel = hudLabel("Health 100 / 100", 12, 18);
  ui.healthLabel->SetTooltip(
      "While above zero health, recover 2 per second after 10 seconds without attacking, taking damage, or being "
      "pursued.");
  ui.healthBar = newHealthBar(hudRowWidth, 8);
  ui.xpLabel = hudLabel("Level 1     0 / 1,000 XP", 12, 18);
  ui.xpBar = vorn::NewProgressBar();
  ui.xpBar->Size = {hudRowWidth, 10};
  ui.xpBar->Margin = 0;
  ui.xpBar->MaxValue = 1000;
  ui.xpBar->Value = 0;
  ui.xpBar->SetTooltip(
      "1,000 XP per level. Higher-level rabbits award more XP; rewards decrease as you outlevel them. Online progress "
      "is saved to your character. Offline preview is temporary.");

  ui.returnWarning = hudLabel(downText, 11, 18);
  ui.returnButton = vorn::NewActionButton(returnText, [this] { requestReturn(); });
  ui.returnButton->Size = {275, 26};
  ui.cancelReturn = vorn::NewActionButton("Stay here", [this] { stayDown(); });
  ui.cancelReturn->Size = {100, 26};
  ui.returnPanel = vorn::NewColumn({ui.returnWarning, vorn::NewRow({ui.returnButton, ui.cancelReturn})});
  // The return panel stays hidden until refreshHealth sees the player down.
  ui.returnPanel->Invisible = true;

  w->AddItem(vorn::NewColumn({ui.healthLabel, ui.healthBar, ui.xpLabel, ui.xpBar, ui.returnPanel}));
  ui.xpWindow = w;
  w->AddWindow();
}

void Game::refreshHealth() {
  // No health known yet: the player starts whole.
  if (health.Maximum == 0) health = health::NewPlayer({health::PlayerMaximum, health::PlayerMaximum});
  if (!ui.xpWindow) return;
  const bool down = playerDown();
  std::string text = fmt::format("Health {} / {}", health.Current, health.Maximum);
  if (down) text += " · Down";

  if (ui.returnPanel) {
    ui.returnPanel->Invisible = !down;
    // "Stay here" coming or going changes the row's width, which only a layout pass sets.
    const bool cancelChanged = ui.cancelReturn->Invisible == returning.returnConfirm;
    ui.cancelReturn->Invisible = !returning.returnConfirm;
    ui.returnButton->Disabled = returning.returnPending;
    std::string warning(downText), button(returnText);
    // Three states: the plain down text, the confirm step showing the XP cost, and pending, which
    // overrides the button text and disables it.
    if (returning.returnConfirm) {
      warning = fmt::format("Lose {} XP (no level loss). Items stay on your body.", returnCost(progression.TotalXP));
      button = confirmReturnText;
    }
    if (returning.returnPending) button = returningText;
    ui.returnWarning->UpdateText(warning);
    ui.returnButton->UpdateText(button);
    ui.returnPanel->Dirty = true;
    layoutWorldOverlays();
    if (cancelChanged) ui.xpWindow->Refresh();
  }

  ui.healthLabel->UpdateText(text);
  if (ui.equipmentHealth) ui.equipmentHealth->UpdateText(text);

  // Covers both the HUD bar and the equipment panel's bar. Unchanged bars are skipped, so a layout
  // refresh happens only when a value or maximum moved.
  for (const vorn::ItemRef& bar : {ui.healthBar, ui.equipmentHealthBar}) {
    if (!bar) continue;
    const auto value = static_cast<float>(health.Current), maximum = static_cast<float>(health.Maximum);
    if (bar->Value == value && bar->MaxValue == maximum) continue;
    bar->Value = value;
    bar->MaxValue = maximum;
    bar->Dirty = true;
    ui.xpWindow->RefreshWithReason("layout");
    if (ui.equipmentWindow) ui.equipmentWindow->RefreshWithReason("layout");
  }
}

void Game::refreshXP() {
  if (!ui.xpWindow || !ui.xpLabel) return;
  ui.xpLabel->UpdateText(xpLabelText(progression.TotalXP, inventory.Copper));
  // The bar's maximum is fixed at 1000, so this is the progress within the current level.
  ui.xpBar->Value = static_cast<float>(progression.TotalXP % 1000);
  ui.xpBar->Dirty = true;
  ui.xpWindow->RefreshWithReason("layout");
}

void Game::acceptProgression(std::uint64_t totalXP, bool announce) {
  // Totals that are equal or lower are ignored, so duplicate or out-of-order reports never move XP
  // backwards.
  if (totalXP <= progression.TotalXP) return;
  const std::uint64_t oldLevel = progression.TotalXP / 1000 + 1;
  progression.TotalXP = totalXP;
  const std::uint64_t level = totalXP / 1000 + 1;
  for (protocol::Entity& e : online.entities) {
    if (isSelf(e.ID)) e.Level = level;
  }
  refreshXP();
  // Announces only when the level rose: 1,950 to 2,010 XP goes from level 2 to level 3. Offline
  // the own id is 1, and the animation is skipped for id 0.
  if (!announce || level <= oldLevel) return;
  const std::uint64_t self = connection ? connection->id : 1;
  if (self != 0) online.triggerLevelUp(self, level);
  if (ui.chatWindow) appendChatLine(fmt::format("Level up! You are now level {}.", level));
}

}  // namespace client
