/*
 * Builds the dialog that picks one weekday of a source schedule and the weekdays of a destination
 * schedule to copy it onto, and reads the choice back as ids and day numbers. A day number is a
 * position from 0 to 6, used alike for the source-day list, the check box array and dayName. The
 * constructor builds both groups, then connects every combo box to applyGuard and runs it once.
 * That way, boxes refused by DayCopyAllowed are cleared and disabled from the start and after each
 * change.
 */
#include "app/dialogs/copy_day_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_parts.h"
#include "app/qt_text.h"
#include "interchange/copy_events.h"

namespace tk {
namespace {

// Weekdays per row of check boxes: Sunday to Wednesday, then Thursday to Saturday.
constexpr int kDaysPerRow = 4;

QComboBox* MakeScheduleList(const QString& name, const QString& group,
                            const std::vector<Schedule>& schedules, int32_t selectedId,
                            QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  // Both lists carry the same label; the group tells them apart.
  list->setAccessibleDescription(group);
  fillScheduleList(list, schedules);
  // findData searches the item data, so this relies on the filled items carrying schedule ids; on
  // -1 (id not listed) the list keeps the entry it had after filling.
  const int position = list->findData(QVariant(selectedId));
  if (position >= 0) list->setCurrentIndex(position);
  return list;
}

}  // namespace

CopyDayDialog::CopyDayDialog(const std::vector<Schedule>& schedules, int32_t currentScheduleId,
                             QWidget* parent)
    : QDialog(parent) {
  const QString title = catalogQText(MessageKey::CopyScheduleDay);
  QVBoxLayout* outer = setUpDialog(this, title, 440, 14);

  const QString scheduleLabel = catalogQText(MessageKey::ScheduleLabel);

  const QString sourceTitle = catalogQText(MessageKey::CopySource);
  auto* source = new QGroupBox(sourceTitle, this);
  auto* sourceForm = new QFormLayout(source);
  sourceSchedule_ = MakeScheduleList(QStringLiteral("SourceSchedule"), sourceTitle, schedules,
                                     currentScheduleId, source);
  addNamedRow(sourceForm, scheduleLabel, sourceSchedule_);
  sourceDay_ = new QComboBox(source);
  sourceDay_->setObjectName(QStringLiteral("SourceDay"));
  // Items are added in day order, so a list position is the day number sourceDay returns.
  for (int32_t day = 0; day < 7; ++day) sourceDay_->addItem(toQString(dayName(day)));
  sourceDay_->setCurrentIndex(0);
  addNamedRow(sourceForm, catalogQText(MessageKey::CopySourceDay), sourceDay_);
  outer->addWidget(source);

  const QString destinationTitle = catalogQText(MessageKey::CopyDestination);
  auto* destination = new QGroupBox(destinationTitle, this);
  auto* destinationForm = new QFormLayout(destination);
  destinationSchedule_ = MakeScheduleList(QStringLiteral("DestinationSchedule"), destinationTitle,
                                          schedules, currentScheduleId, destination);
  addNamedRow(destinationForm, scheduleLabel, destinationSchedule_);
  const QString daysLabel = catalogQText(MessageKey::CopyDestinationDays);
  destinationForm->addRow(makeRoleLabel(daysLabel, "dim", destination));
  auto* dayGrid = new QGridLayout;
  for (int32_t day = 0; day < 7; ++day) {
    auto* box = new QCheckBox(toQString(dayName(day)), destination);
    box->setObjectName(QStringLiteral("Day%1").arg(day));
    box->setAccessibleDescription(spokenName(daysLabel));
    // With four per row, day 3 goes to row 0, column 3, and day 5 to row 1, column 1.
    dayGrid->addWidget(box, day / kDaysPerRow, day % kDaysPerRow);
    days_[static_cast<size_t>(day)] = box;
  }
  destinationForm->addRow(dayGrid);
  outer->addWidget(destination);

  QLabel* note = makeRoleLabel(catalogQText(MessageKey::CopyDayReplaceNote), "dim", this);
  note->setWordWrap(true);
  outer->addWidget(note);

  QPushButton* confirm = addButtonRow(this, outer, catalogQText(MessageKey::Copy));
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);

  // Connected only once every widget and days_ entry exists, so applyGuard never meets a null box;
  // the setCurrentIndex calls above came first and so trigger nothing, hence the explicit call
  // below.
  for (QComboBox* list : {sourceSchedule_, sourceDay_, destinationSchedule_}) {
    connect(list, &QComboBox::currentIndexChanged, this, &CopyDayDialog::applyGuard);
  }
  applyGuard();
}

int32_t CopyDayDialog::sourceScheduleId() const {
  return scheduleIdOf(sourceSchedule_);
}

int32_t CopyDayDialog::destinationScheduleId() const {
  return scheduleIdOf(destinationSchedule_);
}

int32_t CopyDayDialog::sourceDay() const {
  return sourceDay_->currentIndex();
}

std::vector<int32_t> CopyDayDialog::destinationDays() const {
  std::vector<int32_t> days;
  // Scanning 0 to 6 keeps the result ascending; disallowed boxes were unchecked and never appear.
  for (int32_t day = 0; day < 7; ++day) {
    if (days_[static_cast<size_t>(day)]->isChecked()) days.push_back(day);
  }
  return days;
}

void CopyDayDialog::applyGuard() {
  const int32_t sourceId = sourceScheduleId();
  const int32_t destinationId = destinationScheduleId();
  const int32_t from = sourceDay();
  for (int32_t day = 0; day < 7; ++day) {
    QCheckBox* box = days_[static_cast<size_t>(day)];
    const bool allowed = DayCopyAllowed(sourceId, from, destinationId, day);
    // A box allowed again is re-enabled but stays unchecked.
    if (!allowed) box->setChecked(false);
    box->setEnabled(allowed);
  }
}

}  // namespace tk
