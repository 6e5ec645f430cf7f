/*
 * Runs artwork pixel work and file loads on worker threads while every install runs on the thread
 * that consumes the results. Workers pull job indices from a channel filled up front with every
 * index, and hand each result to the consumer through a handoff. The last worker to end closes
 * that handoff, which ends the consumer's take loop. A stop source lets the first error, `stop` or
 * the destructor end the workers at their next check.
 */
#include "game/client/render/artwork_jobs.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "internal/base/log.h"

namespace client {

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask gives the processors this process may use; `hardware_concurrency` may report
  // 0, so both paths are held to at least 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

void runArtworkJobs(std::vector<artworkJob> jobs) {
  for (artworkJob& job : jobs) job.install(job.prepare());
}

namespace {

// Processors are clamped to [1, most], then capped by the work: 10 loads on 16 processors with
// most 4 gives 4, 5 loads on 0 processors gives 1, and no work gives 0.
int workerCount(std::size_t work, int processors, int most) {
  return static_cast<int>(std::min<std::size_t>(work, static_cast<std::size_t>(std::clamp(processors, 1, most))));
}

// A load's outcome; an exception thrown inside it (an allocation failure) becomes its error.
base::Result<artworkInstall> runLoad(const artworkLoad& load) {
  try {
    return load();
  } catch (const std::exception& e) {
    return base::failf("artwork load failed: {}", e.what());
  }
}

}  // namespace

base::Status parallelArtworkLoads(std::vector<artworkLoad> loads, int processors) {
  if (loads.empty()) return base::ok();
  std::stop_source cancel;
  base::Channel<std::size_t> queue(loads.size());
  // The capacity equals the count, so each push fits; a worker ends when `tryPop` finds the
  // channel empty.
  for (std::size_t i = 0; i < loads.size(); ++i) queue.tryPush(i);
  base::Handoff<base::Result<artworkInstall>> results;
  const int n = workerCount(loads.size(), processors, maxLoadWorkers);
  // Counts live workers; the one that takes it to zero closes `results`.
  std::atomic<int> running{n};
  std::optional<base::Error> first;
  {
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(n));
    for (int w = 0; w < n; ++w) {
      workers.emplace_back([&] {
        const std::stop_token stop = cancel.get_token();
        while (auto next = queue.tryPop()) {
          if (stop.stop_requested()) break;
          base::Result<artworkInstall> r = runLoad(loads[*next]);
          const bool failed = !r.has_value();
          if (results.give(std::move(r), stop)) break;  // cancelled while offering
          // The failing worker stops taking loads without waiting for the cancel, so with one
          // worker no later load runs.
          if (failed) break;
        }
        // The last worker out closes the result queue.
        if (running.fetch_sub(1) == 1) results.close();
      });
    }
    while (auto r = results.take()) {
      // Taking continues until the handoff closes, so no worker is left blocked offering a result;
      // none of these installs run.
      if (first) continue;  // drained after an error: never installed
      if (!r->has_value()) {
        first = std::move(r->error());
        cancel.request_stop();
        continue;
      }
      // An install may be empty and is then skipped.
      if (**r) (**r)();
    }
    cancel.request_stop();
  }  // joins the workers (all have ended: the queue is closed)
  if (first) return base::fail(std::move(*first));
  return base::ok();
}

void prepareArtworkParallel(std::vector<artworkJob> jobs, int processors) {
  std::vector<artworkLoad> loads;
  loads.reserve(jobs.size());
  // The jobs are shared so that each load and its install can reach the same entry after `jobs`
  // has been moved.
  auto shared = std::make_shared<std::vector<artworkJob>>(std::move(jobs));
  for (std::size_t i = 0; i < shared->size(); ++i) {
    // The worker runs only `prepare`; the install stays with the caller's copy.
    loads.push_back([shared, i]() -> base::Result<artworkInstall> {
      // The raster sits behind a shared pointer so the install lambda stays copyable, as
      // `std::function` requires.
      auto pixels = std::make_shared<base::RGBA>((*shared)[i].prepare());
      return artworkInstall([shared, i, pixels] { (*shared)[i].install(std::move(*pixels)); });
    });
  }
  (void)parallelArtworkLoads(std::move(loads), processors);
}

// ---- background batch ---------------------------------------------------------------------

artworkBatch::artworkBatch(std::vector<artworkJob> jobs, int processors)
    : jobs_(std::move(jobs)), queue_(std::max<std::size_t>(jobs_.size(), 1)) {
  for (std::size_t i = 0; i < jobs_.size(); ++i) queue_.tryPush(i);
  const int n = workerCount(jobs_.size(), processors, maxBatchWorkers);
  running_ = n;
  // With no workers nobody would close `results`, so it is closed here and the first `advance`
  // reports the end.
  if (n == 0) results_.close();
  workers_.reserve(static_cast<std::size_t>(n));
  for (int w = 0; w < n; ++w) {
    workers_.emplace_back([this] {
      const std::stop_token stop = cancel_.get_token();
      while (auto next = queue_.tryPop()) {
        if (stop.stop_requested()) break;
        prepared p{*next, {}};
        try {
          p.pixels = jobs_[*next].prepare();
        } catch (const std::exception& e) {
          base::logf("artwork: preparing a texture failed: {}", e.what());
          // The failed job is logged and never installed; the worker goes on with the next index.
          continue;
        }
        if (results_.give(std::move(p), stop)) break;  // cancelled while offering
      }
      if (running_.fetch_sub(1) == 1) results_.close();
    });
  }
}

artworkBatch::~artworkBatch() {
  cancel_.request_stop();
  // The stop comes first so that workers blocked offering a result return before the join.
  workers_.clear();  // joins
}

bool artworkBatch::advance() {
  if (auto p = results_.tryTake()) {
    // After `stop`, rasters that still arrive are taken and discarded, so workers are not left
    // waiting.
    if (!cancelled_) jobs_[p->job].install(std::move(p->pixels));
    return false;
  }
  // Nothing ready but still open means workers are running; closed and empty means the batch is
  // done.
  if (!results_.closed()) return false;
  cancel_.request_stop();
  return true;
}

void artworkBatch::stop() {
  cancelled_ = true;
  cancel_.request_stop();
}

std::unique_ptr<artworkBatch> startArtworkBatch(std::vector<artworkJob> jobs, int processors) {
  // `new` is used because the constructor is private to this friend.
  return std::unique_ptr<artworkBatch>(new artworkBatch(std::move(jobs), processors));
}

}  // namespace client
