// How late a scheduled frame reaches its device: the plain 500 ms tick against a host that also
// wakes at the engine's next due instant, in one run, on the real clock, against a loopback device.
// Each mode rings one bell a second; a host loop waits like the service worker (on a condition
// variable, at most 500 ms). Prints p50, p99 and the ratio of the two modes.
//   bench_punctuality [bells per mode, default 30]
#include <condition_variable>
#include <cstdlib>
#include <random>

#include "bench/loopback_devices.h"
#include "engine/schedule_engine.h"
#include "model/config_file.h"

namespace {

using namespace tk;
using Steady = std::chrono::steady_clock;

struct Figures {
  std::vector<double> lateMs;
};

// Runs one engine for `seconds` and returns how late each bell arrived after its second.
Figures RunMode(bool wakeAtDue, int seconds, bench::ArrivalRecorder& device) {
  const size_t before = device.Arrivals()[0].size();
  std::atomic<int> lines{0};
  ScheduleEngine engine;
  engine.Start([&](std::u16string_view) { ++lines; });
  std::mutex mutex;
  std::condition_variable stopSignal;  // never signalled: the wait is the host's timer
  // A host's 500 ms tick keeps the phase it started with, so one run alone would measure one
  // lateness over and over. Every 3 s one wait is cut to a random length, giving the tick a new
  // phase (a shorter wait never makes a bell later than the tick period).
  std::mt19937 random(12345);
  std::uniform_int_distribution<int64_t> phase(0, 499);
  Steady::time_point nextShift = Steady::now() + std::chrono::seconds(3);
  const Steady::time_point end = Steady::now() + std::chrono::seconds(seconds);
  std::unique_lock lock(mutex);
  while (Steady::now() < end) {
    engine.Tick();
    int64_t waitMs = wakeAtDue ? engine.MillisecondsUntilDue(500) : 500;
    if (!wakeAtDue && Steady::now() >= nextShift) {
      waitMs = phase(random);
      nextShift += std::chrono::seconds(3);
    }
    stopSignal.wait_for(lock, std::chrono::milliseconds(waitMs));
  }
  lock.unlock();
  engine.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // deliveries under way land

  Figures figures;
  const auto arrivals = device.Arrivals()[0];
  for (size_t i = before; i < arrivals.size(); ++i) {
    // Bells are on whole seconds and arrive well within one: the fraction is the lateness.
    figures.lateMs.push_back(static_cast<double>(bench::WallMicros(arrivals[i]) % 1'000'000) /
                             1000.0);
  }
  return figures;
}

void Print(const char* name, const Figures& f) {
  std::printf("  %-26s n=%3zu  p50=%7.2f ms  p99=%7.2f ms  max=%7.2f ms  mean=%7.2f ms\n", name,
              f.lateMs.size(), bench::Percentile(f.lateMs, 0.5), bench::Percentile(f.lateMs, 0.99),
              bench::Percentile(f.lateMs, 1.0), bench::Mean(f.lateMs));
}

}  // namespace

int main(int argc, char** argv) {
  const int perMode = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
  bench::ScratchDataFolder data;
  bench::ArrivalRecorder device(1);

  Device relay;
  relay.id = u"R1";
  relay.type = WaveshareRelay;
  relay.ip = u"127.0.0.1";
  relay.port = device.port(0);

  // One bell every second from two seconds from now until after both runs.
  Schedule schedule = MakeDefaultSchedule();
  const int64_t now = ToTicks(SystemClock().LocalNow());
  const int64_t first = (now / kTicksPerSecond + 2) * kTicksPerSecond;
  for (int k = 0; k < 2 * perMode + 20; ++k) {
    const LocalDateTime t = FromTicks(first + k * kTicksPerSecond);
    BellEvent e;
    e.day = t.dayOfWeek;
    e.hour = t.hour;
    e.minute = t.minute;
    e.second = t.second;
    e.deviceId = relay.id;
    e.bellNumber = 1 + k % 8;
    schedule.events.push_back(e);
  }
  if (!SaveConfig(0, {relay}, {schedule})) {
    std::fprintf(stderr, "cannot write the configuration\n");
    return 1;
  }

  std::printf("punctuality: one loopback device, one bell a second, %d s per mode\n", perMode);
  const Figures tick = RunMode(false, perMode, device);
  const Figures wake = RunMode(true, perMode, device);
  Print("plain 500 ms tick", tick);
  Print("wake at next due + tick", wake);
  const double p50Wake = std::max(0.01, bench::Percentile(wake.lateMs, 0.5));
  const double p99Wake = std::max(0.01, bench::Percentile(wake.lateMs, 0.99));
  std::printf("  ratio tick/wake: p50 x%.0f, p99 x%.0f, mean x%.0f\n",
              bench::Percentile(tick.lateMs, 0.5) / p50Wake,
              bench::Percentile(tick.lateMs, 0.99) / p99Wake,
              bench::Mean(tick.lateMs) / std::max(0.01, bench::Mean(wake.lateMs)));
  const bool met = !wake.lateMs.empty() && bench::Percentile(wake.lateMs, 0.99) <= 10.0;
  std::printf("  target (wake p99 <= 10 ms): %s\n", met ? "met" : "NOT met");
  return 0;
}
