// The key-bindings window: the 16 bindable actions, each with two binding buttons, a
// status line and a reset button.

#include <algorithm>

#include "game/client/core/game.h"
#include "game/client/screens/windows.h"
#include "vorn/draw.h"
#include "vorn/vorn.h"

namespace client {

// Turns the window width into one binding button's width in unscaled units. The width times the
// window scale is divided by the UI scale. From that it takes both sides' border pad and padding,
// twice `scrollbarHalf` (also divided by the UI scale), 8, and the 4-unit gap between the pair.
// The rest is halved and clamped to 1..96. Example with 200, 1, 1, 4, 6, 6: 200 − 20 − 12 − 12 =
// 156, halved to 78. A 490-wide window gives more than 96, so it is clamped to 96.
float keybindButtonWidth(float windowWidth, float windowScale, float uiScale, float borderPad, float padding,
                         float scrollbarHalf) {
  const float w =
      ((windowWidth * windowScale) / uiScale - 2 * (borderPad + padding) - 2 * scrollbarHalf / uiScale - 8 - 4) * 0.5f;
  return std::clamp(w, 1.0f, 96.0f);
}

// Builds one row of two buttons for each control default, in `controlDefaults()` order.
// `refreshKeybinds` relies on that order: it indexes `keybindButtons` and `keybindRows` by the
// control's position.
void Game::makeKeybindsUI() {
  auto parts = vorn::NewTextWindow("Keybinds", vorn::HZone{3}, vorn::VZone{2}, false);
  ui.keybindsWindow = parts.window;
  panels.keybindsList = parts.list;
  parts.window->Size = {490, 560};
  parts.window->SetZone(vorn::HZone{3}, vorn::VZone{2});

  // Clearing first means that building again replaces the rows instead of appending a second set,
  // which would break the size check in `refreshKeybinds`.
  panels.keybindButtons.clear();
  panels.keybindRows.clear();
  for (const controlDefault& control : controlDefaults()) {
    std::array<vorn::ItemRef, 2> pair;
    for (int slot = 0; slot < 2; ++slot) {
      // The action and slot are captured by value, so each button starts capture for its own
      // binding after the loop has moved on.
      auto b = vorn::NewActionButton("", [this, action = control.action, slot] { beginKeybindCapture(action, slot); });
      b->Size = {96, 28};
      b->FontSize = 12;
      b->Margin = 0;
      b->ConstrainToSize = true;
      // Flush with the row's top, the second 4 units after the first: the pair fills its
      // 2w + 4 row and sits centred on its line like the line's label.
      b->Position = {slot == 0 ? 0.0f : 4.0f, 0};
      pair[static_cast<std::size_t>(slot)] = b;
    }
    auto row = vorn::NewRow({pair[0], pair[1]});
    // 196 = 2 × 96 + 4: the initial button width twice plus the gap. `refreshKeybinds` resizes it
    // to 2w + 4.
    row->Size = {196, 28};
    row->Fixed = true;
    row->Margin = 0;
    row->ConstrainToSize = true;
    panels.keybindButtons.push_back(pair);
    panels.keybindRows.push_back(row);
  }

  panels.keybindStatus = vorn::NewWrappedLabel("Choose either binding to change it. Escape closes windows.", 420);
  panels.keybindStatus->FontSize = 12;
  panels.keybindStatus->Margin = 0;
  panels.keybindStatus->SetWrappedText("Choose either binding to change it. Escape closes windows.");
  // `ui.keybindStatus` is the text that `refreshKeybinds` re-wraps on each refresh, so it must
  // match what the label shows.
  ui.keybindStatus = "Choose either binding to change it. Escape closes windows.";
  // Cancels any pending capture and empties the stored keybinds. The status is set before
  // `saveKeybinds` and `refreshKeybinds`, so the refresh wraps the new message.
  auto reset = vorn::NewActionButton("Reset keybinds", [this] {
    keybindCapture.reset();
    preferences.Keybinds.clear();
    ui.keybindStatus = "Default bindings restored.";
    saveKeybinds();
    refreshKeybinds();
  });
  reset->Size = {126, 28};
  reset->FontSize = 12;
  reset->Margin = 0;
  auto below = vorn::NewColumn({panels.keybindStatus, reset});
  below->Fixed = true;
  below->Size = {0, 90};
  below->Margin = 0;
  // The status and reset column goes into the list's parent, not the list, so `UpdateTextWindow`
  // rebuilding the lines leaves it alone. It is added only while that parent still exists.
  if (auto root = parts.list->Parent.lock()) root->AddItem(below);

  parts.window->OnOpen = [this] { refreshKeybinds(); };
  // Button widths depend on the window size, so they are recomputed on both open and resize.
  parts.window->OnResize = [this] { refreshKeybinds(); };
}

void Game::openKeybinds() {
  if (ui.chatExpanded) setChatExpanded(false);
  if (auto focused = vorn::FocusedTextInput()) vorn::ClearFocus(focused);
  if (ui.keybindsWindow) ui.keybindsWindow->MarkOpen();
}

void Game::refreshKeybinds() {
  const vorn::WindowRef& w = ui.keybindsWindow;
  // Returns without change when the window is missing or the buttons do not match the control list
  // one-for-one.
  if (!w || panels.keybindButtons.size() != controlDefaults().size()) return;
  const float width =
      keybindButtonWidth(w->Size.X, w->scale(), vorn::ctx().uiScale, w->BorderPad, w->Padding, vorn::ScrollbarWidth());
  std::vector<std::string> labels;
  std::vector<vorn::ItemRef> actions;
  for (std::size_t i = 0; i < controlDefaults().size(); ++i) {
    const controlDefault& control = controlDefaults()[i];
    const auto pair = preferences.bindings(std::string(control.action));
    for (int slot = 0; slot < 2; ++slot) {
      const vorn::ItemRef& b = panels.keybindButtons[i][static_cast<std::size_t>(slot)];
      // Only the one button whose action and slot match the pending capture shows the prompt;
      // every other button shows its binding.
      const bool capturing =
          keybindCapture && keybindCapture->action == control.action && keybindCapture->slot == slot;
      b->Size.X = width;
      b->Text = capturing ? "Press key…" : bindingLabel(pair[static_cast<std::size_t>(slot)]);
      // The width is set before the caption is fitted, so the caption is fitted to the new width.
      vorn::FitButtonCaption(b.get(), 12);
      b->Dirty = true;
    }
    panels.keybindRows[i]->Size.X = 2 * width + 4;
    labels.emplace_back(control.label);
    actions.push_back(panels.keybindRows[i]);
  }
  vorn::textWindowOptions o;
  o.LineActions = std::move(actions);
  o.FontSize = 13;
  // Each label line carries its own row as that line's action, paired by index `i`.
  vorn::UpdateTextWindow(w, panels.keybindsList, nullptr, labels, &panels.keybindsCache, std::move(o));
  if (panels.keybindStatus) {
    const float listWidth = panels.keybindsList->Size.X;
    // The status is 16 narrower than the list, and is resized only when the list is wider than 16,
    // so its width stays positive.
    if (listWidth > 16) panels.keybindStatus->Size.X = listWidth - 16;
    panels.keybindStatus->SetWrappedText(ui.keybindStatus);
  }
  w->RefreshWithReason("layout");
}

}  // namespace client
