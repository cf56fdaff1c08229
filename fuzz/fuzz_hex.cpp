// ParseHexCommand on arbitrary text: never crashes; an accepted command written back in the
// canonical "XX:XX" form parses to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devices/frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) {
    text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  const auto bytes = tk::ParseHexCommand(text);
  if (!bytes) return 0;
  if (bytes->empty()) std::abort();
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string canonical;
  for (uint8_t b : *bytes) {
    if (!canonical.empty()) canonical += u':';
    canonical += kHex[b >> 4];
    canonical += kHex[b & 0xF];
  }
  const auto again = tk::ParseHexCommand(canonical);
  if (!again || *again != *bytes) std::abort();
  return 0;
}
