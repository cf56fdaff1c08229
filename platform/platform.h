// The operating-system seam. Everything the core needs from the OS goes through the declarations
// below; each OS provides them in its own file (linux.cpp now, win32.cpp beside it later).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace tk {

// ---- Clock -------------------------------------------------------------------------------------

// The local wall clock and a monotonic millisecond counter. Code that decides what rings takes a
// Clock so tests can put it at any date-time and step it without sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  // The local date-time as the OS reports it, day of week included.
  virtual LocalDateTime LocalNow() const = 0;
  // A 32-bit millisecond counter that wraps; only differences are meaningful.
  virtual uint32_t MonotonicMs() const = 0;
};

// The real clock of the machine.
const Clock& SystemClock();

// The local date-time of a moment given as seconds and milliseconds since the Unix epoch, in the
// process's time zone. Exposed so the conversion can be checked across daylight-saving changes.
LocalDateTime LocalFromUnixTime(int64_t unixSeconds, int32_t milliseconds);

// ---- Files -------------------------------------------------------------------------------------

// The machine-wide folder in which the system keeps its data (before any product sub-folder).
// TOLLKEEPER_DATA_DIR, when set and not empty, names the data folder itself (see DataFolder).
std::filesystem::path MachineDataRoot();

// What identifies one version of a file on disk: its modification time and, where the OS has
// them, its identity and size. Two reads that compare equal saw the same file version.
struct FileStamp {
  int64_t modifiedNs = 0;  // modification time, nanoseconds since the Unix epoch
  uint64_t fileId = 0;     // inode (or the OS's equivalent), 0 when unknown
  int64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of a file, or nothing when its attributes cannot be read (missing, no access).
std::optional<FileStamp> QueryFileStamp(const std::filesystem::path& path);

// Replaces `path` by a file holding exactly `bytes`, such that a reader (in this or another
// process) or a crash at any moment sees either the old complete file or the new complete one.
// The data is on disk before the replacement becomes visible. On failure the old file is
// untouched and no temporary file is left behind. When `written` is given it receives the stamp
// of the new file, taken before it became visible, so the writer can tell its own version from
// one another process wrote a moment later. A symbolic link at `path` is replaced, not followed:
// the data folder is shared with other accounts, and a link planted there must not steer a save
// onto another file.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileStamp* written = nullptr);

// Whether a file name (without folder) has the form WriteFileAtomically gives its temporary
// files: "." + the target's name + ".tmp-" + process id + "-" + a number. A process killed
// between creating one and the rename leaves it behind.
bool IsAtomicWriteTemporaryName(std::string_view fileName);
// A fresh name of that form beside `target` for the process `processId`, the number drawn at
// random so that two writers in one process rarely try the same name.
std::filesystem::path AtomicWriteTemporaryPath(const std::filesystem::path& target,
                                               unsigned long processId);

// Writes a file the operator picked (an export, a backup archive). A symbolic link is followed
// to the file it names, which is then replaced as by WriteFileAtomically in its own folder; the
// link stays. When no temporary file can be created or renamed beside the file (a folder the
// operator may not write in, a shared folder with the sticky bit), an existing regular file is
// rewritten in place instead: truncated, then written, which a crash can leave half written.
// The file's permissions are kept. False when the file could not be written, errno telling why.
bool WriteChosenFile(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole regular file. Nothing, with errno set, when it cannot be opened or read or is
// anything else: a named pipe or a device could hold the caller forever, and the operator may
// pick any name (or plant one where a file is expected).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

// A regular file opened for reading, for a reader that comes back to a file another process keeps
// appending to, renames or replaces. The stamp and the bytes are those of the file that was
// opened even when another file takes its name meanwhile, so the reader knows which one it read.
class ReadOnlyFile {
 public:
  // Nothing, with errno set, when `path` cannot be opened or is not a regular file; never waits
  // on a pipe.
  static std::optional<ReadOnlyFile> Open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ~ReadOnlyFile();

  // The file's stamp as it is now (its size grows while a writer appends).
  std::optional<FileStamp> Stamp() const;
  // Up to `count` bytes from byte `offset`: fewer at the end of the file, none beyond it.
  // Nothing, with errno set, on a read error.
  std::optional<std::string> ReadAt(int64_t offset, size_t count) const;

 private:
  explicit ReadOnlyFile(intptr_t handle) : handle_(handle) {}
  intptr_t handle_ = -1;  // the OS's descriptor or handle
};

// Appends `bytes` to the end of a file (created when missing) with a single write, so
// concurrent appenders never split each other's records. False when it cannot be written.
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes);

// Creates a folder (one level) when missing; an existing folder is fine. Returns whether the
// folder exists afterwards.
bool EnsureFolder(const std::filesystem::path& path);

// Hands memory that was freed back to the system where the allocator keeps it. Loading a large
// configuration builds a parse tree many times the size of the model it yields; without this a
// long-running process would keep that peak resident for good.
void ReleaseFreedMemory();

}  // namespace tk
