#include "app/dialogs/schedule_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_parts.h"
#include "app/qt_text.h"

namespace tk {
namespace {

constexpr int kDescriptionLength = 50;

// A stored date counts only when all its parts are set; dates that were never chosen (all 0)
// and impossible ones start from `fallback` instead.
QDate ShownDate(const Date& date, const QDate& fallback) {
  if (date.year < 1 || date.month < 1 || date.day < 1) return fallback;
  const QDate shown(date.year, date.month, date.day);
  return shown.isValid() ? shown : fallback;
}

Date StoredDate(const QDate& date) {
  return Date{date.year(), date.month(), date.day()};
}

QDateEdit* MakeDateEdit(const QString& name, const QDate& date, QWidget* parent) {
  auto* edit = new QDateEdit(parent);
  edit->setObjectName(name);
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  edit->setCalendarPopup(true);
  edit->setDate(date);
  return edit;
}

}  // namespace

ScheduleDialog::ScheduleDialog(const Schedule& schedule, bool isNew, QWidget* parent, QDate today)
    : QDialog(parent), schedule_(schedule), isNew_(isNew) {
  const QString title = catalogQText(isNew_ ? MessageKey::AddSchedule : MessageKey::EditSchedule);
  QVBoxLayout* outer = setUpDialog(this, title, 440, 16);

  auto* form = new QFormLayout;
  form->setSpacing(12);
  form->setLabelAlignment(Qt::AlignLeft);
  outer->addLayout(form);

  id_ = new QLineEdit(QString::number(schedule_.id), this);
  id_->setObjectName(QStringLiteral("Id"));
  id_->setReadOnly(true);
  id_->setStyleSheet(QStringLiteral("background-color: #2d2d44; color: #a0a0b8;"));
  addNamedRow(form, catalogQText(MessageKey::IdLabel), id_);

  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("Description"));
  description_->setMaxLength(kDescriptionLength);
  QString description = toQString(schedule_.description);
  if (schedule_.id == kDefaultScheduleId && description.isEmpty()) {
    description = catalogQText(MessageKey::DefaultSchedule);
  }
  description_->setText(description);
  addNamedRow(form, catalogQText(MessageKey::DescriptionLabel), description_);

  // Positions 0, 1, 2 are the status values. An unknown stored status shows as Active and is
  // saved as such once confirmed.
  status_ = new QComboBox(this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->addItem(catalogQText(MessageKey::StatusActive));
  status_->addItem(catalogQText(MessageKey::StatusInactive));
  status_->addItem(catalogQText(MessageKey::StatusPeriod));
  if (schedule_.status >= 0 && schedule_.status < status_->count()) {
    status_->setCurrentIndex(schedule_.status);
  }
  addNamedRow(form, catalogQText(MessageKey::StatusLabel), status_);

  periodGroup_ = new QGroupBox(catalogQText(MessageKey::StatusPeriod), this);
  periodGroup_->setObjectName(QStringLiteral("PeriodGroup"));
  auto* periodForm = new QFormLayout(periodGroup_);
  periodForm->setSpacing(10);
  startDate_ = MakeDateEdit(QStringLiteral("StartDate"), ShownDate(schedule_.startDate, today),
                            periodGroup_);
  addNamedRow(periodForm, catalogQText(MessageKey::StartDateLabel), startDate_);
  endDate_ = MakeDateEdit(QStringLiteral("EndDate"),
                          ShownDate(schedule_.endDate, today.addDays(30)), periodGroup_);
  addNamedRow(periodForm, catalogQText(MessageKey::EndDateLabel), endDate_);
  QLabel* note = makeRoleLabel(catalogQText(MessageKey::PeriodOnlyNote), "dim", periodGroup_);
  note->setWordWrap(true);
  periodForm->addRow(note);
  outer->addWidget(periodGroup_);

  QPushButton* confirm =
      addButtonRow(this, outer, catalogQText(isNew_ ? MessageKey::Add : MessageKey::Save));
  connect(confirm, &QPushButton::clicked, this, &ScheduleDialog::onAccept);
  connect(status_, &QComboBox::currentIndexChanged, this, &ScheduleDialog::onStatusChanged);
  onStatusChanged(status_->currentIndex());
  // The id cannot change: the operator starts on the first field that can.
  description_->setFocus();
}

void ScheduleDialog::onStatusChanged(int index) {
  periodGroup_->setVisible(index == Period);
  // The layout learns of the hidden group only when it is next laid out; without that the
  // dialog would keep the size (and the minimum) it had with the dates.
  layout()->activate();
  adjustSize();
}

void ScheduleDialog::onAccept() {
  const QString description = storedDescription(description_->text(), kDescriptionLength);
  if (description.isEmpty()) {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Please enter a description."));
    description_->setFocus();
    return;
  }
  if (status_->currentIndex() == Period && startDate_->date() > endDate_->date()) {
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("Start date must be before or equal to end date."));
    startDate_->setFocus();
    return;
  }
  schedule_.description = toU16(description);
  schedule_.status = status_->currentIndex();
  // Kept whatever the status, so that switching back to Period later finds the same range.
  schedule_.startDate = StoredDate(startDate_->date());
  schedule_.endDate = StoredDate(endDate_->date());
  accept();
}

}  // namespace tk
