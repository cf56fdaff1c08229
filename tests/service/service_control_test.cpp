/*
 * Drives the service-control verbs through a fake command runner that records each command line
 * and answers from scripted prefixes. For systemctl enable and disable it also creates or removes
 * the boot link in a temporary unit folder. The tests pin the exact command sequences for install,
 * uninstall, start and stop, the exit codes passed back, how the output of systemctl show maps to
 * a service state, and elevation through pkexec. They also check that the generated unit refuses
 * unsafe paths and passes systemd-analyze. Each fixture starts as an administrator with a running
 * service manager; tests turn either off where needed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <regex>

#include "model/config_file.h"
#include "model/text.h"
#include "service/service_control.h"
#include "support/test_support.h"

namespace tk {
namespace {

using Argv = std::vector<std::string>;

// Records every command and answers from a script (by default: success, no output).
class FakeRunner final : public CommandRunner {
 public:
  // The first scripted answer whose prefix matches argv wins, so the order of Answer calls
  // matters; a command nothing matches succeeds with no output.
  ProcessResult Run(const Argv& argv, int timeoutMs, bool) override {
    calls.push_back(argv);
    timeouts.push_back(timeoutMs);
    ProcessResult result;
    result.started = result.finished = true;
    result.exitCode = 0;
    for (const auto& [prefix, answer] : answers) {
      if (argv.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), argv.begin())) {
        result = answer;
        break;
      }
    }
    // The side effect runs only for a finished command with exit 0, so a scripted failure of
    // enable leaves no boot link.
    if (effect && result.finished && result.exitCode == 0) effect(argv);
    return result;
  }
  // finished=false models a command still running when its timeout ran out; the runner records the
  // timeout it was given.
  void Answer(Argv prefix, int exitCode, std::string output = "", bool finished = true) {
    ProcessResult r;
    r.started = true;
    r.finished = finished;
    r.exitCode = exitCode;
    r.output = std::move(output);
    answers.emplace_back(std::move(prefix), r);
  }
  std::function<void(const Argv&)> effect;  // what the command does to the files, when it runs
  std::vector<Argv> calls;
  std::vector<int> timeouts;
  // Searched in insertion order: a prefix such as {"systemctl"} added first would capture every
  // systemctl call.
  std::vector<std::pair<Argv, ProcessResult>> answers;
};

class ServiceControlTest : public ::testing::Test {
 protected:
  // Every verb here acts as an administrator on a system whose service manager runs, with unit
  // files written under the temporary folder.
  ServiceControlTest() {
    setup.unitFolder = dir.path() / "units";
    setup.executable = "/opt/tollkeeper/bin/tollkeeper";
    setup.dataFolder = dir.path() / "data";
    setup.administrator = true;
    setup.serviceManagerRunning = true;
    // Wires enable and disable to the unit folder, so the link checks see what a real systemctl
    // would leave there.
    runner.effect = Systemctl(setup);
  }
  std::filesystem::path Unit() const { return setup.unitFolder / "TollkeeperSvc.service"; }
  std::filesystem::path Link() const {
    return setup.unitFolder / "multi-user.target.wants" / "TollkeeperSvc.service";
  }
  // systemctl enable and disable as they act on the unit folder.
  static std::function<void(const Argv&)> Systemctl(const ServiceControlSetup& setup) {
    // Captures the folder by value, so the effect still works after the setup is changed.
    return [folder = setup.unitFolder](const Argv& argv) {
      if (argv.size() < 2 || argv[0] != "systemctl") return;
      const auto link = folder / "multi-user.target.wants" / "TollkeeperSvc.service";
      std::error_code ec;
      if (argv[1] == "enable") {
        std::filesystem::create_directories(link.parent_path(), ec);
        // Errors go into ec and are ignored: a second enable leaves the existing link as it is.
        std::filesystem::create_symlink(folder / "TollkeeperSvc.service", link, ec);
      }
      if (argv[1] == "disable") std::filesystem::remove(link, ec);
    };
  }
  // The properties that install and uninstall each ask show for; the state query asks for
  // LoadState and ActiveState.
  static constexpr char kShowInstall[] = "--property=LoadState,NeedDaemonReload";
  static constexpr char kShowUninstall[] = "--property=LoadState,ActiveState";

  test::TempDataFolder dir;
  ServiceControlSetup setup;
  FakeRunner runner;
};

TEST_F(ServiceControlTest, VerbsAreExactAndNeedAdministratorRights) {
  // No verb at all gives 1; an empty, miscased or unknown verb gives 87.
  EXPECT_EQ(RunServiceControl(std::nullopt, setup, runner), 1);
  EXPECT_EQ(RunServiceControl("Install", setup, runner), 87);
  EXPECT_EQ(RunServiceControl("restart", setup, runner), 87);
  EXPECT_EQ(RunServiceControl("", setup, runner), 87);
  setup.administrator = false;
  // Without rights the four known verbs give EACCES, while an unknown verb still gives 87, so the
  // verb is judged before the rights.
  for (const char* verb : {"install", "uninstall", "start", "stop"}) {
    EXPECT_EQ(RunServiceControl(std::string(verb), setup, runner), EACCES) << verb;
  }
  EXPECT_EQ(RunServiceControl("bogus", setup, runner), 87);
  EXPECT_TRUE(runner.calls.empty());
}

TEST_F(ServiceControlTest, InstallCreatesAccountFolderAndUnitThenEnables) {
  // getent exit 2 means the name was not found, which leads to useradd.
  runner.Answer({"getent", "passwd"}, 2);  // no such account yet
  // A unit systemd does not know yet leads to a daemon-reload before enable.
  runner.Answer({"systemctl", "show"}, 0, "LoadState=not-found\nNeedDaemonReload=no\n");
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  const std::string data = setup.dataFolder.string();
  // The account is made first so the data folder can be handed to it; mode 2775 sets the setgid
  // bit so files created there keep the group, and systemd reloads before it enables the unit.
  EXPECT_THAT(runner.calls,
              ::testing::ElementsAre(
                  Argv{"getent", "passwd", "tollkeeper"},
                  Argv{"useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                       "/nonexistent", "--shell", "/usr/sbin/nologin", "tollkeeper"},
                  Argv{"chown", "tollkeeper:tollkeeper", data}, Argv{"chmod", "2775", data},
                  Argv{"systemctl", "show", "TollkeeperSvc.service", kShowInstall},
                  Argv{"systemctl", "daemon-reload"},
                  Argv{"systemctl", "enable", "TollkeeperSvc.service"}));
  EXPECT_TRUE(std::filesystem::is_directory(setup.dataFolder));
  EXPECT_TRUE(std::filesystem::is_symlink(Link()));
  const std::string unit = test::ReadFile(Unit());
  // The file holds exactly the generated text, with the executable path quoted on ExecStart.
  EXPECT_EQ(unit, *ServiceUnitText(setup.executable, setup.dataFolder));
  EXPECT_NE(unit.find("ExecStart=\"/opt/tollkeeper/bin/tollkeeper\" --service\n"),
            std::string::npos);

  // Installed already and known to systemd: success, the unit is not rewritten, nothing reloaded
  // or enabled again.
  test::WriteFile(Unit(), "edited by the administrator");
  // A fresh runner, so its calls hold only the second install.
  FakeRunner again;
  again.effect = Systemctl(setup);
  again.Answer({"systemctl", "show"}, 0, "LoadState=loaded\nNeedDaemonReload=no\n");
  EXPECT_EQ(RunServiceControl("install", setup, again), 0);
  // No daemon-reload or enable: the unit is loaded and the link from the first install is still
  // there.
  for (const Argv& call : again.calls) {
    EXPECT_TRUE(call.size() < 2 || (call[1] != "daemon-reload" && call[1] != "enable")) << call[1];
  }
  // An existing unit file keeps the administrator's edit.
  EXPECT_EQ(test::ReadFile(Unit()), "edited by the administrator");
}

// An installation that failed after writing the unit is completed by the next one, and never
// reported as done before the unit is known and enabled.
TEST_F(ServiceControlTest, InstallCompletesWhatAFailedRunLeftUndone) {
  struct Case {
    const char* failing;  // the systemctl step that fails the first time
    int code;
  };
  // Each case fails one systemctl step with its own code, and install returns that code unchanged.
  for (const Case c : {Case{"daemon-reload", 5}, Case{"enable", 4}}) {
    SCOPED_TRACE(c.failing);
    // A clean unit folder for each case, so the previous case's link cannot count.
    std::filesystem::remove_all(setup.unitFolder);
    FakeRunner first;
    first.effect = Systemctl(setup);
    first.Answer({"systemctl", c.failing}, c.code);
    EXPECT_EQ(RunServiceControl("install", setup, first), c.code);
    EXPECT_TRUE(std::filesystem::exists(Unit()));
    // Neither failure leaves a boot link, because the fake enable acts only on success.
    EXPECT_FALSE(std::filesystem::is_symlink(Link()));

    FakeRunner second;
    second.effect = Systemctl(setup);
    // systemd still reports the unit as unknown, so the second run must reload and enable rather
    // than stop at the unit file already on disk.
    second.Answer({"systemctl", "show"}, 0, "LoadState=not-found\nNeedDaemonReload=no\n");
    EXPECT_EQ(RunServiceControl("install", setup, second), 0);
    EXPECT_THAT(second.calls, ::testing::Contains(Argv{"systemctl", "daemon-reload"}));
    EXPECT_THAT(second.calls,
                ::testing::Contains(Argv{"systemctl", "enable", "TollkeeperSvc.service"}));
    EXPECT_TRUE(std::filesystem::is_symlink(Link()));
  }

  // An enable that "succeeds" without making the unit start at boot is not success.
  std::filesystem::remove_all(setup.unitFolder);
  // No effect is set, so enable reports success but makes no link; install still fails because the
  // link is absent.
  FakeRunner hollow;
  EXPECT_NE(RunServiceControl("install", setup, hollow), 0);
}

TEST_F(ServiceControlTest, InstallWithoutARunningManagerStillEnables) {
  // Without a running manager, show and daemon-reload are left out, and enable, which works on the
  // unit folder, still comes last.
  setup.serviceManagerRunning = false;
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  EXPECT_EQ(runner.calls.back(), (Argv{"systemctl", "enable", "TollkeeperSvc.service"}));
  for (const Argv& call : runner.calls) {
    EXPECT_NE(call, (Argv{"systemctl", "daemon-reload"}));
    EXPECT_NE(call.at(1), "show");
  }
}

TEST_F(ServiceControlTest, InstallRefusesPathsSystemdWouldNotTake) {
  FakeRunner refusing;
  refusing.Answer({"getent"}, 2);
  // useradd failing with 9 ends install with that code before any unit file is written.
  refusing.Answer({"useradd"}, 9);
  EXPECT_EQ(RunServiceControl("install", setup, refusing), 9);
  EXPECT_FALSE(std::filesystem::exists(Unit()));

  const std::filesystem::path good = setup.executable;
  // A newline that would start another directive, a double quote, a backslash, an apostrophe and a
  // malformed byte sequence.
  for (const std::string bad :
       {"/opt/bad\nExecStartPre=/bin/rm -rf /", "/opt/a\"b/tollkeeper", "/opt/a\\b/tollkeeper",
        "/opt/Tom's/tollkeeper", "/opt/\xC3(/tollkeeper"}) {
    runner.calls.clear();
    setup.executable = bad;
    // Each bad path is refused with EINVAL, as executable or as data folder, before any command
    // runs or a unit is written.
    EXPECT_EQ(RunServiceControl("install", setup, runner), EINVAL) << bad;
    setup.executable = good;
    setup.dataFolder = bad;
    EXPECT_EQ(RunServiceControl("install", setup, runner), EINVAL) << bad;
    setup.dataFolder = dir.path() / "data";
    EXPECT_TRUE(runner.calls.empty()) << bad;
    EXPECT_FALSE(std::filesystem::exists(Unit()));
    EXPECT_FALSE(ServiceUnitText(bad, "/var/lib/x").has_value()) << bad;
  }
}

TEST_F(ServiceControlTest, UninstallStopsDisablesAndRemovesButKeepsTheData) {
  // The fixture runner's install leaves a unit file and a boot link for the removal to undo.
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  test::WriteFile(setup.dataFolder / "config.json", "{}");
  FakeRunner removing;
  removing.effect = Systemctl(setup);
  removing.Answer({"systemctl", "show"}, 0, "LoadState=loaded\nActiveState=active\n");
  removing.Answer({"systemctl", "stop"}, 5);  // a failed stop does not stop the removal
  // Uninstall runs show, stop, disable and daemon-reload in that order; the unit file itself is
  // deleted directly, not by a command.
  ASSERT_EQ(RunServiceControl("uninstall", setup, removing), 0);
  EXPECT_THAT(
      removing.calls,
      ::testing::ElementsAre(Argv{"systemctl", "show", "TollkeeperSvc.service", kShowUninstall},
                             Argv{"systemctl", "stop", "TollkeeperSvc.service"},
                             Argv{"systemctl", "disable", "TollkeeperSvc.service"},
                             Argv{"systemctl", "daemon-reload"}));
  EXPECT_FALSE(std::filesystem::exists(Unit()));
  EXPECT_FALSE(std::filesystem::is_symlink(Link()));
  // The data folder and its config survive the removal.
  EXPECT_TRUE(std::filesystem::exists(setup.dataFolder / "config.json"));

  // Absent: success, without a change.
  FakeRunner absent;
  // A unit systemd does not know means nothing is left to remove: only the show runs.
  absent.Answer({"systemctl", "show"}, 0, "LoadState=not-found\nActiveState=inactive\n");
  EXPECT_EQ(RunServiceControl("uninstall", setup, absent), 0);
  EXPECT_EQ(absent.calls.size(), 1u);

  // Left half-done (the unit file gone, the boot link and systemd's memory of it not): finished.
  std::filesystem::create_directories(Link().parent_path());
  // A boot link to a unit file that is gone, as a half-done uninstall could leave.
  std::filesystem::create_symlink(Unit(), Link());
  FakeRunner rest;
  rest.Answer({"systemctl", "show"}, 0, "LoadState=loaded\nActiveState=inactive\n");
  // The rest runner has no effect, so the link disappears only because uninstall removes it
  // itself; a daemon-reload ends the run.
  EXPECT_EQ(RunServiceControl("uninstall", setup, rest), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(Link()));
  EXPECT_EQ(rest.calls.back(), (Argv{"systemctl", "daemon-reload"}));
}

// Start and stop wait for systemd's answer; a start first clears the restart counter, which is
// meant for failures and must not refuse the operator's own starts.
TEST_F(ServiceControlTest, StartAndStopReportSystemdsAnswer) {
  // With no unit installed, both verbs succeed without running any command, not even a query.
  for (const char* verb : {"start", "stop"}) {
    runner.calls.clear();
    EXPECT_EQ(RunServiceControl(std::string(verb), setup, runner), 0) << "absent service";
    EXPECT_TRUE(runner.calls.empty());
  }
  ASSERT_EQ(RunServiceControl("install", setup, runner), 0);
  runner.calls.clear();
  EXPECT_EQ(RunServiceControl("start", setup, runner), 0);
  // reset-failed comes first, so a restart counter reached through earlier failures cannot refuse
  // this start.
  EXPECT_THAT(runner.calls,
              ::testing::ElementsAre(Argv{"systemctl", "reset-failed", "TollkeeperSvc.service"},
                                     Argv{"systemctl", "start", "TollkeeperSvc.service"}));
  runner.calls.clear();
  EXPECT_EQ(RunServiceControl("stop", setup, runner), 0);
  EXPECT_THAT(runner.calls,
              ::testing::ElementsAre(Argv{"systemctl", "stop", "TollkeeperSvc.service"}));
  // systemctl start refused with 1 is passed back as the verb's exit code.
  runner.Answer({"systemctl", "start"}, 1);  // refused, e.g. its start limit was hit
  EXPECT_EQ(RunServiceControl("start", setup, runner), 1);
  FakeRunner slow;
  slow.Answer({"systemctl", "start"}, -1, "", /*finished=*/false);
  // A start still running at its timeout gives ETIMEDOUT.
  EXPECT_EQ(RunServiceControl("start", setup, slow), ETIMEDOUT);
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
  // failed counts as stopped, reloading as Other, and a failing show or an unknown unit as not
  // installed.
  for (const auto& c : cases) {
    FakeRunner r;
    r.Answer({"systemctl", "show"}, c.exitCode, c.output);
    EXPECT_EQ(QueryServiceState(setup, r), c.state) << c.output;
    EXPECT_EQ(r.calls.at(0), (Argv{"systemctl", "show", "TollkeeperSvc.service",
                                   "--property=LoadState,ActiveState"}));
  }
  // A manager that does not answer in time: the service counts as not running.
  FakeRunner hung;
  hung.Answer({"systemctl", "show"}, -1, "", /*finished=*/false);
  // A show that did not finish leaves the service counted as not running.
  EXPECT_FALSE(IsRunning(QueryServiceState(setup, hung)));
  setup.serviceManagerRunning = false;
  FakeRunner r;
  // Without a manager nothing is asked, and the service counts as not installed.
  EXPECT_EQ(QueryServiceState(setup, r), ServiceState::NotInstalled);
  EXPECT_TRUE(r.calls.empty());
  // Other still counts as installed, and a pending start does not yet count as running.
  EXPECT_TRUE(IsInstalled(ServiceState::Other));
  EXPECT_FALSE(IsRunning(ServiceState::StartPending));
}

