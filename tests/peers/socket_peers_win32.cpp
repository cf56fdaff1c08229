#include "peers/socket_peers.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>
#include <tlhelp32.h>

#include <cstring>

#include "model/text.h"

namespace tk::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The header keeps sockets in ints, as POSIX descriptors; Windows socket handles are small
// kernel handle values, which an int holds.
SOCKET S(int fd) {
  return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}
int Fd(SOCKET s) {
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
void close(int fd) {
  if (fd >= 0) ::closesocket(S(fd));
}

// Windows Sockets must be started in every process that uses them; the peers may be made before
// the code under test starts them, and never clean them up.
const bool kSocketsStarted = [] {
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

using pollfd = WSAPOLLFD;
int poll(pollfd* fds, size_t count, int timeout) {
  return ::WSAPoll(fds, static_cast<ULONG>(count), timeout);
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

uint16_t LocalPort(int fd) {
  sockaddr_in sa{};
  int size = sizeof sa;
  getsockname(S(fd), reinterpret_cast<sockaddr*>(&sa), &size);
  return ntohs(sa.sin_port);
}

int Socket(int type) {
  return Fd(::WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
}

int ListenOn(uint16_t port, int backlog) {
  const int fd = Socket(SOCK_STREAM);
  const sockaddr_in sa = Loopback(port);
  if (bind(S(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(S(fd), backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A wake-up channel for a peer's thread: a UDP socket on the loopback that the owner sends one
// datagram to (Windows has no pipe that poll can watch). wake[0] is the socket, wake[1] its port.
void OpenWake(int wake[2]) {
  wake[0] = Socket(SOCK_DGRAM);
  const sockaddr_in sa = Loopback(0);
  bind(S(wake[0]), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  wake[1] = LocalPort(wake[0]);
}

void Wake(const int wake[2]) {
  const int fd = Socket(SOCK_DGRAM);
  const sockaddr_in sa = Loopback(static_cast<uint16_t>(wake[1]));
  sendto(S(fd), "x", 1, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  close(fd);
}

int MillisLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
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
  OpenWake(wake_);
  thread_ = std::thread([this] { Run(); });
}

TcpRecorder::~TcpRecorder() {
  Wake(wake_);
  thread_.join();
  if (listener_ >= 0) close(listener_);
  close(wake_[0]);
}

void TcpRecorder::Run() {
  struct Open {
    int fd;
    size_t index;
    SteadyClock::time_point nextAnswer;
  };
  std::vector<Open> open;
  for (;;) {
    std::vector<pollfd> fds{{S(wake_[0]), POLLRDNORM, 0}, {S(listener_), POLLRDNORM, 0}};
    for (const Open& o : open) fds.push_back({S(o.fd), POLLRDNORM, 0});
    const bool chatter = behaviour_ == Behaviour::Chatter && !open.empty();
    poll(fds.data(), fds.size(), chatter ? 20 : -1);
    if ((fds[0].revents & POLLRDNORM) != 0) break;
    if ((fds[1].revents & POLLRDNORM) != 0) {
      const int fd = Fd(accept(S(listener_), nullptr, nullptr));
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
      if ((fds[i + 2].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0) {
        char buffer[4096];
        const int n = recv(S(o.fd), buffer, sizeof buffer, 0);
        std::lock_guard lock(mutex_);
        Connection& c = connections_[o.index];
        if (n > 0) {
          if (c.bytes.empty()) c.firstByte = std::chrono::system_clock::now();
          c.bytes.insert(c.bytes.end(), buffer, buffer + n);
          if (behaviour_ == Behaviour::CloseAfterRead) keep = false;
          if (behaviour_ == Behaviour::AnswerAndClose) {
            send(S(o.fd), "OK", 2, 0);
            keep = false;
          }
        } else {
          c.peerClosed = true;
          keep = false;
        }
        changed_.notify_all();
      }
      if (keep && behaviour_ == Behaviour::Chatter && SteadyClock::now() >= o.nextAnswer) {
        send(S(o.fd), "chatter", 7, 0);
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
  fd_ = Socket(SOCK_DGRAM);
  const sockaddr_in sa = Loopback(port);
  if (bind(S(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd_);
    fd_ = -1;
  }
  OpenWake(wake_);
  thread_ = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{S(wake_[0]), POLLRDNORM, 0}, {S(fd_), POLLRDNORM, 0}};
      poll(fds, fd_ >= 0 ? 2 : 1, -1);
      if ((fds[0].revents & POLLRDNORM) != 0) return;
      if ((fds[1].revents & POLLRDNORM) != 0) {
        char buffer[2048];
        const int n = recv(S(fd_), buffer, sizeof buffer, 0);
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
  Wake(wake_);
  thread_.join();
  if (fd_ >= 0) close(fd_);
  close(wake_[0]);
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
  fd_ = Socket(SOCK_STREAM);
  const sockaddr_in sa = Loopback(0);
  bind(S(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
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
    const int fd = Socket(SOCK_STREAM);
    u_long nonBlocking = 1;
    ioctlsocket(S(fd), FIONBIO, &nonBlocking);
    connect(S(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    fillers_.push_back(fd);
    pollfd p{S(fd), POLLWRNORM, 0};
    if (poll(&p, 1, 200) == 0) ok_ = true;
  }
}

SilentPort::~SilentPort() {
  for (const int fd : fillers_) close(fd);
  if (listener_ >= 0) close(listener_);
}

// ---- HostDevice --------------------------------------------------------------------------------

HostDevice::HostDevice(uint16_t port) {
  fd_ = Socket(SOCK_STREAM);
  const sockaddr_in sa = Loopback(port);
  if (connect(S(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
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
    pollfd p{S(fd_), POLLRDNORM, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    char buffer[4096];
    const int n = recv(S(fd_), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return received_;
}

bool HostDevice::SeesEndOfFile(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (fd_ >= 0) {
    pollfd p{S(fd_), POLLRDNORM, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    char buffer[4096];
    const int n = recv(S(fd_), buffer, sizeof buffer, 0);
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
  const int fd = Socket(SOCK_STREAM);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  bind(S(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  const uint16_t port = LocalPort(fd);
  close(fd);
  return port;
}

size_t ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  size_t n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++n;
  }
  CloseHandle(snapshot);
  return n;
}
// The process's open handles: sockets are handles on Windows.
size_t OpenFdCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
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
// The child is started through CreateProcess; under Wine a Linux program (the Python peers) can
// be started that way too. Its pipes' handles are kept in the header's ints.

namespace {

HANDLE H(int value) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

std::wstring Wide(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
    CloseHandle(inRead);
    CloseHandle(inWrite);
    return;
  }
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += L' ';
    line += L'"' + Wide(arg) + L'"';
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = outWrite;
  PROCESS_INFORMATION info{};
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &info);
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (!ok) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = static_cast<int>(info.dwProcessId);
  in_ = static_cast<int>(reinterpret_cast<intptr_t>(inWrite));
  out_ = static_cast<int>(reinterpret_cast<intptr_t>(outRead));
}

ChildProcess::~ChildProcess() {
  if (in_ >= 0) CloseHandle(H(in_));  // the peer ends when its input closes
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, 2000) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 2000);
    }
    CloseHandle(process_);
  }
  if (out_ >= 0) CloseHandle(H(out_));
}

std::optional<std::string> ChildProcess::ReadLine(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      seen_.push_back(line);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    // Anonymous pipes cannot be waited on: look for waiting bytes until the time is up.
    DWORD available = 0;
    if (!PeekNamedPipe(H(out_), nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
    if (available == 0) {
      if (MillisLeft(deadline) == 0) return std::nullopt;
      std::this_thread::sleep_for(Millis(10));
      continue;
    }
    char chunk[1024];
    DWORD n = 0;
    if (!ReadFile(H(out_), chunk, sizeof chunk, &n, nullptr) || n == 0) return std::nullopt;
    buffer_.append(chunk, n);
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
