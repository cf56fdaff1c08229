// The engine driven by a fake clock against real loopback devices: which events a tick rings
// (the window between the previous tick and now), how they are de-duplicated, grouped and sorted,
// pausing, the next-due instant for hosts that wake on time, listeners following the device list,
// configuration changes made by another process, and what a stopped engine leaves behind.
#include "engine/schedule_engine.h"

#ifndef _WIN32
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "devices/frames.h"
#include "model/config_file.h"
#include "model/text.h"
#include "peers/socket_peers.h"
#include "platform/net.h"
#include "support/test_support.h"

namespace tk {
namespace {

// The OS's code for a port another socket holds.
#ifdef _WIN32
constexpr int kAddressInUse = 10048;  // WSAEADDRINUSE
#else
constexpr int kAddressInUse = EADDRINUSE;
#endif

using test::Bytes;
using test::LineLog;
using test::Millis;
using test::TcpRecorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using SteadyClock = std::chrono::steady_clock;

constexpr int32_t kMonday = 1;
constexpr int32_t kTuesday = 2;

std::u16string Num(int64_t n) {
  return Utf8ToUtf16(std::to_string(n));
}

LocalDateTime Monday(int h, int m, int s, int ms = 0) {
  return MakeLocalDateTime(2025, 1, 6, h, m, s, ms);
}
LocalDateTime Tuesday(int h, int m, int s, int ms = 0) {
  return MakeLocalDateTime(2025, 1, 7, h, m, s, ms);
}

BellEvent Event(int32_t day, int h, int m, int s, std::u16string device, int32_t bell = 1,
                int32_t durationMs = 3000) {
  BellEvent e;
  e.day = day;
  e.hour = h;
  e.minute = m;
  e.second = s;
  e.deviceId = std::move(device);
  e.bellNumber = bell;
  e.durationMs = durationMs;
  return e;
}

Schedule ScheduleOf(int32_t id, std::vector<BellEvent> events, int32_t status = Active) {
  Schedule s;
  s.id = id;
  s.status = status;
  s.events = std::move(events);
  return s;
}

Device Relay(std::u16string id, uint16_t port) {
  Device d;
  d.id = std::move(id);
  d.type = WaveshareRelay;
  d.mode = Client;
  d.ip = u"127.0.0.1";
  d.port = port;
  return d;
}

Device HostRelay(std::u16string id, uint16_t port) {
  Device d;
  d.id = std::move(id);
  d.type = WaveshareRelay;
  d.mode = Host;
  d.port = port;
  return d;
}

Bytes Frames(std::initializer_list<std::pair<int32_t, int32_t>> bellsAndSeconds) {
  Bytes out;
  for (const auto& [bell, seconds] : bellsAndSeconds) {
    const Frame f = WaveshareFlashFrame(bell, seconds);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  void Configure(std::vector<Device> devices, std::vector<Schedule> schedules) {
    ASSERT_TRUE(SaveConfig(0, devices, schedules));
  }
  void StartAt(const LocalDateTime& t) {
    clock_.Set(t);
    ASSERT_TRUE(engine_->Start(log_.Sink()));
  }
  void TickAt(const LocalDateTime& t) {
    clock_.Set(t);
    engine_->Tick();
  }
  std::vector<std::u16string> RingLines() const {
    std::vector<std::u16string> out;
    for (const std::u16string& line : log_.Lines()) {
      if (line.rfind(u"Scheduled", 0) == 0) out.push_back(line);
    }
    return out;
  }

  test::TempDataFolder data_;
  test::FakeClock clock_{Monday(7, 59, 59, 800)};
  LineLog log_;
  TcpRecorder device_;
  std::unique_ptr<ScheduleEngine> engine_ = std::make_unique<ScheduleEngine>(clock_);
};

// ---- The window rule
// -----------------------------------------------------------------------------

TEST_F(EngineTest, AnEventRingsInTheFirstTickThatReachesItsSecondAndOnlyThen) {
  struct Case {
    LocalDateTime start;
    std::vector<LocalDateTime> ticks;
    int ringingTick;  // -1: never
  };
  const Case cases[] = {
      {Monday(7, 59, 59, 800), {Monday(8, 0, 0, 300), Monday(8, 0, 0, 800)}, 0},
      {Monday(7, 59, 59, 999), {Monday(8, 0, 0, 0), Monday(8, 0, 0, 1)}, 0},
      {Monday(7, 59, 59, 0), {Monday(7, 59, 59, 999), Monday(8, 0, 0, 0)}, 1},
      {Monday(8, 0, 0, 0), {Monday(8, 0, 0, 500), Monday(8, 0, 1, 0)}, -1},  // started at T
      {Monday(7, 0, 0, 0), {Monday(7, 59, 59, 999)}, -1},
  };
  Configure({Relay(u"D1", device_.port())}, {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1")})});
  for (const Case& c : cases) {
    engine_ = std::make_unique<ScheduleEngine>(clock_);
    log_.Clear();
    StartAt(c.start);
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      TickAt(c.ticks[i]);
      const size_t expected = c.ringingTick >= 0 && static_cast<int>(i) >= c.ringingTick ? 1 : 0;
      EXPECT_EQ(RingLines().size(), expected)
          << "case starting " << c.start.hour << ":" << c.start.second << "."
          << c.start.milliseconds << ", tick " << i;
    }
  }
  EXPECT_EQ(RingLines(), std::vector<std::u16string>{});  // last case: nothing
}

TEST_F(EngineTest, ADueEventReachesTheDeviceAndIsLogged) {
  Configure({Relay(u"D1", device_.port())},
            {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1", 3, 2500)})});
  StartAt(Monday(7, 59, 59, 800));
  TickAt(Monday(8, 0, 0, 300));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled ring: bell #3 on device D1 for 3 s"));
  ASSERT_TRUE(device_.WaitFor(1, 8));
  EXPECT_EQ(device_.Connections()[0].bytes, Frames({{3, 3}}));
  EXPECT_TRUE(log_.WaitFor(u"Bell ring sent - Device #D1"));
}

TEST_F(EngineTest, TheFirstTickOfANewDayRingsOnlyTheNewDaysEvents) {
  Configure({Relay(u"D1", device_.port())}, {ScheduleOf(1, {Event(kMonday, 23, 59, 59, u"D1", 1),
                                                            Event(kTuesday, 0, 0, 0, u"D1", 2),
                                                            Event(kTuesday, 0, 0, 1, u"D1", 3)})});
  StartAt(Monday(23, 59, 58, 500));
  TickAt(Tuesday(0, 0, 0, 500));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled ring: bell #2 on device D1 for 3 s"));
  TickAt(Tuesday(0, 0, 1, 200));
  EXPECT_EQ(RingLines().size(), 2u);
  EXPECT_EQ(RingLines()[1], u"Scheduled ring: bell #3 on device D1 for 3 s");
}

// A machine that slept through three bells rings them at the first tick, as one job sorted by
// bell number.
TEST_F(EngineTest, AfterSleepTheMissedEventsOfTodayRingTogetherInOneJob) {
  Configure({Relay(u"D1", device_.port())},
            {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1", 3), Event(kMonday, 9, 0, 0, u"D1", 1),
                            Event(kMonday, 10, 0, 0, u"D1", 2)})});
  StartAt(Monday(7, 55, 0));
  TickAt(Monday(10, 5, 0));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled ring: bell #1 on device D1 for 3 s",
                                       u"Scheduled ring: bell #2 on device D1 for 3 s",
                                       u"Scheduled ring: bell #3 on device D1 for 3 s"));
  ASSERT_TRUE(device_.WaitFor(1, 24));
  ASSERT_EQ(device_.ConnectionCount(), 1u);
  EXPECT_EQ(device_.Connections()[0].bytes, Frames({{1, 3}, {2, 3}, {3, 3}}));
}

// Setting the clock back never rings a second time what already rang at that clock time.
TEST_F(EngineTest, AClockSetBackRingsNothingUntilItPassesTheLastTickAgain) {
  Configure(
      {Relay(u"D1", device_.port())},
      {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1", 1), Event(kMonday, 8, 0, 1, u"D1", 2)})});
  StartAt(Monday(7, 59, 59, 800));
  TickAt(Monday(8, 0, 0, 300));
  ASSERT_EQ(RingLines().size(), 1u);
  TickAt(Monday(7, 59, 0));
  TickAt(Monday(7, 59, 59, 900));
  TickAt(Monday(8, 0, 0, 200));
  EXPECT_EQ(RingLines().size(), 1u);
  TickAt(Monday(8, 0, 1, 100));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled ring: bell #1 on device D1 for 3 s",
                                       u"Scheduled ring: bell #2 on device D1 for 3 s"));
}

// A machine that booted with its clock days ahead and was then corrected keeps ringing from the
// corrected time, with one line saying so; the repeated hour of daylight saving still rings
// nothing twice (above).
TEST_F(EngineTest, AClockCorrectedFarBackRingsFromTheNewTimeWithOneLine) {
  Configure(
      {Relay(u"D1", device_.port())},
      {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1", 1), Event(kMonday, 9, 0, 0, u"D1", 2)})});
  StartAt(MakeLocalDateTime(2031, 1, 6, 7, 0, 0));
  TickAt(Monday(7, 59, 59));
  TickAt(Monday(8, 0, 0, 200));
  TickAt(Monday(9, 0, 0, 100));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled ring: bell #1 on device D1 for 3 s",
                                       u"Scheduled ring: bell #2 on device D1 for 3 s"));
  EXPECT_EQ(log_.Lines()[0],
            u"Clock set back from 2031-01-06 07:00:00 to 2025-01-06 07:59:59; scheduling "
            u"continues from the new time.");

  // Up to the repeated hour plus a margin the last tick holds; beyond it the clock re-anchors.
  struct Case {
    LocalDateTime before, after;
    bool reanchored;
  };
  const Case cases[] = {
      {Monday(8, 0, 0, 500), Monday(7, 0, 0, 500), false},
      {Monday(8, 30, 0, 500), Monday(7, 0, 0, 500), false},
      {Monday(8, 31, 0, 0), Monday(7, 0, 0, 0), true},
  };
  for (const Case& c : cases) {
    engine_ = std::make_unique<ScheduleEngine>(clock_);
    log_.Clear();
    StartAt(c.before);
    TickAt(c.after);
    TickAt(Monday(8, 0, 0, 700));
    EXPECT_EQ(RingLines().size(), c.reanchored ? 1u : 0u) << c.before.minute;
  }
}

TEST_F(EngineTest, ABellThatFallsDuringAPauseNeverRingsHere) {
  Configure({Relay(u"D1", device_.port())}, {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1")})});
  StartAt(Monday(7, 59, 0));
  clock_.Set(Monday(7, 59, 30));
  engine_->PauseLocalRinging();
  engine_->PauseLocalRinging();
  TickAt(Monday(8, 0, 0, 500));
  clock_.Set(Monday(8, 1, 0));
  engine_->ResumeLocalRinging();
  engine_->ResumeLocalRinging();
  TickAt(Monday(8, 1, 0, 500));
  EXPECT_TRUE(RingLines().empty());
  EXPECT_EQ(log_.Lines(),
            (std::vector<std::u16string>{u"Local scheduling paused (service owns ringing).",
                                         u"Local scheduling resumed (console owns ringing)."}));
  // A pause that only lasted through ticks before the bell loses nothing.
  engine_->PauseLocalRinging();
  TickAt(Monday(8, 1, 0, 600));
  engine_->ResumeLocalRinging();
  EXPECT_TRUE(RingLines().empty());
}

// The same bell at the same second rings once (the first one met decides the duration), events
// are grouped per device in the order the devices were first met, and sorted by bell number.
TEST_F(EngineTest, DueEventsAreDeduplicatedGroupedByDeviceAndSortedByBell) {
  TcpRecorder second;
  Schedule ended = ScheduleOf(3, {Event(kMonday, 8, 0, 0, u"D1", 4)}, Period);
  ended.startDate = {2024, 9, 1};
  ended.endDate = {2025, 1, 5};  // yesterday
  Configure({Relay(u"D1", device_.port()), Relay(u"D2", second.port())},
            {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D2", 2), Event(kMonday, 8, 0, 0, u"D1", 2),
                            Event(kMonday, 8, 0, 0, u"D1", 1, 5000)}),
             ScheduleOf(2, {Event(kMonday, 8, 0, 0, u"D1", 1, 7000),
                            Event(kMonday, 8, 0, 0, u"D2", 1), Event(kMonday, 8, 0, 0, u"D2", 2)}),
             ScheduleOf(4, {Event(kMonday, 8, 0, 0, u"D1", 5)}, Inactive), ended});
  StartAt(Monday(7, 59, 59, 800));
  TickAt(Monday(8, 0, 0, 300));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled ring: bell #1 on device D2 for 3 s",
                                       u"Scheduled ring: bell #2 on device D2 for 3 s",
                                       u"Scheduled ring: bell #1 on device D1 for 5 s",
                                       u"Scheduled ring: bell #2 on device D1 for 3 s"));
  ASSERT_TRUE(device_.WaitFor(1, 16));
  ASSERT_TRUE(second.WaitFor(1, 16));
  EXPECT_EQ(device_.Connections().at(0).bytes, Frames({{1, 5}, {2, 3}}));
  EXPECT_EQ(second.Connections().at(0).bytes, Frames({{1, 3}, {2, 3}}));
  std::this_thread::sleep_for(Millis(50));
  EXPECT_EQ(device_.ConnectionCount() + second.ConnectionCount(), 2u);
}

