/*
 * Exercises the schedule CSV format in both directions: formatScheduleCsv and writeScheduleCsv
 * produce a byte-order mark, a fixed header and one CRLF row per event, sorted by day and time,
 * while parseScheduleCsv and readScheduleCsv append events from bytes or a file, skipping a header
 * line and dropping rows whose day, time or field count is wrong. The field-level helpers
 * splitCsvLine and quoteCsvField are tested on their own at the end. Durations cross the file in
 * whole seconds and descriptions are cut to 50 code units on read, so round trips hold only within
 * those limits.
 */
#include "interchange/csv_format.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "event_helpers.h"
#include "interchange/schedule_text.h"
#include "support/test_support.h"

namespace tk {
namespace {

// UTF-8 byte-order mark that the writer puts first.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kHeader =
    "Day,Hour,Minute,Second,DeviceID,Description,DurationSec,BellNumber,Enabled\r\n";

// Parses into a fresh list, so each check sees only the events of its own input.
std::vector<BellEvent> Parse(std::string_view bytes) {
  std::vector<BellEvent> events;
  parseScheduleCsv(bytes, events);
  return events;
}

TEST(CsvWriter, WritesSortedRowsWithSecondsAndQuotesOnlyTextColumns) {
  const std::vector<BellEvent> events = {
      MakeEvent(2, 8, 0, 0, u"D1", u"Tuesday", 1500, 2),
      MakeEvent(1, 13, 5, 9, u"D1", u"Lunch, end", 1, 1, false),
      MakeEvent(1, 7, 30, 0, u"D,2", u"Say \"hi\"", 0, 3),
      MakeEvent(9, 7, 0, 0, u"", u"", 3000, -4),
      MakeEvent(1, 7, 30, 0, u"D3", u"caf\u00E9", 3000, 1),
  };
  // Rows sort by day, then time, and here the two 7:30 Monday events keep their input order. Day 9
  // has no name and sorts last, durations are whole seconds (1500 ms as 2, 1 ms and 0 ms as 1),
  // bell -4 is kept, and only fields holding a comma or quote are quoted, with inner quotes
  // doubled.
  const std::string expected = kBom + kHeader +
                               "Monday,7,30,0,\"D,2\",\"Say \"\"hi\"\"\",1,3,1\r\n"
                               "Monday,7,30,0,D3,caf\xC3\xA9,3,1,1\r\n"
                               "Monday,13,5,9,D1,\"Lunch, end\",1,1,0\r\n"
                               "Tuesday,8,0,0,D1,Tuesday,2,2,1\r\n"
                               ",7,0,0,,,3,-4,1\r\n";
  EXPECT_EQ(formatScheduleCsv(events), expected);
}

TEST(CsvWriter, EmptyScheduleIsBomAndHeaderAndReadsBackAsNothing) {
  test::TempDataFolder folder;
  const std::filesystem::path path = folder.file("empty.csv");
  ASSERT_TRUE(writeScheduleCsv(path, {}));
  EXPECT_EQ(test::ReadFile(path), kBom + kHeader);
  std::vector<BellEvent> events;
  // Reading a file with no rows still succeeds.
  EXPECT_TRUE(readScheduleCsv(path, events));
  EXPECT_TRUE(events.empty());
}

TEST(CsvWriter, LongRowsAreWrittenWhole) {
  const std::u16string device(300, u'd');
  const std::u16string description(1000, u'x');
  const std::string bytes = formatScheduleCsv({MakeEvent(3, 9, 0, 0, device, description)});
  // Neither field is shortened on write.
  EXPECT_NE(bytes.find(std::string(300, 'd') + "," + std::string(1000, 'x') + ",3,1,1\r\n"),
            std::string::npos);
  const std::vector<BellEvent> back = Parse(bytes);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].deviceId, device);
  // Reading keeps the 300-unit device id but cuts the description to 50 units.
  EXPECT_EQ(back[0].description, std::u16string(50, u'x'));
}

