// The Activity log page through the real window: the line format, copying, saving to a file the
// operator picks, clearing, and the lines of the running service.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "app/main_window.h"
#include "app/pages/log_page.h"
#include "app_fixtures.h"
#include "catalog/catalog.h"
#include "gui_support.h"
#include "model/config_file.h"
#include "peers/socket_peers.h"
#include "support/service_process.h"
#include "support/test_support.h"

namespace tk {
namespace {

using test::ModalAnswerer;

class LogPageTest : public ::testing::Test {
 protected:
  LogPageTest() {
    hooks_.clock = &clock_;
    hooks_.queryServiceState = [] { return ServiceState::NotInstalled; };
    window_ = std::make_unique<TollkeeperQt>(hooks_);
    window_->show();
    window_->logPage()->clear();  // the engine's start-up lines
  }
  QPushButton* Button(const char* name) const {
    return window_->logPage()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  QString Status() const { return window_->statusBar()->currentMessage(); }

  test::TempDataFolder folder_;
  test::FakeClock clock_{MakeLocalDateTime(2026, 5, 28, 17, 30, 0)};
  DesktopHooks hooks_;
  std::unique_ptr<TollkeeperQt> window_;
};

TEST_F(LogPageTest, SavedLogHasAByteOrderMarkAndTheLinesAsShown) {
  window_->appendLogLine(QStringLiteral("Configuration changed externally, reloading."));
  window_->appendLogLine(QString::fromUtf8("P\u00e9riph\u00e9rique D1 : sonnerie envoy\u00e9e"));
  const QStringList lines = window_->logPage()->text().split(u'\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]  Configuration changed "
                                        "externally, reloading\\.$"))
          .match(lines[0])
          .hasMatch())
      << lines[0].toStdString();

  const std::filesystem::path target = folder_.file("saved.txt");
  QString proposed;
  {
    ModalAnswerer answerer;
    answerer.setDialogHandler([&](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      proposed = files->selectedFiles().value(0);
      test::AnswerFileDialog(files, QString::fromStdString(target.string()));
    });
    Button("SaveLog")->click();
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].title, "Save");
  }
  EXPECT_TRUE(proposed.endsWith("/Tollkeeper_log_2026-05-28_17-30-00.txt"))
      << proposed.toStdString();
  const std::string expected = "\xEF\xBB\xBF" + (lines[0] + u'\n' + lines[1]).toStdString();
  EXPECT_EQ(test::ReadFile(target), expected);
  EXPECT_EQ(
      Status(),
      QStringLiteral("Activity log saved to %1").arg(QString::fromStdString(target.string())));

  // A place where no file can be written.
  const QString unwritable = QString::fromStdString(folder_.file("missing/log.txt").string());
  ModalAnswerer answerer(QMessageBox::Ok);
  answerer.setDialogHandler([&](QWidget* dialog) {
    test::AnswerFileDialog(dialog, unwritable);
  });
  window_->onSaveLog();
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[1].title, "Save");
  // The dialog hands back the path in its own spelling of the folder.
  EXPECT_TRUE(answerer.seen()[1].text.startsWith("Could not open the file for writing:\n\n/"));
  EXPECT_TRUE(answerer.seen()[1].text.endsWith("/missing/log.txt"));
}

TEST_F(LogPageTest, CopyPutsTheLinesOnTheClipboardAndAnEmptyLogDoesNothing) {
  window_->appendLogLine(QStringLiteral("one"));
  Button("CopyLog")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), window_->logPage()->text());
  EXPECT_EQ(Status(), "Activity log copied to clipboard.");

  window_->statusBar()->clearMessage();
  QApplication::clipboard()->setText(QStringLiteral("left alone"));
  Button("ClearLog")->click();
  EXPECT_TRUE(window_->logPage()->text().isEmpty());
  Button("CopyLog")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "left alone");
  EXPECT_TRUE(Status().isEmpty());
  ModalAnswerer none;
  Button("SaveLog")->click();
  EXPECT_TRUE(none.seen().empty());
  EXPECT_EQ(Status(), "Activity log is empty.");
}

// The real service process rings while the window is open: its lines reach the Activity log,
// marked as the service's, and what the log held before the window looked is not repeated.
TEST(ServiceLinesInTheLog, TheRunningServicesRingsAndLastLinesShowInTheWindow) {
  test::TempDataFolder folder;
  test::TcpRecorder device;
  std::vector<Schedule> schedules;
  EnsureDefaultSchedule(schedules);
  schedules[0].events.push_back(test::EventAt(3, 9, 0, 0, u"A"));
  ASSERT_TRUE(SaveConfig(English, {test::LoopbackDevice(u"A", device.port())}, schedules));

  const pid_t pid = test::StartServiceProcess(TK_TOLLKEEPER_EXE);
  ASSERT_GT(pid, 0);
  const auto log = [&] { return test::ReadFile(folder.file("service.log")); };
  ASSERT_TRUE(test::WaitUntil([&] { return log().find("Service started.") != std::string::npos; }))
      << log();

  // The query runs on threads of its own that may outlive the test: the state is a static.
  static std::atomic<ServiceState> state{ServiceState::Running};
  DesktopHooks hooks;
  hooks.queryServiceState = [] { return state.load(); };
  TollkeeperQt window(hooks);
  window.show();
  ServiceLogWatcher* watcher = window.serviceLogWatcher();
  ASSERT_TRUE(test::WaitUntil([&] { return watcher->isFollowing() && !watcher->isBusy(); }));

  // The trigger file makes the service ring its next bell at once.
  test::WriteFile(folder.file("trigger.txt"), "");
  ASSERT_TRUE(device.WaitFor(1, 3, std::chrono::seconds(5))) << log();
  const auto shown = [&](const QString& start) {
    const QStringList messages = test::LogMessages(window);
    return std::any_of(messages.begin(), messages.end(),
                       [&](const QString& m) { return m.startsWith(start); });
  };
  EXPECT_TRUE(test::WaitUntil([&] { return shown("[Service] TEST NOW: bell #1 on device A"); }))
      << test::LogLines(window).join(u'\n').toStdString();
  EXPECT_FALSE(shown("[Service] Service started."));
  // Each line keeps the time the service wrote it with.
  const std::string text = log();
  const size_t at = text.find("] TEST NOW: bell #1 on device A");
  ASSERT_NE(at, std::string::npos);
  const QString stamp = QString::fromStdString(text.substr(at - 8, 8));
  EXPECT_TRUE(test::LogLines(window).filter("[Service] TEST NOW").value(0).startsWith(
      "[" + stamp + "]  [Service] "));

  // Stopped: one last read brings the closing lines.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  state = ServiceState::Stopped;
  window.refreshServiceStatus();
  EXPECT_TRUE(test::WaitUntil([&] { return shown("[Service] Service stopped."); }))
      << test::LogLines(window).join(u'\n').toStdString();
  EXPECT_TRUE(test::WaitUntil([&] { return !watcher->isFollowing() && !watcher->isBusy(); }));
}

}  // namespace
}  // namespace tk
