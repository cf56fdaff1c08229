// The main window shell, driven as an operator drives it: menus, navigation clicks, message
// boxes; checked by what the window shows and what reaches config.json.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/main_window.h"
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
using test::EntryTexts;
using test::EventAt;
using test::LogMessages;
using test::MenusOf;
using test::MenuTitles;
using test::ModalAnswerer;
using test::ShownText;
using test::WaitUntil;

// Builds the expected texts that hold accented letters and emoji from UTF-8 literals.
QString U8(const char* text) {
  return QString::fromUtf8(text);
}

class MainWindowTest : public ::testing::Test {
 protected:
  // The query lambda captures the shared pointer, so the atomic stays alive even when the query
  // thread outlives the fixture.
  MainWindowTest() : serviceState_(std::make_shared<std::atomic<int>>(0)) {
    // The query runs on a worker thread and may outlive the test: it shares the state.
    hooks_.queryServiceState = [state = serviceState_] {
      return static_cast<ServiceState>(state->load());
    };
  }
  // The current language is global, so a test that switches it would otherwise affect the next
  // test.
  void TearDown() override { setCurrentLanguage(English); }

  // Takes effect the next time the window queries the service state.
  void SetService(ServiceState state) { serviceState_->store(static_cast<int>(state)); }

  std::unique_ptr<TollkeeperQt> Open() {
    auto window = std::make_unique<TollkeeperQt>(hooks_);
    window->show();
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  static void WriteConfig(const std::vector<Device>& devices,
                          const std::vector<Schedule>& schedules) {
    // A failed ASSERT ends only this helper; the test that called it goes on.
    ASSERT_TRUE(SaveConfig(English, devices, schedules));
  }

  static AppConfig ReadConfig() {
    AppConfig config;
    const std::string bytes = test::ReadFile(ConfigFilePath());
    // A file that cannot be parsed fails the test, and the helper returns whatever the parse
    // filled in.
    EXPECT_TRUE(ParseConfig(bytes, config.devices, config.schedules, config.language));
    return config;
  }

  static QAction* LanguageEntry(const TollkeeperQt& window, int index) {
    // The Language menu is the third one on the bar; its entry indexes are also the language
    // values, as the tests that pass English, French or Spanish rely on.
    return MenusOf(window)[2]->actions()[index];
  }

  static QListWidget* Nav(const TollkeeperQt& window) {
    return window.findChild<QListWidget*>(QStringLiteral("Nav"));
  }

  static QLabel* ServiceWarning(const TollkeeperQt& window) {
    return window.findChild<QLabel*>(QStringLiteral("ServiceWarning"));
  }

  // The text label of the composite Service entry.
  static QString ServiceEntryText(const TollkeeperQt& window) {
    QListWidget* nav = Nav(window);
    // The Service row shows a widget of its own that holds the text label and the warning sign.
    QWidget* entry = nav->itemWidget(nav->item(TollkeeperQt::ServicePage));
    for (QLabel* label : entry->findChildren<QLabel*>()) {
      // The first label that is not the warning sign holds the text; an empty string is returned
      // when there is none.
      if (label->objectName() != QStringLiteral("ServiceWarning")) return ShownText(label);
    }
    return {};
  }

  // The page title on the page shown now.
  static QString ShownPageTitle(const TollkeeperQt& window) {
    // Title labels are recognised by their dynamic "role" property rather than by object name.
    QWidget* page = window.findChild<QStackedWidget*>()->currentWidget();
    for (QLabel* label : page->findChildren<QLabel*>()) {
      if (label->property("role").toString() == QStringLiteral("title")) return label->text();
    }
    return {};
  }

  test::TempDataFolder folder_;
  DesktopHooks hooks_;
  std::shared_ptr<std::atomic<int>> serviceState_;
};

TEST_F(MainWindowTest, FirstStartWithoutConfigurationWritesTheFileOnlyAtTheFirstChange) {
  auto window = Open();
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Loaded 0 device(s), 1 schedule(s), 0 event(s)"));
  // With no file present, the window starts with the default schedule alone.
  ASSERT_EQ(window->schedules().size(), 1u);
  EXPECT_EQ(window->schedules()[0].id, kDefaultScheduleId);
  EXPECT_EQ(window->currentScheduleId(), kDefaultScheduleId);
  EXPECT_TRUE(window->controller()->isRunning());

  // Ticks, polls and a language switch change nothing on disk.
  LanguageEntry(*window, 1)->trigger();
  // Gives the window's timers time to tick and poll before the file is checked.
  test::Pump(1200ms);
  EXPECT_FALSE(std::filesystem::exists(ConfigFilePath()));

  ASSERT_TRUE(window->saveConfig());
  const AppConfig saved = ReadConfig();
  ASSERT_EQ(saved.schedules.size(), 1u);
  EXPECT_EQ(saved.schedules[0].id, kDefaultScheduleId);
  EXPECT_TRUE(saved.devices.empty());
  // Entry 1 was triggered above, so the saved language is French.
  EXPECT_EQ(saved.language, French);  // the language chosen when the change was saved
}

TEST_F(MainWindowTest, ConfigurationWithoutScheduleOneGetsTheDefaultScheduleFirst) {
  Schedule summer;
  summer.id = 2;
  summer.description = u"Summer";
  summer.events = {EventAt(1, 8, 0, 0, u"D1"), EventAt(2, 9, 0, 0, u"D1")};
  // The file holds only schedule 2; the window has to add the default schedule in front of it.
  WriteConfig({test::LoopbackDevice(u"D1", 9)}, {summer});
  const std::string before = test::ReadFile(ConfigFilePath());

  auto window = Open();
  // Two schedules: the default one added in front of the stored one, which holds 2 events.
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Loaded 1 device(s), 2 schedule(s), 2 event(s)"));
  ASSERT_EQ(window->schedules().size(), 2u);
  EXPECT_EQ(window->schedules()[0].id, kDefaultScheduleId);
  EXPECT_EQ(window->schedules()[1], summer);
  EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);  // reaches the file with the next save

