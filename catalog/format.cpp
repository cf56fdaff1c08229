/*
 * Implements the two fillers declared in format.h. FormatMessage walks a printf-style format,
 * copying characters and handing each %s/%d/%u with the next argument to AppendArg. AppendArg
 * picks AppendSigned or AppendDecimal from the argument's kind and the conversion letter.
 * SubstituteArgs replaces %1..%9 in a single pass. No state is kept between calls.
 */
#include "catalog/format.h"

#include <cstddef>
#include <cstdint>

namespace tk {
namespace {

// Digits are stored least significant first and then pushed in reverse. The 20 slots fit the 20
// digits of UINT64_MAX, and the do-while makes zero print "0". Example: 305 is stored as 5,0,3 and
// appended as "305".
void AppendDecimal(std::u16string& out, uint64_t magnitude, bool negative) {
  char16_t digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) out.push_back(u'-');
  while (count > 0) out.push_back(digits[--count]);
}

void AppendSigned(std::u16string& out, int64_t value) {
  // The magnitude is computed in unsigned arithmetic so that INT64_MIN has one.
  const uint64_t bits = static_cast<uint64_t>(value);
  // ~bits + 1 negates in two's complement. For -7 it gives 7, and for INT64_MIN it gives 2^63,
  // which no int64_t can hold.
  AppendDecimal(out, value < 0 ? ~bits + 1 : bits, value < 0);
}

void AppendArg(std::u16string& out, char16_t conversion, const FormatArg& arg) {
  switch (arg.kind()) {
    case FormatArg::Kind::Text:
      out.append(arg.text());
      return;
    case FormatArg::Kind::Signed:
      if (conversion == u'u' && arg.signedValue() < 0) {
        // What printf shows for a negative value under %u: its two's complement, 32 bits wide for
        // anything an int holds.
        const int64_t value = arg.signedValue();
        // Example: -1 is not below INT32_MIN, so it becomes the uint32_t 4294967295.
        AppendDecimal(
            out, value >= INT32_MIN ? static_cast<uint32_t>(value) : static_cast<uint64_t>(value),
            false);
      } else {
        AppendSigned(out, arg.signedValue());
      }
      return;
    case FormatArg::Kind::Unsigned:
      if (conversion == u'd') {
        // The reverse reading: an unsigned int above INT32_MAX shows as negative.
        const uint64_t value = arg.unsignedValue();
        // Example: 4294967295 casts to the int32_t -1 and prints "-1".
        AppendSigned(out, value <= UINT32_MAX ? static_cast<int32_t>(static_cast<uint32_t>(value))
                                              : static_cast<int64_t>(value));
      } else {
        AppendDecimal(out, arg.unsignedValue(), false);
      }
      return;
  }
}

}  // namespace

std::u16string FormatMessage(std::u16string_view format, std::initializer_list<FormatArg> args) {
  std::u16string out;
  out.reserve(format.size() + 16 * args.size());
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    // A "%" in the last position has no conversion letter after it, so it is copied as an ordinary
    // character.
    if (c != u'%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    const char16_t conversion = format[i + 1];
    if (conversion == u'%') {
      out.push_back(u'%');
      ++i;
    } else if (conversion == u's' || conversion == u'd' || conversion == u'u') {
      // Once the arguments run out, the conversion still consumes its letter but prints nothing.
      if (next != args.end()) AppendArg(out, conversion, *next++);
      ++i;
    } else {
      // Unknown conversion: keep the "%" and let the next character be copied as usual.
      out.push_back(c);
    }
  }
  return out;
}

std::u16string SubstituteArgs(std::u16string_view text,
                              std::initializer_list<std::u16string_view> args) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Only one digit is read, so "%12" is %1 followed by a literal "2".
    if (c == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
      const std::size_t number = static_cast<std::size_t>(text[i + 1] - u'0');
      if (number <= args.size()) {
        // number is at least 1 here, so number - 1 always indexes inside args.
        out.append(args.begin()[number - 1]);
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace tk