TEST_F(EngineTest, AnEventWhoseDeviceIsMissingIsLoggedOncePerDueSecond) {
  Configure({Relay(u"D1", device_.port())},
            {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"X", 1), Event(kMonday, 8, 0, 0, u"X", 2),
                            Event(kMonday, 8, 0, 1, u"X", 1)})});
  StartAt(Monday(7, 59, 59, 800));
  TickAt(Monday(8, 0, 0, 300));
  TickAt(Monday(8, 0, 1, 300));
  EXPECT_THAT(RingLines(), ElementsAre(u"Scheduled event but device X not found.",
                                       u"Scheduled event but device X not found."));
  std::this_thread::sleep_for(Millis(50));
  EXPECT_EQ(device_.ConnectionCount(), 0u);
}

// Hand-edited times outside the day never ring and never become due.
TEST_F(EngineTest, EventsWithImpossibleTimesAreIgnored) {
  BellEvent bad = Event(kMonday, 8, 0, 0, u"D1");
  bad.hour = 25;
  BellEvent badSecond = Event(kMonday, 8, 0, 0, u"D1");
  badSecond.second = 60;
  Configure({Relay(u"D1", device_.port())}, {ScheduleOf(1, {bad, badSecond})});
  StartAt(Monday(7, 0, 0));
  TickAt(Tuesday(3, 0, 0));
  EXPECT_TRUE(RingLines().empty());
  EXPECT_FALSE(engine_->NextDueTime().has_value());
}

