/*
 * Derives the build's labels and number from the embedded build text. The number is parsed once
 * and kept for the rest of the run.
 */
#include "game/buildinfo/buildinfo.h"

#include <charconv>

#include "internal/base/log.h"
#include "internal/base/text.h"

namespace bw_embed {
std::string_view build_text();
}

namespace buildinfo {

std::string_view Text() { return bw_embed::build_text(); }

std::string Number() { return std::string(base::trimSpace(Text())); }

std::string Label() { return "Build " + Number(); }

std::string Version() { return "Brackwold \u2014 " + Label(); }

std::int64_t parseRelease(std::string_view text) {
  std::string_view t = base::trimSpace(text);
  std::int64_t n = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The whole trimmed text must parse, and the value must be positive. " 42 " gives 42, while
  // "12a" stops early and "-3" is negative, so both give 0.
  if (ec != std::errc() || ptr != t.data() + t.size() || n <= 0) return 0;
  return n;
}

std::int64_t Release() {
  static const std::int64_t release = parseRelease(Text());
  if (release <= 0) base::fatal("invalid build number");
  return release;
}

}  // namespace buildinfo
