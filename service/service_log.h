// service.log: what the headless service did, one line per event, for operators to read.
//
// Every line is opened, appended with a single write and closed, so other programs can read,
// copy or delete the file at any time. Threads of one process write one line at a time, so lines
// never split (they may interleave). Above 1 MiB the file moves to service.log.1 before the next
// line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/platform.h"

namespace tk {

inline constexpr uint64_t kServiceLogRotateBytes = 1u << 20;

// Appends "[YYYY-MM-DD HH:MM:SS] text" and a line end (CR LF on Windows, LF elsewhere) to
// service.log in `folder`, in UTF-8 without a byte-order mark. Never fails visibly: a line that
// cannot be written is lost.
void WriteServiceLog(const std::filesystem::path& folder, const Clock& clock,
                     std::u16string_view text);

// The same, in the data folder with the system clock.
void WriteServiceLog(std::u16string_view text);

}  // namespace tk
