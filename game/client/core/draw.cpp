// One displayed frame, the layout, the name plate and the screenshot.
//
// A frame is in one of three states: an area change pending (its notice alone), the world
// (connected or in the offline preview; the login picture is released), or the login
// picture (no world; speech bubbles are dropped). The windows are drawn over either of the
// last two, and a screenshot run writes the first frame that has settled: past its tick,
// no artwork resize pending, no character variant loading.

#include <algorithm>
#include <chrono>

#include "engine/png.h"
#include "engine/text.h"
#include "engine/vector.h"
#include "game/client/core/game.h"
#include "game/client/render/renderer.h"
#include "game/client/screens/notice.h"
#include "vorn/vorn.h"

namespace client {

namespace {

using drawClock = std::chrono::steady_clock;

// How often the Stats window's text is rewritten at most.
constexpr auto statsInterval = std::chrono::milliseconds(250);

// The name plate's face, box and text.
constexpr double nameplateSize = 13;
constexpr double nameplateLineSpacing = 16;
constexpr engine::Color nameplateBox{5, 7, 7, 100};  // (12, 17, 17) at alpha 100, premultiplied
constexpr engine::Color nameplateText{240, 230, 205, 255};

// The stand-in world drawn until the world renderer draws the area: the ground, and each
// listed entity as a disc at its displayed position (the local player's brighter).
constexpr engine::Color standInGround{62, 86, 52, 255};
constexpr engine::Color standInEntity{205, 190, 150, 255};
constexpr engine::Color standInSelf{236, 200, 96, 255};
constexpr double standInRadius = 18;

}  // namespace

void Game::Draw(engine::Image& screen) {
  // 1: an area change pending shows its notice and nothing else.
  if (areaChange.pendingArea) {
    drawAreaNotice(screen);
    return;
  }
  // 2-4: the frame's statistics; the draw's duration is recorded on the way out.
  const drawClock::time_point start = drawClock::now();
  struct recordOnExit {
    client::frameStats& stats;
    drawClock::time_point start;
    ~recordOnExit() { stats.recordDuration(drawClock::now() - start); }
  } recorder{renderStats, start};
  frameStats.record(start);
  if (isOpen(ui.statsWindow) && start - ui.statsUpdated >= statsInterval) refreshStats();

  // 5-6: the background, then the artwork upkeep: a running resize alone, or else the
  // variant loading and, while no variant rasters are being installed, the resize step.
  screen.fill(backgroundColor);
  const artworkResizeHooks hooks{
      .renderScale = [this] { return renderScale(); },
      .restoreArtworkSources = [this] { return restoreArtworkSources(); },
      .resizeJobs = [this](double s) { return terrain ? terrain->artworkResizeJobs(s) : std::vector<artworkJob>{}; },
  };
  if (artworkResize.artworkResizeBatch) {
    artworkResize.updateArtworkResize(start, hooks);
  } else {
    updateVariantAnimations(start);
    if (!terrain || !terrain->variants.variantBatch) artworkResize.updateArtworkResize(start, hooks);
  }

  // 7-8: the world, or the login picture.
  if (connection || options.Preview) {
    releaseLoginBackground();
    if (terrain) {
      // During play rasters change only through the background resize.
      terrain->deferArtworkResize = true;
      drawWorld(screen);
      terrain->deferArtworkResize = false;
    } else {
      drawStandInWorld(screen);
      drawSpeech(screen);
    }
  } else {
    speech.clear();
    drawLoginBackground(screen);
  }

  // 9-11: the portraits, the toolkit's windows, and the trimming of artwork sources (with
  // low-memory mode).
  drawEquipmentPortrait();
  drawCreationPortrait();
  vorn::Draw(screen);
  trimArtworkSources();

  // 12: the screenshot, once the frame has settled.
  if (screenshotDue()) {
    auto saved = saveScreenshot(screen, options.Screenshot);
    renderErr = saved ? std::nullopt : std::optional<base::Error>(saved.error());
    screenshotDone = true;
  }
}

bool Game::screenshotDue() const {
  if (options.Screenshot.empty() || screenshotDone) return false;
  const std::uint64_t wait = options.PreviewBoar ? boarScreenshotTicks : screenshotTicks;
  return tick > wait && !artworkResize.busy() && !(terrain && terrain->variants.busy());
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
    // Window resizes the toolkit makes here are not the player's.
    ui.chatLayout = ui.inventoryLayout = true;
    vorn::SetScreenSize(w, h);
    ui.chatLayout = ui.inventoryLayout = false;
    // The default placement while the game starts, then the overlays for the new size.
    if (tick < 2) resetWindowLayout();
    layoutWorldOverlays();
    refreshInventory();
  }
  return {w, h};
}

void Game::nameplate(engine::Image& screen, std::string_view text, double x, double y) {
  const vorn::Face face = noticeFace(nameplateSize);
  const engine::TextSize size = vorn::measureText(text, face, nameplateLineSpacing);
  const double w = size.width, h = size.height;
  engine::drawFilledRect(screen, static_cast<float>(x - w / 2 - 5), static_cast<float>(y - 2),
                         static_cast<float>(w + 10), static_cast<float>(h + 4), nameplateBox, false);
  engine::DrawTextOptions op;
  op.image.geo.translate(x - w / 2, y);
  op.image.colorScale = engine::ColorScale::of(nameplateText);
  op.layout.lineSpacing = nameplateLineSpacing;
  engine::drawText(screen, text, face.Library(), op);
}

base::Status Game::saveScreenshot(const engine::Image& screen, const std::string& path) {
  return engine::savePng(screen, path);
}

void Game::drawStandInWorld(engine::Image& screen) {
  const double s = renderScale();
  screen.fill(standInGround);
  for (const protocol::Entity& e : online.entities) {
    const auto p = shown.positions.find(e.ID);
    if (p == shown.positions.end()) continue;
    const position at = project(p->second.X, p->second.Y, 0, camera, s);
    const bool self = isSelf(e.ID);
    engine::drawFilledCircle(screen, static_cast<float>(at.X), static_cast<float>(at.Y),
                             static_cast<float>(standInRadius * s), self ? standInSelf : standInEntity, true);
    if (self && !e.Name.empty()) nameplate(screen, e.Name, at.X, at.Y - 64 * s);
  }
}

}  // namespace client
