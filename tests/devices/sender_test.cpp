// Client-mode delivery against real loopback peers: what reaches the device, on how many
// connections, what is logged, and how every kind of failure ends.
#include "devices/sender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "catalog/catalog.h"
#include "model/text.h"
#include "peers/socket_peers.h"
#include "platform/net.h"
#include "support/test_support.h"

namespace tk {
namespace {

// The line of a failed delivery to D1: the OS's code, and its text as the OS gives it (on Windows
// from the message table, in the system's language).
std::u16string NetworkError(int code, std::u16string_view posixText) {
#ifdef _WIN32
  (void)posixText;
  const std::u16string text = SocketErrorText(code);
#else
  const std::u16string text(posixText);
#endif
  return u"Device D1 (Client): network error " + Utf8ToUtf16(std::to_string(code)) + u" - " + text;
}

using test::Bytes;
using test::LineLog;
using test::Millis;
using test::TcpRecorder;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using SteadyClock = std::chrono::steady_clock;

Device ClientDevice(int32_t type, uint16_t port, std::u16string ip = u"127.0.0.1") {
  Device d;
  d.id = u"D1";
  d.description = u"Hall";
  d.type = type;
  d.mode = Client;
  d.ip = std::move(ip);
  d.port = port;
  if (type == Generic) d.command = u"FF:01:02";
  return d;
}

BellEvent Bell(int32_t bellNumber, int32_t durationMs = 3000) {
  BellEvent e;
  e.bellNumber = bellNumber;
  e.durationMs = durationMs;
  return e;
}

Bytes Concat(std::initializer_list<Frame> frames) {
  Bytes out;
  for (const Frame& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

int64_t MillisSince(SteadyClock::time_point start) {
  return std::chrono::duration_cast<Millis>(SteadyClock::now() - start).count();
}

class SenderTest : public ::testing::Test {
 protected:
  Delivery Send(const Device& device, const std::vector<BellEvent>& events) {
    return SendToDevice(device, events, links_);
  }
  std::u16string Utf16(const std::string& s) { return Utf8ToUtf16(s); }

  // Jobs still running when the test ends find the relay closed, as after an engine's Stop.
  void TearDown() override { relay_->Close(); }

  LineLog log_;
  std::shared_ptr<LogRelay> relay_ = std::make_shared<LogRelay>(log_.Sink());
  SenderLinks links_{relay_, std::make_shared<HostListeners>()};
};

TEST_F(SenderTest, FramesOfOneJobTravelOnOneConnectionAndTheSuccessLineFollowsTheDrain) {
  TcpRecorder device(TcpRecorder::Behaviour::KeepOpen);
  const Device d = ClientDevice(WaveshareRelay, device.port());
  const Delivery result = Send(d, {Bell(1, 3000), Bell(8, 5000)});

  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.message.empty());
  ASSERT_TRUE(device.WaitFor(1, 16));
  ASSERT_EQ(device.ConnectionCount(), 1u);
  EXPECT_EQ(device.Connections()[0].bytes,
            Concat({WaveshareFlashFrame(1, 3), WaveshareFlashFrame(8, 5)}));
  ASSERT_EQ(log_.Lines().size(), 1u) << log_.Dump();
  EXPECT_EQ(log_.Lines()[0],
            u"Bell ring sent - Device #D1, Type: Waveshare Relay (8 relays, Modbus RTU), Desc: "
            u"Hall, Mode: Client, IP: 127.0.0.1, Port: " +
                Utf16(std::to_string(device.port())));
}

// How long the reply is drained: until the device closes, and never more than half a second,
// even when the device keeps talking.
TEST_F(SenderTest, DrainEndsWhenTheDeviceClosesOrAfterHalfASecond) {
  struct Case {
    TcpRecorder::Behaviour behaviour;
    int64_t atLeastMs;
    int64_t atMostMs;
  };
  const Case cases[] = {
      {TcpRecorder::Behaviour::AnswerAndClose, 0, 400},
      {TcpRecorder::Behaviour::KeepOpen, 450, 1200},
      {TcpRecorder::Behaviour::Chatter, 450, 1200},
  };
  for (const Case& c : cases) {
    TcpRecorder device(c.behaviour);
    const auto start = SteadyClock::now();
    EXPECT_TRUE(Send(ClientDevice(Generic, device.port()), {Bell(1)}).ok);
    const int64_t took = MillisSince(start);
    EXPECT_GE(took, c.atLeastMs) << static_cast<int>(c.behaviour);
    EXPECT_LE(took, c.atMostMs) << static_cast<int>(c.behaviour);
    EXPECT_EQ(device.Connections().at(0).bytes, (Bytes{0xFF, 0x01, 0x02}));
  }
}

TEST_F(SenderTest, BridgeIpGetsAUdpCopyLoggedBeforeTheTcpResult) {
  TcpRecorder device(TcpRecorder::Behaviour::CloseAfterRead);
  test::UdpRecorder udp(device.port());
  ASSERT_TRUE(udp.ok());
  const Device d = ClientDevice(SymcodBridgeIp, device.port());

  EXPECT_TRUE(Send(d, {Bell(2, 150'000)}).ok);

  const Frame frame = BridgeIpFrame(2, 150);
  ASSERT_TRUE(udp.WaitFor(1));
  EXPECT_EQ(udp.Datagrams()[0], frame);
  ASSERT_TRUE(device.WaitFor(1, frame.size()));
  EXPECT_EQ(device.Connections()[0].bytes, frame);
  const auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 2u) << log_.Dump();
  EXPECT_EQ(lines[0], u"Bridge-IP: command also sent via UDP unicast to 127.0.0.1:" +
                          Utf16(std::to_string(device.port())));
  EXPECT_THAT(Utf16ToUtf8(lines[1]), StartsWith("Bell ring sent - Device #D1, Type: Symcod"));
}

// The UDP copy is best effort: with nobody receiving it the line is still written and TCP decides.
TEST_F(SenderTest, BridgeIpWithRefusedTcpStillLogsTheUdpLineThenTheError) {
  test::RefusingPort port;
  const Delivery result = Send(ClientDevice(SymcodBridgeIp, port.port()), {Bell(1)});
  EXPECT_FALSE(result.ok);
  const auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 2u) << log_.Dump();
  EXPECT_THAT(Utf16ToUtf8(lines[0]), StartsWith("Bridge-IP: command also sent via UDP"));
  EXPECT_EQ(lines[1], result.message);
}

TEST_F(SenderTest, RefusedConnectionReportsTheOsRefusalCodeAndText) {
  test::RefusingPort port;
  const auto start = SteadyClock::now();
  const Delivery result = Send(ClientDevice(Generic, port.port()), {Bell(1)});
  EXPECT_LT(MillisSince(start), 1000);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, NetworkError(net::ConnectionRefusedError(), u"Connection refused"));
  EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{result.message});
}

// The one test here that waits out the 3 s connect time-out.
TEST_F(SenderTest, DeviceThatNeverAnswersTimesOutAfterThreeSecondsWithTheOsTimeoutCode) {
  test::SilentPort port;
  ASSERT_TRUE(port.ok());
  const auto start = SteadyClock::now();
  const Delivery result = Send(ClientDevice(Generic, port.port()), {Bell(1)});
  const int64_t took = MillisSince(start);
  EXPECT_GE(took, 2900);
  EXPECT_LE(took, 4000);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, NetworkError(net::TimedOutError(), u"Connection timed out"));
}

TEST_F(SenderTest, AnAddressThatIsNotDottedDecimalIsRefusedWithoutAConnectionAttempt) {
  TcpRecorder device;
  for (const std::u16string ip :
       {u"bell.local", u"", u"localhost", u"256.1.1.1", u"127.0.0", u" 127.0.0.1", u"127.0.0.1 ",
        u"127.0.0.1:80", u"::1", u"\uFF11\uFF12\uFF17.0.0.1"}) {
    log_.Clear();
    const Delivery result = Send(ClientDevice(Generic, device.port(), ip), {Bell(1)});
    EXPECT_FALSE(result.ok) << Utf16ToUtf8(ip);
    EXPECT_EQ(result.message, NetworkError(net::InvalidArgumentError(), u"Invalid argument"));
    EXPECT_EQ(log_.Lines().size(), 1u);
  }
  std::this_thread::sleep_for(Millis(50));
  EXPECT_EQ(device.ConnectionCount(), 0u);
}

TEST_F(SenderTest, InvalidGenericCommandSendsNothing) {
  TcpRecorder device;
  for (const std::u16string command : {u"GG", u"", u"  ", u"FF:GG", u"FF::01"}) {
    log_.Clear();
    Device d = ClientDevice(Generic, device.port());
    d.command = command;
    const Delivery result = Send(d, {Bell(1), Bell(2)});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, u"Device D1: empty/invalid command");
    EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{result.message});
  }
  std::this_thread::sleep_for(Millis(50));
  EXPECT_EQ(device.ConnectionCount(), 0u);
}

