// The process entry point: the role is decided from the command line before anything else.
#include <cstdio>
#include <string>
#include <vector>

#include "service/command_line.h"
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
    case tk::ProcessRole::Desktop:
      break;
  }
  std::fputs(
      "The desktop application is not part of this build yet.\n"
      "Usage: tollkeeper --service-control install|uninstall|start|stop\n",
      stderr);
  return 1;
}
