// Windows backend of the platform seam: the local clock, the common application-data folder and
// files, all through the wide-character API so that any path the system can name works.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <malloc.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tk {
namespace {

// 100-ns units between 1601-01-01 (file times) and 1970-01-01 (Unix time).
constexpr int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

int64_t FileTimeValue(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

LocalDateTime FromSystemTime(const SYSTEMTIME& st) {
  LocalDateTime out;
  out.year = st.wYear;
  out.month = st.wMonth;
  out.dayOfWeek = st.wDayOfWeek;
  out.day = st.wDay;
  out.hour = st.wHour;
  out.minute = st.wMinute;
  out.second = st.wSecond;
  out.milliseconds = st.wMilliseconds;
  return out;
}

class RealClock final : public Clock {
 public:
  LocalDateTime LocalNow() const override {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return FromSystemTime(st);
  }
  uint32_t MonotonicMs() const override { return static_cast<uint32_t>(GetTickCount64()); }
};

// The errno value closest to a Windows error, for callers that report errno.
int ErrnoFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return EISDIR;
    default:
      return EIO;
  }
}

void SetErrnoFromLastError() { errno = ErrnoFor(GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  void assign(HANDLE h) {
    reset();
    h_ = h;
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  // Closes now; false (errno set) when closing reported an error.
  bool reset() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// Every sharing mode: the desktop and the service read, append to, rename and replace the same
// files, and a file one of them holds open must never block the other's replacement.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::optional<FileStamp> StampOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  FileStamp stamp;
  stamp.modifiedNs = (FileTimeValue(info.ftLastWriteTime) - kUnixEpochFileTime) * 100;
  stamp.fileId = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                    info.nFileSizeLow);
  return stamp;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr)) return false;
    p += written;
    left -= written;
  }
  return true;
}

enum class Replaced {
  Yes,
  NotBeside,  // no temporary file could be created or renamed in the folder; nothing changed
  Failed,     // nothing changed either, but rewriting in place would fare no better
};

Replaced ReplaceThroughTemporary(const std::filesystem::path& path, std::string_view bytes,
                                 FileStamp* written) {
  // A unique name in the same folder, so the rename stays within one volume and two writers
  // never share a temporary file. The form is the one IsAtomicWriteTemporaryName knows.
  std::filesystem::path temp;
  Handle file;
  for (int attempt = 0; attempt < 16 && !file.ok(); ++attempt) {
    temp = AtomicWriteTemporaryPath(path, GetCurrentProcessId());
    file.assign(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS) continue;
      errno = ErrnoFor(error);
      return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? Replaced::Failed
                                                                         : Replaced::NotBeside;
    }
  }
  if (!file.ok()) return Replaced::Failed;

  bool ok = WriteAll(file.get(), bytes) && FlushFileBuffers(file.get());
  DWORD error = ok ? 0 : GetLastError();
  if (ok && written != nullptr) {
    if (const auto stamp = StampOfHandle(file.get())) *written = *stamp;
  }
  if (!file.reset() && ok) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    errno = ErrnoFor(error);
    return Replaced::Failed;
  }
  if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
    DeleteFileW(temp.c_str());
    errno = ErrnoFor(error);
    // A read-only target, or one opened by a program that shares no deletion: the file itself
    // may still take new content.
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? Replaced::NotBeside
                                                                            : Replaced::Failed;
  }
  return Replaced::Yes;
}

// Truncates an existing regular file and writes `bytes` into it; never creates one.
bool RewriteInPlace(const std::filesystem::path& path, std::string_view bytes) {
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) {
    SetErrnoFromLastError();
    return false;
  }
  if (!WriteAll(file.get(), bytes) || !FlushFileBuffers(file.get())) {
    SetErrnoFromLastError();
    return false;
  }
  if (!file.reset()) {
    SetErrnoFromLastError();
    return false;
  }
  return true;
}

