#include "app/desktop_main.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QObject>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/theme.h"

namespace tk {
namespace {

int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reports, once, the time from launch to the window's first frame on screen and whether the
// engine runs, then ends the event loop. The frame is painted while the first expose event is
// handled, so a zero-time call queued from there runs after it.
class StartupProbe : public QObject {
 public:
  StartupProbe(const TollkeeperQt& window, int64_t launchNs, int64_t entryNs)
      : window_(window), launchNs_(launchNs), entryNs_(entryNs) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!reported_ && event->type() == QEvent::Expose) {
      reported_ = true;
      QTimer::singleShot(0, this, [this] {
        const double ms = static_cast<double>(MonotonicNanoseconds() - launchNs_) / 1e6;
        const double entryMs = static_cast<double>(entryNs_ - launchNs_) / 1e6;
        std::printf("window-shown-ms=%.1f engine-running=%d entry-ms=%.1f\n", ms,
                    window_.controller()->isRunning() ? 1 : 0, entryMs);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const TollkeeperQt& window_;
  int64_t launchNs_;
  int64_t entryNs_;
  bool reported_ = false;
};

// Without a window system Qt would abort; say instead how to run without one.
bool NoDisplayAvailable() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

}  // namespace

int RunDesktopApplication(int argc, char** argv) {
  const int64_t entryNs = MonotonicNanoseconds();
  if (NoDisplayAvailable()) {
    std::fputs(
        "Tollkeeper: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Run the bell service without a window:  tollkeeper --service\n"
        "Service control:  tollkeeper --service-control install|uninstall|start|stop\n",
        stderr);
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tollkeeper"));
  // Lets the desktop match the window to its entry (and icon) where it cannot guess it.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.velmora.Tollkeeper"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/appicon.png")));
  app.setStyleSheet(buildApplicationStyleSheet());

  TollkeeperQt window;

  const char* probe = std::getenv("TOLLKEEPER_STARTUP_PROBE");
  std::unique_ptr<StartupProbe> startupProbe;
  if (probe != nullptr) {
    // A launch instant from the last minute counts; anything else counts from the entry here.
    char* end = nullptr;
    const long long launchNs = std::strtoll(probe, &end, 10);
    const bool given = end != probe && *end == '\0' && launchNs <= entryNs &&
                       entryNs - launchNs < 60'000'000'000LL;
    startupProbe = std::make_unique<StartupProbe>(window, given ? launchNs : entryNs, entryNs);
    window.winId();  // creates the platform window, so its events can be watched
    window.windowHandle()->installEventFilter(startupProbe.get());
  }

  window.show();
  return QApplication::exec();
}

}  // namespace tk
