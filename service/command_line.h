// The process's first decision: desktop application, headless service, or one service-control
// verb. Made from the arguments alone, before any window system or engine exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tk {

enum class ProcessRole { Desktop, Service, ServiceControl, Help, Version };

struct RoleDecision {
  ProcessRole role = ProcessRole::Desktop;
  std::string verb;  // for ServiceControl
};

// `args` are the arguments after the program name. Options match exactly and case-sensitively:
// "--service" or "/service" selects the service (and wins over any verb); "--service-control" or
// "/service-control" takes the next argument as its verb, a later one replacing an earlier one,
// and the verb itself is examined like any other argument. Otherwise "--help" or "--version" (the
// first of them) prints its text. Without a recognised option, or when "--service-control" is the
// last argument, the desktop application starts.
RoleDecision DecideRole(const std::vector<std::string>& args);

// What "--help" and "--version" print.
std::string HelpText();
std::string VersionText();

}  // namespace tk
