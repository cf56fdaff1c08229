/*
 * Builds the dialog that picks which schedule's events replace which, and returns the two chosen
 * ids. Source starts on the current schedule, destination on a different one where possible.
 */
#include "app/dialogs/copy_schedule_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_parts.h"

namespace tk {

CopyScheduleDialog::CopyScheduleDialog(const std::vector<Schedule>& schedules,
                                       int32_t currentScheduleId, QWidget* parent)
    : QDialog(parent) {
  const QString title = catalogQText(MessageKey::CopySchedule);
  QVBoxLayout* outer = setUpDialog(this, title, 440, 14);

  auto* form = new QFormLayout;
  outer->addLayout(form);
  source_ = new QComboBox(this);
  source_->setObjectName(QStringLiteral("SourceSchedule"));
  fillScheduleList(source_, schedules);
  // On -1 (id not listed) the source keeps the entry it had after filling.
  const int current = source_->findData(QVariant(currentScheduleId));
  if (current >= 0) source_->setCurrentIndex(current);
  addNamedRow(form, catalogQText(MessageKey::CopyFrom), source_);

  destination_ = new QComboBox(this);
  destination_->setObjectName(QStringLiteral("DestinationSchedule"));
  fillScheduleList(destination_, schedules);
  // Uses schedule position i as the list position, relying on one entry per schedule in order: ids
  // {3, 5} with current 3 select position 1. With no other id, nothing is selected and both may
  // match.
  for (size_t i = 0; i < schedules.size(); ++i) {
    if (schedules[i].id != currentScheduleId) {
      destination_->setCurrentIndex(static_cast<int>(i));
      break;
    }
  }
  addNamedRow(form, catalogQText(MessageKey::CopyTo), destination_);

  QLabel* note = makeRoleLabel(catalogQText(MessageKey::CopyScheduleReplaceNote), "dim", this);
  note->setWordWrap(true);
  outer->addWidget(note);

  QPushButton* confirm = addButtonRow(this, outer, catalogQText(MessageKey::Copy));
  connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
}

int32_t CopyScheduleDialog::sourceScheduleId() const {
  return scheduleIdOf(source_);
}

int32_t CopyScheduleDialog::destinationScheduleId() const {
  return scheduleIdOf(destination_);
}

}  // namespace tk