// ---- Next bell, next due instant ---------------------------------------------------------------

TEST_F(EngineTest, FireNextBellRingsTheNextEventNowAndItStillRingsOnTime) {
  Configure({Relay(u"D1", device_.port())},
            {ScheduleOf(1, {Event(kMonday, 9, 0, 0, u"D1", 2), Event(kMonday, 8, 30, 0, u"X")})});
  StartAt(Monday(8, 0, 0));
  EXPECT_FALSE(engine_->FireNextBell());  // the next bell (08:30) has no device
  EXPECT_TRUE(log_.Lines().empty());

  TickAt(Monday(8, 45, 0));
  log_.Clear();
  EXPECT_TRUE(engine_->FireNextBell());
  EXPECT_EQ(log_.Lines().at(0), u"TEST NOW: bell #2 on device D1");
  ASSERT_TRUE(device_.WaitFor(1, 8));
  EXPECT_EQ(device_.Connections()[0].bytes, Frames({{2, 3}}));

  TickAt(Monday(9, 0, 0, 100));
  EXPECT_EQ(log_.Count(u"Scheduled ring: bell #2 on device D1"), 1u);
  ASSERT_TRUE(device_.WaitFor(2, 8));

  EXPECT_TRUE(engine_->QueryNextBell().found);
  EXPECT_EQ(engine_->QueryNextBell().when, MakeLocalDateTime(2025, 1, 13, 8, 30, 0));
}

