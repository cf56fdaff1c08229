// Renders the main window on each page, in English, French and Spanish, each menu, the About box
// and the editing dialogs, to PNG files, so the interface can be looked at without a display:
//
//   QT_QPA_PLATFORM=offscreen tollkeeper_screenshots <output folder>
//
// The window runs on a sample configuration in a temporary data folder (the operator's
// configuration is never touched), with the service reported as not installed.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/device_dialog.h"
#include "app/main_window.h"
#include "app/pages/devices_page.h"
#include "app/pages/schedule_page.h"
#include "app/theme.h"
#include "app/tools/screenshot_boxes.h"
#include "interchange/backup.h"
#include "catalog/catalog.h"
#include "model/config_file.h"
#include "model/text.h"

namespace {

// Lets queued work (service answer, layout, painting) run for a moment.
void Settle(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

// A school week: the normal timetable, a half-day variant that is off, and the exam weeks of
// June as a period; a disabled bell, and one on a device that was removed since.
void WriteSampleConfig() {
  using tk::U16;
  std::vector<tk::Device> devices(2);
  devices[0].id = u"BELL1";
  devices[0].description = u"Main hall";
  devices[0].type = tk::SymcodBridgeIp;
  devices[0].ip = u"192.168.1.50";
  devices[0].port = 6000;
  devices[1].id = u"RELAY";
  devices[1].description = U16("Gymnasium relays");
  devices[1].type = tk::WaveshareRelay;
  devices[1].ip = u"192.168.1.60";
  devices[1].port = 502;
  // Every kind in both modes: Generic sirens, a Bridge-IP controller and a relay module that
  // connect to us.
  const auto add = [&](const char16_t* id, const char* description, int32_t type, int32_t mode,
                       const char16_t* ip, uint16_t port, const char16_t* command) {
    tk::Device d;
    d.id = id;
    d.description = U16(description);
    d.type = type;
    d.mode = mode;
    d.ip = ip;
    d.port = port;
    d.command = command;
    devices.push_back(d);
  };
  add(u"HORN", "Yard horn", tk::Generic, tk::Client, u"192.168.1.70", 4001, u"FF:01:02");
  add(u"SIREN", "Fire drill siren", tk::Generic, tk::Host, u"", 6000, u"A0:01:01:A2");
  add(u"TOWER", "Clock tower", tk::SymcodBridgeIp, tk::Host, u"", 1024, u"");
  add(u"GATE", "Gate relays", tk::WaveshareRelay, tk::Host, u"", 5020, u"");

  struct Slot {
    int hour, minute;
    const char* what;
    const char16_t* device;
    int bell;
  };
  const Slot day[] = {
      {7, 55, "Doors open", u"BELL1", 1},      {8, 0, "First lesson", u"BELL1", 1},
      {8, 55, "Second lesson", u"BELL1", 1},   {9, 50, "Morning recess", u"RELAY", 3},
      {10, 5, "Third lesson", u"BELL1", 1},    {11, 0, "Fourth lesson", u"BELL1", 1},
      {11, 55, "Lunch break", u"RELAY", 2},    {13, 30, "Afternoon lessons", u"BELL1", 1},
      {14, 25, "Sixth lesson", u"BELL1", 1},   {15, 20, "Afternoon recess", u"RELAY", 3},
      {15, 35, "Seventh lesson", u"BELL1", 1}, {16, 30, "End of the day", u"BELL1", 2},
  };
  std::vector<tk::Schedule> schedules(3);
  schedules[0].id = tk::kDefaultScheduleId;
  schedules[0].description = U16("Normal week");
  for (int weekday = 1; weekday <= 5; ++weekday) {
    for (const Slot& slot : day) {
      tk::BellEvent event;
      event.day = weekday;
      event.hour = slot.hour;
      event.minute = slot.minute;
      event.deviceId = slot.device;
      event.description = U16(slot.what);
      event.bellNumber = slot.bell;
      event.durationMs = slot.bell == 3 ? 5000 : 3000;
      // The doors open with a bell on Mondays only; the other days keep it, switched off.
      if (slot.hour == 7 && weekday != 1) event.enabled = false;
      schedules[0].events.push_back(event);
    }
  }
  tk::BellEvent yard;
  yard.day = 5;
  yard.hour = 12;
  yard.minute = 30;
  yard.deviceId = u"YARD";
  yard.description = U16("Yard bell (removed)");
  schedules[0].events.push_back(yard);

  schedules[1].id = 2;
  schedules[1].description = U16("Wednesday half day");
  schedules[1].status = tk::Inactive;
  schedules[2].id = 3;
  schedules[2].description = U16("Exam weeks");
  schedules[2].status = tk::Period;
  schedules[2].startDate = {2026, 6, 1};
  schedules[2].endDate = {2026, 6, 30};
  for (int weekday = 1; weekday <= 5; ++weekday) {
    for (const Slot& slot : {day[1], day[6], day[11]}) {
      tk::BellEvent event;
      event.day = weekday;
      event.hour = slot.hour;
      event.minute = slot.minute;
      event.deviceId = slot.device;
      event.description = U16(slot.what);
      schedules[1].events.push_back(event);
      event.hour += 1;
      event.description = U16("Exam session");
      schedules[2].events.push_back(event);
    }
  }
  tk::SaveConfig(0, devices, schedules);
}

bool Save(const QPixmap& pixmap, const QString& path) {
  if (!pixmap.save(path, "PNG")) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// Photographs the modal dialog that `open` shows in each state that `states` puts it in (one
// picture per path), then closes it without a change.
bool ShootModalStates(QWidget* owner, const std::vector<QString>& paths,
                      const std::function<void(QWidget* dialog, size_t state)>& states,
                      const std::function<void()>& open) {
  bool saved = true;
  QTimer::singleShot(250, owner, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr) {
      saved = false;
      return;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      states(dialog, i);
      Settle(400);
      saved = Save(dialog->grab(), paths[i]) && saved;
    }
    dialog->close();
  });
  open();
  return saved;
}

// Photographs the modal dialog that `open` shows, from inside its own event loop, then closes it
// without a change.
bool ShootModal(QWidget* owner, const QString& path, const std::function<void()>& open) {
  bool saved = false;
  QTimer::singleShot(250, owner, [&] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      saved = Save(dialog->grab(), path);
      dialog->close();
    }
  });
  open();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "could not create %s\n", qPrintable(out));
    return 1;
  }

  // A data folder of its own, removed at the end.
  std::string folderTemplate =
      (std::filesystem::temp_directory_path() / "tk-shots-XXXXXX").string();
  if (mkdtemp(folderTemplate.data()) == nullptr) return 1;
  const std::filesystem::path dataFolder = folderTemplate;
  setenv("TOLLKEEPER_DATA_DIR", dataFolder.c_str(), 1);
  WriteSampleConfig();
  // The offscreen platform's screen is 800 x 600 unless told otherwise, and Qt keeps a dialog
  // that sizes itself within two thirds of the screen: a desktop-sized screen shows the dialogs
  // as an operator sees them.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || std::string(platform) == "offscreen") {
    const std::filesystem::path screen = dataFolder / "screen.json";
    std::FILE* file = std::fopen(screen.c_str(), "w");
    if (file != nullptr) {
      std::fputs(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920,)"
                 R"( "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                 file);
      std::fclose(file);
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
  }

  int status = 0;
  {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/appicon.png")));
    app.setStyleSheet(tk::buildApplicationStyleSheet());

    // The service's state as the pages show it; the query runs on threads of its own.
    static std::atomic<tk::ServiceState> serviceState{tk::ServiceState::NotInstalled};
    tk::DesktopHooks hooks;
    hooks.queryServiceState = [] { return serviceState.load(); };
    tk::TollkeeperQt window(hooks);
    window.show();
    window.appendLogLine(QStringLiteral("Scheduled ring: bell #1 on device BELL1 for 3 s"));
    window.appendLogLine(QStringLiteral(
        "Bell ring sent - Device #BELL1, Type: Symcod Bridge-IP, Desc: Main hall, Mode: Client, "
        "IP: 192.168.1.50, Port: 6000"));
    // Lines the running service wrote, as the window shows them while it follows service.log.
    window.appendServiceLogLines(
        {QStringLiteral("08:00:00"), QStringLiteral("Scheduled ring: bell #1 on device RELAY for 5 s"),
         QStringLiteral("08:00:00"),
         QStringLiteral("Bell ring sent - Device #RELAY, Type: Waveshare Relay (8 relays, Modbus "
                        "RTU), Desc: Gymnasium relays, Mode: Client, IP: 192.168.1.60, Port: 502")});
    Settle(300);
    const std::filesystem::path scratch = dataFolder / "scratch";
    const std::filesystem::path pristine = dataFolder / "pristine.zip";
    tk::writeBackup(dataFolder, pristine);

    auto* nav = window.findChild<QListWidget*>(QStringLiteral("Nav"));
    window.schedulePage()->setCurrentDay(1);  // a school day, not the empty Sunday
    const char* languages[] = {"en", "fr", "es"};
    const char* pages[] = {"schedule", "devices", "log", "service"};
    for (int language = 0; language < 3; ++language) {
      window.setLanguage(language);
      for (int page = 0; page < tk::TollkeeperQt::PageCount; ++page) {
        nav->setCurrentRow(page);
        Settle(50);
        const QString name =
            QStringLiteral("%1/%2_%3.png").arg(out, languages[language], pages[page]);
        if (!Save(window.grab(), name)) status = 1;
      }
      // Each menu, opened under its title.
      const QList<QAction*> menus = window.menuBar()->actions();
      for (int i = 0; i < menus.size(); ++i) {
        QMenu* menu = menus[i]->menu();
        if (menu == nullptr) continue;
        menu->popup(window.mapToGlobal(window.menuBar()->actionGeometry(menus[i]).bottomLeft()));
        Settle(50);
        const QString name =
            QStringLiteral("%1/%2_menu%3.png").arg(out, languages[language]).arg(i);
        if (!Save(menu->grab(), name)) status = 1;
        menu->hide();
      }
      // The About box and the editing dialogs, as their commands open them.
      const auto shot = [&](const QString& name) {
        return QStringLiteral("%1/%2_%3.png").arg(out, languages[language], name);
      };
      nav->setCurrentRow(tk::TollkeeperQt::SchedulePage);
      tk::SchedulePage* page = window.schedulePage();
      page->setCurrentDay(1);
      page->dayTable(1)->selectRow(3);
      const std::vector<std::pair<const char*, std::function<void()>>> dialogs{
          {"about", [&] { window.onAbout(); }},
          {"dialog_event", [&] { window.onEditEvent(); }},
          {"dialog_new_event", [&] { window.onAddEvent(); }},
          {"dialog_new_schedule", [&] { window.onAddSchedule(); }},
          {"dialog_copy_day", [&] { window.onCopyDay(); }},
          {"dialog_copy_schedule", [&] { window.onCopySchedule(); }},
          {"dialog_schedule_period",
           [&] {
             page->findChild<QComboBox*>(QStringLiteral("SchedulePicker"))->setCurrentIndex(2);
             window.onEditSchedule();
           }},
      };
      for (const auto& [name, open] : dialogs) {
        if (!ShootModal(&window, shot(name), open)) status = 1;
      }
      // The device dialog for each kind and mode (one device of each in the sample), and its
      // test section running, succeeded and failed.
      nav->setCurrentRow(tk::TollkeeperQt::DevicesPage);
      QTableWidget* deviceTable = window.devicesPage()->table();
      for (int row = 0; row < deviceTable->rowCount(); ++row) {
        deviceTable->selectRow(row);
        const QString id = deviceTable->item(row, 0)->text().toLower();
        if (!ShootModal(&window, shot("dialog_device_" + id), [&] { window.onEditDevice(); })) {
          status = 1;
        }
      }
      deviceTable->selectRow(2);  // the Generic client
      const std::vector<QString> testShots{shot("dialog_device_test_running"),
                                           shot("dialog_device_test_success"),
                                           shot("dialog_device_test_failed")};
      const auto testStates = [](QWidget* widget, size_t state) {
        auto* dialog = qobject_cast<tk::DeviceDialog*>(widget);
        if (dialog == nullptr) return;
        if (state == 0) dialog->onEngineTestStarted();
        if (state == 1) dialog->onEngineTestFinished(true, QString());
        if (state == 2) {
          dialog->onEngineTestStarted();
          dialog->onEngineTestFinished(
              false, QStringLiteral("Device HORN (Client): network error 111 - Connection "
                                    "refused"));
        }
      };
      if (!ShootModalStates(&window, testShots, testStates, [&] { window.onEditDevice(); })) {
        status = 1;
      }
      nav->setCurrentRow(tk::TollkeeperQt::SchedulePage);

      // The Schedule page on the exam weeks, then back on the normal week.
      Settle(50);
      if (!Save(window.grab(), shot("schedule_period"))) status = 1;
      page->findChild<QComboBox*>(QStringLiteral("SchedulePicker"))->setCurrentIndex(0);

      // The Service page in each state the service can be in.
      nav->setCurrentRow(tk::TollkeeperQt::ServicePage);
      const std::pair<tk::ServiceState, const char*> states[] = {
          {tk::ServiceState::Stopped, "service_stopped"},
          {tk::ServiceState::StartPending, "service_start_pending"},
          {tk::ServiceState::Running, "service_running"},
          {tk::ServiceState::NotInstalled, "service_not_installed"}};
      for (const auto& [state, name] : states) {
        serviceState = state;
        // A poll still out skips this one: ask until the page shows the state.
        for (int tries = 0; tries < 60 && window.lastServiceState() != state; ++tries) {
          window.refreshServiceStatus();
          Settle(50);
        }
        Settle(100);
        if (!Save(window.grab(), shot(name))) status = 1;
      }

      // The boxes of the file commands, and the window with the restore's status text.
      nav->setCurrentRow(tk::TollkeeperQt::SchedulePage);
      if (!tk::shots::ShootCommandBoxes(window, out, QString::fromLatin1(languages[language]),
                                        scratch, pristine)) {
        status = 1;
      }
      Settle(50);
      if (!Save(window.grab(), shot("restored"))) status = 1;
    }
    window.setLanguage(0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dataFolder, ec);
  return status;
}
