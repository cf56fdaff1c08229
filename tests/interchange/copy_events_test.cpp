#include "interchange/copy_events.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

BellEvent On(int32_t day, int32_t hour, std::u16string device = u"D1", bool enabled = true) {
  BellEvent e;
  e.day = day;
  e.hour = hour;
  e.deviceId = std::move(device);
  e.enabled = enabled;
  return e;
}

std::vector<int32_t> Days(const Schedule& s) {
  std::vector<int32_t> out;
  for (const BellEvent& e : s.events) out.push_back(e.day);
  return out;
}

// Monday of schedule 2 onto Tuesday and Thursday of schedule 3: those days are replaced, the
// others kept in place, the copies after them, Tuesday's before Thursday's.
TEST(CopyDay, ReplacesTheDestinationDaysAndKeepsTheRest) {
  Schedule source;
  source.events = {On(1, 8), On(2, 9), On(1, 10, u"GONE", false)};
  Schedule destination;
  destination.events = {On(4, 7), On(0, 7), On(2, 7), On(5, 7)};
  const std::vector<BellEvent> collected = CollectDayEvents(source, 1);
  ASSERT_EQ(collected.size(), 2u);
  ReplaceDays(destination, collected, {4, 2});
  EXPECT_EQ(Days(destination), (std::vector<int32_t>{0, 5, 2, 2, 4, 4}));
  EXPECT_EQ(destination.events[2].hour, 8);
  EXPECT_EQ(destination.events[3].hour, 10);
  // Disabled events and unknown devices travel as they are.
  EXPECT_FALSE(destination.events[3].enabled);
  EXPECT_EQ(destination.events[5].deviceId, u"GONE");
}

// Within one schedule the source day is read before anything is replaced, and cannot be a
// destination.
TEST(CopyDay, WithinOneScheduleMondayToTheWeek) {
  Schedule s;
  s.id = 2;
  s.events = {On(1, 8), On(3, 12), On(1, 9)};
  ReplaceDays(s, CollectDayEvents(s, 1), {2, 3, 4, 5});
  EXPECT_EQ(Days(s), (std::vector<int32_t>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
  EXPECT_EQ(s.events[0].hour, 8);
  EXPECT_EQ(s.events[1].hour, 9);
  EXPECT_FALSE(DayCopyAllowed(2, 1, 2, 1));
  EXPECT_TRUE(DayCopyAllowed(2, 1, 2, 2));
  EXPECT_TRUE(DayCopyAllowed(2, 1, 3, 1));
}

TEST(CopySchedule, AllEventsInOrderAndAnEmptySourceEmptiesTheDestination) {
  Schedule source, destination;
  source.id = 1;
  source.description = u"Normal";
  source.events = {On(1, 8), On(0, 9), On(6, 10)};
  destination.id = 2;
  destination.description = u"Exams";
  destination.status = Period;
  destination.events = {On(3, 3)};
  EXPECT_EQ(CopyScheduleEvents(source, destination), 3u);
  EXPECT_EQ(destination.events, source.events);
  EXPECT_EQ(destination.description, u"Exams");
  EXPECT_EQ(destination.status, Period);
  EXPECT_EQ(CopyScheduleEvents(Schedule{}, destination), 0u);
  EXPECT_TRUE(destination.events.empty());
}

}  // namespace
}  // namespace tk
