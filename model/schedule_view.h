// How a schedule is shown to the operator: the order of a day's events, the texts of their
// cells, the schedule's state and the next-bell countdown. The Schedule page shows exactly these,
// and the rules live here so they hold without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"

namespace tk {

// ---- A day's events ----------------------------------------------------------------------------

// Positions in `events` of the events of weekday `day`, ordered by time of day. Events at the
// same time keep their list order, so computing the order again maps a row back to the same
// event.
std::vector<int> DayOrder(const std::vector<BellEvent>& events, int32_t day);

// The position in `events` of row `row` of the day's table, or -1 when there is no such row.
int EventIndexForRow(const std::vector<BellEvent>& events, int32_t day, int row);

// The positions in `events` of the given rows of the day's table, rows without an event left
// out, each once, highest position first: the order in which removing them keeps the remaining
// positions valid.
std::vector<int> EventIndexesForRows(const std::vector<BellEvent>& events, int32_t day,
                                     const std::vector<int>& rows);

// Removes the events at `indexes` (any order, each once) from `events`.
void RemoveEvents(std::vector<BellEvent>& events, std::vector<int> indexes);

// ---- Cell texts of a day table -----------------------------------------------------------------

// "07:05:09".
std::u16string TimeText(const BellEvent& event);
// "D1 - Hall" for a configured device, "(?) D1" for one that is not.
std::u16string DeviceLabel(const std::vector<Device>& devices, const BellEvent& event);
// The device label, after "[DISABLED] " for an event that does not ring.
std::u16string DeviceCellText(const std::vector<Device>& devices, const BellEvent& event);
// Whole seconds with " s": "2 s".
std::u16string DurationCellText(const BellEvent& event);

// ---- Schedules ---------------------------------------------------------------------------------

// "5 - Exams": the entry of a schedule in a schedule list.
std::u16string ScheduleEntryText(const Schedule& schedule, int32_t language);

// "2025-09-01": four-digit year, two-digit month and day.
std::u16string DateText(const Date& date);

// Whether `today` lies in the schedule's period. An end (or start) with any part at 0 or below is
// open on that side.
bool PeriodCovers(const Schedule& schedule, const Date& today);

// The state label of a schedule: its text inside "[ " and " ]" and the colour to show it in
// (green while it can ring today, grey otherwise). An unknown status gives no text and no
// colour.
struct ScheduleStateView {
  std::u16string text;
  std::u16string colour;  // "#4ade80", "#a0a0b8" or empty
};
ScheduleStateView ScheduleState(const Schedule& schedule, const Date& today, int32_t language);

// ---- Next bell ---------------------------------------------------------------------------------

// The countdown to the next bell, "in 1d 1h 1m 1s" down to "in 59s"; the word follows the
// language (in, dans, en). Negative seconds count as 0.
std::u16string CountdownText(int64_t seconds, int32_t language);

}  // namespace tk
