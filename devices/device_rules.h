// The rules of editing a device, without a window: which address and command a device may have,
// the port a new kind suggests, the values a dialog stands for, and what a deletion would leave
// without its device.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

// A dotted IPv4 address as typed: digits and exactly three dots, each dot after a digit, ending
// with a digit, no group of 256 or more (leading zeros allowed: 010 is 10). White space at either
// end is ignored.
bool IsDottedQuad(std::u16string_view text);

// A hex command the frame builder accepts ("FF:01:02"); white space at either end is ignored.
bool IsValidHexCommand(std::u16string_view text);

// The port shown after the kind changes: a port still at 0, 502 or 1024 (nobody typed it) takes
// the kind's usual one (1024 for a Bridge-IP controller, 502 for a Waveshare relay module); a
// Generic device, or a port the operator typed, keeps it.
uint16_t PortForType(uint16_t shownPort, int32_t type);

// What the fields of a device form stand for: texts trimmed, no address in Host mode, no command
// unless the kind is Generic. Other members come from `base`.
struct DeviceFields {
  int32_t type = Generic;
  std::u16string_view id, description;
  int32_t mode = Client;
  std::u16string_view ip;
  uint16_t port = 0;
  std::u16string_view command;
};
Device CurrentDeviceValues(Device base, const DeviceFields& fields);

// What keeps a device from being saved, or tested, in the order the operator is told.
enum class DeviceProblem {
  None,
  IdMissing,
  IdTaken,
  AddressInvalid,
  AddressMissing,
  CommandInvalid
};
// Saving: an id, not another device's (exact comparison; `editedIndex` is the device's own
// position, -1 for a new one), a valid address in Client mode, a valid command for Generic.
DeviceProblem CheckDeviceForSave(const Device& current, const std::vector<Device>* devices,
                                 int editedIndex);
// Testing: an id, some address in Client mode (its form is the network's business), a valid
// command for Generic.
DeviceProblem CheckDeviceForTest(const Device& current);

// How many events of all schedules name one of `ids` (each event once).
size_t EventsUsingDevices(const std::vector<Schedule>& schedules,
                          const std::vector<std::u16string>& ids);

// The Command column of the Devices page: a Generic device's command, the kind's name for the
// other kinds, nothing for an unknown kind.
std::u16string CommandCellText(const Device& device, int32_t language);

}  // namespace tk
