#include "app/engine_controller.h"

#include <QDate>
#include <QTime>
#include <string_view>
#include <utility>

#include "app/qt_text.h"
#include "catalog/catalog.h"
#include "engine/schedule.h"

namespace tk {

EngineController::EngineController(QObject* parent, const Clock& clock, Starter starter,
                                   Timings timings)
    : QObject(parent),
      engine_(std::make_unique<ScheduleEngine>(clock)),
      starter_(std::move(starter)),
      timings_(timings),
      timer_(new QTimer(this)),
      dueTimer_(new QTimer(this)) {
  timer_->setInterval(timings_.tickMs);
  connect(timer_, &QTimer::timeout, this, &EngineController::onTick);
  // The wake-up must not come early: a coarse timer may fire up to 5 % before its time, and an
  // early tick would just find nothing due and arm again.
  dueTimer_->setSingleShot(true);
  dueTimer_->setTimerType(Qt::PreciseTimer);
  connect(dueTimer_, &QTimer::timeout, this, &EngineController::onTick);
}

EngineController::~EngineController() {
  timer_->stop();
  dueTimer_->stop();
  // Stop and destroy the engine while this object is still whole: from the moment Stop()
  // returns, no delivery thread calls the sink or a test completion again, so nothing that
  // captured `this` can run after this line.
  if (engine_ && engine_->IsStarted()) engine_->Stop();
  running_ = false;
  engine_.reset();
}

bool EngineController::start() {
  if (running_) return true;
  if (!engine_) return false;
  // The sink runs on the calling thread (the interface thread for ticks, a delivery or listener
  // thread otherwise). It only builds a QString and emits; Qt queues the emission to receivers
  // on the interface thread. The engine stops calling it before this object goes away.
  LogSink sink = [this](std::u16string_view line) { emit logMessage(toQString(line)); };
  const bool ok = starter_ ? starter_(*engine_, std::move(sink)) : engine_->Start(std::move(sink));
  if (!ok) return false;
  running_ = true;
  timer_->start();
  armWake();
  return true;
}

bool EngineController::mayRing() const {
  return ownershipKnown_;
}

void EngineController::onTick() {
  if (!engine_ || !running_) return;
  // Until the service's state is known the engine is not ticked at all, so its last tick stays
  // at the start instant and the first real tick rings whatever fell due meanwhile (or, when
  // the service turns out to run, nothing).
  if (!mayRing()) return;
  engine_->Tick();
  armWake();
}

void EngineController::armWake() {
  if (!engine_ || !running_) return;
  const int64_t waitMs = engine_->MillisecondsUntilDue(timings_.tickMs);
  // Nothing due before the next regular tick: that tick will look again.
  if (waitMs >= timings_.tickMs) {
    dueTimer_->stop();
    return;
  }
  dueTimer_->start(static_cast<int>(waitMs));
}

bool EngineController::applyAndSave(const std::vector<Device>& devices,
                                    const std::vector<Schedule>& schedules) {
  if (!engine_) return false;
  const bool saved = engine_->ApplyAndSave(devices, schedules);
  armWake();
  return saved;
}

void EngineController::requestTest(const Device& device, int bellNumber, int durationMs) {
  if (!engine_) {
    emit testStarted();
    emit testCompleted(false, QStringLiteral("Engine not running."));
    return;
  }
  BellEvent event;  // day 0, 12:00:00, no description or device, enabled
  event.durationMs = durationMs;
  event.bellNumber = bellNumber;
  emit testStarted();
  engine_->TestDevice(device, event, [this](bool ok, std::u16string_view message) {
    emit testCompleted(ok, toQString(message));
  });
}

void EngineController::setServiceRunning(bool serviceRunning) {
  if (!engine_) return;
  const bool firstReport = !ownershipKnown_;
  ownershipKnown_ = true;
  if (serviceRunning == serviceOwnsRinging_) {
    // The first report that the console keeps ringing releases the ticks held since start.
    if (firstReport && running_) armWake();
    return;
  }
  serviceOwnsRinging_ = serviceRunning;
  if (serviceRunning) {
    engine_->PauseLocalRinging();
    dueTimer_->stop();
  } else {
    engine_->ResumeLocalRinging();
    armWake();
  }
}

bool EngineController::nextBellText(QDateTime& when, QString& text) const {
  if (!engine_) return false;
  const NextBell next = engine_->QueryNextBell();
  if (!next.found) return false;
  when = QDateTime(QDate(next.when.year, next.when.month, next.when.day),
                   QTime(next.when.hour, next.when.minute, next.when.second));

  const BellEvent& event = next.event;
  QString deviceLabel = QStringLiteral("(?)");
  for (const Device& device : engine_->Devices()) {
    if (device.id == event.deviceId) {
      deviceLabel = toQString(device.id) + QStringLiteral(" - ") + toQString(device.description);
      break;
    }
  }
  const QChar zero(u'0');
  const QString time = QStringLiteral("%1:%2:%3")
                           .arg(event.hour, 2, 10, zero)
                           .arg(event.minute, 2, 10, zero)
                           .arg(event.second, 2, 10, zero);
  const int32_t day = event.day >= 0 && event.day <= 6 ? event.day : 0;
  QString result = QStringLiteral("%1 %2").arg(toQString(dayName(day)), time);
  if (!event.description.empty()) result += QStringLiteral(" - ") + toQString(event.description);
  result += QStringLiteral("  (") + deviceLabel + QStringLiteral(")");
  text = result;
  return true;
}

}  // namespace tk
