// The editor's view of text: code points and their byte offsets, grapheme cluster stops
// (Unicode extended grapheme clusters, from utf8proc), word classes and word, character
// and line boundaries.
//
// Positions are code point indexes. The boundary searches only look as far as they must:
// a line feed always ends a grapheme cluster (UAX #29, rules GB4 and GB5), so grapheme
// stops near a position are found by segmenting from the start of its line, and word and
// line stops by walking outward from it. Finding the byte offset of a position counts
// UTF-8 lead bytes sixteen at a time.

#include <utf8proc.h>

#include <bit>
#include <cstring>

#include "internal/base/text.h"
#include "vorn/edit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vorn {

namespace {

// A UTF-8 lead byte (or ASCII): anything but 10xxxxxx.
inline bool isLead(unsigned char b) { return (b & 0xC0) != 0x80; }

// Lead bytes among 16 bytes at p, as a bit mask.
#if defined(__SSE2__)
inline unsigned leadMask16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // As signed bytes, continuation bytes are -128..-65.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, _mm_set1_epi8(-65))));
}
#else
inline unsigned leadMask16(const char* p) {
  unsigned m = 0;
  for (int i = 0; i < 16; ++i) m |= isLead(static_cast<unsigned char>(p[i])) ? 1u << i : 0u;
  return m;
}
#endif

// Code points of a valid text.
std::int64_t countRunes(std::string_view s) {
  std::int64_t n = 0;
  std::size_t i = 0;
  for (; i + 16 <= s.size(); i += 16) n += std::popcount(leadMask16(s.data() + i));
  for (; i < s.size(); ++i) n += isLead(static_cast<unsigned char>(s[i]));
  return n;
}

// The byte offset of code point k of a valid text and the index reached there (k, or the
// count when the text is shorter).
std::pair<std::size_t, std::int64_t> runeSeek(std::string_view s, std::int64_t k) {
  if (k <= 0) return {0, 0};
  std::int64_t seen = 0;  // lead bytes before i
  std::size_t i = 0;
  for (; i + 16 <= s.size(); i += 16) {
    const int leads = std::popcount(leadMask16(s.data() + i));
    if (seen + leads > k) break;
    seen += leads;
  }
  for (; i < s.size(); ++i) {
    if (!isLead(static_cast<unsigned char>(s[i]))) continue;
    if (seen == k) return {i, k};
    ++seen;
  }
  return {s.size(), seen};
}

// The offset just after the last line feed before byte `at`, or 0.
std::size_t lineStartByte(std::string_view s, std::size_t at) {
  const void* nl = at == 0 ? nullptr : memrchr(s.data(), '\n', at);
  return nl == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(nl) - s.data()) + 1;
}

// Calls f(index, rune) for each code point of a valid text from byte `from` (whose index
// is `index`) until f returns false.
template <class F>
void walkRunes(std::string_view s, std::size_t from, std::int64_t index, F&& f) {
  for (std::size_t i = from; i < s.size(); ++index) {
    std::size_t n = 0;
    const char32_t c = runeAfter(s, i, n);
    if (!f(index, c)) return;
    i += n;
  }
}

bool graphemeBreak(char32_t a, char32_t b, utf8proc_int32_t& state) {
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(a), static_cast<utf8proc_int32_t>(b), &state);
}

}  // namespace

// ---- code points ---------------------------------------------------------------------------

std::u32string toRunes(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    out.push_back(base::decodeRune(s.substr(i), n));
    i += n;
  }
  return out;
}

std::string fromRunes(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size());
  for (char32_t c : runes) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = base::runeError;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string validUTF8Copy(std::string_view s) {
  if (base::validUTF8(s)) return std::string(s);
  return fromRunes(toRunes(s));
}

std::size_t runeOffset(std::string_view valid, std::int64_t k) { return runeSeek(valid, k).first; }

char32_t runeAfter(std::string_view s, std::size_t at, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) {
    len = 1;
    return b0;
  }
  return base::decodeRune(s.substr(at), len);
}

char32_t runeBefore(std::string_view s, std::size_t at, std::size_t& len) {
  std::size_t start = at - 1;
  while (start > 0 && at - start < 4 && !isLead(static_cast<unsigned char>(s[start]))) --start;
  return runeAfter(s, start, len);
}

