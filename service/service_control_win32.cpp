// The service verbs on the Windows service control manager, the elevated relaunch through the
// shell's "runas" verb, and the state query that needs no elevation.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>
#include <string>

#include "model/text.h"
#include "platform/process.h"
#include "service/service_control.h"
#include "service/service_failure_actions_win32.h"

namespace tk {
namespace {

constexpr DWORD kElevationWaitMs = 15000;
constexpr DWORD kRestartDelayMs = 10000;
constexpr DWORD kFailureResetSeconds = 24 * 60 * 60;

std::wstring Wide(std::string_view utf8) {
  const std::u16string text = Utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

const std::wstring& ServiceName() {
  static const std::wstring name = Wide(kServiceName);
  return name;
}

// A service-manager handle closed when it goes out of scope.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h) : h_(h) {}
  ~ScHandle() {
    if (h_ != nullptr) CloseServiceHandle(h_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  SC_HANDLE h_;
};

int Install() {
  // The registered command line: the executable quoted (its folder may hold blanks), then the
  // service option.
  const std::wstring command = L"\"" + ExecutablePath().wstring() + L"\" --service";
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) return static_cast<int>(GetLastError());
  const std::wstring display = Wide(kServiceDisplayName);
  ScHandle service(CreateServiceW(manager.get(), ServiceName().c_str(), display.c_str(),
                                  SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(),
                                  nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service) {
    const DWORD error = GetLastError();
    // Installed already: success, and the existing registration stays as it is.
    return error == ERROR_SERVICE_EXISTS ? kControlOk : static_cast<int>(error);
  }
  std::wstring description = Wide(kServiceDescription);
  SERVICE_DESCRIPTIONW describe{description.data()};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &describe);

  ServiceFailureActions failure;
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, failure.get());
  return kControlOk;
}

// Opens the manager for connecting and the service with `access`; the error of whichever open
// failed, 0 when both succeeded.
DWORD OpenOurService(DWORD access, std::unique_ptr<ScHandle>& manager,
                  std::unique_ptr<ScHandle>& service) {
  manager = std::make_unique<ScHandle>(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!*manager) return GetLastError();
  service = std::make_unique<ScHandle>(OpenServiceW(manager->get(), ServiceName().c_str(), access));
  if (!*service) return GetLastError();
  return 0;
}

int Uninstall() {
  std::unique_ptr<ScHandle> manager;
  std::unique_ptr<ScHandle> service;
  DWORD error = OpenOurService(DELETE | SERVICE_STOP, manager, service);
  if (error == 0) {
    // Asked to stop, not waited for: the manager removes the service once it has stopped.
    SERVICE_STATUS status{};
    ControlService(service->get(), SERVICE_CONTROL_STOP, &status);
    error = DeleteService(service->get()) ? 0 : GetLastError();
  }
  return error == ERROR_SERVICE_DOES_NOT_EXIST ? kControlOk : static_cast<int>(error);
}

int Start() {
  std::unique_ptr<ScHandle> manager;
  std::unique_ptr<ScHandle> service;
  DWORD error = OpenOurService(SERVICE_START, manager, service);
  if (error == 0) error = StartServiceW(service->get(), 0, nullptr) ? 0 : GetLastError();
  if (error == ERROR_SERVICE_ALREADY_RUNNING || error == ERROR_SERVICE_DOES_NOT_EXIST) {
    return kControlOk;
  }
  return static_cast<int>(error);
}

int Stop() {
  std::unique_ptr<ScHandle> manager;
  std::unique_ptr<ScHandle> service;
  DWORD error = OpenOurService(SERVICE_STOP, manager, service);
  if (error == 0) {
    SERVICE_STATUS status{};
    error = ControlService(service->get(), SERVICE_CONTROL_STOP, &status) ? 0 : GetLastError();
  }
  if (error == ERROR_SERVICE_NOT_ACTIVE || error == ERROR_SERVICE_DOES_NOT_EXIST) {
    return kControlOk;
  }
  return static_cast<int>(error);
}

}  // namespace

ServiceFailureActions::ServiceFailureActions()
    : actions_{{SC_ACTION_RESTART, kRestartDelayMs},
               {SC_ACTION_RESTART, kRestartDelayMs},
               {SC_ACTION_NONE, 0}} {
  // No reboot message and no command: null pointers leave both unset.
  config_.dwResetPeriod = kFailureResetSeconds;
  config_.lpRebootMsg = nullptr;
  config_.lpCommand = nullptr;
  config_.cActions = sizeof actions_ / sizeof actions_[0];
  config_.lpsaActions = actions_;
}

int RunServiceControl(const std::optional<std::string>& verb) {
  if (!verb) return kControlNoVerb;
  const std::string& v = *verb;
  if (v == "install") return Install();
  if (v == "uninstall") return Uninstall();
  if (v == "start") return Start();
  if (v == "stop") return Stop();
  return kControlUnknownVerb;
}

bool RunElevatedServiceControl(const std::string& verb) {
  const std::wstring executable = ExecutablePath().wstring();
  const std::wstring parameters = L"--service-control " + Wide(verb);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = L"runas";
  info.lpFile = executable.c_str();
  info.lpParameters = parameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWNORMAL;
  // Fails as well when the user declines the consent prompt.
  if (!ShellExecuteExW(&info)) return false;
  if (info.hProcess != nullptr) {
    // The verb's own result is not read: the next state query shows it.
    WaitForSingleObject(info.hProcess, kElevationWaitMs);
    CloseHandle(info.hProcess);
  }
  return true;
}

ServiceState QueryServiceState() {
  std::unique_ptr<ScHandle> manager;
  std::unique_ptr<ScHandle> service;
  if (OpenOurService(SERVICE_QUERY_STATUS, manager, service) != 0) return ServiceState::NotInstalled;
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service->get(), SC_STATUS_PROCESS_INFO,
                            reinterpret_cast<BYTE*>(&status), sizeof status, &needed)) {
    return ServiceState::Other;
  }
  switch (status.dwCurrentState) {
    case SERVICE_STOPPED:
      return ServiceState::Stopped;
    case SERVICE_START_PENDING:
      return ServiceState::StartPending;
    case SERVICE_STOP_PENDING:
      return ServiceState::StopPending;
    case SERVICE_RUNNING:
      return ServiceState::Running;
    default:
      return ServiceState::Other;
  }
}

}  // namespace tk
