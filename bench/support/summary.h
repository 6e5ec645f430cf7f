#pragma once
// What the benchmark programs share: a console reporter that also keeps each run's figures
// for the comparison printed after the table, and the median of repeated timings.

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchsupport {

// Prints the usual table and keeps, for every successful iteration run, its adjusted real
// time (in the benchmark's own unit) by full benchmark name and by function name, its CPU
// time and its counters by full benchmark name.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override;

  std::map<std::string, double> times;                            // by benchmark name, e.g. "BM_Scale/1024"
  std::map<std::string, double> functionTimes;                    // by function name, e.g. "BM_Scale"
  std::map<std::string, double> cpuTimes;  // adjusted CPU time by benchmark name, same unit
  std::map<std::string, std::map<std::string, double>> counters;  // by benchmark name
};

// The median of the values (the upper one of an even count); 0 for none.
double median(std::vector<double> values);

}  // namespace benchsupport
