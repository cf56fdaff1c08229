// The bridge between the interface thread and the desktop's own schedule engine.
//
// The controller owns one ScheduleEngine and drives it on the interface thread: every 500 ms, and
// also at the instant the engine says the next bell becomes due, so a bell rings on its second
// rather than up to half a second late. The engine's plain callbacks, which arrive on delivery
// and listener threads as well, become Qt signals; with the receivers on the interface thread Qt
// queues them there.
//
// Ringing is handed to the headless service while it runs (setServiceRunning), so a bell is not
// rung by both processes. Until the first report of the service's state the controller does not
// ring at all, however long the answer takes: a bell due in the first moments after start would
// otherwise ring here and in the service. A query that fails or times out is reported as an
// answer (the service is not running), so the wait ends. Nothing is lost by it: the first tick
// after the answer covers the time since the engine started, so a bell rings late rather than
// twice.
//
// Lifetime. The destructor stops and destroys the engine before anything of the controller goes
// away. The engine guarantees that once Stop() (or its destructor) has returned, no log line and
// no test completion of a delivery still running is passed on, so a delivery that outlives the
// controller never reaches it.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/schedule_engine.h"
#include "model/model.h"
#include "platform/platform.h"

namespace tk {

struct EngineControllerTimings {
  // Interval of the regular tick.
  int tickMs = 500;
};

class EngineController : public QObject {
  Q_OBJECT

 public:
  // How the engine is started: by default its own Start(). Tests replace it to play an engine
  // that cannot start.
  using Starter = std::function<bool(ScheduleEngine& engine, LogSink sink)>;

  using Timings = EngineControllerTimings;

  // The clock must outlive the controller.
  explicit EngineController(QObject* parent = nullptr, const Clock& clock = SystemClock(),
                            Starter starter = {}, Timings timings = {});
  ~EngineController() override;
  EngineController(const EngineController&) = delete;
  EngineController& operator=(const EngineController&) = delete;

  // Starts the engine (once); on success the ticks begin. Returns whether the engine runs.
  bool start();
  bool isRunning() const { return running_; }

  // The engine, for the operations the window calls directly (FireNextBell, TestDevice, its
  // lists). Never null while the controller lives.
  ScheduleEngine* engine() const { return engine_.get(); }

  // The window's save step: the engine takes the lists, writes config.json and refreshes its
  // listeners; the wake-up is re-armed since the next due bell may have changed. Returns whether
  // the file was written.
  bool applyAndSave(const std::vector<Device>& devices, const std::vector<Schedule>& schedules);

  // A device test with the values being edited: testStarted, then testCompleted when the
  // delivery ends (queued from the delivery thread).
  void requestTest(const Device& device, int bellNumber, int durationMs);

  // Told after every query of the service's state; hands ringing over on a change only.
  void setServiceRunning(bool serviceRunning);
  bool serviceOwnsRinging() const { return serviceOwnsRinging_; }

  // The next bell of the engine's schedules: its date-time and a one-line description such as
  // "Monday 08:15:00 - Morning recess  (BELL1 - Main hall)". False when none is upcoming; the
  // outputs are then left as they were.
  bool nextBellText(QDateTime& when, QString& text) const;

 signals:
  void logMessage(const QString& msg);
  void testStarted();
  void testCompleted(bool ok, const QString& message);

 public slots:
  void onTick();

 private:
  void armWake();
  bool mayRing() const;

  std::unique_ptr<ScheduleEngine> engine_;
  Starter starter_;
  Timings timings_;
  QTimer* timer_ = nullptr;     // the regular 500 ms tick
  QTimer* dueTimer_ = nullptr;  // single shot, at the next due instant
  bool running_ = false;
  bool serviceOwnsRinging_ = false;
  bool ownershipKnown_ = false;
};

}  // namespace tk