// A device that hangs up at once: whatever the send meets, the job ends with one line and the
// process survives (no SIGPIPE).
TEST_F(SenderTest, DeviceThatClosesAtOnceEndsWithOneLine) {
  TcpRecorder device(TcpRecorder::Behaviour::CloseAtOnce);
  std::vector<BellEvent> many(20, Bell(1));
  const Delivery result = Send(ClientDevice(WaveshareRelay, device.port()), many);
  EXPECT_EQ(log_.Lines().size(), 1u) << log_.Dump();
  if (!result.ok) {
    EXPECT_THAT(Utf16ToUtf8(result.message), HasSubstr("network error"));
  }
}

TEST_F(SenderTest, SuccessLineFollowsTheCurrentLanguage) {
  TcpRecorder device(TcpRecorder::Behaviour::AnswerAndClose);
  const Device d = ClientDevice(Generic, device.port());
  setCurrentLanguage(French);
  Send(d, {Bell(1)});
  setCurrentLanguage(Spanish);
  Send(d, {Bell(1)});
  setCurrentLanguage(English);
  const auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(Utf16ToUtf8(lines[0]), StartsWith("Sonnerie envoyée - Périphérique n° D1"));
  EXPECT_THAT(Utf16ToUtf8(lines[0]), HasSubstr("Mode : Client"));
  EXPECT_THAT(Utf16ToUtf8(lines[1]), HasSubstr("Modo: Cliente"));
}

