/*
 * Turns schedule file text into bell events and events back into text: integer and day-name
 * reading, the files' own UTF-8 encoding and decoding, case folding, path text, line splitting and
 * the conversion of one row of fields into one event. The SpreadsheetML reader decodes bytes with
 * decodeUtf8, collects each row's cells and hands them to eventFromRow. eventFromRow builds on
 * trimSpaces, readInteger, parseDayName and the private CutUnits and AtLeastOne. Writers order
 * events with sortedForExport, name days with englishDayName and encode with encodeUtf8. No
 * function keeps state between calls.
 */
#include "interchange/schedule_text.h"

#include <algorithm>
#include <array>

#include "model/text.h"

namespace tk {
namespace {

// ASCII digits only, so readInteger and parseDayName take no other digit characters.
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

struct DayNameEntry {
  std::u16string_view name;
  int32_t day;
};

// Every name a file may use for a weekday: English and French, full and short.
// clang-format off
constexpr std::array<DayNameEntry, 30> kDayNames{{
    {u"sunday", 0},    {u"sun", 0}, {u"dimanche", 0}, {u"dim", 0},
    {u"monday", 1},    {u"mon", 1}, {u"lundi", 1},    {u"lun", 1},
    {u"tuesday", 2},   {u"tue", 2}, {u"tues", 2},     {u"mardi", 2},    {u"mar", 2},
    {u"wednesday", 3}, {u"wed", 3}, {u"mercredi", 3}, {u"mer", 3},
    {u"thursday", 4},  {u"thu", 4}, {u"thurs", 4},    {u"jeudi", 4},    {u"jeu", 4},
    {u"friday", 5},    {u"fri", 5}, {u"vendredi", 5}, {u"ven", 5},
    {u"saturday", 6},  {u"sat", 6}, {u"samedi", 6},   {u"sam", 6},
}};
// clang-format on

constexpr std::array<std::u16string_view, 7> kEnglishDays{
    u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// The first `limit` units of `text`, one fewer when the cut would split a surrogate pair: a lone
// high surrogate at the end would be a broken character in every later copy of the text.
std::u16string CutUnits(std::u16string text, size_t limit) {
  // With limit 50, a high surrogate at index 49 followed by a low one at index 50 leaves 49 units;
  // a limit of 0 gives empty text.
  if (text.size() <= limit) return text;
  size_t keep = limit;
  if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF && text[keep] >= 0xDC00 &&
      text[keep] <= 0xDFFF) {
    --keep;
  }
  text.resize(keep);
  return text;
}

// A count that falls back rather than dropping its row: the field's value, or 1 when it is not a
// number or below 1.
int32_t AtLeastOne(const std::u16string& field) {
  // "0", "-3" and "abc" all give 1; "5s" gives 5, because readInteger stops at the first character
  // that is not a digit.
  const std::optional<int32_t> value = readInteger(trimSpaces(field));
  return value && *value >= 1 ? *value : 1;
}

}  // namespace

std::u16string trimSpaces(std::u16string_view text) {
  return std::u16string(TrimWideSpace(text));
}

std::optional<int32_t> readInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsWideSpace(text[i])) ++i;
  bool negative = false;
  // The sign must be followed directly by a digit: "- 5" and "+" give nothing.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
  // The magnitude of INT32_MIN is the largest value either sign can take; anything beyond it is
  // out of range whatever follows.
  constexpr int64_t kLimit = int64_t{INT32_MAX} + 1;
  // Checking after each digit keeps the int64 from overflowing however many digits follow.
  // "2147483648" equals kLimit and passes the loop; with "-" it becomes INT32_MIN, without a sign
  // it is refused below.
  int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - u'0');
    if (magnitude > kLimit) return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

int32_t parseDayName(std::u16string_view text) {
  // Leading zeros are allowed: "06" is 6 and "0000000003" is 3. "7" fails here and then matches no
  // name, so it gives -1. The break on overflow stops the sum before it can leave int64.
  if (!text.empty() && std::all_of(text.begin(), text.end(), IsDigit)) {
    int64_t value = 0;
    bool fits = true;
    for (char16_t c : text) {
      value = value * 10 + (c - u'0');
      if (value > INT32_MAX) {
        fits = false;
        break;
      }
    }
    if (fits && value <= 6) return static_cast<int32_t>(value);
  }
  // No trimming here, so " mon" gives -1; callers trim first.
  const std::u16string lower = lowerCaseText(text);
  for (const DayNameEntry& entry : kDayNames) {
    if (entry.name == lower) return entry.day;
  }
  return -1;
}

std::u16string_view englishDayName(int32_t day) {
  // The range check comes before indexing, so any out-of-range day gives an empty view and never
  // reads outside kEnglishDays.
  if (day < 0 || day > 6) return {};
  return kEnglishDays[static_cast<size_t>(day)];
}

