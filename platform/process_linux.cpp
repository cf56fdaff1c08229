/*
 * Runs another program through posix_spawnp and waits for it in short steps. When output is
 * captured, each step polls the pipe for up to 100 ms and reads whatever arrived, then checks with
 * a non-blocking waitpid whether the child has ended. The deadline is tested only after that
 * check, so a child that ends right at the time-out still counts as finished. The file also
 * reports where the executable lives and whether it runs as root.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/process.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace tk {
namespace {

// Exit status 3 gives 3; death by signal 9 gives 128 + 9 = 137; any other status gives -1.
int StatusToExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs, bool captureOutput) {
  ProcessResult result;
  if (argv.empty()) {
    result.error = EINVAL;
    return result;
  }
  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps both ends out of the child except the dup2 copy on its standard output.
  if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureOutput) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end, so a read sees end of file once the child's copies are closed.
  if (captureOutput) ::close(pipeFds[1]);
  if (rc != 0) {
    if (captureOutput) ::close(pipeFds[0]);
    result.error = rc;
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each wait is capped at 100 ms so waitpid runs at least that often: 100 with no limit, 0 once
  // the deadline has passed.
  const auto remainingMs = [&]() -> int {
    if (timeoutMs < 0) return 100;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(left.count(), 100)));
  };

  bool pipeOpen = captureOutput;
  int status = 0;
  for (;;) {
    if (pipeOpen) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (::poll(&p, 1, remainingMs()) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0) {
          result.output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          pipeOpen = false;
        }
      }
    }
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid && !pipeOpen) {
      result.finished = true;
      result.exitCode = StatusToExitCode(status);
      break;
    }
    if (done == pid) {  // ended; drain what is left of its output
      result.finished = true;
      result.exitCode = StatusToExitCode(status);
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
      }
      break;
    }
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) {
      // Left to finish on its own; a detached waiter reaps it so no zombie stays behind.
      std::thread([pid] {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
      }).detach();
      break;
    }
    // With no pipe to block on, the loop sleeps 1 to 10 ms between checks.
    if (!pipeOpen) std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, std::min(remainingMs(), 10))));
  }
  if (captureOutput) ::close(pipeFds[0]);
  return result;
}

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  // An empty path when the link cannot be read.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

bool HasAdministratorRights() { return ::geteuid() == 0; }

}  // namespace tk