TEST(CsvFile, RoundTripKeepsTextsAndAppendsToTheList) {
  test::TempDataFolder folder;
  const std::filesystem::path path = folder.file("week.csv");
  const std::vector<BellEvent> events = {
      MakeEvent(0, 23, 59, 59, u"Hall \"A\"", u"a,b \"c\" \u00E9\u20AC \U0001F514", 5000, 8),
      MakeEvent(6, 0, 0, 0, u"D1", u"", 1000, 1, false),
  };
  ASSERT_TRUE(writeScheduleCsv(path, events));
  // readScheduleCsv appends after what the list already holds.
  std::vector<BellEvent> read = {MakeEvent(4, 1, 1, 1, u"kept", u"")};
  ASSERT_TRUE(readScheduleCsv(path, read));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].deviceId, u"kept");
  EXPECT_EQ(read[1], events[0]);
  EXPECT_EQ(read[2], events[1]);
}

TEST(CsvFile, FailuresAreReported) {
  test::TempDataFolder folder;
  std::vector<BellEvent> events;
  EXPECT_FALSE(readScheduleCsv(folder.file("missing.csv"), events));
  // A folder path cannot be read as a file.
  EXPECT_FALSE(readScheduleCsv(folder.path(), events));
  // A write that cannot complete leaves nothing behind, not even a temporary file.
  std::filesystem::create_directory(folder.file("taken.csv"));
  EXPECT_FALSE(writeScheduleCsv(folder.file("taken.csv"), {MakeEvent(1, 8, 0, 0, u"D1", u"")}));
  EXPECT_FALSE(writeScheduleCsv(folder.file("no-such-folder/x.csv"), {}));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++entries;
  }
  // Only the taken.csv folder is left.
  EXPECT_EQ(entries, 1u);
}

TEST(CsvFile, OverwritesAnEarlierExport) {
  test::TempDataFolder folder;
  const std::filesystem::path path = folder.file("week.csv");
  test::WriteFile(path, std::string(10000, 'z'));
  // The longer earlier file is replaced whole, with none of its tail left.
  ASSERT_TRUE(writeScheduleCsv(path, {}));
  EXPECT_EQ(test::ReadFile(path), kBom + kHeader);
}

