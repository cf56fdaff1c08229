/*
 * Builds the pieces every editing dialog shares. setUpDialog makes the modal window and its outer
 * column with the heading. addNamedRow puts labelled fields into a form, and addButtonRow closes
 * the column with Cancel and a confirm button whose click the caller connects. Description text
 * goes through storedDescription, and schedule lists carry each schedule's id as item data that
 * scheduleIdOf reads back.
 */
#include "app/dialogs/dialog_parts.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt_text.h"
#include "model/schedule_view.h"

namespace tk {

QString catalogQText(MessageKey key) {
  return toQString(catalogText(key));
}

QString spokenName(const QString& label) {
  QString name = label;
  name.remove(u'&');
  name = name.trimmed();
  // Trimmed before the colon test and again after it, so a label such as "Heure :" becomes
  // "Heure".
  if (name.endsWith(u':')) name.chop(1);
  return name.trimmed();
}

QString storedDescription(const QString& text, int length) {
  const QString trimmed = text.trimmed();
  QString whole;
  whole.reserve(trimmed.size());
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar unit = trimmed.at(i);
    // A pair is kept only when a high surrogate is directly followed by a low one, and the index
    // then skips the low half; any other surrogate unit is dropped.
    if (unit.isHighSurrogate() && i + 1 < trimmed.size() && trimmed.at(i + 1).isLowSurrogate()) {
      whole += unit;
      whole += trimmed.at(++i);
    } else if (!unit.isSurrogate()) {
      whole += unit;
    }
  }
  if (whole.size() > length) {
    qsizetype end = length;
    // After the loop every surrogate is paired, so only a high surrogate at the cut can split a
    // pair: with length 50 and a pair at units 49 and 50, 49 units remain.
    if (whole.at(end - 1).isHighSurrogate()) --end;
    whole.truncate(end);
  }
  return whole;
}

QLabel* makeRoleLabel(const QString& text, const char* role, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // The role is a dynamic property, which style-sheet selectors such as [role="title"] can match.
  label->setProperty("role", QString::fromLatin1(role));
  return label;
}

void addNamedRow(QFormLayout* form, const QString& label, QWidget* field) {
  field->setAccessibleName(spokenName(label));
  form->addRow(label, field);
}

QVBoxLayout* setUpDialog(QDialog* dialog, const QString& title, int minimumWidth, int spacing) {
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(minimumWidth);
  dialog->setModal(true);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(spacing);
  outer->addWidget(makeRoleLabel(title, "title", dialog));
  return outer;
}

QPushButton* addButtonRow(QDialog* dialog, QBoxLayout* layout, const QString& confirmText) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* cancel = new QPushButton(catalogQText(MessageKey::Cancel), dialog);
  cancel->setObjectName(QStringLiteral("Cancel"));
  // Only Cancel is wired here; confirm closes nothing until the caller's slot calls accept().
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  row->addWidget(cancel);
  auto* confirm = new QPushButton(confirmText, dialog);
  confirm->setObjectName(QStringLiteral("Confirm"));
  confirm->setProperty("role", QStringLiteral("primary"));
  // As the dialog's default button, confirm is pressed by Enter in a field.
  confirm->setDefault(true);
  row->addWidget(confirm);
  layout->addLayout(row);
  return confirm;
}

void fillScheduleList(QComboBox* list, const std::vector<Schedule>& schedules) {
  // Read once, so every entry of this fill uses the same language.
  const int32_t language = currentLanguage();
  for (const Schedule& schedule : schedules) {
    list->addItem(toQString(ScheduleEntryText(schedule, language)), QVariant(schedule.id));
  }
}

int32_t scheduleIdOf(const QComboBox* list) {
  const QVariant data = list->currentData();
  // An entry's id comes back from the QVariant stored by fillScheduleList.
  return data.isValid() ? data.toInt() : 0;
}

}  // namespace tk
