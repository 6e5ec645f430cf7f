#include "game/accounts/store.h"

#include <cstdint>

#include <utf8proc.h>

#include "internal/base/text.h"

namespace accounts {
namespace {

// The code point at the start of s (not empty) and its length in bytes; an invalid byte
// reads as -1 with length 1.
std::int32_t decodeAt(std::string_view s, std::size_t& len) {
  const char32_t c = base::decodeRune(s, len);
  if (c == base::runeError && len == 1) return -1;
  return static_cast<std::int32_t>(c);
}

// White space as the Unicode White_Space property has it; -1 (an invalid byte) is none.
bool isSpace(std::int32_t c) { return c >= 0 && base::isUnicodeSpace(static_cast<char32_t>(c)); }

// The code point that ends s and its length in bytes (-1 for an invalid ending byte).
std::int32_t decodeLast(std::string_view s, std::size_t& len) {
  std::size_t start = s.size() - 1;
  for (std::size_t back = 0; back < 4 && start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++back)
    --start;
  std::size_t n = 0;
  std::int32_t c = decodeAt(s.substr(start), n);
  if (c < 0 || start + n != s.size()) {
    len = 1;
    return -1;
  }
  len = n;
  return c;
}

}  // namespace

std::string Normalize(std::string_view name) {
  while (!name.empty()) {
    std::size_t n = 0;
    if (!isSpace(decodeAt(name, n))) break;
    name.remove_prefix(n);
  }
  while (!name.empty()) {
    std::size_t n = 0;
    if (!isSpace(decodeLast(name, n))) break;
    name.remove_suffix(n);
  }
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const unsigned char b = static_cast<unsigned char>(name[0]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b));
      name.remove_prefix(1);
      continue;
    }
    std::size_t n = 0;
    std::int32_t c = decodeAt(name, n);
    if (c < 0) {
      out.push_back(name[0]);  // bytes that are not UTF-8 stay as they are
    } else {
      utf8proc_uint8_t buf[4];
      auto w = utf8proc_encode_char(utf8proc_tolower(c), buf);
      out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(w));
    }
    name.remove_prefix(n);
  }
  return out;
}

bool ValidUsername(std::string_view name) {
  if (name.size() < 3 || name.size() > 24) return false;
  for (char ch : name) {
    const bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace accounts
