// The service manager's notification protocol, spoken directly: one datagram of "KEY=value" lines
// to the Unix socket named in $NOTIFY_SOCKET (a leading "@" names an abstract socket). The
// protocol is small and stable, and speaking it here spares the service the client library and
// the half-dozen compression and crypto libraries it would map into an otherwise idle process.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/service_manager.h"

namespace tk {

bool ServiceManagerRunning() {
  // What systemd itself checks to tell whether it booted the system.
  struct stat info {};
  return lstat("/run/systemd/system/", &info) == 0 && S_ISDIR(info.st_mode);
}

void NotifyServiceManager(std::string_view state) {
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  if (socketName == nullptr) return;
  const size_t length = std::strlen(socketName);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (length < 2 || length >= sizeof(address.sun_path) ||
      (socketName[0] != '/' && socketName[0] != '@')) {
    return;
  }
  std::memcpy(address.sun_path, socketName, length);
  if (socketName[0] == '@') address.sun_path[0] = '\0';
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  // The manager may be gone or busy; a lost notification costs at most a watchdog restart.
  sendto(fd, state.data(), state.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
         reinterpret_cast<const sockaddr*>(&address), size);
  close(fd);
}

void NotifyServiceReady() { NotifyServiceManager("READY=1\nSTATUS=Ringing bells on schedule"); }

void NotifyServiceStopping() { NotifyServiceManager("STOPPING=1"); }

void NotifyServiceAlive() { NotifyServiceManager("WATCHDOG=1"); }

}  // namespace tk