// One data line after a header; the expected event, or nothing when the line is dropped.
TEST(CsvReader, RowRules) {
  // nullopt means the row is dropped. Days are matched ignoring case in several spellings (Mon,
  // Thurs, lundi, SAM) and as digits, while 7, Mo and Mond are not days; spaces around fields are
  // trimmed, and 7h reads as hour 7.
  struct Case {
    std::string line;
    std::optional<BellEvent> expected;
  };
  // 4294967304 is 2^32 + 8 and would read as hour 8 if wrapped, so it must be refused. Durations
  // of 0, below 0, non-numeric or too big for 32 bits (3000000000) fall back to 1000 ms, and bells
  // to 1; 2147483 s is the largest count whose 2147483000 ms stays under 2^31 - 1, and 99999999 is
  // capped to it. Only a 0 in the ninth field disables.
  const Case cases[] = {
      {"Mon,7,30,0,D1,Recess,5,1", MakeEvent(1, 7, 30, 0, u"D1", u"Recess", 5000, 1)},
      {" Thurs , 7 , 30 , 0 , D1 , Recess , 5 , 2 , 0 ",
       MakeEvent(4, 7, 30, 0, u"D1", u"Recess", 5000, 2, false)},
      {"lundi,7h,0,0,D1,,2,1", MakeEvent(1, 7, 0, 0, u"D1", u"", 2000, 1)},
      {"SAM,0,0,0,,,1,1,1", MakeEvent(6, 0, 0, 0, u"", u"", 1000, 1)},
      {"3,23,59,59,D1,x,1,1", MakeEvent(3, 23, 59, 59, u"D1", u"x", 1000, 1)},
      // Day, time and field count decide whether the row exists at all.
      {"7,8,0,0,D1,x,1,1", std::nullopt},
      {"Mo,8,0,0,D1,x,1,1", std::nullopt},
      {"Mond,8,0,0,D1,x,1,1", std::nullopt},
      {",8,0,0,D1,x,1,1", std::nullopt},
      {"Mon,24,0,0,D1,x,1,1", std::nullopt},
      {"Mon,-1,0,0,D1,x,1,1", std::nullopt},
      {"Mon,8,60,0,D1,x,1,1", std::nullopt},
      {"Mon,8,0,x,D1,x,1,1", std::nullopt},
      {"Mon,8,0,,D1,x,1,1", std::nullopt},
      {"Mon,8,0,0,D1,x,1", std::nullopt},
      {"Mon,4294967304,0,0,D1,x,1,1", std::nullopt},
      // Duration, bell and enabled fall back instead of dropping the row.
      {"Mon,8,0,0,D1,x,0,0", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)},
      {"Mon,8,0,0,D1,x,-5,-2", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)},
      {"Mon,8,0,0,D1,x,abc,bell", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)},
      {"Mon,8,0,0,D1,x,3000000000,1", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1)},
      // The longest ring whose milliseconds still fit 32 bits, and anything above it.
      {"Mon,8,0,0,D1,x,2147483,1", MakeEvent(1, 8, 0, 0, u"D1", u"x", 2147483000, 1)},
      {"Mon,8,0,0,D1,x,99999999,1", MakeEvent(1, 8, 0, 0, u"D1", u"x", 2147483000, 1)},
      {"Mon,8,0,0,D1,x,1,1,2", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1, true)},
      {"Mon,8,0,0,D1,x,1,1,yes", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1, true)},
      {"Mon,8,0,0,D1,x,1,1,", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1, true)},
      {"Mon,8,0,0,D1,x,1,1,0,extra,fields", MakeEvent(1, 8, 0, 0, u"D1", u"x", 1000, 1, false)},
      // Quoting: a quoted stretch may start mid-field and protects commas.
      {"Mon,8,0,0,\"D,1\",say \"\"hi\"\" \"a,b\",1,1",
       MakeEvent(1, 8, 0, 0, u"D,1", u"say hi a,b", 1000, 1)},
      {"Mon,8,0,0,D1,\"open,1,1", std::nullopt},
      {"Mon,8,0,0,D1," + std::string(60, 'y') + ",1,1",
       MakeEvent(1, 8, 0, 0, u"D1", std::u16string(50, u'y'), 1000, 1)},
  };
  // An unclosed quote runs to the line end and leaves too few fields, and a 60-unit description is
  // cut to 50.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The header before each line means the case is always read as data.
    const std::vector<BellEvent> events = Parse(kHeader + c.line + "\r\n");
    if (c.expected) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], *c.expected);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

TEST(CsvReader, DescriptionCutNeverSplitsASurrogatePair) {
  // With no header the line is still data, because its first field is a day. The six bytes after
  // the 49 letters form the surrogate pair of the test's name; keeping 50 units would keep only
  // its first half, so both are cut and 49 remain.
  const std::string line = "Mon,8,0,0,D1," + std::string(49, 'a') + "\xED\xA0\xBD\xED\xB4\x94,1,1";
  const std::vector<BellEvent> events = Parse(line);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].description, std::u16string(49, u'a'));
}

