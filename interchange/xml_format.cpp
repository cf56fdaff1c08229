/*
 * Writes and reads bell schedules as a SpreadsheetML workbook with one Schedule worksheet.
 * formatScheduleXml emits a fixed head, a styled header row, one row per event in sortedForExport
 * order and a fixed tail, then encodes the UTF-16 document with encodeUtf8. parseScheduleXml does
 * not use an XML parser: it finds each "<Row" … "</Row>" span, collects the text of its Data
 * elements through RowCells and unescapeXml, skips a header row, and passes each row to
 * eventFromRow. escapeXml and the cell writers share AppendEscaped.
 */
#include "interchange/xml_format.h"

#include <array>
#include <optional>

#include "interchange/schedule_text.h"
#include "model/text.h"
#include "platform/platform.h"

namespace tk {
namespace {

// Lines end in CR LF; kHeaderCell refers to the "Header" style declared here through ss:StyleID.
constexpr std::u16string_view kDocumentHead =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    u"<?mso-application progid=\"Excel.Sheet\"?>\r\n"
    u"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\r\n"
    u"  xmlns:o=\"urn:schemas-microsoft-com:office:office\"\r\n"
    u"  xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\r\n"
    u"  xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\r\n"
    u" <Styles>\r\n"
    u"  <Style ss:ID=\"Default\" ss:Name=\"Normal\">\r\n"
    u"   <Font ss:FontName=\"Calibri\" ss:Size=\"11\"/>\r\n"
    u"  </Style>\r\n"
    u"  <Style ss:ID=\"Header\">\r\n"
    u"   <Font ss:FontName=\"Calibri\" ss:Size=\"11\" ss:Bold=\"1\"/>\r\n"
    u"   <Interior ss:Color=\"#D9E1F2\" ss:Pattern=\"Solid\"/>\r\n"
    u"  </Style>\r\n"
    u" </Styles>\r\n"
    u" <Worksheet ss:Name=\"Schedule\">\r\n"
    u"  <Table>\r\n";

constexpr std::u16string_view kDocumentTail =
    u"  </Table>\r\n"
    u" </Worksheet>\r\n"
    u"</Workbook>\r\n";

constexpr std::u16string_view kRowStart = u"   <Row>\r\n";
constexpr std::u16string_view kRowEnd = u"   </Row>\r\n";
constexpr std::u16string_view kHeaderCell =
    u"    <Cell ss:StyleID=\"Header\"><Data ss:Type=\"String\">";
constexpr std::u16string_view kStringCell = u"    <Cell><Data ss:Type=\"String\">";
constexpr std::u16string_view kNumberCell = u"    <Cell><Data ss:Type=\"Number\">";
constexpr std::u16string_view kCellEnd = u"</Data></Cell>\r\n";

constexpr std::array<std::u16string_view, 9> kHeaderLabels{
    u"Day",         u"Hour",        u"Minute",     u"Second", u"DeviceID",
    u"Description", u"DurationSec", u"BellNumber", u"Enabled"};

// All five predefined entities are escaped, so the text is valid both in element content and in
// quoted attributes; every other unit, control characters included, is copied unchanged.
void AppendEscaped(std::u16string& out, std::u16string_view text) {
  for (const char16_t c : text) {
    switch (c) {
      case u'&':
        out.append(u"&amp;");
        break;
      case u'<':
        out.append(u"&lt;");
        break;
      case u'>':
        out.append(u"&gt;");
        break;
      case u'"':
        out.append(u"&quot;");
        break;
      case u'\'':
        out.append(u"&apos;");
        break;
      default:
        out.push_back(c);
    }
  }
}

void AppendStringCell(std::u16string& out, std::u16string_view text) {
  out.append(kStringCell);
  AppendEscaped(out, text);
  out.append(kCellEnd);
}

void AppendNumberCell(std::u16string& out, int64_t value) {
  out.append(kNumberCell);
  AppendDecimal(out, value);
  out.append(kCellEnd);
}

// The cells of one row's text, in order of appearance: the text between a "<Data ...>" and the
// next "</Data>", unescaped.
std::vector<std::u16string> RowCells(std::u16string_view row) {
  std::vector<std::u16string> cells;
  size_t pos = 0;
  for (;;) {
    // Each search begins after the previous "</Data>"; the first ">" after "<Data" closes its
    // start tag, which skips any attributes.
    const size_t data = row.find(u"<Data", pos);
    if (data == std::u16string_view::npos) break;
    const size_t open = row.find(u'>', data);
    if (open == std::u16string_view::npos) break;
    const size_t close = row.find(u"</Data>", open);
    // A Data element without a closing tag ends the row's cells there, so the row comes back short
    // and eventFromRow drops it when fewer than 8 cells remain.
    if (close == std::u16string_view::npos) break;
    cells.push_back(unescapeXml(row.substr(open + 1, close - open - 1)));
    // 7 is the length of "</Data>".
    pos = close + 7;
  }
  return cells;
}

}  // namespace

std::u16string escapeXml(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  AppendEscaped(out, text);
  return out;
}

std::u16string unescapeXml(std::u16string_view text) {
  struct Entity {
    std::u16string_view text;
    char16_t value;
  };
  // Only the five named entities are recognised; numeric character references stay as written.
  static constexpr std::array<Entity, 5> kEntities{
      {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}}};
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'&') {
      out.push_back(text[i++]);
      continue;
    }
    const std::u16string_view rest = text.substr(i);
    const Entity* match = nullptr;
    for (const Entity& entity : kEntities) {
      if (rest.starts_with(entity.text)) {
        match = &entity;
        break;
      }
    }
    if (match) {
      out.push_back(match->value);
      // Scanning resumes after the entity, so "&amp;lt;" becomes "&lt;" and not "<".
      i += match->text.size();
    } else {
      // An "&" that begins no known entity is kept literally.
      out.push_back(u'&');
      ++i;
    }
  }
  return out;
}

