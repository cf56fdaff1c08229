/*
 * Tests the spreadsheet XML schedule format: exact output bytes, reading a file back under either
 * extension, the reader's tag-only row scanning, entity escaping, choosing the format from the
 * file extension, and how POSIX named pipes and symbolic links are handled on import and export.
 * The helpers Lines, kHead, kTail and Row build expected documents with the CRLF line endings the
 * writer uses. Parse ignores the reader's return value and keeps only the events it collected.
 */
#include "interchange/xml_format.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "event_helpers.h"
#include "interchange/csv_format.h"
#include "interchange/schedule_files.h"
#ifndef _WIN32
#include "platform/pipe_watchdog.h"
#endif
#include "support/test_support.h"

namespace tk {
namespace {

// Each line gets its own CRLF, so {"a", "b"} becomes "a\r\nb\r\n" with no text between lines.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

// The writer emits this text up to and including the header row for any schedule, so kHead + kTail
// is its whole output for an empty one.
const std::string kHead = Lines({
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    R"(<?mso-application progid="Excel.Sheet"?>)",
    R"(<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet")",
    R"(  xmlns:o="urn:schemas-microsoft-com:office:office")",
    R"(  xmlns:x="urn:schemas-microsoft-com:office:excel")",
    R"(  xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">)",
    R"( <Styles>)",
    R"(  <Style ss:ID="Default" ss:Name="Normal">)",
    R"(   <Font ss:FontName="Calibri" ss:Size="11"/>)",
    R"(  </Style>)",
    R"(  <Style ss:ID="Header">)",
    R"(   <Font ss:FontName="Calibri" ss:Size="11" ss:Bold="1"/>)",
    R"(   <Interior ss:Color="#D9E1F2" ss:Pattern="Solid"/>)",
    R"(  </Style>)",
    R"( </Styles>)",
    R"( <Worksheet ss:Name="Schedule">)",
    R"(  <Table>)",
    R"(   <Row>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">Day</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">Hour</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">Minute</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">Second</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">DeviceID</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">Description</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">DurationSec</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">BellNumber</Data></Cell>)",
    R"(    <Cell ss:StyleID="Header"><Data ss:Type="String">Enabled</Data></Cell>)",
    R"(   </Row>)",
});

const std::string kTail = Lines({
    R"(  </Table>)",
    R"( </Worksheet>)",
    R"(</Workbook>)",
});

std::vector<BellEvent> Parse(std::string_view bytes) {
  std::vector<BellEvent> events;
  parseScheduleXml(bytes, events);
  return events;
}

// A data row as the writer lays it out, for building documents in the tests.
std::string Row(std::initializer_list<std::string_view> cells) {
  // Every cell is typed String, even numbers, so the documents built here show that the reader
  // does not rely on ss:Type.
  std::string out = "   <Row>\r\n";
  for (std::string_view cell : cells) {
    out += "    <Cell><Data ss:Type=\"String\">";
    out += cell;
    out += "</Data></Cell>\r\n";
  }
  return out + "   </Row>\r\n";
}

TEST(XmlWriter, WritesTheFixedDocumentByteForByte) {
  EXPECT_EQ(formatScheduleXml({}), kHead + kTail);

  // The events are given Friday first. The expected text lists the day-1 row (Monday) first,
  // writes 3000 ms as 3 seconds and false as 0, replaces all five special characters with
  // entities, and writes é as the UTF-8 bytes C3 A9.
  const std::vector<BellEvent> events = {
      MakeEvent(5, 14, 0, 30, u"D2", u"End", 1500, 2, false),
      MakeEvent(1, 7, 5, 0, u"D1", u"<R&D> \"Tom's\" caf\u00E9", 3000, 1),
  };
  const std::string expected =
      kHead +
      Lines({
          R"(   <Row>)",
          R"(    <Cell><Data ss:Type="String">Monday</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">7</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">5</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">0</Data></Cell>)",
          R"(    <Cell><Data ss:Type="String">D1</Data></Cell>)",
          "    <Cell><Data ss:Type=\"String\">&lt;R&amp;D&gt; &quot;Tom&apos;s&quot; "
          "caf\xC3\xA9</Data></Cell>",
          R"(    <Cell><Data ss:Type="Number">3</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">1</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">1</Data></Cell>)",
          R"(   </Row>)",
          R"(   <Row>)",
          R"(    <Cell><Data ss:Type="String">Friday</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">14</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">0</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">30</Data></Cell>)",
          R"(    <Cell><Data ss:Type="String">D2</Data></Cell>)",
          R"(    <Cell><Data ss:Type="String">End</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">2</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">2</Data></Cell>)",
          R"(    <Cell><Data ss:Type="Number">0</Data></Cell>)",
          R"(   </Row>)",
      }) +
      kTail;
  EXPECT_EQ(formatScheduleXml(events), expected);
}

