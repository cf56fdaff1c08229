// Edits one bell event: its time, description, device, ring duration and bell number. Works on
// a copy; the caller reads event() after an accepted run. The event's day is not shown: the
// caller sets it from the day being edited.
#pragma once

#include <QDialog>
#include <vector>

#include "model/model.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace tk {

// Widget object names, for callers and tests that fill the dialog: "Hour", "Minute", "Second"
// (spin boxes shown as steppers), "Description", "Device", "Duration", "BellNumber", and the
// buttons "Cancel" and "Confirm".
class EventDialog : public QDialog {
  Q_OBJECT

 public:
  // `index` is the event's position in its schedule, or -1 for a new event. `devices` may be
  // null; it must outlive the dialog.
  EventDialog(const BellEvent& event, int index, const std::vector<Device>* devices,
              QWidget* parent = nullptr);

  const BellEvent& event() const { return event_; }

 public slots:
  // Checks the device choice, writes the fields into the copy and accepts; on a problem shows
  // a "Validation" warning and stays open.
  void onAccept();

 private:
  QWidget* buildTimeRow();

  BellEvent event_;
  int index_ = -1;
  const std::vector<Device>* devices_ = nullptr;

  QSpinBox* hour_ = nullptr;
  QSpinBox* minute_ = nullptr;
  QSpinBox* second_ = nullptr;
  QLineEdit* description_ = nullptr;
  QComboBox* device_ = nullptr;
  QSpinBox* duration_ = nullptr;
  QSpinBox* bellNumber_ = nullptr;
};

}  // namespace tk