std::string encodeUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t k = 0; k < text.size(); ++k) {
    const char16_t u = text[k];
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 &&
        text[k + 1] <= 0xDFFF) {
      // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F
      // 98 80.
      const uint32_t c = 0x10000 + ((uint32_t{u} - 0xD800) << 10) + (uint32_t{text[k + 1]} - 0xDC00);
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      // Skips the low surrogate that was just combined into the four-byte sequence.
      ++k;
    } else if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::u16string decodeUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t lead = static_cast<uint8_t>(bytes[i++]);
    if (lead < 0x80) {
      // A byte below 0x80 is its own UTF-16 unit.
      out.push_back(lead);
      continue;
    }
    uint32_t value = 0;
    int expected = 0;
    if ((lead & 0xE0) == 0xC0) {
      value = lead & 0x1F;
      expected = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      value = lead & 0x0F;
      expected = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      value = lead & 0x07;
      expected = 3;
    } else {
      continue;  // a continuation byte out of place, or F8..FF
    }
    // On a non-continuation byte or at the end of the input, `expected` stays above 0 and `value`
    // holds only the bits read so far.
    for (; expected > 0 && i < n; --expected) {
      const uint8_t next = static_cast<uint8_t>(bytes[i]);
      if ((next & 0xC0) != 0x80) break;  // not consumed: it starts the next character
      value = (value << 6) | (next & 0x3F);
      ++i;
    }
    // A three-byte sequence for a surrogate half falls in this branch, so two such sequences in a
    // row give back the original pair.
    if (value <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(value));
    } else if (expected == 0 && value <= 0x10FFFF) {
      value -= 0x10000;
      // For 0x1F600: 0xF600 >> 10 is 0x3D, giving D83D, and 0xF600 & 0x3FF is 0x200, giving DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
  }
  return out;
}

std::u16string lowerCaseText(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Latin-1 capitals C0 to DE become their lower-case forms 0x20 higher, for instance U+00C9
    // becomes U+00E9; D7 is skipped because it is the multiplication sign, not a letter.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  }
  return out;
}

std::u16string pathText(const std::filesystem::path& path) {
#ifdef _WIN32
  // On Windows the native path is already UTF-16 in wchar_t, so the units are copied across one by
  // one.
  const std::wstring& native = path.native();
  return std::u16string(native.begin(), native.end());
#else
  return Utf8ToUtf16(path.native());
#endif
}

std::u16string fileExtension(const std::filesystem::path& path) {
  const std::u16string text = pathText(path);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  return lowerCaseText(std::u16string_view(text).substr(dot));
}

std::vector<std::u16string_view> splitTextLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  const size_t n = text.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.push_back(text.substr(start, i - start));
    // A CR directly followed by LF ends one line, not two, so "a\r\nb" gives "a" and "b".
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Text after the last break becomes a line only when it is not empty; "a\n" gives just "a".
  if (start < n) lines.push_back(text.substr(start));
  return lines;
}

std::optional<BellEvent> eventFromRow(std::span<const std::u16string> fields) {
  // Eight fields are required; the ninth, Enabled, is optional.
  if (fields.size() < 8) return std::nullopt;
  BellEvent event;
  event.day = parseDayName(trimSpaces(fields[0]));
  if (event.day < 0) return std::nullopt;
  const std::optional<int32_t> hour = readInteger(trimSpaces(fields[1]));
  const std::optional<int32_t> minute = readInteger(trimSpaces(fields[2]));
  const std::optional<int32_t> second = readInteger(trimSpaces(fields[3]));
  if (!hour || !minute || !second) return std::nullopt;
  // Compared as unsigned, so negative values are out of range as well.
  if (static_cast<uint32_t>(*hour) > 23 || static_cast<uint32_t>(*minute) > 59 ||
      static_cast<uint32_t>(*second) > 59) {
    return std::nullopt;
  }
  event.hour = *hour;
  event.minute = *minute;
  event.second = *second;
  event.deviceId = trimSpaces(fields[4]);
  // The description is trimmed before it is cut, so leading spaces do not use up the 50 units.
  event.description = CutUnits(trimSpaces(fields[5]), kMaxImportDescription);
  // The cap is applied before multiplying, and kMaxImportDurationSeconds × 1000 stays within
  // int32; "3" gives 3000 ms.
  event.durationMs = std::min(AtLeastOne(fields[6]), kMaxImportDurationSeconds) * 1000;
  // The bell number has a lower bound of 1 and no upper bound.
  event.bellNumber = AtLeastOne(fields[7]);
  event.enabled = true;
  if (fields.size() >= 9) {
    // An Enabled field that is not a number leaves the event enabled; "0" disables it and any
    // other number, "2" included, enables it.
    if (const std::optional<int32_t> enabled = readInteger(trimSpaces(fields[8]))) {
      event.enabled = *enabled != 0;
    }
  }
  return event;
}

std::vector<BellEvent> sortedForExport(const std::vector<BellEvent>& events) {
  std::vector<BellEvent> sorted = events;
  // stable_sort on a copy leaves the caller's vector untouched and keeps events with the same time
  // in list order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const BellEvent& a, const BellEvent& b) {
    if (a.day != b.day) return a.day < b.day;
    if (a.hour != b.hour) return a.hour < b.hour;
    if (a.minute != b.minute) return a.minute < b.minute;
    return a.second < b.second;
  });
  return sorted;
}

}  // namespace tk