  ASSERT_TRUE(window->saveConfig());
  const AppConfig saved = ReadConfig();
  ASSERT_EQ(saved.schedules.size(), 2u);
  EXPECT_EQ(saved.schedules[0].id, kDefaultScheduleId);
}

TEST_F(MainWindowTest, LanguageMenuRetranslatesMenusNavigationAndPages) {
  struct Case {
    int entry;
    QStringList menus;
    QStringList fileEntries;
    QString schedule, devices, service, serviceTitle, languageEntry, about;
  };
  // French, then Spanish, then back to English, so the last case also checks switching back.
  const Case cases[] = {
      {1,
       {U8("&Fichier"), U8("&Outils"), U8("&Langue"), U8("&Aide")},
       {U8("Importer l'horaire..."), U8("Exporter l'horaire..."), U8("Sauvegarder maintenant..."),
        U8("Restaurer une sauvegarde..."), U8("&Quitter")},
       U8("📅   Horaire"),
       U8("🖥️   Périphériques"),
       U8("⚙️   Service"),
       U8("Service système"),
       U8("&Français"),
       U8("À &propos...")},
      {2,
       {U8("&Archivo"), U8("&Herramientas"), U8("&Idioma"), U8("A&yuda")},
       {U8("Importar horario..."), U8("Exportar horario..."), U8("Guardar copia de seguridad ahora..."),
        U8("Restaurar copia de seguridad..."), U8("&Salir")},
       U8("📅   Horario"),
       U8("🖥️   Dispositivos"),
       U8("⚙️   Servicio"),
       U8("Servicio del sistema"),
       U8("&Español"),
       U8("&Acerca de...")},
      {0,
       {U8("&File"), U8("&Tools"), U8("&Language"), U8("&Help")},
       {U8("Import schedule..."), U8("Export schedule..."), U8("Save backup now..."),
        U8("Restore backup..."), U8("E&xit")},
       U8("📅   Schedule"),
       U8("🖥️   Devices"),
       U8("⚙️   Service"),
       U8("System service"),
       U8("&Spanish"),
       U8("&About...")},
  };
  auto window = Open();
  for (const Case& c : cases) {
    // The entry number tells in a failure message which language failed.
    SCOPED_TRACE(c.entry);
    LanguageEntry(*window, c.entry)->trigger();
    EXPECT_EQ(window->language(), c.entry);
    EXPECT_EQ(currentLanguage(), c.entry);
    EXPECT_EQ(MenuTitles(*window), c.menus);
    EXPECT_EQ(EntryTexts(MenusOf(*window)[0]), c.fileEntries);
    // Each other case checks the entry of its own language; the English case checks entry 2, which
    // shows that the Spanish entry is renamed back to English.
    EXPECT_EQ(EntryTexts(MenusOf(*window)[2])[c.entry == 0 ? 2 : c.entry], c.languageEntry);
    // The Help menu holds a single entry.
    EXPECT_EQ(EntryTexts(MenusOf(*window)[3]), QStringList{c.about});
    EXPECT_EQ(Nav(*window)->item(0)->text(), c.schedule);
    EXPECT_EQ(Nav(*window)->item(1)->text(), c.devices);
    EXPECT_EQ(Nav(*window)->item(2)->text(), U8("📝   Activity log"));  // in every language
    EXPECT_EQ(ServiceEntryText(*window), c.service);
    // The service page is shown so that its title can be read.
    Nav(*window)->setCurrentRow(TollkeeperQt::ServicePage);
    EXPECT_EQ(ShownPageTitle(*window), c.serviceTitle);
    // The window title is the same in every language.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tollkeeper by Velmora  v.2026.05.28.17"));
  }
}

