// Starting the real bell service from a test, as the service manager would.
#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace tk::test {

// `executable --service` as a child process; its pid (negative when fork failed). The child
// inherits the environment, so a TempDataFolder of the test is its data folder.
inline pid_t StartServiceProcess(const char* executable) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl(executable, executable, "--service", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

}  // namespace tk::test
