/*
 * Turns the argument list into one process role, and builds the texts printed for help and
 * version. DecideRole reads every argument once and keeps three separate findings: the service
 * flag, the last control verb, and the first information option. It then ranks them as service,
 * then control verb, then help or version, then desktop. HelpText puts MachineDataFolder() into
 * its text.
 */
#include "service/command_line.h"

#include "model/config_file.h"
#include "service/version.h"

namespace tk {

RoleDecision DecideRole(const std::vector<std::string>& args) {
  bool service = false;
  std::optional<std::string> verb;
  std::optional<ProcessRole> information;
  // Each argument is examined, even one already taken as a verb, so {"--service-control",
  // "--service"} still selects the service.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--service" || a == "/service") service = true;
    // The `!information` guard keeps the first of the two options: {"--version", "--help"} gives
    // Version.
    if (!information && a == "--help") information = ProcessRole::Help;
    if (!information && a == "--version") information = ProcessRole::Version;
    // The bounds check means a trailing "--service-control" sets no verb, so that case falls
    // through to help, version or desktop.
    if ((a == "--service-control" || a == "/service-control") && i + 1 < args.size()) {
      verb = args[i + 1];
    }
  }
  if (service) return {ProcessRole::Service, {}};
  // With {"--service-control", "stop", "--help"}, verb is "stop" and information is Help, and the
  // verb wins.
  if (verb) return {ProcessRole::ServiceControl, *verb};
  if (information) return {*information, {}};
  // A default RoleDecision is Desktop with an empty verb.
  return {};
}

std::string HelpText() {
  return std::string(
             "Usage: tollkeeper [--service | --service-control VERB | --help | --version]\n"
             "\n"
             "Rings school and facility bells over the network: each bell device receives its\n"
             "command frame at the programmed second of a weekly schedule.\n"
             "\n"
             "  (no option)               open the desktop application\n"
             "  --service                 run the bell service in the foreground, without a "
             "window\n"
             "                            (its unit starts it so; SIGTERM or SIGINT stops it)\n"
             "  --service-control VERB    install, uninstall, start or stop the bell service\n"
             "                            (needs administrator rights)\n"
             "  --help                    print this text\n"
             "  --version                 print the version\n"
             "\n"
             "Exit status of --service-control: 0 done, 87 unknown verb, 13 without administrator\n"
             "rights, otherwise the error of the step that failed.\n"
             "\n"
             "The configuration (config.json), the service's log (service.log) and trigger.txt are "
             "in\n") +
         MachineDataFolder().string() +
         ", or in the folder that the variable TOLLKEEPER_DATA_DIR names.\n"
         "See tollkeeper(1).\n";
}

std::string VersionText() {
  return std::string("Tollkeeper ") + kVersionText + "\n";
}

}  // namespace tk
