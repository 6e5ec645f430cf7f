#include "internal/base/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace base {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizerHeap = true;
#else
constexpr bool sanitizerHeap = false;
#endif

// Rasters of a few megabytes made on worker threads and freed on the calling one, round
// after round with new workers, as area loads make them: once they are all freed, the
// process holds hardly more than before the first round.
TEST(Heap, FreedRastersOfWorkersLeaveTheProcess) {
  if (sanitizerHeap) GTEST_SKIP() << "the sanitizer's allocator stands in for the heap";
  returnLargeBlocksToTheSystem();
  constexpr std::size_t mib = std::size_t{1} << 20;
  const std::size_t sizes[] = {24 * mib, 3 * mib, 12 * mib, 6 * mib, 2 * mib, 9 * mib};
  const memoryUse before = currentMemoryUse();
  std::size_t peak = 0;
  for (int round = 0; round < 4; ++round) {
    std::vector<std::vector<std::unique_ptr<char[]>>> made(4);
    {
      std::vector<std::jthread> workers;
      for (std::size_t w = 0; w < made.size(); ++w) {
        workers.emplace_back([&, w] {
          for (std::size_t k = 0; k < std::size(sizes); ++k) {
            const std::size_t n = sizes[(k + w + static_cast<std::size_t>(round)) % std::size(sizes)];
            made[w].emplace_back(new char[n]);
            std::memset(made[w].back().get(), 1, n);  // drawn into: every page resident
            if (k % 2 == 1) made[w].erase(made[w].begin());  // a scratch raster dropped on the worker
          }
        });
      }
    }
    peak = std::max(peak, currentMemoryUse().live - before.live);
    made.clear();
  }
  const memoryUse after = currentMemoryUse();
  EXPECT_GT(peak, 60 * mib);
  EXPECT_LT(after.resident, before.resident + 16 * mib)
      << "live " << after.live / mib << " MiB, resident " << after.resident / mib << " MiB, before "
      << before.live / mib << " and " << before.resident / mib << " MiB";
}

}  // namespace
}  // namespace base