TEST_F(EngineTest, NextDueTimeIsTheInstantAtWhichATickRingsTheNextEvent) {
  Schedule fromTomorrow = ScheduleOf(2, {Event(kTuesday, 0, 0, 0, u"D1", 2)}, Period);
  fromTomorrow.startDate = {2025, 1, 7};
  Configure({Relay(u"D1", device_.port())},
            {ScheduleOf(1, {Event(kMonday, 8, 0, 5, u"D1"), Event(kMonday, 8, 0, 0, u"D1"),
                            Event(kMonday, 23, 0, 0, u"D1")}),
             fromTomorrow});
  EXPECT_FALSE(engine_->NextDueTime().has_value());  // not started
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 500);

  StartAt(Monday(7, 59, 59, 800));
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(8, 0, 0)));
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 200);
  EXPECT_EQ(engine_->MillisecondsUntilDue(100), 100);

  // A host that wakes exactly then rings the bell in that tick.
  clock_.Set(Monday(8, 0, 0, 0));
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 0);
  engine_->Tick();
  EXPECT_EQ(RingLines().size(), 1u);
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(8, 0, 5)));

  // A host woken early just waits the rest.
  clock_.Set(Monday(8, 0, 4, 999));
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 1);

  // Across midnight, with a schedule that only comes into force tomorrow.
  TickAt(Monday(23, 59, 59, 900));
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Tuesday(0, 0, 0)));
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 100);

  // A machine that slept: due at once.
  clock_.Set(MakeLocalDateTime(2025, 1, 9, 12, 0, 0));
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 0);

  engine_->PauseLocalRinging();
  EXPECT_FALSE(engine_->NextDueTime().has_value());
  EXPECT_EQ(engine_->MillisecondsUntilDue(500), 500);
}

