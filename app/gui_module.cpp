// The entry point of the desktop module that the executable loads for the desktop role.
#include "app/desktop_main.h"

#ifdef _WIN32
#define TK_MODULE_EXPORT __declspec(dllexport)
#else
#define TK_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TK_MODULE_EXPORT int TollkeeperRunDesktop(int argc, char** argv) {
  return tk::RunDesktopApplication(argc, argv);
}
