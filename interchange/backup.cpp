/*
 * Builds a ZIP backup in memory and writes it to disk. collectBackupFiles walks the data folder
 * with an explicit stack and hands each readable regular file to BackupArchive::addFile. addFile
 * turns the name into UTF-8 with forward slashes, computes its CRC-32 from the compile-time table
 * and stamps it with the clock's local time in DOS format. archiveBytes lays out every local
 * header with its data, then the central directory pointing back at the recorded offsets, then the
 * end record. It first refuses any archive whose counts or offsets would overflow the 16- and
 * 32-bit fields. writeBackup chains the two steps and writes nothing when no file was collected.
 */
#include "interchange/backup.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "interchange/schedule_text.h"
#include "model/text.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kVersion = 20;            // 2.0: stored entries, folders in names
constexpr uint16_t kUtf8NamesFlag = 0x0800;  // bit 11: names are UTF-8
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

// Each entry is the remainder of one byte value after eight shift-and-xor steps, so computeCrc32
// handles a whole byte per table lookup.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Little-endian, as every ZIP field is: 0x1234 becomes the bytes 0x34 then 0x12.
void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Only the low 32 bits are written; archiveBytes checks beforehand that every size and offset
// fits, so nothing is cut here.
void Put32(std::string& out, uint64_t value) {
  Put16(out, static_cast<uint32_t>(value & 0xFFFF));
  Put16(out, static_cast<uint32_t>((value >> 16) & 0xFFFF));
}

// Only the last two decimal digits survive: 7 gives "07" and 123 gives "23", so callers split
// larger values first.
void TwoDigits(std::u16string& out, int32_t value) {
  out.push_back(static_cast<char16_t>(u'0' + (value / 10) % 10));
  out.push_back(static_cast<char16_t>(u'0' + value % 10));
}

}  // namespace

// Complementing on entry and exit lets a returned value be passed back as `previous` and resume
// the same running state.
uint32_t computeCrc32(std::string_view bytes, uint32_t previous) {
  uint32_t crc = ~previous;
  for (const char b : bytes) {
    crc = kCrcTable[(crc ^ static_cast<uint8_t>(b)) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

uint16_t dosTimeOf(const LocalDateTime& time) {
  // Seconds are stored halved, so 13:45:31 gives 13 × 2048 + 45 × 32 + 15 = 28079 and reads back
  // as 13:45:30.
  return static_cast<uint16_t>(time.hour * 2048 + time.minute * 32 + time.second / 2);
}

uint16_t dosDateOf(const LocalDateTime& time) {
  // The clamp keeps the year within the 7 bits above month and day, so an out-of-range year cannot
  // spill past 16 bits.
  const int32_t years = std::clamp(time.year - 1980, 0, 127);
  return static_cast<uint16_t>(years * 512 + time.month * 32 + time.day);
}

std::u16string backupFileName(const LocalDateTime& now) {
  std::u16string name = u"Tollkeeper_Backup_";
  // The year as four digits, zero-padded, like every other field.
  const int32_t year = std::clamp(now.year, 0, 9999);
  // The century and the remainder each go through TwoDigits: 987 gives "09" then "87".
  TwoDigits(name, year / 100);
  TwoDigits(name, year % 100);
  name.push_back(u'-');
  TwoDigits(name, now.month);
  name.push_back(u'-');
  TwoDigits(name, now.day);
  name.push_back(u'_');
  TwoDigits(name, now.hour);
  name.push_back(u'-');
  TwoDigits(name, now.minute);
  name.push_back(u'-');
  TwoDigits(name, now.second);
  name.append(u".zip");
  return name;
}

// The timestamp is the moment of adding, not the file's own modification time.
void BackupArchive::addFile(std::u16string_view name, std::string bytes) {
  std::u16string slashed(name);
  std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
  const LocalDateTime now = clock_->LocalNow();
  ZipEntry entry;
  entry.name = Utf16ToUtf8(slashed);
  entry.crc32 = computeCrc32(bytes);
  entry.data = std::move(bytes);
  entry.dosTime = dosTimeOf(now);
  entry.dosDate = dosDateOf(now);
  entries_.push_back(std::move(entry));
}

std::optional<std::string> BackupArchive::archiveBytes() const {
  constexpr uint64_t kMax32 = 0xFFFFFFFFu;
  // The entry counts in the end record are 16-bit fields.
  if (entries_.size() > 0xFFFF) return std::nullopt;
  uint64_t total = kEndRecordSize;
  for (const ZipEntry& entry : entries_) {
    if (entry.name.size() > 0xFFFF || entry.data.size() > kMax32) return std::nullopt;
    // Each name appears twice, once in the local header and once in the central header.
    total += kLocalHeaderSize + kCentralHeaderSize + 2 * entry.name.size() + entry.data.size();
  }
  // Every offset and size field must fit 32 bits; the whole file bounds them all.
  if (total > kMax32) return std::nullopt;

  std::string out;
  // The computed total is the exact length of this layout, so the string never reallocates while
  // it is built.
  out.reserve(static_cast<size_t>(total));
  std::vector<uint64_t> offsets;
  offsets.reserve(entries_.size());
  for (const ZipEntry& entry : entries_) {
    // The offset of this local header is kept for its central directory record.
    offsets.push_back(out.size());
    Put32(out, 0x04034B50);
    Put16(out, kVersion);
    Put16(out, kUtf8NamesFlag);
    Put16(out, 0);  // stored
    Put16(out, entry.dosTime);
    Put16(out, entry.dosDate);
    Put32(out, entry.crc32);
    // Compressed and uncompressed sizes are equal because every entry is stored.
    Put32(out, entry.data.size());
    Put32(out, entry.data.size());
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, 0);  // no extra field
    out.append(entry.name);
    out.append(entry.data);
  }

  // The central directory follows the last entry's data, and its start goes into the end record.
  const uint64_t directoryStart = out.size();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& entry = entries_[i];
    Put32(out, 0x02014B50);
    Put16(out, kVersion);  // made by: MS-DOS attribute compatibility (upper byte 0)
    Put16(out, kVersion);
    Put16(out, kUtf8NamesFlag);
    Put16(out, 0);  // stored
    Put16(out, entry.dosTime);
    Put16(out, entry.dosDate);
    Put32(out, entry.crc32);
    Put32(out, entry.data.size());
    Put32(out, entry.data.size());
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, 0);  // extra field length
    Put16(out, 0);  // comment length
    Put16(out, 0);  // disk number start
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, offsets[i]);
    out.append(entry.name);
  }
  const uint64_t directorySize = out.size() - directoryStart;

  // End-of-central-directory record: a single disk, the entry count given twice (this disk and
  // total), and no comment.
  Put32(out, 0x06054B50);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // disk of the central directory
  Put16(out, static_cast<uint32_t>(entries_.size()));
  Put16(out, static_cast<uint32_t>(entries_.size()));
  Put32(out, directorySize);
  Put32(out, directoryStart);
  Put16(out, 0);  // comment length
  return out;
}

