#include "peers/socket_peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "model/text.h"

extern char** environ;

namespace tk::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

uint16_t LocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &size);
  return ntohs(sa.sin_port);
}

int ListenOn(uint16_t port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in sa = Loopback(port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int MillisLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

size_t CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return 0;
  size_t n = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

}  // namespace

// ---- LineLog -----------------------------------------------------------------------------------

LogSink LineLog::Sink() {
  return [this](std::u16string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    changed_.notify_all();
  };
}

std::vector<std::u16string> LineLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string LineLog::Dump() const {
  std::string out;
  for (const std::u16string& line : Lines()) out += Utf16ToUtf8(line) + "\n";
  return out;
}

size_t LineLog::Count(std::u16string_view part) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const std::u16string& line : lines_) {
    if (line.find(part) != std::u16string::npos) ++n;
  }
  return n;
}

bool LineLog::WaitFor(std::u16string_view part, Millis timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    for (const std::u16string& line : lines_) {
      if (line.find(part) != std::u16string::npos) return true;
    }
    return false;
  });
}

void LineLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// ---- TcpRecorder -------------------------------------------------------------------------------

TcpRecorder::TcpRecorder(Behaviour behaviour, uint16_t port) : behaviour_(behaviour) {
  listener_ = ListenOn(port, SOMAXCONN);
  if (listener_ >= 0) port_ = LocalPort(listener_);
  if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Run(); });
}

TcpRecorder::~TcpRecorder() {
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  thread_.join();
  if (listener_ >= 0) close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

void TcpRecorder::Run() {
  struct Open {
    int fd;
    size_t index;
    SteadyClock::time_point nextAnswer;
  };
  std::vector<Open> open;
  for (;;) {
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Open& o : open) fds.push_back({o.fd, POLLIN, 0});
    const bool chatter = behaviour_ == Behaviour::Chatter && !open.empty();
    poll(fds.data(), fds.size(), chatter ? 20 : -1);
    if ((fds[0].revents & POLLIN) != 0) break;
    if ((fds[1].revents & POLLIN) != 0) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        size_t index;
        {
          std::lock_guard lock(mutex_);
          connections_.emplace_back();
          index = connections_.size() - 1;
          changed_.notify_all();
        }
        if (behaviour_ == Behaviour::CloseAtOnce) {
          close(fd);
        } else {
          open.push_back({fd, index, SteadyClock::now() + Millis(100)});
        }
      }
    }
    // Only the connections that were polled; one accepted just now waits for the next round.
    const size_t polled = fds.size() - 2;
    std::vector<Open> still(open.begin() + static_cast<std::ptrdiff_t>(polled), open.end());
    for (size_t i = 0; i < polled; ++i) {
      Open o = open[i];
      bool keep = true;
      if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        uint8_t buffer[4096];
        const ssize_t n = recv(o.fd, buffer, sizeof buffer, 0);
        std::lock_guard lock(mutex_);
        Connection& c = connections_[o.index];
        if (n > 0) {
          if (c.bytes.empty()) c.firstByte = std::chrono::system_clock::now();
          c.bytes.insert(c.bytes.end(), buffer, buffer + n);
          if (behaviour_ == Behaviour::CloseAfterRead) keep = false;
          if (behaviour_ == Behaviour::AnswerAndClose) {
            (void)!send(o.fd, "OK", 2, MSG_NOSIGNAL);
            keep = false;
          }
        } else {
          c.peerClosed = true;
          keep = false;
        }
        changed_.notify_all();
      }
      if (keep && behaviour_ == Behaviour::Chatter && SteadyClock::now() >= o.nextAnswer) {
        (void)!send(o.fd, "chatter", 7, MSG_NOSIGNAL);
        o.nextAnswer = SteadyClock::now() + Millis(100);
      }
      if (keep) {
        still.push_back(o);
      } else {
        close(o.fd);
      }
    }
    open = std::move(still);
  }
  for (const Open& o : open) close(o.fd);
}

