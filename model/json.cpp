/*
 * Reads UTF-16 JSON text into a JsonValue tree with a recursive-descent Parser, and offers member
 * lookups with fallbacks and small writers for building JSON text. The parser keeps one position
 * and one ok_ flag: the first error clears the flag, and each routine checks it and returns what
 * it has built so far, so a failed result may hold a partial tree. Nesting of arrays and objects
 * is capped at kJsonMaxDepth. Numbers become whole 64-bit integers, and fractions are dropped.
 */
#include "model/json.h"

#include <limits>

#include "model/text.h"

namespace tk {
namespace {

// Only these four characters count as white space between tokens; any other character there fails
// the parse.
bool IsJsonSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The value of a \u escape's four characters, read the way the C library's unsigned base-16
// conversion reads them (leading white space, a sign and a 0x prefix are accepted; reading stops
// at the first other character; a minus negates), kept to one UTF-16 code unit. Files written
// by earlier versions may rely on these readings, so they are reproduced, not tightened.
char16_t ReadEscapeHex(std::u16string_view four) {
  size_t i = 0;
  while (i < four.size() && IsWideSpace(four[i])) ++i;
  bool negative = false;
  if (i < four.size() && (four[i] == u'+' || four[i] == u'-')) {
    negative = four[i] == u'-';
    ++i;
  }
  // The 0x prefix is skipped only when a hex digit follows it: "0x1f" gives 0x1F, while in "0xzz"
  // the 0 is read and reading stops at the x.
  if (i + 2 < four.size() && four[i] == u'0' && (four[i + 1] == u'x' || four[i + 1] == u'X') &&
      HexDigitValue(four[i + 2]) >= 0) {
    i += 2;
  }
  uint64_t value = 0;
  bool any = false;
  for (; i < four.size() && HexDigitValue(four[i]) >= 0; ++i) {
    value = value * 16 + static_cast<uint64_t>(HexDigitValue(four[i]));
    any = true;
  }
  // No digits at all, as in "zzzz", yields code unit 0; the caller still consumes all four
  // characters.
  if (!any) return 0;
  // Negation wraps modulo 2^64 and only the low 16 bits are kept, so "-001" gives 0xFFFF.
  if (negative) value = 0 - value;
  return static_cast<char16_t>(value & 0xFFFF);
}

class Parser {
 public:
  explicit Parser(std::u16string_view text) : text_(text) {}

