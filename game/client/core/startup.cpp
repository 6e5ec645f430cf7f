#include "game/client/core/startup.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include <fmt/core.h>

#include "game/areas/areas.h"
#include "game/assetpack/download.h"
#include "game/assets/assets.h"
#include "game/buildinfo/buildinfo.h"
#include "game/changelog/changelog.h"
#include "game/client/core/audio.h"
#include "game/client/core/folders.h"
#include "game/client/core/preferences.h"
#include "game/client/net/login_state.h"
#include "game/client/screens/notice.h"
#include "internal/base/log.h"
#include "internal/base/text.h"
#include "internal/flags/flags.h"
#include "vorn/vorn.h"

namespace client {

namespace {

inline constexpr engine::Color startupBackground{17, 22, 22, 255};

// The releases installed as the process-wide file systems. Those read through them for the
// rest of the process, so a release lives (closed, once the screen has closed) until the
// process ends.
void keepInstalled(std::shared_ptr<assetpack::Release> release) {
  static std::mutex mu;
  static std::vector<std::shared_ptr<assetpack::Release>> installed;
  std::lock_guard lock(mu);
  installed.push_back(std::move(release));
}

// The asset task: opens the local release or installs this build's release, then puts the
// result into the queue (whose one slot is always free) and ends.
assetResult runAssetTask(const Options& options, std::stop_token stop, startupGame& screen) {
  assetResult out;
  const std::string number = buildinfo::Number();
  std::uint64_t build = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), build);
  if (ec != std::errc() || ptr != number.data() + number.size() || number.empty()) {
    out.err = base::errorf("parse build number {}: invalid syntax", base::quote(number));
    return out;
  }
  base::Result<assetpack::Release> opened = [&]() -> base::Result<assetpack::Release> {
    if (!options.AssetDirectory.empty()) {
      return assetpack::OpenInstalled(options.AssetDirectory, static_cast<std::int64_t>(build));
    }
    const assetFolders folders = assetStorageDirectories(options.AssetCache);
    assetpack::DownloadOptions d;
    d.LegacyCache = folders.former;
    d.Cache = folders.cache;
    d.BaseURL = options.AssetURL;
    d.Release = build;
    d.Progress = [&screen](const std::string& line) { screen.setStatus(line); };
    return assetpack::EnsureOpen(stop, std::move(d));
  }();
  if (opened) {
    out.release = std::make_unique<assetpack::Release>(std::move(*opened));
  } else {
    out.err = opened.error();
  }
  return out;
}

}  // namespace

std::string assetFailureText(const base::Error& err) {
  return "Unable to prepare artwork\n" + err.text() + "\nPress Enter to retry or Escape to close";
}

startupGame::startupGame(Options options) : options_(std::move(options)) {
  width_ = std::max(options_.WindowWidth, 1280);
  height_ = std::max(options_.WindowHeight, 800);
}

base::Result<std::unique_ptr<startupGame>> startupGame::create(Options options) {
  engine::setVsync(loadPreferencesForOptions(options).preferences.VSync);
  if (auto fonts = vorn::Init(); !fonts) return base::fail(fonts.error());
  return std::unique_ptr<startupGame>(new startupGame(std::move(options)));
}

startupGame::~startupGame() { Close(); }

void startupGame::setStatus(std::string text) {
  std::lock_guard lock(statusMutex_);
  status_ = std::move(text);
}

std::string startupGame::status() const {
  std::lock_guard lock(statusMutex_);
  return status_;
}

void startupGame::beginAssets() {
  assetCancel_ = std::stop_source();
  assetResult_ = std::make_shared<base::ResultSlot<assetResult>>();
  setStatus(std::string(checkingArtworkText));
  // The previous task, if any, has put its result and ends.
  task_ = std::jthread([this, options = options_, stop = assetCancel_.get_token(), slot = assetResult_] {
    slot->offer(runAssetTask(options, stop, *this));
  });
}

base::Status startupGame::update(const engine::Input& input) {
  if (game_) return game_->Update(input);
  if (!noticeDrawn_) return {};  // the asset work starts once the first notice is on screen
  if (assetReady_) return handOver(input);
  if (assetError_) {
    if (screenshotEnd_) return base::fail(*screenshotEnd_);
    if (input.keyJustPressed(engine::Key::Escape)) return base::fail(engine::termination());
    if (!input.keyJustPressed(engine::Key::Enter)) return {};
    assetError_.reset();
    setStatus(std::string(checkingArtworkText));
  }
  if (assetResult_) {
    auto result = assetResult_->tryTake();
    if (!result) return {};
    assetCancel_.request_stop();  // releases the task's token
    assetResult_.reset();
    if (result->err) {
      assetError_ = result->err;
      return {};
    }
    std::shared_ptr<assetpack::Release> previous = std::move(assetRelease_);
    assetRelease_ = std::move(result->release);
    keepInstalled(assetRelease_);
    assets::UsePacks(*assetRelease_);
    areas::UsePacks(*assetRelease_);
    if (previous) previous->Close();  // opened before a retry; nothing reads it any more
    assetReady_ = true;
    setStatus(std::string(loadingArtworkText));
    return {};  // the game is built in the next tick, after one more notice frame
  }
  beginAssets();
  return {};
}

