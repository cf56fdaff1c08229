/*
 * Edits only a Schedule's events vector. CollectDayEvents picks one day's events; ReplaceDays
 * rebuilds the list without the target days and appends the collected events once per target day;
 * CopyScheduleEvents replaces the whole list.
 */
#include "interchange/copy_events.h"

#include <algorithm>

namespace tk {

std::vector<BellEvent> CollectDayEvents(const Schedule& schedule, int32_t day) {
  return EventsOfDay(schedule, day);
}

void ReplaceDays(Schedule& destination, const std::vector<BellEvent>& collected,
                 std::vector<int32_t> days) {
  // Sorted and deduplicated so binary_search can test membership and a day named twice gets one
  // set of copies.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  std::vector<BellEvent> rebuilt;
  for (const BellEvent& event : destination.events) {
    if (!std::binary_search(days.begin(), days.end(), event.day)) rebuilt.push_back(event);
  }
  for (const int32_t day : days) {
    for (BellEvent copy : collected) {
      copy.day = day;
      rebuilt.push_back(std::move(copy));
    }
  }
  // collected is only read before this assignment, so it may come from destination's own events.
  destination.events = std::move(rebuilt);
}

size_t CopyScheduleEvents(const Schedule& source, Schedule& destination) {
  // Through a copy: source and destination may be one schedule.
  std::vector<BellEvent> events = source.events;
  destination.events = std::move(events);
  return destination.events.size();
}

}  // namespace tk
