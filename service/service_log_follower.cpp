#include "service/service_log_follower.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "model/text.h"
#include "platform/platform.h"

namespace tk {
namespace {

constexpr char kLogName[] = "service.log";
constexpr char kMovedLogName[] = "service.log.1";

// Enough of a file's last bytes to tell it from a new file that got the same inode number: they
// hold a stamp to the second and the end of a message.
constexpr size_t kRecentBytes = 64;

// How far back skipExisting looks for the start of an unfinished last line.
constexpr int64_t kSkipLookBack = 64 * 1024;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Whether `line` starts with "[YYYY-MM-DD HH:MM:SS]".
bool HasStamp(std::u16string_view line) {
  static constexpr std::u16string_view kShape = u"[0000-00-00 00:00:00]";
  if (line.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == u'0' ? !IsDigit(line[i]) : line[i] != kShape[i]) return false;
  }
  return true;
}

struct OpenLog {
  ReadOnlyFile file;
  FileStamp stamp;
};

std::optional<OpenLog> Open(const std::filesystem::path& path) {
  std::optional<ReadOnlyFile> file = ReadOnlyFile::Open(path);
  if (!file) return std::nullopt;
  const std::optional<FileStamp> stamp = file->Stamp();
  if (!stamp) return std::nullopt;
  return OpenLog{std::move(*file), *stamp};
}

ServiceLogLine SkippedLine() {
  ServiceLogLine line;
  line.text = u"(Earlier service log lines were skipped: too many arrived at once.)";
  line.skipped = true;
  return line;
}

void AddLine(std::string_view bytes, std::vector<ServiceLogLine>& out) {
  if (bytes.ends_with('\r')) bytes.remove_suffix(1);
  if (bytes.empty()) return;
  out.push_back(parseServiceLogLine(Utf8ToUtf16(bytes)));
}

}  // namespace

ServiceLogLine parseServiceLogLine(std::u16string_view line) {
  ServiceLogLine parsed;
  // The writer always puts a space after the stamp; a line cut right after it has no text.
  if (HasStamp(line) && (line.size() == 21 || line[21] == u' ')) {
    parsed.time = line.substr(12, 8);
    line.remove_prefix(std::min<size_t>(line.size(), 22));
  }
  parsed.text = line;
  return parsed;
}

ServiceLogFollower::ServiceLogFollower(std::filesystem::path folder) : folder_(std::move(folder)) {}

void ServiceLogFollower::follow(uint64_t fileId) {
  following_ = true;
  fileId_ = fileId;
  offset_ = 0;
  recent_.clear();
  partial_.clear();
  midLine_ = false;
}

void ServiceLogFollower::skipExisting() {
  try {
    following_ = false;
    partial_.clear();
    midLine_ = false;
    std::optional<OpenLog> log = Open(folder_ / kLogName);
    if (!log) return;
    follow(log->stamp.fileId);
    const int64_t size = log->stamp.size;
    const int64_t from = std::max<int64_t>(0, size - kSkipLookBack);
    const std::optional<std::string> tail =
        log->file.ReadAt(from, static_cast<size_t>(size - from));
    offset_ = size;
    if (!tail) return;
    offset_ = from + static_cast<int64_t>(tail->size());
    recent_ = tail->substr(tail->size() - std::min(tail->size(), kRecentBytes));
    // A line being written right now is news; its start is kept for when its end arrives.
    const size_t lastEnd = tail->rfind('\n');
    if (lastEnd != std::string::npos) {
      partial_ = tail->substr(lastEnd + 1);
    } else if (from == 0) {
      partial_ = tail->starts_with(kByteOrderMark) ? tail->substr(kByteOrderMark.size()) : *tail;
    } else {
      midLine_ = true;
    }
  } catch (...) {
    // Out of memory: the next read starts at the beginning of the file instead.
    following_ = false;
    partial_.clear();
    midLine_ = false;
  }
}

