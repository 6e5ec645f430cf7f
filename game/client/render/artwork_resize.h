#pragma once
// Background resizing: when the artwork textures are rebuilt for a new render scale.
//
// A change of the window's size makes a resize due 500 ms later (further changes push it
// back), so that dragging a window edge rebuilds nothing until the size settles. Once due,
// and once the CPU masters are present, the owners of the textures list what differs from
// the current scale and a background batch (artwork_jobs.h) rebuilds it, one install per
// frame. The game object holds one `artworkResizeState` and calls `updateArtworkResize`
// from its draw; what it needs of the renderer and of low-memory mode arrives as hooks.
//
// Events and their effect:
//   window size changed          stop a running batch; pending; due in 500 ms
//   artwork no longer matches    stop a running batch; pending; due now
//   area loaded                  the batch is stopped and dropped; not pending
//   masters must come back       pending
// A stopped batch stays until its workers have ended (`advance` drops what still arrives);
// pending then stays set, so a new batch for the newer scale starts when due.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "game/client/render/artwork_jobs.h"

namespace client {

using artworkClock = std::chrono::steady_clock;

// How long after the last size change a resize starts.
inline constexpr std::chrono::milliseconds artworkResizeDelay{500};

// What the per-frame step asks of the game object.
struct artworkResizeHooks {
  std::function<double()> renderScale;  // the current render scale
  // True when the CPU masters are present; otherwise starts or polls their reload (low
  // memory) and the resize waits.
  std::function<bool()> restoreArtworkSources;
  // Every job whose texture differs from what the scale and the compact setting call for:
  // terrain, sprites (plant shadows, sprites, character animations), ground patches.
  std::function<std::vector<artworkJob>(double scale)> resizeJobs;
  int processors = usableProcessors();
};

// The game object's resize state: idle, pending, running.
struct artworkResizeState {
  bool artworkResizePending = false;  // the rasters should be rebuilt for the current scale
  artworkClock::time_point artworkResizeAfter{};  // no resize starts before this
  std::unique_ptr<artworkBatch> artworkResizeBatch;  // the running batch, or none

  // The window's logical size changed.
  void sizeChanged(artworkClock::time_point now);
  // Textures no longer match the scale or the compact setting (a variant finished loading
  // at another scale): due at once.
  void mismatched(artworkClock::time_point now);
  // An area was loaded: its renderer was built at the current scale.
  void areaLoaded();
  // The masters must come back (low memory switched off while they are released).
  void requestRestore() { artworkResizePending = true; }
  // True while a resize is pending or running (a screenshot waits for neither).
  bool busy() const { return artworkResizePending || artworkResizeBatch != nullptr; }

  // The per-frame step, on the game-loop thread.
  void updateArtworkResize(artworkClock::time_point now, const artworkResizeHooks& hooks);

 private:
  void stopBatch();
};

}  // namespace client
