// Which schedules are in force on a date, which events can ring on a weekday, and when the next
// bell rings. Pure functions of the schedule list and a clock reading.
#pragma once

#include <vector>

#include "model/model.h"
#include "platform/datetime.h"
#include "platform/platform.h"

namespace tk {

// Active: always; Inactive: never; Period: between its complete dates, both inclusive (an
// incomplete date does not bound the period). Only the date fields of `today` are read.
bool IsInForce(const Schedule& schedule, const LocalDateTime& today);

// Whether an event's time of day is a real one (0..23, 0..59, 0..59). Only a hand-edited file
// can hold anything else; such an event never rings and is never the next bell.
bool HasValidTime(const BellEvent& event);

// The enabled events of the schedules in force on `date` whose weekday is the date's, in
// schedule order then list order. Equal events of different schedules are all listed.
std::vector<BellEvent> RingingEvents(const std::vector<Schedule>& schedules,
                                     const LocalDateTime& date);

// The local instant at which `event` rings on the calendar date of `date`, as a 100-ns count.
int64_t EventTicksOn(const LocalDateTime& date, const BellEvent& event);

struct NextBell {
  bool found = false;
  BellEvent event;     // a copy of the winning event
  LocalDateTime when;  // its ring time, milliseconds 0
};

// The first bell strictly after `now`, searching today and the seven following days. Which
// schedules count is judged once, on today's date. Among bells at the same instant the one met
// first (earlier schedule, then earlier event) wins. The device is not looked up.
NextBell FindNextBell(const std::vector<Schedule>& schedules, const LocalDateTime& now);
NextBell FindNextBell(const std::vector<Schedule>& schedules, const Clock& clock);

}  // namespace tk