// A handle open for reading on the regular file at `path`, or an invalid one with errno set.
// Devices, pipes and folders are refused: the operator may pick any name.
HANDLE OpenRegularFileForReading(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return h;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    errno = EINVAL;
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

constexpr intptr_t kNoHandle = -1;

}  // namespace

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

LocalDateTime LocalFromUnixTime(int64_t unixSeconds, int32_t milliseconds) {
  const int64_t value = unixSeconds * 10'000'000 + kUnixEpochFileTime;
  FILETIME utc{static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFFu),
               static_cast<DWORD>(static_cast<uint64_t>(value) >> 32)};
  SYSTEMTIME utcTime{};
  SYSTEMTIME local{};
  // The zone's rules for that date (daylight saving included), not those in force today.
  if (!FileTimeToSystemTime(&utc, &utcTime) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local)) {
    return LocalDateTime{};
  }
  LocalDateTime out = FromSystemTime(local);
  out.milliseconds = milliseconds;
  return out;
}

std::filesystem::path MachineDataRoot() {
  // The common application-data folder (normally C:\ProgramData), shared by the service's
  // account and every user.
  PWSTR folder = nullptr;
  std::filesystem::path root;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_CREATE, nullptr, &folder))) {
    root = folder;
  } else if (const wchar_t* env = _wgetenv(L"ProgramData"); env != nullptr && *env != L'\0') {
    root = env;
  } else {
    root = L"C:\\ProgramData";
  }
  CoTaskMemFree(folder);
  return root;
}

std::optional<FileStamp> QueryFileStamp(const std::filesystem::path& path) {
  // Opened for attributes only, so a file that another process holds open (even for writing)
  // can still be looked at. FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too.
  Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.ok()) return std::nullopt;
  return StampOfHandle(file.get());
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileStamp* written) {
  return ReplaceThroughTemporary(path, bytes, written) == Replaced::Yes;
}

bool WriteChosenFile(const std::filesystem::path& path, std::string_view bytes) {
  switch (ReplaceThroughTemporary(path, bytes, nullptr)) {
    case Replaced::Yes:
      return true;
    case Replaced::Failed:
      return false;
    case Replaced::NotBeside:
      break;
  }
  const int besideError = errno;
  if (RewriteInPlace(path, bytes)) return true;
  // With no file to rewrite, the folder's refusal is what the operator needs to hear about.
  if (errno == ENOENT) errno = besideError;
  return false;
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  Handle file(OpenRegularFileForReading(path));
  if (!file.ok()) return std::nullopt;
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) {
      SetErrnoFromLastError();
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buffer, n);
  }
  return data;
}

std::optional<ReadOnlyFile> ReadOnlyFile::Open(const std::filesystem::path& path) {
  HANDLE h = OpenRegularFileForReading(path);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  return ReadOnlyFile(reinterpret_cast<intptr_t>(h));
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kNoHandle;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
    handle_ = other.handle_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != kNoHandle) CloseHandle(AsHandle(handle_));
}

std::optional<FileStamp> ReadOnlyFile::Stamp() const {
  if (handle_ == kNoHandle) return std::nullopt;
  return StampOfHandle(AsHandle(handle_));
}

std::optional<std::string> ReadOnlyFile::ReadAt(int64_t offset, size_t count) const {
  if (handle_ == kNoHandle || offset < 0) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string data(count, '\0');
  size_t got = 0;
  while (got < count) {
    const uint64_t at = static_cast<uint64_t>(offset) + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const size_t want = count - got;
    const DWORD chunk = want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), data.data() + got, chunk, &n, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      SetErrnoFromLastError();
      return std::nullopt;
    }
    if (n == 0) break;
    got += n;
  }
  data.resize(got);
  return data;
}

bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
  // FILE_APPEND_DATA alone: every write goes to the end of the file as one unit, so appenders in
  // other threads and processes never overwrite or split each other's records.
  Handle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) != 0 &&
                  written == bytes.size();
  return file.reset() && ok;
}

bool EnsureFolder(const std::filesystem::path& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void ReleaseFreedMemory() {
  _heapmin();
}

}  // namespace tk
