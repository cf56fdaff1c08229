// Building and printing bell events in the interchange tests.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "model/model.h"
#include "support/test_support.h"

namespace tk {

#ifdef TK_INTERCHANGE_FIXTURES
// tests/interchange/fixtures in the source tree.
inline std::filesystem::path FixtureDir() {
  // Path fixed at build time by the TK_INTERCHANGE_FIXTURES macro.
  return TK_INTERCHANGE_FIXTURES;
}
#endif

// Sets the time, device, description, duration, bell and enabled flag; any other BellEvent field
// keeps its default. The defaults describe a plain bell: 3000 ms, bell 1, enabled.
inline BellEvent MakeEvent(int32_t day, int32_t hour, int32_t minute, int32_t second,
                           std::u16string deviceId, std::u16string description,
                           int32_t durationMs = 3000, int32_t bellNumber = 1, bool enabled = true) {
  BellEvent e;
  e.day = day;
  e.hour = hour;
  e.minute = minute;
  e.second = second;
  // The strings are taken by value and moved into the event.
  e.deviceId = std::move(deviceId);
  e.description = std::move(description);
  e.durationMs = durationMs;
  e.bellNumber = bellNumber;
  e.enabled = enabled;
  return e;
}

// Readable failure messages for event comparisons.
inline void PrintTo(const BellEvent& e, std::ostream* os) {
  *os << "{day " << e.day << ", " << e.hour << ":" << e.minute << ":" << e.second << ", device '"
      << test::Printable(e.deviceId) << "', '" << test::Printable(e.description) << "', "
      << e.durationMs << " ms, bell " << e.bellNumber << (e.enabled ? ", on}" : ", off}");
}

}  // namespace tk