// The next due instant is searched once per bell, and searched again whenever the schedules or
// the last tick change under it.
TEST_F(EngineTest, NextDueTimeFollowsEditsReloadsAndAClockSetBack) {
  const std::vector<Device> devices{Relay(u"D1", device_.port())};
  Configure(devices, {ScheduleOf(1, {Event(kMonday, 10, 0, 0, u"D1")})});
  StartAt(Monday(7, 0, 0));
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(10, 0, 0)));
  TickAt(Monday(7, 0, 1));

  // An edit from the window brings an earlier bell.
  ASSERT_TRUE(engine_->ApplyAndSave(devices, {ScheduleOf(1, {Event(kMonday, 9, 0, 0, u"D1")})}));
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(9, 0, 0)));

  // Another process's edit, picked up by a tick.
  std::this_thread::sleep_for(Millis(20));
  ASSERT_TRUE(SaveConfig(0, devices, {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"D1")})}));
  clock_.AdvanceMonotonic(2500);  // the file is looked at every two seconds
  TickAt(Monday(7, 0, 2));
  ASSERT_EQ(log_.Count(u"Configuration changed externally, reloading."), 1u);
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(8, 0, 0)));
  TickAt(Monday(8, 0, 0, 100));
  EXPECT_EQ(RingLines().size(), 1u);
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(8, 0, 0)) + 7 * kTicksPerDay);

  // A clock set back far: scheduling starts again from the new time, and the bell with it.
  TickAt(Monday(5, 0, 0));
  EXPECT_EQ(engine_->NextDueTime(), ToTicks(Monday(8, 0, 0)));
  TickAt(Monday(8, 0, 0, 200));
  EXPECT_EQ(RingLines().size(), 2u);
}

// ---- Listeners following the device list --------------------------------------------------------

TEST_F(EngineTest, ListenersFollowTheDeviceListAndStayClosedWhilePaused) {
  const uint16_t port = test::FreePort();
  const uint16_t otherPort = test::FreePort();
  Configure({HostRelay(u"H1", port), Relay(u"D1", device_.port())}, {MakeDefaultSchedule()});
  StartAt(Monday(8, 0, 0));
  EXPECT_EQ(log_.Lines(), std::vector<std::u16string>{
                              u"Host listener started for device H1 on port " + Num(port)});

  const std::vector<Schedule> schedules = engine_->Schedules();
  auto apply = [&](std::vector<Device> devices) {
    log_.Clear();
    EXPECT_TRUE(engine_->ApplyAndSave(devices, schedules));
    return log_.Lines();
  };
  EXPECT_TRUE(apply({HostRelay(u"H1", port), Relay(u"D1", device_.port())}).empty());
  EXPECT_EQ(apply({HostRelay(u"H1", otherPort)}),
            std::vector<std::u16string>{u"Host listener started for device H1 on port " +
                                        Num(otherPort)});
  // A renamed device takes its own port over at once.
  EXPECT_EQ(apply({HostRelay(u"H2", otherPort)}),
            (std::vector<std::u16string>{
                u"Host listener stopped for device H1",
                u"Host listener started for device H2 on port " + Num(otherPort)}));
  EXPECT_EQ(apply({Relay(u"H2", 1)}),
            std::vector<std::u16string>{u"Host listener stopped for device H2"});
  EXPECT_EQ(apply({HostRelay(u"H2", otherPort)}).size(), 1u);

  log_.Clear();
  engine_->PauseLocalRinging();
  EXPECT_THAT(log_.Lines(), ElementsAre(u"Local scheduling paused (service owns ringing).",
                                        u"Host listener stopped for device H2"));
  EXPECT_TRUE(apply({HostRelay(u"H2", otherPort), HostRelay(u"H3", port)}).empty());
  // The ports are free for the process that owns ringing now.
  test::HostDevice nobodyListens(otherPort);
  EXPECT_FALSE(nobodyListens.connected());

  log_.Clear();
  engine_->ResumeLocalRinging();
  EXPECT_THAT(log_.Lines(),
              ElementsAre(u"Local scheduling resumed (console owns ringing).",
                          u"Host listener started for device H2 on port " + Num(otherPort),
                          u"Host listener started for device H3 on port " + Num(port)));
}

