#pragma once
// Diagnostics that do not stop the program: one line on standard error,
// "YYYY/MM/DD HH:MM:SS label: text". `fatal` logs the same way and exits with status 1.

#include <string_view>

#include <fmt/core.h>

namespace base {

// Writes one timestamped line (a line feed is added) to standard error.
void logLine(std::string_view text);

template <class... Args>
void logf(fmt::format_string<Args...> f, Args&&... args) {
  logLine(fmt::format(f, std::forward<Args>(args)...));
}

// Logs the text and ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view text);

}  // namespace base
