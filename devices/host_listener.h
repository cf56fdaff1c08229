// Host mode: devices that connect to this program and stay connected. One listening socket per
// Host-mode device, the device's newest connection as its client, and delivery of frames on it.
// Also the log relay through which the whole transport reports.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "devices/frames.h"
#include "model/model.h"
#include "platform/net.h"

namespace tk {

// Where log lines go: one finished line at a time, without time stamp. Called from the engine's
// host thread and from delivery threads, but never by two threads at once (the relay below
// serialises the calls), so a sink needs no locking of its own.
using LogSink = std::function<void(std::u16string_view line)>;

// The link between an engine and the jobs it started. Jobs are never joined and may outlive the
// engine, so they hold the relay by shared ownership; the engine closes it when it stops, and
// from then on lines and completions of late jobs are dropped instead of reaching a sink (or a
// caller) that may be gone. Close() waits for a call in progress, so once it returns the sink is
// never called again.
class LogRelay {
 public:
  explicit LogRelay(LogSink sink = {}) : sink_(std::move(sink)) {}
  LogRelay(const LogRelay&) = delete;
  LogRelay& operator=(const LogRelay&) = delete;

  void SetSink(LogSink sink);
  // Passes one line to the sink; dropped when the relay is closed or has no sink.
  void Write(std::u16string_view line);
  // Builds a line and passes it on, only while the relay is open, and returns it (empty when the
  // relay is closed). Delivery threads format their lines this way: a job that outlives its
  // engine then touches nothing at all, not even the catalog, which may be going away with the
  // process.
  std::u16string Emit(const std::function<std::u16string()>& makeLine);
  // Runs `call` unless the relay is closed, serialised with the lines. Returns whether it ran.
  bool Run(const std::function<void()>& call);
  void Close();
  bool IsOpen() const;

  // Delivery jobs that report here, so their owner can let running ones finish before it closes
  // the relay (a stopping service keeps the outcome of a ring that is on the wire).
  void JobStarted();
  void JobEnded();
  // Waits until no job is running; false when some still run after `timeoutMs`.
  bool WaitForJobs(int timeoutMs);

 private:
  // Recursive, so a sink that itself writes a line (or a completion that logs) cannot deadlock.
  mutable std::recursive_mutex mutex_;
  LogSink sink_;
  bool open_ = true;
  // Apart from the line lock: a job ends after its last line, while the waiter holds nothing.
  std::mutex jobsMutex_;
  std::condition_variable jobsDone_;
  int jobs_ = 0;
};

// The outcome of one delivery: the message is empty on success and holds the logged error line
// on failure.
struct Delivery {
  bool ok = false;
  std::u16string message;
};

// The host-listener table: device id → listening socket, client connection, port. Ordered by
// device id (code units), which is the order in which a poll visits the entries.
//
// EnsureListener, StopListener, Poll and CloseAll run on the engine's host thread; SendToClient
// runs on delivery threads at the same time. One lock guards the table and its sockets: a send
// holds it from the lookup to its last byte (and the closing of a failed client), so a client is
// never closed or replaced under a frame being written, and two jobs never interleave frames on
// one connection. Log lines are written after the lock is released.
class HostListeners {
 public:
  HostListeners() = default;
  ~HostListeners();
  HostListeners(const HostListeners&) = delete;
  HostListeners& operator=(const HostListeners&) = delete;

  // Makes a Host-mode device listen on its current port (a device in another mode is stopped).
  // Nothing is logged when it already listens there; a listener on another port is closed
  // silently first. Bind and listen failures are logged with the OS's error code.
  void EnsureListener(const Device& device, LogRelay& log);
  // Closes the device's listener and client, with a line; nothing when it has none.
  void StopListener(const std::u16string& deviceId, LogRelay& log);
  // Closes an entry without a line when it is bound to a port other than `port`.
  void DropIfPortDiffers(const std::u16string& deviceId, uint16_t port);
  // The ids of the devices that have an entry, in table order.
  std::vector<std::u16string> Ids() const;
  size_t Size() const;
  // Whether the device's entry has a connected client.
  bool HasClient(const std::u16string& deviceId) const;

  // Once per tick: accepts at most one waiting connection per entry (the newest connection
  // replaces the client silently) and notices clients that closed. Never waits.
  void Poll(LogRelay& log);
  // Writes the frames on the device's client connection, one send each, and logs the outcome.
  Delivery SendToClient(const Device& device, const std::vector<Frame>& frames, LogRelay& log);
  // Closes every entry without a line and empties the table.
  void CloseAll();

 private:
  struct Entry {
    std::u16string id;
    net::Socket listener = net::kNoSocket;
    net::Socket client = net::kNoSocket;
    uint16_t port = 0;
  };
  // Readiness tags: the entry's address, low bit set for its client.
  static uint64_t Tag(const Entry& entry, bool client);
  void Watch(net::Socket socket, uint64_t tag);
  void CloseClient(Entry& entry, bool shutDown);
  void CloseEntry(Entry& entry);
  void PollEntry(Entry& entry, bool listenerReady, bool clientReady,
                 std::vector<std::u16string>& lines);

  mutable std::mutex mutex_;
  std::map<std::u16string, Entry> entries_;
  // Every listener and client is watched, so a poll only visits the entries where something
  // happened. Should the set ever fail, polls visit every entry instead.
  net::ReadinessSet ready_;
  bool visitAll_ = !ready_.ok();
  std::vector<uint64_t> readyTags_;  // reused by Poll
};

}  // namespace tk
