#pragma once
// The game object: the client's single owner of all state for the whole run (options,
// preferences, the session, the area, the screens' record, the audio, the chat log), and
// the `Update`, `Draw` and `Layout` the start-up screen forwards to it once the asset
// release is open (startup.h).
//
// Most client components are operations of this object, one file per concern:
//   game.cpp             construction (`New`), the tick, draw, layout and teardown
//   preferences.cpp      the preference setters the preferences window calls
//   keybinds.cpp         control queries, labels and the capture of a new binding
//   hints.cpp            control hints, panel shortcuts, walk and crouch input
//   login_background.cpp the woodland picture behind the login window
//   ../net/login.cpp, login_state.cpp, disconnect.cpp   the login flow and the session
//
// The login window's connect button (or, with `Dev`, start-up) calls `startLogin`, which
// runs one login attempt on its own task: the task loads the start area, runs `connect`
// and hands the outcome to the loop through the unbuffered `results`, tagged with the
// attempt number so that a stale result is told from the current one. Each tick
// reports a failed session (`connectionLost`), takes at most one login result and hands
// up to 128 inbound messages on. The player's name is remembered in `login.json`
// (login_state.h).
//
// Built so far: the record, `New` with the area, the preferences and the login, the
// session steps of the tick, the login picture, layout, preferences, key bindings and
// hints. The toolkit, the world renderer, the 3D characters and the screens come next;
// until they exist, the screens' windows and items are kept in their least form
// (screens/ui.h): the texts, flags and calls the core reads and makes, and the tick ends
// the run once the hand-over is done (see `Update`).
//
// Threads: everything here runs on the game loop except the login task, which shares only
// its captured arguments and `results` with it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/appearance/appearance.h"
#include "engine/image.h"
#include "engine/input.h"
#include "engine/types.h"
#include "game/client/core/audio.h"
#include "game/client/core/keybinds.h"
#include "game/client/core/options.h"
#include "game/client/core/preferences.h"
#include "game/client/screens/ui.h"
#include "game/client/net/movement.h"
#include "game/client/net/session.h"
#include "game/client/render/artwork_resize.h"
#include "game/client/render/render_scale.h"
#include "game/health/health.h"
#include "game/items/inventory.h"
#include "game/progression/progression.h"
#include "game/protocol/protocol.h"
#include "game/skills/skills.h"
#include "game/world/map.h"
#include "internal/base/channels.h"
#include "internal/base/error.h"

