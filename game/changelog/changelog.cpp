/*
 * Turns the compiled-in note files into an ordered list of entries and finds the running build's
 * note. Each file name becomes a build number and each text is trimmed, then entries sort
 * numerically with the unreleased one last. The compiled list is loaded once on first use, and a
 * bad name stops the program.
 */
#include "game/changelog/changelog.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/core.h>

#include "game/buildinfo/buildinfo.h"
#include "internal/base/log.h"
#include "internal/base/text.h"

namespace changelog {

namespace {

// The build a file name stands for: 0 for "unreleased", else a canonical decimal number
// above 0 ("08", "+8" and "8.0" are refused); none for anything else.
std::optional<std::int64_t> buildOf(std::string_view file) {
  std::string_view name = file;
  // ".txt" alone strips to an empty name, which then fails to parse.
  if (name.size() > 3 && name.ends_with(".txt")) name.remove_suffix(4);
  if (name == "unreleased") return 0;
  std::int64_t n = 0;
  auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), n);
  // Printing the value back rejects what from_chars would accept: "08" parses as 8 but prints "8".
  // "8.0" stops at the dot and fails the end check.
  if (ec != std::errc() || ptr != name.data() + name.size() || n <= 0 || std::to_string(n) != name) {
    return std::nullopt;
  }
  return n;
}

const std::vector<Entry>& loaded() {
  static const std::vector<Entry> entries = [] {
    auto list = load(compiledEntries());
    if (!list) base::fatal(list.error().text());
    return std::move(*list);
  }();
  return entries;
}

}  // namespace

std::string Entry::Label() const { return Build == 0 ? "Unreleased" : fmt::format("Build {}", Build); }

base::Result<std::vector<Entry>> load(const std::map<std::string, std::string, std::less<>>& files) {
  std::vector<Entry> out;
  for (const auto& [name, bytes] : files) {
    auto build = buildOf(name);
    if (!build) return base::failf("invalid changelog filename: {}", name);
    out.push_back({*build, std::string(base::trimUnicodeSpace(bytes))});
  }
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
    // Build 0 ranks above every number, so the unreleased entry sorts last. Two zeros compare
    // equal.
    return a.Build != 0 && (b.Build == 0 || a.Build < b.Build);
  });
  return out;
}

std::size_t currentIndex(const std::vector<Entry>& entries, std::int64_t build) {
  std::size_t earlier = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Build == build) return i;
    // Entries ascend, so the last earlier build seen is the nearest one below. The unreleased
    // entry is excluded, and 0 is returned when no build is earlier.
    if (entries[i].Build > 0 && entries[i].Build < build) earlier = i;
  }
  return earlier;
}

std::vector<Entry> Entries() { return loaded(); }

std::size_t CurrentIndex() { return currentIndex(loaded(), buildinfo::Release()); }

}  // namespace changelog
