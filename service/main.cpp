// The process entry point: the role is decided from the command line before anything else.
#include <cstdio>
#include <cstdio>
#include <string>
#include <vector>

#include "service/command_line.h"
#include "service/desktop_loader.h"
#include "service/service_control.h"
#include "service/service_runtime.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tk::RoleDecision decision = tk::DecideRole(args);
  switch (decision.role) {
    case tk::ProcessRole::Service:
      return tk::RunServiceProcess();
    case tk::ProcessRole::ServiceControl:
      return tk::RunServiceControl(decision.verb);
    case tk::ProcessRole::Help:
      std::fputs(tk::HelpText().c_str(), stdout);
      return 0;
    case tk::ProcessRole::Version:
      std::fputs(tk::VersionText().c_str(), stdout);
      return 0;
    case tk::ProcessRole::Desktop:
      break;
  }
#ifdef TK_NO_DESKTOP
  (void)argc;
  std::fputs(
      "Tollkeeper: this build has no desktop application.\n"
      "It runs the bell service (--service, started by the service manager) and its control\n"
      "verbs: --service-control install, uninstall, start or stop.\n",
      stderr);
  return 1;
#else
  // Only the desktop role loads Qt; the two roles above work without a display or Qt at all.
  return tk::RunDesktopModule(argc, argv);
#endif
}
