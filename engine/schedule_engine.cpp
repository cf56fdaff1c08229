#include "engine/schedule_engine.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>
#include <unordered_set>

#include "catalog/catalog.h"
#include "catalog/format.h"
#include "devices/sender.h"
#include "model/text.h"
#include "platform/net.h"

namespace tk {
namespace {

// The identity of one ring within a tick: the same bell at the same second, whatever schedule
// it comes from.
using RingKey = std::tuple<int32_t, int32_t, int32_t, int32_t, std::u16string, int32_t>;

// A backward step up to this size keeps the last tick (the hour repeated when daylight saving
// ends, with a margin for a clock that was also a little off); a larger one re-anchors it.
constexpr int64_t kLargestHeldBackStepTicks = 90 * 60 * kTicksPerSecond;

std::u16string DateTimeText(const LocalDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return Utf8ToUtf16(text);
}

}  // namespace

ScheduleEngine::ScheduleEngine(const Clock& clock)
    : clock_(clock),
      relay_(std::make_shared<LogRelay>()),
      listeners_(std::make_shared<HostListeners>()) {}

ScheduleEngine::~ScheduleEngine() {
  if (started_) {
    Stop();
  } else {
    // Tests started on an engine that never ran must not report into a destroyed caller either.
    relay_->Close();
  }
}

void ScheduleEngine::Log(std::u16string_view line) {
  relay_->Write(line);
}

SenderLinks ScheduleEngine::Links() const {
  return SenderLinks{relay_, listeners_};
}

bool ScheduleEngine::Start(LogSink sink) {
  relay_->SetSink(std::move(sink));
  if (started_) return true;
  if (!netStarted_) {
    if (!net::NetStartup()) {
      Log(u"ScheduleEngine: Winsock startup failed.");
      return false;
    }
    netStarted_ = true;
  }
  // A save killed before its rename leaves a temporary file; nothing else would ever remove it.
  RemoveStaleTemporaryFiles(DataFolder());
  LoadIntoEngine();
  started_ = true;
  RefreshListeners();
  lastTick_ = clock_.LocalNow();
  return true;
}

void ScheduleEngine::Stop() {
  listeners_->CloseAll();
  // Jobs still running keep the old relay and find it closed; later tests get a fresh one.
  relay_->Close();
  relay_ = std::make_shared<LogRelay>();
  if (netStarted_) {
    net::NetCleanup();
    netStarted_ = false;
  }
  started_ = false;
}

bool ScheduleEngine::WaitForDeliveries(int timeoutMs) {
  return relay_->WaitForJobs(timeoutMs);
}

void ScheduleEngine::LoadIntoEngine() {
  // The stamp is taken before reading, so a write that lands during the load is seen as a change
  // at the next check instead of being mistaken for the version just read.
  watch_.Remember();
  int32_t language = 0;  // the file's language is the interface's business, not the engine's
  LoadConfig(devices_, schedules_, language);
  ForgetNextDue();
  ReleaseFreedMemory();
}

void ScheduleEngine::Tick() {
  if (!started_) return;
  listeners_->Poll(*relay_);
  if (watch_.CheckChanged(clock_)) {
    Log(u"Configuration changed externally, reloading.");
    int32_t language = 0;
    LoadConfig(devices_, schedules_, language);
    ForgetNextDue();
    ReleaseFreedMemory();
    RefreshListeners();
  }
  const LocalDateTime now = clock_.LocalNow();
  const int64_t lastTicks = ToTicks(lastTick_);
  if (lastTicks - ToTicks(now) > kLargestHeldBackStepTicks) {
    // Far more than a daylight-saving hour: a clock that ran ahead (a wrong hardware clock at
    // boot) and was then corrected. Holding the last tick would keep every bell silent for the
    // whole offset, hours or days, so scheduling starts afresh from the corrected time.
    Log(FormatMessage(u"Clock set back from %s to %s; scheduling continues from the new time.",
                      {DateTimeText(lastTick_), DateTimeText(now)}));
    lastTick_ = now;
    return;
  }
  // Nothing lies in the window before the next due instant, so most ticks look at no event.
  if (localRinging_) {
    const std::optional<int64_t> due = NextDueTime();
    if (due && *due <= ToTicks(now)) FireDue(lastTicks, now);
  }
  // A clock set back a little leaves the last tick where it was: nothing rings until the clock
  // passes it again, so no bell rings twice for the same clock time (the hour repeated when
  // daylight saving ends included).
  if (ToTicks(now) > lastTicks) lastTick_ = now;
}

void ScheduleEngine::FireDue(int64_t lastTicks, const LocalDateTime& now) {
  const int64_t nowTicks = ToTicks(now);
  // Clock set back (or standing still): nothing can lie in the window.
  if (nowTicks <= lastTicks) return;

  std::set<RingKey> seen;
  std::vector<std::pair<std::u16string, std::vector<BellEvent>>> groups;
  for (const Schedule& schedule : schedules_) {
    if (!IsInForce(schedule, now)) continue;
    for (const BellEvent& event : schedule.events) {
      if (!event.enabled || event.day != now.dayOfWeek || !HasValidTime(event)) continue;
      const int64_t t = EventTicksOn(now, event);
      if (t <= lastTicks || t > nowTicks) continue;
      if (!seen.emplace(event.day, event.hour, event.minute, event.second, event.deviceId,
                        event.bellNumber)
               .second) {
        continue;
      }
      auto group = std::find_if(groups.begin(), groups.end(),
                                [&](const auto& g) { return g.first == event.deviceId; });
      if (group == groups.end()) {
        groups.emplace_back(event.deviceId, std::vector<BellEvent>{});
        group = std::prev(groups.end());
      }
      group->second.push_back(event);
    }
  }
  for (auto& [deviceId, events] : groups) {
    std::stable_sort(events.begin(), events.end(), [](const BellEvent& a, const BellEvent& b) {
      return a.bellNumber < b.bellNumber;
    });
    ScheduledRing(deviceId, std::move(events));
  }
}

void ScheduleEngine::ScheduledRing(const std::u16string& deviceId, std::vector<BellEvent> events) {
  const Device* device = FindDevice(devices_, deviceId);
  if (device == nullptr) {
    Log(FormatMessage(u"Scheduled event but device %s not found.", {deviceId}));
    return;
  }
  for (const BellEvent& event : events) {
    Log(FormatMessage(u"Scheduled ring: bell #%d on device %s for %d s",
                      {event.bellNumber, device->id, DurationSeconds(event)}));
  }
  RingScheduled(*device, std::move(events), Links());
}

bool ScheduleEngine::FireNextBell() {
  const NextBell next = QueryNextBell();
  if (!next.found) return false;
  const Device* device = FindDevice(devices_, next.event.deviceId);
  if (device == nullptr) return false;
  Log(FormatMessage(u"TEST NOW: bell #%d on device %s", {next.event.bellNumber, device->id}));
  RingOnce(*device, next.event, {}, Links());
  return true;
}

void ScheduleEngine::TestDevice(const Device& device, const BellEvent& event,
                                TestCompletion completion) {
  RingOnce(device, event, std::move(completion), Links());
}

NextBell ScheduleEngine::QueryNextBell() const {
  return FindNextBell(schedules_, clock_);
}

bool ScheduleEngine::ApplyAndSave(const std::vector<Device>& devices,
                                  const std::vector<Schedule>& schedules) {
  devices_ = devices;
  schedules_ = schedules;
  ForgetNextDue();
  FileStamp written;
  const bool saved = SaveConfig(currentLanguage(), devices_, schedules_, &written);
  if (saved) watch_.Remember(written);
  RefreshListeners();
  return saved;
}

void ScheduleEngine::CloseEveryListener() {
  for (const std::u16string& id : listeners_->Ids()) listeners_->StopListener(id, *relay_);
}

void ScheduleEngine::PauseLocalRinging() {
  if (localRinging_) {
    localRinging_ = false;
    Log(u"Local scheduling paused (service owns ringing).");
  }
  CloseEveryListener();
}

void ScheduleEngine::ResumeLocalRinging() {
  if (!localRinging_) {
    localRinging_ = true;
    lastTick_ = clock_.LocalNow();
    Log(u"Local scheduling resumed (console owns ringing).");
  }
  RefreshListeners();
}

void ScheduleEngine::RefreshListeners() {
  if (!started_) return;
  if (!localRinging_) {
    CloseEveryListener();
    return;
  }
  // With duplicate ids the first device decides, as in every lookup by id.
  std::vector<const Device*> hostDevices;
  std::unordered_set<std::u16string> visited;
  for (const Device& device : devices_) {
    if (!visited.insert(device.id).second) continue;
    if (device.mode == Host) hostDevices.push_back(&device);
  }
  // Close first, open afterwards: a port freed by one device (deleted, renamed, moved to another
  // port) is then free for the device that takes it over in the same refresh.
  for (const std::u16string& id : listeners_->Ids()) {
    auto it = std::find_if(hostDevices.begin(), hostDevices.end(),
                           [&](const Device* d) { return d->id == id; });
    if (it == hostDevices.end()) {
      listeners_->StopListener(id, *relay_);
    } else {
      listeners_->DropIfPortDiffers(id, (*it)->port);
    }
  }
  for (const Device* device : hostDevices) listeners_->EnsureListener(*device, *relay_);
}

std::optional<int64_t> ScheduleEngine::NextDueTime() const {
  if (!started_ || !localRinging_) return std::nullopt;
  const int64_t last = ToTicks(lastTick_);
  // Every instant after `last` was also after nextDueFrom_, so the earliest of those stays the
  // earliest as long as it lies after `last`; a last tick that went back needs a new search.
  const bool holds =
      nextDueKnown_ && last >= nextDueFrom_ &&
      (nextDue_ ? last < *nextDue_ : last / kTicksPerDay == nextDueFrom_ / kTicksPerDay);
  if (!holds) {
    nextDue_ = SearchNextDue(last);
    nextDueFrom_ = last;
    nextDueKnown_ = true;
  }
  return nextDue_;
}

std::optional<int64_t> ScheduleEngine::SearchNextDue(int64_t last) const {
  for (int i = 0; i < 8; ++i) {
    const LocalDateTime day = FromTicks(last + i * kTicksPerDay);
    std::optional<int64_t> best;
    for (const Schedule& schedule : schedules_) {
      if (!IsInForce(schedule, day)) continue;
      for (const BellEvent& event : schedule.events) {
        if (!event.enabled || event.day != day.dayOfWeek || !HasValidTime(event)) continue;
        const int64_t t = EventTicksOn(day, event);
        if (t > last && (!best || t < *best)) best = t;
      }
    }
    if (best) return best;
  }
  return std::nullopt;
}

int64_t ScheduleEngine::MillisecondsUntilDue(int64_t limitMs) const {
  const std::optional<int64_t> due = NextDueTime();
  if (!due) return limitMs;
  const int64_t left = *due - ToTicks(clock_.LocalNow());
  if (left <= 0) return 0;
  const int64_t ms = (left + kTicksPerMillisecond - 1) / kTicksPerMillisecond;
  return std::min(ms, limitMs);
}

}  // namespace tk
