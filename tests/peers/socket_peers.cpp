/*
 * Provides test peers that talk to the code under test over loopback sockets and pipes, written
 * once over a small layer of calls that differ between Windows and POSIX. The recorders each run a
 * thread that polls their socket together with a wake-up channel, store what arrives under a
 * mutex, and notify a condition variable that their WaitFor methods block on; the destructor wakes
 * the thread, joins it and only then closes the sockets. RefusingPort and SilentPort reserve ports
 * that refuse or never answer connections, HostDevice is a client with buffered reads, and
 * ChildProcess runs a program with piped input and output and reads it by lines.
 */
#include "peers/socket_peers.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>
#include <tlhelp32.h>
#else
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
#include <map>
#endif

#include <cstddef>
#include <cstring>
#include <string_view>

#include "model/text.h"

#ifndef _WIN32
// Passed to posix_spawn so the child gets the test process's environment.
extern char** environ;
#endif

namespace tk::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Port 0 lets the system choose a free port when the socket is bound.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

// Declared here because the Windows wake-up channel needs it before the shared helpers are
// defined.
uint16_t LocalPort(int fd);

// ---- What the OS does its own way --------------------------------------------------------------
// The peers below are written once against these few calls.

#ifdef _WIN32

// The header keeps sockets in ints, as POSIX descriptors; Windows socket handles are small
// kernel handle values, which an int holds.
SOCKET S(int fd) {
  // A negative value marks a failed socket and maps back to INVALID_SOCKET.
  return fd < 0 ? INVALID_SOCKET : static_cast<SOCKET>(fd);
}
int Fd(SOCKET s) {
  return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}
void CloseSocket(int fd) {
  if (fd >= 0) ::closesocket(S(fd));
}

