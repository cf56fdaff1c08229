/*
 * Checks the frame builders against fixed byte tables. It covers ParseHexCommand's syntax for
 * generic commands, BuildFrame's output for each device type, and the clamping of bell index and
 * flash time in Waveshare relay frames. On non-Windows hosts it also checks Crc16Modbus against
 * Python's crcmod. MakeDevice and MakeEvent set only the fields these cases vary, so every other
 * field keeps its default. Each table-driven test streams the row's text or label into the failure
 * message to show which row failed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "devices/frames.h"
#include "support/test_support.h"

namespace tk {
namespace {

using ::testing::ElementsAreArray;

// Every device built here has the id "D". The command stays empty unless a generic case supplies
// one.
Device MakeDevice(int32_t type, std::u16string command = u"") {
  Device d;
  d.id = u"D";
  d.type = type;
  d.command = std::move(command);
  return d;
}

// Only the bell number and duration are set, the two event fields these cases vary.
BellEvent MakeEvent(int32_t bell, int32_t ms) {
  BellEvent e;
  e.bellNumber = bell;
  e.durationMs = ms;
  return e;
}

// An empty byte list marks text that must not parse. White space around each group is trimmed, and
// one-digit groups and a single trailing colon are accepted. Leading or doubled colons, inner
// spaces, a 0x prefix and three-digit groups are rejected.
TEST(HexCommand, Syntax) {
  const struct {
    const char16_t* text;
    std::vector<uint8_t> bytes;  // empty: not valid
  } cases[] = {
      {u"FF:01:02", {0xFF, 0x01, 0x02}},
      {u" a : b ", {0x0A, 0x0B}},
      {u"FF:", {0xFF}},
      {u"F", {0x0F}},
      {u"0f:Ab", {0x0F, 0xAB}},
      {u"\u3000FF\t:\u200101\n", {0xFF, 0x01}},  // wide white space trims too
      {u"FF::01", {}},
      {u":FF", {}},
      {u"FF 01", {}},
      {u"0x01", {}},
      {u"FFF", {}},
      {u"", {}},
      {u"  \t ", {}},
      {u":", {}},
      {u"FF:GG", {}},
      {u"FF::", {}},
      {u"\u00a0FF", {}},  // a no-break space is not white space
      {u"\uff11", {}},    // a full-width digit is not a hex digit
  };
  for (const auto& c : cases) {
    const auto parsed = ParseHexCommand(c.text);
    if (c.bytes.empty()) {
      EXPECT_FALSE(parsed.has_value()) << test::Printable(c.text);
    } else {
      // ASSERT ends the test here, so the optional is never dereferenced when it is empty.
      ASSERT_TRUE(parsed.has_value()) << test::Printable(c.text);
      EXPECT_THAT(*parsed, ElementsAreArray(c.bytes)) << test::Printable(c.text);
    }
  }
}

// The rows show that an unknown type (5) is built like Generic and that a generic command ignores
// bell and time. An unparseable or blank command gives an empty frame.
TEST(Frames, ByDeviceType) {
  const struct {
    const char* what;
    int32_t type;
    const char16_t* command;
    int32_t bell, ms;
    std::vector<uint8_t> frame;
  } cases[] = {
      // clang-format off
      {"bridge bell 1 5 s", SymcodBridgeIp, u"", 1, 5000, {0xFE, 0xF8, 0x08, 0x02, 0xDC, 0x30, 0x35, 0x03, 0x03}},
      {"bridge bell 2 150 s", SymcodBridgeIp, u"", 2, 150000, {0xFE, 0xF8, 0x08, 0x02, 0xDD, 0x39, 0x39, 0x03, 0x03}},
      {"bridge bell 3 is bell 1", SymcodBridgeIp, u"", 3, 1000, {0xFE, 0xF8, 0x08, 0x02, 0xDC, 0x30, 0x31, 0x03, 0x03}},
      {"bridge 0 ms", SymcodBridgeIp, u"", 0, 0, {0xFE, 0xF8, 0x08, 0x02, 0xDC, 0x30, 0x31, 0x03, 0x03}},
      {"bridge 42.5 s", SymcodBridgeIp, u"", 1, 42500, {0xFE, 0xF8, 0x08, 0x02, 0xDC, 0x34, 0x33, 0x03, 0x03}},
      {"relay 1 3 s", WaveshareRelay, u"", 1, 3000, {0x01, 0x05, 0x02, 0x00, 0x00, 0x1E, 0x4C, 0x7A}},
      {"relay 8 5 s", WaveshareRelay, u"", 8, 5000, {0x01, 0x05, 0x02, 0x07, 0x00, 0x32, 0xFC, 0x66}},
      {"relay 3 1 s", WaveshareRelay, u"", 3, 1000, {0x01, 0x05, 0x02, 0x02, 0x00, 0x0A, 0xED, 0xB5}},
      {"generic ignores bell and time", Generic, u"FF:01:02", 5, 99000, {0xFF, 0x01, 0x02}},
      {"unknown type is generic", 5, u"01:02", 1, 1000, {0x01, 0x02}},
      {"invalid generic sends nothing", Generic, u"FF:GG", 1, 1000, {}},
      {"blank generic sends nothing", Generic, u"   ", 1, 1000, {}},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_THAT(BuildFrame(MakeDevice(c.type, c.command), MakeEvent(c.bell, c.ms)),
                ElementsAreArray(c.frame))
        << c.what;
  }
}

// Bell 12 clamps to index 7, and bells 0 and -3 to index 0. Durations round up to whole seconds
// and are stored times ten: 1000 ms gives 10, and 1500 ms gives 2 s, which gives 20. Both
// 7,000,000 ms and INT32_MAX saturate at 0xFFFF.
TEST(Frames, WaveshareClamping) {
  const Device relay = MakeDevice(WaveshareRelay);
  const struct {
    int32_t bell, ms;
    uint8_t index, hi, lo;
  } cases[] = {
      {1, 1500, 0, 0x00, 20},  // a started second counts in full: 2 s, not 1.5
      {12, 1000, 7, 0x00, 10},       {0, 1000, 0, 0x00, 10}, {-3, 1000, 0, 0x00, 10},
      {1, 7000000, 0, 0xFF, 0xFF},  // 7000 s is beyond the 16-bit flash time
      {1, INT32_MAX, 0, 0xFF, 0xFF},
  };
  for (const auto& c : cases) {
    const Frame f = BuildFrame(relay, MakeEvent(c.bell, c.ms));
    // The size is checked first so the fixed indexes below stay in bounds.
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[3], c.index) << c.bell;
    EXPECT_EQ(f[4], c.hi) << c.ms;
    EXPECT_EQ(f[5], c.lo) << c.ms;
    // The CRC covers the first six bytes and is stored low byte first, in f[6] and then f[7].
    const uint16_t crc = Crc16Modbus(f.data(), 6);
    EXPECT_EQ(f[6], crc & 0xFF);
    EXPECT_EQ(f[7], crc >> 8);
  }
}

#ifndef _WIN32  // the independent implementation is Python's, on the Linux side
// Our CRC against an independent implementation (Debian's python3-crcmod).
TEST(Frames, CrcMatchesAnIndependentImplementation) {
  // The fixed seed keeps the inputs identical on every run. The empty, 0x00 and 0xFF inputs come
  // first, then 50 random inputs of length 0 to 39.
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs{{}, {0x00}, {0xFF}};
  for (int i = 0; i < 50; ++i) {
    std::vector<uint8_t> in(rng() % 40);
    for (auto& b : in) b = static_cast<uint8_t>(rng());
    inputs.push_back(in);
  }
  // The script holds every input as a hex string in one Python list and prints one decimal CRC per
  // line, in input order, which the read loop below relies on.
  std::ostringstream script;
  script << "import crcmod.predefined\n"
            "f = crcmod.predefined.mkCrcFun('modbus')\n"
            "for h in [";
  for (const auto& in : inputs) {
    script << "'";
    for (uint8_t b : in) {
      char hex[3];
      // Three chars fit two hex digits plus the terminating null.
      std::snprintf(hex, sizeof hex, "%02x", b);
      script << hex;
    }
    script << "',";
  }
  script << "]: print(f(bytes.fromhex(h)))\n";
  const test::TempDataFolder dir;
  const auto path = dir.file("crc.py");
  test::WriteFile(path, script.str());
  std::string command = "/usr/bin/python3 ";
  command += path.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose returns the child's exit status, so a missing interpreter or module fails here and the
  // message shows the captured standard output.
  ASSERT_EQ(pclose(pipe), 0) << "python3-crcmod is needed: " << out;
  std::istringstream lines(out);
  for (const auto& in : inputs) {
    unsigned expected = 0;
    // Stops the test if Python printed fewer numbers than there are inputs.
    ASSERT_TRUE(lines >> expected);
    EXPECT_EQ(Crc16Modbus(in.data(), in.size()), expected);
  }
}
#endif

}  // namespace
}  // namespace tk