TEST_F(MainWindowTest, MenuMnemonicsOpenTheMenusFromTheKeyboard) {
  auto window = Open();
  QApplication::setActiveWindow(window.get());
  // Alt+L matches the mnemonic of "&Language", the third menu.
  QTest::keyClick(window.get(), Qt::Key_L, Qt::AltModifier);
  // The menu opens through the event loop, so the test waits for the popup.
  ASSERT_TRUE(WaitUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_EQ(QApplication::activePopupWidget(), MenusOf(*window)[2]);
  // The letter marked in "&French" chooses it: the interface switches.
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_F);
  EXPECT_TRUE(WaitUntil([&] { return window->language() == French; }));
  EXPECT_EQ(MenuTitles(*window)[0], U8("&Fichier"));
}

TEST_F(MainWindowTest, RestartAfterSpanishOpensInEnglishWithTheSavedLanguageInTheFile) {
  {
    auto window = Open();
    LanguageEntry(*window, 2)->trigger();
    ASSERT_TRUE(window->saveConfig());
  }
  EXPECT_EQ(ReadConfig().language, Spanish);
  auto window = Open();
  // The saved language does not change the language the next window starts in.
  EXPECT_EQ(window->language(), English);
  EXPECT_EQ(currentLanguage(), English);
  EXPECT_EQ(MenuTitles(*window)[0], U8("&File"));
}

TEST_F(MainWindowTest, EngineStartFailureWarnsAndStillLoadsTheStoredConfiguration) {
  Schedule schedule;
  schedule.id = kDefaultScheduleId;
  schedule.events = {EventAt(1, 8, 0, 0, u"D1"), EventAt(1, 9, 0, 0, u"D2"),
                     EventAt(3, 10, 0, 0, u"D1")};
  const std::vector<Device> devices = {test::LoopbackDevice(u"D1", 9),
                                       test::LoopbackDevice(u"D2", 9)};
  WriteConfig(devices, {schedule});
  // A start hook that returns false makes the engine fail to start.
  hooks_.startEngine = [](ScheduleEngine&, LogSink) { return false; };

  // The answerer must exist before Open, because the box appears while the window is being
  // constructed.
  ModalAnswerer answerer;
  auto window = Open();
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Engine"));
  EXPECT_EQ(answerer.seen()[0].text,
            QStringLiteral("Could not start the network engine. Bells will not ring until this "
                           "is resolved (check that no other instance is running)."));
  EXPECT_FALSE(window->controller()->isRunning());
  // 2 devices, 1 schedule and 3 events, as written above, even though the engine failed.
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Loaded 2 device(s), 1 schedule(s), 3 event(s)"));

  // A save now writes what was stored, not an empty configuration.
  ASSERT_TRUE(window->saveConfig());
  const AppConfig saved = ReadConfig();
  EXPECT_EQ(saved.devices, devices);
  ASSERT_EQ(saved.schedules.size(), 1u);
  EXPECT_EQ(saved.schedules[0].events, schedule.events);
}

