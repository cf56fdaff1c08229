/*
 * Judges the values of a device form without a window. CurrentDeviceValues turns the raw fields
 * into a Device, and CheckDeviceForSave or CheckDeviceForTest then checks it step by step. Each
 * check returns the first problem it finds, so the operator hears of one at a time. IsDottedQuad
 * and IsValidHexCommand handle address and command syntax, and PortForType suggests a port when
 * the type changes.
 */
#include "devices/device_rules.h"

#include <algorithm>

#include "devices/frames.h"
#include "model/text.h"

namespace tk {

bool IsDottedQuad(std::u16string_view text) {
  text = TrimWideSpace(text);
  if (text.empty()) return false;
  int dots = 0;
  int group = 0;
  bool digitBefore = false;
  for (const char16_t c : text) {
    if (c == u'.') {
      // A dot must follow a digit, so ".1.2.3" and "1..2.3" fail here; the reset makes the next
      // dot need a digit of its own.
      if (!digitBefore) return false;
      ++dots;
      group = 0;
      digitBefore = false;
    } else if (c >= u'0' && c <= u'9') {
      group = std::min(group * 10 + (c - u'0'), 1000);  // large enough to fail, never overflows
      // Checked after every digit: "255" passes, while "256" fails on its third digit.
      if (group >= 256) return false;
      digitBefore = true;
    } else {
      return false;
    }
  }
  // Both checks are needed: "1.2.3" has too few dots, and "1.2.3." ends on a dot.
  return dots == 3 && digitBefore;
}

bool IsValidHexCommand(std::u16string_view text) {
  text = TrimWideSpace(text);
  return !text.empty() && ParseHexCommand(text).has_value();
}

uint16_t PortForType(uint16_t shownPort, int32_t type) {
  // Only 0, 502 and 1024 count as untouched: 8080 stays 8080 for any type, while 1024 becomes 502
  // on a switch to WaveshareRelay.
  if (shownPort != 0 && shownPort != 502 && shownPort != 1024) return shownPort;
  if (type == SymcodBridgeIp) return 1024;
  if (type == WaveshareRelay) return 502;
  return shownPort;
}

Device CurrentDeviceValues(Device base, const DeviceFields& fields) {
  base.type = fields.type;
  base.id = std::u16string(TrimWideSpace(fields.id));
  base.description = std::u16string(TrimWideSpace(fields.description));
  // Any mode value other than Host becomes Client.
  base.mode = fields.mode == Host ? Host : Client;
  base.ip = base.mode == Host ? std::u16string() : std::u16string(TrimWideSpace(fields.ip));
  base.port = fields.port;
  base.command =
      base.type == Generic ? std::u16string(TrimWideSpace(fields.command)) : std::u16string();
  return base;
}

DeviceProblem CheckDeviceForSave(const Device& current, const std::vector<Device>* devices,
                                 int editedIndex) {
  if (current.id.empty()) return DeviceProblem::IdMissing;
  if (devices != nullptr) {
    for (size_t i = 0; i < devices->size(); ++i) {
      // Skipping editedIndex lets a device keep its own id; with -1 every stored id is compared.
      if (static_cast<int>(i) != editedIndex && (*devices)[i].id == current.id) {
        return DeviceProblem::IdTaken;
      }
    }
  }
  if (current.mode != Host && !IsDottedQuad(current.ip)) return DeviceProblem::AddressInvalid;
  if (current.type == Generic && !IsValidHexCommand(current.command)) {
    return DeviceProblem::CommandInvalid;
  }
  return DeviceProblem::None;
}

DeviceProblem CheckDeviceForTest(const Device& current) {
  if (current.id.empty()) return DeviceProblem::IdMissing;
  if (current.mode != Host && current.ip.empty()) return DeviceProblem::AddressMissing;
  if (current.type == Generic && !IsValidHexCommand(current.command)) {
    return DeviceProblem::CommandInvalid;
  }
  return DeviceProblem::None;
}

size_t EventsUsingDevices(const std::vector<Schedule>& schedules,
                          const std::vector<std::u16string>& ids) {
  size_t count = 0;
  for (const Schedule& schedule : schedules) {
    for (const BellEvent& event : schedule.events) {
      // An event counts once even if its id occurs twice in ids.
      if (std::find(ids.begin(), ids.end(), event.deviceId) != ids.end()) ++count;
    }
  }
  return count;
}

std::u16string CommandCellText(const Device& device, int32_t language) {
  switch (device.type) {
    case Generic:
      return device.command;
    case SymcodBridgeIp:
    case WaveshareRelay:
      return DeviceTypeName(device.type, language);
    default:
      return {};
  }
}

}  // namespace tk
