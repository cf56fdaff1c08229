// Sockets: the part of the OS seam that the transport uses. Every socket call of the core goes
// through these functions, so another OS provides them in a file of its own (net_linux.cpp now).
//
// Failures are reported the way the OS reports them: a function that fails returns its failure
// value and leaves the OS's own error code in LastError(), and the codes and texts that end up in
// log lines are the OS's (errno and strerror here). No function throws, and no send can raise a
// signal: a write on a connection the peer has closed is an ordinary error.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk::net {

// A socket handle. Every socket is created close-on-exec, so a child process never inherits one.
using Socket = intptr_t;
inline constexpr Socket kNoSocket = -1;

// Readies the socket layer for this process; calls nest and must be balanced by NetCleanup.
// Cannot fail where sockets need no start-up (POSIX); the result exists for the OSes that do.
bool NetStartup();
void NetCleanup();

// The calling thread's last socket error code.
int LastError();
// The OS's message text for an error code, as the OS gives it (possibly with trailing
// punctuation, possibly empty when the OS has none).
std::u16string SystemErrorText(int code);

// The OS's codes for the conditions the transport reports itself.
int TimedOutError();           // a connection attempt that got no answer in time
int ConnectionRefusedError();  // a connection attempt the peer refused
int InvalidArgumentError();    // an address that is not an IPv4 address
bool IsWouldBlock(int code);   // a non-blocking call that found nothing to do
bool IsInProgress(int code);   // a non-blocking connect still under way

// An IPv4 address in host byte order (127.0.0.1 is 0x7F000001).
using Ipv4 = uint32_t;
// Strict dotted decimal ("192.168.1.50"): four decimal parts 0..255, no host names, no spaces.
std::optional<Ipv4> ParseIpv4(std::u16string_view text);
std::u16string FormatIpv4(Ipv4 address);

Socket OpenTcp();
Socket OpenUdp();
// Closes the handle; kNoSocket is ignored.
void Close(Socket socket);
// Stops both directions of a connection (errors ignored), before Close.
void ShutdownBoth(Socket socket);

bool SetNonBlocking(Socket socket, bool nonBlocking);
bool SetSendTimeout(Socket socket, int milliseconds);
bool SetReceiveTimeout(Socket socket, int milliseconds);
bool SetReuseAddress(Socket socket);

// Starts a connection: 0 when connected at once, otherwise the error code (IsInProgress for a
// non-blocking socket whose attempt goes on).
int StartConnect(Socket socket, Ipv4 address, uint16_t port);

enum class WaitResult {
  Writable,   // ready to write (for a connect: finished, see PendingError)
  Exception,  // an error condition is set (for a connect: it failed)
  TimedOut,
  Failed,  // the wait itself failed (LastError)
};
// Waits up to `milliseconds` for a socket to become writable or report an error condition.
WaitResult WaitWritable(Socket socket, int milliseconds);

// The socket's pending error (0 when none), or nothing when it cannot be read.
std::optional<int> PendingError(Socket socket);

// Binds to every IPv4 interface (0.0.0.0) on `port`.
bool BindAny(Socket socket, uint16_t port);
bool Listen(Socket socket, int backlog);
// Takes one waiting connection off a listening socket. kNoSocket when none is waiting
// (IsWouldBlock(LastError()) for a non-blocking listener) or on an error. `peer` receives the
// connecting side's IPv4 address.
Socket Accept(Socket listener, Ipv4* peer);

enum class PeekResult {
  Data,    // bytes are waiting (left in place)
  NoData,  // the connection is open and nothing has arrived yet
  Closed,  // the peer closed the connection, or it failed (LastError)
};
// Looks at one byte on a non-blocking socket without removing it.
PeekResult Peek(Socket socket);

// One send call; the number of bytes taken, or -1 (LastError). Never raises a signal.
std::ptrdiff_t Send(Socket socket, const uint8_t* data, size_t size);
// One datagram to address:port; the number of bytes taken, or -1.
std::ptrdiff_t SendTo(Socket socket, const uint8_t* data, size_t size, Ipv4 address, uint16_t port);
// One receive call: bytes read, 0 when the peer closed, -1 on error or time-out (LastError).
std::ptrdiff_t Receive(Socket socket, uint8_t* data, size_t size);

// Starts `job` on a detached thread of its own, with a stack sized for a delivery rather than the
// OS default: hundreds of deliveries may start in one tick, and small stacks are cheap to create
// and are reused. 0 on success, otherwise the OS's error code (the job is then not run).
int StartDetachedThread(std::function<void()> job);

// Sockets watched for readability from one check to the next. A check costs in proportion to
// the sockets that are ready, not to all that are watched, so a host with hundreds of quiet
// connections pays next to nothing per tick (epoll here). Thread-safe.
class ReadinessSet {
 public:
  ReadinessSet();
  ~ReadinessSet();
  ReadinessSet(const ReadinessSet&) = delete;
  ReadinessSet& operator=(const ReadinessSet&) = delete;

  // False when the set could not be created; every Add then fails too.
  bool ok() const;
  // Watches `socket`; a check reports `tag` while it is readable, closed or in error.
  bool Add(Socket socket, uint64_t tag);
  // Stops watching (before the socket is closed).
  void Remove(Socket socket);
  // The tags of the ready sockets, waiting at most `milliseconds` (0: only looks). False when the
  // check failed (LastError).
  bool Check(std::vector<uint64_t>& readyTags, int milliseconds);

 private:
  intptr_t handle_;
  std::atomic<size_t> watched_{0};
};

}  // namespace tk::net
