// On Windows the service control manager learns the service's state from the status reports
// the service process makes itself (service/service_process_win32.cpp); it has no separate
// notification channel, so these calls have nothing to add.
#include "platform/service_manager.h"

namespace tk {

bool ServiceManagerRunning() {
  return true;  // the SCM is part of every Windows session
}

void NotifyServiceReady() {}
void NotifyServiceStopping() {}
void NotifyServiceAlive() {}
void NotifyServiceManager(std::string_view) {}

}  // namespace tk
