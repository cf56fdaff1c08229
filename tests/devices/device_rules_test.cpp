// The rules of editing a device, without a window.
#include "devices/device_rules.h"

#include <gtest/gtest.h>

#include "model/text.h"

namespace tk {
namespace {

// A valid address has exactly four dot-separated fields of digits, each at most 255. Surrounding
// blanks are trimmed and leading zeros are allowed, so "1.2.3.0256" fails as 256. An overlong
// field is rejected.
TEST(DeviceRules, DottedQuadAddresses) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"10.0.0.1", true},
      {"010.000.000.001", true},
      {" 192.168.1.50 ", true},
      {"255.255.255.255", true},
      {"192.168.1.300", false},
      {"192.168.1.", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {".1.2.3", false},
      {"1..2.3", false},
      {"", false},
      {"1.2.3.a", false},
      {"1.2.3.99999999999999999999", false},
      {"1.2.3.0256", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDottedQuad(Utf8ToUtf16(c.text)), c.valid) << c.text;
}

TEST(DeviceRules, PortSuggestedByTheKindUnlessTyped) {
  uint16_t port = 0;
  // A port of 0 takes the kind's suggestion (1024 for SymcodBridgeIp). That 1024 is then replaced
  // by 502 when the kind becomes WaveshareRelay.
  port = PortForType(port, SymcodBridgeIp);
  EXPECT_EQ(port, 1024);
  port = PortForType(port, WaveshareRelay);
  EXPECT_EQ(port, 502);
  port = PortForType(port, Generic);
  EXPECT_EQ(port, 502);
  // A typed port such as 8000 survives a change of kind, and Generic suggests nothing, so 0 stays
  // 0.
  EXPECT_EQ(PortForType(8000, WaveshareRelay), 8000);
  EXPECT_EQ(PortForType(0, Generic), 0);
}

TEST(DeviceRules, CurrentValuesAndTheirProblemsInOrder) {
  // A single existing device with id D1, used for the duplicate-id checks.
  const std::vector<Device> devices{[] {
    Device d;
    d.id = u"D1";
    return d;
  }()};
  DeviceFields fields;
  fields.type = WaveshareRelay;
  fields.id = u"  D2 ";
  fields.description = u" Hall ";
  fields.ip = u" 10.0.0.1 ";
  fields.port = 502;
  fields.command = u"FF:01";  // typed while the kind was Generic
  Device current = CurrentDeviceValues(Device{}, fields);
  EXPECT_EQ(current.id, u"D2");
  EXPECT_EQ(current.description, u"Hall");
  EXPECT_EQ(current.ip, u"10.0.0.1");
  // The command typed under Generic is dropped because the kind is now WaveshareRelay, and every
  // text field comes back trimmed.
  EXPECT_EQ(current.command, u"");
  EXPECT_EQ(CheckDeviceForSave(current, &devices, -1), DeviceProblem::None);

  fields.mode = Host;
  // In Host mode the address is cleared.
  EXPECT_EQ(CurrentDeviceValues(Device{}, fields).ip, u"");

  struct Case {
    std::u16string id, ip, command;
    int32_t type, mode;
    int edited;
    DeviceProblem save, test;
  };
  // edited is the index of the device being changed, or -1 for a new one. D1 clashes only when
  // new, and d1 passes, so ids compare case-sensitively. Saving reports IdTaken, while testing
  // skips that check, reports only a missing address, and rejects an empty Generic command.
  // Example: "1.2.3" fails save as AddressInvalid but passes test.
  const Case cases[] = {
      {u"", u"x", u"", Generic, Client, -1, DeviceProblem::IdMissing, DeviceProblem::IdMissing},
      {u"D1", u"1.2.3", u"", Generic, Client, -1, DeviceProblem::IdTaken,
       DeviceProblem::CommandInvalid},
      {u"D1", u"10.0.0.1", u"FF", Generic, Client, 0, DeviceProblem::None, DeviceProblem::None},
      {u"d1", u"10.0.0.1", u"FF", Generic, Client, -1, DeviceProblem::None, DeviceProblem::None},
      {u"D2", u"1.2.3", u"FF", Generic, Client, -1, DeviceProblem::AddressInvalid,
       DeviceProblem::None},
      {u"D2", u"", u"FF", Generic, Client, -1, DeviceProblem::AddressInvalid,
       DeviceProblem::AddressMissing},
      {u"D2", u"", u"", WaveshareRelay, Host, -1, DeviceProblem::None, DeviceProblem::None},
      {u"D2", u"10.0.0.1", u"ZZ", Generic, Client, -1, DeviceProblem::CommandInvalid,
       DeviceProblem::CommandInvalid},
  };
  for (const Case& c : cases) {
    DeviceFields f;
    f.type = c.type;
    f.mode = c.mode;
    f.id = c.id;
    f.ip = c.ip;
    f.command = c.command;
    const Device d = CurrentDeviceValues(Device{}, f);
    EXPECT_EQ(CheckDeviceForSave(d, &devices, c.edited), c.save) << Utf16ToUtf8(c.id);
    EXPECT_EQ(CheckDeviceForTest(d), c.test) << Utf16ToUtf8(c.id);
  }
}

// Events are counted, not devices: each event whose deviceId is listed counts, duplicates
// included, and d1 is not matched. Schedule a contributes D1 and D2, and b contributes D1, D2 and
// D2, giving 5.
TEST(DeviceRules, EventsUsingDevicesCountAcrossSchedulesAndCommandCells) {
  auto on = [](std::u16string device) {
    BellEvent e;
    e.deviceId = std::move(device);
    return e;
  };
  Schedule a, b;
  a.events = {on(u"D1"), on(u"D2"), on(u"d1"), on(u"D3")};
  b.events = {on(u"D1"), on(u"D2"), on(u"D2")};
  EXPECT_EQ(EventsUsingDevices({a, b}, {u"D1", u"D2"}), 5u);
  EXPECT_EQ(EventsUsingDevices({a, b}, {u"D9"}), 0u);

  Device d;
  d.command = u"FF:01:02";
  // With a default-constructed Device the raw command is shown; WaveshareRelay shows the kind's
  // name instead, and a type outside the known values shows nothing.
  EXPECT_EQ(CommandCellText(d, 0), u"FF:01:02");
  d.type = WaveshareRelay;
  EXPECT_EQ(CommandCellText(d, 0), u"Waveshare Relay (8 relays, Modbus RTU)");
  d.type = 9;
  EXPECT_EQ(CommandCellText(d, 0), u"");
}

}  // namespace
}  // namespace tk
