// A time limit for reads that a named pipe could hold for ever, so that such a fault fails its
// test instead of hanging the whole run.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>

namespace tk::test {

// Runs `read` on a thread of its own and tells whether it returned within a few seconds. When
// it did not, a writer opens and closes `pipe` until the blocked open or read sees the end of
// the data, so the thread can be joined and the caller can report the failure.
template <typename Read>
bool ReturnsWithoutWaitingOn(const std::filesystem::path& pipe, Read read) {
  std::future<void> done = std::async(std::launch::async, [&read] { read(); });
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    if (done.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) return false;
  }
  std::fprintf(stderr, "a read of %s is still blocked; giving up\n", pipe.c_str());
  std::abort();
}

}  // namespace tk::test
