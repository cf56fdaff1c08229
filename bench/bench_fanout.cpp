// Fan-out: many Client devices due in the same second. 200 loopback devices must all have their
// frame within 100 ms of the second, while 20 further devices never answer (their listener's
// accept queue is full, so each connect waits out its 3 s) and are started first. The host loop
// wakes at the engine's next due instant. Prints, per round, how late the first and the last of
// the 200 frames arrived and the spread between them.
//   bench_fanout [rounds, default 3]
#include <condition_variable>
#include <cstdlib>

#include "bench/loopback_devices.h"
#include "engine/schedule_engine.h"
#include "model/config_file.h"
#include "model/text.h"

int main(int argc, char** argv) {
  using namespace tk;
  using Steady = std::chrono::steady_clock;
  constexpr size_t kAnswering = 200;
  constexpr size_t kSilent = 20;
  constexpr int kRoundGapSeconds = 5;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  bench::RaiseDescriptorLimit(4096);
  bench::ScratchDataFolder data;
  bench::ArrivalRecorder devices(kAnswering);
  bench::SilentListener silent;
  if (!silent.full()) {
    std::fprintf(stderr, "could not fill the silent listener's queue\n");
    return 1;
  }

  // The silent devices come first in the list, so their jobs start before the others.
  std::vector<Device> list;
  auto relay = [](std::u16string id, uint16_t port) {
    Device d;
    d.id = std::move(id);
    d.type = WaveshareRelay;
    d.ip = u"127.0.0.1";
    d.port = port;
    return d;
  };
  for (size_t i = 0; i < kSilent; ++i)
    list.push_back(relay(u"S" + Utf8ToUtf16(std::to_string(i)), silent.port()));
  for (size_t i = 0; i < kAnswering; ++i) {
    list.push_back(relay(u"A" + Utf8ToUtf16(std::to_string(i)), devices.port(i)));
  }

  Schedule schedule = MakeDefaultSchedule();
  const int64_t now = ToTicks(SystemClock().LocalNow());
  const int64_t first = (now / kTicksPerSecond + 3) * kTicksPerSecond;
  for (int r = 0; r < rounds; ++r) {
    const LocalDateTime t = FromTicks(first + r * kRoundGapSeconds * kTicksPerSecond);
    for (const Device& d : list) {
      BellEvent e;
      e.day = t.dayOfWeek;
      e.hour = t.hour;
      e.minute = t.minute;
      e.second = t.second;
      e.deviceId = d.id;
      schedule.events.push_back(e);
    }
  }
  if (!SaveConfig(0, list, {schedule})) {
    std::fprintf(stderr, "cannot write the configuration\n");
    return 1;
  }

  std::atomic<int> timeouts{0};
  std::atomic<int> sent{0};
  std::atomic<int64_t> slowestTickUs{0};
  ScheduleEngine engine;
  engine.Start([&](std::u16string_view line) {
    if (line.find(u"network error") != std::u16string_view::npos) ++timeouts;
    if (line.find(u"Bell ring sent") != std::u16string_view::npos) ++sent;
  });
  std::mutex mutex;
  std::condition_variable stopSignal;
  const Steady::time_point end =
      Steady::now() + std::chrono::seconds(3 + (rounds - 1) * kRoundGapSeconds + 4);
  std::unique_lock lock(mutex);
  while (Steady::now() < end) {
    const Steady::time_point before = Steady::now();
    engine.Tick();
    const int64_t us =
        std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - before).count();
    if (us > slowestTickUs) slowestTickUs = us;
    stopSignal.wait_for(lock, std::chrono::milliseconds(engine.MillisecondsUntilDue(500)));
  }
  lock.unlock();
  engine.Stop();

  std::printf(
      "fan-out: %zu answering + %zu silent Client devices due in the same second, %d rounds\n",
      kAnswering, kSilent, rounds);
  const auto arrivals = devices.Arrivals();
  bool met = true;
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> late;
    for (const auto& perDevice : arrivals) {
      if (perDevice.size() > static_cast<size_t>(r)) {
        late.push_back(
            static_cast<double>(bench::WallMicros(perDevice[static_cast<size_t>(r)]) % 1'000'000) /
            1000.0);
      }
    }
    const double worst = bench::Percentile(late, 1.0);
    const double firstIn = late.empty() ? 0 : *std::min_element(late.begin(), late.end());
    std::printf(
        "  round %d: %3zu/%zu received  first %6.2f ms  median %6.2f ms  last %6.2f ms  "
        "spread %6.2f ms\n",
        r + 1, late.size(), kAnswering, firstIn, bench::Percentile(late, 0.5), worst,
        worst - firstIn);
    if (late.size() != kAnswering || worst > 100.0) met = false;
  }
  std::printf("  silent devices: %d of %zu ended with a network error (connect time-out)\n",
              timeouts.load(), kSilent * static_cast<size_t>(rounds));
  std::printf("  slowest tick (starting %zu jobs): %.2f ms\n", kAnswering + kSilent,
              static_cast<double>(slowestTickUs.load()) / 1000.0);
  std::printf("  target (all %zu within 100 ms of their second, every round): %s\n", kAnswering,
              met ? "met" : "NOT met");
  return 0;
}
