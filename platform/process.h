// Running other programs (systemctl, pkexec) without a shell, and facts about this process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tk {

struct ProcessResult {
  bool started = false;   // the program could be run at all
  bool finished = false;  // it ended within the time allowed
  int exitCode = -1;      // its exit status when finished (128 + signal when killed by one)
  int error = 0;          // the OS error when it could not be started
  std::string output;     // what it wrote to standard output, when captured
};

// Runs argv[0] (looked up in PATH when it has no slash) with the given arguments and waits at
// most `timeoutMs` for it (negative: no limit). A program still running at the time-out is left
// to finish on its own (and reaped then). Standard error goes to this process's standard error.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutMs,
                         bool captureOutput = false);

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// Whether this process runs with the rights that administering services needs.
bool HasAdministratorRights();

}  // namespace tk
