// Running another program from a test: the peers our files must satisfy (LibreOffice, unzip,
// Python's zipfile).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tk::test {

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;   // valid when the program ran and exited on its own
  int termSignal = 0;  // the signal that ended the program, unless it was our kill at the timeout
  std::string output;  // standard output and standard error together
};

// Runs `argv` (argv[0] looked up in PATH), waits at most `timeoutSeconds`, and kills the
// program's whole process group when it takes longer.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds);

// Whether an executable of that name is on PATH (or the absolute path is executable).
bool HaveProgram(const std::string& name);

}  // namespace tk::test
