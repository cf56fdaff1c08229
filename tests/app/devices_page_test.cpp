// The Devices page and its commands, driven through the real window: the table, the questions,
// the device test from the page and from the dialog, and what reaches config.json.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/dialogs/device_dialog.h"
#include "app/main_window.h"
#include "app/pages/devices_page.h"
#include "app/pages/schedule_page.h"
#include "app/qt_text.h"
#include "app_fixtures.h"
#include "catalog/catalog.h"
#include "gui_support.h"
#include "model/config_file.h"
#include "peers/socket_peers.h"
#include "support/test_support.h"

namespace tk {
namespace {

using namespace std::chrono_literals;
using test::ModalAnswerer;

// Builds a loopback test device with the given id and port and the description "Desc " plus the
// id, then sets its type, mode and command. A Host device has its IP cleared, which is why the B1
// row below shows an empty IP Address cell.
Device Make(const std::u16string& id, int32_t type, int32_t mode, uint16_t port,
            const std::u16string& command = u"") {
  Device d = test::LoopbackDevice(id, port, u"Desc " + id);
  d.type = type;
  d.mode = mode;
  d.command = command;
  if (mode == Host) d.ip.clear();
  return d;
}

// Collects the text of every column of one row. It dereferences each item, so it expects every
// cell of the row to hold an item.
QStringList Row(const QTableWidget* table, int row) {
  QStringList cells;
  for (int column = 0; column < table->columnCount(); ++column) {
    cells << table->item(row, column)->text();
  }
  return cells;
}

class DevicesPageTest : public ::testing::Test {
 protected:
  DevicesPageTest() {
    // Every window these tests open gets a fixed NotInstalled answer from the service-state hook.
    hooks_.queryServiceState = [] { return ServiceState::NotInstalled; };
  }
  // Several tests switch the current language, and later tests compare English texts, so each test
  // hands English back.
  void TearDown() override { setCurrentLanguage(English); }

