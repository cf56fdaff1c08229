// Shared by the transport benchmarks: loopback devices that note when their first byte arrived,
// a throw-away data folder, and the figures a run prints. Header-only so each bench_*.cpp stays
// one executable.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::bench {

using WallClock = std::chrono::system_clock;

inline int64_t WallMicros(WallClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

// A fresh data folder for the engine (TOLLKEEPER_DATA_DIR), removed at the end.
class ScratchDataFolder {
 public:
  ScratchDataFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tollkeeper-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    setenv("TOLLKEEPER_DATA_DIR", path_.c_str(), 1);
  }
  ~ScratchDataFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDataFolder(const ScratchDataFolder&) = delete;
  ScratchDataFolder& operator=(const ScratchDataFolder&) = delete;

 private:
  std::filesystem::path path_;
};

// Lets the process hold `wanted` descriptors, as far as the hard limit allows.
inline void RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

inline int ListenLoopback(uint16_t port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline uint16_t PortOf(int fd) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
  return ntohs(sa.sin_port);
}

// `count` loopback devices served by one thread. Each notes the wall-clock time of every
// connection's first byte; connections stay open until the sender closes them (as a device that
// never answers), so the sender drains its full half second.
class ArrivalRecorder {
 public:
  explicit ArrivalRecorder(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const int fd = ListenLoopback(0, SOMAXCONN);
      listeners_.push_back(fd);
      ports_.push_back(PortOf(fd));
    }
    arrivals_.resize(count);
    if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Run(); });
  }
  ~ArrivalRecorder() {
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (const int fd : listeners_) close(fd);
    close(wake_[0]);
    close(wake_[1]);
  }
  ArrivalRecorder(const ArrivalRecorder&) = delete;
  ArrivalRecorder& operator=(const ArrivalRecorder&) = delete;

  uint16_t port(size_t device) const { return ports_[device]; }
  // The first-byte times seen so far, per device.
  std::vector<std::vector<WallClock::time_point>> Arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  size_t Total() const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const auto& a : arrivals_) n += a.size();
    return n;
  }

 private:
  struct Open {
    int fd;
    size_t device;
    bool seen;
  };
  void Run() {
    std::vector<Open> open;
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake_[0], POLLIN, 0});
      for (const int fd : listeners_) fds.push_back({fd, POLLIN, 0});
      for (const Open& o : open) fds.push_back({o.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      const WallClock::time_point now = WallClock::now();
      if ((fds[0].revents & POLLIN) != 0) break;
      const size_t polledOpen = open.size();
      for (size_t i = 0; i < polledOpen; ++i) {
        Open& o = open[i];
        if ((fds[1 + listeners_.size() + i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char buffer[512];
        const ssize_t n = recv(o.fd, buffer, sizeof buffer, 0);
        if (n > 0 && !o.seen) {
          o.seen = true;
          std::lock_guard lock(mutex_);
          arrivals_[o.device].push_back(now);
        }
        if (n <= 0) {
          close(o.fd);
          o.fd = -1;
        }
      }
      open.erase(std::remove_if(open.begin(), open.end(), [](const Open& o) { return o.fd < 0; }),
                 open.end());
      for (size_t d = 0; d < listeners_.size(); ++d) {
        if ((fds[1 + d].revents & POLLIN) == 0) continue;
        for (;;) {
          const int fd = accept4(listeners_[d], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
          if (fd < 0) break;
          open.push_back({fd, d, false});
        }
      }
    }
    for (const Open& o : open) close(o.fd);
  }

  std::vector<int> listeners_;
  std::vector<uint16_t> ports_;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<std::vector<WallClock::time_point>> arrivals_;
  std::thread thread_;
};

// A listener whose accept queue is full: connection attempts to it get no answer at all.
class SilentListener {
 public:
  SilentListener() {
    listener_ = ListenLoopback(0, 0);
    port_ = PortOf(listener_);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 16 && !full_; ++i) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      fillers_.push_back(fd);
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 200) == 0) full_ = true;
    }
  }
  ~SilentListener() {
    for (const int fd : fillers_) close(fd);
    close(listener_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  uint16_t port() const { return port_; }
  bool full() const { return full_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  bool full_ = false;
  std::vector<int> fillers_;
};

// The value below which a share `q` of the sorted samples lie (nearest rank).
inline double Percentile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t rank = static_cast<size_t>(std::ceil(q * static_cast<double>(samples.size())));
  return samples[std::min(samples.size(), std::max<size_t>(rank, 1)) - 1];
}

inline double Mean(const std::vector<double>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (const double v : samples) sum += v;
  return sum / static_cast<double>(samples.size());
}

}  // namespace tk::bench
