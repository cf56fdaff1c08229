// The desktop role of the one executable: the Qt application with its main window.
#pragma once

namespace tk {

// Creates the application object (icon, style sheet), shows the main window and runs the event
// loop; returns its result. Called only for the desktop role: the service and control roles
// never create a Qt object.
//
// With TOLLKEEPER_STARTUP_PROBE set, the window reports how long it took to be on screen and
// quits at once (see bench/bench_desktop_start.cpp): the value is the CLOCK_MONOTONIC instant
// of the launch in nanoseconds, or anything else to count from the entry into this function.
int RunDesktopApplication(int argc, char** argv);

}  // namespace tk