  // Only one value is read; whatever text follows it is not examined.
  JsonParseResult Run() {
    JsonParseResult result;
    result.root = ParseValue();
    result.ok = ok_;
    return result;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char16_t Peek() const { return text_[pos_]; }
  void SkipSpace() {
    while (!AtEnd() && IsJsonSpace(Peek())) ++pos_;
  }
  void Fail() { ok_ = false; }

  JsonValue ParseValue() {
    SkipSpace();
    if (AtEnd()) {
      Fail();
      return {};
    }
    const char16_t c = Peek();
    if (c == u'"') return ParseString();
    if (c == u'-' || IsDigit(c)) return ParseNumber();
    if (c == u'[' || c == u'{') {
      // Depth counts open arrays and objects only; once kJsonMaxDepth are open, one more fails
      // instead of recursing further.
      if (depth_ >= kJsonMaxDepth) {
        Fail();
        return {};
      }
      ++depth_;
      JsonValue v = c == u'[' ? ParseArray() : ParseObject();
      --depth_;
      return v;
    }
    if (c == u't' || c == u'f') return ParseBool();
    if (c == u'n') return ParseNull();
    Fail();
    return {};
  }

  JsonValue ParseObject() {
    JsonValue v;
    v.kind = JsonKind::Object;
    SkipSpace();
    if (AtEnd() || Peek() != u'{') {
      Fail();
      return v;
    }
    ++pos_;
    SkipSpace();
    if (!AtEnd() && Peek() == u'}') {
      ++pos_;
      return v;
    }
    for (;;) {
      SkipSpace();
      if (AtEnd() || Peek() != u'"') {
        Fail();
        return v;
      }
      // Keys are read by ParseString, so escapes in keys are decoded as well.
      JsonValue key = ParseString();
      if (!ok_) return v;
      SkipSpace();
      if (AtEnd() || Peek() != u':') {
        Fail();
        return v;
      }
      ++pos_;
      JsonValue value = ParseValue();
      // The member is stored even when its value failed, so a failed result keeps the partial
      // member. Duplicate keys are all kept, and FindMember returns the first.
      v.members.push_back(JsonMember{std::move(key.string), std::move(value)});
      if (!ok_) return v;
      SkipSpace();
      if (AtEnd()) {
        Fail();
        return v;
      }
      const char16_t c = Peek();
      ++pos_;
      // After a comma the loop requires a quoted key, so a trailing comma, as in {"a":1,}, fails.
      if (c == u',') continue;
      if (c == u'}') return v;
      Fail();
      return v;
    }
  }

  JsonValue ParseArray() {
    JsonValue v;
    v.kind = JsonKind::Array;
    ++pos_;  // '['
    SkipSpace();
    if (!AtEnd() && Peek() == u']') {
      ++pos_;
      return v;
    }
    for (;;) {
      // A trailing comma fails here too, because ParseValue rejects the closing ']'.
      v.items.push_back(ParseValue());
      if (!ok_) return v;
      SkipSpace();
      if (AtEnd()) {
        Fail();
        return v;
      }
      const char16_t c = Peek();
      ++pos_;
      if (c == u',') continue;
      if (c == u']') return v;
      Fail();
      return v;
    }
  }

  JsonValue ParseString() {
    JsonValue v;
    v.kind = JsonKind::String;
    SkipSpace();
    if (AtEnd() || Peek() != u'"') {
      Fail();
      return v;
    }
    ++pos_;
    std::u16string& s = v.string;
    while (!AtEnd()) {
      const char16_t c = text_[pos_++];
      if (c == u'"') return v;
      // Characters other than quote and backslash, raw control characters included, are copied
      // unchanged.
      if (c != u'\\') {
        s.push_back(c);
        continue;
      }
      if (AtEnd()) {  // a trailing backslash is kept as a plain character
        s.push_back(c);
        break;
      }
      const char16_t e = text_[pos_++];
      switch (e) {
        case u'b': s.push_back(u'\b'); break;
        case u'f': s.push_back(u'\f'); break;
        case u'n': s.push_back(u'\n'); break;
        case u'r': s.push_back(u'\r'); break;
        case u't': s.push_back(u'\t'); break;
        case u'u':
          if (text_.size() - pos_ < 4) {
            Fail();
            return v;
          }
          s.push_back(ReadEscapeHex(text_.substr(pos_, 4)));
          pos_ += 4;
          break;
        default:  // \" \/ \\ and any other character stand for themselves
          s.push_back(e);
          break;
      }
    }
    Fail();  // end of text before the closing quote
    return v;
  }

  JsonValue ParseNumber() {
    JsonValue v;
    v.kind = JsonKind::Number;
    bool negative = false;
    // A lone "-" with no digits reads as 0, and leading zeros are accepted, so 007 gives 7.
    if (Peek() == u'-') {
      negative = true;
      ++pos_;
    }
    // Saturating accumulation, as the C library's signed 64-bit conversion does.
    constexpr uint64_t kMaxMagnitude = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A negative number may reach one more than the positive maximum, so -9223372036854775808 is
    // read exactly.
    const uint64_t limit = negative ? kMaxMagnitude + 1 : kMaxMagnitude;
    uint64_t magnitude = 0;
    bool saturated = false;
    while (!AtEnd() && IsDigit(Peek())) {
      const uint64_t digit = Peek() - u'0';
      if (!saturated) {
        // The check stops before magnitude * 10 + digit would pass the limit; later digits are
        // consumed but ignored, so 99999999999999999999 reads as 9223372036854775807.
        if (magnitude > (limit - digit) / 10) {
          saturated = true;
          magnitude = limit;
        } else {
          magnitude = magnitude * 10 + digit;
        }
      }
      ++pos_;
    }
    // The fraction is skipped, which truncates toward zero: 2.9 gives 2 and -2.9 gives -2. An
    // exponent is not consumed, so in 1e5 the "e5" is left unread.
    if (!AtEnd() && Peek() == u'.') {
      ++pos_;
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    if (negative) {
      v.number = magnitude == kMaxMagnitude + 1 ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    } else {
      v.number = static_cast<int64_t>(magnitude);
    }
    return v;
  }

  JsonValue ParseBool() {
    JsonValue v;
    v.kind = JsonKind::Bool;
    const std::u16string_view rest = text_.substr(pos_);
    // Only the prefix is matched; whatever follows true or false is left to the caller's separator
    // check.
    if (rest.substr(0, 4) == u"true") {
      v.boolean = true;
      pos_ += 4;
    } else if (rest.substr(0, 5) == u"false") {
      pos_ += 5;
    } else {
      Fail();
    }
    return v;
  }

  JsonValue ParseNull() {
    if (text_.substr(pos_, 4) == u"null") {
      pos_ += 4;
    } else {
      Fail();
    }
    return {};
  }

  std::u16string_view text_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool ok_ = true;
};

}  // namespace

JsonParseResult ParseJson(std::u16string_view text) { return Parser(text).Run(); }

// A linear search in which the first member with an exactly equal key wins, letter case included.
const JsonValue* FindMember(const JsonValue& value, std::u16string_view key) {
  if (value.kind != JsonKind::Object) return nullptr;
  for (const JsonMember& m : value.members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

std::u16string GetString(const JsonValue& object, std::u16string_view key,
                         std::u16string_view fallback) {
  const JsonValue* v = FindMember(object, key);
  return v && v->kind == JsonKind::String ? v->string : std::u16string(fallback);
}

// A member of the wrong kind counts as missing: "port": "80" read with GetInt gives the fallback.
int64_t GetInt(const JsonValue& object, std::u16string_view key, int64_t fallback) {
  const JsonValue* v = FindMember(object, key);
  return v && v->kind == JsonKind::Number ? v->number : fallback;
}

bool GetBool(const JsonValue& object, std::u16string_view key, bool fallback) {
  const JsonValue* v = FindMember(object, key);
  return v && v->kind == JsonKind::Bool ? v->boolean : fallback;
}

void AppendIndent(std::u16string& out, int level) {
  // Two spaces per level; a level of zero or below adds nothing.
  if (level > 0) out.append(static_cast<size_t>(level) * 2, u' ');
}

// The name is written without escaping; every caller here passes a plain literal.
void AppendKey(std::u16string& out, std::u16string_view name) {
  out += u'"';
  out += name;
  out += u"\": ";
}

void AppendJsonString(std::u16string& out, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  out += u'"';
  for (const char16_t c : text) {
    switch (c) {
      case u'\b': out += u"\\b"; break;
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\f': out += u"\\f"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      default:
        if (c < 0x20) {
          out += u"\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += u'"';
}

void AppendJsonNumber(std::u16string& out, int64_t value) { AppendDecimal(out, value); }

void AppendJsonBool(std::u16string& out, bool value) { out += value ? u"true" : u"false"; }

}  // namespace tk
