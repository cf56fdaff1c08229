// Filling catalog texts with values.
//
// Two notations live in the catalog: printf-style formats (%s, %u, %d) for the transport's log
// lines, and numbered arguments (%1 .. %9) for interface texts. Both fillers are total: whatever
// the format and the arguments, they produce a text and never read past what they were given.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tk {

// One value for FormatMessage. Implicit from text and from any integer, so that a call reads
// FormatMessage(format, {device.id, port, errorCode}). A text argument only views its characters:
// the caller's string must outlive the call, which a temporary in the argument list does.
class FormatArg {
 public:
  enum class Kind { Text, Signed, Unsigned };

  FormatArg(std::u16string_view text) : kind_(Kind::Text), text_(text) {}
  FormatArg(const std::u16string& text) : kind_(Kind::Text), text_(text) {}
  // A null pointer is an empty text.
  FormatArg(const char16_t* text)
      : kind_(Kind::Text),
        text_(text != nullptr ? std::u16string_view(text) : std::u16string_view()) {}
  template <std::signed_integral T>
  FormatArg(T value) : kind_(Kind::Signed), signed_(value) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
           !std::same_as<T, char8_t>) FormatArg(T value)
      : kind_(Kind::Unsigned), unsigned_(value) {}

  Kind kind() const { return kind_; }
  std::u16string_view text() const { return text_; }
  int64_t signedValue() const { return signed_; }
  uint64_t unsignedValue() const { return unsigned_; }

 private:
  Kind kind_;
  std::u16string_view text_;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
};

// printf-style formatting of a UTF-16 format. Conversions: %s (text), %d (signed decimal), %u
// (unsigned decimal) and %% (a percent sign); no flags, width or precision.
// - Arguments are taken in order, one per %s/%d/%u. An integer of the matching kind prints its
//   full value, whatever its width.
// - An argument of another kind is converted as printf would treat the bits: %u of a negative
//   integer prints its 32-bit unsigned value (64-bit below INT32_MIN), %d of an unsigned integer
//   up to UINT32_MAX its 32-bit signed value (64-bit above), %s of an integer its decimal digits,
//   and %d/%u of a text the text itself.
// - A conversion without argument prints nothing; surplus arguments are ignored.
// - Any other "%x", and a "%" at the very end, are copied as they stand.
std::u16string FormatMessage(std::u16string_view format, std::initializer_list<FormatArg> args);

// Numbered substitution: each "%1" .. "%9" is replaced by the argument of that number (the first
// argument for %1), wherever it stands and however often. A number without an argument, "%0" and
// a lone "%" stay as written. The replacement texts are not scanned again, so an argument that
// itself contains "%2" is inserted as it is.
std::u16string SubstituteArgs(std::u16string_view text,
                              std::initializer_list<std::u16string_view> args);

}  // namespace tk
