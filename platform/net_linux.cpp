// POSIX backend of the socket seam.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "model/text.h"
#include "platform/net.h"
#include "platform/net_address.h"

namespace tk::net {
namespace {

// Each seam function here is one POSIX call with its result passed back as is and errno left for
// LastError, retried in a loop where a signal can interrupt it. Sockets are created and accepted
// close-on-exec in the same call, so no exec can slip in between. ReadinessSet keeps an epoll
// descriptor in handle_ and a count of watched sockets that sizes the buffer each Check reads
// into. StartDetachedThread hands a heap copy of the job to the new thread, which frees it when
// the job returns.
int Fd(Socket socket) {
  return static_cast<int>(socket);
}

// Splits milliseconds into seconds and microseconds: 2500 becomes tv_sec 2 and tv_usec 500000.
bool SetTimeout(Socket socket, int option, int milliseconds) {
  timeval tv{};
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
  return ::setsockopt(Fd(socket), SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

}  // namespace

// POSIX sockets need no start-up, so this always succeeds and NetCleanup has nothing to undo.
bool NetStartup() {
  return true;
}
void NetCleanup() {}

int LastError() {
  return errno;
}

std::u16string SystemErrorText(int code) {
  char buffer[256] = {};
  // The GNU variant returns the text, which may or may not live in the buffer.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  return Utf8ToUtf16(text != nullptr ? text : "");
}

int TimedOutError() {
  return ETIMEDOUT;
}
int ConnectionRefusedError() {
  return ECONNREFUSED;
}
int InvalidArgumentError() {
  return EINVAL;
}
bool IsWouldBlock(int code) {
  return code == EAGAIN || code == EWOULDBLOCK;
}
bool IsInProgress(int code) {
  return code == EINPROGRESS;
}

Socket OpenTcp() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}
Socket OpenUdp() {
  return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

void Close(Socket socket) {
  if (socket == kNoSocket) return;
  // Not retried on EINTR: on Linux the descriptor is gone whatever close reports.
  ::close(Fd(socket));
}

void ShutdownBoth(Socket socket) {
  if (socket != kNoSocket) ::shutdown(Fd(socket), SHUT_RDWR);
}

// Writes the flags back only when the bit has to change, so a socket already in the wanted mode
// costs one fcntl and reports success.
bool SetNonBlocking(Socket socket, bool nonBlocking) {
  const int flags = ::fcntl(Fd(socket), F_GETFL, 0);
  if (flags < 0) return false;
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return wanted == flags || ::fcntl(Fd(socket), F_SETFL, wanted) == 0;
}

bool SetSendTimeout(Socket socket, int milliseconds) {
  return SetTimeout(socket, SO_SNDTIMEO, milliseconds);
}
bool SetReceiveTimeout(Socket socket, int milliseconds) {
  return SetTimeout(socket, SO_RCVTIMEO, milliseconds);
}

bool SetReuseAddress(Socket socket) {
  const int on = 1;
  return ::setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

// A non-zero result is an errno value, not -1. EINPROGRESS tells the caller to wait with
// WaitWritable and then read PendingError.
int StartConnect(Socket socket, Ipv4 address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  if (::connect(Fd(socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  // An interrupted connect goes on in the background, like a non-blocking one.
  return errno == EINTR ? EINPROGRESS : errno;
}

// Keeps the caller's total limit across interrupted polls by measuring from a monotonic start: a
// 1000 ms wait interrupted after 300 ms polls again for 700.
WaitResult WaitWritable(Socket socket, int milliseconds) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  int left = milliseconds;
  for (;;) {
    pollfd p{Fd(socket), POLLOUT, 0};
    const int n = ::poll(&p, 1, left);
    if (n > 0) {
      // A failed or refused connect shows as POLLERR or POLLHUP, which is reported as Exception
      // rather than Writable.
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WaitResult::Exception;
      return WaitResult::Writable;
    }
    if (n == 0) return WaitResult::TimedOut;
    if (errno != EINTR) return WaitResult::Failed;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t spent =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    left = milliseconds - static_cast<int>(spent);
    if (left <= 0) return WaitResult::TimedOut;
  }
}

// Reading SO_ERROR also clears it, so a second call after a failed connect returns 0.
std::optional<int> PendingError(Socket socket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return std::nullopt;
  return error;
}

bool BindAny(Socket socket, uint16_t port) {
  const sockaddr_in sa = MakeAddress(INADDR_ANY, port);
  return ::bind(Fd(socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(Socket socket, int backlog) {
  return ::listen(Fd(socket), backlog) == 0;
}

Socket Accept(Socket listener, Ipv4* peer) {
  sockaddr_in sa{};
  socklen_t size = sizeof sa;
  int fd;
  do {
    fd = ::accept4(Fd(listener), reinterpret_cast<sockaddr*>(&sa), &size, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kNoSocket;
  // The peer stays 0 when the kernel returns an address that is not IPv4.
  if (peer != nullptr) *peer = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
  return fd;
}

// MSG_DONTWAIT makes the peek non-blocking whatever mode the socket is in. A return of 0 is an
// orderly close by the peer, and any error other than would-block also counts as Closed.
PeekResult Peek(Socket socket) {
  uint8_t byte = 0;
  ssize_t n;
  do {
    n = ::recv(Fd(socket), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) return PeekResult::Data;
  if (n < 0 && IsWouldBlock(errno)) return PeekResult::NoData;
  return PeekResult::Closed;
}

// MSG_NOSIGNAL turns a send on a connection the peer has closed into EPIPE instead of SIGPIPE. A
// partial send is returned as is, and the caller sends the rest.
std::ptrdiff_t Send(Socket socket, const uint8_t* data, size_t size) {
  ssize_t n;
  do {
    n = ::send(Fd(socket), data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

std::ptrdiff_t SendTo(Socket socket, const uint8_t* data, size_t size, Ipv4 address,
                      uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  ssize_t n;
  do {
    n = ::sendto(Fd(socket), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa),
                 sizeof sa);
  } while (n < 0 && errno == EINTR);
  return n;
}

// When a receive time-out set by SetReceiveTimeout runs out, this returns -1 with EAGAIN or
// EWOULDBLOCK in errno.
std::ptrdiff_t Receive(Socket socket, uint8_t* data, size_t size) {
  ssize_t n;
  do {
    n = ::recv(Fd(socket), data, size, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

namespace {

// A delivery needs a few kilobytes of stack; this leaves ample room, sanitizer builds included.
constexpr size_t kDeliveryStackBytes = 256 * 1024;

// Takes ownership of the job that StartDetachedThread allocated and deletes it when the job
// returns.
void* RunDetached(void* argument) {
  const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(argument));
  (*job)();
  return nullptr;
}

}  // namespace

int StartDetachedThread(std::function<void()> job) {
  auto owned = std::make_unique<std::function<void()>>(std::move(job));
  pthread_attr_t attributes;
  if (const int code = ::pthread_attr_init(&attributes); code != 0) return code;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attributes, kDeliveryStackBytes);
  pthread_t thread;
  const int code = ::pthread_create(&thread, &attributes, &RunDetached, owned.get());
  ::pthread_attr_destroy(&attributes);
  // If pthread_create fails, owned still holds the job and destroys it here, so the job is neither
  // run nor leaked.
  if (code == 0) owned.release();  // the thread owns it now
  return code;
}

// When epoll_create1 fails, handle_ holds -1, and ok, Add, Remove and Check all test for that.
ReadinessSet::ReadinessSet() : handle_(::epoll_create1(EPOLL_CLOEXEC)) {}

ReadinessSet::~ReadinessSet() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool ReadinessSet::ok() const {
  return handle_ >= 0;
}

bool ReadinessSet::Add(Socket socket, uint64_t tag) {
  if (handle_ < 0) return false;
  epoll_event event{};
  // EPOLLRDHUP makes a peer's close ready as well, so the caller's Peek or Receive finds it.
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = tag;
  if (::epoll_ctl(static_cast<int>(handle_), EPOLL_CTL_ADD, Fd(socket), &event) != 0) return false;
  // The count rises only after the kernel accepts the socket, so it stays equal to the entries in
  // the set.
  ++watched_;
  return true;
}

void ReadinessSet::Remove(Socket socket) {
  if (handle_ < 0 || socket == kNoSocket) return;
  // Decremented only when the kernel removes the socket, so removing an unwatched socket leaves
  // the count as it is.
  if (::epoll_ctl(static_cast<int>(handle_), EPOLL_CTL_DEL, Fd(socket), nullptr) == 0) --watched_;
}

bool ReadinessSet::Check(std::vector<uint64_t>& readyTags, int milliseconds) {
  readyTags.clear();
  if (handle_ < 0) {
    errno = EBADF;
    return false;
  }
  // Room for every watched socket, so one call reports all that are ready.
  thread_local std::vector<epoll_event> events;
  // epoll_wait needs room for at least one event: with nothing watched the buffer still gets one
  // slot. Being thread_local, the buffer is never shared by concurrent checks.
  events.resize(std::max<size_t>(watched_.load(), 1));
  int n;
  do {
    n = ::epoll_wait(static_cast<int>(handle_), events.data(), static_cast<int>(events.size()),
                     milliseconds);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  for (int i = 0; i < n; ++i) readyTags.push_back(events[static_cast<size_t>(i)].data.u64);
  return true;
}

}  // namespace tk::net
