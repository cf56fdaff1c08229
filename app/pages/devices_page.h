// The Devices page: the bell devices of the configuration, one row each in configuration order,
// with Add, Edit, Remove and a test of the selected device. Like the Schedule page it only shows
// what the window hands it and reports what the operator asks for.
#pragma once

#include <QWidget>
#include <vector>

#include "model/model.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tk {

class DevicesPage : public QWidget {
  Q_OBJECT

 public:
  explicit DevicesPage(QWidget* parent = nullptr);
  void retranslate();

  // Rebuilds the table: row n shows device n.
  void showDevices(const std::vector<Device>& devices, int32_t language);
  QTableWidget* table() const { return table_; }

 signals:
  void addRequested();
  void editRequested();
  void deleteRequested();
  void testRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* testNow_ = nullptr;
};

}  // namespace tk
