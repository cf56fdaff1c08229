#include "interchange/restore.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <system_error>

#include "catalog/catalog.h"
#include "catalog/format.h"
#include "interchange/backup.h"
#include "model/config_file.h"
#include "model/text.h"

namespace tk {
namespace {

constexpr std::string_view kConfigName = "config.json";
constexpr size_t kReadChunk = 64 * 1024;

struct ArchiveCloser {
  // Opened read-only: there is nothing to write back, and zip_close could try.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

BackupReading refusal(RestoreProblem problem, std::string entryName = {}) {
  BackupReading reading;
  reading.problem = problem;
  reading.entryName = std::move(entryName);
  return reading;
}

// A name that would land outside the folder it is extracted into. We only ever take
// config.json, but no honest archive program writes such a name, so its presence says the
// archive was made to attack whoever unpacks it, and nothing in it deserves trust.
bool isUnsafeEntryName(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  const bool driveLetter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
  if (name.size() >= 2 && driveLetter && name[1] == ':') return true;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    if (name.substr(start, end == std::string_view::npos ? end : end - start) == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// Some Windows archive programs write "\" between the folders of a name.
std::string withForwardSlashes(std::string_view name) {
  std::string out(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Reads an entry through to its end, which is when libzip compares the CRC (a partial read is
// never checked), appending its bytes to `keep` when given. Never more than `declared` + 1 bytes
// are inflated: a deflate stream may run on far past what its header announced, and the header
// is what the size limits were checked against.
bool readEntry(zip_t* archive, zip_uint64_t index, uint64_t declared, std::string* keep) {
  EntryPtr file(zip_fopen_index(archive, index, 0));
  if (!file) return false;  // encrypted, an unsupported method, an unreadable local header
  std::string chunk(kReadChunk, '\0');
  uint64_t total = 0;
  for (;;) {
    const uint64_t want = std::min<uint64_t>(kReadChunk, declared + 1 - total);
    const zip_int64_t n = zip_fread(file.get(), chunk.data(), want);
    if (n < 0) return false;
    if (n == 0) return total == declared;
    total += static_cast<uint64_t>(n);
    if (total > declared) return false;
    if (keep != nullptr) keep->append(chunk.data(), static_cast<size_t>(n));
  }
}

RestoreProblem openProblem(int zipError) {
  switch (zipError) {
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
      return RestoreProblem::CannotOpen;
    default:
      return RestoreProblem::NotAnArchive;
  }
}

static_assert(kMaxRestoreEntryBytes == 128ull << 20 && kMaxRestoreTotalBytes == 1ull << 30,
              "the catalog's refusal texts name the limits");

std::u16string shownEntryName(std::string_view entryName) {
  std::u16string name = Utf8ToUtf16(entryName);
  // A line break or other control character in a hostile name would garble the message.
  for (char16_t& c : name) {
    if (c < 0x20 || c == 0x7F) c = u'?';
  }
  return name;
}

}  // namespace

int32_t BackupReading::eventCount() const {
  size_t count = 0;
  for (const Schedule& schedule : schedules) count += schedule.events.size();
  return static_cast<int32_t>(count);
}

BackupReading readBackupArchive(const std::filesystem::path& archivePath) {
  // Only a regular file is handed to libzip: opening a named pipe would wait for a writer.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(archivePath, ec))
    return refusal(RestoreProblem::CannotOpen);

  int openError = 0;
  // The consistency checks compare every local header with the central directory and refuse a
  // name that appears twice, which would leave open which config.json is meant.
  ArchivePtr archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError));
  if (!archive) return refusal(openProblem(openError));

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return refusal(RestoreProblem::NotAnArchive);

  const std::string backupConfigName =
      Utf16ToUtf8(kBackupRootName) + "/" + std::string(kConfigName);
  std::optional<zip_uint64_t> backupConfig;
  std::optional<zip_uint64_t> topConfig;
  std::vector<uint64_t> sizes(static_cast<size_t>(count));
  std::vector<std::string> names(static_cast<size_t>(count));
  uint64_t totalSize = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
      return refusal(RestoreProblem::NotAnArchive);
    }
    std::string name = stat.name;
    if (isUnsafeEntryName(name)) return refusal(RestoreProblem::UnsafePath, name);
    if (stat.size > kMaxRestoreEntryBytes) return refusal(RestoreProblem::OversizedEntry, name);
    totalSize += stat.size;
    if (totalSize > kMaxRestoreTotalBytes) return refusal(RestoreProblem::OversizedArchive);

    const std::string normalized = withForwardSlashes(name);
    if (normalized == backupConfigName && !backupConfig) backupConfig = i;
    if (normalized == kConfigName && !topConfig) topConfig = i;
    sizes[i] = stat.size;
    names[i] = std::move(name);
  }
  const std::optional<zip_uint64_t> config = backupConfig ? backupConfig : topConfig;
  if (!config) return refusal(RestoreProblem::NoConfig);

  // Every entry is checked, not only the configuration: a backup with any damaged entry is not
  // one to go back to without the operator knowing.
  BackupReading reading;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    std::string* keep = i == *config ? &reading.configBytes : nullptr;
    if (!readEntry(archive.get(), i, sizes[i], keep)) {
      return refusal(RestoreProblem::DamagedEntry, names[i]);
    }
  }
  if (!ParseConfig(reading.configBytes, reading.devices, reading.schedules, reading.language)) {
    return refusal(RestoreProblem::InvalidConfig);
  }
  return reading;
}

std::u16string restoreProblemText(const BackupReading& reading) {
  const auto text = [&](MessageKey key) {
    return SubstituteArgs(catalogText(key), {shownEntryName(reading.entryName)});
  };
  switch (reading.problem) {
    case RestoreProblem::None:
      return {};
    case RestoreProblem::CannotOpen:
      return text(MessageKey::RestoreCannotOpen);
    case RestoreProblem::NotAnArchive:
      return text(MessageKey::RestoreNotAnArchive);
    case RestoreProblem::NoConfig:
      return text(MessageKey::RestoreNoConfig);
    case RestoreProblem::InvalidConfig:
      return text(MessageKey::RestoreInvalidConfig);
    case RestoreProblem::DamagedEntry:
      return text(MessageKey::RestoreDamagedEntry);
    case RestoreProblem::UnsafePath:
      return text(MessageKey::RestoreUnsafePath);
    case RestoreProblem::OversizedEntry:
      return text(MessageKey::RestoreOversizedEntry);
    case RestoreProblem::OversizedArchive:
      return text(MessageKey::RestoreOversizedArchive);
  }
  return {};
}

ReplacedConfigCopy keepReplacedConfig(const std::filesystem::path& folder,
                                      const LocalDateTime& now) {
  const std::filesystem::path config = folder / kConfigName;
  std::error_code ec;
  if (std::filesystem::status(config, ec).type() == std::filesystem::file_type::not_found) {
    return {true, std::nullopt};
  }
  const std::optional<std::string> bytes = ReadWholeFile(config);
  if (!bytes) return {};
  std::filesystem::path copy = ConfigCopyPath(folder, "replaced", now);
  if (!WriteFileAtomically(copy, *bytes)) return {};
  return {true, std::move(copy)};
}

}  // namespace tk