TEST_F(MainWindowTest, UnreadableConfigurationIsReportedWithItsKeptCopy) {
  const std::string broken = "{ \"devices\": [ this is not JSON";
  test::WriteFile(ConfigFilePath(), broken);

  ModalAnswerer answerer;
  auto window = Open();
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Configuration"));
  const QString text = answerer.seen()[0].text;
  EXPECT_TRUE(text.contains(QString::fromStdString(ConfigFilePath().string())))
      << text.toStdString();

  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    // rfind with position 0 tests whether the file name starts with this prefix.
    if (entry.path().filename().string().rfind("config.json.broken-", 0) == 0) {
      copies.push_back(entry.path());
    }
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(test::ReadFile(copies[0]), broken);
  EXPECT_TRUE(text.contains(QString::fromStdString(copies[0].string()))) << text.toStdString();
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Loaded 0 device(s), 1 schedule(s), 0 event(s)"));

  // A readable file or none at all: no box.
  for (bool fileExists : {true, false}) {
    std::filesystem::remove(ConfigFilePath());
    // In the round with a file, an empty but readable configuration is written; in the other round
    // no file exists.
    if (fileExists) WriteConfig({}, {});
    ModalAnswerer quiet;
    // Each window is destroyed at the end of its round.
    auto again = Open();
    EXPECT_TRUE(quiet.seen().empty());
  }
}

TEST_F(MainWindowTest, SaveFailureWarnsAndKeepsTheChangeInMemory) {
  // A folder where the file should be: the atomic replace cannot put a file there.
  std::filesystem::create_directory(ConfigFilePath());
  auto window = Open();
  // Created after Open, because the box comes from the save below.
  ModalAnswerer answerer;
  EXPECT_FALSE(window->saveConfig());
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Save error"));
  EXPECT_EQ(answerer.seen()[0].text,
            QStringLiteral("Could not write the configuration file.\nYour changes are kept in "
                           "memory but were not saved to disk."));
  // The in-memory schedule is kept after the failed save.
  EXPECT_EQ(window->schedules().size(), 1u);
}

TEST_F(MainWindowTest, ServiceHandOverShowsInTheActivityLogAndTheNavigationSign) {
  // The free port is reused in the expected log texts.
  const uint16_t port = test::FreePort();
  WriteConfig({test::ListeningDevice(u"H1", port)}, {});
  SetService(ServiceState::Running);
  auto window = Open();

  // The answer to the query made during construction pauses local ringing.
  ASSERT_TRUE(WaitUntil([&] {
    return LogMessages(*window).contains(
        QStringLiteral("Local scheduling paused (service owns ringing)."));
  }));
  QStringList log = LogMessages(*window);
  // The order shows that the host listener starts, then local scheduling pauses, then the listener
  // stops.
  EXPECT_EQ(log.indexOf(QStringLiteral("Host listener started for device H1 on port %1").arg(port)),
            0);
  EXPECT_EQ(log.indexOf(QStringLiteral("Local scheduling paused (service owns ringing).")), 1);
  EXPECT_EQ(log.indexOf(QStringLiteral("Host listener stopped for device H1")), 2);
  EXPECT_TRUE(window->controller()->serviceOwnsRinging());
  EXPECT_FALSE(ServiceWarning(*window)->isVisible());
  for (const QString& line : test::LogLines(*window)) {
    // Every line starts with a [hh:mm:ss] stamp, two spaces and then text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]  \\S"))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
  }

  // The service stops: within a poll the console rings again.
  SetService(ServiceState::Stopped);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return LogMessages(*window).contains(
            QStringLiteral("Local scheduling resumed (console owns ringing)."));
      },
      3000ms));
  // The listener starts twice: once at start-up and once when local ringing resumes.
  EXPECT_EQ(LogMessages(*window).count(
                QStringLiteral("Host listener started for device H1 on port %1").arg(port)),
            2);
  EXPECT_TRUE(ServiceWarning(*window)->isVisible());
  EXPECT_FALSE(window->controller()->serviceOwnsRinging());

  // Further polls with the same answer add nothing.
  const qsizetype lines = LogMessages(*window).size();
  // Several polls with the same answer pass in this time.
  test::Pump(2500ms);
  EXPECT_EQ(LogMessages(*window).size(), lines);
}

