/*
 * Finds and reads a legacy controller's weekly CLOCHE files and turns them into bell events.
 * Candidate folders are fixed Windows paths, mapped under each prefix's drive_c on other systems,
 * and clochePath falls back to a case-insensitive match where names are case-sensitive. Each file
 * is read byte by byte as Latin-1 and cut into trimmed lines; parseClocheLines slices them into
 * four blocks and builds one event per valid record while collecting terminal ids.
 * scanLegacyFolder does this for all seven days and keeps only ids no existing device carries,
 * which appendPlaceholderDevices can turn into devices.
 */
#include "interchange/legacy_import.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <system_error>

#include "interchange/schedule_text.h"
#include "model/text.h"
#include "platform/platform.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

bool AllDigits(std::u16string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// The value of a digit string, or nothing when it does not fit 32 bits.
std::optional<int32_t> DigitValue(std::u16string_view digits) {
  // The 64-bit value is checked after each digit, so it stops before overflowing: "2147483648"
  // fails at its last digit.
  int64_t value = 0;
  for (const char16_t c : digits) {
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

int32_t TwoDigits(std::u16string_view text, size_t at) {
  // The caller has already checked that both characters are digits; "093015" read at index 2 gives
  // 30.
  return (text[at] - u'0') * 10 + (text[at + 1] - u'0');
}

// A block of up to `count` lines from `pos` on (fewer when the lines run out); moves `pos` past
// it.
std::span<const std::u16string> TakeBlock(const std::vector<std::u16string>& lines, size_t& pos,
                                          size_t count) {
  // Clamping the start keeps lines.size() - start from underflowing when pos is past the end; the
  // block is then empty.
  const size_t start = std::min(pos, lines.size());
  const size_t taken = std::min(count, lines.size() - start);
  pos = start + taken;
  return std::span<const std::u16string>(lines).subspan(start, taken);
}

#ifndef _WIN32
// Windows file names ignore case already; elsewhere a copied folder may name them in any case.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    // Only ASCII letters are folded; every other character must match exactly.
    if (x >= u'A' && x <= u'Z') x += 0x20;
    if (y >= u'A' && y <= u'Z') y += 0x20;
    if (x != y) return false;
  }
  return true;
}
#endif

}  // namespace

std::vector<std::filesystem::path> wineLegacyCandidateFolders(const char* winePrefix,
                                                              const char* home) {
  std::vector<fs::path> prefixes;
  // WINEPREFIX comes first in search order, and an empty variable counts as unset.
  if (winePrefix != nullptr && *winePrefix != '\0') prefixes.emplace_back(winePrefix);
  if (home != nullptr && *home != '\0') prefixes.push_back(fs::path(home) / ".wine");
  std::vector<fs::path> folders;
  for (const fs::path& prefix : prefixes) {
    for (const std::u16string_view windowsFolder : kWindowsLegacyFolders) {
      // "C:\a\b" is "<prefix>/drive_c/a/b" to Wine.
      fs::path folder = prefix.lexically_normal() / "drive_c";
      // substr(3) drops the "C:\" drive prefix; the rest is split at each backslash into path
      // components.
      std::u16string_view rest = windowsFolder.substr(3);
      while (!rest.empty()) {
        // With no backslash left, find returns npos, and min turns that into the whole remainder.
        const size_t cut = std::min(rest.find(u'\\'), rest.size());
        folder /= Utf16ToUtf8(rest.substr(0, cut));
        // cut + 1 skips the backslash; min stops at the end after the last component.
        rest.remove_prefix(std::min(cut + 1, rest.size()));
      }
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(std::move(folder));
      }
    }
  }
  return folders;
}

std::vector<std::filesystem::path> legacyCandidateFolders() {
#ifdef _WIN32
  std::vector<fs::path> folders;
  for (const std::u16string_view folder : kWindowsLegacyFolders) {
    // Each UTF-16 unit widens to a wchar_t, which holds UTF-16 on Windows.
    folders.emplace_back(std::wstring(folder.begin(), folder.end()));
  }
  return folders;
#else
  return wineLegacyCandidateFolders(std::getenv("WINEPREFIX"), std::getenv("HOME"));
#endif
}

std::u16string clocheFileName(int32_t n) {
  std::u16string name = u"CLOCHE.";
  AppendDecimal(name, n);
  return name;
}

std::filesystem::path clochePath(const std::filesystem::path& folder, int32_t n) {
  const std::u16string name = clocheFileName(n);
  const fs::path exact = folder / Utf16ToUtf8(name);
#ifndef _WIN32
  std::error_code ec;
  // The exact name, even a dangling link, wins; otherwise the first case-insensitive match in
  // directory order is used.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (EqualsIgnoringAsciiCase(pathText(it->path().filename()), name)) return it->path();
  }
#endif
  return exact;
}

bool hasClocheFiles(const std::filesystem::path& folder) {
  for (int32_t n = 1; n <= 7; ++n) {
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    if (fs::is_regular_file(clochePath(folder, n), ec)) return true;
  }
  return false;
}

std::vector<std::u16string> splitByteLines(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  // Each byte becomes the character of the same value (Latin-1), so no byte sequence can fail to
  // decode.
  for (const char b : bytes) text.push_back(static_cast<char16_t>(static_cast<uint8_t>(b)));
  std::vector<std::u16string> lines;
  for (const std::u16string_view line : splitTextLines(text)) lines.push_back(trimSpaces(line));
  return lines;
}

ByteLines readByteLines(const std::filesystem::path& path) {
  ByteLines result;
  const std::optional<std::string> bytes = ReadWholeFile(path);
  // On failure opened stays false and lines stays empty.
  if (!bytes) return result;
  result.opened = true;
  result.lines = splitByteLines(*bytes);
  return result;
}

