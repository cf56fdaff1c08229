#include "app/service_log_watcher.h"

#include <QMetaObject>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/qt_text.h"
#include "service/service_log_follower.h"

namespace tk {

// What a reading thread shares with the watcher. The follower is used by one thread at a time:
// a read starts only after the previous one has reported back.
struct ServiceLogWatcher::Shared {
  explicit Shared(std::filesystem::path folder) : follower(std::move(folder)) {}
  ServiceLogFollower follower;
  std::mutex mutex;
  ServiceLogWatcher* owner = nullptr;  // cut when the watcher goes
};

ServiceLogWatcher::ServiceLogWatcher(std::filesystem::path folder, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(std::move(folder))) {
  shared_->owner = this;
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { request(Step::Read); });
}

ServiceLogWatcher::~ServiceLogWatcher() {
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->owner = nullptr;
}

void ServiceLogWatcher::setFollowing(bool following) {
  if (following == following_) return;
  following_ = following;
  if (following) {
    timer_.start();
    request(Step::Skip);
  } else {
    // The service writes its closing lines before it reports itself stopped, so a read started
    // after the stop was noticed finds them.
    timer_.stop();
    request(Step::Final);
  }
}

void ServiceLogWatcher::request(Step step) {
  if (!reading_) {
    launch(step);
  } else if (!pending_ || step != Step::Read) {
    pending_ = step;  // a tick never displaces a skip or a last read
  }
}

void ServiceLogWatcher::launch(Step step) {
  reading_ = true;
  try {
    std::thread([shared = shared_, step] {
      QStringList lines;
      if (step == Step::Skip) {
        shared->follower.skipExisting();
      } else {
        for (const ServiceLogLine& line : shared->follower.readNewLines()) {
          lines << toQString(line.time) << toQString(line.text);
        }
      }
      const std::lock_guard<std::mutex> lock(shared->mutex);
      ServiceLogWatcher* owner = shared->owner;
      if (owner == nullptr) return;
      // Posting is safe from any thread; the lock keeps the owner alive until it is posted.
      QMetaObject::invokeMethod(
          owner,
          [owner, lines] {
            owner->reading_ = false;
            if (!lines.isEmpty()) emit owner->linesRead(lines);
            if (owner->pending_) {
              const Step next = *owner->pending_;
              owner->pending_.reset();
              owner->launch(next);
            }
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    reading_ = false;  // no thread to be had now; the next tick tries again
  }
}

}  // namespace tk
