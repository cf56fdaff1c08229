#include "service/service_log.h"

#include <cstdio>
#include <system_error>

#include "model/config_file.h"
#include "model/text.h"

namespace tk {

void WriteServiceLog(const std::filesystem::path& folder, const Clock& clock,
                     std::u16string_view text) {
  const std::filesystem::path path = folder / "service.log";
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
