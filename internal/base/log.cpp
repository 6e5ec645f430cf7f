/*
 * Writes timestamped lines to standard error and exits the process after a fatal one; one shared
 * mutex keeps lines from concurrent callers from interleaving.
 */
#include "internal/base/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace base {

void logLine(std::string_view text) {
  static std::mutex mu;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
  std::string line = fmt::format("{} {}", stamp, text);
  // Adds a newline only when missing, so text already ending in one is not doubled.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view text) {
  logLine(text);
  std::exit(1);
}

}  // namespace base
