// The engine controller: the next-bell text, the hand-over of ringing to the service, ringing
// on the second, device tests, and deliveries that outlive the controller.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>

#include "app/engine_controller.h"
#include "app_fixtures.h"
#include "catalog/catalog.h"
#include "gui_support.h"
#include "model/config_file.h"
#include "peers/socket_peers.h"
#include "support/test_support.h"

namespace tk {
namespace {

using namespace std::chrono_literals;
using test::EventAt;
using test::FakeClock;
using test::LoopbackDevice;
using test::Pump;
using test::WaitUntil;

// Monday 6 January 2025, 08:00:00.
LocalDateTime Monday(int hour, int minute, int second) {
  return MakeLocalDateTime(2025, 1, 6, hour, minute, second);
}

// What a controller reports, collected on the interface thread.
struct Reports {
  QObject receiver;
  QStringList lines;
  int started = 0;
  std::vector<std::pair<bool, QString>> completed;

  void Watch(EngineController& controller) {
    QObject::connect(&controller, &EngineController::logMessage, &receiver,
                     [this](const QString& line) { lines << line; });
    QObject::connect(&controller, &EngineController::testStarted, &receiver, [this] { ++started; });
    QObject::connect(
        &controller, &EngineController::testCompleted, &receiver,
        [this](bool ok, const QString& message) { completed.emplace_back(ok, message); });
  }
  int Count(const QString& part) const {
    int n = 0;
    for (const QString& line : lines) n += line.contains(part) ? 1 : 0;
    return n;
  }
};

class EngineControllerTest : public ::testing::Test {
 protected:
  void TearDown() override { setCurrentLanguage(English); }

  void Write(const std::vector<Device>& devices, std::vector<BellEvent> events) {
    Schedule schedule;
    schedule.id = kDefaultScheduleId;
    schedule.events = std::move(events);
    ASSERT_TRUE(SaveConfig(English, devices, {schedule}));
  }

