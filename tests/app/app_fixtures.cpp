/*
 * Builds the small Device and BellEvent values the desktop tests start from: a Client device aimed
 * at the loopback address, a Host device that needs only a port, and an event tied to a device by
 * its id. Both device builders give the Generic type and the command FF:01:02.
 */
#include "app_fixtures.h"

namespace tk::test {

Device LoopbackDevice(const std::u16string& id, uint16_t port, const std::u16string& description) {
  Device device;
  device.id = id;
  device.description = description;
  device.type = Generic;
  device.mode = Client;
  device.ip = u"127.0.0.1";
  device.port = port;
  device.command = u"FF:01:02";
  return device;
}

Device ListeningDevice(const std::u16string& id, uint16_t port) {
  Device device;
  device.id = id;
  device.type = Generic;
  device.mode = Host;
  device.port = port;
  device.command = u"FF:01:02";
  return device;
}

BellEvent EventAt(int32_t day, int32_t hour, int32_t minute, int32_t second,
                  const std::u16string& deviceId, const std::u16string& description) {
  BellEvent event;
  event.day = day;
  event.hour = hour;
  event.minute = minute;
  event.second = second;
  event.deviceId = deviceId;
  event.description = description;
  return event;
}

}  // namespace tk::test
