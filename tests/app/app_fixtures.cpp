#include "app_fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tk::test {

Device LoopbackDevice(const std::u16string& id, uint16_t port, const std::u16string& description) {
  Device device;
  device.id = id;
  device.description = description;
  device.type = Generic;
  device.mode = Client;
  device.ip = u"127.0.0.1";
  device.port = port;
  device.command = u"FF:01:02";
  return device;
}

Device ListeningDevice(const std::u16string& id, uint16_t port) {
  Device device;
  device.id = id;
  device.type = Generic;
  device.mode = Host;
  device.port = port;
  device.command = u"FF:01:02";
  return device;
}

BellEvent EventAt(int32_t day, int32_t hour, int32_t minute, int32_t second,
                  const std::u16string& deviceId, const std::u16string& description) {
  BellEvent event;
  event.day = day;
  event.hour = hour;
  event.minute = minute;
  event.second = second;
  event.deviceId = deviceId;
  event.description = description;
  return event;
}

uint16_t UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace tk::test