TEST_F(SenderTest, SocketErrorTextIsTheOsTextWithoutTrailingPunctuation) {
#ifdef _WIN32
  // The message table's text, in the system's language, without its closing period and line end.
  for (const int code : {net::ConnectionRefusedError(), net::InvalidArgumentError()}) {
    const std::u16string text = SocketErrorText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::u16string_view(u".\r\n ").find(text.back()), std::u16string_view::npos)
        << test::Printable(text);
    EXPECT_EQ(net::SystemErrorText(code).substr(0, text.size()), text);
  }
#else
  EXPECT_EQ(SocketErrorText(ECONNREFUSED), u"Connection refused");
  EXPECT_EQ(SocketErrorText(ETIMEDOUT), u"Connection timed out");
#endif
  EXPECT_FALSE(SocketErrorText(987654).empty());
}

TEST_F(SenderTest, RingOnceReportsToItsCompletionOnTheJobThread) {
  TcpRecorder device(TcpRecorder::Behaviour::AnswerAndClose);
  test::RefusingPort refused;
  std::mutex mutex;
  std::vector<std::pair<bool, std::u16string>> results;
  std::vector<std::thread::id> threads;
  auto completion = [&](bool ok, std::u16string_view message) {
    std::lock_guard lock(mutex);
    results.emplace_back(ok, std::u16string(message));
    threads.push_back(std::this_thread::get_id());
  };
  RingOnce(ClientDevice(Generic, device.port()), Bell(1), completion, links_);
  ASSERT_TRUE(test::Eventually([&] {
    std::lock_guard lock(mutex);
    return results.size() == 1;
  }));
  RingOnce(ClientDevice(Generic, refused.port()), Bell(1), completion, links_);
  ASSERT_TRUE(test::Eventually([&] {
    std::lock_guard lock(mutex);
    return results.size() == 2;
  }));
  std::lock_guard lock(mutex);
  EXPECT_EQ(results[0], std::make_pair(true, std::u16string()));
  EXPECT_FALSE(results[1].first);
  EXPECT_THAT(Utf16ToUtf8(results[1].second), HasSubstr("Connection refused"));
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

// A job that outlives the relay's owner: once the relay is closed, neither its line nor its
// completion arrives, and nothing it touches has been freed.
TEST_F(SenderTest, LateJobsOfAClosedRelayAreDropped) {
  TcpRecorder device(TcpRecorder::Behaviour::KeepOpen);  // the drain keeps the job for 0.5 s
  std::atomic<int> completions{0};
  {
    auto relay = std::make_shared<LogRelay>(log_.Sink());
    SenderLinks links{relay, std::make_shared<HostListeners>()};
    RingOnce(
        ClientDevice(Generic, device.port()), Bell(1),
        [&](bool, std::u16string_view) { ++completions; }, links);
    RingScheduled(ClientDevice(Generic, device.port()), {Bell(1)}, links);
    ASSERT_TRUE(device.WaitFor(2, 3));
    relay->Close();
  }
  std::this_thread::sleep_for(Millis(900));
  EXPECT_EQ(completions.load(), 0);
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();
}

#ifndef _WIN32  // the Modbus server is Python's, on the Linux side
// The frames are Modbus RTU as a real Modbus stack reads them: pymodbus decodes both writes
// (function 5 on coils 0x0200 + relay) and answers each; a frame with a broken CRC is ignored.
TEST_F(SenderTest, WaveshareFramesAreAcceptedByAModbusRtuServer) {
  const std::string python = "/usr/bin/python3";
  const std::string script = std::string(TK_PEERS_DIR) + "/modbus_rtu_server.py";
  test::ChildProcess server({python, script, "0"});
  ASSERT_TRUE(server.started());
  std::optional<std::string> first = server.ReadLine(Millis(15000));
  ASSERT_TRUE(first && first->rfind("PORT ", 0) == 0) << (first ? *first : "no output");
  const uint16_t port = static_cast<uint16_t>(std::stoi(first->substr(5)));

  // A corrupted frame first: the server must drop it, or acceptance below would prove nothing.
  Device corrupt = ClientDevice(Generic, port);
  corrupt.command = u"01:05:02:00:00:1E:4C:7B";
  EXPECT_TRUE(Send(corrupt, {Bell(1)}).ok);

  EXPECT_TRUE(Send(ClientDevice(WaveshareRelay, port), {Bell(1, 3000), Bell(8, 5000)}).ok);
  ASSERT_TRUE(server.WaitForLine("WRITE fc=5 address=512", Millis(5000)));
  ASSERT_TRUE(server.WaitForLine("RESPONSE fc=5 unit=1", Millis(5000)));
  ASSERT_TRUE(server.WaitForLine("WRITE fc=5 address=519", Millis(5000)));
  ASSERT_TRUE(server.WaitForLine("RESPONSE fc=5 unit=1", Millis(5000)));
  size_t writes = 0;
  for (const std::string& line : server.LinesSeen()) {
    if (line.rfind("WRITE", 0) == 0) ++writes;
  }
  EXPECT_EQ(writes, 2u);
}
#endif

}  // namespace
}  // namespace tk
