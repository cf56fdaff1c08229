#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/datetime.h"
#include "platform/platform.h"

namespace tk {
namespace {

TEST(DateTime, RoundTripsAndNamesTheWeekday) {
  struct Case {
    int y, m, d, dow;
  };
  // Epoch, leap days, century rules, the far end of a 32-bit time_t.
  const Case cases[] = {{1601, 1, 1, 1},  {1970, 1, 1, 4},  {2000, 2, 29, 2}, {2024, 2, 29, 4},
                        {2025, 3, 7, 5},  {2100, 3, 1, 1},  {2038, 1, 19, 2}, {2026, 12, 16, 3},
                        {1900, 2, 28, 3}, {2400, 2, 29, 2}};
  for (const Case& c : cases) {
    const LocalDateTime t = MakeLocalDateTime(c.y, c.m, c.d, 13, 14, 15, 678);
    EXPECT_EQ(t.dayOfWeek, c.dow) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(FromTicks(ToTicks(t)), t);
    EXPECT_EQ(t.year, c.y);
    EXPECT_EQ(t.month, c.m);
    EXPECT_EQ(t.day, c.d);
  }
}

TEST(DateTime, AddingADayCrossesMonthAndYearEnds) {
  const LocalDateTime sat = MakeLocalDateTime(2025, 12, 31, 23, 59, 59);
  const LocalDateTime next = FromTicks(ToTicks(sat) + kTicksPerDay);
  EXPECT_EQ(next, MakeLocalDateTime(2026, 1, 1, 23, 59, 59));
  EXPECT_EQ(FromTicks(ToTicks(sat) + kTicksPerSecond), MakeLocalDateTime(2026, 1, 1, 0, 0, 0));
}

// The system clock's conversion must follow the zone's daylight-saving changes, while the
// calendar arithmetic ignores them.
TEST(DateTime, LocalTimeFollowsDaylightSavingChanges) {
#ifndef _WIN32
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Europe/Paris", 1);
  tzset();
#endif  // on Windows the system's zone decides: the Wine harness runs it in Europe/Paris
  // 2026-03-29 00:59:59 UTC is 01:59:59 CET; one second later it is 03:00:00 CEST.
  const int64_t before = 1774745999;
  EXPECT_EQ(LocalFromUnixTime(before, 500), MakeLocalDateTime(2026, 3, 29, 1, 59, 59, 500));
  EXPECT_EQ(LocalFromUnixTime(before + 1, 0), MakeLocalDateTime(2026, 3, 29, 3, 0, 0));
  // 2026-10-25 00:30:00 UTC is 02:30 CEST; an hour later the clock reads 02:30 again (CET).
  const int64_t autumn = 1792888200;
  EXPECT_EQ(LocalFromUnixTime(autumn, 0), MakeLocalDateTime(2026, 10, 25, 2, 30, 0));
  EXPECT_EQ(LocalFromUnixTime(autumn + 3600, 0), MakeLocalDateTime(2026, 10, 25, 2, 30, 0));
  // A local date-time is a plain calendar value: 01:59:59 to 03:00:00 is an hour and a second.
  EXPECT_EQ(ToTicks(MakeLocalDateTime(2026, 3, 29, 3, 0, 0)) -
                ToTicks(MakeLocalDateTime(2026, 3, 29, 1, 59, 59)),
            3601 * kTicksPerSecond);
#ifndef _WIN32
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
#endif
}

}  // namespace
}  // namespace tk
