#pragma once
// Small text helpers shared by every package: quoting for messages, UTF-8 checks,
// lower-case hexadecimal.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

// The value double-quoted with backslash escapes, as error messages show names:
// `"`, `\\`, \n, \t, \r (and \a \b \f \v), \xNN for other control bytes and for bytes
// that are not valid UTF-8. Printable UTF-8 stays as it is.
std::string quote(std::string_view s);

// True when the bytes are valid UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool validUTF8(std::string_view s);

// Lower-case hexadecimal digits of the bytes.
std::string hexLower(std::span<const std::uint8_t> bytes);

// Text with leading and trailing ASCII white space removed.
std::string_view trimSpace(std::string_view s);

}  // namespace base