TEST(CsvReader, LineEndsAndByteOrderMarkDoNotMatter) {
  const std::vector<BellEvent> expected = {MakeEvent(1, 7, 0, 0, u"D1", u"a", 1000, 1),
                                           MakeEvent(2, 8, 0, 0, u"D2", u"b", 2000, 2)};
  const std::string rows[] = {"Mon,7,0,0,D1,a,1,1", "Tue,8,0,0,D2,b,2,2"};
  // CRLF, LF alone, CR alone, no final line end, and blank or whitespace-only lines all give the
  // same two events, and Day,Hour or Day alone pass as headers.
  const std::string files[] = {
      kBom + kHeader + rows[0] + "\r\n" + rows[1] + "\r\n",
      kHeader + rows[0] + "\r\n" + rows[1] + "\r\n",
      "Day,Hour\n" + rows[0] + "\n" + rows[1],
      "Day,Hour\r" + rows[0] + "\r" + rows[1] + "\r",
      kBom + "Day\r\n\r\n" + rows[0] + "\n\r\n  \t \r" + rows[1],
  };
  for (const std::string& file : files) {
    // decodeUtf8 and Printable make the file legible in the failure trace.
    SCOPED_TRACE(test::Printable(decodeUtf8(file)));
    EXPECT_EQ(Parse(file), expected);
  }
}

TEST(CsvReader, HeaderIsRecognisedByItsFirstFieldAlone) {
  // No header: the first line is an event.
  EXPECT_EQ(Parse("Mon,7,30,0,D1,Recess,5,1\r\nTue,7,30,0,D1,Recess,5,1\r\n").size(), 2u);
  // The BOM is removed before the first field is judged, so 2 reads as a day and the line is data.
  EXPECT_EQ(Parse(kBom + "2,7,30,0,D1,Recess,5,1\r\n").size(), 1u);
  // Anything whose first field is not a day is taken for a header and never read.
  EXPECT_EQ(Parse("Wochentag,7,30,0,D1,Recess,5,1\r\nMon,7,30,0,D1,Recess,5,1\r\n").size(), 1u);
  // A blank first line is taken for the header, so the event on line two is still read.
  EXPECT_EQ(Parse("\r\nMon,7,30,0,D1,Recess,5,1\r\n").size(), 1u);
  EXPECT_TRUE(Parse("").empty());
  EXPECT_TRUE(Parse(kBom).empty());
}

TEST(CsvReader, LineBreakInsideQuotesCutsTheRowInTwo) {
  // Lines are cut before quotes are looked at; each half is judged on its own.
  const std::vector<BellEvent> events =
      Parse(kHeader + "Mon,7,0,0,D1,\"two\nTue,8,0,0,D2,lines,1,1\"\r\n");
  // The first half has only six fields and is dropped; in the second half the stray quote opens a
  // stretch that runs to the line end and adds nothing to lines.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], MakeEvent(2, 8, 0, 0, u"D2", u"lines", 1000, 1));
}

TEST(CsvQuoting, QuotesOnlyWhenNeeded) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u""},
      {u"plain text", u"plain text"},
      {u"a,b", u"\"a,b\""},
      {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u"a\rb", u"\"a\rb\""},
      {u"a\nb", u"\"a\nb\""},
      {u"\"", u"\"\"\"\""},
  };
  for (const auto& [text, field] : cases) {
    SCOPED_TRACE(test::Printable(text));
    // Quoting happens for commas, quotes, CR and LF, and splitting the quoted field gives back
    // exactly the original text.
    EXPECT_EQ(quoteCsvField(text), field);
    EXPECT_EQ(splitCsvLine(field), std::vector<std::u16string>{text});
  }
}

TEST(CsvQuoting, SplitsLines) {
  // Fields are not trimmed here; a lone pair of quotes gives an empty field, and a doubled quote
  // inside a stretch yields one quote.
  const std::pair<std::u16string, std::vector<std::u16string>> cases[] = {
      {u"", {u""}},
      {u",,", {u"", u"", u""}},
      {u"a,", {u"a", u""}},
      {u" a , b ", {u" a ", u" b "}},
      {u"x\"y,z\"w,v", {u"xy,zw", u"v"}},
      {u"\"open, to the end", {u"open, to the end"}},
      {u"\"\"", {u""}},
      {u"\"a\"\"\",b", {u"a\"", u"b"}},
  };
  for (const auto& [line, fields] : cases) {
    SCOPED_TRACE(test::Printable(line));
    EXPECT_EQ(splitCsvLine(line), fields);
  }
}

}  // namespace
}  // namespace tk
