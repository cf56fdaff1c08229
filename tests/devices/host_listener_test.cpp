// Host mode against real client sockets playing the device: listening, accepting, the newest
// connection winning, noticing a hang-up, delivery on the device's connection, and the lock that
// keeps concurrent jobs from interleaving their frames.
#include "devices/host_listener.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "devices/sender.h"
#include "model/text.h"
#include "peers/socket_peers.h"

namespace tk {
namespace {

using test::Bytes;
using test::HostDevice;
using test::LineLog;
using test::Millis;
using ::testing::HasSubstr;

// The device's side, in the OS's own socket calls.
#ifdef _WIN32
using RawSocket = SOCKET;
// This OS code is expected inside the "Failed to start host listener" line when another socket
// holds the port.
constexpr int kAddressInUse = WSAEADDRINUSE;
void CloseRaw(RawSocket s) { closesocket(s); }
int WriteRaw(RawSocket s, const char* data, int size) { return send(s, data, size, 0); }
#else
using RawSocket = int;
constexpr int kAddressInUse = EADDRINUSE;
void CloseRaw(RawSocket s) { close(s); }
// POSIX write takes a size_t and returns ssize_t; both are cast so this matches the int signature
// of the Windows branch.
int WriteRaw(RawSocket s, const char* data, int size) {
  return static_cast<int>(write(s, data, static_cast<size_t>(size)));
}
#endif

// Decimal text in UTF-16, used to build expected log lines that contain ports and error codes.
std::u16string Num(int n) {
  return Utf8ToUtf16(std::to_string(n));
}

// In Host mode the program listens on the port and the device connects to it. The ip stays empty,
// which is why the success line reads "IP: , Port: ".
Device HostModeDevice(std::u16string id, uint16_t port) {
  Device d;
  d.id = std::move(id);
  d.type = WaveshareRelay;
  d.mode = Host;
  d.port = port;
  return d;
}

// Each test gets a fresh log, relay and listener table, and a port from FreePort.
class HostListenerTest : public ::testing::Test {
 protected:
  // Polls until the table has seen the device's connection (one accept per poll).
  void PollUntilConnected(const std::u16string& id) {
    ASSERT_TRUE(test::Eventually([&] {
      hosts_.Poll(relay_);
      return hosts_.HasClient(id);
    }));
  }

  LineLog log_;
  // Declared after log_ because its initializer calls log_.Sink(), and members are constructed in
  // declaration order.
  LogRelay relay_{log_.Sink()};
  HostListeners hosts_;
  uint16_t port_ = test::FreePort();
};

// Before any client connects, a send fails with "no connected client". Two frames in one
// SendToClient arrive back to back, 16 bytes for two 8-byte frames, and produce a single success
// line. A hang-up is noticed only by Poll, and the listener entry survives it.
TEST_F(HostListenerTest, ADeviceConnectsIsRungAndHangsUp) {
  const Device device = HostModeDevice(u"H1", port_);
  hosts_.EnsureListener(device, relay_);
  EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{
                              u"Host listener started for device H1 on port " + Num(port_)});

  const Frame frame = WaveshareFlashFrame(2, 3);
  Delivery before = hosts_.SendToClient(device, {frame}, relay_);
  EXPECT_FALSE(before.ok);
  EXPECT_EQ(before.message, u"Device H1 (Host): no connected client");

  HostDevice client(port_);
  ASSERT_TRUE(client.connected());
  PollUntilConnected(u"H1");
  EXPECT_EQ(log_.Count(u"Client connected to device H1 from 127.0.0.1"), 1u) << log_.Dump();

  // Cleared so the one-line check below counts only this delivery's line.
  log_.Clear();
  const Delivery sent = hosts_.SendToClient(device, {frame, frame}, relay_);
  EXPECT_TRUE(sent.ok);
  EXPECT_TRUE(sent.message.empty());
  Bytes twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  EXPECT_EQ(client.ReadAtLeast(16), twice);
  ASSERT_EQ(log_.Lines().size(), 1u);
  EXPECT_EQ(log_.Lines()[0],
            u"Bell ring sent - Device #H1, Type: Waveshare Relay (8 relays, Modbus RTU), Desc: , "
            u"Mode: Host, IP: , Port: " +
                Num(port_));

