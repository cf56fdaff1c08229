// What the idle bell service costs: resident memory, shared libraries mapped and CPU time of a
// real `tollkeeper --service` between bells, for schedules of several sizes.
//
//   bench_service_idle [events ...]        (default: 30 1000 20000 100000)
//   BENCH_SECONDS=60 bench_service_idle 30 (how long the CPU time is measured; default 20)
//
// Each size gets a data folder of its own with N events spread over 50 devices, all on the day
// after tomorrow, so nothing rings while the service is watched. The figures of the build before
// the desktop moved into its own module are printed beside, for comparison.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/config_file.h"
#include "model/text.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Before {
  int events;
  double residentMb;
  double cpuPercent;  // negative: not measured
};
// Measured on the build that linked Qt into the one executable (48 shared objects mapped).
constexpr Before kBefore[] = {{30, 15.0, -1}, {1000, 18.0, 0.05}, {20000, 70.0, 0.15},
                              {100000, 285.0, 0.75}};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

long ResidentKb(pid_t pid) {
  const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

size_t SharedObjects(pid_t pid) {
  std::istringstream maps(ReadText("/proc/" + std::to_string(pid) + "/maps"));
  std::set<std::string> objects;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.find('/');
    if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
      objects.insert(line.substr(slash));
    }
  }
  return objects.size();
}

// User plus system time of the process, in clock ticks.
long long CpuTicks(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) {
      stime = std::atoll(field.c_str());
      break;
    }
  }
  return utime + stime;
}

void WriteSchedule(int events, const tk::LocalDateTime& now) {
  std::vector<tk::Device> devices(50);
  for (size_t i = 0; i < devices.size(); ++i) {
    devices[i].id = u"D" + tk::Utf8ToUtf16(std::to_string(i));
    devices[i].ip = u"127.0.0.1";
    devices[i].port = 9;
    devices[i].command = u"FF:01";
  }
  std::vector<tk::Schedule> schedules{tk::MakeDefaultSchedule()};
  const int day = (now.dayOfWeek + 2) % 7;
  for (int i = 0; i < events; ++i) {
    tk::BellEvent event;
    event.day = day;
    const int second = (i * 86400 / std::max(events, 1)) % 86400;
    event.hour = second / 3600;
    event.minute = second / 60 % 60;
    event.second = second % 60;
    event.deviceId = devices[static_cast<size_t>(i) % devices.size()].id;
    event.description = u"Bell";
    schedules[0].events.push_back(event);
  }
  tk::SaveConfig(0, devices, schedules);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {30, 1000, 20000, 100000};
  const char* secondsText = std::getenv("BENCH_SECONDS");
  const int seconds = secondsText != nullptr ? std::max(1, std::atoi(secondsText)) : 20;
  const fs::path exe = tk::ExecutablePath().parent_path().parent_path() / "service" / "tollkeeper";
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);

  std::printf("%8s %10s %12s %8s %9s   %s\n", "events", "config", "resident", "shared", "CPU",
              "before: resident, CPU");
  for (const int events : sizes) {
    std::string folderTemplate = (fs::temp_directory_path() / "tk-idle-XXXXXX").string();
    if (mkdtemp(folderTemplate.data()) == nullptr) return 1;
    const fs::path folder = folderTemplate;
    setenv("TOLLKEEPER_DATA_DIR", folder.c_str(), 1);
    WriteSchedule(events, tk::SystemClock().LocalNow());
    const auto configBytes = fs::file_size(folder / "config.json");

    const pid_t pid = fork();
    if (pid == 0) {
      execl(exe.c_str(), exe.c_str(), "--service", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 600; ++i) {
      if (ReadText(folder / "service.log").find("Service started.") != std::string::npos) break;
      std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(2s);  // past the first ticks
    const long long startTicks = CpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long usedTicks = CpuTicks(pid) - startTicks;
    const long residentKb = ResidentKb(pid);
    const size_t shared = SharedObjects(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fs::remove_all(folder);

    const double cpu = 100.0 * static_cast<double>(usedTicks) /
                       static_cast<double>(ticksPerSecond) / seconds;
    std::string before = "-";
    for (const Before& b : kBefore) {
      if (b.events != events) continue;
      char text[64];
      if (b.cpuPercent < 0) {
        std::snprintf(text, sizeof text, "%.0f MB", b.residentMb);
      } else {
        std::snprintf(text, sizeof text, "%.0f MB, %.2f %%", b.residentMb, b.cpuPercent);
      }
      before = text;
    }
    std::printf("%8d %8.1f MB %9.1f MB %8zu %7.2f %%   %s\n", events,
                static_cast<double>(configBytes) / 1e6, static_cast<double>(residentKb) / 1024.0,
                shared, cpu, before.c_str());
    std::fflush(stdout);
  }
  std::printf("(CPU over %d s of idle time; resident memory at its end)\n", seconds);
  return 0;
}
