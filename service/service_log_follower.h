// Following service.log from another process: the desktop application shows the lines the
// headless service appends while it runs, so the operator sees every ring as it happens.
//
// The follower only reads files; it never locks, waits or throws, and keeps no thread of its own.
// The caller decides how often to ask (about once a second suits the activity log).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

class ReadOnlyFile;

struct ServiceLogLine {
  std::u16string time;  // "HH:MM:SS" from the line's stamp; empty when the line has none
  std::u16string text;  // the message without the stamp
  // Set on the one line that stands for lines passed over because too many arrived between two
  // reads; its text says so in English, for a caller that has no wording of its own.
  bool skipped = false;
};

// One line of service.log without its line end: "[YYYY-MM-DD HH:MM:SS] text". A line without
// that exact stamp is all text.
ServiceLogLine parseServiceLogLine(std::u16string_view line);

// Never reads more than this from one call to the next; beyond it only the newest part is kept.
inline constexpr int64_t kServiceLogFollowBytes = int64_t{2} << 20;

class ServiceLogFollower {
 public:
  // `folder` is the data folder that holds service.log.
  explicit ServiceLogFollower(std::filesystem::path folder);

  // Starts from the current end of service.log: what is there already is old news. Without the
  // file, everything a later one holds is new.
  void skipExisting();

  // The complete lines appended since the last call, oldest first. A line still missing its end
  // waits for it. When service.log was moved to service.log.1 meanwhile, the old file's last
  // lines come first, then the new file's; a file replaced or cut short is read from its start.
  std::vector<ServiceLogLine> readNewLines();

 private:
  bool isOurs(const ReadOnlyFile& file, int64_t size) const;
  void readUpTo(const ReadOnlyFile& file, int64_t size, std::vector<ServiceLogLine>& out);
  void take(std::string_view bytes, std::vector<ServiceLogLine>& out);
  void leaveFile(std::vector<ServiceLogLine>& out);
  void follow(uint64_t fileId);

  std::filesystem::path folder_;
  bool following_ = false;
  uint64_t fileId_ = 0;
  int64_t offset_ = 0;    // how far the followed file has been read
  std::string recent_;    // its last bytes before offset_: an inode number can be reused
  std::string partial_;   // the start of a line whose end has not arrived
  bool midLine_ = false;  // the bytes up to the next line end belong to a line passed over
};

}  // namespace tk
