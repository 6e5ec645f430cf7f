#include "game/client/render/artwork_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "game/client/render/artwork_resize.h"

namespace client {
namespace {

using namespace std::chrono_literals;

// Counts how many loads run at once. Each load waits until `expected` are inside together
// (or a second has passed), so that a run with that many workers shows them all.
class concurrency {
 public:
  explicit concurrency(int expected) : expected_(expected) {}
  void enter() {
    std::unique_lock lock(mu_);
    ++inside_;
    most_ = std::max(most_, inside_);
    threads_.insert(std::this_thread::get_id());
    if (inside_ >= expected_) met_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, 1s, [&] { return met_; });
    --inside_;
  }
  int most() {
    std::lock_guard lock(mu_);
    return most_;
  }
  std::size_t threads() {
    std::lock_guard lock(mu_);
    return threads_.size();
  }

 private:
  const int expected_;
  std::mutex mu_;
  std::condition_variable cv_;
  int inside_ = 0, most_ = 0;
  bool met_ = false;
  std::set<std::thread::id> threads_;
};

TEST(ParallelArtworkLoads, WorkerCounts) {
  EXPECT_TRUE(parallelArtworkLoads({}, 4));  // starts nothing

  struct Case {
    const char* name;
    int loads, processors, workers;
  } cases[] = {
      {"one load, one worker", 1, 8, 1},
      {"two processors", 10, 2, 2},
      {"at most four", 10, 16, 4},
      {"fewer loads than processors", 3, 8, 3},
      {"no processor reported", 5, 0, 1},
  };
  for (const auto& c : cases) {
    concurrency seen(c.workers);
    std::vector<artworkLoad> loads;
    int installed = 0;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < c.loads; ++i) {
      loads.push_back([&]() -> base::Result<artworkInstall> {
        seen.enter();
        return artworkInstall([&] {
          EXPECT_EQ(std::this_thread::get_id(), caller);  // installs run on the caller
          ++installed;
        });
      });
    }
    ASSERT_TRUE(parallelArtworkLoads(std::move(loads), c.processors)) << c.name;
    EXPECT_EQ(seen.most(), c.workers) << c.name;
    EXPECT_EQ(seen.threads(), static_cast<std::size_t>(c.workers)) << c.name;
    EXPECT_EQ(installed, c.loads) << c.name;
  }
}

TEST(ParallelArtworkLoads, FirstErrorCancelsAndLaterResultsAreNotInstalled) {
  // One worker: loads run in order; the third fails, the rest never run.
  {
    std::vector<int> ran, installed;
    std::vector<artworkLoad> loads;
    for (int i = 0; i < 5; ++i) {
      loads.push_back([&, i]() -> base::Result<artworkInstall> {
        ran.push_back(i);
        if (i == 2) return base::failf("load {} failed", i);
        return artworkInstall([&, i] { installed.push_back(i); });
      });
    }
    auto err = parallelArtworkLoads(std::move(loads), 1);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().text(), "load 2 failed");
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(installed, (std::vector<int>{0, 1}));  // installs before the error stay
  }
  // Three workers: the others finish after the failure; their results are drained and
  // dropped, and the call returns only once every load that started has ended.
  {
    std::atomic<bool> failed{false};
    std::atomic<int> started{0}, finished{0};
    std::atomic<int> installed{0};
    std::vector<artworkLoad> loads;
    loads.push_back([&]() -> base::Result<artworkInstall> {
      // Fails once the other two loads are under way on the other workers.
      for (auto until = std::chrono::steady_clock::now() + 2s; started < 2 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::yield();
      }
      failed = true;
      return base::failf("broken picture");
    });
    for (int i = 0; i < 2; ++i) {
      loads.push_back([&]() -> base::Result<artworkInstall> {
        ++started;
        while (!failed) std::this_thread::yield();
        std::this_thread::sleep_for(100ms);  // arrives well after the error
        ++finished;
        return artworkInstall([&] { ++installed; });
      });
    }
    auto err = parallelArtworkLoads(std::move(loads), 3);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().text(), "broken picture");
    EXPECT_EQ(started, 2);
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(installed, 0);
  }
}

TEST(ParallelArtworkLoads, ExceptionsBecomeErrors) {
  std::vector<artworkLoad> loads = {[]() -> base::Result<artworkInstall> { throw std::bad_alloc(); }};
  auto err = parallelArtworkLoads(std::move(loads), 2);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().text(), "artwork load failed: std::bad_alloc");
}