  // Runs EnsureDefaultSchedule on the list before saving, so a test may pass no schedules at all.
  // The ASSERT_TRUE only leaves this helper, so a failed save is reported but the calling test
  // carries on.
  static void Write(const std::vector<Device>& devices, std::vector<Schedule> schedules = {}) {
    EnsureDefaultSchedule(schedules);
    ASSERT_TRUE(SaveConfig(English, devices, schedules));
  }
  // Tests call Write before Open, so the window starts from the saved file. table_ points into the
  // returned window and is only usable while that window lives.
  std::unique_ptr<TollkeeperQt> Open() {
    auto window = std::make_unique<TollkeeperQt>(hooks_);
    window->show();
    table_ = window->devicesPage()->table();
    return window;
  }
  // Clears any earlier selection, then selects whole rows in the order given. The order given does
  // not decide which device counts as first, as the {4, 2} selection in
  // TestNowRingsTheFirstSelectedDevice shows.
  void Select(std::initializer_list<int> rows) {
    table_->clearSelection();
    for (int row : rows) {
      table_->selectionModel()->select(table_->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  // Parses config.json again from disk, so the assertions see what the window actually wrote
  // rather than what it holds. A parse failure is recorded as a test failure and the config is
  // still returned.
  static AppConfig Stored() {
    AppConfig config;
    EXPECT_TRUE(ParseConfig(test::ReadFile(ConfigFilePath()), config.devices, config.schedules,
                            config.language));
    return config;
  }

  test::TempDataFolder folder_;
  DesktopHooks hooks_;
  // Null until Open points it at the window's device table.
  QTableWidget* table_ = nullptr;
};

TEST_F(DevicesPageTest, TheTableShowsEachKindAndFollowsTheLanguage) {
  // Three kinds: a Generic client with a command, a Symcod bridge in Host mode and a Waveshare
  // relay client.
  Write({Make(u"G1", Generic, Client, 4000, u"FF:01:02"), Make(u"B1", SymcodBridgeIp, Host, 1024),
         Make(u"W1", WaveshareRelay, Client, 502, u"AA:BB")});
  auto window = Open();
  ASSERT_EQ(table_->rowCount(), 3);
  // The last column shows the command for a Generic device and the type's name for the other
  // kinds.
  EXPECT_EQ(Row(table_, 0),
            (QStringList{"G1", "Desc G1", "Client", "127.0.0.1", "4000", "FF:01:02"}));
  EXPECT_EQ(Row(table_, 1), (QStringList{"B1", "Desc B1", "Host", "", "1024", "Symcod Bridge-IP"}));
  EXPECT_EQ(Row(table_, 2), (QStringList{"W1", "Desc W1", "Client", "127.0.0.1", "502",
                                         "Waveshare Relay (8 relays, Modbus RTU)"}));
  EXPECT_EQ(table_->horizontalHeaderItem(3)->text(), "IP Address");

  // Switching the language retranslates the mode and type cells and the header in place, without
  // reopening the window.
  window->setLanguage(French);
  EXPECT_EQ(table_->item(1, 2)->text(), toQString(catalogText(MessageKey::ModeHost, French)));
  EXPECT_EQ(table_->item(2, 5)->text(),
            toQString(catalogText(MessageKey::TypeWaveshareRelay, French)));
  EXPECT_EQ(table_->horizontalHeaderItem(3)->text(),
            toQString(catalogText(MessageKey::ColumnIpAddress, French)));
}

// A device added through its dialog, then renamed: the events that named the old id keep it and
// show it as missing on the Schedule page.
TEST_F(DevicesPageTest, AddAndRenameThroughTheDialog) {
  Schedule schedule = MakeDefaultSchedule();
  // An event on day 1 at 8:00 that names D1, so the rename below can be checked against it.
  schedule.events.push_back(test::EventAt(1, 8, 0, 0, u"D1"));
  Write({Make(u"D1", Generic, Client, 4000, u"FF:01")}, {schedule});
  auto window = Open();
  {
    ModalAnswerer answerer;
    // The handler runs on the modal dialog. The type is chosen by combo index, so this relies on
    // the combo listing types in the order of their values. No port is typed, so the 502 expected
    // below follows from choosing the relay type.
    answerer.setDialogHandler([](QWidget* dialog) {
      test::Child<QLineEdit>(*dialog, "Id")->setText("R2");
      test::Child<QComboBox>(*dialog, "Type")->setCurrentIndex(WaveshareRelay);
      test::Child<QLineEdit>(*dialog, "IpAddress")->setText("10.0.0.2");
      test::Click(*dialog, "Confirm");
    });
    window->onAddDevice();
  }
  AppConfig stored = Stored();
  ASSERT_EQ(stored.devices.size(), 2u);
  EXPECT_EQ(stored.devices[1].id, u"R2");
  EXPECT_EQ(stored.devices[1].port, 502);
  EXPECT_EQ(table_->rowCount(), 2);

  Select({0});
  {
    ModalAnswerer answerer;
    answerer.setDialogHandler([](QWidget* dialog) {
      // Editing opens with the selected row's id already filled in.
      EXPECT_EQ(test::Child<QLineEdit>(*dialog, "Id")->text(), "D1");
      test::Child<QLineEdit>(*dialog, "Id")->setText("D9");
      test::Click(*dialog, "Confirm");
    });
    window->onEditDevice();
  }
  stored = Stored();
  EXPECT_EQ(stored.devices[0].id, u"D9");
  // Renaming does not rewrite events. The event still names D1, and the Schedule page marks it
  // with "(?)" because no device has that id any more.
  EXPECT_EQ(stored.schedules[0].events[0].deviceId, u"D1");
  EXPECT_EQ(window->schedulePage()->dayTable(1)->item(0, 2)->text(), "(?) D1");
}

TEST_F(DevicesPageTest, DeletionWarnsAboutTheEventsOfEverySchedule) {
  Schedule first = MakeDefaultSchedule();
  Schedule second;
  second.id = 4;
  // The first schedule uses A twice, B once and C once. The second uses B twice and a lowercase
  // "a".
  for (const char16_t* id : {u"A", u"B", u"A", u"C"})
    first.events.push_back(test::EventAt(1, 8, 0, 0, id));
  for (const char16_t* id : {u"B", u"B", u"a"})
    second.events.push_back(test::EventAt(2, 8, 0, 0, id));
  Write({Make(u"A", Generic, Client, 1, u"FF"), Make(u"B", Generic, Client, 2, u"FF"),
         Make(u"C", Generic, Client, 3, u"FF"), Make(u"Z", Generic, Client, 4, u"FF")},
        {first, second});
  auto window = Open();

  // Rows 1 and 0 are B and A. A twice plus B once in the first schedule, plus B twice in the
  // second, make 5. The lowercase "a" is not counted, so ids are matched case-sensitively.
  Select({1, 0});
  {
    ModalAnswerer no(QMessageBox::No);
    window->onDeleteDevice();
    ASSERT_EQ(no.seen().size(), 1u);
    EXPECT_EQ(no.seen()[0].title, "Delete device");
    EXPECT_EQ(no.seen()[0].text,
              "Delete 2 selected device(s)?\n\nWarning: 5 event(s) use the selected device(s) and "
              "will reference a missing device.");
  }
  // Answering No leaves the saved file untouched.
  EXPECT_EQ(Stored().devices.size(), 4u);
  {
    ModalAnswerer yes(QMessageBox::Yes);
    window->onDeleteDevice();
  }
  AppConfig stored = Stored();
  ASSERT_EQ(stored.devices.size(), 2u);
  // A and B are gone, leaving C and Z in their order.
  EXPECT_EQ(stored.devices[0].id, u"C");
  EXPECT_EQ(stored.schedules[0].events.size(), 4u);  // the events stay

  Select({1});  // Z: used by nothing
  {
    ModalAnswerer no(QMessageBox::No);
    window->onDeleteDevice();
    ASSERT_EQ(no.seen().size(), 1u);
    EXPECT_EQ(no.seen()[0].text, "Delete the selected device?");
  }

  // Nothing selected.
  table_->clearSelection();
  // The current cell is cleared too, so no command can fall back to a current row.
  table_->setCurrentCell(-1, -1);
  // This answerer stays in scope for all three calls and records each refusal box. Every command
  // shows its own box, titled after the command.
  ModalAnswerer ok;
  window->onEditDevice();
  window->onDeleteDevice();
  window->onTestDevice();
  ASSERT_EQ(ok.seen().size(), 3u);
  EXPECT_EQ(ok.seen()[0].title, "Edit device");
  EXPECT_EQ(ok.seen()[1].title, "Delete device");
  EXPECT_EQ(ok.seen()[2].title, "Test");
  EXPECT_EQ(ok.seen()[2].text, "Please select a device first.");
}

// TEST NOW of the page rings the first selected row's device for real.
TEST_F(DevicesPageTest, TestNowRingsTheFirstSelectedDevice) {
  // Rows 0, 1 and 3 point at a refusing port, so ringing any of them would reach no recorder. R4
  // has a recorder of its own, so the test can see that it was left alone.
  test::TcpRecorder second, fourth;
  test::RefusingPort refused;
  Write({Make(u"R0", Generic, Client, refused.port(), u"01"),
         Make(u"R1", Generic, Client, refused.port(), u"01"),
         Make(u"R2", Generic, Client, second.port(), u"AB:CD"),
         Make(u"R3", Generic, Client, refused.port(), u"01"),
         Make(u"R4", Generic, Client, fourth.port(), u"01")});
  auto window = Open();
  // With rows 4 and 2 selected, R2 is expected, because "first" means first in table order rather
  // than first selected.
  Select({4, 2});
  window->devicesPage()->findChild<QPushButton*>(QStringLiteral("DeviceTestNow"))->click();
  EXPECT_EQ(window->statusBar()->currentMessage(),
            "Test command sent to R2. Check the log for details.");
  ASSERT_TRUE(second.WaitFor(1, 2, 3s));
  // The colon-separated hex command "AB:CD" arrives as the two bytes 0xAB and 0xCD.
  EXPECT_EQ(second.Connections()[0].bytes, (test::Bytes{0xAB, 0xCD}));
  EXPECT_EQ(fourth.ConnectionCount(), 0u);
}

// The dialog's own test goes through the window's engine to a real device, before anything is
// saved.
TEST_F(DevicesPageTest, TheDialogsTestReachesADeviceThroughTheEngine) {
  // The device is only typed into the dialog, and the dialog is then cancelled. The recorder is
  // reached without anything being saved.
  test::TcpRecorder device;
  Write({});
  auto window = Open();
  ModalAnswerer answerer;
  const uint16_t port = device.port();
  answerer.setDialogHandler([port](QWidget* dialog) {
    test::Child<QLineEdit>(*dialog, "Id")->setText("NEW");
    test::Child<QLineEdit>(*dialog, "IpAddress")->setText("127.0.0.1");
    test::Child<QSpinBox>(*dialog, "Port")->setValue(port);
    test::Child<QLineEdit>(*dialog, "Command")->setText("FF:01:02");
    test::Click(*dialog, "TestNow");
    auto* result = test::Child<QLabel>(*dialog, "TestResult");
    // The handler runs while the dialog is modal, so it polls the result label for up to 5 s
    // before going on to close the dialog.
    EXPECT_TRUE(test::WaitUntil([&] { return result->text().contains("Success"); }, 5s))
        << result->text().toStdString();
    // The final check relies on this Cancel: Stored() must still list no devices.
    test::Click(*dialog, "Cancel");
  });
  window->onAddDevice();
  ASSERT_TRUE(device.WaitFor(1, 3, 3s));
  EXPECT_EQ(device.Connections()[0].bytes, (test::Bytes{0xFF, 0x01, 0x02}));
  EXPECT_TRUE(Stored().devices.empty());
}

TEST_F(DevicesPageTest, DeleteAndEnterKeysOnTheTable) {
  Write({Make(u"A", Generic, Client, 1, u"FF")});
  auto window = Open();
  Select({0});
  {
    ModalAnswerer no(QMessageBox::No);
    // The Delete key opens the same question as the delete command.
    QTest::keyClick(table_, Qt::Key_Delete);
    ASSERT_EQ(no.seen().size(), 1u);
    EXPECT_EQ(no.seen()[0].text, "Delete the selected device?");
  }
  ModalAnswerer answerer;
  // Return on a selected row opens the device dialog, which the answerer records by its class
  // name.
  QTest::keyClick(table_, Qt::Key_Return);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].className, "tk::DeviceDialog");
}

}  // namespace
}  // namespace tk
