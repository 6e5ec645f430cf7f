#pragma once
// Small text helpers shared by every package: quoting for messages, UTF-8 checks and
// decoding, Unicode white space, lower-case hexadecimal.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

// The value double-quoted with backslash escapes, as error messages show names (%q):
// `"`, `\\`, \a \b \f \n \r \t \v; \xNN for other ASCII controls, DEL and bytes that are not
// valid UTF-8; \uNNNN, or \UNNNNNNNN above U+FFFF, for every other code point that is not
// printable. Printable means a letter, mark, number, punctuation or symbol by its Unicode
// category, or the ASCII space; other spaces, format characters, private-use and unassigned
// code points are escaped.
std::string quote(std::string_view s);

// True when the bytes are valid UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool validUTF8(std::string_view s);

// The length (1 to 4) of the valid UTF-8 sequence that starts at s[i], or 0 when the bytes
// there are none: a stray or missing continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF or a sequence cut short by the end of s. i must be below s.size().
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// U+FFFD, what decodeRune gives for bytes that are not valid UTF-8.
inline constexpr char32_t runeError = 0xFFFD;

// The code point at the start of s and its length in bytes. Bytes that are not a valid
// sequence read as runeError with length 1 (telling them from an encoded U+FFFD, which has
// length 3); an empty s gives runeError with length 0.
char32_t decodeRune(std::string_view s, std::size_t& len);

// The code point at the end of s and its length in bytes, read as decodeRune reads: a
// last byte that does not end a valid sequence reads as runeError with length 1; an empty
// s gives runeError with length 0.
char32_t decodeLastRune(std::string_view s, std::size_t& len);

// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF append
// U+FFFD.
void appendUTF8(std::string& out, char32_t c);

// True for Unicode white space (the White_Space property): tab, line feed, vertical tab,
// form feed, carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
bool isUnicodeSpace(char32_t c);

// Lower-case hexadecimal digits of the bytes.
std::string hexLower(std::span<const std::uint8_t> bytes);

// Text with leading and trailing ASCII white space removed.
std::string_view trimSpace(std::string_view s);

// Text with leading and trailing Unicode white space (`isUnicodeSpace`) removed; bytes that
// are not UTF-8 are never white space.
std::string_view trimUnicodeSpace(std::string_view s);

}  // namespace base
