#include <gtest/gtest.h>

#include <limits>

#include "model/json.h"
#include "support/test_support.h"

namespace tk {
namespace {

TEST(Json, AcceptsAndRejects) {
  const struct {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"{}", true},
      {u" { \t\r\n } ", true},
      {u"[]", true},
      {u"[ ]", true},
      {u"{\"a\": 1,}", false},          // a key is required after a comma
      {u"[1, 2,]", false},
      {u"{\"a\": 1} trailing ]]] junk", true},  // nothing after the root is examined
      {u"", false},
      {u" \t\r\n", false},
      {u"{\"a\": 1e3}", false},          // no exponents
      {u"{\"a\": +1}", false},           // a plus sign does not start a number
      {u"{\"a\": tru}", false},
      {u"{\"a\": truex}", false},        // judged by the enclosing object, on the letter
      {u"{\"a\": null}", true},
      {u"{\"a\": nul}", false},
      {u"{\"a\" 1}", false},
      {u"{a: 1}", false},
      {u"{\"a\": \"unterminated}", false},
      {u"{\"a\": \"\\u12\"}", false},    // fewer than four characters after \u
      {u"\"text\"", true},
      {u"-", true},                       // a minus sign alone is 0
      {u"{\"a\": [1, {\"b\": [true, false, null]}]}", true},
      {u"\u00a0{}", false},               // only tab, LF, CR and space are white space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseJson(c.text).ok, c.ok) << test::Printable(c.text);
  }
}

TEST(Json, EmptyTextGivesNull) {
  const auto r = ParseJson(u"  ");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.root.kind, JsonKind::Null);
}

TEST(Json, Numbers) {
  const struct {
    const char16_t* text;
    int64_t value;
  } cases[] = {
      {u"12.75", 12},
      {u"-0.5", 0},
      {u"007", 7},
      {u"-2.9", -2},
      {u"99999999999999999999", std::numeric_limits<int64_t>::max()},
      {u"-99999999999999999999", std::numeric_limits<int64_t>::min()},
      {u"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {u"-", 0},
      {u"5.", 5},
  };
  for (const auto& c : cases) {
    const auto r = ParseJson(c.text);
    EXPECT_TRUE(r.ok) << test::Printable(c.text);
    EXPECT_EQ(r.root.kind, JsonKind::Number);
    EXPECT_EQ(r.root.number, c.value) << test::Printable(c.text);
  }
}

TEST(Json, StringEscapes) {
  const struct {
    const char16_t* text;
    std::u16string value;
  } cases[] = {
      {u"\"\\u00e9\\q\"", u"\u00e9q"},             // unknown escape keeps the character
      {u"\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"", u"\"/\\\b\f\n\r\t"},
      {u"\"raw\ttab\nline\"", u"raw\ttab\nline"},  // raw control characters are kept
      {u"\"\\ud83d\\udd14\"", u"\U0001F514"},      // a pair written as two escapes
      {u"\"\\u0041BC\"", u"ABC"},
      {u"\"\\u12zz\"", u"\u0012"},  // reading stops at a non-digit; all four are used
      {u"\"\\u0x1F\"", u"\u001f"},                 // the C conversion accepts a 0x prefix
      {u"\"\\u-001\"", u"\uffff"},                 // ... and a sign
      {u"\"\\uzzzz\"", std::u16string(1, u'\0')},
  };
  for (const auto& c : cases) {
    const auto r = ParseJson(c.text);
    EXPECT_TRUE(r.ok) << test::Printable(c.text);
    EXPECT_EQ(r.root.string, c.value) << test::Printable(c.text);
  }
  // A backslash that ends the text is kept, but the string is still unterminated.
  EXPECT_FALSE(ParseJson(u"\"abc\\").ok);
}

TEST(Json, DuplicateKeysAreKeptAndTheFirstWins) {
  const auto r = ParseJson(u"{\"id\": 1, \"id\": 2}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.root.members.size(), 2u);
  EXPECT_EQ(GetInt(r.root, u"id", 0), 1);
}

TEST(Json, GettersTreatOtherKindsAsMissing) {
  const auto r = ParseJson(u"{\"n\": \"5\", \"b\": 1, \"s\": 5, \"ok\": false, \"x\": 3}");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(GetInt(r.root, u"n", 42), 42);
  EXPECT_EQ(GetBool(r.root, u"b", true), true);
  EXPECT_EQ(GetString(r.root, u"s", u"d"), u"d");
  EXPECT_EQ(GetBool(r.root, u"ok", true), false);
  EXPECT_EQ(GetInt(r.root, u"x", 0), 3);
  EXPECT_EQ(GetInt(r.root, u"X", 9), 9);  // keys compare exactly
  EXPECT_EQ(FindMember(ParseJson(u"[1]").root, u"x"), nullptr);
}

TEST(Json, NestingBeyondTheLimitFailsWithoutCrashing) {
  const auto nested = [](int depth) {
    return std::u16string(static_cast<size_t>(depth), u'[') +
           std::u16string(static_cast<size_t>(depth), u']');
  };
  EXPECT_TRUE(ParseJson(nested(kJsonMaxDepth)).ok);
  EXPECT_FALSE(ParseJson(nested(kJsonMaxDepth + 1)).ok);
  EXPECT_FALSE(ParseJson(std::u16string(1'000'000, u'{')).ok);
}

TEST(Json, WriterPrimitives) {
  std::u16string out;
  AppendJsonString(out, u"\t\"\u0001\u00e9/\u007f\\\u001f");
  EXPECT_EQ(out, u"\"\\t\\\"\\u0001\u00e9/\u007f\\\\\\u001F\"");

  out.clear();
  AppendIndent(out, 2);
  AppendKey(out, u"durationMs");
  AppendJsonNumber(out, -3000);
  out += u',';
  AppendJsonBool(out, true);
  AppendJsonBool(out, false);
  EXPECT_EQ(out, u"    \"durationMs\": -3000,truefalse");
}

TEST(Json, WrittenStringsReadBack) {
  std::u16string text;
  text.push_back(0xD800);  // a lone surrogate survives inside the UTF-16 text
  for (char16_t c = 0; c < 0x80; ++c) text.push_back(c);
  std::u16string json;
  AppendJsonString(json, text);
  const auto r = ParseJson(json);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.root.string, text);
}

}  // namespace
}  // namespace tk
