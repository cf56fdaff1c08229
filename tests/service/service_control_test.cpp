#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <regex>

#include "model/text.h"
#include "service/service_control.h"
#include "support/test_support.h"

namespace tk {
namespace {

using Argv = std::vector<std::string>;

// Records every command and answers from a script (by default: success, no output).
class FakeRunner final : public CommandRunner {
 public:
  ProcessResult Run(const Argv& argv, int timeoutMs, bool) override {
    calls.push_back(argv);
    timeouts.push_back(timeoutMs);
    for (const auto& [prefix, answer] : answers) {
      if (argv.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), argv.begin())) {
        return answer;
      }
    }
    ProcessResult ok;
    ok.started = ok.finished = true;
    ok.exitCode = 0;
    return ok;
  }
  void Answer(Argv prefix, int exitCode, std::string output = "", bool finished = true) {
    ProcessResult r;
    r.started = true;
    r.finished = finished;
    r.exitCode = exitCode;
    r.output = std::move(output);
    answers.emplace_back(std::move(prefix), r);
  }
  std::vector<Argv> calls;
  std::vector<int> timeouts;
  std::vector<std::pair<Argv, ProcessResult>> answers;
};

class ServiceControlTest : public ::testing::Test {
 protected:
  ServiceControlTest() {
    setup.unitFolder = dir.path() / "units";
    setup.executable = "/opt/tollkeeper/bin/tollkeeper";
    setup.dataFolder = dir.path() / "data";
    setup.administrator = true;
    setup.serviceManagerRunning = true;
  }
  std::filesystem::path Unit() const { return setup.unitFolder / "TollkeeperSvc.service"; }

  test::TempDataFolder dir;
  ServiceControlSetup setup;
  FakeRunner runner;
};

