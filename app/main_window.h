// The one top-level window of the desktop application: a sidebar with the brand and the
// navigation, four pages behind it (Schedule, Devices, Activity log, Service), the menus and the
// status bar. It owns the engine controller that rings the bells while the window is open and the
// working copy of the configuration that the operator edits; every confirmed change goes through
// saveConfig at once, and nothing is saved at exit.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/engine_controller.h"
#include "app/service_poller.h"
#include "app/service_log_watcher.h"
#include "app/service_requester.h"
#include "model/model.h"
#include "platform/platform.h"
#include "service/service_control.h"

class QAction;
class QGraphicsOpacityEffect;
class QLabel;
class QListWidget;
class QMenu;
class QPropertyAnimation;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace tk {

class DevicesPage;
class LogPage;
class SchedulePage;
class ServicePage;

// What the window takes from its surroundings; every member left empty means the real thing.
// Tests fill them to play a clock, an engine that cannot start or a running service.
struct DesktopHooks {
  const Clock* clock = nullptr;                 // the engine's clock; must outlive the window
  EngineController::Starter startEngine;        // how the engine starts
  ServiceStatePoller::Query queryServiceState;  // runs on a worker thread, see ServiceStatePoller
  ServiceRequester::Run runServiceControl;      // runs on a worker thread, see ServiceRequester
};

// The version shown in the title, the sidebar and the About box.
QString ApplicationVersion();
// "Tollkeeper by Velmora  v.<version>", the same in every language.
QString ApplicationTitle();

class TollkeeperQt : public QMainWindow {
  Q_OBJECT

 public:
  // Navigation entries and pages, in the same order.
  enum Page { SchedulePage = 0, DevicesPage = 1, LogPage = 2, ServicePage = 3, PageCount = 4 };

  static constexpr int kNextBellIntervalMs = 1000;
  static constexpr int kServicePollIntervalMs = 2000;

  explicit TollkeeperQt(const DesktopHooks& hooks = {}, QWidget* parent = nullptr);
  ~TollkeeperQt() override;
  TollkeeperQt(const TollkeeperQt&) = delete;
  TollkeeperQt& operator=(const TollkeeperQt&) = delete;

  // The save step: the engine takes the working copy and writes config.json. On failure a
  // "Save error" warning; the working copy keeps the change either way. Returns whether the file
  // was written.
  bool saveConfig();
  // Fills the working copy (once, during construction): from the engine when it runs, otherwise
  // straight from config.json, so a save can never replace the stored file with an empty list.
  void loadConfig();
  // Re-applies every translatable text in the current language.
  void retranslateUi();
  // Switches the interface language (0 English, 1 French, 2 Spanish), as the Language menu does.
  void setLanguage(int32_t language);

  // The rows selected in `table`, ascending and distinct; without a selection the current row
  // alone when there is one; otherwise none.
  static QList<int> selectedRowNumbers(const QTableWidget* table);

  // One line of the Activity log: "[HH:mm:ss]  " and the message.
  void appendLogLine(const QString& message);
  // Lines of service.log as the service log watcher reports them ("HH:MM:SS", text, ...), each
  // shown with its own time and marked as the service's.
  void appendServiceLogLines(const QStringList& timesAndTexts);
  static inline const QString kServiceLinePrefix = QStringLiteral("[Service] ");

  // The pages' refresh operations, called after every change of what they show.
  void refreshSchedulePicker();
  void refreshScheduleState();
  void refreshDayTable(int day);
  void refreshNextBell();
  void refreshDeviceTable();
  // The events of the schedule shown on the Schedule page (none when it is not found).
  const std::vector<BellEvent>& currentScheduleEvents() const;

  tk::SchedulePage* schedulePage() const { return schedulePage_; }
  tk::DevicesPage* devicesPage() const { return devicesPage_; }
  tk::LogPage* logPage() const { return logPage_; }
  tk::ServicePage* servicePage() const { return servicePage_; }

  EngineController* controller() const { return controller_; }
  ServiceLogWatcher* serviceLogWatcher() const { return serviceLogWatcher_; }
  const std::vector<Device>& devices() const { return devices_; }
  const std::vector<Schedule>& schedules() const { return schedules_; }
  int32_t currentScheduleId() const { return currentScheduleId_; }
  int32_t language() const { return language_; }
  // The last service state reported by a poll; NotInstalled until the first answer.
  ServiceState lastServiceState() const { return serviceState_; }
  bool hasServiceState() const { return hasServiceState_; }

 public slots:
  void onNavChanged(int index);
  void onAbout();
  // Asks for the service's state; the answer (on the interface thread, a moment later) updates
  // the Service page and the navigation sign and tells the controller who rings.
  void refreshServiceStatus();
  void updateServiceNavWarning(bool warn);

