// Time from launching `tollkeeper` (desktop role, offscreen) to its main window's first frame on
// screen with the engine running. The program reports that moment itself when
// TOLLKEEPER_STARTUP_PROBE holds the launch instant, then quits.
//
//   bench_desktop_start [path/to/tollkeeper] [runs]
//
// The target is 300 ms. The configuration is a school-sized one (4 devices, 3 schedules, 400
// events) in a temporary data folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/config_file.h"
#include "platform/process.h"

namespace {

// Reads the steady clock, so a wall-clock change during a run cannot skew the timings; the same
// nanosecond count is handed to the child as its launch instant.
int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Builds the school-sized configuration: schedule 1 has 40 slots per weekday and schedules 2 and 3
// have 20 each, so 5×40 + 2×5×20 = 400 events.
void WriteSchoolConfig() {
  std::vector<tk::Device> devices;
  for (int i = 0; i < 4; ++i) {
    tk::Device device;
    // Appends one character, giving BELL1 to BELL4.
    device.id = u"BELL" + std::u16string(1, static_cast<char16_t>(u'1' + i));
    device.description = u"Building";
    device.ip = u"192.0.2.10";
    device.port = 6000;
    device.command = u"FF:01:02";
    devices.push_back(device);
  }
  std::vector<tk::Schedule> schedules;
  for (int id = 1; id <= 3; ++id) {
    tk::Schedule schedule;
    schedule.id = id;
    schedule.description = u"Term";
    for (int day = 1; day <= 5; ++day) {
      for (int slot = 0; slot < (id == 1 ? 40 : 20); ++slot) {
        tk::BellEvent event;
        event.day = day;
        // Four slots per hour, 15 minutes apart: slot 39 falls at 16:45 and slot 19 at 11:45.
        event.hour = 7 + slot / 4;
        event.minute = (slot % 4) * 15;
        // Devices are used in turn, so slot 5 rings BELL2.
        event.deviceId = devices[static_cast<size_t>(slot) % devices.size()].id;
        event.description = u"Lesson";
        schedule.events.push_back(event);
      }
    }
    schedules.push_back(schedule);
  }
  tk::SaveConfig(0, devices, schedules);
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path program =
      argc > 1 ? std::filesystem::path(argv[1])
               : tk::ExecutablePath().parent_path().parent_path() / "service" / "tollkeeper";
  // A non-numeric or zero count becomes 1 run.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  if (!std::filesystem::exists(program)) {
    std::fprintf(stderr, "no program at %s (give its path as the first argument)\n",
                 program.c_str());
    return 2;
  }

  // mkdtemp rewrites the XXXXXX in place, so the string then holds the created folder's path.
  std::string folder = (std::filesystem::temp_directory_path() / "tk-bench-start-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 2;
  setenv("TOLLKEEPER_DATA_DIR", folder.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  WriteSchoolConfig();

  std::printf("desktop start, %d runs of %s\n", runs, program.c_str());
  std::vector<double> shown;
  bool failed = false;
  for (int i = 0; i < runs; ++i) {
    const int64_t launch = MonotonicNanoseconds();
    // Set anew just before each launch, so the child's report measures from this run's own start.
    setenv("TOLLKEEPER_STARTUP_PROBE", std::to_string(launch).c_str(), 1);
    const tk::ProcessResult r = tk::RunProcess({program.string()}, 30000, true);
    // Includes the child's shutdown, so this is longer than the reported window time.
    const double whole = static_cast<double>(MonotonicNanoseconds() - launch) / 1e6;
    double ms = 0;
    double entry = 0;
    int engine = 0;
    // sscanf must fill all three fields in this order; any shorter match, a non-zero exit or an
    // unfinished run counts as a failure.
    if (!r.finished || r.exitCode != 0 ||
        std::sscanf(r.output.c_str(), "window-shown-ms=%lf engine-running=%d entry-ms=%lf", &ms,
                    &engine, &entry) != 3) {
      std::printf("  run %d: no report (exit %d): %s\n", i + 1, r.exitCode, r.output.c_str());
      failed = true;
      continue;
    }
    std::printf(
        "  run %d: window on screen after %.1f ms (main entered at %.1f ms), engine running: %s, "
        "whole run %.1f ms\n",
        i + 1, ms, entry, engine ? "yes" : "NO", whole);
    // A run without the engine fails the benchmark, but its time still counts toward the median.
    if (!engine) failed = true;
    shown.push_back(ms);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (shown.empty()) return 1;
  std::sort(shown.begin(), shown.end());
  // With 7 runs this is index 3; with an even count it takes the upper of the two middle values.
  const double median = shown[shown.size() / 2];
  std::printf("window on screen: median %.1f ms, best %.1f ms, worst %.1f ms (target 300 ms): %s\n",
              median, shown.front(), shown.back(), median <= 300.0 ? "met" : "MISSED");
  // Missing the 300 ms target alone does not change the exit code.
  return failed ? 1 : 0;
}
