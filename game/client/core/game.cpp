#include "game/client/core/game.h"

#include <algorithm>

#include "engine/window.h"
#include "internal/base/log.h"
#include "vorn/vorn.h"

namespace client {

// The colour every frame is cleared to (and the start-up notice's background).
inline constexpr engine::Color backgroundColor{17, 22, 22, 255};

Game::Game(Options opts) : options(std::move(opts)), loadArea(releaseAreaLoader()) {
  address.Text = options.Address;
  name.Text = options.Name;
  connectButton.Text = "Log in";
}

Game::~Game() { Close(); }

base::Result<std::unique_ptr<Game>> Game::New(Options opts) {
  if (auto s = vorn::Init(); !s) return base::fail(s.error());
  const int w = std::max(opts.WindowWidth, 1280), h = std::max(opts.WindowHeight, 800);
  vorn::SetScreenSize(w, h);
  if (auto s = vorn::LoadTheme("Coffee"); !s) return base::fail(s.error());
  auto loaded = world::LoadArea(opts.Area);
  if (!loaded) return base::fail(loaded.error());
  if (opts.PreviewBoar) opts.Preview = true;

  auto g = std::make_unique<Game>(std::move(opts));
  g->readPreferences();
  engine::setVsync(g->preferences.VSync);
  // Next, once they exist: the render scale, the world renderer (with the preview boar's
  // animation and the clothing preview) and the 3D character renderer.

  g->area = std::move(*loaded);
  g->width = w;
  g->height = h;
  g->sceneWidth = w;
  g->sceneHeight = h;
  g->focus = position{g->area->Spawn.X, g->area->Spawn.Y};
  g->debugLayer = maskDebugLayer(g->options.Mask);
  const clientPreferences& p = g->preferences;
  g->ui.treeMovement = p.TreeMovement;
  g->ui.mobileAntialiasing = p.MobileAntialiasing;
  g->ui.vsync = p.VSync;
  g->ui.toggleWalk = p.ToggleWalk;
  g->ui.toggleCrouch = p.ToggleCrouch;
  g->ui.lowMemory = p.LowMemory;
  g->ui.textureCompression = p.TextureCompression;
  g->ui.lightSpeechBubbles = p.LightSpeechBubbles;
  // The screens are built here (with the chat log's welcome and hints and one tab per
  // panel shortcut) once they exist; the control labels already follow the bindings.
  g->refreshControlLabels();
  g->restoreLoginName();
  // The offline preview starts here once the screens exist.
  if (!g->options.Preview && g->options.Dev) g->startLogin("dev");
  return g;
}

void Game::Close() {
  if (closed_) return;
  closed_ = true;
  if (audio) {
    audio->close();
    audio.reset();
  }
  ctx.request_stop();   // cancels every login attempt; a task waiting to deliver closes its session
  loginTasks_.clear();  // joins them
  if (connection) {
    connection->close();
    connection.reset();
  }
  releaseLoginBackground();
}

base::Status Game::Update(const engine::Input& in) {
  if (renderErr) return base::fail(*renderErr);
  if (screenshotDone) return base::fail(engine::termination());
  input = in;
  updateSession();
  // The rest of the tick (the toolkit's input step, the controls, the offline rules or
  // prediction, the displayed entities, the camera, sounds and screens) comes with the
  // toolkit, the renderer and the screens. Until then the run ends here, right after the
  // hand-over: the release is open, the area loaded and the preferences read.
  base::logf("Start-up: artwork ready, area {} loaded; the game's world and windows are not built yet",
             area ? area->ID : std::string());
  return base::fail(engine::termination());
}

void Game::Draw(engine::Image& screen) {
  screen.fill(backgroundColor);
  if (connection || options.Preview) {
    releaseLoginBackground();
    // The world is drawn here once the world renderer exists.
  } else {
    drawLoginBackground(screen);
  }
}

engine::Size Game::Layout(int outsideWidth, int outsideHeight) {
  if (!options.Screenshot.empty()) {
    outsideWidth = options.WindowWidth;
    outsideHeight = options.WindowHeight;
  }
  const int w = std::max(outsideWidth, 1280), h = std::max(outsideHeight, 800);
  if (w != width || h != height) {
    artworkResize.sizeChanged(artworkClock::now());  // due 500 ms after the last change
    width = w;
    height = h;
    sceneWidth = w;
    sceneHeight = h;
    vorn::SetScreenSize(w, h);
    // The screens' window layout follows here once they exist.
  }
  return {w, h};
}

void Game::updateSession() {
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
  online.beginSession(connection->id);
  online.acceptHealth(connection->health);
  online.sendInputs = [s = std::weak_ptr<session>(connection)](std::vector<netcode::Input> batch) {
    if (auto live = s.lock()) live->sendInputs(std::move(batch));
  };
  loginError.clear();
  status.Text = "Connected";
  status.Dirty = true;
  connectButton.Text = "Leave world";
  ui.loginWindow.Open = false;
  worldWindowsOpen = true;
}

// ---- Neighbouring services, least form -------------------------------------------------

void Game::showLogin() {
  closeErrorDialog();
  worldWindowsOpen = false;
  ui.loginWindow.Open = true;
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

loginItem* Game::focusedTextInput() {
  for (loginItem* item : {&address, &username, &password, &confirmPassword, &name, &chat}) {
    if (item->Focused && !item->Disabled) return item;
  }
  return nullptr;
}

void Game::appendChatLine(std::string_view text) {
  chatLines.emplace_back(text);
  if (chatLines.size() > 200) chatLines.erase(chatLines.begin(), chatLines.end() - 200);
}

}  // namespace client
