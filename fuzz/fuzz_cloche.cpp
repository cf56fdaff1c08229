// The CLOCHE reader on arbitrary bytes: a failed file adds nothing, an accepted record is a
// valid event, and every terminal id is listed once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "interchange/legacy_import.h"
#include "model/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<tk::BellEvent> events;
  std::vector<std::u16string> ids;
  const bool ok = tk::parseClocheBytes(bytes, 4, events, ids);
  if (!ok && (!events.empty() || !ids.empty())) std::abort();
  if (events.size() > 31) std::abort();
  for (const tk::BellEvent& e : events) {
    if (e.day != 4 || e.hour < 0 || e.hour > 23 || e.minute < 0 || e.minute > 59 || e.second < 0 ||
        e.second > 59 || e.durationMs < 1000 || e.bellNumber < 1 || e.deviceId.size() < 4 ||
        !e.description.empty() || !e.enabled) {
      std::abort();
    }
    if (std::find(ids.begin(), ids.end(), e.deviceId) == ids.end()) std::abort();
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (std::find(ids.begin() + static_cast<std::ptrdiff_t>(i) + 1, ids.end(), ids[i]) !=
        ids.end()) {
      std::abort();
    }
  }
  return 0;
}
