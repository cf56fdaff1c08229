// The backup archive: a ZIP file of everything in the data folder, written by our own writer
// with stored (uncompressed) entries, UTF-8 names (flag bit 11), no extra fields, no data
// descriptors and no ZIP64. readBackupArchive (restore.h) reads them back, as any unzip tool does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tk {

// The folder name under which the data folder's files appear in the archive.
inline constexpr std::u16string_view kBackupRootName = u"Tollkeeper";

// CRC-32 as ZIP uses it: reflected polynomial 0xEDB88320, initial value and final complement
// 0xFFFFFFFF. `previous` continues a checksum over data given in pieces (0 to start).
uint32_t computeCrc32(std::string_view bytes, uint32_t previous = 0);

// MS-DOS time and date fields of a local date-time: hour × 2048 + minute × 32 + second / 2, and
// (year − 1980, limited to 0..127) × 512 + month × 32 + day.
uint16_t dosTimeOf(const LocalDateTime& time);
uint16_t dosDateOf(const LocalDateTime& time);

// "Tollkeeper_Backup_YYYY-MM-DD_hh-mm-ss.zip" for the moment of the backup.
std::u16string backupFileName(const LocalDateTime& now);

struct ZipEntry {
  std::string name;  // UTF-8, "/" as separator
  std::string data;
  uint32_t crc32 = 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
};

// The entries of an archive, held in memory until the archive is written.
class BackupArchive {
 public:
  // The clock stamps every entry with the local time at which it is added.
  explicit BackupArchive(const Clock& clock = SystemClock()) : clock_(&clock) {}

  // Adds an entry; every "\" of the name becomes "/".
  void addFile(std::u16string_view name, std::string bytes);

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The whole archive file, or nothing when it would not fit the format without ZIP64 (more
  // than 65535 entries, a name longer than 65535 bytes, or offsets beyond 4 GiB).
  std::optional<std::string> archiveBytes() const;

  // Writes the archive as WriteChosenFile does: through a temporary file, so a failed write leaves
  // no half archive under the chosen name, through a symbolic link to its target, and in place
  // when the folder takes no new file. False when the archive could not be built or written.
  bool writeTo(const std::filesystem::path& path) const;

 private:
  const Clock* clock_;
  std::vector<ZipEntry> entries_;
};

// Adds every readable regular file under `folder` to the archive, named `rootName`, "/" and its
// path relative to the folder ("/"-separated). A folder's own files come before the contents of
// its subfolders. Folders get no entries; files that cannot be read, special files, links to
// folders and the temporary files of saves (IsAtomicWriteTemporaryName: one in progress, or one
// a killed save left) are left out. Returns the number of files added.
int32_t collectBackupFiles(const std::filesystem::path& folder, std::u16string_view rootName,
                           BackupArchive& archive);

// The whole backup: collects `dataFolder` under kBackupRootName and writes the archive to
// `archivePath`, exactly that name. False, with nothing written, when the folder holds no
// readable file or the archive could not be written.
bool writeBackup(const std::filesystem::path& dataFolder, const std::filesystem::path& archivePath,
                 const Clock& clock = SystemClock());

}  // namespace tk
