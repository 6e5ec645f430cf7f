// Small text helpers of the toolkit: code points, Unicode white space, lines.

#include <cstring>

#include "internal/base/text.h"
#include "vorn/internal.h"

namespace vorn {

// Counts UTF-8 code points. Any run of eight bytes with no high bit set is pure ASCII and counts
// as eight at once. Otherwise one rune is decoded and counts as one, however many bytes it used.
// Example: "abcdefgh" followed by a two-byte rune gives 8 + 1 = 9.
std::int64_t codePointCount(std::string_view s) {
  std::int64_t count = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time.
    if (std::uint64_t w; i + 8 <= s.size() && (std::memcpy(&w, s.data() + i, 8), (w & 0x8080808080808080u) == 0)) {
      i += 8;
      count += 8;
      continue;
    }
    std::size_t n = 0;
    // The loop advances by the byte length n that decodeRune reports for this rune.
    base::decodeRune(s.substr(i), n);
    i += n;
    ++count;
  }
  return count;
}

// Returns the byte offset where code point n starts. If s holds fewer than n code points, it stops
// at s.size(). If n ≤ 0, it returns 0.
std::size_t codePointOffset(std::string_view s, std::int64_t n) {
  std::size_t i = 0;
  for (std::int64_t k = 0; k < n && i < s.size(); ++k) {
    std::size_t len = 0;
    base::decodeRune(s.substr(i), len);
    i += len;
  }
  return i;
}

// Splits at Unicode white space. start is npos while the scan is between fields, so runs of spaces
// and leading or trailing spaces give no empty fields. Example: "  a  b " gives {"a", "b"}.
std::vector<std::string_view> splitFields(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    const char32_t c = base::decodeRune(s.substr(i), n);
    if (base::isUnicodeSpace(c)) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  // Closes a field that runs to the end of s with no white space after it.
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

// Only the bytes A–Z change. UTF-8 lead and continuation bytes are all ≥ 0x80, so multi-byte runes
// pass through unchanged.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Splits at each '\n' and always returns at least one element. "" gives {""}, and "a\n" gives
// {"a", ""}. A '\r' stays in its line.
std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

}  // namespace vorn
