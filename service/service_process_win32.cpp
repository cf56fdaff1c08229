// The service process on Windows: the main thread hands itself to the service control manager's
// dispatcher, the service main registers the control handler and reports each state with its
// check point and wait hint, and the worker thread owns the engine until a stop or shutdown
// control arrives.
#include <windows.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "service/service_control.h"
#include "service/service_log.h"
#include "service/service_runtime.h"

namespace tk {
namespace {

constexpr DWORD kPendingWaitHintMs = 5000;
constexpr DWORD kControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;

// Process-wide, as the dispatcher's callbacks take no context of ours.
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status{};
std::atomic<DWORD> g_checkPoint{1};
std::atomic<ServiceWorker*> g_worker{nullptr};
const ThreadStarter* g_startThread = nullptr;

wchar_t g_serviceName[] = L"TollkeeperSvc";

void Report(DWORD state, DWORD controls, DWORD win32ExitCode) {
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted = controls;
  g_status.dwWin32ExitCode = win32ExitCode;
  g_status.dwServiceSpecificExitCode = 0;
  g_status.dwCheckPoint = pending ? g_checkPoint.fetch_add(1) : 0;
  g_status.dwWaitHint = pending ? kPendingWaitHintMs : 0;
  SetServiceStatus(g_statusHandle, &g_status);
}

DWORD WINAPI ServiceCtrlHandler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      Report(SERVICE_STOP_PENDING, kControlsAccepted, NO_ERROR);
      if (ServiceWorker* worker = g_worker.load()) worker->RequestStop();  // logs the request
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwServiceSpecificExitCode = 0;
  g_statusHandle = RegisterServiceCtrlHandlerExW(g_serviceName, &ServiceCtrlHandler, nullptr);
  if (g_statusHandle == nullptr) {
    WriteServiceLog(u"RegisterServiceCtrlHandlerEx failed.");
    return;
  }
  Report(SERVICE_START_PENDING, 0, NO_ERROR);

  // Lives for the rest of the process: a control that raced the end never meets a freed worker.
  static ServiceWorker worker;
  std::thread thread;
  try {
    thread = (*g_startThread)([] { worker.Run(); });
  } catch (const std::system_error& e) {
    WriteServiceLog(u"CreateThread for worker failed.");
    const DWORD error = GetLastError();
    Report(SERVICE_STOPPED, 0,
           error != 0 ? error : static_cast<DWORD>(e.code().value() != 0 ? e.code().value() : 1));
    return;
  }
  g_worker = &worker;
  Report(SERVICE_RUNNING, kControlsAccepted, NO_ERROR);
  WriteServiceLog(u"Service started.");

  thread.join();
  WriteServiceLog(u"Service stopped.");
  g_worker = nullptr;
  Report(SERVICE_STOPPED, kControlsAccepted, NO_ERROR);
}

}  // namespace

int RunServiceProcess(const ThreadStarter& startThread) {
  g_startThread = &startThread;
  SERVICE_TABLE_ENTRYW table[] = {{g_serviceName, &ServiceMain}, {nullptr, nullptr}};
  // Returns once the service has stopped; fails at once outside the SCM (started by hand).
  if (!StartServiceCtrlDispatcherW(table)) {
    WriteServiceLog(u"StartServiceCtrlDispatcher failed.");
    return 1;
  }
  return 0;
}

}  // namespace tk
