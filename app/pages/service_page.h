// The Service page: whether the headless service is installed and running, and the buttons that
// install, start, stop and remove it (each asks for administrator rights).
#pragma once

#include <QString>
#include <QWidget>

#include "service/service_control.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tk {

class ServicePage : public QWidget {
  Q_OBJECT

 public:
  explicit ServicePage(QWidget* parent = nullptr);
  void retranslate();

  // The two status lines and which buttons show, for `state`.
  void showState(ServiceState state);
  // While a request runs its buttons stay disabled, so it is not sent twice.
  void setBusy(bool busy);

 signals:
  // "install", "uninstall", "start" or "stop".
  void controlRequested(const QString& verb);

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QGroupBox* status_ = nullptr;
  QLabel* installed_ = nullptr;
  QLabel* running_ = nullptr;
  QPushButton* install_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* uninstall_ = nullptr;
  QLabel* note_ = nullptr;
  bool hasState_ = false;
  ServiceState state_ = ServiceState::NotInstalled;
};

}  // namespace tk
