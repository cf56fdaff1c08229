// ParseJson on arbitrary text: never crashes, hangs or leaks; a successful parse of a string
// written by AppendJsonString gives the string back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/json.h"
#include "model/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Both as UTF-8 (what the file holds) and as raw UTF-16 units (surrogates, controls).
  tk::ParseJson(tk::Utf8ToUtf16(bytes));
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i + 1 < size; i += 2) {
    units[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  }
  tk::ParseJson(units);

  std::u16string written;
  tk::AppendJsonString(written, units);
  const tk::JsonParseResult back = tk::ParseJson(written);
  if (!back.ok || back.root.string != units) std::abort();
  return 0;
}
