#include "app/service_poller.h"

#include <QMetaObject>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tk {

// What a query thread shares with the poller: the way back, cut when the poller goes.
struct ServiceStatePoller::Mailbox {
  std::mutex mutex;
  ServiceStatePoller* owner = nullptr;
};

ServiceStatePoller::ServiceStatePoller(Query query, QObject* parent)
    : QObject(parent), query_(std::move(query)), mailbox_(std::make_shared<Mailbox>()) {
  if (!query_) query_ = [] { return QueryServiceState(); };
  mailbox_->owner = this;
}

ServiceStatePoller::~ServiceStatePoller() {
  // After this, a query still running finds no owner and drops its answer. A call already posted
  // to this object is discarded by Qt with the object.
  const std::lock_guard<std::mutex> lock(mailbox_->mutex);
  mailbox_->owner = nullptr;
}

void ServiceStatePoller::poll() {
  if (querying_) return;
  querying_ = true;
  try {
    std::thread([query = query_, mailbox = mailbox_] {
      const ServiceState state = query();
      const std::lock_guard<std::mutex> lock(mailbox->mutex);
      ServiceStatePoller* owner = mailbox->owner;
      if (owner == nullptr) return;
      // Posting is safe from any thread; the lock keeps the owner alive until it is posted.
      QMetaObject::invokeMethod(
          owner,
          [owner, state] {
            owner->querying_ = false;
            emit owner->answered(static_cast<int>(state));
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    querying_ = false;  // no thread to be had now; the next poll tries again
  }
}

}  // namespace tk
