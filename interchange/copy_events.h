// Copying bell events inside the configuration: one weekday onto other weekdays (of the same or
// another schedule), or every event of one schedule onto another. Events have no identity of
// their own, so a copy is a plain value copy; a schedule's name, status and dates never move.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

namespace tk {

// The events of `schedule` on weekday `day`, in list order: what a day copy carries.
std::vector<BellEvent> CollectDayEvents(const Schedule& schedule, int32_t day);

// Replaces the events of `destination` on each of `days` by copies of `collected` with that day:
// the events of other days first, in their order, then the copies, day by day in ascending
// order, each in collected order.
void ReplaceDays(Schedule& destination, const std::vector<BellEvent>& collected,
                 std::vector<int32_t> days);

// Whether a destination day may be chosen: not the source day itself within one schedule.
inline bool DayCopyAllowed(int32_t sourceScheduleId, int32_t sourceDay,
                           int32_t destinationScheduleId, int32_t destinationDay) {
  return sourceScheduleId != destinationScheduleId || sourceDay != destinationDay;
}

// Makes the events of `destination` a copy of those of `source` (all days, same order); returns
// how many were copied.
size_t CopyScheduleEvents(const Schedule& source, Schedule& destination);

}  // namespace tk