TEST_F(EngineTest, AHostModeDeviceIsRungOnTheConnectionItOpened) {
  const uint16_t port = test::FreePort();
  Configure({HostRelay(u"H1", port)}, {ScheduleOf(1, {Event(kMonday, 8, 0, 0, u"H1", 4)})});
  StartAt(Monday(7, 59, 58));
  test::HostDevice client(port);
  ASSERT_TRUE(client.connected());
  TickAt(Monday(7, 59, 59));
  EXPECT_EQ(log_.Count(u"Client connected to device H1 from 127.0.0.1"), 1u) << log_.Dump();
  TickAt(Monday(8, 0, 0, 100));
  EXPECT_EQ(client.ReadAtLeast(8), Frames({{4, 3}}));
  EXPECT_TRUE(log_.WaitFor(u"Mode: Host"));
  client.Close();
  TickAt(Monday(8, 0, 0, 600));
  EXPECT_TRUE(test::Eventually([&] {
    engine_->Tick();
    return log_.Count(u"Client disconnected from device H1") == 1;
  }));
}

// ---- Bad devices
// ---------------------------------------------------------------------------------

// Unreachable, refusing, silent, misaddressed, unconnected and misconfigured devices all fail
// with a line each, on their own threads: the tick that starts them returns at once.
TEST_F(EngineTest, BadDevicesFailWithALineEachAndNeverHoldUpTheTick) {
  test::RefusingPort refused;
  test::SilentPort silent;
  ASSERT_TRUE(silent.ok());
  const uint16_t busyPort = device_.port();  // taken by the recorder: the listener cannot bind
  Device badCommand = Relay(u"CMD", device_.port());
  badCommand.type = Generic;
  badCommand.command = u"ZZ";
  Device byName = Relay(u"NAME", 80);
  byName.ip = u"bell.local";
  std::vector<BellEvent> events;
  for (const char16_t* id : {u"REFUSED", u"SILENT", u"NAME", u"CMD", u"LONELY", u"BUSY"}) {
    events.push_back(Event(kMonday, 8, 0, 0, id));
  }
  Configure({Relay(u"REFUSED", refused.port()), Relay(u"SILENT", silent.port()), byName, badCommand,
             HostRelay(u"LONELY", test::FreePort()), HostRelay(u"BUSY", busyPort)},
            {ScheduleOf(1, events)});
  const size_t fdsBefore = test::OpenFdCount();

  StartAt(Monday(7, 59, 59));
  EXPECT_EQ(log_.Count(u"Failed to start host listener for device BUSY on port " + Num(busyPort) +
                       u" (error " + Num(kAddressInUse) + u")"),
            1u)
      << log_.Dump();
  const auto start = SteadyClock::now();
  TickAt(Monday(8, 0, 0, 100));
  // Far below the 3 s connect time-out and the 0.5 s drain, with room for a sanitizer build.
  EXPECT_LT(std::chrono::duration_cast<Millis>(SteadyClock::now() - start).count(), 1000);
  EXPECT_EQ(RingLines().size(), 6u);

  EXPECT_TRUE(log_.WaitFor(u"Device REFUSED (Client): network error " + Num(net::ConnectionRefusedError())));
  EXPECT_TRUE(log_.WaitFor(u"Device NAME (Client): network error " + Num(net::InvalidArgumentError())));
  EXPECT_TRUE(log_.WaitFor(u"Device CMD: empty/invalid command"));
  EXPECT_TRUE(log_.WaitFor(u"Device LONELY (Host): no connected client"));
  EXPECT_TRUE(log_.WaitFor(u"Device BUSY (Host): no connected client"));
  EXPECT_TRUE(
      log_.WaitFor(u"Device SILENT (Client): network error " + Num(net::TimedOutError()), Millis(5000)));
  EXPECT_EQ(log_.Count(u"network error") + log_.Count(u"no connected client") +
                log_.Count(u"invalid command"),
            6u)
      << log_.Dump();

  // Every failed delivery closed its socket; stopping closes the listener.
  engine_->Stop();
  EXPECT_TRUE(test::Eventually([&] { return test::OpenFdCount() <= fdsBefore; }))
      << test::OpenFdCount() << " descriptors, " << fdsBefore << " before";
}

// ---- Configuration changes
// -----------------------------------------------------------------------

