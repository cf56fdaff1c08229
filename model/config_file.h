// config.json: where it lives, its exact layout, loading with defaults, saving, and noticing
// that another process rewrote it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/model.h"
#include "platform/platform.h"

namespace tk {

// The data folder shared by the service and the desktop user: TOLLKEEPER_DATA_DIR when set,
// otherwise the machine-wide folder with the vendor and product levels. Created on demand
// (failures ignored: the file operations then fail on their own). Not cached.
std::filesystem::path DataFolder();
// The machine-wide data folder, whatever TOLLKEEPER_DATA_DIR says. Not created.
std::filesystem::path MachineDataFolder();
std::filesystem::path ConfigFilePath();

// The text of a configuration, byte for byte as it is stored (byte-order mark included).
std::string SerializeConfig(int32_t language, const std::vector<Device>& devices,
                            const std::vector<Schedule>& schedules);

// Replaces config.json atomically by the configuration. False when the file could not be
// written; the previous file is then untouched. `written` receives the new file's stamp.
bool SaveConfig(int32_t language, const std::vector<Device>& devices,
                const std::vector<Schedule>& schedules, FileStamp* written = nullptr);

// Reads configuration text. False when it does not parse as a JSON object; the outputs then
// hold the failure defaults (no devices, the default schedule, language 0).
bool ParseConfig(std::string_view bytes, std::vector<Device>& devices,
                 std::vector<Schedule>& schedules, int32_t& language);

// Reads config.json. False when it is missing or does not parse (outputs as for ParseConfig).
// A file that exists and holds something but does not parse is first copied aside as
// "config.json.broken-YYYYMMDD-HHMMSS", so the next save cannot lose the operator's data.
bool LoadConfig(std::vector<Device>& devices, std::vector<Schedule>& schedules,
                int32_t& language);

// How long a temporary file of an atomic save must have lain untouched before it counts as the
// leftover of a save that was killed before its rename. A save takes milliseconds; the margin is
// for a machine that hangs in the middle of one, since the desktop application and the service
// save into the same folder and neither may delete the other's save in progress.
inline constexpr int32_t kStaleTemporaryMinutes = 10;

// Removes from `folder` (not its subfolders) the temporary files of atomic saves
// (IsAtomicWriteTemporaryName) last modified more than kStaleTemporaryMinutes ago. Anything
// else, and a file dated in the future, is left alone. Returns how many were removed.
int32_t RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

// Where a copy of config.json that the program keeps beside it goes: `folder` /
// "config.json." + `kind` + "-YYYYMMDD-HHMMSS" at the local time `when`, with "-2", "-3"...
// appended while the name is taken (two copies in one second), up to "-99", which is then reused.
std::filesystem::path ConfigCopyPath(const std::filesystem::path& folder, std::string_view kind,
                                     const LocalDateTime& when);

// The last-write stamp of config.json, or nothing when its attributes cannot be read.
std::optional<FileStamp> QueryConfigWriteTime();

// Change detection for an engine that holds its own copy of the configuration.
class ConfigWatch {
 public:
  // Remembers the file's current stamp after the holder loaded it (kept when it cannot be read).
  void Remember();
  // Remembers the stamp of the holder's own write.
  void Remember(const FileStamp& stamp) { stamp_ = stamp; }
  // At most every 2000 ms (by the clock's monotonic counter; the first call always checks):
  // true when the file's stamp differs from the remembered one, in either direction. The new
  // stamp is remembered. A file that cannot be queried counts as unchanged.
  bool CheckChanged(const Clock& clock);

 private:
  std::optional<FileStamp> stamp_;
  uint32_t lastCheckMs_ = 0;
  bool checkedOnce_ = false;
};

}  // namespace tk
