/*
 * Runs a loopback TCP listener on its own thread that records, per accepted connection, every byte
 * received until the peer closes. The constructor readies the socket and a stop pipe before
 * starting Serve, and the destructor signals the pipe, joins, then closes. Serve and the readers
 * share received_ and closed_ under mutex_, and changed_ wakes WaitForConnections whenever a
 * connection gets data or closes.
 */
#include "support/recording_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <stdexcept>

namespace tk::test {

RecordingServer::RecordingServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0 in the zeroed address lets the system choose, and getsockname reads the choice back;
  // any failing step throws.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 256) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot start the recording server");
  }
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RecordingServer::~RecordingServer() {
  const char stop = 1;
  // One byte on the pipe wakes poll in Serve; closing only after the join keeps Serve from polling
  // closed descriptors.
  [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
  thread_.join();
  ::close(listenFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void RecordingServer::Serve() {
  std::map<int, size_t> clients;  // socket -> index in received_
  for (;;) {
    // Rebuilt on each pass because clients changes: entry 0 is the stop pipe, 1 the listener, the
    // rest open connections.
    std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const auto& [fd, index] : clients) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        clients[fd] = received_.size();
        received_.emplace_back();
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      std::lock_guard<std::mutex> lock(mutex_);
      // Zero means end of stream and a negative result an error; both close the connection and
      // count it in closed_.
      if (n > 0) {
        received_[clients[fds[i].fd]].append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        clients.erase(fds[i].fd);
        ++closed_;
      }
      changed_.notify_all();
    }
  }
  for (const auto& [fd, index] : clients) ::close(fd);
}

std::vector<std::string> RecordingServer::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool RecordingServer::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Counts closed connections rather than accepted ones, so every counted connection's bytes are
  // complete when this returns true.
  return changed_.wait_for(lock, timeout, [&] { return closed_ >= count; });
}

}  // namespace tk::test
