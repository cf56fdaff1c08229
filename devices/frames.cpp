/*
 * Builds the bytes that make a device ring one bell. BuildFrame picks a builder by device type:
 * the two controller types get fixed frames from the bell number and duration, and any other type
 * gets its parsed hex command. WaveshareFlashFrame appends a CRC from Crc16Modbus, and an
 * unparsable command yields an empty frame.
 */
#include "devices/frames.h"

#include <algorithm>

#include "model/text.h"

namespace tk {
std::optional<Frame> ParseHexCommand(std::u16string_view text) {
  const std::u16string_view trimmed = TrimWideSpace(text);
  if (trimmed.empty()) return std::nullopt;
  Frame bytes;
  size_t start = 0;
  // A colon at the very end starts no further token ("FF:" is one byte).
  while (start < trimmed.size()) {
    const size_t colon = trimmed.find(u':', start);
    const size_t end = colon == std::u16string_view::npos ? trimmed.size() : colon;
    const std::u16string_view token = TrimWideSpace(trimmed.substr(start, end - start));
    // An empty token ("FF::01", ":01") or three digits ("100") rejects the whole text; inner
    // spaces, as in "FF : 01", pass.
    if (token.empty() || token.size() > 2) return std::nullopt;
    int value = 0;
    for (const char16_t c : token) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return std::nullopt;
      // At most two hex digits, so value stays in 0..255 for the cast: "1A" gives 26.
      value = value * 16 + digit;
    }
    bytes.push_back(static_cast<uint8_t>(value));
    if (colon == std::u16string_view::npos) break;
    start = colon + 1;
  }
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

uint16_t Crc16Modbus(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
  }
  return crc;
}

Frame BridgeIpFrame(int32_t bellNumber, int32_t seconds) {
  // Clamping lets s fit two ASCII digits: 7 gives '0','7', and 120 clamps to 99. Any bellNumber
  // other than 2 gets the same byte as 1.
  const int32_t s = std::clamp(seconds, 1, 99);
  return Frame{0xFE,
               0xF8,
               0x08,
               0x02,
               static_cast<uint8_t>(bellNumber == 2 ? 0xDD : 0xDC),
               static_cast<uint8_t>('0' + s / 10),
               static_cast<uint8_t>('0' + s % 10),
               0x03,
               0x03};
}

Frame WaveshareFlashFrame(int32_t bellNumber, int32_t seconds) {
  const int32_t relay = std::clamp(bellNumber, 1, 8);
  // Widened so seconds × 10 cannot overflow: 5 s gives 50, sent as 0x00 then 0x32, and 7000 s caps
  // at 65535.
  const int64_t tenths = std::min<int64_t>(int64_t{seconds} * 10, 65535);
  Frame f{0x01,
          0x05,
          0x02,
          static_cast<uint8_t>(relay - 1),
          static_cast<uint8_t>(tenths >> 8),
          static_cast<uint8_t>(tenths & 0xFF)};
  // The CRC covers the six bytes above, bringing the frame to eight.
  const uint16_t crc = Crc16Modbus(f.data(), f.size());
  f.push_back(static_cast<uint8_t>(crc & 0xFF));
  f.push_back(static_cast<uint8_t>(crc >> 8));
  return f;
}

Frame BuildFrame(const Device& device, const BellEvent& event) {
  switch (device.type) {
    case SymcodBridgeIp:
      return BridgeIpFrame(event.bellNumber, DurationSeconds(event));
    case WaveshareRelay:
      return WaveshareFlashFrame(event.bellNumber, DurationSeconds(event));
    default:
      // SendToDevice skips an empty frame and, when no frame is left, reports an empty command.
      return ParseHexCommand(device.command).value_or(Frame{});
  }
}

}  // namespace tk
