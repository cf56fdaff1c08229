// Configuration file bytes, as LoadConfig reads them: never crashes; whatever loads saves to a
// text that loads back to the same configuration (saving is idempotent after the first pass).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tk::AppConfig c;
  if (!tk::ParseConfig(bytes, c.devices, c.schedules, c.language)) return 0;
  const std::string first = tk::SerializeConfig(c.language, c.devices, c.schedules);
  tk::AppConfig again;
  if (!tk::ParseConfig(first, again.devices, again.schedules, again.language)) std::abort();
  if (tk::SerializeConfig(again.language, again.devices, again.schedules) != first) std::abort();
  return 0;
}
