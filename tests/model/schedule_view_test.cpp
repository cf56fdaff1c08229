// How the Schedule page shows a schedule, without a window: row order and the way back from a
// row to its event, cell texts, the state label and the countdown.
#include "model/schedule_view.h"

#include <gtest/gtest.h>

#include <string>

#include "model/text.h"

namespace tk {
namespace {

// Every event gets device "D1", so the device cell tests below only need a device with that id.
BellEvent At(int32_t day, int32_t h, int32_t m, int32_t s, std::u16string description = u"") {
  BellEvent e;
  e.day = day;
  e.hour = h;
  e.minute = m;
  e.second = s;
  e.description = std::move(description);
  e.deviceId = u"D1";
  return e;
}

// Turns UTF-16 into UTF-8 so gtest can print it in a failure message.
std::string U8(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

// Indexes: 0 nine (day 1, 9:00), 1 tuesday (day 2), 2 eight a (8:00), 3 early (7:59:59), 4 eight b
// (8:00).
TEST(DayOrder, RowsFollowTheTimeAndMapBackToTheirEvent) {
  const std::vector<BellEvent> events{At(1, 9, 0, 0, u"nine"), At(2, 7, 0, 0, u"tuesday"),
                                      At(1, 8, 0, 0, u"eight a"), At(1, 7, 59, 59, u"early"),
                                      At(1, 8, 0, 0, u"eight b")};
  // Monday sorted by time is early, eight a, eight b, nine; the two 8:00 events keep their list
  // order, 2 before 4.
  EXPECT_EQ(DayOrder(events, 1), (std::vector<int>{3, 2, 4, 0}));
  // Equal times: each row opens the event it shows, every time the order is computed.
  EXPECT_EQ(events[EventIndexForRow(events, 1, 1)].description, u"eight a");
  EXPECT_EQ(events[EventIndexForRow(events, 1, 2)].description, u"eight b");
  // Row 4 is past Monday's four rows, row -1 is before them, and day 0 has no events: each gives
  // -1.
  EXPECT_EQ(EventIndexForRow(events, 1, 4), -1);
  EXPECT_EQ(EventIndexForRow(events, 1, -1), -1);
  EXPECT_EQ(EventIndexForRow(events, 0, 0), -1);

  // Rows 3 and 1 (and an empty row) of Monday: their events, highest position first, once.
  EXPECT_EQ(EventIndexesForRows(events, 1, {3, 1, 7, 1}), (std::vector<int>{2, 0}));
  // Rows 0, 1 and 2 are events 3, 2 and 4; they come back highest first, so each removal leaves
  // the lower indexes still pointing at the same events, and only nine and tuesday remain.
  std::vector<BellEvent> left = events;
  RemoveEvents(left, EventIndexesForRows(events, 1, {0, 1, 2}));
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].description, u"nine");
  EXPECT_EQ(left[1].description, u"tuesday");
}

TEST(DayTableCells, TimeDeviceAndDuration) {
  // Hours, minutes and seconds are each padded to two digits.
  EXPECT_EQ(TimeText(At(1, 7, 5, 9)), u"07:05:09");
  EXPECT_EQ(TimeText(At(1, 23, 59, 0)), u"23:59:00");

  Device hall;
  hall.id = u"D1";
  hall.description = u"Hall";
  BellEvent e = At(1, 8, 0, 0);
  // A known device shows "id - description"; a disabled event adds a prefix, and an unknown id
  // shows "(?)" before the event's own id.
  EXPECT_EQ(DeviceCellText({hall}, e), u"D1 - Hall");
  e.enabled = false;
  EXPECT_EQ(DeviceCellText({hall}, e), u"[DISABLED] D1 - Hall");
  EXPECT_EQ(DeviceCellText({}, e), u"[DISABLED] (?) D1");
  hall.id = u"d1";  // ids compare exactly
  e.enabled = true;
  EXPECT_EQ(DeviceLabel({hall}, e), u"(?) D1");

  // The cell uses the same round-up rule as DurationSeconds: 0 ms shows 1 s and 1001 ms shows 2 s.
  for (const auto& [ms, text] : std::vector<std::pair<int32_t, std::u16string>>{
           {0, u"1 s"}, {1, u"1 s"}, {1000, u"1 s"}, {1001, u"2 s"}, {3600000, u"3600 s"}}) {
    e.durationMs = ms;
    EXPECT_EQ(DurationCellText(e), text) << ms;
  }
}

TEST(ScheduleStateLabel, StatusTextAndColour) {
  Schedule s;
  s.id = 2;
  s.description = u"Exams";
  EXPECT_EQ(ScheduleEntryText(s, 0), u"2 - Exams");
  Schedule standard = MakeDefaultSchedule();
  // The entry text is the id, a dash and the display name; the default schedule has id 1.
  EXPECT_EQ(ScheduleEntryText(standard, 1), u"1 - " + ScheduleDisplayName(standard, 1));

  s.status = Active;
  // Active and Inactive are shown green and grey whatever the date.
  EXPECT_EQ(ScheduleState(s, {2026, 1, 1}, 0).text, u"[ Active ]");
  EXPECT_EQ(ScheduleState(s, {2026, 1, 1}, 0).colour, u"#4ade80");
  s.status = Inactive;
  EXPECT_EQ(ScheduleState(s, {2026, 1, 1}, 0).colour, u"#a0a0b8");

  s.status = Period;
  s.startDate = {2025, 9, 1};
  s.endDate = {2026, 6, 30};
  struct Case {
    Date today;
    bool green;
  };
  // Both period bounds count as inside: the first and last days are green, the day before and the
  // day after grey.
  for (const Case c : {Case{{2026, 6, 30}, true}, Case{{2026, 7, 1}, false},
                       Case{{2025, 9, 1}, true}, Case{{2025, 8, 31}, false}}) {
    const ScheduleStateView view = ScheduleState(s, c.today, 0);
    EXPECT_EQ(view.text, u"[ Period 2025-09-01 -> 2026-06-30 ]");
    EXPECT_EQ(view.colour, c.green ? u"#4ade80" : u"#a0a0b8") << U8(DateText(c.today));
  }
  // An all-zero end date leaves the period open, so any day from the start on is green, while the
  // text still shows the zeros.
  s.endDate = {0, 0, 0};  // open end: green from the start on
  EXPECT_EQ(ScheduleState(s, {2040, 1, 1}, 0).colour, u"#4ade80");
  EXPECT_EQ(ScheduleState(s, {2040, 1, 1}, 0).text, u"[ Period 2025-09-01 -> 0000-00-00 ]");
  // A status outside the known ones gets no colour.
  s.status = 7;
  EXPECT_EQ(ScheduleState(s, {2040, 1, 1}, 0).colour, u"");
}

// Units start at the largest non-zero one and every smaller unit follows, even at zero; negative
// counts show as 0s, and languages 0, 1 and 2 choose the leading word.
TEST(Countdown, LargestUnitFirstInTheLanguage) {
  const struct {
    int64_t seconds;
    int32_t language;
    std::u16string text;
  } cases[] = {
      {90061, 0, u"in 1d 1h 1m 1s"},
      {3600, 0, u"in 1h 0m 0s"},
      {59, 0, u"in 59s"},
      {60, 0, u"in 1m 0s"},
      {0, 0, u"in 0s"},
      {-5, 0, u"in 0s"},
      {59, 1, u"dans 59s"},
      {86400, 2, u"en 1d 0h 0m 0s"},
  };
  for (const auto& c : cases) EXPECT_EQ(CountdownText(c.seconds, c.language), c.text) << c.seconds;
}

}  // namespace
}  // namespace tk
