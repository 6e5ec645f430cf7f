#include "game/client/core/game.h"

#include <algorithm>

namespace client {

Game::Game(Options opts) : options(std::move(opts)), loadArea(releaseAreaLoader()) {
  address.Text = options.Server;
  connectButton.Text = "Log in";
}

Game::~Game() { Close(); }

void Game::Close() {
  if (closed_) return;
  closed_ = true;
  ctx.request_stop();   // cancels every login attempt; a task waiting to deliver closes its session
  loginTasks_.clear();  // joins them
  if (connection) {
    connection->close();
    connection.reset();
  }
}

void Game::Update() {
  takeSessionError();
  takeLoginResult();
  if (connection) {
    for (int i = 0; i < 128; ++i) {
      auto m = connection->messages.tryPop();
      if (!m) break;
      if (handleMessage) handleMessage(*m);
    }
  }
  takeSessionError();
}

void Game::takeSessionError() {
  if (!connection) return;
  if (auto e = connection->errors.tryTake()) connectionLost(*e);
}

void Game::takeLoginResult() {
  auto r = results.tryTake();
  if (!r) return;
  if (r->attempt != loginAttempt) {
    if (r->s) r->s->close();  // stale: a newer attempt has started
    return;
  }
  if (loginCancel) {
    loginCancel->cancel();
    loginCancel.reset();
  }
  connecting = false;
  connectButton.Disabled = false;
  connectButton.Dirty = true;
  if (r->err) {
    refreshLogin("layout");
    appendChatLine(r->err->text());
    loginError = r->err->text();
    return;
  }

  connection = std::move(r->s);
  rememberLoginName(*connection);
  inventory = connection->inventory;
  progression = connection->progression;
  skills = connection->skills;
  bodyMap = connection->bodyMap;
  online.areaEpoch = 0;
  online.playerID = connection->id;
  online.acceptHealth(connection->health);
  online.entities.clear();
  online.hasSnapshot = false;
  online.snapshotTick = 0;
  online.sendInputs = [s = std::weak_ptr<session>(connection)](std::vector<netcode::Input> batch) {
    if (auto live = s.lock()) live->sendInputs(std::move(batch));
  };
  loginError.clear();
  status.Text = "Connected";
  status.Dirty = true;
  connectButton.Text = "Leave world";
  loginWindowOpen = false;
  worldWindowsOpen = true;
}

// ---- Neighbouring services, least form -------------------------------------------------

void Game::showLogin() {
  closeErrorDialog();
  worldWindowsOpen = false;
  loginWindowOpen = true;
  refreshLogin();
}

void Game::refreshLogin(std::string_view) {
  const bool locked = connecting;
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name}) {
    item->Disabled = locked;
    item->Dirty = true;
  }
}

void Game::showErrorDialog(std::string_view title, const base::Error& err) {
  closeErrorDialog();
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name}) item->Focused = false;
  errorWindow.open = true;
  errorWindow.title = std::string(title);
  errorWindow.err = err;
}

void Game::closeErrorDialog() { errorWindow = {}; }

void Game::appendChatLine(std::string_view text) {
  chatLines.emplace_back(text);
  if (chatLines.size() > 200) chatLines.erase(chatLines.begin(), chatLines.end() - 200);
}

}  // namespace client