TEST(PrepareArtworkParallel, PreparesOnWorkersAndInstallsOnTheCaller) {
  const auto caller = std::this_thread::get_id();
  std::atomic<int> prepared{0};
  std::vector<int> installed;
  std::vector<artworkJob> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back({[&, i] {
                      ++prepared;
                      return base::RGBA(base::Rectangle{0, 0, i + 1, 1});
                    },
                    [&](base::RGBA px) {
                      EXPECT_EQ(std::this_thread::get_id(), caller);
                      installed.push_back(px.Rect.dx());
                    }});
  }
  prepareArtworkParallel(std::move(jobs), 3);
  EXPECT_EQ(prepared, 6);
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// A job whose prepare step counts and whose install records the raster's width.
artworkJob countedJob(int width, std::atomic<int>& prepared, std::vector<int>& installed) {
  return {[&prepared, width] {
            ++prepared;
            return base::RGBA(base::Rectangle{0, 0, width, 1});
          },
          [&installed](base::RGBA px) { installed.push_back(px.Rect.dx()); }};
}

// Advances until the batch reports its end; fails after a few seconds.
int advanceToEnd(artworkBatch& batch) {
  int calls = 0;
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    ++calls;
    if (batch.advance()) return calls;
    std::this_thread::sleep_for(1ms);
  }
  ADD_FAILURE() << "the batch never finished";
  return calls;
}

TEST(ArtworkBatch, InstallsOnePerAdvanceAndEndsAfterTheLast) {
  std::atomic<int> prepared{0};
  std::vector<int> installed;
  std::vector<artworkJob> jobs;
  for (int w = 1; w <= 5; ++w) jobs.push_back(countedJob(w, prepared, installed));
  auto batch = startArtworkBatch(std::move(jobs), 8);
  std::size_t before = 0;
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    if (batch->advance()) break;
    EXPECT_LE(installed.size(), before + 1);  // at most one install per call
    before = installed.size();
    std::this_thread::sleep_for(1ms);
  }
  std::sort(installed.begin(), installed.end());
  EXPECT_EQ(installed, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(batch->cancelled());
}

TEST(ArtworkBatch, EmptyAndUnfinishedBatches) {
  // No jobs: no worker, and the first advance reports the end.
  auto empty = startArtworkBatch({}, 4);
  EXPECT_TRUE(empty->advance());

  // A job still preparing: advance installs nothing and reports no end.
  std::atomic<bool> release{false};
  std::vector<int> installed;
  std::vector<artworkJob> jobs = {{[&] {
                                     while (!release) std::this_thread::yield();
                                     return base::RGBA(base::Rectangle{0, 0, 3, 1});
                                   },
                                   [&](base::RGBA px) { installed.push_back(px.Rect.dx()); }}};
  auto batch = startArtworkBatch(std::move(jobs), 4);
  EXPECT_FALSE(batch->advance());
  EXPECT_TRUE(installed.empty());
  release = true;
  advanceToEnd(*batch);
  EXPECT_EQ(installed, (std::vector<int>{3}));
}

TEST(ArtworkBatch, StopDropsPreparedRasters) {
  std::atomic<int> prepared{0};
  std::vector<int> installed;
  std::vector<artworkJob> jobs;
  for (int w = 1; w <= 6; ++w) jobs.push_back(countedJob(w, prepared, installed));
  auto batch = startArtworkBatch(std::move(jobs), 2);
  while (prepared < 2) std::this_thread::yield();  // both workers hold a raster
  batch->stop();
  EXPECT_TRUE(batch->cancelled());
  advanceToEnd(*batch);
  EXPECT_TRUE(installed.empty());
  EXPECT_LE(prepared, 4);  // each worker ends at its next check
}

TEST(ArtworkBatch, WorkerCounts) {
  for (auto [jobsCount, processors, workers] : {std::tuple{5, 8, 2}, {5, 1, 1}, {1, 8, 1}}) {
    concurrency seen(workers);
    std::vector<artworkJob> jobs;
    for (int i = 0; i < jobsCount; ++i) {
      jobs.push_back({[&] {
                        seen.enter();
                        return base::RGBA();
                      },
                      [](base::RGBA) {}});
    }
    auto batch = startArtworkBatch(std::move(jobs), processors);
    advanceToEnd(*batch);
    EXPECT_EQ(seen.most(), workers) << jobsCount << " jobs on " << processors;
  }
}

