// The Service page: the state of the headless service and its controls.
#pragma once

#include <QWidget>

class QLabel;

namespace tk {

class ServicePage : public QWidget {
  Q_OBJECT

 public:
  explicit ServicePage(QWidget* parent = nullptr);
  void retranslate();

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
};

}  // namespace tk
