/*
 * Runs numbered jobs across threads and reports the lowest number whose job failed. It also orders
 * indices by size, largest first, with ties kept in index order.
 */
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "game/assetpack/internal.h"

namespace assetpack {

// Workers claim positions in order through next. A job numbered above a failure already seen is
// skipped, but lower ones still run, so the result is the smallest failing number, or count if
// none failed.
std::size_t firstFailure(std::span<const std::size_t> order, std::size_t count,
                         const std::function<bool(std::size_t)>& job) {
  std::atomic<std::size_t> failed{count};
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < order.size();) {
      const std::size_t k = order[j];
      if (k > failed.load(std::memory_order_relaxed)) continue;  // an earlier job failed already
      if (job(k)) continue;
      for (std::size_t seen = failed.load(); k < seen && !failed.compare_exchange_weak(seen, k);) {
      }
    }
  };
  // The calling thread also works, and the thread count is capped at order.size().
  const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), order.size());
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
  }  // the pool joins here
  return failed.load();
}

std::vector<std::size_t> largestFirst(std::span<const std::uint64_t> sizes) {
  std::vector<std::size_t> order(sizes.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
  return order;
}

}  // namespace assetpack
