/*
 * Maps the rows of a day table, which are sorted by time, back to positions in the schedule's
 * unsorted event list, and formats cell texts, the state label and the countdown. Each row lookup
 * rebuilds the day's order, so a row names the same event only while the list is unchanged between
 * showing and acting. Numbers are formatted as narrow text with snprintf and then widened to
 * UTF-16.
 */
#include "model/schedule_view.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "catalog/catalog.h"
#include "catalog/format.h"
#include "model/text.h"

namespace tk {
namespace {

std::u16string Printed(const char* format, auto... values) {
  char text[64];
  // Output beyond 63 bytes is cut off by snprintf.
  std::snprintf(text, sizeof text, format, values...);
  return Utf8ToUtf16(text);
}

int32_t DateNumber(const Date& d) {
  // 2025-09-01 becomes 20250901, so comparing numbers compares dates while month and day stay
  // below 100.
  return d.year * 10000 + d.month * 100 + d.day;
}

bool IsOpen(const Date& d) {
  // One field at 0 or below opens that side, whatever the other two hold.
  return d.year <= 0 || d.month <= 0 || d.day <= 0;
}

constexpr char16_t kGreen[] = u"#4ade80";
constexpr char16_t kGrey[] = u"#a0a0b8";

}  // namespace

std::vector<int> DayOrder(const std::vector<BellEvent>& events, int32_t day) {
  std::vector<int> order;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].day == day) order.push_back(static_cast<int>(i));
  }
  // Positions are gathered in list order first, so same-time events stay in it: day-1 events at
  // 08:00, 07:00, 08:00 in positions 0, 2, 3 come out as 2, 0, 3.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const BellEvent& x = events[static_cast<size_t>(a)];
    const BellEvent& y = events[static_cast<size_t>(b)];
    return std::tie(x.hour, x.minute, x.second) < std::tie(y.hour, y.minute, y.second);
  });
  return order;
}

int EventIndexForRow(const std::vector<BellEvent>& events, int32_t day, int row) {
  const std::vector<int> order = DayOrder(events, day);
  if (row < 0 || static_cast<size_t>(row) >= order.size()) return -1;
  return order[static_cast<size_t>(row)];
}

std::vector<int> EventIndexesForRows(const std::vector<BellEvent>& events, int32_t day,
                                     const std::vector<int>& rows) {
  const std::vector<int> order = DayOrder(events, day);
  std::vector<int> indexes;
  for (const int row : rows) {
    if (row >= 0 && static_cast<size_t>(row) < order.size()) {
      indexes.push_back(order[static_cast<size_t>(row)]);
    }
  }
  // Sorting brings repeated positions together for unique: rows 0, 2, 0 over order 2, 0, 3 give 2,
  // 3, 2, then 3, 2, 2, then 3, 2.
  std::sort(indexes.begin(), indexes.end(), std::greater<>());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

void RemoveEvents(std::vector<BellEvent>& events, std::vector<int> indexes) {
  // Erasing from the highest position down leaves lower positions on the same events; out-of-range
  // positions are skipped, and a repeated index is not collapsed, so it erases whichever event
  // moved into that slot.
  std::sort(indexes.begin(), indexes.end(), std::greater<>());
  for (const int i : indexes) {
    if (i >= 0 && static_cast<size_t>(i) < events.size()) events.erase(events.begin() + i);
  }
}

std::u16string TimeText(const BellEvent& event) {
  return Printed("%02d:%02d:%02d", event.hour, event.minute, event.second);
}

std::u16string DeviceLabel(const std::vector<Device>& devices, const BellEvent& event) {
  if (const Device* device = FindDevice(devices, event.deviceId)) {
    return device->id + u" - " + device->description;
  }
  // A deviceId matching no device, an empty one included, gets the "(?) " mark.
  return u"(?) " + event.deviceId;
}

std::u16string DeviceCellText(const std::vector<Device>& devices, const BellEvent& event) {
  std::u16string label = DeviceLabel(devices, event);
  return event.enabled ? label : u"[DISABLED] " + label;
}

std::u16string DurationCellText(const BellEvent& event) {
  // Rounded up by DurationSeconds: 2500 ms shows as "3 s", 0 ms as "1 s".
  return Printed("%d s", DurationSeconds(event));
}

std::u16string ScheduleEntryText(const Schedule& schedule, int32_t language) {
  return Printed("%d", schedule.id) + u" - " + ScheduleDisplayName(schedule, language);
}

std::u16string DateText(const Date& date) {
  return Printed("%04d-%02d-%02d", date.year, date.month, date.day);
}

bool PeriodCovers(const Schedule& schedule, const Date& today) {
  const int32_t t = DateNumber(today);
  // Both ends are inclusive: with end 2025-09-30, today 2025-09-30 gives 20250930 <= 20250930 and
  // is covered.
  return (IsOpen(schedule.startDate) || t >= DateNumber(schedule.startDate)) &&
         (IsOpen(schedule.endDate) || t <= DateNumber(schedule.endDate));
}

ScheduleStateView ScheduleState(const Schedule& schedule, const Date& today, int32_t language) {
  std::u16string text;
  std::u16string colour;
  // Active is green and Inactive grey whatever the dates; only Period looks at today. An unknown
  // status leaves both strings empty, so the label is the bare brackets.
  switch (schedule.status) {
    case Active:
      text = catalogText(MessageKey::StatusActive, language);
      colour = kGreen;
      break;
    case Inactive:
      text = catalogText(MessageKey::StatusInactive, language);
      colour = kGrey;
      break;
    case Period:
      text = SubstituteArgs(catalogText(MessageKey::PeriodRange, language),
                            {DateText(schedule.startDate), DateText(schedule.endDate)});
      colour = PeriodCovers(schedule, today) ? kGreen : kGrey;
      break;
    default:
      break;
  }
  return {u"[ " + text + u" ]", colour};
}

std::u16string CountdownText(int64_t seconds, int32_t language) {
  // Only languages 1 and 2 get their own word; every other value falls back to "in".
  const char* word = language == 1 ? "dans" : language == 2 ? "en" : "in";
  const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds);
  // 90061 s splits into 1 day, then 3661 s as 1 h, then 61 s as 1 m and 1 s.
  const long long days = s / 86400, hours = s % 86400 / 3600, minutes = s % 3600 / 60,
                  secs = s % 60;
  // The largest non-zero unit picks the format, and smaller units still print when zero: 3600 s
  // gives "in 1h 0m 0s".
  if (days >= 1) return Printed("%s %lldd %lldh %lldm %llds", word, days, hours, minutes, secs);
  if (hours >= 1) return Printed("%s %lldh %lldm %llds", word, hours, minutes, secs);
  if (minutes >= 1) return Printed("%s %lldm %llds", word, minutes, secs);
  return Printed("%s %llds", word, secs);
}

}  // namespace tk
