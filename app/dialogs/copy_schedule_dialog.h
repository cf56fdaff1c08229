// Asks what "Copy schedule to another..." copies: which schedule's events replace which
// schedule's. Only the choice: the command checks it, asks for confirmation and copies.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

#include "model/model.h"

class QComboBox;

namespace tk {

// Widget object names, for callers and tests that fill the dialog: "SourceSchedule",
// "DestinationSchedule", and the buttons "Cancel" and "Confirm".
class CopyScheduleDialog : public QDialog {
  Q_OBJECT

 public:
  // "Copy from" starts on `currentScheduleId` (on the first entry when it is not in
  // `schedules`), "Copy to" on the first schedule with another id (the first entry when there
  // is none).
  CopyScheduleDialog(const std::vector<Schedule>& schedules, int32_t currentScheduleId,
                     QWidget* parent = nullptr);

  // The ids of the schedules chosen; 0 when there is no schedule to choose. They may be equal.
  int32_t sourceScheduleId() const;
  int32_t destinationScheduleId() const;

 private:
  QComboBox* source_ = nullptr;
  QComboBox* destination_ = nullptr;
};

}  // namespace tk
