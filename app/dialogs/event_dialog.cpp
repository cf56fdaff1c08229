/*
 * Builds a modal form over a copy of one bell event. The constructor loads the copy into widgets:
 * three stepper spins for the time, a line edit for the description, a device combo, and spins for
 * duration and bell number. onAccept runs on the confirm button; it checks the device choice
 * against the borrowed device list and then writes every widget back into the copy before
 * accepting.
 */
#include "app/dialogs/event_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/dialog_parts.h"
#include "app/dialogs/stepper.h"
#include "app/qt_text.h"

namespace tk {
namespace {

// Both the line edit's limit and storedDescription use this length, so a loaded description is cut
// exactly as a saved one would be.
constexpr int kDescriptionLength = 50;

// The three time spins share one form row, so each gets its own accessible name, with the row
// label as its description. makeStepper names its buttons after that name, which is why the name
// is set first.
QSpinBox* MakeTimeSpin(int maximum, int value, const QString& name, const QString& rowLabel,
                       QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(0, maximum);
  spin->setValue(value);
  spin->setAccessibleName(name);
  spin->setAccessibleDescription(rowLabel);
  return spin;
}

QLabel* MakeColon(QWidget* parent) {
  auto* colon = new QLabel(QStringLiteral(":"), parent);
  // In the label's own sheet: the application sheet's font size would win over setFont.
  colon->setStyleSheet(QStringLiteral("font-size: 40pt; font-weight: bold;"));
  colon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return colon;
}

}  // namespace

EventDialog::EventDialog(const BellEvent& event, int index, const std::vector<Device>* devices,
                         QWidget* parent)
    : QDialog(parent), event_(event), index_(index), devices_(devices) {
  const QString title = catalogQText(MessageKey::BellEventTitle);
  QVBoxLayout* outer = setUpDialog(this, title, 420, 16);

  auto* form = new QFormLayout;
  form->setSpacing(12);
  outer->addLayout(form);

  // No addNamedRow here: the row holds several fields, each named in buildTimeRow.
  form->addRow(catalogQText(MessageKey::Time) + QStringLiteral(" (HH:MM:SS):"), buildTimeRow());

  description_ = new QLineEdit(this);
  description_->setObjectName(QStringLiteral("Description"));
  description_->setMaxLength(kDescriptionLength);
  // Cleaned as onAccept cleans it, so a stored text with unpaired surrogates or over 50 units
  // opens as it would be saved.
  description_->setText(storedDescription(toQString(event_.description), kDescriptionLength));
  description_->setPlaceholderText(catalogQText(MessageKey::DescriptionPlaceholder));
  addNamedRow(form, catalogQText(MessageKey::Description) + QStringLiteral(":"), description_);

  // The entries carry no data: a device is identified by its position in the list.
  device_ = new QComboBox(this);
  device_->setObjectName(QStringLiteral("Device"));
  // With no device matching the event's deviceId, as for a new event, the first device stays
  // selected; with duplicate ids the last match wins.
  int selected = 0;
  if (devices_ != nullptr) {
    for (size_t i = 0; i < devices_->size(); ++i) {
      const Device& device = (*devices_)[i];
      device_->addItem(toQString(device.id) + QStringLiteral(" - ") +
                       toQString(device.description));
      if (device.id == event_.deviceId) selected = static_cast<int>(i);
    }
  }
  // An empty combo keeps index -1, and onAccept then refuses to confirm.
  if (device_->count() > 0) device_->setCurrentIndex(selected);
  addNamedRow(form, catalogQText(MessageKey::DeviceLabel) + QStringLiteral(":"), device_);

  duration_ = new QSpinBox(this);
  duration_->setObjectName(QStringLiteral("Duration"));
  duration_->setRange(1, 3600);
  duration_->setSuffix(QStringLiteral(" s"));
  // QSpinBox clamps the value into 1..3600 seconds.
  duration_->setValue(DurationSeconds(event_));
  addNamedRow(form, catalogQText(MessageKey::Duration) + QStringLiteral(":"), duration_);

  bellNumber_ = new QSpinBox(this);
  bellNumber_->setObjectName(QStringLiteral("BellNumber"));
  bellNumber_->setRange(1, 99);
  // A stored bell number below 1 shows as 1; the spin clamps anything above 99 to 99.
  bellNumber_->setValue(std::max(1, event_.bellNumber));
  addNamedRow(form, catalogQText(MessageKey::BellNumberLabel), bellNumber_);

  QPushButton* confirm =
      addButtonRow(this, outer, catalogQText(index_ < 0 ? MessageKey::Add : MessageKey::Save));
  connect(confirm, &QPushButton::clicked, this, &EventDialog::onAccept);

  // hour_ exists only because buildTimeRow ran inside the first addRow call.
  hour_->setFocus();
}

QWidget* EventDialog::buildTimeRow() {
  // spokenName strips mnemonic marks and any trailing colon, leaving the label with its format
  // hint.
  const QString rowLabel =
      spokenName(catalogQText(MessageKey::Time) + QStringLiteral(" (HH:MM:SS)"));
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  // Stored times outside 0..23 or 0..59 are clamped by the spins.
  hour_ = MakeTimeSpin(23, event_.hour, QStringLiteral("Hour"), rowLabel, row);
  minute_ = MakeTimeSpin(59, event_.minute, QStringLiteral("Minute"), rowLabel, row);
  second_ = MakeTimeSpin(59, event_.second, QStringLiteral("Second"), rowLabel, row);
  layout->addWidget(makeStepper(hour_, row));
  // Colons sit between the steppers, aligned to the top next to the spin boxes.
  layout->addWidget(MakeColon(row), 0, Qt::AlignHCenter | Qt::AlignTop);
  layout->addWidget(makeStepper(minute_, row));
  layout->addWidget(MakeColon(row), 0, Qt::AlignHCenter | Qt::AlignTop);
  layout->addWidget(makeStepper(second_, row));
  layout->addStretch();
  return row;
}

void EventDialog::onAccept() {
  if (devices_ == nullptr || devices_->empty()) {
    QMessageBox::warning(this, QStringLiteral("Validation"),
                         QStringLiteral("You must add at least one device before creating an "
                                        "event."));
    return;
  }
  // The combo position indexes devices_ directly. The vector is held only by pointer, so its size
  // is checked again rather than trusting the combo's count.
  const int position = device_->currentIndex();
  if (position < 0 || static_cast<size_t>(position) >= devices_->size()) {
    QMessageBox::warning(this, QStringLiteral("Validation"),
                         QStringLiteral("Please select a device."));
    return;
  }
  event_.hour = hour_->value();
  event_.minute = minute_->value();
  event_.second = second_->value();
  // Cleaned again because the edit's length limit can leave a surrogate half at the end.
  event_.description = toU16(storedDescription(description_->text(), kDescriptionLength));
  event_.deviceId = (*devices_)[static_cast<size_t>(position)].id;
  // The spin counts seconds and the event stores milliseconds: 5 s becomes 5000.
  event_.durationMs = duration_->value() * 1000;
  event_.bellNumber = bellNumber_->value();
  // Confirming an event is asking for it to ring.
  event_.enabled = true;
  accept();
}

}  // namespace tk
