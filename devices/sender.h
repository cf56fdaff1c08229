// Delivery of command frames to one device: a TCP connection per ring for Client-mode devices
// (plus a UDP copy for a Bridge-IP controller), the device's own connection for Host-mode
// devices. Each delivery runs on a detached thread of its own, so a slow or unreachable device
// never holds up the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/frames.h"
#include "devices/host_listener.h"
#include "model/model.h"
#include "platform/net.h"

namespace tk {

// Timings of a Client-mode delivery.
inline constexpr int kConnectTimeoutMs = 3000;
inline constexpr int kSendTimeoutMs = 2000;
inline constexpr int kReceiveTimeoutMs = 2000;
inline constexpr int kDrainMs = 500;
inline constexpr size_t kDrainReadSize = 128;

// What a delivery job shares with the engine that started it. Both are held by shared
// ownership, so a job that outlives its engine still finds them (a closed relay drops its lines).
struct SenderLinks {
  std::shared_ptr<LogRelay> log;
  std::shared_ptr<HostListeners> hosts;  // may be null: Host-mode deliveries then find no client
};

// Called once on the job's thread when a one-off delivery ends: success, and the logged error
// line on failure (empty on success). Not called when the relay was closed in the meantime.
using DeliveryCompletion = std::function<void(bool ok, std::u16string_view message)>;

// Delivers the frames of `events` to `device` on the calling thread, logging the outcome.
Delivery SendToDevice(const Device& device, const std::vector<BellEvent>& events,
                      const SenderLinks& links);

// Starts a detached job ringing `events` (in this order, one connection) on a copy of `device`.
void RingScheduled(const Device& device, std::vector<BellEvent> events, const SenderLinks& links);

// Starts a detached job ringing one event on a copy of `device`; then `completion`, when given.
void RingOnce(const Device& device, const BellEvent& event, DeliveryCompletion completion,
              const SenderLinks& links);

// Connects a blocking TCP socket within `timeoutMs`: 0 when connected, otherwise the OS's code
// (its time-out code when nothing answered in time, its refusal code for a refusal). The socket
// is blocking again afterwards, whatever the outcome.
int ConnectWithTimeout(net::Socket socket, net::Ipv4 address, uint16_t port,
                       int timeoutMs = kConnectTimeoutMs);

// The OS's text for an error code without trailing line ends, spaces and periods; "Unknown
// error" when nothing is left.
std::u16string SocketErrorText(int code);

// The transport's lines, in the current language.
std::u16string NetworkErrorLine(const Device& device, int code);
std::u16string RingSentLine(const Device& device);

}  // namespace tk