// ---- grapheme stops ------------------------------------------------------------------------

std::vector<std::int64_t> graphemeStops(std::string_view s) {
  std::vector<std::int64_t> stops{0};
  utf8proc_int32_t state = 0;
  char32_t prev = 0;
  std::int64_t k = 0;
  for (std::size_t i = 0; i < s.size(); ++k) {
    std::size_t n = 0;
    const char32_t c = base::decodeRune(s.substr(i), n);
    if (k > 0 && graphemeBreak(prev, c, state)) stops.push_back(k);
    prev = c;
    i += n;
  }
  if (k > 0) stops.push_back(k);
  return stops;
}

std::int64_t editCharBoundary(std::string_view s, std::int64_t pos, int dir) {
  auto [at, p] = runeSeek(s, pos);
  if (dir < 0) {
    if (p <= 0) return 0;
    std::size_t len = 0;
    runeBefore(s, at, len);
    // Segment from the start of the line of code point p − 1: a break lies there.
    const std::size_t from = lineStartByte(s, at - len);
    const std::int64_t start = p - countRunes(s.substr(from, at - from));
    std::int64_t best = start;
    utf8proc_int32_t state = 0;
    char32_t prev = 0;
    walkRunes(s, from, start, [&](std::int64_t k, char32_t c) {
      if (k >= p) return false;
      if (k > start && graphemeBreak(prev, c, state)) best = k;
      prev = c;
      return true;
    });
    return best;
  }
  if (at >= s.size()) return p;
  const std::size_t from = lineStartByte(s, at);
  const std::int64_t start = p - countRunes(s.substr(from, at - from));
  std::int64_t found = -1, end = start;
  utf8proc_int32_t state = 0;
  char32_t prev = 0;
  walkRunes(s, from, start, [&](std::int64_t k, char32_t c) {
    if (k > p && graphemeBreak(prev, c, state)) {
      found = k;
      return false;
    }
    if (k > start && k <= p) graphemeBreak(prev, c, state);  // keep the segmenter's state
    prev = c;
    end = k + 1;
    return true;
  });
  return found >= 0 ? found : end;
}

// ---- words and lines -------------------------------------------------------------------------

int editWordClass(char32_t r) {
  if (base::isUnicodeSpace(r)) return 0;
  if (r == '_') return 1;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return 1;
    default:
      return 2;
  }
}

std::int64_t editWordBoundary(std::string_view s, std::int64_t pos, int dir, bool wordEnd) {
  auto [at, p] = runeSeek(s, pos);
  std::size_t len = 0;
  auto classBefore = [&] { return editWordClass(runeBefore(s, at, len)); };
  auto classAfter = [&] { return editWordClass(runeAfter(s, at, len)); };
  auto left = [&] { at -= len, --p; };
  auto right = [&] { at += len, ++p; };
  if (dir < 0) {
    while (at > 0 && classBefore() == 0) left();
    if (at == 0) return p;
    const int c = classBefore();
    while (at > 0 && classBefore() == c) left();
    return p;
  }
  if (wordEnd) {
    while (at < s.size() && classAfter() == 0) right();
    if (at >= s.size()) return p;
    const int c = classAfter();
    while (at < s.size() && classAfter() == c) right();
    return p;
  }
  if (at < s.size()) {
    const int c = classAfter();
    while (at < s.size() && classAfter() == c) right();
  }
  while (at < s.size() && classAfter() == 0) right();
  return p;
}

std::pair<std::int64_t, std::int64_t> editLineBounds(std::string_view s, std::int64_t pos) {
  const auto [at, p] = runeSeek(s, pos);
  const std::size_t from = lineStartByte(s, at);
  const void* nl = at < s.size() ? std::memchr(s.data() + at, '\n', s.size() - at) : nullptr;
  const std::size_t to = nl == nullptr ? s.size() : static_cast<std::size_t>(static_cast<const char*>(nl) - s.data());
  return {p - countRunes(s.substr(from, at - from)), p + countRunes(s.substr(at, to - at))};
}

}  // namespace vorn
