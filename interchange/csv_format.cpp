/*
 * Converts bell events to and from CSV text. formatScheduleCsv builds UTF-16 text in export order,
 * quoting only the two free-text fields when needed, and encodes it as UTF-8 behind a BOM.
 * parseScheduleCsv strips an optional BOM, decodes, cuts lines, skips a header and passes each
 * line's fields to eventFromRow, which decides which rows become events. The file functions wrap
 * these two with the platform's whole-file read and write.
 */
#include "interchange/csv_format.h"

#include <optional>

#include "interchange/schedule_text.h"
#include "model/text.h"
#include "platform/platform.h"

namespace tk {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool NeedsQuotes(std::u16string_view text) {
  return text.find_first_of(u",\"\r\n") != std::u16string_view::npos;
}

void AppendQuoted(std::u16string& out, std::u16string_view text) {
  if (!NeedsQuotes(text)) {
    out.append(text);
    return;
  }
  // Each inner quote is doubled: a"b becomes "a""b".
  out.push_back(u'"');
  for (const char16_t c : text) {
    if (c == u'"') out.push_back(u'"');
    out.push_back(c);
  }
  out.push_back(u'"');
}

std::string_view WithoutBom(std::string_view bytes) {
  // At most one leading BOM is removed; bytes without one pass unchanged.
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  return bytes;
}

}  // namespace

std::u16string quoteCsvField(std::u16string_view text) {
  std::u16string out;
  AppendQuoted(out, text);
  return out;
}

// Text after a closing quote joins the same field, so "ab"c reads as abc.
std::vector<std::u16string> splitCsvLine(std::u16string_view line) {
  std::vector<std::u16string> fields;
  std::u16string current;
  bool inQuotes = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (inQuotes) {
      if (c == u'"') {
        if (i + 1 < line.size() && line[i + 1] == u'"') {
          current.push_back(u'"');
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        current.push_back(c);
      }
    } else if (c == u',') {
      fields.push_back(std::move(current));
      current.clear();
    } else if (c == u'"') {
      inQuotes = true;
    } else {
      current.push_back(c);
    }
  }
  // The last field is pushed even when empty, so a trailing comma yields an empty final field and
  // the result is never empty.
  fields.push_back(std::move(current));
  return fields;
}

std::string formatScheduleCsv(const std::vector<BellEvent>& events) {
  std::u16string text;
  text.reserve(96 + events.size() * 64);
  text.append(kScheduleCsvHeader);
  text.append(u"\r\n");
  for (const BellEvent& event : sortedForExport(events)) {
    text.append(englishDayName(event.day));
    text.push_back(u',');
    AppendDecimal(text, event.hour);
    text.push_back(u',');
    AppendDecimal(text, event.minute);
    text.push_back(u',');
    AppendDecimal(text, event.second);
    text.push_back(u',');
    AppendQuoted(text, event.deviceId);
    text.push_back(u',');
    AppendQuoted(text, event.description);
    text.push_back(u',');
    AppendDecimal(text, DurationSeconds(event));
    text.push_back(u',');
    AppendDecimal(text, event.bellNumber);
    text.push_back(u',');
    text.push_back(event.enabled ? u'1' : u'0');
    text.append(u"\r\n");
  }
  // The BOM precedes the UTF-8 text.
  std::string bytes(kBom);
  bytes.append(encodeUtf8(text));
  return bytes;
}

void parseScheduleCsv(std::string_view bytes, std::vector<BellEvent>& events) {
  const std::u16string text = decodeUtf8(WithoutBom(bytes));
  // Lines are cut before quotes are looked at, so a quoted field never spans two lines.
  const std::vector<std::u16string_view> lines = splitTextLines(text);
  if (lines.empty()) return;

  // A header is recognised by its first field alone: one that is not a day.
  size_t first = 0;
  if (parseDayName(trimSpaces(splitCsvLine(lines[0]).front())) < 0) first = 1;

  for (size_t i = first; i < lines.size(); ++i) {
    // Blank or all-space lines are skipped rather than passed to eventFromRow.
    if (trimSpaces(lines[i]).empty()) continue;
    const std::vector<std::u16string> fields = splitCsvLine(lines[i]);
    if (std::optional<BellEvent> event = eventFromRow(fields)) events.push_back(std::move(*event));
  }
}

bool writeScheduleCsv(const std::filesystem::path& path, const std::vector<BellEvent>& events) {
  return WriteChosenFile(path, formatScheduleCsv(events));
}

bool readScheduleCsv(const std::filesystem::path& path, std::vector<BellEvent>& events) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return false;
  parseScheduleCsv(*bytes, events);
  return true;
}

}  // namespace tk
