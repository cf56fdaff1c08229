#include "service/service_control.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <system_error>

#include "model/config_file.h"
#include "model/text.h"
#include "platform/platform.h"
#include "platform/service_manager.h"

namespace tk {
namespace {

constexpr int kSystemctlTimeoutMs = 30000;
constexpr int kElevationWaitMs = 15000;
// pkexec's statuses for a dismissed or refused authentication.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

class RealRunner final : public CommandRunner {
 public:
  ProcessResult Run(const std::vector<std::string>& argv, int timeoutMs,
                    bool captureOutput) override {
    return RunProcess(argv, timeoutMs, captureOutput);
  }
};

// Whether systemd takes `path` as a word of a unit file: it refuses quotes and backslashes in an
// executable's name even when they are escaped, and nothing can carry a control character (a
// line feed would start a directive of its own) or bytes that are not UTF-8.
bool PathFitsAUnit(const std::filesystem::path& path) {
  const std::string text = path.string();
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '\\') return false;
  }
  return Utf16ToUtf8(Utf8ToUtf16(text)) == text;  // what does not survive is not UTF-8
}

// A path as one unit-file word: quoted, with specifiers escaped. Variables are not expanded in
// the words we write.
std::optional<std::string> UnitWord(const std::filesystem::path& path) {
  if (!PathFitsAUnit(path)) return std::nullopt;
  std::string out = "\"";
  for (const char c : path.string()) {
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// The status of one command: its exit code, or the OS error when it could not be run.
int StatusOf(const ProcessResult& r) {
  if (!r.started) return r.error != 0 ? r.error : ENOENT;
  if (!r.finished) return ETIMEDOUT;
  return r.exitCode;
}

int Systemctl(CommandRunner& runner, std::vector<std::string> args) {
  args.insert(args.begin(), "systemctl");
  return StatusOf(runner.Run(args, kSystemctlTimeoutMs, false));
}

// What the running manager knows of the unit: `systemctl show` properties by name.
std::map<std::string, std::string> UnitProperties(CommandRunner& runner, const std::string& names) {
  std::map<std::string, std::string> out;
  const ProcessResult r = runner.Run({"systemctl", "show", kServiceUnitFile, "--property=" + names},
                                     kSystemctlTimeoutMs, true);
  if (StatusOf(r) != 0) return out;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

std::filesystem::path UnitPath(const ServiceControlSetup& setup) {
  return setup.unitFolder / kServiceUnitFile;
}

// The link `systemctl enable` makes for the unit's WantedBy= target.
std::filesystem::path WantsLink(const ServiceControlSetup& setup) {
  return setup.unitFolder / "multi-user.target.wants" / kServiceUnitFile;
}

bool UnitExists(const ServiceControlSetup& setup) {
  std::error_code ec;
  return std::filesystem::exists(UnitPath(setup), ec);
}

bool WantsLinkExists(const ServiceControlSetup& setup) {
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(WantsLink(setup), ec));
}

// The service account and the shared data folder: owned by the account, writable by its group
// (operators join it), new files inheriting the group.
int PrepareAccountAndFolder(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (StatusOf(runner.Run({"getent", "passwd", kServiceAccount}, kSystemctlTimeoutMs, true)) != 0) {
    const int rc = StatusOf(
        runner.Run({"useradd", "--system", "--user-group", "--no-create-home", "--home-dir",
                    "/nonexistent", "--shell", "/usr/sbin/nologin", kServiceAccount},
                   kSystemctlTimeoutMs, false));
    if (rc != 0) return rc;
  }
  std::error_code ec;
  std::filesystem::create_directories(setup.dataFolder, ec);
  if (ec) return ec.value();
  const std::string owner = std::string(kServiceAccount) + ":" + kServiceAccount;
  int rc =
      StatusOf(runner.Run({"chown", owner, setup.dataFolder.string()}, kSystemctlTimeoutMs, false));
  if (rc == 0) {
    rc = StatusOf(
        runner.Run({"chmod", "2775", setup.dataFolder.string()}, kSystemctlTimeoutMs, false));
  }
  return rc;
}

// Every step is taken again when its result is missing, so an installation that failed half-way
// (the unit written, the reload or the enabling not done) is completed by the next "install".
// An existing unit file is never rewritten: the administrator may have edited it.
int Install(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (setup.executable.empty()) return EINVAL;
  if (!PathFitsAUnit(setup.executable) || !PathFitsAUnit(setup.dataFolder)) {
    std::fprintf(stderr,
                 "Cannot install the service: systemd does not accept a quote, a backslash or a "
                 "control character in the path of the program or of its data folder: %s, %s\n",
                 setup.executable.c_str(), setup.dataFolder.c_str());
    return EINVAL;
  }
  if (const int rc = PrepareAccountAndFolder(setup, runner); rc != 0) return rc;
  if (!UnitExists(setup)) {
    const std::optional<std::string> unit = ServiceUnitText(setup.executable, setup.dataFolder);
    if (!unit) return EINVAL;
    std::error_code ec;
    std::filesystem::create_directories(setup.unitFolder, ec);
    if (!WriteFileAtomically(UnitPath(setup), *unit)) return errno != 0 ? errno : EIO;
    std::filesystem::permissions(UnitPath(setup), std::filesystem::perms(0644), ec);
  }
  if (setup.serviceManagerRunning) {
    const auto known = UnitProperties(runner, "LoadState,NeedDaemonReload");
    if (known.count("LoadState") == 0 || known.at("LoadState") != "loaded" ||
        known.count("NeedDaemonReload") == 0 || known.at("NeedDaemonReload") != "no") {
      if (const int rc = Systemctl(runner, {"daemon-reload"}); rc != 0) return rc;
    }
  }
  if (!WantsLinkExists(setup)) {
    if (const int rc = Systemctl(runner, {"enable", kServiceUnitFile}); rc != 0) return rc;
  }
  // Success only once the service is really set to start at boot.
  return WantsLinkExists(setup) ? kControlOk : ENOENT;
}

// Removes what "install" made, whatever part of it is still there; the account and the data
// folder stay: the operator's configuration is never removed.
int Uninstall(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (setup.serviceManagerRunning) {
    const auto known = UnitProperties(runner, "LoadState,ActiveState");
    const bool loaded = known.count("LoadState") != 0 && known.at("LoadState") == "loaded";
    const bool active = known.count("ActiveState") != 0 && known.at("ActiveState") != "inactive" &&
                        known.at("ActiveState") != "failed";
    // A stop that fails does not hold up the removal: systemd forgets the unit once it stops.
    if (active) Systemctl(runner, {"stop", kServiceUnitFile});
    if (!loaded && !UnitExists(setup) && !WantsLinkExists(setup)) return kControlOk;
  } else if (!UnitExists(setup) && !WantsLinkExists(setup)) {
    return kControlOk;
  }
  if (UnitExists(setup)) Systemctl(runner, {"disable", kServiceUnitFile});
  std::error_code ec;
  std::filesystem::remove(WantsLink(setup), ec);  // when disabling could not
  if (ec) return ec.value();
  std::filesystem::remove(UnitPath(setup), ec);
  if (ec) return ec.value();
  if (setup.serviceManagerRunning) {
    if (const int rc = Systemctl(runner, {"daemon-reload"}); rc != 0) return rc;
  }
  return kControlOk;
}

// Waits for systemd's answer, so a start it refuses is reported. The start-rate counter is reset
// first: it is there to stop restarts after repeated failures, and must never refuse the
// operator's own start.
int Start(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (!UnitExists(setup)) return kControlOk;
  Systemctl(runner, {"reset-failed", kServiceUnitFile});
  return Systemctl(runner, {"start", kServiceUnitFile});
}

int Stop(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (!UnitExists(setup)) return kControlOk;
  return Systemctl(runner, {"stop", kServiceUnitFile});
}

}  // namespace

CommandRunner& SystemCommandRunner() {
  static RealRunner runner;
  return runner;
}

ServiceControlSetup ServiceControlSetup::ForThisMachine() {
  ServiceControlSetup s;
  s.executable = ExecutablePath();
  s.dataFolder = MachineDataFolder();
  if (const char* overridden = std::getenv("TOLLKEEPER_DATA_DIR");
      overridden != nullptr && *overridden != '\0') {
    s.dataFolder = std::filesystem::absolute(overridden);
  }
  s.administrator = HasAdministratorRights();
  s.serviceManagerRunning = ServiceManagerRunning();
  return s;
}

std::optional<std::string> ServiceUnitText(const std::filesystem::path& executable,
                                           const std::filesystem::path& dataFolder) {
  const auto exe = UnitWord(executable);
  const auto data = UnitWord(dataFolder);
  if (!exe || !data) return std::nullopt;
  const bool machineFolder = dataFolder == MachineDataFolder();
  std::ostringstream u;
  u << "# " << kServiceDescription << "\n"
    << "[Unit]\n"
    << "Description=" << kServiceDisplayName
    << "\n"
    // Bells ring by the local clock: where the machine synchronises its time, start after that,
    // so a clock corrected just after boot does not shift the first bells.
    << "After=network-online.target time-sync.target\n"
    << "Wants=network-online.target\n"
    // Restarted twice within a day after failures, then left stopped. The start verb resets the
    // count, so the operator's own starts never use it up.
    << "StartLimitIntervalSec=1d\n"
    << "StartLimitBurst=3\n"
    << "\n"
    << "[Service]\n"
    << "Type=notify\n"
    << "NotifyAccess=main\n"
    << "ExecStart=" << *exe << " --service\n"
    << "Restart=on-failure\n"
    << "RestartSec=10s\n"
    << "WatchdogSec=30s\n"
    // A stop lets a ring on the wire finish (a few seconds at most).
    << "TimeoutStopSec=15s\n"
    << "User=" << kServiceAccount << "\n"
    << "Group=" << kServiceAccount << "\n"
    << "UMask=0027\n";
  if (machineFolder) {
    u << "StateDirectory=velmora/tollkeeper\n"
      << "StateDirectoryMode=2775\n";
  } else {
    u << "Environment=TOLLKEEPER_DATA_DIR=" << *data << "\n"
      << "ReadWritePaths=" << *data << "\n";
  }
  // Host-mode devices may listen on ports below 1024; nothing else needs a capability.
  u << "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
    << "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
    << "NoNewPrivileges=yes\n"
    << "ProtectSystem=strict\n"
    << "ProtectHome=yes\n"
    << "PrivateTmp=yes\n"
    << "PrivateDevices=yes\n"
    << "PrivateIPC=yes\n"
    << "ProtectKernelTunables=yes\n"
    << "ProtectKernelModules=yes\n"
    << "ProtectKernelLogs=yes\n"
    << "ProtectControlGroups=yes\n"
    << "ProtectClock=yes\n"
    << "ProtectHostname=yes\n"
    << "ProtectProc=invisible\n"
    << "ProcSubset=pid\n"
    << "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
    << "RestrictNamespaces=yes\n"
    << "RestrictRealtime=yes\n"
    << "RestrictSUIDSGID=yes\n"
    << "LockPersonality=yes\n"
    << "MemoryDenyWriteExecute=yes\n"
    << "RemoveIPC=yes\n"
    << "DevicePolicy=closed\n"
    << "KeyringMode=private\n"
    << "SystemCallArchitectures=native\n"
    << "SystemCallFilter=@system-service\n"
    << "SystemCallFilter=~@privileged @resources\n"
    << "\n"
    << "[Install]\n"
    << "WantedBy=multi-user.target\n";
  return u.str();
}

int RunServiceControl(const std::optional<std::string>& verb) {
  return RunServiceControl(verb, ServiceControlSetup::ForThisMachine(), SystemCommandRunner());
}

int RunServiceControl(const std::optional<std::string>& verb, const ServiceControlSetup& setup,
                      CommandRunner& runner) {
  if (!verb) return kControlNoVerb;
  const std::string& v = *verb;
  if (v != "install" && v != "uninstall" && v != "start" && v != "stop") {
    return kControlUnknownVerb;
  }
  if (!setup.administrator) return EACCES;
  if (v == "install") return Install(setup, runner);
  if (v == "uninstall") return Uninstall(setup, runner);
  if (v == "start") return Start(setup, runner);
  return Stop(setup, runner);
}

bool RunElevatedServiceControl(const std::string& verb) {
  return RunElevatedServiceControl(verb, ServiceControlSetup::ForThisMachine(),
                                   SystemCommandRunner());
}

bool RunElevatedServiceControl(const std::string& verb, const ServiceControlSetup& setup,
                               CommandRunner& runner) {
  if (setup.administrator) {
    RunServiceControl(verb, setup, runner);
    return true;
  }
  // pkexec clears the environment: a data folder chosen with TOLLKEEPER_DATA_DIR is handed over
  // explicitly, so the service is installed for the folder this desktop uses.
  std::vector<std::string> argv{"pkexec"};
  if (setup.dataFolder != MachineDataFolder()) {
    argv.insert(argv.end(), {"env", "TOLLKEEPER_DATA_DIR=" + setup.dataFolder.string()});
  }
  // The verb also comes first, where pkexec looks for the polkit action that says what is asked
  // ("install the bell service"); the command line takes it as an ordinary argument.
  argv.insert(argv.end(), {setup.executable.string(), verb, "--service-control", verb});
  const ProcessResult r = runner.Run(argv, kElevationWaitMs, false);
  if (!r.started) return false;
  return !(r.finished && (r.exitCode == kPkexecDismissed || r.exitCode == kPkexecNotAuthorized));
}

ServiceState QueryServiceState() {
  return QueryServiceState(ServiceControlSetup::ForThisMachine(), SystemCommandRunner());
}

ServiceState QueryServiceState(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (!setup.serviceManagerRunning) return ServiceState::NotInstalled;
  const ProcessResult r =
      runner.Run({"systemctl", "show", kServiceUnitFile, "--property=LoadState,ActiveState"},
                 kSystemctlTimeoutMs, true);
  if (StatusOf(r) != 0) return ServiceState::NotInstalled;
  std::string load, active;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("LoadState=", 0) == 0) load = line.substr(10);
    if (line.rfind("ActiveState=", 0) == 0) active = line.substr(12);
  }
  if (load != "loaded") return ServiceState::NotInstalled;
  if (active == "active") return ServiceState::Running;
  if (active == "inactive" || active == "failed") return ServiceState::Stopped;
  if (active == "activating") return ServiceState::StartPending;
  if (active == "deactivating") return ServiceState::StopPending;
  return ServiceState::Other;
}

}  // namespace tk
