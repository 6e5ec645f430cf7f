/*
 * Prints the usual console table while keeping each successful iteration run's adjusted times and
 * counters for comparisons after the run, and computes a median of timings.
 */
#include "bench/support/summary.h"

#include <algorithm>

namespace benchsupport {

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    // Skips failed, empty and aggregate runs; a later run with the same name overwrites the
    // earlier figures.
    if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration) continue;
    times[run.benchmark_name()] = run.GetAdjustedRealTime();
    functionTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
    cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
    auto& kept = counters[run.benchmark_name()];
    for (const auto& [name, counter] : run.counters) kept[name] = counter.value;
  }
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Index size/2 picks the upper middle: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives 3.
  return values[values.size() / 2];
}

}  // namespace benchsupport
