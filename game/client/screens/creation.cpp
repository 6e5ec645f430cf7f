// Character creation inside the login window: the skin and hair swatch rows, the portrait
// of the character being created (rotated by dragging, the model picked with the arrows),
// and the small character portrait drawer that paints one clothed character from the
// portrait sheets into a 192 by 224 image.

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "game/client/core/game.h"
#include "game/client/render/entity_pass.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/label_rows.h"
#include "game/client/screens/login.h"
#include "vorn/vorn.h"

namespace client {

namespace {

// A table row's six hexadecimal digits as an opaque colour (red the high byte).
vorn::Color swatchColor(std::string_view hex) {
  unsigned value = 0;
  // On a parse failure value stays 0, giving black. For example, "3a7f2c" yields red 0x3a, green
  // 0x7f and blue 0x2c, since each cast keeps only the low byte of the shift.
  std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  return vorn::Color{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                     static_cast<std::uint8_t>(value), 255};
}

// The background the small portrait is painted over.
constexpr engine::Color portraitBackground{29, 34, 32, 255};

}  // namespace

// ---- colour rows --------------------------------------------------------------------------

vorn::ItemRef Game::makeCreationColors() {
  skinColorLabel = vorn::NewWrappedLabel("", 320);
  hairColorLabel = vorn::NewWrappedLabel("", 320);
  // Builds a row of eight swatch buttons and stores them in `out`, so refreshCreationColors can
  // mark the selection and the disabled state later.
  auto row = [this](const std::array<appearance::NamedColor, 8>& table, bool skin, std::vector<vorn::ItemRef>& out) {
    out.clear();
    for (std::size_t i = 0; i < table.size(); ++i) {
      auto button = vorn::NewActionButton("", [this, skin, i] {
        // Swatches act only while registering and before any connection attempt, the same
        // condition that disables them on refresh.
        if (!registeringAccount || connecting || connection) return;
        (skin ? creationAppearance.Skin : creationAppearance.Hair) = static_cast<std::uint8_t>(i);
        refreshLogin();
      });
      button->Size = {32, 28};
      button->Margin = 2;
      const vorn::Color c = swatchColor(table[i].Color);
      // The same colour is passed for both button colour arguments.
      button->SetButtonColors(c, c);
      button->SetTooltip(table[i].Name);
      out.push_back(button);
    }
    return vorn::NewRow(out);
  };
  auto skinRow = row(appearance::SkinColors(), true, skinSwatches);
  auto hairRow = row(appearance::HairColors(), false, hairSwatches);
  return vorn::NewColumn({skinColorLabel, skinRow, hairColorLabel, hairRow});
}

void Game::refreshCreationColors() {
  // The appearance is validated before its indexes are used to look up the colour tables below.
  creationAppearance = validCreationAppearance(creationAppearance);
  if (skinColorLabel) skinColorLabel->SetWrappedText(fmt::format("Skin color: {}", appearance::SkinColors()[creationAppearance.Skin].Name));
  if (hairColorLabel) hairColorLabel->SetWrappedText(fmt::format("Hair color: {}", appearance::HairColors()[creationAppearance.Hair].Name));
  const bool disabled = connecting || connection || !registeringAccount;
  auto mark = [disabled](std::vector<vorn::ItemRef>& swatches, std::size_t selected) {
    for (std::size_t i = 0; i < swatches.size(); ++i) {
      // The selected swatch is marked with "+". The others are cleared.
      swatches[i]->UpdateText(i == selected ? "+" : "");
      // Dirty is set only when the disabled state actually changes, so refreshes without a change
      // cause no redraw.
      if (swatches[i]->Disabled != disabled) {
        swatches[i]->Disabled = disabled;
        swatches[i]->Dirty = true;
      }
    }
  };
  mark(skinSwatches, creationAppearance.Skin);
  mark(hairSwatches, creationAppearance.Hair);
}

// ---- the portrait panel ---------------------------------------------------------------------

vorn::ItemRef Game::makeCreationPortrait() {
  vorn::ItemRef portrait;
  // With an image, the drawable is kept in panels.creationImage. The fallback leaves that empty,
  // so drawCreationPortrait returns early and never paints.
  if (auto made = vorn::NewImageItem(creationPortraitWidth, creationPortraitHeight)) {
    portrait = made->first;
    panels.creationImage = made->second;
  } else {
    // Without a GPU image the portrait stays empty; the panel keeps its size.
    portrait = vorn::NewImageReferenceItem(creationPortraitWidth, creationPortraitHeight);
  }
  panels.creationPortrait = portrait;
  panels.drag = {};
  // The drag state is reset with an initial direction of 1, which is also the direction first
  // drawn.
  panels.drag.direction = 1;
  portrait->Action = [this] {
    if (!registeringAccount || connecting || connection) return;
    // Pressing the portrait starts a drag at the whole-pixel cursor x. This is refused outside
    // registration or once connecting.
    panels.drag.start(static_cast<int>(std::trunc(vorn::ctx().tickInput.cursor().x)));
  };
  panels.previousAppearance = vorn::NewActionButton("<", [this] { cycleCreationAppearance(-1); });
  panels.previousAppearance->Size.X = 48;
  panels.nextAppearance = vorn::NewActionButton(">", [this] { cycleCreationAppearance(1); });
  panels.nextAppearance->Size.X = 48;
  panels.appearanceIndex = vorn::NewLabel("1 / 3");
  panels.appearanceIndex->Size.X = 64;
  centreLabelOn(panels.appearanceIndex, panels.previousAppearance);
  auto arrows = vorn::NewRow({panels.previousAppearance, panels.appearanceIndex, panels.nextAppearance});
  auto hint = vorn::NewWrappedLabel("Drag to rotate", creationPortraitWidth);
  return vorn::NewColumn({portrait, arrows, hint});
}

void Game::cycleCreationAppearance(int delta) {
  if (!registeringAccount || connecting || connection) return;
  creationAppearance.Model = cycledModel(creationAppearance.Model, delta);
  refreshLogin();
}

void Game::updateCreationPortraitDrag(bool pressed, double x) {
  // Releasing the button, leaving the login or registration, connecting, or an error window ends
  // the drag, so no stale drag resumes later.
  if (!pressed || !loginOpen() || !registeringAccount || connecting || ui.errorWindow) {
    panels.drag.dragging = false;
  }
  if (!panels.drag.dragging) return;
  // Horizontal movement, scaled by the UI scale, drives the drag's direction.
  panels.drag.move(static_cast<int>(x), vorn::ctx().uiScale);
}

void Game::drawCreationPortrait() {
  if (!loginOpen() || !panels.creationPanel || panels.creationPanel->Invisible || !panels.creationImage) return;
  // Repainting is skipped when the same appearance and direction were already drawn.
  if (panels.creationRendered && panels.creationRenderedState == creationAppearance &&
      panels.creationRenderedDirection == panels.drag.direction) {
    return;
  }
  drawSmallCharacterPortrait(*panels.creationImage, creationAppearance.Model, creationAppearance.Skin,
                             creationAppearance.Hair, panels.drag.direction, items::Outfit{});
  if (panels.creationPortrait) panels.creationPortrait->UpdateImage(panels.creationImage);
  panels.creationRendered = true;
  panels.creationRenderedState = creationAppearance;
  panels.creationRenderedDirection = panels.drag.direction;
}

// ---- the small character portrait --------------------------------------------------------------

base::Result<characterPortrait*> Game::portraitOf(std::string_view cls) {
  return panels.portraits.get(cls);
}

void Game::releaseUnusedPortraits() {
  const bool creating = panels.creationPanel && !panels.creationPanel->Invisible;
  // The class being created is demanded only while the creation panel is visible.
  const std::string_view creationClass = creating ? creationAppearance.Normalized().Actor() : std::string_view{};
  portraitDemand demand;
  demand.creationClass = creationClass;
  demand.entities = online.entities;
  demand.ownWeapon = inventory.Weapon();
  const auto needed = [&](std::string_view name) { return portraitNeeded(name, demand); };
  // `needed` reads `demand` by reference, so the fields set after this call also apply to the
  // terrain's release below.
  panels.portraits.releaseUnused(needed);
  // The world's stand-ins: kept while a variant is asked for or a wizard or rogue shown
  // has no animation yet.
  if (!terrain) return;
  demand.requests = &terrain->variants.variantRequests;
  // The own ID is the connection's; in the preview it is 1, otherwise 0.
  demand.self = connection ? connection->id : (options.Preview ? 1 : 0);
  demand.animated = [this](std::string_view asset, std::string_view weapon) {
    return entityAnimation(*terrain, asset, weapon) != nullptr;
  };
  terrain->portraits.releaseUnused(needed);
}

void Game::drawSmallCharacterPortrait(engine::Image& image, std::uint8_t model, std::uint8_t skin, std::uint8_t hair,
                                      int direction, const items::Outfit& outfit) {
  const appearance::State look{.Model = model, .Skin = skin, .Hair = hair};
  auto portrait = portraitOf(look.Actor());
  if (!portrait) {
    // Only the first error is kept; later failures do not overwrite it.
    if (!renderErr) renderErr = portrait.error();
    return;
  }
  image.fill(portraitBackground);
  const scenery frame = (*portrait)->sprite(direction);
  // The sprite is drawn at 2.1 times its world frame height.
  const double size = (*portrait)->metadata.worldFrameHeight() * 2.1;
  engine::DrawImageOptions op;
  op.geo.scale(size / portraitSide, size / portraitSide);
  // The frame's anchor is placed at (96, 201): the horizontal middle of the 192-wide image, near
  // its bottom.
  op.geo.translate(96 - frame.anchor.X * size, 201 - frame.anchor.Y * size);
  op.filter = engine::Filter::Linear;
  // Loaded terrain's palettes and drawer are used when present; otherwise the panel's own are
  // used.
  clothingPalettes& palettes = terrain ? terrain->clothing : panels.clothing;
  clothingDrawer& drawer = terrain ? terrain->garments : panels.garments;
  // Default clothing colours are parsed and installed on first use.
  if (!palettes.hasColors) {
    auto defaults = parseClothingColors(defaultClothingColors);
    if (!defaults) {
      if (!renderErr) renderErr = defaults.error();
      return;
    }
    if (auto s = setClothingColors(palettes, *defaults); !s) {
      if (!renderErr) renderErr = s.error();
      return;
    }
  }
  const clothingPalette colors = clothingColorsFor(palettes, !options.PreviewClothing.empty(), look, outfit);
  if (auto s = drawer.draw(image, op, palettes.shader, colors, frame); !s) {
    if (!renderErr) renderErr = s.error();
  }
}

}  // namespace client
