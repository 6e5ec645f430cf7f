#pragma once
// The game object as far as the login and the live session use it.
//
// The login window's connect button (or, with `Dev`, start-up) calls `startLogin`, which
// runs one login attempt on its own task: the task loads the start area, runs `connect`
// and hands the outcome to the loop through the unbuffered `results`, tagged with the
// attempt number so that a stale result is told from the current one. Each tick, `Update`
// reports a failed session (`connectionLost`), takes at most one login result and hands
// up to 128 inbound messages on. The player's name is remembered in `login.json`
// (login_state.h).
//
// The rest of the game object (the world, rendering, the toolkit's windows) belongs to the
// client core, the toolkit and the screens. Until they exist, the login window's items,
// the error dialog and the chat log are kept here in their least form: the texts, flags
// and calls the login flow reads and makes.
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
#include "game/client/net/movement.h"
#include "game/client/net/session.h"
#include "game/health/health.h"
#include "game/items/inventory.h"
#include "game/progression/progression.h"
#include "game/protocol/protocol.h"
#include "game/skills/skills.h"
#include "internal/base/channels.h"
#include "internal/base/error.h"

namespace client {

// The start-up options the login flow reads (filled from the command line by the core).
struct Options {
  bool Dev = false;            // development login, no account
  bool Preview = false;        // an offline preview
  std::string Screenshot;      // write one frame to this file and exit
  bool TLS = true;             // TLS on the control connection
  std::string TLSCA;           // PEM file of trusted authorities; empty for the system's
  std::string Area;            // the start area; empty for "lantern-woodlands"
  std::string Server;          // the address field's first text
  std::string LoginStatePath;  // login.json; empty when no name is remembered
};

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

// A login-window item in its least form until the toolkit's items exist: its text,
// whether it is disabled or has the keyboard focus, and whether it needs redrawing.
struct loginItem {
  std::string Text;
  bool Disabled = false;
  bool Focused = false;
  bool Dirty = false;
};

// The modal error dialog in its least form.
struct errorDialog {
  bool open = false;
  std::string title;
  std::optional<base::Error> err;
};

class Game {
 public:
  explicit Game(Options options);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Cancels the game's context, waits for the login tasks and closes the session.
  void Close();

  // The session's and the login's part of one tick: a failed session is reported, one
  // login result is taken, up to 128 inbound messages are handed on, and a failure found
  // meanwhile is reported.
  void Update();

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

  // ---- Neighbouring services, least form ----
  void showLogin();
  void refreshLogin(std::string_view reason = {});
  void showErrorDialog(std::string_view title, const base::Error& err);
  void closeErrorDialog();
  void appendChatLine(std::string_view text);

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

  // The login window's items.
  loginItem username, password, confirmPassword, name, address, status, connectButton;
  bool loginWindowOpen = true;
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