// The first answer about the service may be slow (systemctl waits for a busy manager). A bell
// that falls due meanwhile must not ring here when the answer then says the service rings; when
// the answer is that it does not run (a failed query says so too), the bell rings late.
TEST_F(MainWindowTest, RingingWaitsForTheFirstServiceAnswerHoweverLongItTakes) {
  struct Case {
    const char* name;
    ServiceState answer;
    int rings;
  };
  const Case cases[] = {{"service runs", ServiceState::Running, 0},
                        {"query failed", ServiceState::NotInstalled, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TcpRecorder device;
    // The loopback device points at the recorder, so a ring reaches it as a connection.
    WriteConfig({test::LoopbackDevice(u"REC", device.port())}, {[] {
                  Schedule s = MakeDefaultSchedule();
                  s.events.push_back(EventAt(1, 8, 15, 0, u"REC"));
                  return s;
                }()});
    // The clock starts 100 ms before the bell at 08:15:00.
    test::FakeClock clock(MakeLocalDateTime(2025, 1, 6, 8, 14, 59, 900));
    auto released = std::make_shared<std::atomic<bool>>(false);
    DesktopHooks hooks;
    hooks.clock = &clock;
    // The query blocks, checking the flag every 10 ms, so no answer arrives before the flag is
    // set; the shared pointer keeps the flag alive for the query thread.
    hooks.queryServiceState = [released, answer = c.answer] {
      while (!released->load()) std::this_thread::sleep_for(10ms);
      return answer;
    };
    auto window = std::make_unique<TollkeeperQt>(hooks);
    // Moves the fake clock past 08:15:00, into the bell's second, while the first answer is still
    // held back.
    clock.Advance(300);  // the bell's second has come
    test::Pump(2600ms);  // longer than any fixed grace period would be
    EXPECT_FALSE(LogMessages(*window).join(u'\n').contains(QStringLiteral("Scheduled ring")));

    // Lets the first answer through; the pump that follows gives the window time to act on it.
    released->store(true);
    test::Pump(800ms);
    EXPECT_EQ(LogMessages(*window).filter(QStringLiteral("Scheduled ring")).size(), c.rings)
        << LogMessages(*window).join(u'\n').toStdString();
    if (c.rings > 0) {
      // The recording device must also receive the late ring within 3 seconds.
      EXPECT_TRUE(device.WaitFor(1, 1, 3s));
    } else {
      // When the service rings, this process must not connect to the device at all.
      EXPECT_EQ(device.ConnectionCount(), 0u);
    }
    // The window ends before this round's clock and device do.
    window.reset();
  }
}

TEST_F(MainWindowTest, ServiceEntryIsClickableAlsoOnItsWarningSign) {
  SetService(ServiceState::NotInstalled);
  auto window = Open();
  QLabel* sign = ServiceWarning(*window);
  // The sign appears only after the first service answer arrives, so the test waits for it.
  ASSERT_TRUE(WaitUntil([&] { return sign->isVisible(); }));
  EXPECT_EQ(Nav(*window)->currentRow(), TollkeeperQt::SchedulePage);

  // The click goes through the window system, so it lands on the sign itself, not on the list item
  // below it.
  test::ClickInWindow(window.get(), test::CentreInWindow(sign));
  EXPECT_EQ(Nav(*window)->currentRow(), TollkeeperQt::ServicePage);
  EXPECT_EQ(window->findChild<QStackedWidget*>()->currentIndex(), TollkeeperQt::ServicePage);
  EXPECT_EQ(ShownPageTitle(*window), QStringLiteral("System service"));

  // Every entry shows its page; the Activity log entry too.
  for (int row : {TollkeeperQt::DevicesPage, TollkeeperQt::LogPage, TollkeeperQt::SchedulePage}) {
    const QRect rect = Nav(*window)->visualItemRect(Nav(*window)->item(row));
    // The item rectangle is in viewport coordinates and is mapped to window coordinates for the
    // click.
    test::ClickInWindow(window.get(), Nav(*window)->viewport()->mapTo(window.get(), rect.center()));
    EXPECT_EQ(window->findChild<QStackedWidget*>()->currentIndex(), row);
  }
  window->onNavChanged(-1);  // no current row: nothing happens
  EXPECT_EQ(window->findChild<QStackedWidget*>()->currentIndex(), TollkeeperQt::SchedulePage);
}

TEST_F(MainWindowTest, SidebarShowsBrandImagesVersionAndWebsiteLink) {
  auto window = Open();
  auto* bell = window->findChild<QLabel*>(QStringLiteral("BrandBell"));
  auto* logo = window->findChild<QLabel*>(QStringLiteral("SidebarLogo"));
  ASSERT_FALSE(bell->pixmap().isNull());
  EXPECT_EQ(bell->pixmap().height(), 44);
  ASSERT_FALSE(logo->pixmap().isNull());
  EXPECT_EQ(logo->pixmap().width(), 196);
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("Brand"))->text(), QStringLiteral("Toll"));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("BrandSub"))->text(),
            QStringLiteral("keeper"));
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("VersionTag"))->text(),
            QStringLiteral("V.2026.05.28.17"));
  auto* website = window->findChild<QLabel*>(QStringLiteral("WebsiteTag"));
  EXPECT_TRUE(website->openExternalLinks());
  EXPECT_TRUE(website->text().contains(QStringLiteral("href=\"https://")));
  // The link label shows text of its own rather than the raw address.
  EXPECT_FALSE(ShownText(website).startsWith(QStringLiteral("https://")));
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Sidebar"))->width(), 220);
  EXPECT_EQ(window->size(), QSize(1150, 740));
  EXPECT_EQ(window->minimumSize(), QSize(900, 540));
}

