// Text rules shared by the schedule files (CSV, SpreadsheetML) and the legacy CLOCHE import:
// trimming, integer and day-name reading, the files' own UTF-8 byte rules, line cutting, and the
// rules by which one row of fields becomes one bell event.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

// Longest ring a file may ask for: seconds × 1000 must still fit the 32-bit durationMs.
inline constexpr int32_t kMaxImportDurationSeconds = INT32_MAX / 1000;

// Longest description a row may carry, in UTF-16 code units.
inline constexpr size_t kMaxImportDescription = 50;

// `text` without the wide-character white space (IsWideSpace) at either end.
std::u16string trimSpaces(std::u16string_view text);

// Base-10 reading as the C library's string-to-int does it: leading white space, an optional
// sign, then at least one digit; reading stops at the first other character ("7h" is 7, "1.5"
// is 1). Nothing when the text does not start with a number or the value leaves 32 bits.
std::optional<int32_t> readInteger(std::u16string_view text);

// 0 (Sunday) to 6 (Saturday) for a day name in English or French, full or abbreviated, in any
// case, or for a digit string worth 0 to 6; -1 otherwise. The whole text must match.
int32_t parseDayName(std::u16string_view text);

// "Sunday" to "Saturday" for 0 to 6; empty for any other value. Files are always written with
// these names, whatever the interface language.
std::u16string_view englishDayName(int32_t day);

// The schedule files' UTF-8: every UTF-16 unit is encoded on its own (one to three bytes),
// except that a surrogate pair becomes the one four-byte sequence of its character, so that
// spreadsheet programs read characters such as emoji. A lone surrogate keeps its three bytes.
std::string encodeUtf8(std::u16string_view text);

// Never fails: a stray continuation byte or a byte F8..FF is skipped, a sequence cut short by a
// non-continuation byte yields the bits gathered so far. A complete four-byte sequence becomes
// its surrogate pair; a surrogate pair written as two three-byte sequences (older exports) reads
// back as the same pair; a value beyond U+10FFFF is dropped.
std::u16string decodeUtf8(std::string_view bytes);

// The path's text from its last "." to its end, lower-cased ("." included); empty without ".".
std::u16string fileExtension(const std::filesystem::path& path);

// ASCII and Latin-1 letters lower-cased; everything else unchanged.
std::u16string lowerCaseText(std::u16string_view text);

// The text of a path as UTF-16 (on Linux the native bytes are taken as UTF-8; bytes that are not
// UTF-8 become U+FFFD, never an exception).
std::u16string pathText(const std::filesystem::path& path);

// Cuts text into lines: CR, LF and CR LF each end a line, so blank lines stay as empty lines;
// text after the last break is a last line only when it is not empty. The views point into
// `text`.
std::vector<std::u16string_view> splitTextLines(std::u16string_view text);

// One row of fields (CSV fields or SpreadsheetML cells, in column order Day, Hour, Minute,
// Second, DeviceID, Description, DurationSec, BellNumber, Enabled) as a bell event, or nothing
// when the row is dropped: fewer than 8 fields, a day that is not a day name, a time field that
// is not a number or out of range. Bad duration, bell number or enabled values fall back to
// 1 s, bell 1 and enabled; durations are capped at kMaxImportDurationSeconds.
std::optional<BellEvent> eventFromRow(std::span<const std::u16string> fields);

// A copy of the events in file order: by day, hour, minute and second, ascending; events equal
// in all four keep their list order.
std::vector<BellEvent> sortedForExport(const std::vector<BellEvent>& events);

}  // namespace tk
