/*
 * Finds and runs the desktop module. Candidate paths are tried in order, and the first one that
 * exists and exports the entry symbol is called; its return value becomes the exit code. Otherwise
 * a path and a reason go to standard error, and the result is 1.
 */
#include "service/desktop_loader.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/module.h"
#include "platform/process.h"

namespace tk {

std::vector<std::filesystem::path> DesktopModuleCandidates(
    const std::filesystem::path& executable) {
  const std::filesystem::path folder = executable.parent_path();
  // For /usr/bin/tollkeeper this gives /usr/bin/tollkeeper-gui.so, then
  // /usr/lib/tollkeeper/tollkeeper-gui.so once normalised.
  return {folder / kDesktopModuleName,
          (folder / ".." / "lib" / "tollkeeper" / kDesktopModuleName).lexically_normal()};
}

int RunDesktopModule(int argc, char** argv) {
  using Entry = int (*)(int, char**);
  std::string why = "not found";
  std::filesystem::path tried;
  for (const std::filesystem::path& candidate : DesktopModuleCandidates(ExecutablePath())) {
    std::error_code ec;
    // The error_code overload keeps exists() from throwing, and an unreadable candidate counts as
    // missing.
    if (!std::filesystem::exists(candidate, ec)) continue;
    std::string error;
    if (void* entry = LoadModuleSymbol(candidate, kDesktopEntryName, error)) {
      return reinterpret_cast<Entry>(entry)(argc, argv);
    }
    // A module that is there but does not load says more than one that is missing.
    why = error;
    tried = candidate;
    break;
  }
  // When no candidate existed, the message names the first one with "not found".
  if (tried.empty()) tried = DesktopModuleCandidates(ExecutablePath()).front();
  std::fprintf(stderr,
               "Tollkeeper: the desktop application could not be loaded.\n"
               "  %s: %s\n"
               "The bell service does not need it: tollkeeper --service runs it without a "
               "window.\n",
               tried.string().c_str(), why.c_str());
  return 1;
}

}  // namespace tk
