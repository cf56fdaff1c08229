// Linux backend of the platform seam.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.h"

namespace tk {
namespace {

class RealClock final : public Clock {
 public:
  LocalDateTime LocalNow() const override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return LocalFromUnixTime(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec / 1'000'000));
  }
  uint32_t MonotonicMs() const override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                        static_cast<uint64_t>(ts.tv_nsec / 1'000'000);
    return static_cast<uint32_t>(ms);
  }
};

// Writes all of `bytes` to `fd`, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes a folder's entries, so that a rename inside it survives a power cut.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.fileId = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<int64_t>(st.st_size);
  return stamp;
}

// The errno that best names "this is not a regular file" for the kind of file it is.
int NotRegularError(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// Whether the descriptor is that of a regular file; when not, errno says why.
bool IsRegularDescriptor(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  errno = NotRegularError(st);
  return false;
}

void CloseKeepingErrno(int fd) {
  const int error = errno;
  ::close(fd);
  errno = error;
}

// Removes a temporary file after a failure, keeping the errno of that failure.
void Discard(const std::filesystem::path& temp) {
  const int error = errno;
  ::unlink(temp.c_str());
  errno = error;
}

enum class Replaced {
  Yes,
  NotBeside,  // no temporary file could be created or renamed in the folder; nothing changed
  Failed,     // nothing changed either, but rewriting in place would fare no better
};

Replaced ReplaceThroughTemporary(const std::filesystem::path& path, std::string_view bytes,
                                 FileStamp* written) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  // A unique name in the same folder, so the rename stays within one file system and two
  // writers never share a temporary file.
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = AtomicWriteTemporaryPath(path, static_cast<unsigned long>(::getpid()));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
    if (fd < 0 && errno != EEXIST) {
      // A full disk would leave no room for the new content in place either.
      return errno == ENOSPC || errno == EDQUOT ? Replaced::Failed : Replaced::NotBeside;
    }
  }
  if (fd < 0) return Replaced::Failed;

  // Keep the permissions of the file being replaced, so a file shared by the service and the
  // desktop user stays shared.
  struct stat old{};
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);

  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  struct stat st{};
  if (ok && written != nullptr && ::fstat(fd, &st) == 0) *written = StampOf(st);
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    errno = error;
    Discard(temp);
    return Replaced::Failed;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Discard(temp);
    // The folder takes new files but will not let this one be replaced (a sticky folder and
    // another owner's file): the file itself may still be writable.
    return errno == EPERM || errno == EACCES ? Replaced::NotBeside : Replaced::Failed;
  }
  SyncFolder(folder);
  return Replaced::Yes;
}

// The file that `path` names once every symbolic link on its end is followed; a dangling link
// gives the missing file it points at. Nothing, with errno set, for a link that cannot be read
// or a chain that does not end.
std::optional<std::filesystem::path> FollowLinks(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) {
      errno = ec.value();
      return std::nullopt;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  errno = ELOOP;
  return std::nullopt;
}

// Truncates an existing regular file and writes `bytes` into it. Never creates one, and never
// writes into a pipe or a device that merely carries the name.
bool RewriteInPlace(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  if (!IsRegularDescriptor(fd)) {
    CloseKeepingErrno(fd);
    return false;
  }
  // Only a regular file gets here, where the flag changes nothing; it is cleared all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const bool ok = ::ftruncate(fd, 0) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  if (!ok) {
    CloseKeepingErrno(fd);
    return false;
  }
  return ::close(fd) == 0;
}

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

LocalDateTime LocalFromUnixTime(int64_t unixSeconds, int32_t milliseconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  tm local{};
  localtime_r(&t, &local);
  LocalDateTime out;
  out.year = local.tm_year + 1900;
  out.month = local.tm_mon + 1;
  out.dayOfWeek = local.tm_wday;
  out.day = local.tm_mday;
  out.hour = local.tm_hour;
  out.minute = local.tm_min;
  // A leap second (tm_sec 60) is read as the last second of its minute.
  out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  out.milliseconds = milliseconds;
  return out;
}

std::filesystem::path MachineDataRoot() { return "/var/lib"; }

std::optional<FileStamp> QueryFileStamp(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileStamp* written) {
  return ReplaceThroughTemporary(path, bytes, written) == Replaced::Yes;
}

bool WriteChosenFile(const std::filesystem::path& path, std::string_view bytes) {
  const std::optional<std::filesystem::path> target = FollowLinks(path);
  if (!target) return false;
  switch (ReplaceThroughTemporary(*target, bytes, nullptr)) {
    case Replaced::Yes:
      return true;
    case Replaced::Failed:
      return false;
    case Replaced::NotBeside:
      break;
  }
  const int besideError = errno;
  if (RewriteInPlace(*target, bytes)) return true;
  // With no file to rewrite, the folder's refusal is what the operator needs to hear about.
  if (errno == ENOENT) errno = besideError;
  return false;
}

namespace {

// A descriptor open for reading on the regular file at `path`, or -1 with errno set. The name is
// looked at before opening, so that a device is not even opened (opening some has effects); the
// descriptor is checked again since the name may change hands in between. Without O_NONBLOCK the
// open of a named pipe waits for a writer, possibly forever.
int OpenRegularFileForReading(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = NotRegularError(st);
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (!IsRegularDescriptor(fd)) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      CloseKeepingErrno(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& path) {
  const int fd = OpenRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<FileStamp> ReadOnlyFile::Stamp() const {
  struct stat st{};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &st) != 0) return std::nullopt;
  return StampOf(st);
}

std::optional<std::string> ReadOnlyFile::ReadAt(int64_t offset, size_t count) const {
  if (handle_ < 0 || offset < 0) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string data(count, '\0');
  size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(static_cast<int>(handle_), data.data() + got, count - got,
                              static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return data;
}

bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd < 0) return false;
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  const bool ok = ::close(fd) == 0 && n == static_cast<ssize_t>(bytes.size());
  return ok;
}

bool EnsureFolder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0775) == 0) return true;
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ReleaseFreedMemory() {
  malloc_trim(0);
}

}  // namespace tk
