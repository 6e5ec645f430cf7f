// The preferences window: the build label, the preference check boxes and the buttons that
// open the key bindings and the release notes.

#include "game/buildinfo/buildinfo.h"
#include "game/client/core/game.h"
#include "vorn/vorn.h"

namespace client {

// The window is built once, with each box ticked from the stored preferences. Each row in the
// table ties a panels field to its label and setter, so one loop builds every box and its handler.
void Game::makePreferencesUI() {
  auto w = vorn::NewWindow();
  // Background, title bar and border are all set to a default-constructed Color.
  w->BGColor = w->TitleBGColor = w->BorderColor = vorn::Color{};
  w->Maximizable = false;
  w->Title = "Preferences";
  w->AutoSize = true;
  w->Closable = true;
  w->Movable = true;
  w->Resizable = false;
  w->Padding = 14;

  // The label wraps at 280, the same width as the check boxes below it.
  auto build = vorn::NewWrappedLabel(buildinfo::Version(), 280);
  build->FontSize = 13;
  build->SetWrappedText(buildinfo::Version());

  // `item` points at the panels field the new box is stored into, and `setter` is the Game member
  // function that the box's handler calls.
  struct row {
    vorn::ItemRef* item;
    std::string_view label;
    bool checked;
    void (Game::*setter)(bool);
    std::string_view tooltip;
  };
  const row rows[] = {
      {&panels.toggleWalk, "Toggle walking", preferences.ToggleWalk, &Game::setToggleWalk, ""},
      {&panels.toggleCrouch, "Toggle crouch", preferences.ToggleCrouch, &Game::setToggleCrouch, ""},
      {&panels.treeMovement, "Tree movement", preferences.TreeMovement, &Game::setTreeMovement,
       "Gently move tree branches and their shadows in the breeze."},
      {&panels.mobileAntialiasing, "Character anti-aliasing", preferences.MobileAntialiasing,
       &Game::setMobileAntialiasing, ""},
      {&panels.vsync, "V-sync [Recommended]", preferences.VSync, &Game::setVSync,
       "Synchronize frames with the display to reduce screen tearing."},
      {&panels.lightSpeechBubbles, "Light speech bubbles", preferences.LightSpeechBubbles, &Game::setLightSpeechBubbles,
       ""},
      {&panels.lowMemory, "Low memory", preferences.LowMemory, &Game::setLowMemory,
       "Release cached artwork to use less RAM. Resizing may take longer."},
      {&panels.textureCompression, "Image Compression [2:1]", preferences.TextureCompression,
       &Game::setTextureCompression,
       "4:2:0 color and 4-bit alpha halve storage for supported color textures, with reduced precision. Uses more "
       "GPU processing; recommended for very low VRAM systems. Masks, shadows and render targets retain their "
       "formats."},
  };
  std::vector<vorn::ItemRef> column{build};
  for (const row& r : rows) {
    auto box = vorn::NewCheckbox();
    box->Text = std::string(r.label);
    box->Size = {280, 28};
    box->FontSize = 14;
    box->Checked = r.checked;
    if (!r.tooltip.empty()) box->SetTooltip(r.tooltip);
    // The handler captures the setter by value, so it stays valid after the table goes out of
    // scope. Only EventCheckboxChanged reaches the setter, with the box's new state.
    box->Handler->Handle = [this, setter = r.setter](const vorn::UIEvent& ev) {
      if (ev.Type == vorn::EventCheckboxChanged) (this->*setter)(ev.Checked);
    };
    *r.item = box;
    // The image-compression setting is kept out of the window: it changes only through the
    // stored preferences and the launch option.
    if (r.item != &panels.textureCompression) column.push_back(box);
  }

  // Each button is 100 by 28 with a 12-point font.
  auto button = [](std::string_view caption, std::function<void()> action) {
    auto b = vorn::NewActionButton(caption, std::move(action));
    b->Size = {100, 28};
    b->FontSize = 12;
    return b;
  };
  panels.preferencesKeybinds = button("Keybinds", [this] { openKeybinds(); });
  panels.preferencesChangelog = button("Changelog", [this] { openChangelog(); });
  // The button row is added last, so it sits below the check boxes.
  column.push_back(vorn::NewRow({panels.preferencesKeybinds, panels.preferencesChangelog}));

  w->AddItem(vorn::NewColumn(column));
  ui.preferencesWindow = w;
  w->AddWindow();
}

// Brings a box in line with a value changed elsewhere. A null box is skipped, and the item is
// marked dirty only on a real change, so calls that repeat the current value cause no redraw.
void Game::checkPreference(const vorn::ItemRef& box, bool on) {
  if (box && box->Checked != on) {
    box->Checked = on;
    box->Dirty = true;
  }
}

}  // namespace client
