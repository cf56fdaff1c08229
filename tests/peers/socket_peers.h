// Real network peers for the transport and engine tests, all on the loopback interface: devices
// that record what they receive, a UDP receiver, ports that refuse or never answer, a device that
// connects to a Host-mode listener, a thread-safe log sink, and a child process whose output is
// read line by line (the Modbus server). Plain POSIX sockets (Windows Sockets in the Windows
// build): these are the other side of the product's socket seam, not users of it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/host_listener.h"

namespace tk::test {

using Bytes = std::vector<uint8_t>;
using Millis = std::chrono::milliseconds;

// A log sink that keeps every line; safe to call from any thread.
class LineLog {
 public:
  LogSink Sink();
  std::vector<std::u16string> Lines() const;
  // The lines as UTF-8, for assertion messages.
  std::string Dump() const;
  size_t Count(std::u16string_view part) const;
  // Waits until some line contains `part`; false after `timeout`.
  bool WaitFor(std::u16string_view part, Millis timeout = Millis(3000)) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::u16string> lines_;
};

// A TCP device on 127.0.0.1 that records every connection and the bytes it received.
class TcpRecorder {
 public:
  enum class Behaviour {
    KeepOpen,        // reads everything, never answers, closes when the peer does
    CloseAfterRead,  // closes as soon as it has read something
    CloseAtOnce,     // closes right after accepting
    AnswerAndClose,  // answers "OK" to what it read, then closes
    Chatter,         // answers every 100 ms and never closes on its own
  };
  struct Connection {
    Bytes bytes;
    std::chrono::system_clock::time_point firstByte{};
    bool peerClosed = false;
  };

  explicit TcpRecorder(Behaviour behaviour = Behaviour::KeepOpen, uint16_t port = 0);
  ~TcpRecorder();
  TcpRecorder(const TcpRecorder&) = delete;
  TcpRecorder& operator=(const TcpRecorder&) = delete;

  uint16_t port() const { return port_; }
  std::vector<Connection> Connections() const;
  size_t ConnectionCount() const;
  // Waits until `count` connections have delivered at least `bytesEach` bytes.
  bool WaitFor(size_t count, size_t bytesEach, Millis timeout = Millis(3000)) const;
  // Waits until the peer has closed `count` connections (a delivery is over).
  bool WaitForClosed(size_t count, Millis timeout = Millis(3000)) const;

 private:
  void Run();

  Behaviour behaviour_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Connection> connections_;
  std::thread thread_;
};

// Receives UDP datagrams on 127.0.0.1:port.
class UdpRecorder {
 public:
  explicit UdpRecorder(uint16_t port);
  ~UdpRecorder();
  UdpRecorder(const UdpRecorder&) = delete;
  UdpRecorder& operator=(const UdpRecorder&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::vector<Bytes> Datagrams() const;
  bool WaitFor(size_t count, Millis timeout = Millis(3000)) const;

 private:
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Bytes> datagrams_;
  std::thread thread_;
};

// A port on 127.0.0.1 where a connection is refused at once (bound, not listening).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A listener whose accept queue is full and never drained: a further connection attempt gets no
// answer at all, like a device that is switched off behind a router.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  uint16_t port() const { return port_; }
  bool ok() const { return ok_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  uint16_t port_ = 0;
  bool ok_ = false;
};

// A device in Host mode: it connects to the program's listener and reads what it is sent.
class HostDevice {
 public:
  explicit HostDevice(uint16_t port);
  ~HostDevice();
  HostDevice(const HostDevice&) = delete;
  HostDevice& operator=(const HostDevice&) = delete;
  bool connected() const { return fd_ >= 0; }
  // Reads until `count` bytes arrived in total (or the time is up); returns all bytes so far.
  Bytes ReadAtLeast(size_t count, Millis timeout = Millis(2000));
  // True when the program closed the connection (read returns end of file within `timeout`).
  bool SeesEndOfFile(Millis timeout = Millis(2000));
  void Close();

 private:
  int fd_ = -1;
  Bytes received_;
};

// A free TCP port on this machine (bound and released at once; good enough for a test).
uint16_t FreePort();

// Counts of this process's threads and open file descriptors.
size_t ThreadCount();
size_t OpenFdCount();

// A child process started with a pipe on its standard input and output.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool started() const { return pid_ > 0; }
  // The next line of its output (without the line end), or nothing after `timeout`.
  std::optional<std::string> ReadLine(Millis timeout);
  // Reads further lines until one contains `part` (true) or the time is up; every line read is
  // kept in LinesSeen().
  bool WaitForLine(std::string_view part, Millis timeout);
  const std::vector<std::string>& LinesSeen() const { return seen_; }

 private:
  int pid_ = -1;
#ifdef _WIN32
  void* process_ = nullptr;  // the child's process handle
#endif
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::vector<std::string> seen_;
};

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
bool Eventually(const std::function<bool()>& condition, Millis timeout = Millis(3000));

}  // namespace tk::test
