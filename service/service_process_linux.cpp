// The service process on Linux: systemd (or a terminal) stops it with SIGTERM or SIGINT.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "platform/service_manager.h"
#include "service/service_log.h"
#include "service/service_runtime.h"

namespace tk {

int RunServiceProcess(const ThreadStarter& startThread) {
  // Stop signals are taken by sigwait on this thread only; the worker and every delivery thread
  // inherit the blocked mask. SIGUSR1 is how the worker says it has ended on its own.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);

  ServiceWorker worker;
  std::atomic<bool> workerEnded{false};
  std::thread thread;
  try {
    thread = startThread([&] {
      worker.Run();
      workerEnded.store(true);
      ::kill(::getpid(), SIGUSR1);
    });
  } catch (const std::system_error& e) {
    // No thread to be had (the machine is out of threads or memory): the service ends as a
    // failure, so the service manager restarts it later.
    WriteServiceLog(u"CreateThread for worker failed.");
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return e.code().value() != 0 ? e.code().value() : 1;
  }
  NotifyServiceReady();
  WriteServiceLog(u"Service started.");

  while (!workerEnded.load()) {
    int received = 0;
    if (sigwait(&signals, &received) != 0) continue;
    if (received == SIGTERM || received == SIGINT) worker.RequestStop();
  }
  thread.join();
  WriteServiceLog(u"Service stopped.");
  return 0;
}

}  // namespace tk