std::vector<TcpRecorder::Connection> TcpRecorder::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

size_t TcpRecorder::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

bool TcpRecorder::WaitFor(size_t count, size_t bytesEach, Millis timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t done = 0;
    for (const Connection& c : connections_) {
      if (c.bytes.size() >= bytesEach) ++done;
    }
    return done >= count;
  });
}

bool TcpRecorder::WaitForClosed(size_t count, Millis timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    size_t closed = 0;
    for (const Connection& c : connections_) {
      if (c.peerClosed) ++closed;
    }
    return closed >= count;
  });
}

// ---- UdpRecorder -------------------------------------------------------------------------------

UdpRecorder::UdpRecorder(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in sa = Loopback(port);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd_);
    fd_ = -1;
  }
  if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
      poll(fds, 2, -1);
      if ((fds[0].revents & POLLIN) != 0) return;
      if ((fds[1].revents & POLLIN) != 0) {
        uint8_t buffer[2048];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n >= 0) {
          std::lock_guard lock(mutex_);
          datagrams_.emplace_back(buffer, buffer + n);
          changed_.notify_all();
        }
      }
    }
  });
}

UdpRecorder::~UdpRecorder() {
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  thread_.join();
  if (fd_ >= 0) close(fd_);
  close(wake_[0]);
  close(wake_[1]);
}

std::vector<Bytes> UdpRecorder::Datagrams() const {
  std::lock_guard lock(mutex_);
  return datagrams_;
}

bool UdpRecorder::WaitFor(size_t count, Millis timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return datagrams_.size() >= count; });
}

// ---- RefusingPort, SilentPort ------------------------------------------------------------------

RefusingPort::RefusingPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in sa = Loopback(0);
  bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  port_ = LocalPort(fd_);
}

RefusingPort::~RefusingPort() {
  close(fd_);
}

SilentPort::SilentPort() {
  listener_ = ListenOn(0, 0);
  if (listener_ < 0) return;
  port_ = LocalPort(listener_);
  const sockaddr_in sa = Loopback(port_);
  // Fill the accept queue until an attempt gets no answer.
  for (int i = 0; i < 16 && !ok_; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    fillers_.push_back(fd);
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 200) == 0) ok_ = true;
  }
}

SilentPort::~SilentPort() {
  for (const int fd : fillers_) close(fd);
  if (listener_ >= 0) close(listener_);
}

// ---- HostDevice --------------------------------------------------------------------------------

HostDevice::HostDevice(uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in sa = Loopback(port);
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

HostDevice::~HostDevice() {
  Close();
}

Bytes HostDevice::ReadAtLeast(size_t count, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (fd_ >= 0 && received_.size() < count) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    uint8_t buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return received_;
}

bool HostDevice::SeesEndOfFile(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    uint8_t buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return false;
}

void HostDevice::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// ---- Helpers -----------------------------------------------------------------------------------

uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  const uint16_t port = LocalPort(fd);
  close(fd);
  return port;
}

size_t ThreadCount() {
  return CountEntries("/proc/self/task");
}
size_t OpenFdCount() {
  return CountEntries("/proc/self/fd");
}

bool Eventually(const std::function<bool()>& condition, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(Millis(5));
  }
}

// ---- ChildProcess ------------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  in_ = in[1];
  out_ = out[0];
}

ChildProcess::~ChildProcess() {
  if (in_ >= 0) close(in_);  // the peer ends when its input closes
  if (pid_ > 0) {
    int status = 0;
    const auto deadline = SteadyClock::now() + Millis(2000);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (SteadyClock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(Millis(10));
    }
  }
  if (out_ >= 0) close(out_);
}

std::optional<std::string> ChildProcess::ReadLine(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      seen_.push_back(line);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) return std::nullopt;
    char chunk[1024];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

bool ChildProcess::WaitForLine(std::string_view part, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (auto line = ReadLine(Millis(MillisLeft(deadline)))) {
    if (line->find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tk::test
