#include <systemd/sd-daemon.h>

#include "platform/service_manager.h"

namespace tk {

bool ServiceManagerRunning() { return sd_booted() > 0; }

void NotifyServiceReady() { sd_notify(0, "READY=1\nSTATUS=Ringing bells on schedule"); }

void NotifyServiceStopping() { sd_notify(0, "STOPPING=1"); }

void NotifyServiceAlive() { sd_notify(0, "WATCHDOG=1"); }

}  // namespace tk
