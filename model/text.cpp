/*
 * Converts between UTF-8 and UTF-16 by decoding each character to a code point and re-encoding it,
 * turning malformed input into U+FFFD instead of failing. The two private Append helpers receive
 * only code points the decoders produced and emit one to four bytes or one or two units. Small
 * helpers for white space, hex digits and decimal text sit beside them.
 */
#include "model/text.h"

#include <charconv>
#include <cstdint>

namespace tk {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 takes two bytes: 0xC0 | (0xE9 >> 6) is 0xC3 and 0x80 | (0xE9 & 0x3F) is 0xA9.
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

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 minus 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten bits 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // A capacity hint only; the string grows past it when many units need three bytes.
  out.reserve(text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        const char32_t c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
        AppendUtf8(out, c);
        ++i;
      } else {
        // The high surrogate alone gives one U+FFFD, and the unit after it is examined on its own.
        AppendUtf8(out, kReplacement);
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // Expected length and the bounds of the second byte (which rule out overlong forms and
    // surrogates, as the OS decoders do).
    size_t len = 0;
    char32_t c = 0;
    uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 could only start overlong forms, so they are rejected with F5..FF and stray
    // continuation bytes 80..BF, one U+FFFD per byte.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      c = b & 0x0F;
      // E0 needs A0 or more against overlong three-byte forms, and ED at most 9F keeps out
      // D800..DFFF; F0 and F4 likewise bound four-byte results to 10000..10FFFF.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      c = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len; ++k) {
      if (i + k >= n) break;
      const uint8_t cb = static_cast<uint8_t>(bytes[i + k]);
      const uint8_t min = k == 1 ? lo : 0x80;
      const uint8_t max = k == 1 ? hi : 0xBF;
      if (cb < min || cb > max) break;
      c = (c << 6) | (cb & 0x3F);
    }
    if (k == len) {
      AppendUtf16(out, c);
      i += len;
    } else {
      // A maximal invalid prefix becomes one replacement character; the offending byte starts
      // the next character.
      out.push_back(static_cast<char16_t>(kReplacement));
      // E2 82 41 stops at k = 2, so E2 82 give one U+FFFD and 41 is read next as 'A'.
      i += k;
    }
  }
  return out;
}

bool IsWideSpace(char16_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x1680: case 0x2028: case 0x2029: case 0x205F: case 0x3000:
      return true;
    default:
      return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A);
  }
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendDecimal(std::u16string& out, int64_t value) {
  char buffer[24];
  // 24 bytes hold the longest int64 text, "-9223372036854775808" at 20 characters, so to_chars
  // cannot run out of room.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (const char* p = buffer; p != result.ptr; ++p) out.push_back(static_cast<char16_t>(*p));
}

std::u16string_view TrimWideSpace(std::u16string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsWideSpace(text[b])) ++b;
  while (e > b && IsWideSpace(text[e - 1])) --e;
  // The result views the caller's text and lives only as long as it; all-space text gives an empty
  // view.
  return text.substr(b, e - b);
}

}  // namespace tk
