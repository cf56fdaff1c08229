#include <gtest/gtest.h>

#include "model/text.h"

namespace tk {
namespace {

TEST(Text, Utf8RoundTripAndReplacement) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F514z";
  EXPECT_EQ(Utf16ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x94z");
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // Unpaired surrogates cannot be stored: they become U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b', 0xDC00}),
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},              // truncated at the end
      {"\xC3(", u"\uFFFD("},              // the bad byte starts the next character
      {"\xC0\xAF", u"\uFFFD\uFFFD"},      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Text, WideSpaceTrim) {
  EXPECT_EQ(TrimWideSpace(u" \t\r\n\v\f\u3000x y\u2003 "), u"x y");
  EXPECT_EQ(TrimWideSpace(u"\u00a0x"), u"\u00a0x");  // a no-break space is not white space
  EXPECT_EQ(TrimWideSpace(u"   "), u"");
}

}  // namespace
}  // namespace tk
