// Runs one service-control request (install, uninstall, start, stop) with administrator rights
// without holding up the interface thread.
//
// The request relaunches the program through pkexec and waits for it (15 s at most, longer while
// the password prompt is open), so it runs on a short-lived thread of its own and its end comes
// back as a queued call. One request at a time: a second one while the first is out is refused.
// A request that outlives the requester finds it gone and its end is dropped.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace tk {

class ServiceRequester : public QObject {
  Q_OBJECT

 public:
  // Runs on another thread and may outlive the requester: it must not refer to anything that
  // lives shorter than the process (the default, RunElevatedServiceControl, refers to nothing).
  using Run = std::function<bool(const std::string& verb)>;

  explicit ServiceRequester(Run run = {}, QObject* parent = nullptr);
  ~ServiceRequester() override;
  ServiceRequester(const ServiceRequester&) = delete;
  ServiceRequester& operator=(const ServiceRequester&) = delete;

  // Starts the request; false when one is still out or no thread could be had.
  bool request(const QString& verb);
  bool isBusy() const { return busy_; }

 signals:
  // On the requester's thread: whether the elevated program could be launched.
  void finished(const QString& verb, bool launched);

 private:
  struct Mailbox;

  Run run_;
  std::shared_ptr<Mailbox> mailbox_;
  bool busy_ = false;
};

}  // namespace tk
