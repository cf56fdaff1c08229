// Adds or edits one schedule: its description, its status and, for the Period status, the dates
// between which it rings. Works on a copy; the caller reads schedule() after an accepted run. The
// id and the events are carried through unchanged.
#pragma once

#include <QDate>
#include <QDialog>

#include "model/model.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;

namespace tk {

// Widget object names, for callers and tests that fill the dialog: "Id", "Description",
// "Status", "PeriodGroup", "StartDate", "EndDate", and the buttons "Cancel" and "Confirm".
class ScheduleDialog : public QDialog {
  Q_OBJECT

 public:
  // `today` is where the date editors start when the schedule has no date of its own.
  ScheduleDialog(const Schedule& schedule, bool isNew, QWidget* parent = nullptr,
                 QDate today = QDate::currentDate());

  const Schedule& schedule() const { return schedule_; }

 public slots:
  // Shows the period group only for the Period status (combo position 2) and refits the dialog.
  void onStatusChanged(int index);
  // Checks the description and, for a Period, the order of the dates; writes the fields into
  // the copy and accepts. On a problem shows a box, focuses the field concerned and stays open.
  void onAccept();

 private:
  Schedule schedule_;
  bool isNew_ = false;

  QLineEdit* id_ = nullptr;
  QLineEdit* description_ = nullptr;
  QComboBox* status_ = nullptr;
  QGroupBox* periodGroup_ = nullptr;
  QDateEdit* startDate_ = nullptr;
  QDateEdit* endDate_ = nullptr;
};

}  // namespace tk