bool parseClocheLines(const std::vector<std::u16string>& lines, int32_t weekday,
                      std::vector<BellEvent>& events, std::vector<std::u16string>& terminalIds) {
  // The length is checked before lines[1] is read.
  if (lines.size() < 4) return false;
  const std::optional<int32_t> count = readInteger(lines[1]);
  if (!count || *count < 2 || *count > 32) return false;
  const size_t n = static_cast<size_t>(*count);

  size_t pos = 2;
  const std::span<const std::u16string> times = TakeBlock(lines, pos, n);
  // Only here may empty lines separate two blocks; elsewhere an empty line is an entry.
  for (size_t skipped = 0; skipped < n && pos < lines.size() && lines[pos].empty(); ++skipped) {
    ++pos;
  }
  const std::span<const std::u16string> terminals = TakeBlock(lines, pos, n);
  const std::span<const std::u16string> bells = TakeBlock(lines, pos, n);
  const std::span<const std::u16string> durations = TakeBlock(lines, pos, n);
  // With N = 5 there are 4 records; a block cut short by the end of the file still passes if it
  // keeps its first N − 1 lines.
  const size_t records = n - 1;  // the N-th line of every block is never used
  if (times.size() < records || terminals.size() < records || bells.size() < records ||
      durations.size() < records) {
    // This failure comes before any push, so a failed file appends nothing.
    return false;
  }

  for (size_t k = 0; k < records; ++k) {
    const std::u16string& time = times[k];
    const std::u16string& terminal = terminals[k];
    const std::u16string& bell = bells[k];
    const std::u16string& duration = durations[k];
    // A record with an empty or non-digit field is dropped without failing the file.
    if (!AllDigits(time) || !AllDigits(terminal) || !AllDigits(bell) || !AllDigits(duration)) {
      continue;
    }
    if (time.size() != 5 && time.size() != 6) continue;
    // HMMSS is HHMMSS without its leading zero.
    const size_t shift = 6 - time.size();
    const int32_t hour = time.size() == 6 ? TwoDigits(time, 0) : time[0] - u'0';
    const int32_t minute = TwoDigits(time, 2 - shift);
    const int32_t second = TwoDigits(time, 4 - shift);
    if (hour > 23 || minute > 59 || second > 59) continue;

    BellEvent event;
    event.day = weekday;
    event.hour = hour;
    event.minute = minute;
    event.second = second;
    event.description.clear();
    event.deviceId =
        terminal.size() < 4 ? std::u16string(4 - terminal.size(), u'0') + terminal : terminal;
    const std::optional<int32_t> bellValue = DigitValue(bell);
    // A zero or overflowing bell number falls back to 1.
    event.bellNumber = bellValue && *bellValue >= 1 ? *bellValue : 1;
    const std::optional<int32_t> seconds = DigitValue(duration);
    // Zero or overflowing seconds become 1, and large values are capped before scaling to
    // milliseconds.
    event.durationMs =
        (seconds && *seconds >= 1 ? std::min(*seconds, kMaxImportDurationSeconds) : 1) * 1000;
    event.enabled = true;

    // A linear search keeps each id once, in order of first appearance.
    if (std::find(terminalIds.begin(), terminalIds.end(), event.deviceId) == terminalIds.end()) {
      terminalIds.push_back(event.deviceId);
    }
    events.push_back(std::move(event));
  }
  return true;
}

bool parseClocheBytes(std::string_view bytes, int32_t weekday, std::vector<BellEvent>& events,
                      std::vector<std::u16string>& terminalIds) {
  return parseClocheLines(splitByteLines(bytes), weekday, events, terminalIds);
}

bool parseClocheFile(const std::filesystem::path& path, int32_t weekday,
                     std::vector<BellEvent>& events, std::vector<std::u16string>& terminalIds) {
  const ByteLines file = readByteLines(path);
  return file.opened && parseClocheLines(file.lines, weekday, events, terminalIds);
}

LegacyScanResult scanLegacyFolder(const std::filesystem::path& folder,
                                  const std::vector<Device>& existingDevices) {
  LegacyScanResult result;
  std::vector<std::u16string> terminalIds;
  for (int32_t n = 1; n <= 7; ++n) {
    const fs::path path = clochePath(folder, n);
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A status error counts as missing, as does a folder with that name.
    if (!fs::exists(status) || fs::is_directory(status)) continue;
    ++result.filesFound;
    // File n is day n − 1; a failed file still counts in filesFound, and each failure overwrites
    // failedFile, so only the last is reported.
    if (!parseClocheFile(path, n - 1, result.events, terminalIds)) {
      result.failedFile = clocheFileName(n);
    }
  }
  for (std::u16string& id : terminalIds) {
    if (!FindDevice(existingDevices, id)) result.newTerminalIds.push_back(std::move(id));
  }
  return result;
}

Device makePlaceholderDevice(const std::u16string& terminalId) {
  Device device;
  device.id = terminalId;
  device.description = u"Terminal " + terminalId + u" (Symcod import)";
  device.type = SymcodBridgeIp;
  device.mode = Client;
  device.ip = u"192.168.1.100";
  device.port = 1024;
  device.command.clear();
  return device;
}

int32_t appendPlaceholderDevices(std::vector<Device>& devices,
                                 const std::vector<std::u16string>& terminalIds) {
  int32_t created = 0;
  for (const std::u16string& id : terminalIds) {
    // The check runs against the growing list, so an id listed twice gets one device.
    if (FindDevice(devices, id)) continue;
    devices.push_back(makePlaceholderDevice(id));
    ++created;
  }
  return created;
}

}  // namespace tk
