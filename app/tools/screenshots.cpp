// Renders the main window on each page, in English, French and Spanish, and each menu, to PNG
// files, so the interface can be looked at without a display:
//
//   QT_QPA_PLATFORM=offscreen tollkeeper_screenshots <output folder>
//
// The window runs on a sample configuration in a temporary data folder (the operator's
// configuration is never touched), with the service reported as not installed.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/theme.h"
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
  std::vector<tk::Schedule> schedules(1);
  schedules[0].id = tk::kDefaultScheduleId;
  for (int day = 1; day <= 5; ++day) {
    for (int hour : {8, 10, 12, 14, 16}) {
      tk::BellEvent event;
      event.day = day;
      event.hour = hour;
      event.minute = 15;
      event.deviceId = hour == 10 ? u"RELAY" : u"BELL1";
      event.description = hour == 10 ? u"Morning recess" : u"Lesson";
      schedules[0].events.push_back(event);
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

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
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

  int status = 0;
  {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/appicon.png")));
    app.setStyleSheet(tk::buildApplicationStyleSheet());

    tk::DesktopHooks hooks;
    hooks.queryServiceState = [] { return tk::ServiceState::NotInstalled; };
    tk::TollkeeperQt window(hooks);
    window.show();
    window.appendLogLine(QStringLiteral("Scheduled ring: bell #1 on device BELL1 for 3 s"));
    window.appendLogLine(QStringLiteral(
        "Bell ring sent - Device #BELL1, Type: Symcod Bridge-IP, Desc: Main hall, Mode: Client, "
        "IP: 192.168.1.50, Port: 6000"));
    Settle(300);

    auto* nav = window.findChild<QListWidget*>(QStringLiteral("Nav"));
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
      // The About box as the Help menu opens it: photographed, then closed, from inside its
      // own event loop.
      QTimer::singleShot(200, &window, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
          if (!Save(box->grab(), QStringLiteral("%1/%2_about.png").arg(out, languages[language]))) {
            status = 1;
          }
          box->close();
        }
      });
      window.onAbout();
    }
    window.setLanguage(0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dataFolder, ec);
  return status;
}