TEST_F(ServiceControlTest, ElevationThroughPkexec) {
  setup.administrator = false;
  // pkexec clears the environment: a data folder of the operator's choosing goes along.
  EXPECT_TRUE(RunElevatedServiceControl("start", setup, runner));
  // env carries the data folder past pkexec; the verb appears once before --service-control and
  // once after it.
  EXPECT_EQ(runner.calls.at(0),
            (Argv{"pkexec", "env", "TOLLKEEPER_DATA_DIR=" + setup.dataFolder.string(),
                  "/opt/tollkeeper/bin/tollkeeper", "start", "--service-control", "start"}));
  // pkexec gets 15000 ms, time for the user to answer the prompt.
  EXPECT_EQ(runner.timeouts.at(0), 15000);
  // For the machine's default data folder no env wrapper is added.
  setup.dataFolder = MachineDataFolder();
  runner.calls.clear();
  EXPECT_TRUE(RunElevatedServiceControl("start", setup, runner));
  EXPECT_EQ(runner.calls.at(0), (Argv{"pkexec", "/opt/tollkeeper/bin/tollkeeper", "start",
                                      "--service-control", "start"}));

  FakeRunner refused;
  refused.Answer({"pkexec"}, 126);  // the user dismissed the prompt
  // Only exit 126, a dismissed prompt, gives false; a timeout or the verb's own failure still
  // counts as an elevation that went through.
  EXPECT_FALSE(RunElevatedServiceControl("start", setup, refused));
  FakeRunner slow;
  slow.Answer({"pkexec"}, -1, "", /*finished=*/false);  // still running after 15 s
  EXPECT_TRUE(RunElevatedServiceControl("start", setup, slow));
  FakeRunner failing;
  failing.Answer({"pkexec"}, 3);  // the verb's own failure is not reported here
  EXPECT_TRUE(RunElevatedServiceControl("stop", setup, failing));

  // With the rights already, the verb runs in this process.
  setup.administrator = true;
  setup.dataFolder = dir.path() / "data";
  FakeRunner direct;
  direct.effect = Systemctl(setup);
  // With rights already held, the install runs through the same runner, so the unit appears and no
  // pkexec call is made.
  EXPECT_TRUE(RunElevatedServiceControl("install", setup, direct));
  EXPECT_TRUE(std::filesystem::exists(Unit()));
  for (const Argv& call : direct.calls) EXPECT_NE(call.at(0), "pkexec");
}

