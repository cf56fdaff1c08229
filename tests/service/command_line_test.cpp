#include <gtest/gtest.h>

#include "service/command_line.h"

namespace tk {
namespace {

TEST(CommandLine, RoleDecision) {
  using R = ProcessRole;
  const struct {
    std::vector<std::string> args;
    R role;
    std::string verb;
  } cases[] = {
      {{}, R::Desktop, ""},
      {{"--verbose", "x"}, R::Desktop, ""},
      {{"--service"}, R::Service, ""},
      {{"/service"}, R::Service, ""},
      {{"--Service"}, R::Desktop, ""},  // exact, case-sensitive
      {{"-service"}, R::Desktop, ""},   // the number of dashes matters
      {{"---service"}, R::Desktop, ""},
      {{"--service "}, R::Desktop, ""},
      {{"--service-control", "install"}, R::ServiceControl, "install"},
      {{"/service-control", "stop"}, R::ServiceControl, "stop"},
      {{"--service-control"}, R::Desktop, ""},                           // no verb follows
      {{"--service-control", "Install"}, R::ServiceControl, "Install"},  // refused later (87)
      {{"--service-control", "start", "--service"}, R::Service, ""},     // service mode wins
      {{"--service", "--service-control", "start"}, R::Service, ""},
      {{"--service-control", "start", "--service-control", "stop"}, R::ServiceControl, "stop"},
      // The verb is examined like any other argument.
      {{"--service-control", "--service"}, R::Service, ""},
      {{"--service-control", "--service-control", "uninstall"}, R::ServiceControl, "uninstall"},
      {{"--service-control", "stop", "--service-control"}, R::ServiceControl, "stop"},
      // How the desktop elevates a verb: the first word picks the administrator's prompt.
      {{"install", "--service-control", "install"}, R::ServiceControl, "install"},
      {{"--help"}, R::Help, ""},
      {{"--version"}, R::Version, ""},
      {{"--version", "--help"}, R::Version, ""},  // the first one counts
      {{"-h"}, R::Desktop, ""},
      {{"--Help"}, R::Desktop, ""},
      {{"--help", "--service"}, R::Service, ""},  // the roles keep their rules
      {{"--service-control", "stop", "--version"}, R::ServiceControl, "stop"},
      {{"--service-control", "--help"}, R::ServiceControl, "--help"},  // refused later (87)
  };
  for (const auto& c : cases) {
    const RoleDecision d = DecideRole(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(d.role, c.role) << joined;
    EXPECT_EQ(d.verb, c.verb) << joined;
  }
}

}  // namespace
}  // namespace tk