namespace client {

// The area the login task loads before it dials, when the option names none.
inline constexpr std::string_view defaultLoginArea = "lantern-woodlands";

// Loads an area for the login task (its identifier and asset version).
using areaLoader = std::function<base::Result<loginArea>(std::string_view id)>;
// The release's area loader.
areaLoader releaseAreaLoader();

// One login outcome handed to the loop.
struct connectResult {
  std::uint64_t attempt = 0;       // the attempt it answers
  std::shared_ptr<session> s;      // the session, absent on failure
  std::optional<base::Error> err;  // the error, absent on success
};

// A cancellable context below the game's: cancelled by `cancel` or when the game's is.
class loginContext {
 public:
  explicit loginContext(std::stop_token parent) : link_(std::move(parent), [this] { source_.request_stop(); }) {}
  void cancel() { source_.request_stop(); }
  std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
  std::stop_callback<std::function<void()>> link_;
};

// One row of the panel shortcuts (hints.cpp): the tab's title, the key code of the
// action's first binding (none when that slot is empty), the window it toggles, whether it
// is a world panel (closed to the keys while the login window is open) and its control.
struct panelShortcut {
  std::string title;
  std::optional<engine::Key> key;
  uiWindow* window = nullptr;
  bool worldPanel = false;
  std::string_view action;
};

class Game {
 public:
  // The bare record: options, the login window's first texts and the release's area
  // loader. `New` builds the whole object.
  explicit Game(Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Builds the game object once the asset release is installed: the logical size, the
  // area named by `Area` (from AreaFiles), the preferences with the launch overrides (a
  // read failure is logged as "Read preferences: %v" and the defaults used), V-sync, the
  // focus on the area's spawn, the debug layer, the remembered name, and with `Dev` the
  // development login. An error of any step is returned.
  static base::Result<std::unique_ptr<Game>> New(Options options);

  // Tears everything down in order: the audio, the game's token (cancelling login
  // attempts), the session, the login picture. Safe to call twice.
  void Close();

  // One tick (60 a second). Returns a stored draw error, the loop's regular termination
  // after a written screenshot, or the error of a step; see game.cpp for the steps built.
  base::Status Update(const engine::Input& input);
  // One displayed frame: cleared to the background, then the world or the login picture.
  void Draw(engine::Image& screen);
  // The logical size for an outside size: at least 1280 by 800 (the option size in a
  // screenshot run).
  engine::Size Layout(int outsideWidth, int outsideHeight);

  // The session's and the login's part of one tick: a failed session is reported, one
  // login result is taken, up to 128 inbound messages are handed on, and a failure found
  // meanwhile is reported.
  void updateSession();

  // ---- Login (login.cpp) ----
  // Starts one login attempt: "login", "register" or "dev".
  void startLogin(std::string_view action);
  // The connect button: logs out, or starts a login (a registration while registering).
  void toggleConnection();

  // ---- Remembered name (login_state.cpp) ----
  void restoreLoginName();
  void rememberLoginName(const session& s);

  // ---- Failed session (disconnect.cpp) ----
  void connectionLost(const base::Error& err);

  // ---- Preferences (preferences.cpp) ----
  // Each stores its value, ticks its check box, applies its effect and saves the
  // preferences ("Could not save preferences" on a failed save; the value stays in use).
  void setTreeMovement(bool on);
  void setMobileAntialiasing(bool on);
  void setVSync(bool on);
  void setToggleWalk(bool on);
  void setToggleCrouch(bool on);
  void setLowMemory(bool on);
  void setTextureCompression(bool on);
  void setLightSpeechBubbles(bool on);
  // Reads the preferences of `preferencesPath` (a failure is logged and the defaults
  // used) and applies the launch overrides.
  void readPreferences();
  // Writes the preferences to `preferencesPath` (launch overrides kept out, preferences.h).
  base::Status writePreferences();

  // ---- Key bindings (keybinds.cpp) ----
  // Whether a binding of the action is down now / went down in this tick (a mouse press
  // counts only when the toolkit did not take it).
  bool controlHeld(std::string_view action) const;
  bool controlPressed(std::string_view action) const;
  // The label of the action's first non-empty binding; "Unbound" when both are empty.
  std::string controlLabel(std::string_view action) const;
  // The text with "Press E", "press E", "Hold E" and "release E" naming the interact key.
  std::string controlHelp(std::string_view text) const;
  // Starts capturing a new binding for a slot (0 or 1) of an action.
  void beginKeybindCapture(std::string_view action, int slot);
  // One tick of a capture; true while the capture (or a key still held after it) takes
  // this tick's input.
  bool updateKeybindCapture();
  // After a change of bindings: resets the walk and crouch toggles and the interact state,
  // relabels the controls and saves ("Could not save keybinds" on failure).
  void saveKeybinds();
  // Rewrites every caption that names a key: the chat prompt and tab, the panel tabs.
  void refreshControlLabels();

  // ---- Hints and panels (hints.cpp) ----
  std::string movementHint() const;
  std::string crouchHint() const;
  std::vector<panelShortcut> panelShortcuts();
  // Toggles the panel whose binding the key is; false when it toggled none.
  bool handlePanelKey(engine::Key key);
  void togglePanel(uiWindow& window);
  // Whether the player walks / crouches this tick, in hold or toggle mode.
  bool walkInput(bool held, bool blocked);
  bool crouchInput(bool held, bool blocked);

  // ---- Login picture (login_background.cpp) ----
  base::Result<engine::Image> loadLoginBackground();
  // Draws the picture covering the screen, loading it on first use (a load error is
  // stored in `renderErr`).
  void drawLoginBackground(engine::Image& screen);
  void releaseLoginBackground();

  // ---- Neighbouring services, least form ----
  void showLogin();
  void refreshLogin(std::string_view reason = {});
  void showErrorDialog(std::string_view title, const base::Error& err);
  void closeErrorDialog();
  void appendChatLine(std::string_view text);
  // The text input holding the keyboard focus, or none.
  loginItem* focusedTextInput();
  void refreshKeybinds() {}
  void refreshPanelTabs() {}
  void openChat() { ui.chatWindow.Open = true; }
  void setChatExpanded(bool expanded) { ui.chatExpanded = expanded; }

  // ---- State ----
  Options options;
  std::stop_source ctx;  // the game's lifetime
  std::shared_ptr<session> connection;
  base::Handoff<connectResult> results;
  std::uint64_t loginAttempt = 0;
  std::shared_ptr<loginContext> loginCancel;
  bool connecting = false;
  bool registeringAccount = false;
  appearance::State creationAppearance;
  areaLoader loadArea;   // the login task's area loader
  sessionLimits limits;  // dialling and session limits (tests shorten them)
  // Where inbound messages go until the core handles them by type.
  std::function<void(const protocol::Message&)> handleMessage;

  // The login window's items and the chat input.
  loginItem username, password, confirmPassword, name, address, status, connectButton, chat;
  bool worldWindowsOpen = false;
  std::string loginError;  // the login window's error display
  errorDialog errorWindow;
  std::vector<std::string> chatLines;  // the last 200

  // What the welcome gives the world; the snapshots, prediction and the player's health
  // live in `online`.
  items::Inventory inventory;
  progression::State progression;
  skills::State skills;
  std::vector<std::uint8_t> bodyMap;
  onlineState online;

  // The area and how it is shown.
  std::optional<world::Map> area;
  int width = 1280, height = 800;         // the logical size
  double sceneWidth = 1280, sceneHeight = 800;
  position camera, focus;
  // The scene scale of the current logical size (render_scale.h).
  double renderScale() const { return viewportScale(sceneWidth, sceneHeight); }
  int debugLayer = 0;                     // terrain debug view (maskDebugLayer)
  std::uint64_t tick = 0;
  engine::Input input;                    // this tick's input

  // Preferences: in use (launch overrides applied), as stored, and the overrides that
  // still hold (preferences.h).
  clientPreferences preferences;
  clientPreferences storedPreferences;
  launchOverrides overrides;

  // Controls.
  bool walkToggled = false, walkShiftHeld = false, crouchToggled = false, crouchHeld = false;
  bool interactHeld = false;
  std::optional<bindingCapture> keybindCapture;
  std::string keybindSuppress;  // a binding name whose key must be released first
  bool inputCaptured = false;
  bool worldInputBlocked = false;

  // The screens' record (least form).
  gameUI ui;

  engine::Image loginBackground;          // the login picture, loaded on first use
  std::unique_ptr<gameAudio> audio;       // none when silent
  artworkResizeState artworkResize;       // background resizing of the world's artwork
  std::optional<base::Error> renderErr;   // a draw error; the next tick returns it
  bool screenshotDone = false;

 private:
  void takeSessionError();
  void takeLoginResult();

  // One login task and whether it has ended.
  struct loginTask {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<loginTask> loginTasks_;
  bool closed_ = false;
};

}  // namespace client