bool BackupArchive::writeTo(const std::filesystem::path& path) const {
  const std::optional<std::string> bytes = archiveBytes();
  return bytes && WriteChosenFile(path, *bytes);
}

int32_t collectBackupFiles(const std::filesystem::path& folder, std::u16string_view rootName,
                           BackupArchive& archive) {
  int32_t added = 0;
  // A stack of folders still to walk, each paired with the archive prefix its entries get.
  std::vector<std::pair<fs::path, std::u16string>> pending{{folder, std::u16string(rootName)}};
  while (!pending.empty()) {
    // Taken out by value before popping because emplace_back below may grow the vector.
    const auto [diskFolder, prefix] = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    // A listing error ends this folder quietly; files already added stay in the archive.
    for (fs::directory_iterator it(diskFolder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      std::u16string name = prefix;
      // An empty root name puts entries at the top level without a leading slash.
      if (!name.empty()) name.push_back(u'/');
      name.append(pathText(path.filename()));

      std::error_code statusError;
      // symlink_status keeps a link to a folder from being treated as a folder and walked.
      const fs::file_status own = it->symlink_status(statusError);
      if (statusError) continue;
      if (fs::is_directory(own)) {
        // The subfolder waits on the stack, so this folder's own files are all added before it.
        pending.emplace_back(path, std::move(name));
        continue;
      }
      // A link is followed only to a regular file: a link to a folder could lead back up the
      // tree, and reading a pipe or a device could block the backup forever.
      if (!fs::is_regular_file(it->status(statusError)) || statusError) continue;
      // Half a save, or one never finished: config.json itself holds the configuration.
      if (IsAtomicWriteTemporaryName(path.filename().string())) continue;
      std::optional<std::string> bytes = ReadWholeFile(path);
      // A file that vanished or cannot be read is skipped and not counted.
      if (!bytes) continue;
      archive.addFile(name, std::move(*bytes));
      ++added;
    }
  }
  return added;
}

bool writeBackup(const std::filesystem::path& dataFolder, const std::filesystem::path& archivePath,
                 const Clock& clock) {
  BackupArchive archive(clock);
  // Short-circuit order means an empty collection never reaches writeTo.
  return collectBackupFiles(dataFolder, kBackupRootName, archive) > 0 &&
         archive.writeTo(archivePath);
}

}  // namespace tk
