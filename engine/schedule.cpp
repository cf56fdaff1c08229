/*
 * Answers which schedules apply on a date, which bells ring on it, and when the next bell comes.
 * IsInForce and HasValidTime filter schedules and events, and each search applies both before
 * matching weekday and time. EventTicksOn places an event's time of day on a given date as a tick
 * count, so candidates compare as plain integers.
 */
#include "engine/schedule.h"

namespace tk {
namespace {

// A zero field marks the date as unset, so it bounds nothing.
bool IsComplete(const Date& d) { return d.year > 0 && d.month > 0 && d.day > 0; }

}  // namespace

bool IsInForce(const Schedule& schedule, const LocalDateTime& today) {
  if (schedule.status == Inactive) return false;
  if (schedule.status == Active) return true;
  const int64_t date = DateKey(today);
  const Date& start = schedule.startDate;
  const Date& end = schedule.endDate;
  // Both bounds are inclusive: a date equal to the start or end is in force.
  if (IsComplete(start) && date < DateKey(start.year, start.month, start.day)) return false;
  if (IsComplete(end)) return date <= DateKey(end.year, end.month, end.day);
  return true;
}

bool HasValidTime(const BellEvent& event) {
  return event.hour >= 0 && event.hour <= 23 && event.minute >= 0 && event.minute <= 59 &&
         event.second >= 0 && event.second <= 59;
}

std::vector<BellEvent> RingingEvents(const std::vector<Schedule>& schedules,
                                     const LocalDateTime& date) {
  std::vector<BellEvent> out;
  for (const Schedule& schedule : schedules) {
    if (!IsInForce(schedule, date)) continue;
    for (const BellEvent& event : schedule.events) {
      if (event.enabled && event.day == date.dayOfWeek && HasValidTime(event)) {
        out.push_back(event);
      }
    }
  }
  return out;
}

int64_t EventTicksOn(const LocalDateTime& date, const BellEvent& event) {
  LocalDateTime t = date;
  t.hour = event.hour;
  t.minute = event.minute;
  t.second = event.second;
  t.milliseconds = 0;
  return ToTicks(t);
}

NextBell FindNextBell(const std::vector<Schedule>& schedules, const LocalDateTime& now) {
  NextBell best;
  int64_t bestTicks = 0;
  const int64_t n = ToTicks(now);
  for (const Schedule& schedule : schedules) {
    if (!IsInForce(schedule, now)) continue;
    for (const BellEvent& event : schedule.events) {
      if (!event.enabled || !HasValidTime(event)) continue;
      // Eight days, not seven: an event on today's weekday whose time has passed is found on that
      // weekday next week (i = 7).
      for (int i = 0; i < 8; ++i) {
        const LocalDateTime day = FromTicks(n + i * kTicksPerDay);
        if (day.dayOfWeek != event.day) continue;
        const int64_t t = EventTicksOn(day, event);
        // Strict, so an event at exactly `now` is never the next bell.
        if (t <= n) continue;
        // Strict `<` keeps the earlier schedule and event on a tie.
        if (!best.found || t < bestTicks) {
          best.found = true;
          best.event = event;
          best.when = FromTicks(t);
          bestTicks = t;
        }
        // Later days with this weekday only give later times.
        break;
      }
    }
  }
  return best;
}

NextBell FindNextBell(const std::vector<Schedule>& schedules, const Clock& clock) {
  return FindNextBell(schedules, clock.LocalNow());
}

}  // namespace tk
