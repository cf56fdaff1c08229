/*
 * Runs another program for a test and reports how it ended, and checks whether a program can be
 * found. RunProcess forks a child that starts its own process group and sends stdout and stderr to
 * one temporary file. The parent polls every 20 ms until the child exits or the deadline passes,
 * then reads the file back and deletes it. HaveProgram checks for execute permission, either on a
 * path given with a slash or in each PATH folder.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace tk::test {

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds) {
  ProcessResult result;
  // mkstemp needs a writable array ending in XXXXXX, which it replaces in place, so this cannot be
  // a string literal.
  char logName[] = "/tmp/tollkeeper-process-XXXXXX";
  const int logFd = mkstemp(logName);
  if (logFd < 0) return result;

  // The pointers borrow from the strings in argv, which outlive the exec. execvp needs the final
  // null entry.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // A new process group lets the timeout kill reach anything the program itself started.
    setpgid(0, 0);
    dup2(logFd, STDOUT_FILENO);
    dup2(logFd, STDERR_FILENO);
    const int nullFd = open("/dev/null", O_RDONLY);
    if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
    execvp(args[0], args.data());
    // This is reached only if execvp failed. _exit leaves the parent's copied stdio buffers and
    // exit handlers alone.
    _exit(127);
  }
  // The child holds its own copies of the descriptor, so the parent's copy is not needed in either
  // case.
  close(logFd);
  if (pid < 0) {
    unlink(logName);
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      // The child is reaped after the kill. Its status is not reported, because a timed-out result
      // keeps exitCode -1 and termSignal 0.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (!result.timedOut && WIFSIGNALED(status)) result.termSignal = WTERMSIG(status);
  result.output = ReadFile(logName);
  unlink(logName);
  return result;
}

bool HaveProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Empty PATH entries are skipped rather than treated as the current folder.
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace tk::test