TEST(ServiceControlTool, UnknownVerbExitsWith87) {
  // Runs the built executable itself, so the 87 for a miscased verb is checked through the real
  // entry point.
  const ProcessResult r = RunProcess({TK_TOLLKEEPER_EXE, "--service-control", "Install"}, 10000);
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
  // A fixed system path and the temporary folder, each used as the data folder.
  for (const auto& data : {std::filesystem::path("/var/lib/velmora/tollkeeper"), dir.path()}) {
    const auto text = ServiceUnitText(odd / "tollkeeper", data);
    ASSERT_TRUE(text.has_value());
    const auto unit = dir.file("TollkeeperSvc.service");
    test::WriteFile(unit, *text);
    // The unit path is passed as $0, so the shell never reinterprets its characters; 2>&1 gathers
    // every warning into output that must stay empty.
    const ProcessResult verify =
        RunProcess({"sh", "-c", "systemd-analyze verify \"$0\" 2>&1", unit.string()}, 60000, true);
    ASSERT_TRUE(verify.finished);
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_EQ(verify.output, "") << *text;

    const ProcessResult security =
        RunProcess({"systemd-analyze", "security", "--offline=true", unit.string()}, 60000, true);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(security.output, m,
                                  std::regex(R"(Overall exposure level for \S+: ([0-9.]+))")))
        << security.output;
    // The score parsed from the overall exposure line must not exceed 2.0.
    EXPECT_LE(std::stod(m[1].str()), 2.0) << security.output;
  }
  // A newline in the executable path is refused, so no User= line can be added through it.
  EXPECT_FALSE(ServiceUnitText("/bin/tollkeeper\nUser=root", "/var/lib/x").has_value());
  // systemctl status shows the display name; the long description stays with the unit.
  const std::string text = *ServiceUnitText("/usr/bin/tollkeeper", "/var/lib/x");
  EXPECT_NE(text.find("\nDescription=Velmora Tollkeeper\n"), std::string::npos) << text;
  // rfind with position 0 tests a prefix: the text must open with this comment line.
  EXPECT_EQ(text.rfind("# Scheduled TCP bell ringing service for Velmora Tollkeeper.\n", 0), 0u);
  EXPECT_NE(text.find("After=network-online.target time-sync.target\n"), std::string::npos);
}

}  // namespace
}  // namespace tk