  // The Schedule page's commands.
  void onScheduleChanged(int comboIndex);
  void onAddSchedule();
  void onEditSchedule();
  void onDeleteSchedule();
  void onAddEvent();
  void onEditEvent();
  void onDeleteEvent();
  void onFireNextBell();
  // The Tools menu's copy commands.
  void onCopyDay();
  void onCopySchedule();

  // The Service page's buttons and the Tools menu's service entries: asks for administrator
  // rights and runs the verb off the interface thread; the state is asked again when it ends.
  void onServiceControl(const QString& verb);

  // The File and Tools menus' commands on files.
  void onExportSchedule();
  void onImportSchedule();
  void onImportLegacy();
  void onBackup();
  // Reads a backup archive, says what it holds and, once confirmed, makes its configuration the
  // current one (the replaced config.json is kept beside it).
  void onRestoreBackup();

  // The Activity log page's commands.
  void onCopyLog();
  void onSaveLog();

  // The Devices page's commands.
  void onAddDevice();
  void onEditDevice();
  void onDeleteDevice();
  void onTestDevice();

 private:
  void buildMenus();
  QWidget* buildSidebar();
  void buildPages();
  void connectSchedulePage();
  void connectDevicesPage();
  void connectLogPage();
  void connectFileCommands();
  // Runs the device dialog for `device` (row -1: a new one) with its test wired to the engine;
  // the edited device when accepted.
  std::optional<Device> askDevice(const Device& device, int row);
  void retranslatePages();
  // After the working copy was replaced: the default schedule exists, and the page shows a
  // schedule that exists (the default one when the shown one is gone).
  void keepShownScheduleValid();
  void refreshDayTables();
  Schedule* shownSchedule();
  Date today() const;
  void showServiceState(ServiceState state);
  void warnAboutUnreadableConfig(const std::string& bytes);
  QString serviceEntryText() const;

  // Working copy of the configuration.
  std::vector<Device> devices_;
  std::vector<Schedule> schedules_;
  int32_t currentScheduleId_ = kDefaultScheduleId;
  int32_t language_ = 0;

  const Clock& clock_;  // the engine's: the countdown and the schedule state read the same time

  EngineController* controller_ = nullptr;
  ServiceStatePoller* servicePoller_ = nullptr;
  ServiceRequester* serviceRequester_ = nullptr;
  ServiceLogWatcher* serviceLogWatcher_ = nullptr;
  QTimer* nextBellTimer_ = nullptr;
  QTimer* serviceTimer_ = nullptr;
  ServiceState serviceState_ = ServiceState::NotInstalled;
  bool hasServiceState_ = false;

  // Menus.
  QMenu* fileMenu_ = nullptr;
  QMenu* toolsMenu_ = nullptr;
  QMenu* languageMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* importScheduleAction_ = nullptr;
  QAction* exportScheduleAction_ = nullptr;
  QAction* backupAction_ = nullptr;
  QAction* restoreAction_ = nullptr;
  QAction* exitAction_ = nullptr;
  QAction* copyDayAction_ = nullptr;
  QAction* copyScheduleAction_ = nullptr;
  QAction* importSymcodAction_ = nullptr;
  QAction* installServiceAction_ = nullptr;
  QAction* uninstallServiceAction_ = nullptr;
  QAction* englishAction_ = nullptr;
  QAction* frenchAction_ = nullptr;
  QAction* spanishAction_ = nullptr;
  QAction* aboutAction_ = nullptr;

  // Sidebar.
  QWidget* sidebar_ = nullptr;
  QLabel* brandBell_ = nullptr;
  QLabel* brand_ = nullptr;
  QLabel* brandSub_ = nullptr;
  QLabel* logo_ = nullptr;
  QListWidget* nav_ = nullptr;
  QWidget* serviceEntry_ = nullptr;
  QLabel* serviceEntryText_ = nullptr;
  QLabel* serviceWarning_ = nullptr;
  QGraphicsOpacityEffect* serviceWarningEffect_ = nullptr;
  QPropertyAnimation* serviceWarningPulse_ = nullptr;
  QLabel* versionTag_ = nullptr;
  QLabel* websiteTag_ = nullptr;

  // Pages.
  QStackedWidget* stack_ = nullptr;
  // (qualified: the enumerators of Page carry the same names)
  tk::SchedulePage* schedulePage_ = nullptr;
  tk::DevicesPage* devicesPage_ = nullptr;
  tk::LogPage* logPage_ = nullptr;
  tk::ServicePage* servicePage_ = nullptr;
};

}  // namespace tk
