// The desktop role, loaded on demand: the executable links only the core, and the window with
// Qt comes from a module beside it (in the build folder) or in the package's private library
// folder. The service and control roles therefore run on a machine without Qt.
#pragma once

#include <filesystem>
#include <vector>

namespace tk {

// The module's file name and the entry point it exports:
//   extern "C" int TollkeeperRunDesktop(int argc, char** argv);
#ifdef _WIN32
inline constexpr char kDesktopModuleName[] = "tollkeeper-gui.dll";
#else
inline constexpr char kDesktopModuleName[] = "tollkeeper-gui.so";
#endif
inline constexpr char kDesktopEntryName[] = "TollkeeperRunDesktop";

// Where the module is looked for, in order: beside the executable, then in ../lib/tollkeeper
// (the installed layout: /usr/bin/tollkeeper, /usr/lib/tollkeeper/tollkeeper-gui.so).
std::vector<std::filesystem::path> DesktopModuleCandidates(const std::filesystem::path& executable);

// Loads the module and runs the desktop application; its exit code. When no module can be
// loaded, says why on standard error and returns 1.
int RunDesktopModule(int argc, char** argv);

}  // namespace tk