  test::TempDataFolder folder_;
  FakeClock clock_{Monday(8, 0, 0)};
};

TEST_F(EngineControllerTest, NextBellTextNamesDayTimeDescriptionAndDevice) {
  struct Case {
    const char* name;
    std::vector<Device> devices;
    BellEvent event;
    int32_t language;
    QString expected;
  };
  const Device hall = LoopbackDevice(u"BELL1", 9, u"Main hall");
  const Case cases[] = {
      {"full",
       {hall},
       EventAt(1, 8, 15, 0, u"BELL1", u"Morning recess"),
       English,
       QStringLiteral("Monday 08:15:00 - Morning recess  (BELL1 - Main hall)")},
      {"device deleted",
       {hall},
       EventAt(1, 8, 15, 0, u"GONE", u"Morning recess"),
       English,
       QStringLiteral("Monday 08:15:00 - Morning recess  ((?))")},
      {"empty descriptions",
       {LoopbackDevice(u"BELL2", 9)},
       EventAt(1, 8, 15, 0, u"BELL2"),
       English,
       QStringLiteral("Monday 08:15:00  (BELL2 - )")},
      // Device ids compare exactly.
      {"id of other case",
       {hall},
       EventAt(1, 8, 5, 9, u"bell1"),
       English,
       QStringLiteral("Monday 08:05:09  ((?))")},
      {"French day",
       {hall},
       EventAt(2, 7, 0, 0, u"BELL1", u"Recess"),
       French,
       QString::fromUtf8("Mardi 07:00:00 - Recess  (BELL1 - Main hall)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.devices, {c.event});
    setCurrentLanguage(c.language);
    EngineController controller(nullptr, clock_);
    ASSERT_TRUE(controller.start());
    QDateTime when;
    QString text;
    ASSERT_TRUE(controller.nextBellText(when, text));
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(when, QDateTime(QDate(2025, 1, c.event.day == 1 ? 6 : 7),
                              QTime(c.event.hour, c.event.minute, c.event.second)));
    setCurrentLanguage(English);
  }
}

TEST_F(EngineControllerTest, NoUpcomingBellLeavesTheOutputsAlone) {
  Write({}, {});
  EngineController controller(nullptr, clock_);
  ASSERT_TRUE(controller.start());
  QDateTime when(QDate(2000, 1, 1), QTime(1, 2, 3));
  QString text = QStringLiteral("unchanged");
  EXPECT_FALSE(controller.nextBellText(when, text));
  EXPECT_EQ(text, QStringLiteral("unchanged"));
  EXPECT_EQ(when, QDateTime(QDate(2000, 1, 1), QTime(1, 2, 3)));
}

TEST_F(EngineControllerTest, ServiceHandOverClosesAndReopensHostListenersWithTheirLines) {
  const uint16_t port = test::FreePort();
  Write({test::ListeningDevice(u"H1", port)}, {});
  EngineController controller(nullptr, clock_);
  Reports reports;
  reports.Watch(controller);
  ASSERT_TRUE(controller.start());
  EXPECT_EQ(
      reports.Count(QStringLiteral("Host listener started for device H1 on port %1").arg(port)), 1);

  controller.setServiceRunning(true);
  EXPECT_TRUE(controller.serviceOwnsRinging());
  EXPECT_EQ(reports.Count(QStringLiteral("Local scheduling paused (service owns ringing).")), 1);
  EXPECT_EQ(reports.Count(QStringLiteral("Host listener stopped for device H1")), 1);

  // Polls that bring no change say nothing.
  const qsizetype linesBefore = reports.lines.size();
  controller.setServiceRunning(true);
  controller.setServiceRunning(true);
  EXPECT_EQ(reports.lines.size(), linesBefore);

  controller.setServiceRunning(false);
  EXPECT_FALSE(controller.serviceOwnsRinging());
  EXPECT_EQ(reports.Count(QStringLiteral("Local scheduling resumed (console owns ringing).")), 1);
  EXPECT_EQ(
      reports.Count(QStringLiteral("Host listener started for device H1 on port %1").arg(port)), 2);
  controller.setServiceRunning(false);
  EXPECT_EQ(reports.Count(QStringLiteral("Local scheduling resumed")), 1);
}

TEST_F(EngineControllerTest, RingsOnTheSecondNotAtTheNextRegularTick) {
  test::TcpRecorder device;
  Write({LoopbackDevice(u"REC", device.port())}, {EventAt(1, 8, 15, 0, u"REC")});
  clock_.Set(Monday(8, 14, 59));
  clock_.Advance(900);  // 100 ms before the bell
  // A regular tick far away: only the wake-up at the due instant can ring the bell in time.
  EngineController controller(nullptr, clock_, {}, {.tickMs = 60'000});
  Reports reports;
  reports.Watch(controller);
  ASSERT_TRUE(controller.start());
  controller.setServiceRunning(false);
  clock_.Advance(100);  // the bell's second has come

  ASSERT_TRUE(WaitUntil([&] { return reports.Count(QStringLiteral("Scheduled ring")) == 1; }));
  EXPECT_TRUE(device.WaitForClosed(1, 3s));
}

TEST_F(EngineControllerTest, NothingRingsBeforeTheServiceStateIsKnown) {
  struct Case {
    const char* name;
    bool serviceRunning;
    int rings;  // of the bell that fell due while the state was unknown
  };
  // Console rings: the bell rings late rather than never. Service rings: never here.
  const Case cases[] = {{"console rings", false, 1}, {"service rings", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TcpRecorder device;
    Write({LoopbackDevice(u"REC", device.port())}, {EventAt(1, 8, 15, 0, u"REC")});
    clock_.Set(Monday(8, 14, 59));
    clock_.Advance(900);
    // Regular ticks, and no end to the wait for the service's state.
    EngineController controller(nullptr, clock_, {}, {.tickMs = 100});
    Reports reports;
    reports.Watch(controller);
    ASSERT_TRUE(controller.start());
    clock_.Advance(200);
    Pump(400ms);  // several regular ticks
    EXPECT_EQ(reports.Count(QStringLiteral("Scheduled ring")), 0);

    controller.setServiceRunning(c.serviceRunning);
    clock_.Advance(100);
    Pump(400ms);
    EXPECT_EQ(reports.Count(QStringLiteral("Scheduled ring")), c.rings);

    // When the service stops again the console takes over from now on: nothing that fell due
    // meanwhile rings late.
    controller.setServiceRunning(false);
    clock_.Advance(100);
    Pump(400ms);
    EXPECT_EQ(reports.Count(QStringLiteral("Scheduled ring")), c.rings);
  }
}

TEST_F(EngineControllerTest, DeviceTestReportsStartAndOutcome) {
  Write({}, {});
  test::TcpRecorder reachable;
  const uint16_t refusing = test::FreePort();
  struct Case {
    const char* name;
    uint16_t port;
    bool ok;
  };
  const Case cases[] = {{"reachable", reachable.port(), true}, {"refused", refusing, false}};
  EngineController controller(nullptr, clock_);
  ASSERT_TRUE(controller.start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    reports.Watch(controller);
    controller.requestTest(LoopbackDevice(u"T1", c.port), 2, 1500);
    EXPECT_EQ(reports.started, 1);  // at once, before the outcome
    ASSERT_TRUE(WaitUntil([&] { return !reports.completed.empty(); }, 5000ms));
    EXPECT_EQ(reports.completed.size(), 1u);
    EXPECT_EQ(reports.completed[0].first, c.ok);
    if (c.ok) {
      EXPECT_TRUE(reports.completed[0].second.isEmpty());
    } else {
      EXPECT_TRUE(reports.completed[0].second.startsWith(
          QStringLiteral("Device T1 (Client): network error ")))
          << reports.completed[0].second.toStdString();
      // The same text reaches the activity log.
      EXPECT_TRUE(WaitUntil([&] { return reports.lines.contains(reports.completed[0].second); }));
    }
  }
}

TEST_F(EngineControllerTest, EngineThatCannotStartLeavesTheControllerStopped) {
  Write({}, {EventAt(1, 8, 0, 1, u"X")});
  bool asked = false;
  EngineController controller(nullptr, clock_, [&](ScheduleEngine&, LogSink) {
    asked = true;
    return false;
  });
  EXPECT_FALSE(controller.start());
  EXPECT_TRUE(asked);
  EXPECT_FALSE(controller.isRunning());
  controller.setServiceRunning(false);
  controller.onTick();  // nothing to tick
  QDateTime when;
  QString text;
  EXPECT_FALSE(controller.nextBellText(when, text));  // the engine never loaded the file
}

// A delivery still under way when the controller goes (the window closed during a test): its
// completion and its log lines must not reach the destroyed controller. Under AddressSanitizer
// a late call would show as a use after free.
TEST_F(EngineControllerTest, DeliveriesThatOutliveTheControllerAreDropped) {
  Write({}, {});
  for (bool engineStarts : {true, false}) {
    SCOPED_TRACE(engineStarts ? "engine running" : "engine not started");
    test::TcpRecorder device;  // keeps the connection open: the sender drains for 0.5 s
    Reports reports;
    auto controller = std::make_unique<EngineController>(
        nullptr, clock_, engineStarts ? EngineController::Starter{} : [](ScheduleEngine&, LogSink) {
          return false;
        });
    controller->start();
    reports.Watch(*controller);
    controller->requestTest(LoopbackDevice(u"LATE", device.port()), 1, 1000);
    EXPECT_FALSE(device.WaitForClosed(1, 0ms));  // still under way
    controller.reset();

    // The delivery goes on and ends on its own; nothing of it comes back.
    EXPECT_TRUE(device.WaitForClosed(1, 5s));
    Pump(300ms);
    EXPECT_TRUE(reports.completed.empty());
    EXPECT_EQ(reports.Count(QStringLiteral("LATE")), 0);
  }
}

}  // namespace
}  // namespace tk