// ---- the per-frame resize step --------------------------------------------------------

class ResizeStep : public ::testing::Test {
 protected:
  ResizeStep() {
    hooks.renderScale = [this] { return scale; };
    hooks.restoreArtworkSources = [this] { return mastersPresent; };
    hooks.resizeJobs = [this](double s) {
      lists.push_back(s);
      std::vector<artworkJob> jobs;
      for (int i = 0; i < jobsPerList; ++i) jobs.push_back(countedJob(static_cast<int>(s * 100), prepared, installed));
      return jobs;
    };
    hooks.processors = 2;
  }
  // Runs frames every 16 ms of the fake clock from `from` for `ms` milliseconds; returns the
  // time reached. Each frame gives the workers a moment.
  artworkClock::time_point frames(artworkClock::time_point from, int ms) {
    for (int t = 0; t <= ms; t += 16) {
      state.updateArtworkResize(from + std::chrono::milliseconds(t), hooks);
      std::this_thread::sleep_for(1ms);
    }
    return from + std::chrono::milliseconds(ms);
  }

  artworkResizeState state;
  artworkResizeHooks hooks;
  double scale = 1;
  bool mastersPresent = true;
  int jobsPerList = 2;
  std::vector<double> lists;  // the scales job lists were asked for
  std::atomic<int> prepared{0};
  std::vector<int> installed;
  const artworkClock::time_point t0{};
};

TEST_F(ResizeStep, TwoChangesWithinTheDelayStartOneResize) {
  state.sizeChanged(t0);
  frames(t0, 290);
  state.sizeChanged(t0 + 300ms);  // pushes the resize back
  frames(t0 + 300ms, 480);
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(state.artworkResizePending);
  state.updateArtworkResize(t0 + 800ms, hooks);  // 500 ms after the second change
  EXPECT_EQ(lists, (std::vector<double>{1}));
  ASSERT_NE(state.artworkResizeBatch, nullptr);
  frames(t0 + 816ms, 2000);
  EXPECT_EQ(installed.size(), 2u);
  EXPECT_FALSE(state.busy());  // finished unstopped: idle
  EXPECT_EQ(lists.size(), 1u);
}

TEST_F(ResizeStep, ChangeWhileRunningDropsTheOldScale) {
  jobsPerList = 6;
  state.sizeChanged(t0);
  state.updateArtworkResize(t0 + 500ms, hooks);
  ASSERT_NE(state.artworkResizeBatch, nullptr);
  scale = 2;
  state.sizeChanged(t0 + 520ms);  // stops the running batch
  EXPECT_TRUE(state.artworkResizeBatch->cancelled());
  frames(t0 + 520ms, 480);  // the stopped batch drains; nothing of it is installed
  EXPECT_TRUE(installed.empty());
  EXPECT_EQ(lists, (std::vector<double>{1}));
  frames(t0 + 1020ms, 2000);
  EXPECT_EQ(lists, (std::vector<double>{1, 2}));
  EXPECT_EQ(installed, std::vector<int>(6, 200));
  EXPECT_FALSE(state.busy());
}

TEST_F(ResizeStep, NothingToRebuildClearsPending) {
  jobsPerList = 0;
  state.sizeChanged(t0);
  state.updateArtworkResize(t0 + 500ms, hooks);
  EXPECT_EQ(lists.size(), 1u);
  EXPECT_EQ(state.artworkResizeBatch, nullptr);
  EXPECT_FALSE(state.busy());
}

TEST_F(ResizeStep, WaitsForReleasedMastersAndMismatchesAreDueAtOnce) {
  mastersPresent = false;
  state.mismatched(t0);
  frames(t0, 100);
  EXPECT_TRUE(lists.empty());
  EXPECT_TRUE(state.artworkResizePending);
  mastersPresent = true;
  state.updateArtworkResize(t0 + 116ms, hooks);
  EXPECT_EQ(lists.size(), 1u);

  state.areaLoaded();  // the new renderer is built at the current scale
  EXPECT_FALSE(state.busy());
  state.requestRestore();
  EXPECT_TRUE(state.artworkResizePending);
}

}  // namespace
}  // namespace client
