/*
 * Runs a service-control verb on a detached thread and posts its outcome back to the requester's
 * thread. busy_ refuses overlapping requests until the posted call clears it. The mailbox, locked
 * on both sides, lets the destructor cut the way back.
 */
#include "app/service_requester.h"

#include <QMetaObject>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "service/service_control.h"

namespace tk {

// What a request thread shares with the requester: the way back, cut when the requester goes.
struct ServiceRequester::Mailbox {
  std::mutex mutex;
  ServiceRequester* owner = nullptr;
};

ServiceRequester::ServiceRequester(Run run, QObject* parent)
    : QObject(parent), run_(std::move(run)), mailbox_(std::make_shared<Mailbox>()) {
  if (!run_) run_ = [](const std::string& verb) { return RunElevatedServiceControl(verb); };
  mailbox_->owner = this;
}

ServiceRequester::~ServiceRequester() {
  const std::lock_guard<std::mutex> lock(mailbox_->mutex);
  mailbox_->owner = nullptr;
}

bool ServiceRequester::request(const QString& verb) {
  if (busy_) return false;
  busy_ = true;
  try {
    // The thread copies the run function, the mailbox and the verb, so it never reads this
    // object's members; only the posted call touches the requester.
    std::thread([run = run_, mailbox = mailbox_, verb] {
      const bool launched = run(verb.toStdString());
      const std::lock_guard<std::mutex> lock(mailbox->mutex);
      ServiceRequester* owner = mailbox->owner;
      if (owner == nullptr) return;
      QMetaObject::invokeMethod(
          owner,
          [owner, verb, launched] {
            owner->busy_ = false;
            emit owner->finished(verb, launched);
          },
          Qt::QueuedConnection);
    }).detach();
  } catch (const std::system_error&) {
    busy_ = false;
    return false;
  }
  return true;
}

}  // namespace tk
