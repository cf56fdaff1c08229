// The recovery registered at install, read from the structure handed to the service manager:
// Wine's manager drops it, so the system test cannot look for it in the registration.
#include "service/service_failure_actions_win32.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

TEST(ServiceFailureActions, RestartTwiceAfterTenSecondsThenNothingResetAfterADay) {
  ServiceFailureActions failure;
  const SERVICE_FAILURE_ACTIONSW& config = *failure.get();
  EXPECT_EQ(config.dwResetPeriod, 86400u);
  EXPECT_EQ(config.lpRebootMsg, nullptr);
  EXPECT_EQ(config.lpCommand, nullptr);
  ASSERT_EQ(config.cActions, 3u);
  ASSERT_NE(config.lpsaActions, nullptr);
  EXPECT_EQ(config.lpsaActions[0].Type, SC_ACTION_RESTART);
  EXPECT_EQ(config.lpsaActions[0].Delay, 10000u);
  EXPECT_EQ(config.lpsaActions[1].Type, SC_ACTION_RESTART);
  EXPECT_EQ(config.lpsaActions[1].Delay, 10000u);
  EXPECT_EQ(config.lpsaActions[2].Type, SC_ACTION_NONE);
  EXPECT_EQ(config.lpsaActions[2].Delay, 0u);
}

}  // namespace
}  // namespace tk
