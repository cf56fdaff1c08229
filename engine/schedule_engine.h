// The schedule engine: the part of the system that rings bells. It holds its own copy of the
// devices and schedules (from config.json), the host listeners, and a log sink; its host ticks it
// about every 500 ms, and each tick accepts Host-mode connections, notices a configuration that
// another process rewrote, and hands every event whose second has come since the previous tick to
// a delivery job.
//
// Threads. Every member function runs on the host's thread (the desktop's interface thread, the
// service's worker thread) and never concurrently with another. Deliveries run on detached
// threads that hold copies of their device and events and shared ownership of the log relay and
// the listener table, so they never reach into the engine. The log sink is called on the host
// thread and on delivery threads, one line at a time (never by two threads at once). Once Stop()
// or the destructor has returned, the sink and the test completions of jobs started before are
// never called again: late lines and completions are dropped.
//
// Waking at the right moment. A host that only ticks every 500 ms rings a bell 0 to 500 ms after
// its second. NextDueTime() tells the host when the next event becomes due, so it can tick then
// as well; MillisecondsUntilDue() turns that into the wait of a host loop:
//
//   while (!stop) {
//     engine.Tick();
//     stopSignal.wait_for(std::chrono::milliseconds(engine.MillisecondsUntilDue(500)));
//   }
//
// A tick at or after the instant rings the event; a host that wakes early (a coarse timer) just
// gets a short wait from the next call, so the loop never rings early and never spins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/host_listener.h"
#include "devices/sender.h"
#include "engine/schedule.h"
#include "model/config_file.h"
#include "model/model.h"
#include "platform/platform.h"

namespace tk {

class ScheduleEngine {
 public:
  // The outcome of a device test, on the delivery thread: success, and the logged error line on
  // failure (empty on success).
  using TestCompletion = std::function<void(bool ok, std::u16string_view message)>;

  // Empty lists, not started, local ringing on. Touches neither the network nor the file. The
  // clock must outlive the engine; tests pass a fake one.
  explicit ScheduleEngine(const Clock& clock = SystemClock());
  // Stops a started engine first.
  ~ScheduleEngine();
  ScheduleEngine(const ScheduleEngine&) = delete;
  ScheduleEngine& operator=(const ScheduleEngine&) = delete;

  // Stores the sink (also for the transport's lines), loads config.json (a missing or broken
  // file leaves no devices and the default schedule), opens the Host-mode listeners and takes
  // the current time as the last tick, so earlier events do not ring. False only when the socket
  // layer cannot be started (an OS where that can fail). Calling it on a started engine only
  // replaces the sink.
  bool Start(LogSink sink);
  // Closes every listener and client without a line and marks the engine not started. Running
  // deliveries are not waited for; their lines and completions are dropped from now on. A
  // stopped engine may be started again.
  void Stop();
  // Lets deliveries that are running finish, so their lines still reach the sink: waits until
  // none runs, at most `timeoutMs` (their own time-outs bound them). False when some still run.
  // A host that wants the outcome of every ring calls it before Stop().
  bool WaitForDeliveries(int timeoutMs);

  // One pass: poll the listeners, check config.json for a change by another process (at most
  // every 2000 ms), then, while local ringing is on, ring every enabled event of a schedule in
  // force today whose time T satisfies last tick < T <= now (on the local calendar), and take
  // now as the last tick (also while ringing is paused, so a pause's events never ring later).
  // A clock set back keeps the last tick, so nothing rings twice, unless it went back by more
  // than an hour and a half: then it is a correction of a clock that ran far ahead, and the last
  // tick moves to now with a line saying so. Does nothing when not started. Never blocks on a
  // device.
  void Tick();

  // Rings the next bell now, with its own bell number and duration ("TEST NOW"); it still rings
  // at its time too. False, with nothing logged, when there is no next bell or its device is
  // missing.
  bool FireNextBell();

  // Starts a one-off delivery of `event` to `device` (any device, not only the engine's own).
  // `completion`, when given, is called on the delivery thread. Works on a stopped engine too.
  void TestDevice(const Device& device, const BellEvent& event, TestCompletion completion = {});

  // The first bell strictly after now, on the engine's schedules.
  NextBell QueryNextBell() const;

  // Replaces the lists, writes config.json (language: the current one) and refreshes the
  // listeners. Returns whether the file was written; the new lists are kept either way. The
  // engine's own write is never taken for an external change.
  bool ApplyAndSave(const std::vector<Device>& devices, const std::vector<Schedule>& schedules);

  // Hands scheduled ringing to another process (the service) and back. Pausing closes every
  // Host-mode listener so the other process can take the ports; while paused, refreshes keep
  // them closed. Resuming takes now as the last tick (a pause's events never ring here) and
  // reopens the listeners. Device tests and FireNextBell keep working while paused.
  void PauseLocalRinging();
  void ResumeLocalRinging();
  bool IsLocalRingingOn() const { return localRinging_; }

  // Brings the listeners in line with the device list: each Host-mode device listens on its
  // port; listeners of devices that are gone, changed id or left Host mode are closed (with a
  // line). While local ringing is paused every listener stays closed. Does nothing when not
  // started.
  void RefreshListeners();

  // The instant at which the next event becomes due: the ring time T (a whole second) of the
  // earliest enabled event after the last tick, searched over the last tick's day and the seven
  // following days, each day with the schedules in force on it. Given as a 100-ns count of the
  // local calendar (ToTicks; FromTicks gives the date-time). Nothing when not started, while
  // local ringing is paused, or when no event lies in that range. A tick whose clock reading is
  // at or after T rings it.
  std::optional<int64_t> NextDueTime() const;
  // How long a host may wait before its next tick: the milliseconds from now until NextDueTime()
  // (rounded up, so the wake-up is never before T; 0 when it is already due), at most
  // `limitMs`; `limitMs` when nothing is due.
  int64_t MillisecondsUntilDue(int64_t limitMs = 500) const;

  const std::vector<Device>& Devices() const { return devices_; }
  const std::vector<Schedule>& Schedules() const { return schedules_; }
  bool IsStarted() const { return started_; }

 private:
  void Log(std::u16string_view line);
  void LoadIntoEngine();
  void CloseEveryListener();
  void FireDue(int64_t lastTicks, const LocalDateTime& now);
  // NextDueTime's search over every event, from the last tick `last`.
  std::optional<int64_t> SearchNextDue(int64_t last) const;
  // The schedules changed: the next due instant must be searched again.
  void ForgetNextDue() { nextDueKnown_ = false; }
  void ScheduledRing(const std::u16string& deviceId, std::vector<BellEvent> events);
  SenderLinks Links() const;

  const Clock& clock_;
  std::vector<Device> devices_;
  std::vector<Schedule> schedules_;
  std::shared_ptr<LogRelay> relay_;
  std::shared_ptr<HostListeners> listeners_;
  ConfigWatch watch_;
  LocalDateTime lastTick_;
  // The last search of NextDueTime and the last tick it started from. Its answer holds while the
  // schedules stay the same and the last tick moves forward short of the instant found (with
  // nothing found, while it stays on the same day): a large schedule is then searched once per
  // bell instead of at every tick.
  mutable bool nextDueKnown_ = false;
  mutable int64_t nextDueFrom_ = 0;
  mutable std::optional<int64_t> nextDue_;
  bool localRinging_ = true;
  bool started_ = false;
  bool netStarted_ = false;
};

}  // namespace tk
