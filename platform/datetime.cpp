/*
 * Converts calendar fields to and from 100-ns ticks through a day count, using day-from-civil and
 * civil-from-day formulas built on years that begin in March. FloorDiv keeps both correct for
 * negative counts, and out-of-range fields are folded into the count instead of rejected.
 */
#include "platform/datetime.h"

namespace tk {
namespace {

// Floor division, so that dates before the epoch map to the right day.
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // -1 / 7 truncates to 0 with remainder -1; the signs differ, so the result is -1.
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Days from 0000-03-01 style civil algorithm (H. Hinnant), rebased to 1601-01-01.
constexpr int64_t DaysFromCivilUnix(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719468 makes 1970-01-01 day 0: 1970-03-01 sums to 719527 and comes out as 59.
  return era * 146097 + doe - 719468;
}

constexpr int64_t kEpochUnixDays = DaysFromCivilUnix(1601, 1, 1);

}  // namespace

int64_t DaysFromCivil(int32_t year, int32_t month, int32_t day) {
  // Months outside 1..12 carry into the year so that arithmetic on raw fields stays defined.
  int64_t y = year;
  int64_t m = month - 1;
  y += FloorDiv(m, 12);
  // Month 13 becomes January of the next year and month 0 December of the previous one; day counts
  // from the first, so day 0 is the previous month's last day.
  m = m - FloorDiv(m, 12) * 12 + 1;
  return DaysFromCivilUnix(y, m, 1) + (int64_t{day} - 1) - kEpochUnixDays;
}

int64_t ToTicks(const LocalDateTime& t) {
  const int64_t days = DaysFromCivil(t.year, t.month, t.day);
  const int64_t seconds = days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
  return seconds * kTicksPerSecond + int64_t{t.milliseconds} * kTicksPerMillisecond;
}

LocalDateTime FromTicks(int64_t ticks) {
  const int64_t days = FloorDiv(ticks, kTicksPerDay);
  // Floor division keeps rest in 0..kTicksPerDay - 1 for negative ticks too, so no time field
  // comes out negative.
  int64_t rest = ticks - days * kTicksPerDay;

  // Civil-from-days (H. Hinnant), on days since 1970-01-01.
  const int64_t z = days + kEpochUnixDays + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);

  LocalDateTime out;
  out.year = static_cast<int32_t>(y);
  out.month = static_cast<int32_t>(m);
  out.day = static_cast<int32_t>(d);
  // 1601-01-01 was a Monday.
  out.dayOfWeek = static_cast<int32_t>(((days % 7) + 7 + 1) % 7);
  out.hour = static_cast<int32_t>(rest / (3600 * kTicksPerSecond));
  rest %= 3600 * kTicksPerSecond;
  out.minute = static_cast<int32_t>(rest / (60 * kTicksPerSecond));
  rest %= 60 * kTicksPerSecond;
  out.second = static_cast<int32_t>(rest / kTicksPerSecond);
  rest %= kTicksPerSecond;
  out.milliseconds = static_cast<int32_t>(rest / kTicksPerMillisecond);
  return out;
}

LocalDateTime MakeLocalDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                int32_t minute, int32_t second, int32_t milliseconds) {
  // The 0 fills dayOfWeek; the round trip normalises the fields, so 2025-01-32 returns as
  // 2025-02-01 with its weekday set.
  LocalDateTime t{year, month, 0, day, hour, minute, second, milliseconds};
  return FromTicks(ToTicks(t));
}

}  // namespace tk
