/*
 * Decodes, checks, encodes and escapes UTF-8 text. utf8SequenceLength holds the one validity rule,
 * and decodeRune, decodeLastRune, validUTF8 and quote accept exactly the sequences it accepts.
 * Each decoder reads a bad byte as runeError with length 1, so callers tell it from an encoded
 * U+FFFD by its length. quote walks the text one decoded rune at a time and either copies the
 * bytes or writes an escape; the trim functions stop at the first byte that is not valid UTF-8.
 */
#include "internal/base/text.h"

#include <utf8proc.h>

#include <cstring>

namespace base {

std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t cp = 0;
  // Lead bytes 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms
  // (0xC1 0x81 would spell 0x41). Leads from 0xF5 up would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  // A sequence cut short by the end of s is invalid; no byte past s is read.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Each continuation byte must have the form 10xxxxxx.
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Three-byte overlongs (E0 80 80 gives 0) and UTF-16 surrogates are rejected here, once the
  // whole value is known.
  if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  // Four-byte overlongs (F0 80 80 80) and values past U+10FFFF (F4 90 80 80) are rejected.
  if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return n;
}

char32_t decodeRune(std::string_view s, std::size_t& len) {
  if (s.empty()) {
    len = 0;
    return runeError;
  }
  const std::size_t n = utf8SequenceLength(s, 0);
  if (n == 0) {
    // Length 1 lets a caller step over one bad byte and resynchronise at the next.
    len = 1;
    return runeError;
  }
  // Indexed by sequence length; entry 0 is never used because n is 1 to 4 here.
  static constexpr unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = static_cast<unsigned char>(s[0]) & leadBits[n];
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  len = n;
  return c;
}

char32_t decodeLastRune(std::string_view s, std::size_t& len) {
  if (s.empty()) {
    len = 0;
    return runeError;
  }
  // The last sequence starts at most three continuation bytes before the end.
  std::size_t start = s.size() - 1;
  // Example: for "a\x80", start moves back to 'a'. decodeRune reads 'a' with length 1, and 0 + 1
  // is not 2, so the stray last byte reads as runeError with length 1.
  for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++back) --start;
  std::size_t n = 0;
  const char32_t c = decodeRune(s.substr(start), n);
  // The sequence found must end exactly at the end of s; otherwise the last byte is a stray
  // continuation byte.
  if (start + n != s.size()) {
    len = 1;
    return runeError;
  }
  len = n;
  return c;
}

void appendUTF8(std::string& out, char32_t c) {
  // Invalid code points are replaced before encoding, so the bytes appended are always valid
  // UTF-8.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = runeError;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool validUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    // Eight ASCII bytes at a time: most text is mostly ASCII.
    if (std::uint64_t w; i + 8 <= s.size() && (std::memcpy(&w, s.data() + i, 8), (w & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    const std::size_t n = utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

// Printable as the quoted form keeps it: a letter, mark, number, punctuation or symbol, or
// the ASCII space. Every other space, control, format, private-use and unassigned code
// point is escaped.
bool printable(char32_t c) {
  if (c == ' ') return true;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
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
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

void appendHex(std::string& out, std::uint32_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 15]);
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 0;
    const char32_t c = decodeRune(s.substr(i), n);
    // An encoded U+FFFD has length 3 and is printable, so it is copied as it is; only length 1
    // marks a bad byte.
    if (c == runeError && n == 1) {  // a byte that is not valid UTF-8
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (printable(c)) {
          out.append(s.substr(i, n));
        } else if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          appendHex(out, static_cast<std::uint32_t>(c), 2);
        } else if (c < 0x10000) {
          out += "\\u";
          appendHex(out, static_cast<std::uint32_t>(c), 4);
        } else {
          out += "\\U";
          appendHex(out, static_cast<std::uint32_t>(c), 8);
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

std::string hexLower(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kHex[bytes[i] >> 4];
    out[2 * i + 1] = kHex[bytes[i] & 15];
  }
  return out;
}

std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimUnicodeSpace(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = 0;
    const char32_t c = decodeRune(s, n);
    // A byte that is not UTF-8 ends the trimming, even when white space follows it.
    if ((c == runeError && n == 1) || !isUnicodeSpace(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    std::size_t n = 0;
    const char32_t c = decodeLastRune(s, n);
    if ((c == runeError && n == 1) || !isUnicodeSpace(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace base