bool ServiceLogFollower::isOurs(const ReadOnlyFile& file, int64_t size) const {
  if (!following_ || size < offset_) return false;
  if (recent_.empty()) return true;
  const int64_t at = offset_ - static_cast<int64_t>(recent_.size());
  const std::optional<std::string> seen = file.ReadAt(at, recent_.size());
  return seen && *seen == recent_;
}

std::vector<ServiceLogLine> ServiceLogFollower::readNewLines() {
  std::vector<ServiceLogLine> out;
  try {
    // service.log before service.log.1: a move between the two opens then shows our file under
    // the new name, never a newer file under the old one.
    std::optional<OpenLog> current = Open(folder_ / kLogName);
    const bool stillCurrent =
        current && current->stamp.fileId == fileId_ && isOurs(current->file, current->stamp.size);
    if (following_ && !stillCurrent) {
      // Moved aside, deleted, replaced or cut short. Only a move keeps lines we have not seen.
      if (std::optional<OpenLog> moved = Open(folder_ / kMovedLogName);
          moved && moved->stamp.fileId == fileId_ && isOurs(moved->file, moved->stamp.size)) {
        readUpTo(moved->file, moved->stamp.size, out);
      }
      leaveFile(out);
    }
    if (current) {
      if (!following_) follow(current->stamp.fileId);
      readUpTo(current->file, current->stamp.size, out);
    }
  } catch (...) {
    // Out of memory: the lines gathered so far are given out; the rest are passed over.
    partial_.clear();
    midLine_ = true;
  }
  return out;
}

void ServiceLogFollower::readUpTo(const ReadOnlyFile& file, int64_t size,
                                  std::vector<ServiceLogLine>& out) {
  if (size <= offset_) return;
  int64_t from = offset_;
  const bool tooMuch = size - from > kServiceLogFollowBytes;
  if (tooMuch) from = size - kServiceLogFollowBytes;
  const std::optional<std::string> bytes = file.ReadAt(from, static_cast<size_t>(size - from));
  if (!bytes) return;  // offset_ unchanged: tried again next time
  if (tooMuch) {
    out.push_back(SkippedLine());
    partial_.clear();
    midLine_ = true;
  }
  const int64_t before = offset_;
  offset_ = from + static_cast<int64_t>(bytes->size());
  if (bytes->size() >= kRecentBytes || from != before) {
    recent_ = bytes->substr(bytes->size() - std::min(bytes->size(), kRecentBytes));
  } else {
    recent_ += *bytes;
    if (recent_.size() > kRecentBytes) recent_.erase(0, recent_.size() - kRecentBytes);
  }
  std::string_view view = *bytes;
  if (from == 0 && view.starts_with(kByteOrderMark)) view.remove_prefix(kByteOrderMark.size());
  take(view, out);
}

void ServiceLogFollower::take(std::string_view bytes, std::vector<ServiceLogLine>& out) {
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view piece = bytes.substr(start, end - start);
    if (midLine_) {
      midLine_ = false;
    } else if (partial_.empty()) {
      AddLine(piece, out);
    } else {
      partial_ += piece;
      AddLine(partial_, out);
    }
    partial_.clear();
  }
  if (midLine_) return;
  partial_ += bytes.substr(start);
  if (static_cast<int64_t>(partial_.size()) > kServiceLogFollowBytes) {
    // One endless line: what has arrived of it is dropped, the rest waits for its end.
    out.push_back(SkippedLine());
    partial_.clear();
    midLine_ = true;
  }
}

void ServiceLogFollower::leaveFile(std::vector<ServiceLogLine>& out) {
  // Nobody will finish the old file's last line now; it is shown as it is.
  if (!midLine_) AddLine(partial_, out);
  following_ = false;
  partial_.clear();
  midLine_ = false;
  recent_.clear();
  offset_ = 0;
}

}  // namespace tk
