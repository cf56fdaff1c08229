// The window's commands on devices: each asks the device dialog or a question, changes the
// working copy, saves and refreshes the device table and the day tables (their Device column
// shows the devices). The rules behind them live in devices/device_rules.h.
#include <QMessageBox>
#include <QStatusBar>
#include <QTableWidget>
#include <algorithm>
#include <vector>

#include "app/dialogs/device_dialog.h"
#include "app/main_window.h"
#include "app/pages/devices_page.h"
#include "app/qt_text.h"
#include "devices/device_rules.h"

namespace tk {
namespace {

// Shows a modal information box with a single OK button; it returns only once the operator closes
// it, so each caller simply returns afterwards.
void Inform(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

// The selected rows that are devices, in ascending order.
std::vector<int> ValidRows(const QList<int>& rows, size_t count) {
  // Rows outside 0 to count-1 are dropped, not clamped: with rows {0, 5, 2} and count 3 the result
  // is {0, 2}.
  std::vector<int> valid;
  for (int row : rows) {
    if (row >= 0 && static_cast<size_t>(row) < count) valid.push_back(row);
  }
  return valid;
}

}  // namespace

// Each of the page's four requests goes to its own slot here; the page only asks, and devices_ is
// changed only in these slots.
void TollkeeperQt::connectDevicesPage() {
  tk::DevicesPage* page = devicesPage_;
  connect(page, &tk::DevicesPage::addRequested, this, &TollkeeperQt::onAddDevice);
  connect(page, &tk::DevicesPage::editRequested, this, &TollkeeperQt::onEditDevice);
  connect(page, &tk::DevicesPage::deleteRequested, this, &TollkeeperQt::onDeleteDevice);
  connect(page, &tk::DevicesPage::testRequested, this, &TollkeeperQt::onTestDevice);
}

void TollkeeperQt::refreshDeviceTable() {
  // The edit, delete and test commands use a selected row number directly as an index into
  // devices_, so the table must list devices_ in its own order.
  devicesPage_->showDevices(devices_, language_);
}

// Runs the device dialog modally on `device`; row is -1 when adding and the device's index when
// editing, and the dialog also gets a pointer to devices_. Returns nullopt when the dialog is not
// accepted.
std::optional<Device> TollkeeperQt::askDevice(const Device& device, int row) {
  DeviceDialog dialog(device, row, &devices_, this);
  // The dialog is the receiver of the controller's answers: a result that arrives after it
  // closed is dropped with it.
  connect(&dialog, &DeviceDialog::testRequested, controller_,
          [this](const Device& values, int bellNumber, int durationMs) {
            // The values currently entered in the dialog are forwarded, so a device can be tried
            // before the dialog is accepted.
            controller_->requestTest(values, bellNumber, durationMs);
          });
  // These two connections report back to the dialog when the engine starts a test and when it
  // finishes one.
  connect(controller_, &EngineController::testStarted, &dialog, &DeviceDialog::onEngineTestStarted);
  connect(controller_, &EngineController::testCompleted, &dialog,
          &DeviceDialog::onEngineTestFinished);
  // Any result other than Accepted counts as a cancel, including closing the window.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.device();
}

void TollkeeperQt::onAddDevice() {
  // A default Device with row -1 puts the dialog in add mode; the new device is appended, so it
  // becomes the last table row.
  const std::optional<Device> added = askDevice(Device{}, -1);
  if (!added) return;
  devices_.push_back(*added);
  saveConfig();
  refreshDeviceTable();
  refreshDayTables();
}

void TollkeeperQt::onEditDevice() {
  // Only the first selected row is edited; a selection of several rows edits just that one.
  const QList<int> rows = selectedRowNumbers(devicesPage_->table());
  if (rows.isEmpty()) {
    Inform(this, QStringLiteral("Edit device"), QStringLiteral("Please select a device first."));
    return;
  }
  const int row = rows.front();
  // A row past the end of devices_ is ignored silently, with no message.
  if (row < 0 || static_cast<size_t>(row) >= devices_.size()) return;
  const std::optional<Device> edited = askDevice(devices_[static_cast<size_t>(row)], row);
  // The size is checked again after the modal dialog returns, so the index is not used if devices_
  // shrank while the dialog was open.
  if (!edited || static_cast<size_t>(row) >= devices_.size()) return;
  // A new id is not carried into the events: they keep naming the old one.
  devices_[static_cast<size_t>(row)] = *edited;
  saveConfig();
  refreshDeviceTable();
  refreshDayTables();
}

void TollkeeperQt::onDeleteDevice() {
  const QString title = QStringLiteral("Delete device");
  const QList<int> rows = selectedRowNumbers(devicesPage_->table());
  if (rows.isEmpty()) {
    Inform(this, title, QStringLiteral("Please select a device first."));
    return;
  }
  // Out-of-range rows drop out here; if none remain, nothing is asked.
  const std::vector<int> valid = ValidRows(rows, devices_.size());
  if (valid.empty()) return;
  std::vector<std::u16string> ids;
  // The ids are collected before anything is erased, so the event count below refers to exactly
  // the devices selected.
  for (int row : valid) ids.push_back(devices_[static_cast<size_t>(row)].id);
  QString question = valid.size() == 1
                         ? QStringLiteral("Delete the selected device?")
                         : QStringLiteral("Delete %1 selected device(s)?").arg(valid.size());
  // EventsUsingDevices counts events in schedules_ that name any of these ids; a nonzero count
  // only adds a warning and does not block the deletion.
  if (const size_t used = EventsUsingDevices(schedules_, ids); used > 0) {
    question += QStringLiteral(
                    "\n\nWarning: %1 event(s) use the selected device(s) and will reference a "
                    "missing device.")
                    .arg(used);
  }
  QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, this);
  if (box.exec() != QMessageBox::Yes) return;
  // Erasing from the back keeps the remaining indexes valid: for {1, 3}, erasing 3 first leaves
  // index 1 on the same device, whereas erasing 1 first would move the device at 3 to index 2.
  for (auto it = valid.rbegin(); it != valid.rend(); ++it) devices_.erase(devices_.begin() + *it);
  saveConfig();
  refreshDeviceTable();
  refreshDayTables();
}

void TollkeeperQt::onTestDevice() {
  const QList<int> rows = selectedRowNumbers(devicesPage_->table());
  if (rows.isEmpty()) {
    Inform(this, QStringLiteral("Test"), QStringLiteral("Please select a device first."));
    return;
  }
  const int row = rows.front();
  if (row < 0 || static_cast<size_t>(row) >= devices_.size()) return;
  const Device& device = devices_[static_cast<size_t>(row)];
  // A default BellEvent drives the test, so it uses the settings in the trailing comment rather
  // than any scheduled event.
  BellEvent test;  // day 0, 12:00:00, 3 s, bell 1, enabled
  // The test goes straight to the engine rather than through controller_->requestTest, as the
  // dialog's test does; the status message only confirms that the command was sent.
  controller_->engine()->TestDevice(device, test);
  statusBar()->showMessage(QStringLiteral("Test command sent to ") + toQString(device.id) +
                               QStringLiteral(". Check the log for details."),
                           5000);
}

}  // namespace tk
