// The headless service: a worker thread owns one schedule engine and ticks it, rings the next
// bell when trigger.txt appears, and waits on the stop signal between passes, at most 500 ms and
// less when a bell is due sooner, so bells ring on their second.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace tk {

class ServiceWorker {
 public:
  explicit ServiceWorker(const Clock& clock = SystemClock()) : clock_(clock) {}

  // The worker loop, on the calling thread, until RequestStop(). 0 after a normal stop, 1 when
  // the engine could not start.
  int Run();

  // The stop control, from another thread: logs "Stop requested by SCM.", ends the current
  // wait at once; the loop ends before its next pass (a pass under way completes).
  void RequestStop();

 private:
  void WaitForStop(int64_t milliseconds);

  const Clock& clock_;
  std::atomic<bool> stopFlag_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool signalled_ = false;
};

// Starts the worker's thread; throws std::system_error when none can be had, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
std::thread StartThread(std::function<void()> body);

// The --service role: runs the worker until SIGTERM or SIGINT, tells systemd (when it runs us)
// that the service is ready, alive and stopping, and writes the life-cycle lines to
// service.log. On stop, rings still on the wire finish and log their result first. Returns the
// process exit code: 0 after a stop, the error code when no worker thread could be started
// ("CreateThread for worker failed." in the log). Tests pass a starter that fails.
int RunServiceProcess(const ThreadStarter& startThread = StartThread);

}  // namespace tk
