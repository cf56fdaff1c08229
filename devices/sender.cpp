#include "devices/sender.h"

#include <algorithm>
#include <chrono>

#include "catalog/catalog.h"
#include "catalog/format.h"

namespace tk {
namespace {

// Closes a socket at the end of a scope, so no path out of a delivery leaks one.
class SocketGuard {
 public:
  explicit SocketGuard(net::Socket socket) : socket_(socket) {}
  ~SocketGuard() { net::Close(socket_); }
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;
  net::Socket get() const { return socket_; }

 private:
  net::Socket socket_;
};

Delivery NetworkFailure(const Device& device, int code, LogRelay& log) {
  return Delivery{false, log.Emit([&] { return NetworkErrorLine(device, code); })};
}

// Reads and discards what the device answers, for kDrainMs in all: until it closes, an error, or
// the time is up. A device that keeps talking cannot hold the job longer than that.
void Drain(net::Socket socket) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
  uint8_t buffer[kDrainReadSize];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    // A zero receive time-out would mean "wait for ever".
    if (!net::SetReceiveTimeout(socket, static_cast<int>(std::max<int64_t>(left, 1)))) return;
    if (net::Receive(socket, buffer, sizeof buffer) <= 0) return;
  }
}

Delivery SendToClient(const Device& device, const std::vector<Frame>& frames, LogRelay& log) {
  const std::optional<net::Ipv4> address = net::ParseIpv4(device.ip);
  // Not an address: the OS has no code of its own for this (nothing was asked of it), so the
  // line carries its code for an invalid argument rather than a stale one.
  if (!address) return NetworkFailure(device, net::InvalidArgumentError(), log);

  if (device.type == SymcodBridgeIp) {
    const SocketGuard udp(net::OpenUdp());
    if (udp.get() != net::kNoSocket) {
      for (const Frame& frame : frames) {
        net::SendTo(udp.get(), frame.data(), frame.size(), *address, device.port);
      }
    }
    log.Emit([&] {
      return FormatMessage(u"Bridge-IP: command also sent via UDP unicast to %s:%u",
                           {device.ip, device.port});
    });
  }

  const SocketGuard tcp(net::OpenTcp());
  if (tcp.get() == net::kNoSocket) return NetworkFailure(device, net::LastError(), log);
  net::SetSendTimeout(tcp.get(), kSendTimeoutMs);
  net::SetReceiveTimeout(tcp.get(), kReceiveTimeoutMs);

  if (const int code = ConnectWithTimeout(tcp.get(), *address, device.port); code != 0) {
    return NetworkFailure(device, code, log);
  }
  for (const Frame& frame : frames) {
    // A short write is not repeated: the device gets what the connection took.
    if (net::Send(tcp.get(), frame.data(), frame.size()) < 0) {
      const int code = net::LastError();
      net::ShutdownBoth(tcp.get());
      return NetworkFailure(device, code, log);
    }
  }
  Drain(tcp.get());
  log.Emit([&] { return RingSentLine(device); });
  return Delivery{true, {}};
}

// Starts `job` on a detached thread, counted by the relay while it runs. When no thread can be
// had (resource exhaustion), the delivery fails at once on the calling thread: logged with the
// OS's code and reported to `failed`.
void StartJob(std::function<void()> job, const Device& device, const std::shared_ptr<LogRelay>& log,
              const std::function<void(const std::u16string&)>& failed) {
  log->JobStarted();
  const int code = net::StartDetachedThread([job = std::move(job), log] {
    job();
    log->JobEnded();
  });
  if (code != 0) {
    log->JobEnded();
    const std::u16string line = log->Emit([&] { return NetworkErrorLine(device, code); });
    if (failed) failed(line);
  }
}

}  // namespace

std::u16string SocketErrorText(int code) {
  std::u16string text = net::SystemErrorText(code);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ' ||
                           text.back() == u'.')) {
    text.pop_back();
  }
  return text.empty() ? std::u16string(u"Unknown error") : text;
}

std::u16string NetworkErrorLine(const Device& device, int code) {
  return FormatMessage(catalogText(MessageKey::ClientNetworkError),
                       {device.id, code, SocketErrorText(code)});
}

std::u16string RingSentLine(const Device& device) {
  const int32_t language = currentLanguage();
  return FormatMessage(catalogText(MessageKey::BellRingSent, language),
                       {device.id, DeviceTypeName(device.type, language), device.description,
                        DeviceModeName(device.mode, language), device.ip, device.port});
}

int ConnectWithTimeout(net::Socket socket, net::Ipv4 address, uint16_t port, int timeoutMs) {
  if (!net::SetNonBlocking(socket, true)) return net::LastError();
  int code = net::StartConnect(socket, address, port);
  if (code != 0 && net::IsInProgress(code)) {
    switch (net::WaitWritable(socket, timeoutMs)) {
      case net::WaitResult::TimedOut:
        code = net::TimedOutError();
        break;
      case net::WaitResult::Failed:
        code = net::LastError();
        break;
      case net::WaitResult::Exception: {
        const std::optional<int> pending = net::PendingError(socket);
        code = pending && *pending != 0 ? *pending : net::ConnectionRefusedError();
        break;
      }
      case net::WaitResult::Writable:
        code = net::PendingError(socket).value_or(0);
        break;
    }
  }
  net::SetNonBlocking(socket, false);
  return code;
}

Delivery SendToDevice(const Device& device, const std::vector<BellEvent>& events,
                      const SenderLinks& links) {
  LogRelay& log = *links.log;
  std::vector<Frame> frames;
  frames.reserve(events.size());
  for (const BellEvent& event : events) {
    Frame frame = BuildFrame(device, event);
    if (!frame.empty()) frames.push_back(std::move(frame));
  }
  if (frames.empty()) {
    return Delivery{false, log.Emit([&] {
                      return FormatMessage(catalogText(MessageKey::EmptyCommand), {device.id});
                    })};
  }
  if (device.mode == Host) {
    if (!links.hosts) {
      return Delivery{false, log.Emit([&] {
                        return FormatMessage(catalogText(MessageKey::HostNoClient), {device.id});
                      })};
    }
    return links.hosts->SendToClient(device, frames, log);
  }
  return SendToClient(device, frames, log);
}

void RingScheduled(const Device& device, std::vector<BellEvent> events, const SenderLinks& links) {
  StartJob([device, events = std::move(events), links] { SendToDevice(device, events, links); },
           device, links.log, {});
}

void RingOnce(const Device& device, const BellEvent& event, DeliveryCompletion completion,
              const SenderLinks& links) {
  auto report = [log = links.log, completion](bool ok, const std::u16string& message) {
    if (completion) log->Run([&] { completion(ok, message); });
  };
  StartJob(
      [device, event, links, report] {
        const Delivery result = SendToDevice(device, {event}, links);
        report(result.ok, result.message);
      },
      device, links.log, [&](const std::u16string& line) { report(false, line); });
}

}  // namespace tk