TEST_F(ServiceControlTest, VerbsAreExactAndNeedAdministratorRights) {
  EXPECT_EQ(RunServiceControl(std::nullopt, setup, runner), 1);
  EXPECT_EQ(RunServiceControl("Install", setup, runner), 87);
  EXPECT_EQ(RunServiceControl("restart", setup, runner), 87);
  EXPECT_EQ(RunServiceControl("", setup, runner), 87);
  setup.administrator = false;
  for (const char* verb : {"install", "uninstall", "start", "stop"}) {
    EXPECT_EQ(RunServiceControl(std::string(verb), setup, runner), EACCES) << verb;
  }
  EXPECT_EQ(RunServiceControl("bogus", setup, runner), 87);
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(ServiceControlTest, InstallCreatesAccountFolderAndUnitThenEnables) {
  runner.Answer({"getent", "passwd"}, 2);  // no such account yet
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  const std::string data = setup.dataFolder.string();
  EXPECT_THAT(runner.calls,
              ::testing::ElementsAre(
                  Argv{"getent", "passwd", "tollkeeper"},
                  Argv{"useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                       "/nonexistent", "--shell", "/usr/sbin/nologin", "tollkeeper"},
                  Argv{"chown", "tollkeeper:tollkeeper", data}, Argv{"chmod", "2775", data},
                  Argv{"systemctl", "daemon-reload"},
                  Argv{"systemctl", "enable", "TollkeeperSvc.service"}));
  EXPECT_TRUE(std::filesystem::is_directory(setup.dataFolder));
  const std::string unit = test::ReadFile(Unit());
  EXPECT_EQ(unit, *ServiceUnitText(setup.executable, setup.dataFolder));
  EXPECT_NE(unit.find("ExecStart=\"/opt/tollkeeper/bin/tollkeeper\" --service\n"),
            std::string::npos);

  // Installed already: success, and nothing is rewritten or run.
  test::WriteFile(Unit(), "edited by the administrator");
  runner.calls.clear();
  EXPECT_EQ(RunServiceControl("install", setup, runner), 0);
  EXPECT_TRUE(runner.calls.empty());
  EXPECT_EQ(test::ReadFile(Unit()), "edited by the administrator");
}

TEST_F(ServiceControlTest, InstallWithoutARunningManagerStillEnables) {
  setup.serviceManagerRunning = false;
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  EXPECT_EQ(runner.calls.back(), (Argv{"systemctl", "enable", "TollkeeperSvc.service"}));
  for (const Argv& call : runner.calls) EXPECT_NE(call, (Argv{"systemctl", "daemon-reload"}));
}

TEST_F(ServiceControlTest, InstallReportsTheFailingStep) {
  runner.Answer({"systemctl", "enable"}, 4);
  EXPECT_EQ(RunServiceControl("install", setup, runner), 4);

  FakeRunner refusing;
  refusing.Answer({"getent"}, 2);
  refusing.Answer({"useradd"}, 9);
  std::filesystem::remove(Unit());
  EXPECT_EQ(RunServiceControl("install", setup, refusing), 9);
  EXPECT_FALSE(std::filesystem::exists(Unit()));

  setup.executable = "/opt/bad\nExecStartPre=/bin/rm -rf /";  // would inject a directive
  EXPECT_EQ(RunServiceControl("install", setup, runner), EINVAL);
  EXPECT_FALSE(std::filesystem::exists(Unit()));
}

TEST_F(ServiceControlTest, UninstallStopsDisablesAndRemovesButKeepsTheData) {
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  test::WriteFile(setup.dataFolder / "config.json", "{}");
  runner.calls.clear();
  runner.Answer({"systemctl", "stop"}, 5);  // a failed stop does not stop the removal
  ASSERT_EQ(RunServiceControl("uninstall", setup, runner), 0);
  EXPECT_THAT(runner.calls, ::testing::ElementsAre(
                                Argv{"systemctl", "stop", "--no-block", "TollkeeperSvc.service"},
                                Argv{"systemctl", "disable", "TollkeeperSvc.service"},
                                Argv{"systemctl", "daemon-reload"}));
  EXPECT_FALSE(std::filesystem::exists(Unit()));
  EXPECT_TRUE(std::filesystem::exists(setup.dataFolder / "config.json"));
  runner.calls.clear();
  EXPECT_EQ(RunServiceControl("uninstall", setup, runner), 0);  // absent: success
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(ServiceControlTest, StartAndStopDoNotWait) {
  for (const char* verb : {"start", "stop"}) {
    runner.calls.clear();
    EXPECT_EQ(RunServiceControl(std::string(verb), setup, runner), 0) << "absent service";
    EXPECT_TRUE(runner.calls.empty());
  }
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  for (const char* verb : {"start", "stop"}) {
    runner.calls.clear();
    EXPECT_EQ(RunServiceControl(std::string(verb), setup, runner), 0);
    EXPECT_THAT(runner.calls, ::testing::ElementsAre(Argv{"systemctl", std::string(verb),
                                                          "--no-block", "TollkeeperSvc.service"}));
  }
  runner.Answer({"systemctl", "start"}, 1);
  EXPECT_EQ(RunServiceControl("start", setup, runner), 1);
}

TEST_F(ServiceControlTest, StateFromSystemd) {
  const struct {
    std::string output;
    int exitCode;
    ServiceState state;
  } cases[] = {
      {"LoadState=loaded\nActiveState=active\n", 0, ServiceState::Running},
      {"LoadState=loaded\nActiveState=inactive\n", 0, ServiceState::Stopped},
      {"LoadState=loaded\nActiveState=failed\n", 0, ServiceState::Stopped},
      {"LoadState=loaded\nActiveState=activating\n", 0, ServiceState::StartPending},
      {"LoadState=loaded\nActiveState=deactivating\n", 0, ServiceState::StopPending},
      {"LoadState=loaded\nActiveState=reloading\n", 0, ServiceState::Other},
      {"LoadState=not-found\nActiveState=inactive\n", 0, ServiceState::NotInstalled},
      {"", 1, ServiceState::NotInstalled},
  };
  for (const auto& c : cases) {
    FakeRunner r;
    r.Answer({"systemctl", "show"}, c.exitCode, c.output);
    EXPECT_EQ(QueryServiceState(setup, r), c.state) << c.output;
    EXPECT_EQ(r.calls.at(0), (Argv{"systemctl", "show", "TollkeeperSvc.service",
                                   "--property=LoadState,ActiveState"}));
  }
  setup.serviceManagerRunning = false;
  FakeRunner r;
  EXPECT_EQ(QueryServiceState(setup, r), ServiceState::NotInstalled);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_TRUE(IsInstalled(ServiceState::Other));
  EXPECT_FALSE(IsRunning(ServiceState::StartPending));
}

TEST_F(ServiceControlTest, ElevationThroughPkexec) {
  setup.administrator = false;
  EXPECT_TRUE(RunElevatedServiceControl("start", setup, runner));
  EXPECT_EQ(runner.calls.at(0), (Argv{"pkexec", "/opt/tollkeeper/bin/tollkeeper",
                                      "--service-control", "start"}));
  EXPECT_EQ(runner.timeouts.at(0), 15000);

  FakeRunner refused;
  refused.Answer({"pkexec"}, 126);  // the user dismissed the prompt
  EXPECT_FALSE(RunElevatedServiceControl("start", setup, refused));
  FakeRunner slow;
  slow.Answer({"pkexec"}, -1, "", /*finished=*/false);  // still running after 15 s
  EXPECT_TRUE(RunElevatedServiceControl("start", setup, slow));
  FakeRunner failing;
  failing.Answer({"pkexec"}, 3);  // the verb's own failure is not reported here
  EXPECT_TRUE(RunElevatedServiceControl("stop", setup, failing));

  // With the rights already, the verb runs in this process.
  setup.administrator = true;
  FakeRunner direct;
  EXPECT_TRUE(RunElevatedServiceControl("install", setup, direct));
  EXPECT_TRUE(std::filesystem::exists(Unit()));
  for (const Argv& call : direct.calls) EXPECT_NE(call.at(0), "pkexec");
}

TEST(ServiceControlTool, UnknownVerbExitsWith87) {
  const ProcessResult r =
      RunProcess({TK_TOLLKEEPER_EXE, "--service-control", "Install"}, 10000);
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.exitCode, 87);
}

// The unit as systemd itself reads it.
TEST(ServiceUnit, VerifiesCleanlyAndScoresAsHardened) {
  test::TempDataFolder dir;
  // A program path that needs quoting and escaping in a unit file.
  const auto odd = dir.path() / "bells 100% $HOME";
  std::filesystem::create_directories(odd);
  std::filesystem::copy_file(TK_TOLLKEEPER_EXE, odd / "tollkeeper");
  for (const auto& data : {std::filesystem::path("/var/lib/velmora/tollkeeper"), dir.path()}) {
    const auto text = ServiceUnitText(odd / "tollkeeper", data);
    ASSERT_TRUE(text.has_value());
    const auto unit = dir.file("TollkeeperSvc.service");
    test::WriteFile(unit, *text);
    const ProcessResult verify =
        RunProcess({"sh", "-c", "systemd-analyze verify \"$0\" 2>&1", unit.string()}, 60000, true);
    ASSERT_TRUE(verify.finished);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.output, "") << *text;

    const ProcessResult security = RunProcess(
        {"systemd-analyze", "security", "--offline=true", unit.string()}, 60000, true);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(security.output, m,
                                  std::regex(R"(Overall exposure level for \S+: ([0-9.]+))")))
        << security.output;
    EXPECT_LE(std::stod(m[1].str()), 2.0) << security.output;
  }
  EXPECT_FALSE(ServiceUnitText("/bin/tollkeeper\nUser=root", "/var/lib/x").has_value());
}

}  // namespace
}  // namespace tk
