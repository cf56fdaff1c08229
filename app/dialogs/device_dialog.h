// Adds or edits one device: its kind, ID, description, connection mode, address, port and, for a
// Generic device, its hex command. The form follows the kind and the mode. A test section rings
// the device with the values as they stand in the form, before anything is saved, and shows a
// short progress bar and the outcome. Works on a copy; the caller reads device() after an
// accepted run.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "devices/device_rules.h"
#include "model/model.h"

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace tk {

// Widget object names, for callers and tests that fill the dialog: "Type", "Command", "Id",
// "Description", "Mode", "IpAddress", "Port", the group "HelpGroup" with the links
// "RelayManualEnglish", "RelayManualFrench", "RelaySoftware" and "BridgeSoftware", the group
// "TestGroup" with "RelayNumber" and "TestDuration" (spin boxes shown as steppers), "TestNow",
// "TestProgress", "TestResult" and "TestReason", and the buttons "Cancel" and "Confirm".
//
// The dialog knows nothing of the engine. The caller connects testRequested to the engine's test
// request, and the engine's test-started and test-completed signals to onEngineTestStarted and
// onEngineTestFinished with the dialog as receiver, so that a result arriving after the dialog
// is gone is dropped by Qt.
class DeviceDialog : public QDialog {
  Q_OBJECT

 public:
  // `index` is the device's position in `devices`, or -1 for a new device. `devices` may be
  // null; it must outlive the dialog.
  DeviceDialog(const Device& device, int index, const std::vector<Device>* devices,
               QWidget* parent = nullptr);

  // The edited copy after an accepted run (the device as handed in until then).
  const Device& device() const { return device_; }

 signals:
  // The operator asked for a test: the values as they stand in the form, the relay (or bell)
  // number and the ring duration in milliseconds.
  void testRequested(const tk::Device& currentValues, int bellNumber, int durationMs);

 public slots:
  // The engine took the test: the button waits, the bar fills over three seconds.
  void onEngineTestStarted();
  // The test's outcome; `message` is the sender's failure text, shown under the failure word.
  void onEngineTestFinished(bool ok, const QString& message);
  // Suggests the new kind's usual port unless the operator typed one, then refits the form.
  void onTypeChanged(int index);
  // Shows the fields that the kind and the mode call for (runs for either combo box).
  void onModeChanged(int index);
  // Checks the values, writes them into the copy and accepts; on a problem shows a
  // "Validation" warning, focuses the field concerned and stays open.
  void onAccept();
  // Checks what a test needs and emits testRequested; on a problem shows a "Test" information
  // box and focuses the field concerned. Ignored while a test is running.
  void onTestNow();
  // One 50 ms step of the progress bar.
  void onProgressTick();

 private:
  QFormLayout* buildForm();
  QGroupBox* buildHelpGroup();
  QGroupBox* buildTestGroup();
  Device currentValues() const;
  // The field the operator must correct for `problem`.
  QWidget* fieldOf(DeviceProblem problem) const;
  // The test is over (answered or given up on): the button takes tests again.
  void releaseTestButton();

  Device device_;
  int index_ = -1;
  const std::vector<Device>* devices_ = nullptr;

  QFormLayout* form_ = nullptr;
  QComboBox* type_ = nullptr;
  QLineEdit* command_ = nullptr;
  QLineEdit* id_ = nullptr;
  QLineEdit* description_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* ip_ = nullptr;
  QSpinBox* port_ = nullptr;
  QGroupBox* helpGroup_ = nullptr;
  std::vector<QLabel*> helpLinks_;  // in the order of the link table
  QLabel* relayLabel_ = nullptr;
  QWidget* relayStepper_ = nullptr;
  QSpinBox* relayNumber_ = nullptr;
  QLabel* durationLabel_ = nullptr;
  QWidget* durationStepper_ = nullptr;
  QSpinBox* testDuration_ = nullptr;
  QPushButton* testNow_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* result_ = nullptr;
  QLabel* reason_ = nullptr;
  QTimer* progressTimer_ = nullptr;  // a child: it goes with the dialog, even mid-test
  int elapsedMs_ = 0;
  // The button had the keyboard focus when the test started; it gets it back at the end.
  bool testHadFocus_ = false;
};

}  // namespace tk
