// Reading a backup archive back for a restore: the archives writeBackup makes, and the same
// archives after an archive program re-saved them (deflated entries, directory entries, the
// data folder's files moved to the top level). The whole archive is checked before anything of it
// is used, so a refused archive changes nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "platform/platform.h"

namespace tk {

// No file of a data folder comes near this: a config.json of 100,000 events is about 26 MB and
// the logs rotate at 1 MiB. An entry that declares more is refused before anything of it is
// inflated, so a small hostile archive cannot make us inflate or hold gigabytes.
inline constexpr uint64_t kMaxRestoreEntryBytes = 128ull << 20;
// The bound on all entries together (declared sizes): a folder with a few dozen copies of a
// large configuration still fits, and checking it through takes seconds, not hours.
inline constexpr uint64_t kMaxRestoreTotalBytes = 1ull << 30;

enum class RestoreProblem {
  None,
  CannotOpen,        // missing, a folder, not readable
  NotAnArchive,      // not a ZIP file, or its central directory is broken
  NoConfig,          // neither "Tollkeeper/config.json" nor "config.json" in it
  InvalidConfig,     // config.json does not parse
  DamagedEntry,      // CRC mismatch, read error, unsupported compression, encryption
  UnsafePath,        // an absolute name, a ".." component, or an empty name
  OversizedEntry,    // an entry larger than kMaxRestoreEntryBytes
  OversizedArchive,  // entries larger than kMaxRestoreTotalBytes together
};

struct BackupReading {
  RestoreProblem problem = RestoreProblem::None;
  std::string entryName;    // UTF-8, for DamagedEntry, UnsafePath and OversizedEntry
  std::string configBytes;  // the archive's config.json, byte for byte as stored
  int32_t language = 0;
  std::vector<Device> devices;
  std::vector<Schedule> schedules;

  bool ok() const { return problem == RestoreProblem::None; }
  // The events of every schedule together.
  int32_t eventCount() const;
};

// Reads and checks the whole archive: every entry's name and size, every entry read through to
// its end so that its CRC is checked, then its configuration. On a problem the reading holds
// only the problem and the entry concerned.
BackupReading readBackupArchive(const std::filesystem::path& archive);

// One sentence for the reading's problem in the current language, naming the entry where there
// is one (control characters shown as "?"); empty when there is none.
std::u16string restoreProblemText(const BackupReading& reading);

struct ReplacedConfigCopy {
  bool ok = false;                            // false: the copy failed, the restore must not run
  std::optional<std::filesystem::path> copy;  // nothing when there was no config.json to keep
};

// Copies the config.json of `folder` aside as "config.json.replaced-YYYYMMDD-HHMMSS" (the local
// time `now`, see ConfigCopyPath) before a restore replaces it, so the operator can go back.
ReplacedConfigCopy keepReplacedConfig(const std::filesystem::path& folder,
                                      const LocalDateTime& now);

}  // namespace tk
