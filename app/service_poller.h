// Asks for the headless service's state without holding up the interface thread.
//
// The query runs `systemctl`, which normally answers in a few milliseconds but may take up to its
// 30-second time-out when the service manager is busy. So each query runs on a short-lived
// thread of its own and the answer comes back as a queued call; while one query is still out,
// further polls are skipped rather than piled up. A query that outlives the poller finds it gone
// and its answer is dropped.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "service/service_control.h"

namespace tk {

class ServiceStatePoller : public QObject {
  Q_OBJECT

 public:
  // The query runs on another thread and may outlive the poller: it must not refer to anything
  // that lives shorter than the process (the default, QueryServiceState, refers to nothing).
  using Query = std::function<ServiceState()>;

  explicit ServiceStatePoller(Query query = {}, QObject* parent = nullptr);
  ~ServiceStatePoller() override;
  ServiceStatePoller(const ServiceStatePoller&) = delete;
  ServiceStatePoller& operator=(const ServiceStatePoller&) = delete;

  // Starts a query unless one is still out. The answer arrives through `answered`.
  void poll();
  bool isQuerying() const { return querying_; }

 signals:
  // On the poller's thread (the interface thread).
  void answered(int state);  // a ServiceState value

 private:
  struct Mailbox;

  Query query_;
  std::shared_ptr<Mailbox> mailbox_;
  bool querying_ = false;
};

}  // namespace tk