std::string formatScheduleXml(const std::vector<BellEvent>& events) {
  std::u16string doc;
  doc.reserve(kDocumentHead.size() + 1024 + events.size() * 480);
  doc.append(kDocumentHead);
  // The header row is always written, so a list with no events still gives a workbook with labels.
  doc.append(kRowStart);
  for (const std::u16string_view label : kHeaderLabels) {
    doc.append(kHeaderCell);
    doc.append(label);
    doc.append(kCellEnd);
  }
  doc.append(kRowEnd);
  for (const BellEvent& event : sortedForExport(events)) {
    doc.append(kRowStart);
    AppendStringCell(doc, englishDayName(event.day));
    AppendNumberCell(doc, event.hour);
    AppendNumberCell(doc, event.minute);
    AppendNumberCell(doc, event.second);
    AppendStringCell(doc, event.deviceId);
    AppendStringCell(doc, event.description);
    AppendNumberCell(doc, DurationSeconds(event));
    AppendNumberCell(doc, event.bellNumber);
    AppendNumberCell(doc, event.enabled ? 1 : 0);
    doc.append(kRowEnd);
  }
  doc.append(kDocumentTail);
  // encodeUtf8 turns surrogate pairs into four-byte sequences, so spreadsheet programs read such
  // characters as they were written.
  return encodeUtf8(doc);
}

void parseScheduleXml(std::string_view bytes, std::vector<BellEvent>& events) {
  // A leading UTF-8 byte-order mark is dropped so that it does not become a character in front of
  // the document.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::u16string text = decodeUtf8(bytes);
  const std::u16string_view view = text;

  std::vector<std::vector<std::u16string>> rows;
  size_t pos = 0;
  for (;;) {
    const size_t start = view.find(u"<Row", pos);
    if (start == std::u16string_view::npos) break;
    const size_t end = view.find(u"</Row>", start);
    // A "<Row" with no closing "</Row>" ends the scan, and that last row is not read.
    if (end == std::u16string_view::npos) break;
    rows.push_back(RowCells(view.substr(start, end - start)));
    // 6 is the length of "</Row>".
    pos = end + 6;
  }
  if (rows.empty()) return;

  size_t first = 0;
  // The first row is treated as a header only when its first cell is not a day name, so a file
  // that starts directly with data keeps its first event. An empty first row is kept, and
  // eventFromRow then drops it for having fewer than 8 cells.
  if (!rows[0].empty() && parseDayName(trimSpaces(rows[0][0])) < 0) first = 1;
  for (size_t i = first; i < rows.size(); ++i) {
    if (std::optional<BellEvent> event = eventFromRow(rows[i])) events.push_back(std::move(*event));
  }
}

bool writeScheduleXml(const std::filesystem::path& path, const std::vector<BellEvent>& events) {
  return WriteChosenFile(path, formatScheduleXml(events));
}

bool readScheduleXml(const std::filesystem::path& path, std::vector<BellEvent>& events) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  // False only when the file cannot be read; malformed rows are dropped, and events are appended
  // after any already in `events`.
  if (!bytes) return false;
  parseScheduleXml(*bytes, events);
  return true;
}

}  // namespace tk
