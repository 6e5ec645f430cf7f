#pragma once
// Frame statistics: the intervals between drawn frames and the durations of the draw, the
// last 300 of each, with their mean and 95th percentile for the Stats window.
//
// A fixed ring with a running sum: adding a sample costs a few operations, and only the
// percentile sorts (a copy, into the record's own scratch), which the Stats window asks
// for at most four times a second. Game-loop thread only.

#include <array>
#include <chrono>
#include <utility>

namespace client {

// The samples kept.
inline constexpr int frameStatsSamples = 300;

// The last 300 samples in milliseconds.
struct frameStats {
  using clock = std::chrono::steady_clock;

  clock::time_point previous{};  // the previous frame's time; the epoch before the first
  bool hasPrevious = false;
  std::array<double, frameStatsSamples> samples{};
  std::array<double, frameStatsSamples> scratch{};
  int next = 0;    // where the next sample goes
  int count = 0;   // samples kept, at most 300
  double sum = 0;  // of the kept samples

  // A frame drawn at `now`: the interval since the previous one, when there was one and
  // the clock moved forward by at least a nanosecond.
  void record(clock::time_point now);
  // A draw that took `d`, when it took any time.
  void recordDuration(clock::duration d);
  // (mean, 95th percentile) in milliseconds; (0, 0) without samples.
  std::pair<double, double> summary();
  // Samples per second over the kept samples; 0 without any.
  double fps() const;

 private:
  void add(double milliseconds);
};

}  // namespace client