// Windows Sockets must be started in every process that uses them; the peers may be made before
// the code under test starts them, and never clean them up.
const bool kSocketsStarted = [] {
  // Runs during static initialization, so the peers can use sockets before any other code has
  // started them.
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

using pollfd = WSAPOLLFD;
constexpr short kReadable = POLLRDNORM;
constexpr short kWritable = POLLWRNORM;
int Poll(pollfd* fds, size_t count, int timeout) {
  return ::WSAPoll(fds, static_cast<ULONG>(count), timeout);
}

int OpenSocket(int type, bool nonBlocking = false) {
  // The no-inherit flag keeps the socket out of processes started by ChildProcess, as SOCK_CLOEXEC
  // does on POSIX.
  const int fd = Fd(::WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (nonBlocking) {
    u_long on = 1;
    // SilentPort needs a connect that returns at once instead of waiting for an answer.
    ioctlsocket(S(fd), FIONBIO, &on);
  }
  return fd;
}

// Nothing: Windows' SO_REUSEADDR would let another socket take a port that is listened on.
void AllowRebind(int) {}

int Accept(int listener) {
  return Fd(accept(S(listener), nullptr, nullptr));
}

ptrdiff_t Receive(int fd, uint8_t* buffer, size_t size) {
  return recv(S(fd), reinterpret_cast<char*>(buffer), static_cast<int>(size), 0);
}

void Send(int fd, std::string_view data) {
  send(S(fd), data.data(), static_cast<int>(data.size()), 0);
}

// A wake-up channel for a peer's thread: a UDP socket on the loopback that the owner sends one
// datagram to (Windows has no pipe that poll can watch). wake[0] is the socket, wake[1] its port.
void OpenWake(int wake[2]) {
  wake[0] = OpenSocket(SOCK_DGRAM);
  const sockaddr_in sa = Loopback(0);
  // Bound to a system-chosen loopback port, which is read back into wake[1] for Wake to send to.
  bind(S(wake[0]), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  wake[1] = LocalPort(wake[0]);
}

void Wake(const int wake[2]) {
  // A fresh socket for each call; the single datagram makes wake[0] readable, and the threads
  // treat that as the stop signal without reading it.
  const int fd = OpenSocket(SOCK_DGRAM);
  const sockaddr_in sa = Loopback(static_cast<uint16_t>(wake[1]));
  sendto(S(fd), "x", 1, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  CloseSocket(fd);
}

void CloseWake(const int wake[2]) {
  CloseSocket(wake[0]);  // wake[1] is only a port number
}

size_t CountThreads() {
  // The snapshot holds every thread on the system, so only those owned by this process are
  // counted.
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
size_t CountOpenHandles() {
  DWORD count = 0;
  // The count covers every kind of handle, not only sockets.
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

#else

// A socket is its descriptor.
int S(int fd) {
  return fd;
}
void CloseSocket(int fd) {
  close(fd);
}

constexpr short kReadable = POLLIN;
constexpr short kWritable = POLLOUT;
int Poll(pollfd* fds, size_t count, int timeout) {
  return poll(fds, count, timeout);
}

int OpenSocket(int type, bool nonBlocking = false) {
  // SOCK_CLOEXEC keeps the socket out of processes started by ChildProcess.
  return socket(AF_INET, type | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
}

void AllowRebind(int fd) {
  const int on = 1;
  // Lets a listener bind a port that an earlier connection left in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int Accept(int listener) {
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

ptrdiff_t Receive(int fd, uint8_t* buffer, size_t size) {
  return recv(fd, buffer, size, 0);
}

void Send(int fd, std::string_view data) {
  (void)!send(fd, data.data(), data.size(), MSG_NOSIGNAL);
}

// A wake-up channel for a peer's thread: a pipe the owner writes one byte to.
void OpenWake(int wake[2]) {
  // On failure both ends are -1, so Wake writes nothing.
  if (pipe2(wake, O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
}

void Wake(const int wake[2]) {
  // One byte is enough: the threads stop at the first readable event and never read it.
  if (wake[1] >= 0) (void)!write(wake[1], "x", 1);
}

void CloseWake(const int wake[2]) {
  close(wake[0]);
  close(wake[1]);
}

size_t CountEntries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return 0;
  size_t n = 0;
  while (dirent* entry = readdir(dir)) {
    // Skips "." and "..", which are not entries of their own.
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

size_t CountThreads() {
  // The kernel lists one entry per thread of the process here.
  return CountEntries("/proc/self/task");
}
size_t CountOpenHandles() {
  // The count includes the descriptor that opendir holds while listing the folder.
  return CountEntries("/proc/self/fd");
}

#endif

// ---- Shared helpers ----------------------------------------------------------------------------

uint16_t LocalPort(int fd) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  // If getsockname fails, sa stays zeroed and the result is port 0.
  getsockname(S(fd), reinterpret_cast<sockaddr*>(&sa), &size);
  return ntohs(sa.sin_port);
}

// Returns the listening socket, or -1 after closing it when bind or listen fails.
int ListenOn(uint16_t port, int backlog) {
  const int fd = OpenSocket(SOCK_STREAM);
  AllowRebind(fd);
  const sockaddr_in sa = Loopback(port);
  if (bind(S(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      listen(S(fd), backlog) != 0) {
    CloseSocket(fd);
    return -1;
  }
  return fd;
}

int MillisLeft(SteadyClock::time_point deadline) {
  // Clamped to 0 because a negative poll timeout would wait without end instead of returning at
  // once.
  const auto left = std::chrono::duration_cast<Millis>(deadline - SteadyClock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// ---- LineLog -----------------------------------------------------------------------------------

LogSink LineLog::Sink() {
  // The sink keeps a pointer to this log, so the log must outlive every call to it; the notify
  // wakes any WaitFor.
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
  // Lines returns a copy taken under the lock, so the conversion runs without holding the mutex.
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
  // Lines logged before the call also match; the predicate is re-checked at each notification, and
  // the result is false when the timeout passes without a match.
  return changed_.wait_for(lock, timeout, [&] {
    for (const std::u16string& line : lines_) {
      if (line.find(part) != std::u16string::npos) return true;
    }
    return false;
  });
}

void LineLog::Clear() {
  std::lock_guard lock(mutex_);
  // After this, a later WaitFor only sees lines logged from now on.
  lines_.clear();
}

// ---- TcpRecorder -------------------------------------------------------------------------------

TcpRecorder::TcpRecorder(Behaviour behaviour, uint16_t port) : behaviour_(behaviour) {
  // With port 0 the system picks the port and port_ reads it back; if listening fails, listener_
  // is -1 and port_ is left as it was.
  listener_ = ListenOn(port, SOMAXCONN);
  if (listener_ >= 0) port_ = LocalPort(listener_);
  OpenWake(wake_);
  // The thread starts last, once the listener and the wake-up channel exist.
  thread_ = std::thread([this] { Run(); });
}

TcpRecorder::~TcpRecorder() {
  // Without the wake-up, the thread could stay blocked in an unbounded poll and join would never
  // return.
  Wake(wake_);
  thread_.join();
  // Closed only after the join, so the thread never polls a closed socket.
  if (listener_ >= 0) CloseSocket(listener_);
  CloseWake(wake_);
}

void TcpRecorder::Run() {
  // One accepted connection: its socket, its index in connections_, and when the next chatter
  // message is due.
  struct Open {
    int fd;
    size_t index;
    SteadyClock::time_point nextAnswer;
  };
  std::vector<Open> open;
  for (;;) {
    // Slot 0 is the wake-up, slot 1 the listener, and from slot 2 on one per open connection, in
    // the order of open.
    std::vector<pollfd> fds{{S(wake_[0]), kReadable, 0}, {S(listener_), kReadable, 0}};
    for (const Open& o : open) fds.push_back({S(o.fd), kReadable, 0});
    const bool chatter = behaviour_ == Behaviour::Chatter && !open.empty();
    // Chatter with open connections polls every 20 ms so messages go out on time; otherwise the
    // poll waits until something happens.
    Poll(fds.data(), fds.size(), chatter ? 20 : -1);
    // Stops at once; connections still open are closed after the loop.
    if ((fds[0].revents & kReadable) != 0) break;
    if ((fds[1].revents & kReadable) != 0) {
      const int fd = Accept(listener_);
      if (fd >= 0) {
        size_t index;
        {
          std::lock_guard lock(mutex_);
          // The entry is made before any byte arrives, so ConnectionCount also counts connections
          // closed at once by CloseAtOnce.
          connections_.emplace_back();
          index = connections_.size() - 1;
          changed_.notify_all();
        }
        if (behaviour_ == Behaviour::CloseAtOnce) {
          CloseSocket(fd);
        } else {
          // The first chatter message is due 100 ms after the accept.
          open.push_back({fd, index, SteadyClock::now() + Millis(100)});
        }
      }
    }
    // Only the connections that were polled; one accepted just now waits for the next round.
    const size_t polled = fds.size() - 2;
    // Example: with three connections polled and one just accepted, fds has 5 slots, polled is 3,
    // and still starts with open[3], the new one, which is kept without being examined.
    std::vector<Open> still(open.begin() + static_cast<std::ptrdiff_t>(polled), open.end());
    for (size_t i = 0; i < polled; ++i) {
      Open o = open[i];
      bool keep = true;
      // A hang-up or error also leads to a receive, which then returns 0 or less and marks the
      // peer closed.
      if ((fds[i + 2].revents & (kReadable | POLLHUP | POLLERR)) != 0) {
        uint8_t buffer[4096];
        const ptrdiff_t n = Receive(o.fd, buffer, sizeof buffer);
        std::lock_guard lock(mutex_);
        Connection& c = connections_[o.index];
        if (n > 0) {
          // firstByte uses the system clock and is set only by the first data received.
          if (c.bytes.empty()) c.firstByte = std::chrono::system_clock::now();
          c.bytes.insert(c.bytes.end(), buffer, buffer + n);
          // CloseAfterRead closes after the first data; AnswerAndClose first sends "OK".
          if (behaviour_ == Behaviour::CloseAfterRead) keep = false;
          if (behaviour_ == Behaviour::AnswerAndClose) {
            Send(o.fd, "OK");
            keep = false;
          }
        } else {
          // An orderly close (0) and a receive error both count as the peer closing.
          c.peerClosed = true;
          keep = false;
        }
        // Notified for data and for closes, so both WaitFor and WaitForClosed re-check.
        changed_.notify_all();
      }
      // Only connections being kept chatter; o is a copy, and its new due time reaches still
      // below.
      if (keep && behaviour_ == Behaviour::Chatter && SteadyClock::now() >= o.nextAnswer) {
        Send(o.fd, "chatter");
        o.nextAnswer = SteadyClock::now() + Millis(100);
      }
      if (keep) {
        still.push_back(o);
      } else {
        CloseSocket(o.fd);
      }
    }
    open = std::move(still);
  }
  // Connections still open when the thread stops are closed here.
  for (const Open& o : open) CloseSocket(o.fd);
}

std::vector<TcpRecorder::Connection> TcpRecorder::Connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

size_t TcpRecorder::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

// Counts connections holding at least bytesEach bytes; with bytesEach 0, any accepted connection
// counts, so WaitFor(2, 0, t) is met by two accepts.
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

// peerClosed is set only when a receive sees the end or an error, not for connections the recorder
// closes itself.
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
  // On a failed bind fd_ is -1 and the thread watches only the wake-up channel.
  fd_ = OpenSocket(SOCK_DGRAM);
  const sockaddr_in sa = Loopback(port);
  if (bind(S(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    CloseSocket(fd_);
    fd_ = -1;
  }
  OpenWake(wake_);
  thread_ = std::thread([this] {
    for (;;) {
      // Without a socket only the wake-up is watched (WSAPoll refuses an invalid one).
      pollfd fds[2] = {{S(wake_[0]), kReadable, 0}, {S(fd_), kReadable, 0}};
      Poll(fds, fd_ >= 0 ? 2 : 1, -1);
      if ((fds[0].revents & kReadable) != 0) return;
      if ((fds[1].revents & kReadable) != 0) {
        uint8_t buffer[2048];
        const ptrdiff_t n = Receive(fd_, buffer, sizeof buffer);
        // An empty datagram is stored as empty bytes; a failed receive stores nothing.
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
  if (fd_ >= 0) CloseSocket(fd_);
  CloseWake(wake_);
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
  // Bound but never listening, so the port stays reserved and connections to it are refused.
  fd_ = OpenSocket(SOCK_STREAM);
  const sockaddr_in sa = Loopback(0);
  bind(S(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  port_ = LocalPort(fd_);
}

RefusingPort::~RefusingPort() {
  CloseSocket(fd_);
}

SilentPort::SilentPort() {
  // Backlog 0, and nothing ever accepts, so the queue fills after a few connections.
  listener_ = ListenOn(0, 0);
  if (listener_ < 0) return;
  port_ = LocalPort(listener_);
  const sockaddr_in sa = Loopback(port_);
  // Fill the accept queue until an attempt gets no answer.
  for (int i = 0; i < 16 && !ok_; ++i) {
    // Up to 16 attempts: if the socket becomes writable within 200 ms the connection completed,
    // while a poll timeout means the queue is full and ok_ is set; if that never happens, ok_
    // stays false.
    const int fd = OpenSocket(SOCK_STREAM, /*nonBlocking=*/true);
    connect(S(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    // Kept open until the destructor so the queue stays full.
    fillers_.push_back(fd);
    pollfd p{S(fd), kWritable, 0};
    if (Poll(&p, 1, 200) == 0) ok_ = true;
  }
}

SilentPort::~SilentPort() {
  for (const int fd : fillers_) CloseSocket(fd);
  if (listener_ >= 0) CloseSocket(listener_);
}

// ---- HostDevice --------------------------------------------------------------------------------

HostDevice::HostDevice(uint16_t port) {
  fd_ = OpenSocket(SOCK_STREAM);
  const sockaddr_in sa = Loopback(port);
  // A blocking connect; on failure fd_ is -1 and the reads below return without waiting.
  if (connect(S(fd_), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    CloseSocket(fd_);
    fd_ = -1;
  }
}

HostDevice::~HostDevice() {
  Close();
}

// Bytes pile up in received_ across calls and the whole buffer is returned; it stops at the
// deadline, at the end or on an error, so it may hold fewer than count bytes.
Bytes HostDevice::ReadAtLeast(size_t count, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (fd_ >= 0 && received_.size() < count) {
    pollfd p{S(fd_), kReadable, 0};
    if (Poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    uint8_t buffer[4096];
    const ptrdiff_t n = Receive(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return received_;
}

// True on end of file or a receive error, false on timeout or without a socket; data read while
// waiting is kept in received_.
bool HostDevice::SeesEndOfFile(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  while (fd_ >= 0) {
    pollfd p{S(fd_), kReadable, 0};
    if (Poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
    uint8_t buffer[4096];
    const ptrdiff_t n = Receive(fd_, buffer, sizeof buffer);
    if (n <= 0) return true;
    received_.insert(received_.end(), buffer, buffer + n);
  }
  return false;
}

void HostDevice::Close() {
  // Safe to call twice: fd_ is reset, so the destructor does not close the socket again.
  if (fd_ >= 0) CloseSocket(fd_);
  fd_ = -1;
}

// ---- Helpers -----------------------------------------------------------------------------------

uint16_t FreePort() {
  const int fd = OpenSocket(SOCK_STREAM);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  // Binds to port 0 on any address so the system chooses, reads that port, and closes the socket,
  // leaving the port free.
  bind(S(fd), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  const uint16_t port = LocalPort(fd);
  CloseSocket(fd);
  return port;
}

size_t ThreadCount() {
  return CountThreads();
}
size_t OpenFdCount() {
  return CountOpenHandles();
}

// The condition is always checked at least once, even with a zero timeout, and is then re-checked
// every 5 ms.
bool Eventually(const std::function<bool()>& condition, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(Millis(5));
  }
}

// ---- ChildProcess ------------------------------------------------------------------------------

#ifdef _WIN32
// The child is started through CreateProcess; under Wine a Linux program (the Python peers) can
// be started that way too. Its pipes' handles are kept in the header's ints.

namespace {

// The pipe and process handles are kept in int fields and turned back here.
HANDLE H(int value) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value));
}

// Each UTF-16 unit is copied as one wchar_t, which is 16 bits on Windows.
std::wstring Wide(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

// Its lines end in CR LF.
constexpr bool kLinesEndInCrLf = true;

// Reads what the child has written once some is there: the count read, or 0 or less at the end
// of its output, on an error or when `deadline` passes first.
ptrdiff_t ReadOutput(int out, char* chunk, size_t size, SteadyClock::time_point deadline) {
  // Anonymous pipes cannot be waited on: look for waiting bytes until the time is up.
  for (;;) {
    DWORD available = 0;
    // Fails once the child's write end is closed, which is reported as the end of the output.
    if (!PeekNamedPipe(H(out), nullptr, 0, nullptr, &available, nullptr)) return -1;
    if (available != 0) break;
    if (MillisLeft(deadline) == 0) return -1;
    std::this_thread::sleep_for(Millis(10));
  }
  DWORD n = 0;
  // Reads at most size bytes; fewer may come if fewer are waiting.
  if (!ReadFile(H(out), chunk, static_cast<DWORD>(size), &n, nullptr)) return -1;
  return static_cast<ptrdiff_t>(n);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  // Both pipes are made inheritable; the parent's own ends are then made non-inheritable so only
  // the child's ends reach the child.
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
    // Each argument is wrapped in double quotes and joined to the others by a space.
    line += L'"' + Wide(arg) + L'"';
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  // Standard error goes to the same pipe, so its lines come through ReadLine too.
  startup.hStdError = outWrite;
  PROCESS_INFORMATION info{};
  const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, nullptr, &startup, &info);
  // The parent closes the child's ends so that the output pipe reports its end once the child
  // exits.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (!ok) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return;
  }
  // Only the process handle is kept; the thread handle is not needed.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = static_cast<int>(info.dwProcessId);
  in_ = static_cast<int>(reinterpret_cast<intptr_t>(inWrite));
  out_ = static_cast<int>(reinterpret_cast<intptr_t>(outRead));
}

ChildProcess::~ChildProcess() {
  if (in_ >= 0) CloseHandle(H(in_));  // the peer ends when its input closes
  if (process_ != nullptr) {
    // After its input closes the child gets 2 s to exit before it is terminated.
    if (WaitForSingleObject(process_, 2000) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 2000);
    }
    CloseHandle(process_);
  }
  // The output pipe is closed last, once the child is gone.
  if (out_ >= 0) CloseHandle(H(out_));
}

#else

namespace {

constexpr bool kLinesEndInCrLf = false;

// Reads what the child has written once some is there: the count read, or 0 or less at the end
// of its output, on an error or when `deadline` passes first.
ptrdiff_t ReadOutput(int out, char* chunk, size_t size, SteadyClock::time_point deadline) {
  pollfd p{out, POLLIN, 0};
  if (poll(&p, 1, MillisLeft(deadline)) <= 0) return -1;
  return read(out, chunk, size);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int in[2];
  int out[2];
  // O_CLOEXEC keeps stray copies out of the child; the dup2 copies onto 0, 1 and 2 do not carry
  // the flag, so the child keeps those.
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
  // args[0] must be a path, since posix_spawn does not search PATH; on failure pid_ is -1 and the
  // output pipe soon reports its end.
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends so the end of the output shows once the child exits.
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
    // Checks every 10 ms for up to 2 s, then kills the child and waits for it, so it does not
    // linger as a zombie.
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

#endif

std::optional<std::string> ChildProcess::ReadLine(Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    // A complete line already in the buffer is returned before anything more is read; text after
    // the newline stays for the next call.
    if (const size_t end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      // Only the Windows child ends its lines with CR LF.
      if (kLinesEndInCrLf && !line.empty() && line.back() == '\r') line.pop_back();
      // Every line returned is also kept in seen_.
      seen_.push_back(line);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    char chunk[1024];
    const ptrdiff_t n = ReadOutput(out_, chunk, sizeof chunk, deadline);
    // Timeout, end and error all give nullopt; a partial line stays in buffer_.
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

bool ChildProcess::WaitForLine(std::string_view part, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  // Each ReadLine gets only the time left; lines that do not match are used up, though they stay
  // in seen_.
  while (auto line = ReadLine(Millis(MillisLeft(deadline)))) {
    if (line->find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tk::test
