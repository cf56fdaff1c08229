// Configurations and network ends for the desktop tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace tk::test {

// A Client-mode generic device at 127.0.0.1:port.
Device LoopbackDevice(const std::u16string& id, uint16_t port,
                      const std::u16string& description = u"");
// A Host-mode generic device listening on `port`.
Device ListeningDevice(const std::u16string& id, uint16_t port);
// An event of `deviceId`.
BellEvent EventAt(int32_t day, int32_t hour, int32_t minute, int32_t second,
                  const std::u16string& deviceId, const std::u16string& description = u"");

}  // namespace tk::test