class EngineConfigTest : public EngineTest {
 protected:
  // Ticks every 500 ms for `ms` milliseconds of both clocks; returns the milliseconds after which
  // the reload line appeared (or -1).
  int64_t TickFor(int64_t ms) {
    int64_t seenAt = -1;
    for (int64_t t = 0; t <= ms; t += 500) {
      engine_->Tick();
      if (seenAt < 0 && log_.Count(kReloaded) > 0) seenAt = t;
      clock_.Advance(500);
    }
    return seenAt;
  }
  // Rewrites config.json from another process, in place, as another program would.
  void RewriteFromAnotherProcess(const std::vector<Device>& devices,
                                 const std::vector<Schedule>& schedules) {
    const auto source = data_.file("incoming.json");
    test::WriteFile(source, SerializeConfig(0, devices, schedules));
#ifdef _WIN32
    const std::string command = "copy /b /y \"" + source.string() + "\" \"" +
                                ConfigFilePath().string() + "\" >nul";
#else
    const std::string command =
        "cat '" + source.string() + "' > '" + ConfigFilePath().string() + "'";
#endif
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  static constexpr std::u16string_view kReloaded = u"Configuration changed externally, reloading.";
};

// What a save killed before its rename left behind is cleared when an engine starts (the
// desktop's or the service's), so it neither piles up nor reaches a backup.
TEST_F(EngineTest, StartClearsTheTemporaryFileOfAKilledSave) {
  Configure({}, {ScheduleOf(1, {})});
  const std::filesystem::path left = data_.file(".config.json.tmp-4242-17");
  test::WriteFile(left, "half a file");
  const auto old = std::filesystem::last_write_time(left) - std::chrono::hours(1);
  std::filesystem::last_write_time(left, old);
  StartAt(Monday(8, 0, 0));
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(data_.file("config.json")));
}

TEST_F(EngineConfigTest, ARewriteByAnotherProcessIsReloadedOnceWithinTwoSeconds) {
  const std::vector<Device> devices{Relay(u"D1", device_.port())};
  Configure(devices, {ScheduleOf(1, {})});
  StartAt(Monday(8, 0, 0));
  TickFor(2500);
  ASSERT_EQ(log_.Count(kReloaded), 0u);

  RewriteFromAnotherProcess(devices, {ScheduleOf(1, {Event(kMonday, 8, 0, 10, u"D1", 6)})});
  const int64_t seenAt = TickFor(4000);
  EXPECT_GE(seenAt, 0);
  EXPECT_LE(seenAt, 2500);
  EXPECT_EQ(log_.Count(kReloaded), 1u) << log_.Dump();
  ASSERT_EQ(engine_->Schedules().at(0).events.size(), 1u);

  // The reloaded event rings.
  TickAt(Monday(8, 0, 10, 200));
  EXPECT_EQ(log_.Count(u"Scheduled ring: bell #6 on device D1"), 1u);
}

TEST_F(EngineConfigTest, TheEnginesOwnSaveIsNeverTakenForAnExternalChange) {
  Configure({}, {ScheduleOf(1, {})});
  StartAt(Monday(8, 0, 0));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(engine_->ApplyAndSave({Relay(u"D" + Num(i), 1000)}, {ScheduleOf(1, {})}));
    TickFor(2500);
  }
  EXPECT_EQ(log_.Count(kReloaded), 0u) << log_.Dump();
  std::vector<Device> devices;
  std::vector<Schedule> schedules;
  int32_t language = 0;
  ASSERT_TRUE(LoadConfig(devices, schedules, language));
  EXPECT_EQ(devices.at(0).id, u"D4");
}

TEST_F(EngineConfigTest, AFileTimeSetBackCountsAsAChangeAndADeletedFileDoesNot) {
  Configure({Relay(u"D1", 1000)}, {ScheduleOf(1, {})});
  StartAt(Monday(8, 0, 0));
  TickFor(2500);
#ifdef _WIN32
  std::error_code ec;
  std::filesystem::last_write_time(
      ConfigFilePath(), std::filesystem::last_write_time(ConfigFilePath()) - std::chrono::hours(24 * 365), ec);
  ASSERT_FALSE(ec) << ec.message();
#else
  const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ConfigFilePath().c_str(), old, 0), 0);
#endif
  TickFor(2500);
  EXPECT_EQ(log_.Count(kReloaded), 1u);

  std::filesystem::remove(ConfigFilePath());
  TickFor(2500);
  EXPECT_EQ(log_.Count(kReloaded), 1u);
  EXPECT_EQ(engine_->Devices().size(), 1u);  // the engine keeps its lists
}

// ---- Stop, destruction, resources ---------------------------------------------------------------

