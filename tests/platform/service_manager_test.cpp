// The readiness and watchdog notifications reach a manager listening where $NOTIFY_SOCKET says,
// on a socket path or an abstract name, and go nowhere without it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/service_manager.h"
#include "support/test_support.h"

namespace tk {
namespace {

// A datagram socket bound where a service manager would listen.
class FakeManager {
 public:
  explicit FakeManager(const std::string& name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  ~FakeManager() {
    unsetenv("NOTIFY_SOCKET");
    close(fd_);
  }
  FakeManager(const FakeManager&) = delete;
  FakeManager& operator=(const FakeManager&) = delete;

  bool bound() const { return bound_; }
  // The next datagram, or "" when none arrived.
  std::string Next() const {
    char buffer[512];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

TEST(ServiceManager, NotificationsReachTheNamedSocket) {
  test::TempDataFolder dir;
  const std::string names[] = {dir.file("notify").string(),
                               "@tollkeeper-test-" + std::to_string(getpid())};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    FakeManager manager(name);
    ASSERT_TRUE(manager.bound());
    NotifyServiceReady();
    EXPECT_EQ(manager.Next(), "READY=1\nSTATUS=Ringing bells on schedule");
    NotifyServiceAlive();
    EXPECT_EQ(manager.Next(), "WATCHDOG=1");
    NotifyServiceStopping();
    EXPECT_EQ(manager.Next(), "STOPPING=1");
  }
}

TEST(ServiceManager, WithoutAManagerNothingIsSentAndNothingFails) {
  unsetenv("NOTIFY_SOCKET");
  NotifyServiceReady();
  setenv("NOTIFY_SOCKET", "relative/name", 1);
  NotifyServiceReady();
  setenv("NOTIFY_SOCKET", "/nonexistent/folder/notify", 1);
  NotifyServiceAlive();
  unsetenv("NOTIFY_SOCKET");
}

}  // namespace
}  // namespace tk