base::Status startupGame::handOver(const engine::Input& input) {
  Options options = options_;
  options.WindowWidth = width_;
  options.WindowHeight = height_;
  auto built = client::Game::New(std::move(options));
  if (!built) {
    // Artwork of the release that cannot be read is shown on the notice as a failed check
    // is: Enter opens the release again, Escape closes.
    if (assets::FailedEntry(built.error()) == nullptr) return base::fail(built.error());
    base::logf("prepare artwork: {}", built.error().text());
    assetReady_ = false;
    assetError_ = built.error();
    return {};
  }
  game_ = std::move(*built);
  if (!options_.Mute && options_.Screenshot.empty()) {
    auto audio = newGameAudio();
    if (!audio) {
      // Fatal as any start-up failure; the log tells the way to start anyway.
      base::logf("Game sounds: start with -mute to play without sound");
      return base::fail(
          base::Error::withCause(fmt::format("load game sounds: {}", audio.error().text()), audio.error()));
    }
    game_->audio = std::move(*audio);
  }
  return game_->Update(input);
}

void startupGame::reportSettled() {
  if (settledReported_) return;
  settledReported_ = true;
  const char* path = std::getenv(readyFileVariable);
  if (path == nullptr || *path == 0) return;
  if (std::FILE* f = std::fopen(path, "w")) std::fclose(f);
}

void startupGame::draw(engine::Image& screen) {
  if (game_) {
    game_->Draw(screen);
    reportSettled();
    return;
  }
  screen.fill(startupBackground);
  std::string text = status();
  if (assetError_) {
    text = assetFailureText(*assetError_);
  } else if (text.empty()) {
    text = loadingArtworkText;
  }
  drawArtworkNotice(screen, text);
  noticeDrawn_ = true;
  if (assetError_) reportSettled();
  // A screenshot run has nobody to press Enter or Escape: the failure notice is the frame it
  // writes, and the next tick ends the run with the failure (or with the write's error).
  if (assetError_ && !options_.Screenshot.empty() && !screenshotEnd_) {
    auto saved = client::Game::saveScreenshot(screen, options_.Screenshot);
    screenshotEnd_ = saved ? base::Error::wrap("Unable to prepare artwork", *assetError_) : saved.error();
  }
}

engine::Size startupGame::layout(int outsideWidth, int outsideHeight) {
  if (game_) return game_->Layout(outsideWidth, outsideHeight);
  if (!options_.Screenshot.empty()) {
    outsideWidth = options_.WindowWidth;
    outsideHeight = options_.WindowHeight;
  }
  width_ = std::max(outsideWidth, 1280);
  height_ = std::max(outsideHeight, 800);
  return {width_, height_};
}

void startupGame::Close() {
  if (closed_) return;
  closed_ = true;
  assetCancel_.request_stop();
  if (assetResult_) {
    if (auto late = assetResult_->take(std::stop_token()); late && late->release) late->release->Close();
    assetResult_.reset();
  }
  if (task_.joinable()) task_.join();
  if (game_) game_->Close();
  if (assetRelease_) assetRelease_->Close();
}

// ---- The entry -------------------------------------------------------------------------

engine::WindowOptions mainWindowOptions(const Options& options) {
  return engine::WindowOptions{.title = buildinfo::Version(),
                               .width = std::max(options.WindowWidth, 1280),
                               .height = std::max(options.WindowHeight, 800),
                               .resizable = true,
                               .vsync = engine::vsync()};
}

base::Status Run(const std::vector<std::string>& args) {
  auto parsed = parseOptions(args);
  if (!parsed) {
    if (flags::isHelpRequest(parsed.error())) return {};
    return base::fail(parsed.error());
  }
  Options options = std::move(*parsed);
  if (options.Version) {
    fmt::print("{}\n", buildinfo::Version());
    std::fflush(stdout);
    return {};
  }
  (void)changelog::Entries();  // the release notes load at start; a bad note stops the program here
  options.loginStatePath = defaultLoginStatePath(options);
  options.preferencesPath = defaultPreferencesPath(options);

  auto screen = startupGame::create(options);
  if (!screen) return base::fail(screen.error());
  auto window = engine::Window::open(mainWindowOptions(options));
  if (!window) return base::fail(window.error());
  base::Status result = window->run(**screen);
  (*screen)->Close();  // while the GPU context is still open
  window->close();
  if (!result && engine::isTermination(result.error())) return {};
  return result;
}

}  // namespace client
