/*
 * Checks the model helpers on plain values: the defaults of a new bell event, device lookup by id,
 * how the default schedule is added and how the next schedule id is chosen, the rounding of
 * durations to seconds, the display names, and how the events of one day are picked and sorted.
 */
#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "model/model.h"

namespace tk {
namespace {

// Gives the schedule a non-empty description so it is never taken for an unnamed one; the id is
// the only thing the tests vary.
Schedule WithId(int32_t id) {
  Schedule s;
  s.id = id;
  s.description = u"S";
  return s;
}

TEST(Model, DefaultsOfANewEvent) {
  const BellEvent e;
  EXPECT_EQ(e.day, 0);
  EXPECT_EQ(e.hour, 12);
  EXPECT_EQ(e.durationMs, 3000);
  EXPECT_EQ(e.bellNumber, 1);
  EXPECT_TRUE(e.enabled);
}

// Lookup is case- and space-sensitive ("d1" and "D1 " miss), and with two devices sharing an id
// the address check shows the first one in the list is returned.
TEST(Model, FindDeviceComparesExactlyAndTakesTheFirst) {
  std::vector<Device> devices(1);
  devices[0].id = u"D1";
  EXPECT_EQ(FindDevice(devices, u"d1"), nullptr);
  EXPECT_EQ(FindDevice(devices, u"D1 "), nullptr);
  devices.push_back(devices[0]);
  devices[1].description = u"second";
  ASSERT_NE(FindDevice(devices, u"D1"), nullptr);
  EXPECT_EQ(FindDevice(devices, u"D1"), &devices[0]);
}

// The default schedule goes in at index 0, ahead of id 5, and is Active; the second call finds it
// and adds nothing.
TEST(Model, EnsureDefaultScheduleInsertsAtTheFrontOnlyWhenMissing) {
  std::vector<Schedule> schedules{WithId(5)};
  EnsureDefaultSchedule(schedules);
  ASSERT_EQ(schedules.size(), 2u);
  EXPECT_EQ(schedules[0], MakeDefaultSchedule());
  EXPECT_EQ(schedules[0].status, Active);
  EXPECT_EQ(schedules[1].id, 5);
  EXPECT_EQ(NextScheduleId(schedules), 6);
  EnsureDefaultSchedule(schedules);
  EXPECT_EQ(schedules.size(), 2u);
}

// The next id is the largest id plus one, but never below 1, so ids of -4 and 0 still give 1; at
// INT32_MAX the result stays INT32_MAX instead of wrapping.
TEST(Model, NextScheduleId) {
  EXPECT_EQ(NextScheduleId({}), 1);
  EXPECT_EQ(NextScheduleId({WithId(1), WithId(7), WithId(3)}), 8);
  EXPECT_EQ(NextScheduleId({WithId(-4), WithId(0)}), 1);
  EXPECT_EQ(NextScheduleId({WithId(INT32_MAX)}), INT32_MAX);  // no overflow
}

// Milliseconds round up to whole seconds with a floor of 1: 2500 gives 3, 1001 gives 2, and 0 and
// negatives give 1; INT32_MAX (2147483647 ms) gives 2147484 without overflowing.
TEST(Model, DurationSeconds) {
  const std::pair<int32_t, int32_t> cases[] = {{3000, 3}, {2500, 3}, {999, 1},     {1000, 1},
                                               {1001, 2}, {0, 1},    {-5000, 1},   {1, 1},
                                               {INT32_MAX, 2147484}, {INT32_MIN, 1}};
  for (auto [ms, s] : cases) EXPECT_EQ(DurationSeconds(ms), s) << ms;
}

// Type 7 is unknown and shows "?"; mode 2 is not Host, so it is Client.
TEST(Model, DisplayNames) {
  EXPECT_EQ(DeviceTypeName(7, English), u"?");
  EXPECT_EQ(DeviceTypeName(SymcodBridgeIp, French), u"Symcod Bridge-IP");
  EXPECT_EQ(DeviceModeName(2, English), u"Client");  // every mode but Host is Client
  EXPECT_EQ(DeviceModeName(Host, Spanish), u"Servidor");

  Schedule def = MakeDefaultSchedule();
  EXPECT_EQ(ScheduleDisplayName(def, English), u"Default schedule");
  // Once the default schedule has a description, that text is shown instead of the localized name;
  // an unnamed ordinary schedule shows an empty string.
  def.description = u"Winter";
  EXPECT_EQ(ScheduleDisplayName(def, French), u"Winter");
  EXPECT_EQ(ScheduleDisplayName(WithId(2), English), u"S");
  Schedule unnamed = WithId(2);
  unnamed.description.clear();
  EXPECT_EQ(ScheduleDisplayName(unnamed, English), u"");
}

// EventsOfDay keeps list order, so "b" comes before "a" on day 1, while SortedByTime returns a
// sorted copy and leaves both its input and the schedule untouched.
TEST(Model, EventsOfDayKeepListOrderAndDisplaysSortByTime) {
  Schedule s;
  auto add = [&](int day, int h, int m, const char16_t* d) {
    BellEvent e;
    e.day = day;
    e.hour = h;
    e.minute = m;
    e.description = d;
    s.events.push_back(e);
  };
  add(1, 10, 0, u"b");
  add(2, 8, 0, u"x");
  add(1, 8, 30, u"a");
  const auto monday = EventsOfDay(s, 1);
  ASSERT_EQ(monday.size(), 2u);
  EXPECT_EQ(monday[0].description, u"b");
  EXPECT_EQ(SortedByTime(monday)[0].description, u"a");
  EXPECT_EQ(s.events[0].description, u"b");  // the model itself is never sorted
}

}  // namespace
}  // namespace tk
