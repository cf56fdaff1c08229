// The real `tollkeeper --service` process against loopback devices.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/schedule.h"
#include "model/config_file.h"
#include "peers/socket_peers.h"
#include "service/service_runtime.h"
#include "support/service_process.h"
#include "support/test_support.h"

namespace tk {
namespace {

using namespace std::chrono_literals;

Device LoopbackDevice(std::u16string id, uint16_t port, std::u16string command) {
  Device d;
  d.id = std::move(id);
  d.ip = u"127.0.0.1";
  d.port = port;
  d.command = std::move(command);
  return d;
}

// An event on `device` at the local time `secondsAhead` from now.
BellEvent EventAhead(const std::u16string& device, int secondsAhead) {
  const LocalDateTime at =
      FromTicks(ToTicks(SystemClock().LocalNow()) + secondsAhead * kTicksPerSecond);
  BellEvent e;
  e.day = at.dayOfWeek;
  e.hour = at.hour;
  e.minute = at.minute;
  e.second = at.second;
  e.deviceId = device;
  return e;
}

template <typename F>
bool WaitUntil(F condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

pid_t StartService() {
  return test::StartServiceProcess(TK_TOLLKEEPER_EXE);
}

TEST(ServiceProcess, RingsOnScheduleOnTriggerAndAfterAnEditThenStopsCleanly) {
  test::TempDataFolder dir;
  test::TcpRecorder first, second;
  std::vector<Device> devices{LoopbackDevice(u"A", first.port(), u"AA:01"),
                              LoopbackDevice(u"B", second.port(), u"BB:02")};
  std::vector<Schedule> schedules{MakeDefaultSchedule()};
  schedules[0].events.push_back(EventAhead(u"A", 2));
  ASSERT_TRUE(SaveConfig(0, devices, schedules));

  const pid_t pid = StartService();
  ASSERT_GT(pid, 0);
  const auto log = [&] { return test::ReadFile(dir.file("service.log")); };
  ASSERT_TRUE(WaitUntil([&] { return log().find("Service started.") != std::string::npos; }, 5s))
      << log();

  // The scheduled bell rings once.
  ASSERT_TRUE(first.WaitFor(1, 2, 6s)) << log();
  EXPECT_EQ(first.Connections().at(0).bytes, (test::Bytes{0xAA, 0x01}));
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(first.ConnectionCount(), 1u);

  // trigger.txt rings the next bell (the same event, a week ahead) and is deleted.
  test::WriteFile(dir.file("trigger.txt"), "");
  ASSERT_TRUE(first.WaitFor(2, 2, 3s)) << log();
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(dir.file("trigger.txt")); }, 2s));
  EXPECT_NE(log().find("TEST NOW: bell #1 on device A"), std::string::npos);

  // A folder of that name is left alone.
  std::filesystem::create_directory(dir.file("trigger.txt"));

  // Another process edits the configuration: picked up without a restart.
  schedules[0].events.push_back(EventAhead(u"B", 4));
  ASSERT_TRUE(SaveConfig(0, devices, schedules));
  ASSERT_TRUE(second.WaitFor(1, 2, 8s)) << log();
  EXPECT_EQ(second.Connections().at(0).bytes, (test::Bytes{0xBB, 0x02}));
  EXPECT_EQ(Count(log(), "Configuration changed externally, reloading."), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("trigger.txt")));

  // SIGTERM: the life-cycle lines in order and exit code 0.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 5s));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = log();
  const size_t starting = text.find("] Worker thread starting.\n");
  const size_t started = text.find("] Service started.\n");
  const size_t requested = text.find("] Stop requested by SCM.\n");
  const size_t exiting = text.find("] Worker thread exiting.\n");
  const size_t stopped = text.find("] Service stopped.\n");
  ASSERT_NE(starting, std::string::npos) << text;
  ASSERT_NE(started, std::string::npos) << text;
  EXPECT_LT(std::max(starting, started), requested) << text;
  EXPECT_LT(requested, exiting) << text;
  EXPECT_LT(exiting, stopped) << text;
  EXPECT_EQ(Count(text, "Stop requested by SCM."), 1u);
  EXPECT_EQ(text.substr(text.size() - 19), "] Service stopped.\n");
}

// A ring still on the wire when the stop comes (a device that does not answer, so the connect
// takes its full time-out) gets its result line before the service says it stopped.
TEST(ServiceProcess, AStopWaitsForTheResultOfARingOnTheWire) {
  test::TempDataFolder dir;
  test::SilentPort silent;
  ASSERT_TRUE(silent.ok());
  std::vector<Schedule> schedules{MakeDefaultSchedule()};
  schedules[0].events.push_back(EventAhead(u"S", 2));
  ASSERT_TRUE(SaveConfig(0, {LoopbackDevice(u"S", silent.port(), u"AA:01")}, schedules));

  const pid_t pid = StartService();
  ASSERT_GT(pid, 0);
  const auto log = [&] { return test::ReadFile(dir.file("service.log")); };
  ASSERT_TRUE(WaitUntil([&] { return log().find("Scheduled ring:") != std::string::npos; }, 8s))
      << log();
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10s));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string text = log();
  const size_t ring = text.find("] Scheduled ring: bell #1 on device S for 3 s\n");
  const size_t result = text.find("] Device S (Client): network error ");
  const size_t stopped = text.find("] Service stopped.\n");
  ASSERT_NE(ring, std::string::npos) << text;
  ASSERT_NE(result, std::string::npos) << text;
  EXPECT_LT(ring, result) << text;
  EXPECT_LT(result, text.find("] Worker thread exiting.\n")) << text;
  EXPECT_LT(result, stopped) << text;
}

// No thread for the worker: the failure is logged and the process ends with the error, so the
// service manager sees a failure (and restarts it later) instead of an abort.
TEST(ServiceProcess, AWorkerThreadThatCannotStartEndsTheServiceAsAFailure) {
  test::TempDataFolder dir;
  const int code = RunServiceProcess([](std::function<void()>) -> std::thread {
    throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
  });
  EXPECT_EQ(code, EAGAIN);
  const std::string text = test::ReadFile(dir.file("service.log"));
  EXPECT_NE(text.find("] CreateThread for worker failed.\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Service started."), std::string::npos) << text;
}

}  // namespace
}  // namespace tk
