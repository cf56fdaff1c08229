// A loopback TCP server that plays a bell device: it accepts every connection and records the
// bytes each one sends, until it is destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tk::test {

class RecordingServer {
 public:
  RecordingServer();  // listens on 127.0.0.1, on a port of the system's choice
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  uint16_t port() const { return port_; }
  // The bytes of every connection so far, in the order the connections were accepted.
  std::vector<std::string> Received() const;
  // Waits until at least `count` connections have closed or `timeout` passes; true when they did.
  bool WaitForConnections(size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Serve();

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> received_;
  size_t closed_ = 0;
  std::thread thread_;
};

}  // namespace tk::test