TEST(XmlFile, RoundTripThroughEitherExtension) {
  test::TempDataFolder folder;
  // The description holds a literal "&amp;", which must come back as those five characters. It
  // also holds a character outside the BMP and a CRLF inside a cell, and the device ID has markup
  // characters.
  const std::vector<BellEvent> events = {
      MakeEvent(0, 6, 0, 0, u"<D&1>", u"a 'b' \"c\" &amp; \U0001F514", 4000, 3),
      MakeEvent(6, 23, 59, 59, u"D2", u"line\r\nbreak", 1000, 1, false),
  };
  // The uppercase .XML extension must still choose the XML format, and the file must start with
  // the XML declaration.
  for (const char* name : {"week.xls", "week.XML"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = folder.file(name);
    ASSERT_TRUE(writeScheduleFile(path, events));
    EXPECT_EQ(test::ReadFile(path).substr(0, 5), "<?xml");
    std::vector<BellEvent> read;
    ASSERT_TRUE(readScheduleFile(path, read));
    EXPECT_EQ(read, events);
  }
  std::vector<BellEvent> read;
  // Both a missing file to read and a missing folder to write into must report failure.
  EXPECT_FALSE(readScheduleXml(folder.file("missing.xls"), read));
  EXPECT_FALSE(writeScheduleXml(folder.file("no-such-folder/week.xls"), events));
}

TEST(XmlFile, EmptyScheduleReadsBackAsNothing) {
  test::TempDataFolder folder;
  ASSERT_TRUE(writeScheduleXml(folder.file("empty.xls"), {}));
  std::vector<BellEvent> read;
  EXPECT_TRUE(readScheduleXml(folder.file("empty.xls"), read));
  EXPECT_TRUE(read.empty());
}

TEST(XmlReader, FindsRowsAndCellsByTheirTagsAlone) {
  // No header row: the first row's first cell is a day.
  EXPECT_EQ(Parse(Row({"3", "8", "0", "0", "D1", "x", "1", "1"})),
            (std::vector{MakeEvent(3, 8, 0, 0, u"D1", u"x", 1000, 1)}));
  // A title row with fewer than eight cells is skipped like any short row, and a byte-order mark
  // is dropped.
  EXPECT_EQ(
      Parse("\xEF\xBB\xBF" + Row({"Bells"}) + Row({"Mon", "8", "0", "0", "D1", "x", "1", "1"}) +
            Row({"Tue", "8", "0", "0", "D1", "x", "1"})),
      (std::vector{MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)}));
  // Attributes, other elements and the cell type are not looked at; a row that is
  // never closed ends the search.
  EXPECT_EQ(Parse("<Row ss:Height=\"12\"><Cell ss:Index=\"3\"><Data ss:Type=\"Number\">Sat"
                  "</Data><Data>9</Data><Data>1</Data><Data>2</Data><Data> D9 </Data><Data/>"
                  "</Data><Data>5</Data><Data>7</Data><Data>0</Data></Row><Row><Data>"),
            (std::vector{MakeEvent(6, 9, 1, 2, u"D9", u"", 5000, 7, false)}));
  // The closing tag lacks its '>', so the row never closes and no event is produced.
  EXPECT_TRUE(Parse("<Row><Data>Mon</Data></Row").empty());
  // Text with no Row tag yields no events.
  EXPECT_TRUE(Parse("not a spreadsheet at all").empty());
}

TEST(XmlReader, EmptyDataElementTakesTheTextUpToTheNextEndTag) {
  std::string row = Row({"Mon", "7", "30", "0", "D1", "@", "5", "2", "1"});
  // 31 is the length of the whole element, so the description cell becomes a self-closing Data
  // element.
  row.replace(row.find("<Data ss:Type=\"String\">@</Data>"), 31, "<Data ss:Type=\"String\"/>");
  const std::vector<BellEvent> events = Parse(row);
  ASSERT_EQ(events.size(), 1u);
  // The description swallowed the duration cell, so every later cell moved one column left.
  EXPECT_EQ(events[0].description.substr(0, 7), u"</Cell>");
  // The bell column's "2" becomes 2000 ms, and the enabled column's "1" becomes the bell number.
  // With no ninth cell left, the event stays enabled.
  EXPECT_EQ(events[0].durationMs, 2000);
  EXPECT_EQ(events[0].bellNumber, 1);
  EXPECT_TRUE(events[0].enabled);
}

TEST(XmlReader, CopyResavedBySpreadsheetProgramDropsEmptyCells) {
  // Saved by LibreOffice from our export of: Monday 07:30:00 D1 "Recess" 5 s bell 2, and
  // Tuesday 08:00:00 D2 with an empty description, 4 s, bell 3, disabled. The empty cell is left
  // out, so the Tuesday row has 8 cells: its duration comes from the bell column, its bell
  // number from the enabled column, and it is enabled.
  std::vector<BellEvent> events;
  ASSERT_TRUE(readScheduleXml(FixtureDir() / "resaved_empty_description.xml", events));
  EXPECT_EQ(events, (std::vector{MakeEvent(1, 7, 30, 0, u"D1", u"Recess", 5000, 2),
                                 MakeEvent(2, 8, 0, 0, u"D2", u"4", 3000, 1, true)}));
}

