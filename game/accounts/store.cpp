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

}  // namespace

std::string Normalize(std::string_view name) {
  name = base::trimUnicodeSpace(name);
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
