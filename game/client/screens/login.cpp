// The login window: one window for every state of the account link (logging in, creating
// an account with a character, waiting for a connection, the account while connected, the
// developer variants), the return to the login screen and a failed login's report.

#include <fmt/format.h>

#include "game/buildinfo/buildinfo.h"
#include "game/client/core/game.h"
#include "game/client/screens/label_rows.h"
#include "game/client/screens/login.h"
#include "vorn/vorn.h"

namespace client {

namespace {

constexpr float loginFieldWidth = 320;

// Every field is 320 wide. The height falls back to 28 only when the new input has no positive
// height.
vorn::ItemRef loginInput(std::string_view label, std::string_view text) {
  auto item = vorn::NewInput();
  item->Label = std::string(label);
  item->Text = std::string(text);
  item->Size.X = loginFieldWidth;
  if (item->Size.Y <= 0) item->Size.Y = 28;
  return item;
}

// Hidden inputs keep their text in `SecretText`; `fieldText` and `setFieldText` switch on
// `HideText` to reach it.
vorn::ItemRef hiddenInput(std::string_view label) {
  auto item = loginInput(label, "");
  item->HideText = true;
  return item;
}

// Null items are skipped, for example `previewButton` without the developer option. An item is
// changed and marked dirty only when its state really differs.
void setVisible(const vorn::ItemRef& item, bool visible) {
  if (item && item->Invisible == visible) {
    item->Invisible = !visible;
    item->Dirty = true;
  }
}

void setDisabled(const vorn::ItemRef& item, bool disabled) {
  if (item && item->Disabled != disabled) {
    item->Disabled = disabled;
    item->Dirty = true;
  }
}

}  // namespace

// ---- the form's items -------------------------------------------------------------------

void Game::makeLoginItems() {
  name = loginInput("Character name", options.Name);
  username = loginInput("Player name", "");
  username->SetTooltip(
      "Your login and public name. 3–24 letters, numbers, or underscores; names are case-insensitive and displayed "
      "in lowercase.");
  password = hiddenInput("Password");
  password->SetTooltip("At least 12 characters; at most 128 bytes.");
  confirmPassword = hiddenInput("Confirm password");
  address = loginInput("Server", options.Address);
  status = vorn::NewWrappedLabel("Your player name is also your login. Other players can see it.", loginFieldWidth);
  connectButton = vorn::NewActionButton("Log in", [this] { toggleConnection(); });
  connectButton->Size.X = loginFieldWidth;
  registerButton = vorn::NewActionButton("Create account", [this] { registerAccount(); });
  registerButton->Size.X = loginFieldWidth;
  // Without the developer option `previewButton` stays null; the helpers' null checks cover that
  // case.
  if (options.Dev) {
    previewButton = vorn::NewActionButton("Explore offline", [this] { enterPreview(); });
    previewButton->Size.X = loginFieldWidth;
  }
}

std::string Game::fieldText(const vorn::ItemRef& item) {
  if (!item) return {};
  return item->HideText ? item->SecretText : item->Text;
}

// Hidden fields are marked dirty by hand after `SetSecretText`; plain fields go through
// `UpdateText`.
void Game::setFieldText(const vorn::ItemRef& item, std::string_view text) {
  if (!item) return;
  if (item->HideText) {
    item->SetSecretText(text);
    item->Dirty = true;
  } else {
    item->UpdateText(text);
  }
}

void Game::setStatus(std::string_view text) {
  if (status) status->SetWrappedText(text);
}

std::string Game::statusText() const {
  if (!status) return {};
  // For a wrapped label this returns the unwrapped text, so callers compare against the full
  // message.
  return status->wrappedLabel ? status->wrappedLabel->raw : status->Text;
}

bool Game::loginOpen() const { return isOpen(ui.login); }

// ---- the window ----------------------------------------------------------------------------

void Game::makeLoginUI() {
  auto w = vorn::NewWindow();
  w->Title = "Login";
  w->AutoSize = true;
  w->Closable = true;
  w->Movable = true;
  w->Resizable = false;
  w->Padding = 14;

  creationColors = makeCreationColors();
  panels.creationPanel = makeCreationPortrait();

  auto build = vorn::NewLabel(buildinfo::Version());
  build->Size = {220, 28};
  build->FontSize = 12;
  build->Margin = 0;
  auto changelog = vorn::NewActionButton("Changelog", [this] { openChangelog(); });
  changelog->Size = {100, 28};
  changelog->FontSize = 12;
  changelog->Margin = 0;
  // `centreLabelOn` reads the changelog button's offset, so the button's size and offset must be
  // final before this call.
  centreLabelOn(build, changelog);
  auto bottom = vorn::NewRow({build, changelog});

  auto column = vorn::NewColumn({address, username, password, confirmPassword, creationColors, name, status,
                                 connectButton, registerButton, previewButton, bottom});
  w->AddItem(vorn::NewRow({panels.creationPanel, column}));
  w->DefaultButton = connectButton;
  w->OnClose = [this] { loginClosed(); };
  // `ui.login` is set before `refreshLogin` because the refresh reads the window through it.
  ui.login = w;
  w->AddWindow();
  refreshLogin();
}

void Game::closeLoginUI() {
  for (const vorn::ItemRef& field : {name, address, username, password, confirmPassword}) {
    if (field) vorn::ClearFocus(field);
  }
  if (panels.creationImage) panels.creationImage->dispose();
  panels.portraits.close();
  panels.garments.close();
  panels.clothing.shader.dispose();
}

void Game::loginClosed() {
  for (const vorn::ItemRef& field : {name, address, username, password, confirmPassword}) {
    if (field) vorn::ClearFocus(field);
  }
  if (loginCancel) {
    loginCancel->cancel();
    loginCancel.reset();
  }
  ++loginAttempt;  // a late result of the cancelled attempt is dropped
  connecting = false;
  resetLogin();
}

void Game::refreshLogin(std::string_view) {
  // The four mode flags use the letters described in login.h. `connection` being non-null counts
  // as connected.
  const bool R = registeringAccount, C = connection != nullptr, K = connecting, D = options.Dev;
  const vorn::WindowRef& w = ui.login;
  // The size and position are noted before any visibility change so that the window can be
  // re-centred afterwards.
  vorn::point notedSize, notedPos;
  const bool panel = panels.creationPanel != nullptr;
  const bool wasHidden = panel && panels.creationPanel->Invisible;
  if (w) {
    notedSize = w->GetSize();
    notedPos = w->GetPos();
  }
  const loginView v = loginViewFor(R, C, K, D);
  const bool hide = !v.creation;

  setVisible(name, v.characterName);
  setVisible(username, v.playerName);
  setVisible(password, v.playerName);
  setVisible(address, v.server);
  // The confirmation field, the colour rows and the creation panel all follow `v.creation`.
  setVisible(confirmPassword, !hide);
  setVisible(creationColors, !hide);
  setVisible(panels.creationPanel, !hide);
  setVisible(registerButton, v.registerButton);
  setVisible(previewButton, true);

  releaseUnusedPortraits();

  setDisabled(panels.previousAppearance, v.arrowsDisabled);
  setDisabled(panels.nextAppearance, v.arrowsDisabled);
  // The model is shown one-based out of 3: model 2 appears as "3 / 3".
  if (panels.appearanceIndex) panels.appearanceIndex->UpdateText(fmt::format("{} / {}", creationAppearance.Model + 1, 3));
  // A drag in progress is dropped when the portrait is hidden or a connection is being made.
  if (hide || K) panels.drag.dragging = false;
  refreshCreationColors();

  for (const vorn::ItemRef& item :
       {registerButton, connectButton, confirmPassword, username, password, address, name}) {
    // While connecting, every field and both buttons are disabled; this matches `v.locked`.
    setDisabled(item, K);
  }
  setDisabled(previewButton, v.previewDisabled);

  if (w && w->Title != v.title) {
    w->Title = std::string(v.title);
    w->Dirty = true;
  }
  if (connectButton) connectButton->UpdateText(v.connect);
  if (registerButton && v.registerButton) registerButton->UpdateText(v.registerCaption);

  if (!w) return;
  // A flip means the creation panel has just appeared or disappeared. The width then restarts at
  // the form width, and the noted height is divided by the window scale back to unscaled units.
  const bool flipped = panel && hide != wasHidden;
  if (flipped) {
    const float scale = w->scale();
    w->Size = {loginFieldWidth, scale > 0 ? notedSize.Y / scale : notedSize.Y};
  }
  w->RefreshWithReason("layout");
  if (flipped && w->Open) {
    const vorn::point size = w->GetSize();
    // Keeps the centre fixed. Example: a window noted at (300, 200), 340 × 400, that grows to 700
    // × 420 moves to (300 − 180, 200 − 10) = (120, 190). Its centre stays at (470, 400).
    w->SetPos({notedPos.X + (notedSize.X - size.X) / 2, notedPos.Y + (notedSize.Y - size.Y) / 2});
  }
}

// Clears both password fields but keeps the player name. The refresh then puts the window back in
// plain login mode.
void Game::resetLogin() {
  registeringAccount = false;
  for (const vorn::ItemRef& field : {password, confirmPassword}) {
    if (!field) continue;
    setFieldText(field, "");
    vorn::ClearFocus(field);
  }
  refreshLogin();
}

// Acts as a toggle. The first press enters registration; a second press returns to login. Nothing
// happens with the developer option, while connecting, or while connected.
void Game::registerAccount() {
  if (options.Dev || connecting || connection) return;
  dismissErrorDialog();
  if (registeringAccount) {
    resetLogin();
    setStatus("Log in or create an account.");
    return;
  }
  registeringAccount = true;
  setFieldText(confirmPassword, "");
  setStatus("Choose your appearance, skin and hair colors, and confirm your password.");
  refreshLogin();
  // Focuses the player name when no password has been typed, otherwise the confirmation field.
  vorn::Focus(fieldText(password).empty() ? username : confirmPassword);
}

void Game::showLoginError(const base::Error& err) {
  setStatus("Connection failed. Please try again.");
  showErrorDialog("Unable to connect", err);
}

void Game::showLogin() {
  // 1: the pending area change and requests; the preview's kept areas go.
  areaChange = {};
  requests = {};
  previewAreas.clear();
  trade = {};
  equipPending = false;
  returning = {};
  resetBodyRecovery();
  // 2: prediction, input clock and speech.
  online.prediction = {};
  online.inputElapsed = 0;
  speech.clear();
  // 3: fishing.
  resetFishing();
  // 4-6.
  dismissErrorDialog();
  resetSounds();
  online.levelUps.clear();
  options.Preview = false;
  // 7-8.
  setInventory(items::Inventory{});
  // `resetLogin` also clears the registering flag and refreshes the window before it is opened.
  resetLogin();
  // 9: the world windows close, the login window opens.
  for (const vorn::WindowRef& w : ui.worldWindows()) {
    if (w) w->Close();
  }
  if (ui.login) ui.login->MarkOpen();
}

}  // namespace client