TEST_F(MainWindowTest, AboutBoxNamesProductVersionAndServiceInTheCurrentLanguage) {
  auto window = Open();
  for (int language : {English, French, Spanish}) {
    // The entry index is the language value itself.
    LanguageEntry(*window, language)->trigger();
    ModalAnswerer answerer;
    // The About entry is the only action of the Help menu.
    MenusOf(*window)[3]->actions()[0]->trigger();
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].title, toQString(catalogText(MessageKey::AboutTitle)));
    const QString text = answerer.seen()[0].text;
    EXPECT_TRUE(text.contains(QStringLiteral("Tollkeeper")));
    EXPECT_TRUE(text.contains(QStringLiteral("2026.05.28.17")));
    // No placeholder is left unfilled in the text.
    EXPECT_FALSE(text.contains(QStringLiteral("%1")));
  }
}

TEST_F(MainWindowTest, ExitClosesAtOnceWithoutAQuestionOrASave) {
  auto window = Open();
  ModalAnswerer answerer;
  // Exit is the last entry of the File menu.
  MenusOf(*window)[0]->actions().last()->trigger();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(answerer.seen().empty());
  // No configuration file is written on exit.
  EXPECT_FALSE(std::filesystem::exists(ConfigFilePath()));
}

TEST(SelectedRowNumbersTest, SelectedRowsAscendingElseTheCurrentRow) {
  QTableWidget table(6, 3);
  table.setSelectionBehavior(QAbstractItemView::SelectRows);
  table.setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A table with neither a selection nor a current cell gives an empty list, and so does a null
  // table.
  EXPECT_TRUE(TollkeeperQt::selectedRowNumbers(&table).isEmpty());
  EXPECT_TRUE(TollkeeperQt::selectedRowNumbers(nullptr).isEmpty());

  // NoUpdate makes cell (4, 1) current without selecting it, so its row is the fallback result.
  table.setCurrentCell(4, 1, QItemSelectionModel::NoUpdate);
  EXPECT_EQ(TollkeeperQt::selectedRowNumbers(&table), QList<int>{4});

  table.selectRow(3);
  // Rows 3 and 1 end up selected; the result is sorted as 1, 3.
  table.setCurrentCell(1, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(TollkeeperQt::selectedRowNumbers(&table), (QList<int>{1, 3}));

  // A single cell counts for its row, once.
  table.clearSelection();
  table.setSelectionBehavior(QAbstractItemView::SelectItems);
  table.setCurrentCell(2, 0, QItemSelectionModel::Select);
  table.setCurrentCell(2, 2, QItemSelectionModel::Select);
  // Two selected cells in row 2 give that row only once.
  EXPECT_EQ(TollkeeperQt::selectedRowNumbers(&table), QList<int>{2});
}

}  // namespace
}  // namespace tk
