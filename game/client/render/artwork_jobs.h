#pragma once
// Artwork work on worker threads: the two-step job, the blocking parallel runner used while
// an area's renderer is built, and the background batch that follows window resizes.
//
// Making a texture has two halves. The pixel work (resampling, compact encoding) is pure
// processor work on values captured when the job was made: CPU masters held by shared
// pointer, sizes, flags. It may run on any thread and never touches a GPU object. Creating
// or replacing the GPU image then runs on the game-loop thread. A load does the same for
// whole files: it reads and decodes on a worker and returns the install that stores its
// results into renderer state on the loop.
//
//   runArtworkJobs          prepare and install one job after the other, on the caller
//   parallelArtworkLoads    up to 4 workers; installs run on the caller as results arrive;
//                           the first error cancels the rest and is returned
//   prepareArtworkParallel  jobs through parallelArtworkLoads
//   startArtworkBatch       up to 2 workers in the background; `advance`, once per frame,
//                           installs at most one prepared job
//
// Results pass through unbuffered queues, so each worker holds at most one prepared result
// until the loop takes it. Worker counts follow the processors the process may use, which
// callers may pass in (tests and benchmarks do).

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "internal/base/channels.h"
#include "internal/base/error.h"
#include "internal/base/image.h"

namespace client {

// One texture to make: `prepare` returns a premultiplied RGBA raster (or a compact storage
// raster) from captured values on any thread; `install` takes that raster on the game-loop
// thread and creates or replaces the GPU image it is for, releasing the one it replaces.
struct artworkJob {
  std::function<base::RGBA()> prepare;
  std::function<void(base::RGBA)> install;
};

// What a load hands back to run on the game-loop thread: stores its results into renderer
// state. May be empty.
using artworkInstall = std::function<void()>;
// File reading, decoding and pixel work on a worker; the install or an error.
using artworkLoad = std::function<base::Result<artworkInstall>()>;

// Most workers of a blocking parallel run and of a background batch.
inline constexpr int maxLoadWorkers = 4;
inline constexpr int maxBatchWorkers = 2;

// The logical processors this process may run on (its affinity), at least 1.
int usableProcessors();

// Prepares and installs each job in turn on the calling thread.
void runArtworkJobs(std::vector<artworkJob> jobs);

// Runs the loads on min(loads, processors, 4) workers and each returned install on the
// calling thread as its result arrives. The first error cancels the run: workers end at
// their next check, results still in flight are dropped without their installs, and that
// error is returned. Returns once every worker has ended.
base::Status parallelArtworkLoads(std::vector<artworkLoad> loads, int processors = usableProcessors());

// Prepares the jobs on workers and installs each on the calling thread as it arrives
// (parallelArtworkLoads); returns when every job is installed.
void prepareArtworkParallel(std::vector<artworkJob> jobs, int processors = usableProcessors());

// A background batch of jobs: prepared by up to two workers, installed by `advance` one per
// call on the game-loop thread. Destroying a batch stops it and waits for its workers.
class artworkBatch {
 public:
  artworkBatch(artworkBatch&&) = delete;
  artworkBatch& operator=(artworkBatch&&) = delete;
  ~artworkBatch();

  // Installs at most one prepared job. True once the batch has finished: the call after
  // the last install (or after the last worker ended without one).
  bool advance();
  // Stops the batch: workers end at their next check, and prepared rasters that still
  // arrive are dropped by `advance`.
  void stop();
  // True once `stop` was called.
  bool cancelled() const { return cancelled_; }

 private:
  friend std::unique_ptr<artworkBatch> startArtworkBatch(std::vector<artworkJob> jobs, int processors);
  // A prepared raster and the index of its job.
  struct prepared {
    std::size_t job = 0;
    base::RGBA pixels;
  };
  artworkBatch(std::vector<artworkJob> jobs, int processors);

  std::vector<artworkJob> jobs_;  // installs stay here, on the loop's side
  base::Channel<std::size_t> queue_;
  base::Handoff<prepared> results_;
  std::stop_source cancel_;
  std::atomic<int> running_{0};
  bool cancelled_ = false;
  std::vector<std::jthread> workers_;
};

// Starts preparing the jobs in the background and returns at once.
std::unique_ptr<artworkBatch> startArtworkBatch(std::vector<artworkJob> jobs, int processors = usableProcessors());

}  // namespace client
