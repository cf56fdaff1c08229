/*
 * Tests the text helpers used by schedule import and export: reading integers and day names,
 * trimming white space, converting between UTF-16 and UTF-8, taking file extensions and splitting
 * lines. Most tests run a table of inputs, and each case is traced by its printable form so that a
 * failure names the case.
 */
#include "interchange/schedule_text.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/test_support.h"

namespace tk {
namespace {

// Builds a byte string from values written as numbers, each narrowed to char, so expected
// encodings read as byte values.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// Leading spaces and tabs are skipped, one sign is allowed, and digits are read up to the first
// other character: "7h" gives 7 and "1.5" gives 1. No digit, a second sign or a value outside
// int32 gives nullopt.
TEST(ReadInteger, ReadsLeadingNumberAndRejectsTheRest) {
  struct Case {
    std::u16string text;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {u"7", 7},
      {u"-3", -3},
      {u"+4", 4},
      {u"7h", 7},
      {u"1.5", 1},
      {u" \t12", 12},
      {u"0042", 42},
      {u"2147483647", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"2147483648", std::nullopt},
      {u"-2147483649", std::nullopt},
      {u"99999999999999999999999", std::nullopt},
      {u"", std::nullopt},
      {u"abc", std::nullopt},
      {u"-", std::nullopt},
      {u"+-1", std::nullopt},
      {u"h7", std::nullopt},
      {u"\uFF17", std::nullopt},  // a full-width digit is not a digit here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Printable(c.text));
    EXPECT_EQ(readInteger(c.text), c.expected);
  }
}

// Names compare without regard to case, in English or French, written in full or cut to three
// letters; "Thurs" and "Tues" are also accepted. Sunday is 0. Digits 0 to 6 may carry leading
// zeros. Anything else gives -1, including a leading space, a trailing dot, "Mond" and "7".
TEST(ParseDayName, AcceptsTheThirtyNamesAndDigitsZeroToSix) {
  struct Case {
    std::u16string text;
    int32_t day;
  };
  const Case cases[] = {
      {u"lundi", 1},    {u"SAM", 6},          {u"Thurs", 4}, {u"3", 3},     {u"0", 0},
      {u"06", 6},       {u"Sunday", 0},       {u"dim", 0},   {u"TUES", 2},  {u"mar", 2},
      {u"Mercredi", 3}, {u"jeu", 4},          {u"vEn", 5},   {u"fri", 5},   {u"Samedi", 6},
      {u"7", -1},       {u"Mo", -1},          {u"Mond", -1}, {u"", -1},     {u" Mon", -1},
      {u"-1", -1},      {u"99999999999", -1}, {u"Day", -1},  {u"mon.", -1}, {u"1a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Printable(c.text));
    EXPECT_EQ(parseDayName(c.text), c.day);
  }
}

TEST(TrimSpaces, RemovesWideWhiteSpaceAtBothEndsOnly) {
  // U+3000 and U+2003 count as white space alongside the ASCII ones, while the space inside the
  // text is kept.
  EXPECT_EQ(trimSpaces(u" \t\r\n\v\f\u3000a b\u2003\n"), u"a b");
  // A no-break space is not white space for the C library's test.
  EXPECT_EQ(trimSpaces(u"\u00A0x\u00A0"), u"\u00A0x\u00A0");
  EXPECT_EQ(trimSpaces(u" \t "), u"");
}

TEST(Utf8, EncodesEveryUnitOnItsOwn) {
  EXPECT_EQ(encodeUtf8(u"A\u00E9\u20AC"), Bytes({0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}));
  // A character beyond U+FFFF is written as other programs expect it (four bytes) and comes back
  // as the same pair; the six-byte form of older exports still reads back too. A lone surrogate
  // keeps its three bytes.
  const std::u16string bell = u"\U0001F514";
  const std::string encoded = encodeUtf8(bell);
  EXPECT_EQ(encoded, Bytes({0xF0, 0x9F, 0x94, 0x94}));
  EXPECT_EQ(decodeUtf8(encoded), bell);
  EXPECT_EQ(decodeUtf8(Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB4, 0x94})), bell);
  const std::u16string lone{u'a', 0xD83D, u'b'};
  EXPECT_EQ(encodeUtf8(lone), Bytes({0x61, 0xED, 0xA0, 0xBD, 0x62}));
  EXPECT_EQ(decodeUtf8(encodeUtf8(lone)), lone);
  // A NUL unit encodes to one zero byte instead of ending the text.
  EXPECT_EQ(encodeUtf8(std::u16string(1, u'\0')), std::string(1, '\0'));
}

// The cut-short cases emit the bits gathered so far. For F0 9F 41, the lead F0 adds nothing and 9F
// adds 0x1F; 41 is no continuation, so it reads as A. E2 82 gives (0x02 << 6) | 0x02 = 0x82.
// Latin-1 é (E9) starts a three-byte form holding 0x09, a tab, and the exclamation mark is then
// read on its own.
TEST(Utf8, DecodesAnyBytesWithoutFailing) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {"two- and three-byte forms", Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC}), u"\u00E9\u20AC"},
      {"four-byte form gives its surrogate pair", Bytes({0x61, 0xF0, 0x9F, 0x94, 0x94, 0x62}),
       u"a\U0001F514b"},
      {"beyond U+10FFFF is dropped", Bytes({0x61, 0xF7, 0xBF, 0xBF, 0xBF, 0x62}), u"ab"},
      {"four-byte form cut short", Bytes({0xF0, 0x9F, 0x41}), u"\u001FA"},
      {"stray continuation and F8..FF skipped", Bytes({0x80, 0x61, 0xFF, 0xF8, 0x62}), u"ab"},
      {"cut short: the next byte is not consumed", Bytes({0xC3, 0x41}), u"\u0003A"},
      {"cut short by the end", Bytes({0xE2, 0x82}), u"\u0082"},
      {"overlong form kept", Bytes({0xC0, 0xAF}), u"/"},
      {"Latin-1 text reads as what the rules give", Bytes({0x63, 0x61, 0x66, 0xE9, 0x21}),
       u"caf\t!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodeUtf8(c.bytes), c.text);
  }
}

// The extension runs from the last dot, lower-cased, even when that dot sits inside a folder name.
// No dot gives empty text, and a final dot gives ".".
TEST(FileExtension, TakesTheTextFromTheLastDotLowerCased) {
  EXPECT_EQ(fileExtension("week.XLS"), u".xls");
  EXPECT_EQ(fileExtension("/home/op/Bells.Schedule.Csv"), u".csv");
  EXPECT_EQ(fileExtension("/home/op/schedule"), u"");
  EXPECT_EQ(fileExtension("/home/op.d/schedule"), u".d/schedule");
  EXPECT_EQ(fileExtension("archive."), u".");
}

// CR, LF and CR LF each end one line, so "\r\r\n" ends "a" and then ends an empty line. A break at
// the very end adds no empty line, and empty text gives no lines.
TEST(SplitTextLines, EveryBreakEndsALine) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string_view> lines;
  };
  const Case cases[] = {
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}},
      {u"a\n\nb\n", {u"a", u"", u"b"}},
      {u"a\r\r\nb", {u"a", u"", u"b"}},
      {u"a\n\rb", {u"a", u"", u"b"}},
      {u"\r\n", {u""}},
      {u"", {}},
      {u"  ", {u"  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Printable(c.text));
    EXPECT_EQ(splitTextLines(c.text), c.lines);
  }
}

}  // namespace
}  // namespace tk
