/*
 * Moves the resize state through its events and the per-frame step. Each event stops a running
 * batch first, and the step lets a held batch finish before it considers a new one, so only one
 * batch is ever held.
 */
#include "game/client/render/artwork_resize.h"

namespace client {

void artworkResizeState::stopBatch() {
  if (artworkResizeBatch) artworkResizeBatch->stop();
}

void artworkResizeState::sizeChanged(artworkClock::time_point now) {
  stopBatch();
  artworkResizePending = true;
  artworkResizeAfter = now + artworkResizeDelay;
}

void artworkResizeState::mismatched(artworkClock::time_point now) {
  stopBatch();
  artworkResizePending = true;
  artworkResizeAfter = now;
}

void artworkResizeState::areaLoaded() {
  stopBatch();
  artworkResizeBatch.reset();  // waits for its workers' current prepare to end
  artworkResizePending = false;
}

void artworkResizeState::updateArtworkResize(artworkClock::time_point now, const artworkResizeHooks& hooks) {
  if (artworkResizeBatch) {
    // A false advance means the batch is still running, so the step ends here even when a newer
    // resize is already due.
    if (!artworkResizeBatch->advance()) return;
    const bool stopped = artworkResizeBatch->cancelled();
    artworkResizeBatch.reset();
    if (!stopped) artworkResizePending = false;
  }
  if (!artworkResizePending || now < artworkResizeAfter) return;
  if (!hooks.restoreArtworkSources()) return;  // tried again next frame
  const double s = hooks.renderScale();
  std::vector<artworkJob> jobs = hooks.resizeJobs(s);
  // Nothing differs from the current scale, so the request is met without starting a batch.
  if (jobs.empty()) {
    artworkResizePending = false;
    return;
  }
  artworkResizeBatch = startArtworkBatch(std::move(jobs), hooks.processors);
}

}  // namespace client
