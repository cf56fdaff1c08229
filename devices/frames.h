// Command frames: the bytes that make a device ring one bell.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

using Frame = std::vector<uint8_t>;

// Hex command text such as "FF:01:02": tokens split at ":", each one or two hex digits after
// trimming white space. Nothing when the text holds no byte or any bad token.
std::optional<Frame> ParseHexCommand(std::u16string_view text);

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001, no final XOR).
uint16_t Crc16Modbus(const uint8_t* data, size_t size);

// The 9-byte Bridge-IP frame for a bell and a duration in whole seconds (clamped to 1..99).
Frame BridgeIpFrame(int32_t bellNumber, int32_t seconds);

// The 8-byte Modbus RTU Flash-ON frame: relay clamped to 1..8, flash time seconds × 10 in
// tenths (at most 65535), CRC appended low byte first.
Frame WaveshareFlashFrame(int32_t bellNumber, int32_t seconds);

// The frame for one event on one device, chosen by the device's type; an unknown type is sent
// as Generic. Empty when a Generic command is not valid: nothing of it is ever sent.
Frame BuildFrame(const Device& device, const BellEvent& event);

}  // namespace tk
