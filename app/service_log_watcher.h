// Brings the headless service's log lines into the window while the service rings, so the
// Activity log shows every ring whoever sends it.
//
// Reading service.log is a few local reads a second, but a file system can stall (a network home,
// a disk spinning up), so each read runs on a short-lived thread of its own and the lines come
// back as a queued call, as the service-state query does. While one read is out, the next tick is
// skipped; a read that outlives the watcher finds it gone and its lines are dropped.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

namespace tk {

class ServiceLogWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIntervalMs = 1000;

  // `folder` is the data folder that holds service.log.
  explicit ServiceLogWatcher(std::filesystem::path folder, QObject* parent = nullptr);
  ~ServiceLogWatcher() override;
  ServiceLogWatcher(const ServiceLogWatcher&) = delete;
  ServiceLogWatcher& operator=(const ServiceLogWatcher&) = delete;

  // On: what the log holds already is passed over, then new lines are read every second. Off:
  // one last read picks up the service's closing lines, then reading stops.
  void setFollowing(bool following);
  bool isFollowing() const { return following_; }
  // Whether a read is out or waiting to start.
  bool isBusy() const { return reading_ || pending_.has_value(); }

 signals:
  // One call per read that found lines, on the watcher's thread: "HH:MM:SS" (empty when the line
  // had no stamp) and the message, in pairs.
  void linesRead(const QStringList& timesAndTexts);

 private:
  struct Shared;
  enum class Step { Skip, Read, Final };
  // Starts the step now, or once the read still out has answered.
  void request(Step step);
  void launch(Step step);

  std::shared_ptr<Shared> shared_;
  QTimer timer_;
  bool following_ = false;
  bool reading_ = false;
  std::optional<Step> pending_;
};

}  // namespace tk
