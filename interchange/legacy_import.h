// Reading the weekly bell programme of a legacy Symcod bell controller: seven text files
// "CLOCHE.1" (Sunday) to "CLOCHE.7" (Saturday) in one folder, each holding N − 1 bells as four
// blocks of N lines (times, terminal numbers, bell numbers, durations).
//
// Layout of one file, lines trimmed, counted from 1: line 1 is not read; line 2 is N (2 to 32);
// then block T of N times (HHMMSS or HMMSS); up to N empty lines are skipped; then blocks U, B
// and D of N lines each, back to back with no skipping. Record k (1 to N − 1) is the k-th line
// of every block; the N-th line of each block is read and never used.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"

namespace tk {

struct LegacyScanResult {
  int32_t filesFound = 0;         // how many of the seven files exist
  std::vector<BellEvent> events;  // all files, in file order (1 to 7) and record order
  // Padded terminal ids of accepted records, each once, in order of first appearance, without
  // those that an existing device already carries.
  std::vector<std::u16string> newTerminalIds;
  std::u16string failedFile;  // "CLOCHE.n" of the last file that failed as a whole, or empty

  friend bool operator==(const LegacyScanResult&, const LegacyScanResult&) = default;
};

struct ByteLines {
  bool opened = false;
  std::vector<std::u16string> lines;  // one character per byte (ISO 8859-1), each line trimmed
};

// The folders where a legacy installation keeps its CLOCHE files on Windows, in search order.
inline constexpr std::array<std::u16string_view, 2> kWindowsLegacyFolders{
    u"C:\\symcod.cfg\\TCP_LIB_IP", u"C:\\Program Files (x86)\\velmora\\Quillmere"};

// The folders to look in before the operator is asked, for this platform. On Windows they are
// the folders above. Elsewhere the legacy software can only have run under Wine, so they are the
// same folders inside the Wine prefixes of the user: $WINEPREFIX when set, then ~/.wine, each
// under its "drive_c" (a prefix named twice is searched once).
std::vector<std::filesystem::path> legacyCandidateFolders();
// The same for a given $WINEPREFIX and $HOME (null or empty: not set).
std::vector<std::filesystem::path> wineLegacyCandidateFolders(const char* winePrefix,
                                                              const char* home);

// "CLOCHE." followed by the digit n (1 to 7).
std::u16string clocheFileName(int32_t n);

// The path of CLOCHE.n in `folder`. Where file names are case-sensitive, a file whose name
// differs only in ASCII case (cloche.1, as some copies of a Windows folder name it) is taken
// when the exact name is absent, since the controller's own file system ignored case.
std::filesystem::path clochePath(const std::filesystem::path& folder, int32_t n);

// Whether any of CLOCHE.1 to CLOCHE.7 exists in the folder as a regular file.
bool hasClocheFiles(const std::filesystem::path& folder);

// Bytes cut into lines as schedule files are (CR, LF, CR LF), every byte one character, every
// line trimmed.
std::vector<std::u16string> splitByteLines(std::string_view bytes);

// The trimmed lines of a file, and whether it could be opened.
ByteLines readByteLines(const std::filesystem::path& path);

// Parses one file's lines for `weekday`: appends its accepted records to `events` and their
// padded terminal ids, when not yet present, to `terminalIds`. False when the file fails as a
// whole (fewer than 4 lines, N not a number from 2 to 32, a block shorter than N − 1 lines); it
// then appends nothing. Bad records are skipped; a file whose every record is skipped succeeds.
bool parseClocheLines(const std::vector<std::u16string>& lines, int32_t weekday,
                      std::vector<BellEvent>& events, std::vector<std::u16string>& terminalIds);
bool parseClocheBytes(std::string_view bytes, int32_t weekday, std::vector<BellEvent>& events,
                      std::vector<std::u16string>& terminalIds);
bool parseClocheFile(const std::filesystem::path& path, int32_t weekday,
                     std::vector<BellEvent>& events, std::vector<std::u16string>& terminalIds);

// Reads CLOCHE.1 to CLOCHE.7 of `folder` (a name that is a folder counts as missing).
LegacyScanResult scanLegacyFolder(const std::filesystem::path& folder,
                                  const std::vector<Device>& existingDevices);

// The device created for a terminal number no configured device carries: a Bridge-IP client
// at a placeholder address that the operator must correct.
Device makePlaceholderDevice(const std::u16string& terminalId);

// Appends a placeholder device for every id that no device of the list carries yet; returns how
// many were appended.
int32_t appendPlaceholderDevices(std::vector<Device>& devices,
                                 const std::vector<std::u16string>& terminalIds);

}  // namespace tk
