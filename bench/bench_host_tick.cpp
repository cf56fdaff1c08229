// The cost of a tick with many Host-mode devices connected: every tick polls every listener and
// every client connection. With 500 devices connected a tick must stay under 2 ms. Prints the
// median, p99 and worst of the measured ticks, and the tick that accepted all the connections.
//   bench_host_tick [devices, default 500] [ticks, default 4000]
#include <cstdlib>
#include <ctime>

#include "bench/loopback_devices.h"
#include "engine/schedule_engine.h"
#include "model/config_file.h"
#include "model/text.h"

namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tk;
  using Steady = std::chrono::steady_clock;
  const size_t count = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 500;
  const int ticks = argc > 2 ? std::max(10, std::atoi(argv[2])) : 4000;

  bench::RaiseDescriptorLimit(static_cast<rlim_t>(count * 4 + 256));
  bench::ScratchDataFolder data;

  // Free ports: held all at once while choosing, so no two devices get the same one.
  std::vector<int> holders;
  std::vector<uint16_t> ports;
  for (size_t i = 0; i < count; ++i) {
    holders.push_back(bench::ListenLoopback(0, 1));
    ports.push_back(bench::PortOf(holders.back()));
  }
  for (const int fd : holders) close(fd);

  std::vector<Device> devices;
  for (size_t i = 0; i < count; ++i) {
    Device d;
    d.id = u"H" + Utf8ToUtf16(std::to_string(i));
    d.type = WaveshareRelay;
    d.mode = Host;
    d.port = ports[i];
    devices.push_back(d);
  }
  // A realistic week of bells, none due while the ticks are measured.
  Schedule schedule = MakeDefaultSchedule();
  const LocalDateTime now = SystemClock().LocalNow();
  for (int day = 0; day < 7; ++day) {
    for (int k = 0; k < 30; ++k) {
      BellEvent e;
      e.day = day;
      e.hour = (now.hour + 12 + k / 10) % 24;
      e.minute = (k * 7) % 60;
      e.deviceId = devices[static_cast<size_t>(k) % count].id;
      schedule.events.push_back(e);
    }
  }
  if (!SaveConfig(0, devices, {schedule})) {
    std::fprintf(stderr, "cannot write the configuration\n");
    return 1;
  }

  std::atomic<size_t> started{0};
  std::atomic<size_t> connected{0};
  ScheduleEngine engine;
  engine.Start([&](std::u16string_view line) {
    if (line.find(u"Host listener started") != std::u16string_view::npos) ++started;
    if (line.find(u"Client connected") != std::u16string_view::npos) ++connected;
  });
  if (started != count) {
    std::fprintf(stderr, "only %zu of %zu listeners started\n", started.load(), count);
    return 1;
  }

  // Every device connects; the connections wait in the listeners' queues until a tick.
  std::vector<int> clients;
  for (size_t i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(ports[i]);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      std::fprintf(stderr, "device %zu could not connect\n", i);
      return 1;
    }
    clients.push_back(fd);
  }
  const Steady::time_point acceptStart = Steady::now();
  engine.Tick();
  const double acceptMs = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                  Steady::now() - acceptStart)
                                                  .count()) /
                          1000.0;
  for (int i = 0; i < 20 && connected < count; ++i) engine.Tick();
  if (connected != count) {
    std::fprintf(stderr, "only %zu of %zu devices connected\n", connected.load(), count);
    return 1;
  }

  // Ten devices have said something (it stays unread, as a device's chatter does), so their
  // connections are ready at every tick and take the peek path. Measured ticks are 1 ms apart.
  for (size_t i = 0; i < std::min<size_t>(10, count); ++i) {
    (void)!write(clients[i * count / 10], "x", 1);
  }
  std::vector<double> tickMs;
  std::vector<double> cpuMs;
  tickMs.reserve(static_cast<size_t>(ticks));
  cpuMs.reserve(static_cast<size_t>(ticks));
  for (int t = 0; t < ticks; ++t) {
    const Steady::time_point before = Steady::now();
    const double cpuBefore = ThreadCpuMs();
    engine.Tick();
    cpuMs.push_back(ThreadCpuMs() - cpuBefore);
    tickMs.push_back(
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - before).count()) /
        1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  engine.Stop();
  for (const int fd : clients) close(fd);

  const double worst = bench::Percentile(tickMs, 1.0);
  std::printf("host tick: %zu Host-mode devices connected, %d ticks\n", count, ticks);
  std::printf("  tick that accepted the connections: %.3f ms (%zu accepted in all)\n", acceptMs,
              connected.load());
  std::printf("  tick, wall time: median %.3f ms  p99 %.3f ms  p99.9 %.3f ms  worst %.3f ms\n",
              bench::Percentile(tickMs, 0.5), bench::Percentile(tickMs, 0.99),
              bench::Percentile(tickMs, 0.999), worst);
  std::printf("  tick, CPU time of the host thread: median %.3f ms  worst %.3f ms\n",
              bench::Percentile(cpuMs, 0.5), bench::Percentile(cpuMs, 1.0));
  std::printf("  ticks of 2 ms or more: %zu (wall time includes waiting for a core)\n",
              static_cast<size_t>(std::count_if(tickMs.begin(), tickMs.end(),
                                                [](double ms) { return ms >= 2.0; })));
  std::printf("  target (every tick under 2 ms): %s\n", worst < 2.0 ? "met" : "NOT met");
  return 0;
}
