#include "service/service_log.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "model/config_file.h"
#include "model/text.h"

namespace tk {

void WriteServiceLog(const std::filesystem::path& folder, const Clock& clock,
                     std::u16string_view text) {
  const std::filesystem::path path = folder / "service.log";
  // One writer at a time within the process: appends on their own are whole lines on Linux, but
  // not always under Wine, where a line now and then went missing with eight threads appending;
  // and two threads that both saw the file over the limit would rotate it twice, losing a file.
  static std::mutex writing;
  const std::lock_guard<std::mutex> lock(writing);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kServiceLogRotateBytes) {
    // rename() replaces an older service.log.1 in one step; failures leave writing as it was.
    std::filesystem::rename(path, folder / "service.log.1", ec);
  }

  const LocalDateTime t = clock.LocalNow();
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "[%04d-%02d-%02d %02d:%02d:%02d] ", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  std::string line(prefix);
  line += Utf16ToUtf8(text);
  // Windows tools read service.log with CR LF line ends; elsewhere a line ends with a line feed.
#ifdef _WIN32
  line += "\r\n";
#else
  line += '\n';
#endif

  AppendToFile(path, line);
}

void WriteServiceLog(std::u16string_view text) {
  WriteServiceLog(DataFolder(), SystemClock(), text);
}

}  // namespace tk
