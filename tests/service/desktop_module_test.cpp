// The executable links the core only: the service roles map no Qt, and the desktop role loads
// its module, or says plainly why it cannot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "model/config_file.h"
#include "platform/process.h"
#include "service/desktop_loader.h"
#include "support/service_process.h"
#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Standard output and error of a shell command line, and its exit code.
ProcessResult Shell(const std::string& command) {
  return RunProcess({"/bin/sh", "-c", command + " 2>&1"}, 30000, true);
}

std::string Quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

TEST(DesktopModule, LookedForBesideTheExecutableThenInThePrivateLibraryFolder) {
  EXPECT_EQ(DesktopModuleCandidates("/usr/bin/tollkeeper"),
            (std::vector<fs::path>{"/usr/bin/tollkeeper-gui.so",
                                   "/usr/lib/tollkeeper/tollkeeper-gui.so"}));
}

TEST(DesktopModule, TheRunningServiceAndTheExecutableHaveNoQt) {
  const ProcessResult dynamic = Shell("readelf -d " + Quoted(TK_TOLLKEEPER_EXE));
  ASSERT_EQ(dynamic.exitCode, 0) << dynamic.output;
  EXPECT_NE(dynamic.output.find("(NEEDED)"), std::string::npos);
  EXPECT_EQ(dynamic.output.find("Qt"), std::string::npos) << dynamic.output;

  test::TempDataFolder dir;
  ASSERT_TRUE(SaveConfig(0, {}, {MakeDefaultSchedule()}));
  const pid_t pid = test::StartServiceProcess(TK_TOLLKEEPER_EXE);
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 250; ++i) {
    if (test::ReadFile(dir.file("service.log")).find("Service started.") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  const std::string maps = test::ReadFile("/proc/" + std::to_string(pid) + "/maps");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_NE(maps.find("tollkeeper"), std::string::npos) << "no maps read";
  EXPECT_EQ(maps.find("libQt6"), std::string::npos) << maps;
  EXPECT_EQ(maps.find(kDesktopModuleName), std::string::npos) << maps;
}

TEST(DesktopModule, TheDesktopRoleRunsTheModulesCode) {
  // Without a display the window's own code answers, which it can only do once loaded.
  const ProcessResult result =
      Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quoted(TK_TOLLKEEPER_EXE));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("no display found"), std::string::npos) << result.output;
}

TEST(DesktopModule, AMissingOrBrokenModuleIsNamedAndTheRoleFails) {
  test::TempDataFolder dir;
  const fs::path copy = dir.file("tollkeeper");
  fs::copy_file(TK_TOLLKEEPER_EXE, copy);
  fs::permissions(copy, fs::perms::owner_all);

  ProcessResult result = Shell(Quoted(copy));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("the desktop application could not be loaded"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find(dir.file(kDesktopModuleName).string() + ": not found"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("tollkeeper --service"), std::string::npos) << result.output;

  test::WriteFile(dir.file(kDesktopModuleName), "not a library\n");
  result = Shell(Quoted(copy));
  EXPECT_EQ(result.exitCode, 1);
  // The loader's own reason follows the module's path.
  EXPECT_NE(result.output.find(dir.file(kDesktopModuleName).string() + ": "), std::string::npos)
      << result.output;
  EXPECT_EQ(result.output.find(": not found"), std::string::npos) << result.output;

  // The service roles of the same copy work without it.
  result = Shell(Quoted(copy) + " --service-control bogus");
  EXPECT_EQ(result.exitCode, 87) << result.output;
  // So do the texts a Linux user asks for first.
  result = Shell(Quoted(copy) + " --version");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "Tollkeeper 2026.05.28.17\n");
  result = Shell(Quoted(copy) + " --help");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output.rfind("Usage: tollkeeper [--service", 0), 0u) << result.output;
  EXPECT_NE(result.output.find(MachineDataFolder().string()), std::string::npos) << result.output;
}

}  // namespace
}  // namespace tk
