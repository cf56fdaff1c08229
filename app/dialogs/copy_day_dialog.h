// Asks what "Copy schedule day..." copies: one weekday of a source schedule onto chosen
// weekdays of a destination schedule. Only the choice: the command asks for confirmation and
// copies.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "model/model.h"

class QCheckBox;
class QComboBox;

namespace tk {

// Widget object names, for callers and tests that fill the dialog: "SourceSchedule",
// "SourceDay", "DestinationSchedule", the check boxes "Day0" (Sunday) to "Day6" (Saturday), and
// the buttons "Cancel" and "Confirm".
class CopyDayDialog : public QDialog {
  Q_OBJECT

 public:
  // Both schedule lists start on `currentScheduleId` (on the first entry when it is not in
  // `schedules`), the source day on Sunday, no destination day checked.
  CopyDayDialog(const std::vector<Schedule>& schedules, int32_t currentScheduleId,
                QWidget* parent = nullptr);

  // The ids of the schedules chosen; 0 when there is no schedule to choose.
  int32_t sourceScheduleId() const;
  int32_t destinationScheduleId() const;
  // 0 Sunday .. 6 Saturday.
  int32_t sourceDay() const;
  // The checked destination days, ascending.
  std::vector<int32_t> destinationDays() const;

 private:
  // Within one schedule the source day cannot also be a destination: its box is disabled and
  // cleared; every other box is enabled and keeps its state.
  void applyGuard();

  QComboBox* sourceSchedule_ = nullptr;
  QComboBox* sourceDay_ = nullptr;
  QComboBox* destinationSchedule_ = nullptr;
  std::array<QCheckBox*, 7> days_{};
};

}  // namespace tk