  log_.Clear();
  client.Close();
  // Closing the client alone changes nothing until a Poll sees end of file on the connection.
  ASSERT_TRUE(test::Eventually([&] {
    hosts_.Poll(relay_);
    return !hosts_.HasClient(u"H1");
  }));
  EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{u"Client disconnected from device H1"});
  EXPECT_EQ(hosts_.Size(), 1u);  // still listening
}

// The second connection replaces the first. The first socket is closed and its peer sees end of
// file, but no "disconnected" line is written. The following send reaches only the second client.
TEST_F(HostListenerTest, TheNewestConnectionWinsAndTheOlderOneIsClosedSilently) {
  const Device device = HostModeDevice(u"H1", port_);
  hosts_.EnsureListener(device, relay_);
  HostDevice first(port_);
  PollUntilConnected(u"H1");
  HostDevice second(port_);
  ASSERT_TRUE(test::Eventually([&] {
    hosts_.Poll(relay_);
    // Count matches substrings, so this waits until both "connected" lines, each with its address
    // suffix, are in the log.
    return log_.Count(u"Client connected to device H1") == 2;
  }));
  EXPECT_TRUE(first.SeesEndOfFile());
  EXPECT_EQ(log_.Count(u"disconnected"), 0u) << log_.Dump();

  EXPECT_TRUE(hosts_.SendToClient(device, {Frame{0xAB}}, relay_).ok);
  EXPECT_EQ(second.ReadAtLeast(1), Bytes{0xAB});
}

// A raw socket is used so the device side can write. Five polls 5 ms apart give the listener a
// chance to read "hello", and the connection must still count as the client afterwards.
TEST_F(HostListenerTest, DataFromTheDeviceDoesNotDisconnectIt) {
  hosts_.EnsureListener(HostModeDevice(u"H1", port_), relay_);
  const RawSocket fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port_);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  PollUntilConnected(u"H1");
  ASSERT_EQ(WriteRaw(fd, "hello", 5), 5);
  for (int i = 0; i < 5; ++i) {
    hosts_.Poll(relay_);
    std::this_thread::sleep_for(Millis(5));
  }
  EXPECT_TRUE(hosts_.HasClient(u"H1"));
  EXPECT_EQ(log_.Count(u"disconnected"), 0u);
  CloseRaw(fd);
}

// Ensuring an unchanged device twice logs once. A port change logs only a new "started" line, and
// the old port stops accepting. Switching to Client mode stops and removes the entry. StopListener
// on a missing id is silent.
TEST_F(HostListenerTest, EnsureIsQuietWhenNothingChangedAndFollowsPortAndModeChanges) {
  Device device = HostModeDevice(u"H1", port_);
  hosts_.EnsureListener(device, relay_);
  hosts_.EnsureListener(device, relay_);
  EXPECT_EQ(log_.Lines().size(), 1u);

  log_.Clear();
  device.port = test::FreePort();
  hosts_.EnsureListener(device, relay_);
  EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{
                              u"Host listener started for device H1 on port " + Num(device.port)});
  HostDevice onOldPort(port_);
  EXPECT_FALSE(onOldPort.connected());  // the old listener is gone

  log_.Clear();
  device.mode = Client;
  hosts_.EnsureListener(device, relay_);
  EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{u"Host listener stopped for device H1"});
  EXPECT_EQ(hosts_.Size(), 0u);

  log_.Clear();
  hosts_.StopListener(u"H1", relay_);  // no entry: nothing, no line
  EXPECT_TRUE(log_.Lines().empty());
}

// No address is set, so the holder binds INADDR_ANY, the zero address, on the port. listen keeps
// the port held while EnsureListener fails and logs the OS code.
TEST_F(HostListenerTest, APortInUseIsLoggedWithTheOsCodeAndLeavesNoEntry) {
  const RawSocket holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port_);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(holder, 1), 0);

  hosts_.EnsureListener(HostModeDevice(u"H1", port_), relay_);
  EXPECT_EQ(log_.Lines(),
            std::vector<std::u16string>{u"Failed to start host listener for device H1 on port " +
                                        Num(port_) + u" (error " + Num(kAddressInUse) + u")"});
  EXPECT_EQ(hosts_.Size(), 0u);
  CloseRaw(holder);

  // The next refresh tries again.
  log_.Clear();
  // The failure left no entry, so this call binds again once the holder is closed.
  hosts_.EnsureListener(HostModeDevice(u"H1", port_), relay_);
  EXPECT_THAT(Utf16ToUtf8(log_.Lines().at(0)), HasSubstr("Host listener started"));
}

