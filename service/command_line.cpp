#include "service/command_line.h"

namespace tk {

RoleDecision DecideRole(const std::vector<std::string>& args) {
  bool service = false;
  std::optional<std::string> verb;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--service" || a == "/service") service = true;
    if ((a == "--service-control" || a == "/service-control") && i + 1 < args.size()) {
      verb = args[i + 1];
    }
  }
  if (service) return {ProcessRole::Service, {}};
  if (verb) return {ProcessRole::ServiceControl, *verb};
  return {};
}

}  // namespace tk
