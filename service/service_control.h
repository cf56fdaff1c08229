// Installing, removing, starting and stopping the headless service, and reading its state.
//
// On Linux the service is a systemd unit; every verb runs `systemctl` (never through a shell)
// by way of a CommandRunner, so the exact commands can be checked where no systemd runs. On
// Windows it is a service of the service control manager, and the verbs return Windows error
// codes. Each verb is idempotent: doing it twice, or on a service that is absent, reports
// success.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tk {

inline constexpr char kServiceName[] = "TollkeeperSvc";
inline constexpr char kServiceUnitFile[] = "TollkeeperSvc.service";
inline constexpr char kServiceDisplayName[] = "Velmora Tollkeeper";
inline constexpr char kServiceDescription[] =
    "Scheduled TCP bell ringing service for Velmora Tollkeeper.";
// The account the service runs as; its group is the one operators join to edit the
// configuration that the service reads.
inline constexpr char kServiceAccount[] = "tollkeeper";

// Exit codes of the control verbs.
inline constexpr int kControlOk = 0;
inline constexpr int kControlNoVerb = 1;
inline constexpr int kControlUnknownVerb = 87;

enum class ServiceState { NotInstalled, Stopped, StartPending, StopPending, Running, Other };

#ifdef _WIN32

// Performs one verb ("install", "uninstall", "start", "stop") against the service control
// manager: 0 on success, 1 without a verb, 87 for any other verb, otherwise the Windows error of
// the call that failed (ERROR_ACCESS_DENIED without administrator rights). "install" creates the
// service (display name, description, automatic start, restart 10 s after a failure twice, the
// count reset after a day) and leaves an existing one as it is; nothing waits for a start or a
// stop to complete.
int RunServiceControl(const std::optional<std::string>& verb);

// Relaunches this executable with the "runas" verb (the user confirms the elevation) and the
// arguments "--service-control <verb>", and waits at most 15 s for it. True when the process was
// launched; false when the launch failed or the user declined.
bool RunElevatedServiceControl(const std::string& verb);

// The service's state; NotInstalled when the manager or the service cannot be opened.
ServiceState QueryServiceState();

#else

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual ProcessResult Run(const std::vector<std::string>& argv, int timeoutMs,
                            bool captureOutput) = 0;
};

// Runs the real programs.
CommandRunner& SystemCommandRunner();

// Where the verbs act; the defaults describe this machine.
struct ServiceControlSetup {
  std::filesystem::path unitFolder = "/etc/systemd/system";
  std::filesystem::path executable;  // the program the unit starts
  std::filesystem::path dataFolder;  // created for the service account and its group
  bool administrator = false;
  bool serviceManagerRunning = false;

  static ServiceControlSetup ForThisMachine();
};

// The unit that runs `executable --service` at boot (after the clock is synchronised, where the
// machine does that), restarts it after a failure (10 s later, twice within a day, then gives
// up) and confines it as far as ringing bells allows. Nothing when systemd would not take a path
// (a quote, a backslash, a control character or bytes that are not UTF-8).
std::optional<std::string> ServiceUnitText(const std::filesystem::path& executable,
                                           const std::filesystem::path& dataFolder);

// Performs one verb ("install", "uninstall", "start", "stop"): 0 on success, 1 without a verb,
// 87 for any other verb, EACCES without administrator rights, EINVAL (with a line on standard
// error) for a program or data folder whose path systemd would not take, otherwise the error of
// the step that failed (an errno value, or the exit status of systemctl). Each verb completes
// whatever its earlier runs left undone and succeeds only when its end state holds: installed
// means the unit is known to systemd and enabled; "start" and "stop" wait for systemd's answer,
// so a start that systemd refuses is reported.
int RunServiceControl(const std::optional<std::string>& verb);
int RunServiceControl(const std::optional<std::string>& verb, const ServiceControlSetup& setup,
                      CommandRunner& runner);

// Runs the verb with administrator rights: directly when this process has them, otherwise by
// relaunching this executable through pkexec (with the data folder, when it is not the
// machine-wide one) and waiting at most 15 s. True when the verb was
// run or the elevated process was launched; false when the launch failed or was refused. The
// verb's own result is not reported: the next state query shows it.
bool RunElevatedServiceControl(const std::string& verb);
bool RunElevatedServiceControl(const std::string& verb, const ServiceControlSetup& setup,
                               CommandRunner& runner);

// The service's state; NotInstalled when no service manager runs or the unit is unknown.
ServiceState QueryServiceState();
ServiceState QueryServiceState(const ServiceControlSetup& setup, CommandRunner& runner);

#endif

inline bool IsInstalled(ServiceState s) {
  return s != ServiceState::NotInstalled;
}
inline bool IsRunning(ServiceState s) {
  return s == ServiceState::Running;
}

}  // namespace tk
