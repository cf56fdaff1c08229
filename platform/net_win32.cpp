// Windows Sockets 2 backend of the socket seam. Error codes are WSAGetLastError's and their texts
// the system message table's, so a log line names the condition as Windows does.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net.h"
#include "platform/net_address.h"

namespace tk::net {
namespace {

SOCKET Raw(Socket socket) {
  return static_cast<SOCKET>(socket);
}

// INVALID_SOCKET and kNoSocket are the same bits: ~0 as an unsigned handle, -1 as intptr_t.
Socket Wrap(SOCKET socket) {
  return socket == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(socket);
}

bool SetTimeout(Socket socket, int option, int milliseconds) {
  // Winsock takes the time-out as a DWORD of milliseconds, not a timeval.
  const DWORD value = static_cast<DWORD>(milliseconds);
  return ::setsockopt(Raw(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

// A socket created without inheritance, so a child process never holds a device's connection.
Socket OpenSocket(int type, int protocol) {
  return Wrap(::WSASocketW(AF_INET, type, protocol, nullptr, 0,
                           WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

}  // namespace

bool NetStartup() {
  WSADATA data{};
  return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void NetCleanup() {
  ::WSACleanup();
}

int LastError() {
  return ::WSAGetLastError();
}

std::u16string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::u16string out;
  if (length != 0 && text != nullptr) {
    // wchar_t is a UTF-16 code unit on Windows.
    out.assign(reinterpret_cast<const char16_t*>(text), length);
  }
  ::LocalFree(text);
  return out;
}

int TimedOutError() {
  return WSAETIMEDOUT;
}
int ConnectionRefusedError() {
  return WSAECONNREFUSED;
}
int InvalidArgumentError() {
  return WSAEINVAL;
}
bool IsWouldBlock(int code) {
  return code == WSAEWOULDBLOCK;
}
bool IsInProgress(int code) {
  // A non-blocking connect reports WSAEWOULDBLOCK while it goes on.
  return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS;
}

Socket OpenTcp() {
  return OpenSocket(SOCK_STREAM, IPPROTO_TCP);
}
Socket OpenUdp() {
  return OpenSocket(SOCK_DGRAM, IPPROTO_UDP);
}

void Close(Socket socket) {
  if (socket != kNoSocket) ::closesocket(Raw(socket));
}

void ShutdownBoth(Socket socket) {
  if (socket != kNoSocket) ::shutdown(Raw(socket), SD_BOTH);
}

bool SetNonBlocking(Socket socket, bool nonBlocking) {
  u_long mode = nonBlocking ? 1 : 0;
  return ::ioctlsocket(Raw(socket), FIONBIO, &mode) == 0;
}

bool SetSendTimeout(Socket socket, int milliseconds) {
  return SetTimeout(socket, SO_SNDTIMEO, milliseconds);
}
bool SetReceiveTimeout(Socket socket, int milliseconds) {
  return SetTimeout(socket, SO_RCVTIMEO, milliseconds);
}

bool SetReuseAddress(Socket socket) {
  // Windows' SO_REUSEADDR would let a listener take a port another program is listening on, and
  // a second program could take ours; a listening socket here needs no option to rebind while
  // old connections linger. Exclusive use keeps "port already in use" a refusal, as on other
  // systems.
  const BOOL on = TRUE;
  return ::setsockopt(Raw(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                      reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

int StartConnect(Socket socket, Ipv4 address, uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  if (::connect(Raw(socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return 0;
  return ::WSAGetLastError();
}

WaitResult WaitWritable(Socket socket, int milliseconds) {
  // select, as the Windows documentation prescribes for a non-blocking connect: a failed attempt
  // shows in the exception set, not as writability.
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(Raw(socket), &writable);
  FD_SET(Raw(socket), &failed);
  timeval limit{};
  limit.tv_sec = milliseconds / 1000;
  limit.tv_usec = (milliseconds % 1000) * 1000;
  const int n = ::select(0, nullptr, &writable, &failed, &limit);
  if (n == SOCKET_ERROR) return WaitResult::Failed;
  if (n == 0) return WaitResult::TimedOut;
  if (FD_ISSET(Raw(socket), &failed)) return WaitResult::Exception;
  return WaitResult::Writable;
}

std::optional<int> PendingError(Socket socket) {
  int error = 0;
  int size = sizeof error;
  if (::getsockopt(Raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
    return std::nullopt;
  }
  return error;
}

bool BindAny(Socket socket, uint16_t port) {
  const sockaddr_in sa = MakeAddress(INADDR_ANY, port);
  return ::bind(Raw(socket), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(Socket socket, int backlog) {
  return ::listen(Raw(socket), backlog) == 0;
}

Socket Accept(Socket listener, Ipv4* peer) {
  sockaddr_in sa{};
  int size = sizeof sa;
  const SOCKET s = ::accept(Raw(listener), reinterpret_cast<sockaddr*>(&sa), &size);
  if (s == INVALID_SOCKET) return kNoSocket;
  // Accepted sockets inherit the listener's attributes but not the no-inherit flag.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  if (peer != nullptr) *peer = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
  return Wrap(s);
}

PeekResult Peek(Socket socket) {
  char byte = 0;
  const int n = ::recv(Raw(socket), &byte, 1, MSG_PEEK);
  if (n > 0) return PeekResult::Data;
  if (n < 0 && IsWouldBlock(::WSAGetLastError())) return PeekResult::NoData;
  return PeekResult::Closed;
}

std::ptrdiff_t Send(Socket socket, const uint8_t* data, size_t size) {
  // Winsock raises no signal on a closed connection; a failed send is an ordinary error.
  return ::send(Raw(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
}

std::ptrdiff_t SendTo(Socket socket, const uint8_t* data, size_t size, Ipv4 address,
                      uint16_t port) {
  const sockaddr_in sa = MakeAddress(address, port);
  return ::sendto(Raw(socket), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                  reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

std::ptrdiff_t Receive(Socket socket, uint8_t* data, size_t size) {
  const int n = ::recv(Raw(socket), reinterpret_cast<char*>(data), static_cast<int>(size), 0);
  if (n == SOCKET_ERROR) return -1;
  return n;
}

namespace {

// A delivery needs a few kilobytes of stack; the default reservation is a megabyte.
constexpr unsigned kDeliveryStackBytes = 256 * 1024;

unsigned __stdcall RunDetached(void* argument) {
  const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(argument));
  (*job)();
  return 0;
}

}  // namespace

int StartDetachedThread(std::function<void()> job) {
  auto owned = std::make_unique<std::function<void()>>(std::move(job));
  // _beginthreadex rather than CreateThread: the job uses the C runtime.
  const uintptr_t thread =
      ::_beginthreadex(nullptr, kDeliveryStackBytes, &RunDetached, owned.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    const DWORD error = ::GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_NOT_ENOUGH_MEMORY;
  }
  owned.release();  // the thread owns it now
  ::CloseHandle(reinterpret_cast<HANDLE>(thread));
  return 0;
}

// Windows has no readiness queue for sockets outside overlapped I/O; WSAPoll over the watched
// list costs one pass over it per check, which for a few Host-mode devices is nothing.
struct WatchList {
  std::mutex mutex;
  std::vector<WSAPOLLFD> sockets;
  std::vector<uint64_t> tags;
};

ReadinessSet::ReadinessSet() : handle_(reinterpret_cast<intptr_t>(new WatchList)) {}

ReadinessSet::~ReadinessSet() {
  delete reinterpret_cast<WatchList*>(handle_);
}

bool ReadinessSet::ok() const {
  return handle_ != 0;
}

bool ReadinessSet::Add(Socket socket, uint64_t tag) {
  auto* list = reinterpret_cast<WatchList*>(handle_);
  std::lock_guard lock(list->mutex);
  WSAPOLLFD entry{};
  entry.fd = Raw(socket);
  entry.events = POLLRDNORM;
  list->sockets.push_back(entry);
  list->tags.push_back(tag);
  ++watched_;
  return true;
}

void ReadinessSet::Remove(Socket socket) {
  if (socket == kNoSocket) return;
  auto* list = reinterpret_cast<WatchList*>(handle_);
  std::lock_guard lock(list->mutex);
  for (size_t i = 0; i < list->sockets.size(); ++i) {
    if (list->sockets[i].fd == Raw(socket)) {
      list->sockets.erase(list->sockets.begin() + static_cast<std::ptrdiff_t>(i));
      list->tags.erase(list->tags.begin() + static_cast<std::ptrdiff_t>(i));
      --watched_;
      return;
    }
  }
}

bool ReadinessSet::Check(std::vector<uint64_t>& readyTags, int milliseconds) {
  readyTags.clear();
  auto* list = reinterpret_cast<WatchList*>(handle_);
  std::vector<WSAPOLLFD> sockets;
  std::vector<uint64_t> tags;
  {
    std::lock_guard lock(list->mutex);
    sockets = list->sockets;
    tags = list->tags;
  }
  if (sockets.empty()) {
    // WSAPoll refuses an empty set; the wait is what the caller asked for.
    if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
    return true;
  }
  const int n = ::WSAPoll(sockets.data(), static_cast<ULONG>(sockets.size()), milliseconds);
  if (n == SOCKET_ERROR) return false;
  for (size_t i = 0; i < sockets.size() && n > 0; ++i) {
    if (sockets[i].revents != 0) readyTags.push_back(tags[i]);
  }
  return true;
}

}  // namespace tk::net
