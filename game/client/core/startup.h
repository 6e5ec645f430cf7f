#pragma once
// The program's entry (`Run`) and the start-up screen, the one game the 2D library drives
// for the whole run.
//
// Until the asset release is open the start-up screen shows a single notice on the dark
// background and runs one background task that opens the release named by `assets-dir`
// (`OpenInstalled`) or makes sure the release of this build is installed in the asset
// cache (`EnsureOpen`), showing the installer's status lines. A failure is shown with
// "Press Enter to retry or Escape to close", and so is a release entry that building the
// game object could not read (an error carrying `assets::EntryFailure`): a retry opens the
// release again. Nothing is retried by itself. A screenshot run,
// which nobody answers, writes that notice as its frame and ends with the failure. Once the release
// is open the screen installs the two process-wide file systems over it (AssetFiles,
// AreaFiles), builds the game object (`Game::New`) and its audio, and from then on forwards
// every update, draw and layout to the game. `Close` cancels a running task, waits for it
// (closing a release it still returns), closes the game and then the release.
//
// Threads: the asset task is the only other thread. It shares with the loop only the
// status line (under a mutex), its one-slot result queue and its cancellation token.

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/window.h"
#include "game/assetpack/release.h"
#include "game/client/core/game.h"
#include "game/client/core/options.h"
#include "internal/base/channels.h"
#include "internal/base/error.h"

namespace client {

// The start-up screen's texts.
inline constexpr std::string_view checkingArtworkText = "Checking artwork";
inline constexpr std::string_view loadingArtworkText = "Loading artwork";

// The asset task's single message.
struct assetResult {
  std::unique_ptr<assetpack::Release> release;  // the opened release on success
  std::optional<base::Error> err;
};

// The notice text for a failure of the asset task.
std::string assetFailureText(const base::Error& err);

// The environment variable naming a file the start-up screen creates once it has settled:
// the game's first frame or the failure notice drawn, so the window is up and its loop runs.
// A program that drives the client (its tests) waits for that file instead of for a time.
inline constexpr const char* readyFileVariable = "BRACKWOLD_READY_FILE";

class startupGame : public engine::Game {
 public:
  // Reads the preferences for V-sync (launch override applied; errors ignored here), loads
  // the built-in fonts and keeps a copy of the options.
  static base::Result<std::unique_ptr<startupGame>> create(Options options);
  ~startupGame() override;

  base::Status update(const engine::Input& input) override;
  void draw(engine::Image& screen) override;
  engine::Size layout(int outsideWidth, int outsideHeight) override;
  // Cancels and waits for a running task (closing a release it returns), closes the game
  // object, then the release. Safe to call twice.
  void Close();

  // Replaces the status line; safe from any thread (the installer's progress callback).
  void setStatus(std::string text);
  std::string status() const;

  // What tests look at.
  client::Game* game() const { return game_.get(); }
  bool taskRunning() const { return assetResult_ != nullptr; }
  const std::optional<base::Error>& assetError() const { return assetError_; }
  engine::Size size() const { return {width_, height_}; }

 private:
  explicit startupGame(Options options);
  void beginAssets();
  base::Status handOver(const engine::Input& input);
  void reportSettled();

  std::shared_ptr<base::ResultSlot<assetResult>> assetResult_;  // none while no task runs
  std::stop_source assetCancel_;
  std::shared_ptr<assetpack::Release> assetRelease_;
  bool assetReady_ = false;
  std::optional<base::Error> assetError_;
  mutable std::mutex statusMutex_;
  std::string status_;
  Options options_;
  std::unique_ptr<client::Game> game_;
  bool noticeDrawn_ = false;
  bool settledReported_ = false;  // the ready file (readyFileVariable) has been created
  int width_ = 1280, height_ = 800;
  std::optional<base::Error> screenshotEnd_;  // a screenshot run's end after the failure notice
  std::jthread task_;  // the last asset task started (it ends after putting its result)
  bool closed_ = false;
};

// The main window: titled with the build's version, resizable, at least 1280 by 800.
engine::WindowOptions mainWindowOptions(const Options& options);

// The program: parses the command line, prints the version or opens the window and runs
// the start-up screen until the loop ends. A help request and a regular end give no error.
base::Status Run(const std::vector<std::string>& args);

}  // namespace client