// A send on a connection the device has closed is an ordinary failure: no SIGPIPE, the line, and
// the entry loses its client.
TEST_F(HostListenerTest, SendingOnAClosedConnectionFailsWithoutKillingTheProcess) {
  // The client sits in a unique_ptr so it can hang up mid-test.
  const Device device = HostModeDevice(u"H1", port_);
  hosts_.EnsureListener(device, relay_);
  auto client = std::make_unique<HostDevice>(port_);
  PollUntilConnected(u"H1");
  client.reset();  // hangs up; no poll notices it before the sends

  Delivery result;
  // A send just after the hang-up can still succeed while the kernel buffers it. The loop always
  // sends at least once and retries up to 20 times, 20 ms apart, until a send fails.
  for (int i = 0; i < 20 && (i == 0 || result.ok); ++i) {
    std::this_thread::sleep_for(Millis(20));
    result = hosts_.SendToClient(device, {WaveshareFlashFrame(1, 1)}, relay_);
  }
  ASSERT_FALSE(result.ok);
  EXPECT_THAT(Utf16ToUtf8(result.message), HasSubstr("Device H1 (Client): network error "));
  EXPECT_FALSE(hosts_.HasClient(u"H1"));
  // The failure is logged with exactly the text returned to the caller.
  EXPECT_EQ(log_.Lines().back(), result.message);
  EXPECT_EQ(hosts_.SendToClient(device, {Frame{1}}, relay_).message,
            u"Device H1 (Host): no connected client");
}

// Jobs on several threads write to one device while the host thread polls: every job's frames
// arrive together, never cut by another job's.
TEST_F(HostListenerTest, ConcurrentJobsNeverInterleaveTheirFrames) {
  const Device device = HostModeDevice(u"H1", port_);
  hosts_.EnsureListener(device, relay_);
  HostDevice client(port_);
  PollUntilConnected(u"H1");

  // Six threads each send 40 jobs of three 8-byte frames, 24 bytes per job and 5,760 bytes in all.
  // Each thread fills its frames with its own tag, 1 to 6, while a separate thread keeps polling
  // the same table.
  constexpr int kThreads = 6;
  constexpr int kJobs = 40;
  std::atomic<bool> stop{false};
  std::thread poller([&] {
    while (!stop) hosts_.Poll(relay_);
  });
  std::vector<std::thread> jobs;
  for (int t = 0; t < kThreads; ++t) {
    jobs.emplace_back([&, t] {
      const uint8_t tag = static_cast<uint8_t>(t + 1);
      for (int j = 0; j < kJobs; ++j) {
        hosts_.SendToClient(device, {Frame(8, tag), Frame(8, tag), Frame(8, tag)}, relay_);
      }
    });
  }
  // The jobs are joined before stop is set, so the poller runs for the whole write phase.
  for (std::thread& j : jobs) j.join();
  stop = true;
  poller.join();

  const Bytes bytes = client.ReadAtLeast(kThreads * kJobs * 24);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kThreads * kJobs * 24));
  // Each job writes exactly 24 bytes, so without interleaving every 24-byte block starts at a job
  // boundary and holds one tag; any cut would mix tags inside a block.
  for (size_t job = 0; job < bytes.size(); job += 24) {
    for (size_t i = 1; i < 24; ++i) ASSERT_EQ(bytes[job + i], bytes[job]) << "job at " << job;
  }
}

// CloseAll writes no lines, empties the table, hangs up on the connected client, and closes every
// listener, so the second port refuses a new connection.
TEST_F(HostListenerTest, CloseAllIsSilentAndHangsUpOnClients) {
  hosts_.EnsureListener(HostModeDevice(u"H1", port_), relay_);
  const uint16_t other = test::FreePort();
  hosts_.EnsureListener(HostModeDevice(u"H2", other), relay_);
  HostDevice client(port_);
  PollUntilConnected(u"H1");
  log_.Clear();
  hosts_.CloseAll();
  EXPECT_TRUE(log_.Lines().empty());
  EXPECT_EQ(hosts_.Size(), 0u);
  EXPECT_TRUE(client.SeesEndOfFile());
  HostDevice late(other);
  EXPECT_FALSE(late.connected());
}

}  // namespace
}  // namespace tk
