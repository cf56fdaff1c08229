/*
 * Tests the schedule engine: IsInForce decides whether a schedule applies on a date, RingingEvents
 * picks the events that ring on a given weekday, and FindNextBell searches forward for the
 * earliest coming bell, either from a given instant or from a clock. The helpers At, MakeSchedule
 * and Day build events, schedules and local date-times, so most cases fit in one table row. Each
 * row carries a label that is streamed into its expectation so a failure names the row.
 */
#include <gtest/gtest.h>

#include "engine/schedule.h"
#include "support/test_support.h"

namespace tk {
namespace {

// Builds an event on weekday day, where 0 is Sunday and 1 is Monday, as the Saturday-to-Sunday and
// Monday cases below show. Every event gets device D1 and is enabled unless told otherwise.
BellEvent At(int32_t day, int32_t h, int32_t m, int32_t s, std::u16string desc = u"",
             bool enabled = true) {
  BellEvent e;
  e.day = day;
  e.hour = h;
  e.minute = m;
  e.second = s;
  e.description = std::move(desc);
  e.deviceId = u"D1";
  e.enabled = enabled;
  return e;
}

// A default Date {} leaves that bound open. Every schedule gets id 1, so the tests tell schedules
// apart only by their place in the list.
Schedule MakeSchedule(int32_t status, Date start = {}, Date end = {},
                      std::vector<BellEvent> events = {}) {
  Schedule s;
  s.id = 1;
  s.status = status;
  s.startDate = start;
  s.endDate = end;
  s.events = std::move(events);
  return s;
}

// Milliseconds default to 0, which matches FindNextBell results because they always fall on a
// whole second.
LocalDateTime Day(int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t mi = 0, int32_t s = 0,
                  int32_t ms = 0) {
  return MakeLocalDateTime(y, m, d, h, mi, s, ms);
}

// Both period bounds are inclusive. A start with day 0 and no end counts as no bound at all, so
// 1999 is in force. A start after the end is never in force. Active ignores both dates, Inactive
// is never in force, and the unknown status 9 is checked like Period.
TEST(IsInForce, StatusesAndPeriodBounds) {
  const Date sep1{2024, 9, 1}, jun30{2025, 6, 30};
  const struct {
    const char* what;
    Schedule schedule;
    LocalDateTime date;
    bool inForce;
  } cases[] = {
      {"first day", MakeSchedule(Period, sep1, jun30), Day(2024, 9, 1), true},
      {"last day", MakeSchedule(Period, sep1, jun30), Day(2025, 6, 30), true},
      {"day before", MakeSchedule(Period, sep1, jun30), Day(2024, 8, 31), false},
      {"day after", MakeSchedule(Period, sep1, jun30), Day(2025, 7, 1), false},
      {"incomplete start, no end", MakeSchedule(Period, {2025, 1, 0}, {}), Day(1999, 1, 1), true},
      {"open-ended start", MakeSchedule(Period, sep1, {}), Day(2100, 1, 1), true},
      {"open-ended before start", MakeSchedule(Period, sep1, {}), Day(2024, 8, 31), false},
      {"end only", MakeSchedule(Period, {}, jun30), Day(2000, 1, 1), true},
      {"end only, after", MakeSchedule(Period, {}, jun30), Day(2025, 7, 1), false},
      {"start after end", MakeSchedule(Period, {2025, 5, 1}, {2025, 4, 1}), Day(2025, 4, 15), false},
      {"start after end, later", MakeSchedule(Period, {2025, 5, 1}, {2025, 4, 1}), Day(2025, 5, 2), false},
      {"active ignores dates", MakeSchedule(Active, sep1, jun30), Day(2030, 1, 1), true},
      {"inactive", MakeSchedule(Inactive), Day(2025, 1, 1), false},
      {"unknown status acts as period", MakeSchedule(9, sep1, jun30), Day(2024, 8, 31), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInForce(c.schedule, c.date), c.inForce) << c.what;
}

TEST(RingingEvents, InForceEnabledAndOnTheWeekdayInListOrder) {
  // 2025-01-06 is a Monday.
  const LocalDateTime monday = Day(2025, 1, 6, 7, 0);
  // Of a's five events only a1 and a2 qualify: tue is on Tuesday, off is disabled, and hour 25 is
  // rejected. a2 at 07:00 comes after a1 at 08:00, so the result keeps list order rather than
  // sorting by time.
  Schedule a = MakeSchedule(Active, {}, {},
                            {At(1, 8, 0, 0, u"a1"), At(2, 8, 0, 0, u"tue"), At(1, 9, 0, 0, u"off", false),
                             At(1, 7, 0, 0, u"a2"), At(1, 25, 0, 0, u"bad hour")});
  Schedule b = MakeSchedule(Active, {}, {}, {At(1, 8, 0, 0, u"b1")});
  // Inactive, so c1 is left out even though it matches the weekday.
  Schedule c = MakeSchedule(Inactive, {}, {}, {At(1, 8, 0, 0, u"c1")});
  const auto events = RingingEvents({a, b, c}, monday);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].description, u"a1");
  EXPECT_EQ(events[1].description, u"a2");
  EXPECT_EQ(events[2].description, u"b1");  // equal events of two schedules are both listed
}

// when and description are compared only when both the expected and the actual result report
// found.
struct NextCase {
  const char* what;
  LocalDateTime now;
  std::vector<Schedule> schedules;
  bool found;
  LocalDateTime when;
  std::u16string description;
};

TEST(FindNextBell, Cases) {
  const LocalDateTime mon10 = Day(2025, 1, 6, 10, 0, 0);
  // An event at exactly now counts as passed, so it moves a week ahead. At 10:00:00.500 a bell at
  // 10:00:01 is still today, but at 10:00:01.001 it is not. Being in force is judged on now's date
  // and not on the bell's date: a period ending today still offers Wednesday's bell, while a
  // period starting tomorrow offers nothing.
  const std::vector<NextCase> cases = {
      {"passed today: a week ahead", mon10, {MakeSchedule(Active, {}, {}, {At(1, 10, 0, 0)})},
       true, Day(2025, 1, 13, 10, 0, 0), u""},
      {"half a second ahead", Day(2025, 1, 6, 10, 0, 0, 500),
       {MakeSchedule(Active, {}, {}, {At(1, 10, 0, 1)})}, true, Day(2025, 1, 6, 10, 0, 1), u""},
      {"same second has passed", Day(2025, 1, 6, 10, 0, 1, 1),
       {MakeSchedule(Active, {}, {}, {At(1, 10, 0, 1)})}, true, Day(2025, 1, 13, 10, 0, 1), u""},
      {"saturday night to sunday", Day(2025, 1, 11, 23, 59, 59),
       {MakeSchedule(Active, {}, {}, {At(0, 0, 0, 0)})}, true, Day(2025, 1, 12, 0, 0, 0), u""},
      {"across a year end", Day(2025, 12, 31, 23, 0, 0),
       {MakeSchedule(Active, {}, {}, {At(4, 7, 0, 0)})}, true, Day(2026, 1, 1, 7, 0, 0), u""},
      {"earliest wins across schedules", mon10,
       {MakeSchedule(Active, {}, {}, {At(2, 8, 0, 0, u"tue")}),
        MakeSchedule(Active, {}, {}, {At(1, 11, 0, 0, u"mon")})},
       true, Day(2025, 1, 6, 11, 0, 0), u"mon"},
      {"equal instants: earlier schedule", mon10,
       {MakeSchedule(Active, {}, {}, {At(1, 11, 0, 0, u"A")}),
        MakeSchedule(Active, {}, {}, {At(1, 11, 0, 0, u"B")})},
       true, Day(2025, 1, 6, 11, 0, 0), u"A"},
      {"equal instants: earlier event", mon10,
       {MakeSchedule(Active, {}, {}, {At(1, 11, 0, 0, u"first"), At(1, 11, 0, 0, u"second")})},
       true, Day(2025, 1, 6, 11, 0, 0), u"first"},
      {"only a disabled event", mon10,
       {MakeSchedule(Active, {}, {}, {At(1, 11, 0, 0, u"", false)})}, false, {}, u""},
      {"no schedule in force", mon10, {MakeSchedule(Inactive, {}, {}, {At(1, 11, 0, 0)})}, false,
       {}, u""},
      {"day outside 0..6", mon10, {MakeSchedule(Active, {}, {}, {At(7, 11, 0, 0)})}, false, {}, u""},
      {"time outside the day", mon10, {MakeSchedule(Active, {}, {}, {At(1, 24, 0, 0)})}, false,
       {}, u""},
      {"period ending today still offers next week", mon10,
       {MakeSchedule(Period, {}, {2025, 1, 6}, {At(3, 8, 0, 0)})}, true, Day(2025, 1, 8, 8, 0, 0),
       u""},
      {"period that ended yesterday", Day(2025, 1, 7, 6, 0, 0),
       {MakeSchedule(Period, {}, {2025, 1, 6}, {At(3, 8, 0, 0)})}, false, {}, u""},
      {"period starting tomorrow is not offered", mon10,
       {MakeSchedule(Period, {2025, 1, 7}, {}, {At(2, 8, 0, 0)})}, false, {}, u""},
      {"no events", mon10, {MakeSchedule(Active)}, false, {}, u""},
      {"nothing at all", mon10, {}, false, {}, u""},
  };
  for (const NextCase& c : cases) {
    const NextBell next = FindNextBell(c.schedules, c.now);
    EXPECT_EQ(next.found, c.found) << c.what;
    // Skipping here keeps fields of a result that was not found from being compared.
    if (!c.found || !next.found) continue;
    EXPECT_EQ(next.when, c.when) << c.what;
    EXPECT_EQ(next.when.milliseconds, 0) << c.what;
    EXPECT_EQ(next.event.description, c.description) << c.what;
  }
}

// The clock overload takes now from the clock. The returned event must equal the input in every
// field, including durationMs, bellNumber and an unknown device.
TEST(FindNextBell, ReturnsAWholeCopyAndReadsTheClock) {
  BellEvent e = At(1, 11, 30, 15, u"Recess");
  e.deviceId = u"missing";  // a device that does not exist can still be the next bell
  e.durationMs = 4200;
  e.bellNumber = 7;
  test::FakeClock clock(Day(2025, 1, 6, 10, 0, 0));
  const NextBell next = FindNextBell({MakeSchedule(Active, {}, {}, {e})}, clock);
  ASSERT_TRUE(next.found);
  EXPECT_EQ(next.event, e);
  // 2025-01-06 is a Monday, so the bell's weekday is 1.
  EXPECT_EQ(next.when.dayOfWeek, 1);
}

// A local date-time is a plain calendar value: on the day the clocks go forward, a bell at 02:30
// (a time that does not exist that night) is still found on that date, and the search does not
// drift by an hour afterwards.
TEST(FindNextBell, DaylightSavingPlaysNoPart) {
  const LocalDateTime sat = Day(2026, 3, 28, 12, 0, 0);  // the day before the spring change
  // At(0, …) is Sunday, the day after the Saturday the search starts from.
  const NextBell next = FindNextBell({MakeSchedule(Active, {}, {}, {At(0, 2, 30, 0)})}, sat);
  ASSERT_TRUE(next.found);
  EXPECT_EQ(next.when, Day(2026, 3, 29, 2, 30, 0));
  // From 03:00 on Sunday, Monday 08:00 must come out exactly 29 hours later, with no hour gained
  // or lost.
  const NextBell after = FindNextBell({MakeSchedule(Active, {}, {}, {At(1, 8, 0, 0)})},
                                      Day(2026, 3, 29, 3, 0, 0));
  EXPECT_EQ(after.when, Day(2026, 3, 30, 8, 0, 0));
}

}  // namespace
}  // namespace tk