// Jobs are never waited for: after Stop (or destruction) their lines and completions are dropped,
// and nothing they touch has been freed (AddressSanitizer watches this test).
TEST_F(EngineTest, AStoppedOrDestroyedEngineDropsLateLinesAndCompletions) {
  Configure({Relay(u"D1", device_.port())}, {ScheduleOf(1, {})});
  std::atomic<int> completions{0};
  auto count = [&](bool, std::u16string_view) { ++completions; };

  StartAt(Monday(8, 0, 0));
  engine_->TestDevice(Relay(u"D1", device_.port()), BellEvent{}, count);  // drains 0.5 s
  ASSERT_TRUE(device_.WaitFor(1, 8));
  engine_->Stop();
  log_.Clear();

  auto other = std::make_unique<ScheduleEngine>(clock_);
  ASSERT_TRUE(other->Start(log_.Sink()));
  other->TestDevice(Relay(u"D1", device_.port()), BellEvent{}, count);
  ASSERT_TRUE(device_.WaitFor(2, 8));
  other.reset();

  std::this_thread::sleep_for(Millis(900));
  EXPECT_EQ(completions.load(), 0);
  EXPECT_TRUE(log_.Lines().empty()) << log_.Dump();

  // A stopped engine still runs device tests (a desktop whose engine failed to start).
  std::atomic<bool> ok{false};
  engine_->TestDevice(Relay(u"D1", device_.port()), BellEvent{},
                      [&](bool success, std::u16string_view) {
                        ok = success;
                        ++completions;
                      });
  EXPECT_TRUE(test::Eventually([&] { return completions.load() == 1; }));
  EXPECT_TRUE(ok);
}

TEST_F(EngineTest, TenThousandRingsAndTestsLeaveNoThreadOrDescriptorBehind) {
  TcpRecorder quick(TcpRecorder::Behaviour::CloseAfterRead);
  test::RefusingPort refused;
  const uint16_t hostPort = test::FreePort();
  Device badCommand = Relay(u"CMD", quick.port());
  badCommand.type = Generic;
  badCommand.command = u"";
  const std::vector<Device> devices{Relay(u"C", quick.port()), Relay(u"R", refused.port()),
                                    HostRelay(u"H", hostPort), badCommand};
  std::vector<BellEvent> everySecond;
  for (int s = 0; s < 100; ++s) everySecond.push_back(Event(kMonday, 8, s / 60, s % 60, u"C"));
  Configure(devices, {ScheduleOf(1, everySecond)});

  const size_t threadsBefore = test::ThreadCount();
  const size_t fdsBefore = test::OpenFdCount();
  {
    StartAt(Monday(7, 59, 59, 500));
    test::HostDevice client(hostPort);
    ASSERT_TRUE(test::Eventually([&] {
      engine_->Tick();
      return log_.Count(u"Client connected") == 1;
    }));

    // 100 scheduled rings, one per tick.
    for (int s = 0; s < 100; ++s)
      TickAt(FromTicks(ToTicks(Monday(8, 0, 0, 100)) + s * kTicksPerSecond));
    ASSERT_EQ(log_.Count(u"Scheduled ring"), 100u);

    // 9,900 tests over every kind of device, at most 32 in flight.
    std::mutex mutex;
    std::condition_variable done;
    int inFlight = 0;
    int finished = 0;
    int succeeded = 0;
    constexpr int kTests = 9900;
    for (int i = 0; i < kTests; ++i) {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return inFlight < 32; });
      ++inFlight;
      lock.unlock();
      engine_->TestDevice(devices[static_cast<size_t>(i) % devices.size()],
                          Event(kMonday, 8, 0, 0, u"", 1), [&](bool ok, std::u16string_view) {
                            std::lock_guard guard(mutex);
                            --inFlight;
                            ++finished;
                            if (ok) ++succeeded;
                            done.notify_all();
                          });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return finished == kTests; }));
    EXPECT_EQ(succeeded, kTests / 2);  // the Client and Host devices
    lock.unlock();
    EXPECT_TRUE(quick.WaitFor(100 + kTests / 4, 8, Millis(10000)));
    EXPECT_EQ(client.ReadAtLeast(8 * kTests / 4).size(), static_cast<size_t>(8 * kTests / 4));
    engine_->Stop();
  }
  EXPECT_TRUE(test::Eventually([&] { return test::ThreadCount() <= threadsBefore; }, Millis(10000)))
      << test::ThreadCount() << " threads, " << threadsBefore << " before";
  EXPECT_TRUE(test::Eventually([&] { return test::OpenFdCount() <= fdsBefore; }, Millis(10000)))
      << test::OpenFdCount() << " descriptors, " << fdsBefore << " before";
}

}  // namespace
}  // namespace tk
