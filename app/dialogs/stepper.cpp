#include "app/dialogs/stepper.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

namespace tk {
namespace {

constexpr char kStepButtonSheet[] =
    "QPushButton { color: #e4e4ef; background-color: #2d2d44; border: 1px solid #3b3b54; "
    "border-radius: 6px; font-size: 16pt; font-weight: bold; padding: 0; } "
    "QPushButton:hover { background-color: #3b3b54; } "
    "QPushButton:pressed { background-color: #7c3aed; }";

// The application sheet sets every widget's font size, which wins over setFont; the size and
// weight go into the spin box's own sheet, which wins over the application's.
constexpr char kSpinSheet[] = "padding: 4px 0; font-size: 22pt; font-weight: bold;";

QPushButton* MakeStepButton(const QString& text, const QString& name, const QString& spokenName,
                            QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAccessibleName(spokenName);
  button->setFixedSize(34, 26);
  // The spin box keeps the focus, so typing and the arrow keys go on working after a click.
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QString::fromLatin1(kStepButtonSheet));
  return button;
}

}  // namespace

QWidget* makeStepper(QSpinBox* spin, QWidget* parent) {
  auto* stepper = new QWidget(parent);

  spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
  spin->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  spin->setFixedWidth(72);
  QFont font = spin->font();
  font.setPointSize(22);
  font.setBold(true);
  spin->setFont(font);
  spin->setStyleSheet(QString::fromLatin1(kSpinSheet));

  QString value = spin->accessibleName();
  if (value.isEmpty()) value = QStringLiteral("value");
  QPushButton* down = MakeStepButton(QStringLiteral("-"), QStringLiteral("StepDown"),
                                     QStringLiteral("Decrease ") + value, stepper);
  QPushButton* up = MakeStepButton(QStringLiteral("+"), QStringLiteral("StepUp"),
                                   QStringLiteral("Increase ") + value, stepper);
  QObject::connect(down, &QPushButton::clicked, spin, &QSpinBox::stepDown);
  QObject::connect(up, &QPushButton::clicked, spin, &QSpinBox::stepUp);

  auto* column = new QVBoxLayout(stepper);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(spin, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  buttons->addStretch();
  buttons->addWidget(down);
  buttons->addWidget(up);
  buttons->addStretch();
  column->addLayout(buttons);
  return stepper;
}

}  // namespace tk
