// The Devices page: the bell devices of the configuration.
#pragma once

#include <QWidget>

class QLabel;

namespace tk {

class DevicesPage : public QWidget {
  Q_OBJECT

 public:
  explicit DevicesPage(QWidget* parent = nullptr);
  void retranslate();

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
};

}  // namespace tk
