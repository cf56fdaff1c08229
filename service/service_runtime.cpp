#include "service/service_runtime.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "devices/sender.h"
#include "engine/schedule_engine.h"
#include "model/config_file.h"
#include "platform/service_manager.h"
#include "service/service_log.h"

namespace tk {
namespace {

constexpr int64_t kPassPeriodMs = 500;
// Longest a delivery can take: connect, send and drain, each bounded by its own time-out. Well
// within the service manager's stop time-out.
constexpr int kDeliveryDrainMs = kConnectTimeoutMs + kSendTimeoutMs + kDrainMs + 500;

// A regular file (or anything but a folder) named trigger.txt asks for the next bell now.
bool TriggerPresent(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace

int ServiceWorker::Run() {
  WriteServiceLog(u"Worker thread starting.");
  ScheduleEngine engine(clock_);
  if (!engine.Start([](std::u16string_view line) { WriteServiceLog(line); })) {
    WriteServiceLog(u"ScheduleEngine.Start() failed.");
    return 1;
  }
  while (!stopFlag_.load()) {
    engine.Tick();
    const std::filesystem::path trigger = DataFolder() / "trigger.txt";
    if (TriggerPresent(trigger)) {
      engine.FireNextBell();
      std::error_code ec;
      std::filesystem::remove(trigger, ec);  // whether or not a bell was found
    }
    NotifyServiceAlive();
    WaitForStop(engine.MillisecondsUntilDue(kPassPeriodMs));
  }
  // A ring on the wire when the stop came still gets its result line in the log.
  engine.WaitForDeliveries(kDeliveryDrainMs);
  WriteServiceLog(u"Worker thread exiting.");
  engine.Stop();
  return 0;
}

void ServiceWorker::RequestStop() {
  WriteServiceLog(u"Stop requested by SCM.");
  NotifyServiceStopping();
  stopFlag_.exchange(true);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  wake_.notify_all();
}

void ServiceWorker::WaitForStop(int64_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return signalled_; });
}

std::thread StartThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace tk
