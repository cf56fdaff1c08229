#include "service/service_control.h"

#include <cerrno>
#include <sstream>
#include <system_error>

#include "model/config_file.h"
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

// A path as one unit-file word: quoted, with the characters systemd would otherwise interpret
// (specifiers, escapes, quotes) escaped. Variables are not expanded in the words we write. Control characters cannot be written safely:
// a line feed would start a directive of its own.
std::optional<std::string> UnitWord(const std::filesystem::path& path) {
  std::string out = "\"";
  for (const char c : path.string()) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    switch (c) {
      case '%': out += "%%"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default: out += c;
    }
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

std::filesystem::path UnitPath(const ServiceControlSetup& setup) {
  return setup.unitFolder / kServiceUnitFile;
}

bool UnitExists(const ServiceControlSetup& setup) {
  std::error_code ec;
  return std::filesystem::exists(UnitPath(setup), ec);
}

// The service account and the shared data folder: owned by the account, writable by its group
// (operators join it), new files inheriting the group.
int PrepareAccountAndFolder(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (StatusOf(runner.Run({"getent", "passwd", kServiceAccount}, kSystemctlTimeoutMs, true)) != 0) {
    const int rc = StatusOf(runner.Run({"useradd", "--system", "--user-group", "--no-create-home",
                                        "--home-dir", "/nonexistent", "--shell",
                                        "/usr/sbin/nologin", kServiceAccount},
                                       kSystemctlTimeoutMs, false));
    if (rc != 0) return rc;
  }
  std::error_code ec;
  std::filesystem::create_directories(setup.dataFolder, ec);
  if (ec) return ec.value();
  const std::string owner = std::string(kServiceAccount) + ":" + kServiceAccount;
  int rc = StatusOf(runner.Run({"chown", owner, setup.dataFolder.string()}, kSystemctlTimeoutMs,
                               false));
  if (rc == 0) {
    rc = StatusOf(runner.Run({"chmod", "2775", setup.dataFolder.string()}, kSystemctlTimeoutMs,
                             false));
  }
  return rc;
}

int Install(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (UnitExists(setup)) return kControlOk;  // an installed service is left as it is
  const std::optional<std::string> unit = ServiceUnitText(setup.executable, setup.dataFolder);
  if (!unit || setup.executable.empty()) return EINVAL;
  if (const int rc = PrepareAccountAndFolder(setup, runner); rc != 0) return rc;
  std::error_code ec;
  std::filesystem::create_directories(setup.unitFolder, ec);
  if (!WriteFileAtomically(UnitPath(setup), *unit)) return errno != 0 ? errno : EIO;
  std::filesystem::permissions(UnitPath(setup), std::filesystem::perms(0644), ec);
  if (setup.serviceManagerRunning) {
    if (const int rc = Systemctl(runner, {"daemon-reload"}); rc != 0) return rc;
  }
  return Systemctl(runner, {"enable", kServiceUnitFile});
}

int Uninstall(const ServiceControlSetup& setup, CommandRunner& runner) {
  if (!UnitExists(setup)) return kControlOk;
  if (setup.serviceManagerRunning) Systemctl(runner, {"stop", "--no-block", kServiceUnitFile});
  Systemctl(runner, {"disable", kServiceUnitFile});
  std::error_code ec;
  std::filesystem::remove(UnitPath(setup), ec);
  if (ec) return ec.value();
  if (setup.serviceManagerRunning) Systemctl(runner, {"daemon-reload"});
  // The account and the data folder stay: the operator's configuration is never removed.
  return kControlOk;
}

int StartOrStop(const char* action, const ServiceControlSetup& setup, CommandRunner& runner) {
  if (!UnitExists(setup)) return kControlOk;
  return Systemctl(runner, {action, "--no-block", kServiceUnitFile});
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
  u << "[Unit]\n"
    << "Description=" << kServiceDescription << "\n"
    << "After=network-online.target\n"
    << "Wants=network-online.target\n"
    // Restarted twice within a day after failures, then left stopped.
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
    << "TimeoutStopSec=10s\n"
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
  return StartOrStop(v.c_str(), setup, runner);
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
  const ProcessResult r = runner.Run(
      {"pkexec", setup.executable.string(), "--service-control", verb}, kElevationWaitMs, false);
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
