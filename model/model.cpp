/*
 * Searches device and schedule lists front to back and returns pointers into the caller's vector,
 * which hold only until that vector is resized. Keeps schedule 1 present, picks the next schedule
 * id, and turns stored numbers into whole seconds and catalog names. Event lists are filtered or
 * sorted as copies, never reordered in place.
 */
#include "model/model.h"

#include <algorithm>
#include <tuple>

#include "catalog/catalog.h"

namespace tk {

const Device* FindDevice(const std::vector<Device>& devices, const std::u16string& id) {
  for (const Device& d : devices) {
    // A linear scan, so with duplicate ids the earliest device wins.
    if (d.id == id) return &d;
  }
  return nullptr;
}

Device* FindDevice(std::vector<Device>& devices, const std::u16string& id) {
  for (Device& d : devices) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

Schedule MakeDefaultSchedule() {
  Schedule s;
  s.id = kDefaultScheduleId;
  s.status = Active;
  return s;
}

void EnsureDefaultSchedule(std::vector<Schedule>& schedules) {
  const bool present = std::any_of(schedules.begin(), schedules.end(),
                                   [](const Schedule& s) { return s.id == kDefaultScheduleId; });
  // Inserting at the front moves every existing schedule one position later, so positions taken
  // before the call no longer hold.
  if (!present) schedules.insert(schedules.begin(), MakeDefaultSchedule());
}

int32_t NextScheduleId(const std::vector<Schedule>& schedules) {
  // Starting from 0 means ids of 0 or below never lower the result: ids -3 and 0 give 1.
  int32_t largest = 0;
  for (const Schedule& s : schedules) largest = std::max(largest, s.id);
  // A hand-edited id of INT32_MAX must not overflow; the caller then gets a duplicate-free
  // fallback of the largest value, which the editor rejects as taken.
  return largest == INT32_MAX ? INT32_MAX : largest + 1;
}

int32_t DurationSeconds(int32_t durationMs) {
  // 64-bit so INT32_MAX ms does not overflow on the way.
  const int64_t seconds = (int64_t{durationMs} + 999) / 1000;
  // Durations of 0 or less divide to 0 or below (0 ms gives 0, -5000 ms gives -4) and are raised
  // to 1.
  return seconds < 1 ? 1 : static_cast<int32_t>(seconds);
}

int32_t DurationSeconds(const BellEvent& event) { return DurationSeconds(event.durationMs); }

std::u16string DeviceTypeName(int32_t type, int32_t language) {
  switch (type) {
    case Generic:
      return catalogText(MessageKey::TypeGeneric, language);
    case SymcodBridgeIp:
      return catalogText(MessageKey::TypeSymcodBridgeIp, language);
    case WaveshareRelay:
      return catalogText(MessageKey::TypeWaveshareRelay, language);
    default:
      return u"?";
  }
}

std::u16string DeviceModeName(int32_t mode, int32_t language) {
  return catalogText(mode == Host ? MessageKey::ModeHost : MessageKey::ModeClient, language);
}

std::u16string ScheduleDisplayName(const Schedule& schedule, int32_t language) {
  // Only schedule 1 gets the catalog name; any other schedule with an empty description shows as
  // empty text.
  if (schedule.id == kDefaultScheduleId && schedule.description.empty()) {
    return catalogText(MessageKey::DefaultSchedule, language);
  }
  return schedule.description;
}

Schedule* FindSchedule(std::vector<Schedule>& schedules, int32_t id) {
  auto it = std::find_if(schedules.begin(), schedules.end(),
                         [id](const Schedule& s) { return s.id == id; });
  return it == schedules.end() ? nullptr : &*it;
}

const Schedule* FindSchedule(const std::vector<Schedule>& schedules, int32_t id) {
  auto it = std::find_if(schedules.begin(), schedules.end(),
                         [id](const Schedule& s) { return s.id == id; });
  return it == schedules.end() ? nullptr : &*it;
}

std::vector<BellEvent> EventsOfDay(const Schedule& schedule, int32_t day) {
  std::vector<BellEvent> out;
  for (const BellEvent& e : schedule.events) {
    if (e.day == day) out.push_back(e);
  }
  return out;
}

std::vector<BellEvent> SortedByTime(std::vector<BellEvent> events) {
  // The vector arrives by value, so the caller's order is untouched, and stable_sort keeps events
  // of equal time in list order.
  std::stable_sort(events.begin(), events.end(), [](const BellEvent& a, const BellEvent& b) {
    return std::tie(a.hour, a.minute, a.second) < std::tie(b.hour, b.minute, b.second);
  });
  return events;
}

}  // namespace tk
