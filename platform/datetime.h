// Local wall-clock date-times and their arithmetic.
//
// A local date-time is treated as a plain calendar value: it is turned into a count of 100-ns
// units since 1601-01-01 00:00:00 (the epoch of Windows file times, so stored values keep their
// meaning on every platform) and back. Adding a day adds kTicksPerDay; daylight-saving changes
// and time zones play no part. Pure code, no OS calls.
#pragma once

#include <cstdint>

namespace tk {

struct LocalDateTime {
  int32_t year = 1601;
  int32_t month = 1;      // 1..12
  int32_t dayOfWeek = 1;  // 0 Sunday .. 6 Saturday
  int32_t day = 1;        // 1..31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t milliseconds = 0;

  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

inline constexpr int64_t kTicksPerMillisecond = 10'000;
inline constexpr int64_t kTicksPerSecond = 10'000'000;
inline constexpr int64_t kTicksPerDay = 864'000'000'000;

// Days since 1601-01-01 of a proleptic Gregorian date (may be negative before the epoch).
int64_t DaysFromCivil(int32_t year, int32_t month, int32_t day);

// Calendar value to 100-ns count. dayOfWeek is ignored; fields are taken as given, so
// out-of-range values carry over arithmetically (hour 25 is the next day's 01:00).
int64_t ToTicks(const LocalDateTime& t);

// 100-ns count to calendar value, day of week included; sub-millisecond units are dropped.
LocalDateTime FromTicks(int64_t ticks);

// Builds a date-time from calendar fields and fills in its day of week.
LocalDateTime MakeLocalDateTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0,
                                int32_t minute = 0, int32_t second = 0, int32_t milliseconds = 0);

// year * 10000 + month * 100 + day: the form in which dates are compared.
inline int64_t DateKey(int32_t year, int32_t month, int32_t day) {
  return int64_t{year} * 10000 + int64_t{month} * 100 + day;
}
inline int64_t DateKey(const LocalDateTime& t) { return DateKey(t.year, t.month, t.day); }

}  // namespace tk
