/*
 * Keeps the last 300 samples in milliseconds in a ring with a running sum. record derives
 * intervals from successive frame times and recordDuration takes draw times directly; both go
 * through add, while summary and fps only read.
 */
#include "game/client/core/frame_stats.h"

#include <algorithm>

namespace client {

namespace {
double milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
}  // namespace

void frameStats::record(clock::time_point now) {
  const bool had = hasPrevious;
  const clock::time_point before = previous;
  previous = now;
  hasPrevious = true;
  // The first call, and any call where the clock did not advance, only moves previous forward.
  if (!had || now <= before) return;
  const clock::duration interval = now - before;
  if (interval < std::chrono::nanoseconds(1)) return;
  add(milliseconds(interval));
}

void frameStats::recordDuration(clock::duration d) {
  if (d > clock::duration::zero()) add(milliseconds(d));
}

void frameStats::add(double ms) {
  // Once the ring is full, the slot about to be overwritten holds the oldest sample, so its value
  // leaves the sum first.
  if (count == frameStatsSamples) {
    sum -= samples[next];
  } else {
    ++count;
  }
  samples[next] = ms;
  sum += ms;
  next = (next + 1) % frameStatsSamples;
}

std::pair<double, double> frameStats::summary() {
  if (count == 0) return {0, 0};
  const double mean = sum / count;
  std::copy_n(samples.begin(), count, scratch.begin());
  std::sort(scratch.begin(), scratch.begin() + count);
  // Nearest rank: 300 samples give index 284, and one sample gives index 0.
  const int index = (95 * count + 99) / 100 - 1;
  return {mean, scratch[index]};
}

double frameStats::fps() const {
  if (count == 0 || !(sum > 0)) return 0;
  return count * 1000.0 / sum;
}

}  // namespace client
