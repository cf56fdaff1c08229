// The configuration model: devices, weekly schedules and their timed bell events, as plain
// copyable values, and the few operations on them that several subsystems share.
//
// Texts are UTF-16 and compare code unit by code unit: case-sensitive, no trimming, no
// normalisation. Lists keep the operator's order; every search by id takes the first match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tk {

enum DeviceType : int32_t { Generic = 0, SymcodBridgeIp = 1, WaveshareRelay = 2 };
enum DeviceMode : int32_t { Client = 0, Host = 1 };
enum ScheduleStatus : int32_t { Active = 0, Inactive = 1, Period = 2 };

// Stored enumeration values are kept as read (a hand-edited file may hold any number); the
// code that acts on them decides how an unknown value behaves.
struct Device {
  std::u16string id;
  std::u16string description;
  int32_t type = Generic;
  int32_t mode = Client;
  std::u16string ip;   // Client mode: dotted IPv4. Host mode: empty.
  uint16_t port = 0;   // Client: the device's port. Host: the local listening port.
  std::u16string command;  // Generic only: hex bytes such as "FF:01:02".

  friend bool operator==(const Device&, const Device&) = default;
};

struct BellEvent {
  int32_t day = 0;  // 0 Sunday .. 6 Saturday
  int32_t hour = 12;
  int32_t minute = 0;
  int32_t second = 0;
  std::u16string description;
  std::u16string deviceId;
  int32_t durationMs = 3000;
  int32_t bellNumber = 1;
  bool enabled = true;

  friend bool operator==(const BellEvent&, const BellEvent&) = default;
};

struct Date {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

struct Schedule {
  int32_t id = 0;
  std::u16string description;
  int32_t status = Active;
  Date startDate;
  Date endDate;
  std::vector<BellEvent> events;  // insertion order, never sorted in place

  friend bool operator==(const Schedule&, const Schedule&) = default;
};

struct AppConfig {
  int32_t language = 0;
  std::vector<Device> devices;
  std::vector<Schedule> schedules;

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

inline constexpr int32_t kDefaultScheduleId = 1;

// The first device whose id equals `id` exactly, or null.
const Device* FindDevice(const std::vector<Device>& devices, const std::u16string& id);
Device* FindDevice(std::vector<Device>& devices, const std::u16string& id);

// The schedule with `id`, or null.
Schedule* FindSchedule(std::vector<Schedule>& schedules, int32_t id);
const Schedule* FindSchedule(const std::vector<Schedule>& schedules, int32_t id);

// Schedule 1: empty description, Active, no dates, no events.
Schedule MakeDefaultSchedule();

// Inserts the default schedule at the front when no schedule has id 1.
void EnsureDefaultSchedule(std::vector<Schedule>& schedules);

// 1 + the largest id, ids below 1 counting as 0.
int32_t NextScheduleId(const std::vector<Schedule>& schedules);

// Whole seconds of a ring, a started second counting in full; never less than 1.
int32_t DurationSeconds(const BellEvent& event);
int32_t DurationSeconds(int32_t durationMs);

// Display names in `language`; "?" for a type outside 0..2. Every mode other than Host is Client.
std::u16string DeviceTypeName(int32_t type, int32_t language);
std::u16string DeviceModeName(int32_t mode, int32_t language);

// The schedule's description, or "Default schedule" (in `language`) for schedule 1 when empty.
std::u16string ScheduleDisplayName(const Schedule& schedule, int32_t language);

// The events of `schedule` on weekday `day`, in list order.
std::vector<BellEvent> EventsOfDay(const Schedule& schedule, int32_t day);

// A copy of `events` sorted by hour, minute, second for display.
std::vector<BellEvent> SortedByTime(std::vector<BellEvent> events);

}  // namespace tk
