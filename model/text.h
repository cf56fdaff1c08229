// UTF-16 text helpers shared by the whole core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tk {

// Standard UTF-8 <-> UTF-16 conversion, as the OS performs it: a surrogate pair becomes one
// four-byte sequence; an unpaired surrogate, and every invalid or truncated byte sequence,
// becomes U+FFFD. Never fails.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view bytes);

// The white-space class of the C library's wide-character test: tab, line feed, vertical tab,
// form feed, carriage return, space, and the Unicode spaces U+1680, U+2000..U+2006,
// U+2008..U+200A, U+2028, U+2029, U+205F and U+3000 (no-break spaces are not white space).
bool IsWideSpace(char16_t c);

// `text` without white space (IsWideSpace) at either end.
std::u16string_view TrimWideSpace(std::u16string_view text);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1 for any other character.
int HexDigitValue(char16_t c);

// Appends the decimal text of `value` ("-" when negative, no leading zeros).
void AppendDecimal(std::u16string& out, int64_t value);

// ASCII/UTF-8 literal to UTF-16, for building texts from narrow strings.
inline std::u16string U16(std::string_view utf8) { return Utf8ToUtf16(utf8); }

}  // namespace tk
