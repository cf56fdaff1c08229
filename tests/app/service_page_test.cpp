// The Service page through the real window: the status lines and buttons for each state of the
// service, and the requests that run with administrator rights off the interface thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>

#include "app/main_window.h"
#include "app/pages/devices_page.h"
#include "app/pages/log_page.h"
#include "app/pages/schedule_page.h"
#include "app/pages/service_page.h"
#include "gui_support.h"
#include "support/test_support.h"

namespace tk {
namespace {

using namespace std::chrono_literals;

// What the fake query answers and the fake requests saw; shared with their threads, which may
// outlive a test.
struct FakeService {
  std::atomic<int> state{static_cast<int>(ServiceState::NotInstalled)};
  std::atomic<int> queries{0};
  std::mutex mutex;
  std::vector<std::string> verbs;
};

class ServicePageTest : public ::testing::Test {
 protected:
  ServicePageTest() : fake_(std::make_shared<FakeService>()) {
    hooks_.queryServiceState = [fake = fake_] {
      ++fake->queries;
      return static_cast<ServiceState>(fake->state.load());
    };
    hooks_.runServiceControl = [fake = fake_](const std::string& verb) {
      std::this_thread::sleep_for(800ms);  // the password prompt
      const std::lock_guard<std::mutex> lock(fake->mutex);
      fake->verbs.push_back(verb);
      return true;
    };
  }
  std::unique_ptr<TollkeeperQt> Open() {
    auto window = std::make_unique<TollkeeperQt>(hooks_);
    window->show();
    return window;
  }
  static QLabel* Line(const TollkeeperQt& window, const char* name) {
    return window.servicePage()->findChild<QLabel*>(QString::fromLatin1(name));
  }
  static QPushButton* Button(const TollkeeperQt& window, const char* name) {
    return window.servicePage()->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  test::TempDataFolder folder_;
  std::shared_ptr<FakeService> fake_;
  DesktopHooks hooks_;
};

TEST_F(ServicePageTest, StatusLinesAndButtonsFollowTheState) {
  const struct {
    ServiceState state;
    QString installed, running, installedColour, runningColour;
    bool install, start, stop, uninstall;
  } cases[] = {
      {ServiceState::NotInstalled, "Installed: No", "Running: -", "#ef4444", "#a0a0b8", true, false,
       false, false},
      {ServiceState::Stopped, "Installed: Yes", "Running: No (stopped)", "#22c55e", "#ef4444",
       false, true, false, true},
      {ServiceState::Running, "Installed: Yes", "Running: Yes (active)", "#22c55e", "#22c55e",
       false, false, true, true},
      {ServiceState::StartPending, "Installed: Yes", "Running: No (stopped)", "#22c55e", "#ef4444",
       false, true, false, true},
  };
  auto window = Open();
  window->onNavChanged(TollkeeperQt::ServicePage);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    fake_->state = static_cast<int>(c.state);
    window->refreshServiceStatus();
    ASSERT_TRUE(test::WaitUntil([&] {
      return Line(*window, "SvcInstalled")->text().endsWith(c.installed) &&
             Line(*window, "SvcRunning")->text().endsWith(c.running);
    }));
    EXPECT_EQ(Line(*window, "SvcInstalled")->text(), QString::fromUtf8("\u25CF  ") + c.installed);
    EXPECT_EQ(Line(*window, "SvcInstalled")->accessibleName(), c.installed);
    EXPECT_EQ(Line(*window, "SvcRunning")->accessibleName(), c.running);
    EXPECT_TRUE(Line(*window, "SvcInstalled")->styleSheet().contains(c.installedColour));
    EXPECT_TRUE(Line(*window, "SvcRunning")->styleSheet().contains(c.runningColour));
    EXPECT_EQ(Button(*window, "SvcInstall")->isVisible(), c.install);
    EXPECT_EQ(Button(*window, "SvcStart")->isVisible(), c.start);
    EXPECT_EQ(Button(*window, "SvcStop")->isVisible(), c.stop);
    EXPECT_EQ(Button(*window, "SvcUninstall")->isVisible(), c.uninstall);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("ServiceWarning"))->isVisible(),
              c.state != ServiceState::Running);
  }
}

TEST_F(ServicePageTest, EveryPageSpeaksEveryControl) {
  auto window = Open();
  for (QWidget* page : std::initializer_list<QWidget*>{window->schedulePage(), window->devicesPage(),
                                                       window->logPage(), window->servicePage()}) {
    SCOPED_TRACE(page->metaObject()->className());
    EXPECT_GT(test::ExpectEveryControlSpoken(page), 0);
  }
}

// The request waits for the password prompt on a thread of its own: the window keeps working,
// the buttons stay disabled until it ends, and the state is asked again at once.
TEST_F(ServicePageTest, RequestsRunOffTheInterfaceThread) {
  auto window = Open();
  window->onNavChanged(TollkeeperQt::ServicePage);
  ASSERT_TRUE(test::WaitUntil([&] { return Button(*window, "SvcInstall")->isVisible(); }));

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  QElapsedTimer clock;
  clock.start();
  Button(*window, "SvcInstall")->click();
  EXPECT_LT(clock.elapsed(), 300);  // the click returned at once
  EXPECT_FALSE(Button(*window, "SvcInstall")->isEnabled());
  EXPECT_EQ(window->statusBar()->currentMessage(),
            "Requested service install (confirm with an administrator password).");
  window->onServiceControl(QStringLiteral("start"));  // refused while one is out
  const int queriesBefore = fake_->queries.load();
  ASSERT_TRUE(test::WaitUntil([&] { return Button(*window, "SvcInstall")->isEnabled(); }, 3s));
  EXPECT_GE(ticks, 8);  // the interface kept running during the 800 ms wait
  EXPECT_TRUE(test::WaitUntil([&] { return fake_->queries.load() > queriesBefore; }, 1s));

  // The Tools menu's entries send the same requests.
  QMenu* tools = test::MenusOf(*window)[1];
  tools->actions()[5]->trigger();  // Uninstall service
  ASSERT_TRUE(test::WaitUntil([&] { return Button(*window, "SvcInstall")->isEnabled(); }, 3s));
  const std::lock_guard<std::mutex> lock(fake_->mutex);
  EXPECT_EQ(fake_->verbs, (std::vector<std::string>{"install", "uninstall"}));
}

}  // namespace
}  // namespace tk
