// Talking to the service manager that runs the headless service (systemd on Linux).
// Outside a service manager every call is a harmless no-op.
#pragma once

#include <string_view>

namespace tk {

// Whether the machine's service manager is up (systemd booted the system).
bool ServiceManagerRunning();

// Start-up finished: the service is running.
void NotifyServiceReady();
// The service begins to stop.
void NotifyServiceStopping();
// The worker is alive; a manager with a watchdog restarts a service that stops saying so.
void NotifyServiceAlive();
// Sends `state` ("KEY=value" lines) to the manager named by $NOTIFY_SOCKET, if any.
void NotifyServiceManager(std::string_view state);

}  // namespace tk