TEST(XmlEscaping, FiveEntitiesEachReplacedOnce) {
  // Only the five characters with named entities are replaced. The tab and the U+0001 control
  // character pass through unchanged.
  EXPECT_EQ(escapeXml(u"<a href='x'>\"&\"</a>\t\u0001"),
            u"&lt;a href=&apos;x&apos;&gt;&quot;&amp;&quot;&lt;/a&gt;\t\u0001");
  // Each entity is decoded once, so "&amp;lt;" gives "&lt;". Numeric references, bare or
  // incomplete ampersands and uppercase names stay as they are. In "&&lt;", only the second
  // ampersand starts an entity.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"&amp;lt;", u"&lt;"},
      {u"&lt;&gt;&amp;&quot;&apos;", u"<>&\"'"},
      {u"&#65;&#x41;", u"&#65;&#x41;"},
      {u"R&D & co", u"R&D & co"},
      {u"&", u"&"},
      {u"&am", u"&am"},
      {u"&&lt;", u"&<"},
      {u"&LT;", u"&LT;"},
  };
  for (const auto& [text, plain] : cases) {
    SCOPED_TRACE(test::Printable(text));
    EXPECT_EQ(unescapeXml(text), plain);
  }
}

TEST(ScheduleFiles, ExtensionChoosesTheFormat) {
  // The extension test ignores case and accepts only .xls and .xml, not .xlsx.
  EXPECT_TRUE(isSpreadsheetPath("week.XLS"));
  EXPECT_TRUE(isSpreadsheetPath("week.xml"));
  EXPECT_FALSE(isSpreadsheetPath("week.csv"));
  EXPECT_FALSE(isSpreadsheetPath("week.xlsx"));
  EXPECT_FALSE(isSpreadsheetPath("week"));

  // A path that already ends in the requested extension, in any case, is kept as is. Otherwise the
  // extension is appended, even after a different one: week.xml with csv gives week.xml.csv.
  // "weekxls" has no dot, so it gets ".xls".
  EXPECT_EQ(withExportExtension("/tmp/week.XLS", u"xls"), "/tmp/week.XLS");
  EXPECT_EQ(withExportExtension("/tmp/week.xml", u"csv"), "/tmp/week.xml.csv");
  EXPECT_EQ(withExportExtension("/tmp/week", u"csv"), "/tmp/week.csv");
  EXPECT_EQ(withExportExtension("/tmp/weekxls", u"xls"), "/tmp/weekxls.xls");

  test::TempDataFolder folder;
  const std::vector<BellEvent> events = {MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)};
  // The last extension decides the format: week.xml.csv is written as CSV, starting with the UTF-8
  // byte-order mark and the "Day" header.
  ASSERT_TRUE(writeScheduleFile(folder.file("week.xml.csv"), events));
  EXPECT_EQ(test::ReadFile(folder.file("week.xml.csv")).substr(0, 6),
            "\xEF\xBB\xBF"
            "Day");
}

#ifndef _WIN32  // named pipes, symbolic links and POSIX modes
TEST(ScheduleFiles, ImportOfANamedPipeFailsAtOnce) {
  for (const char* name : {"week.csv", "week.xls"}) {
    SCOPED_TRACE(name);
    test::TempDataFolder folder;
    const std::filesystem::path pipe = folder.file(name);
    // Opening a FIFO for reading normally blocks until a writer opens it. The import must fail
    // without reading anything instead.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<BellEvent> read;
    bool ok = true;
    ASSERT_TRUE(test::ReturnsWithoutWaitingOn(pipe, [&] { ok = readScheduleFile(pipe, read); }))
        << "the import waited for a writer";
    EXPECT_FALSE(ok);
    EXPECT_TRUE(read.empty());
  }
}
#endif

#ifndef _WIN32  // named pipes, symbolic links and POSIX modes
// The export writes through the link into the file it names, keeps the link, and keeps the
// target's permission bits. Masking with 07777 drops the file-type bits from st_mode.
TEST(ScheduleFiles, ExportOverALinkWritesTheFileItNames) {
  const std::vector<BellEvent> events = {MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)};
  for (const char* name : {"week.csv", "week.xls"}) {
    SCOPED_TRACE(name);
    test::TempDataFolder folder;
    std::filesystem::create_directory(folder.file("shared"));
    const std::filesystem::path target = folder.file("shared") / name;
    test::WriteFile(target, "last term");
    ::chmod(target.c_str(), 0640);
    const std::filesystem::path link = folder.file(name);
    // The link target is relative, so it resolves against the link's own folder.
    std::filesystem::create_symlink(std::filesystem::path("shared") / name, link);

    ASSERT_TRUE(writeScheduleFile(link, events));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadFile(target),
              isSpreadsheetPath(link) ? formatScheduleXml(events) : formatScheduleCsv(events));
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}
#endif

}  // namespace
}  // namespace tk
