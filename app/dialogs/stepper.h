// The stepper: a large spin box with "-" and "+" buttons under it, for the numbers of the event
// and device dialogs (hour, minute, second, relay number, duration).
#pragma once

class QSpinBox;
class QWidget;

namespace tk {

// Shows `spin` as a stepper and returns the widget that holds it (the spin box moves into it).
// The spin box keeps its range, value and keyboard focus; callers read the value from it. Set the
// spin box's accessible name first: the buttons are named after it ("Decrease Hour",
// "Increase Hour"). The buttons are named "StepDown" and "StepUp".
QWidget* makeStepper(QSpinBox* spin, QWidget* parent = nullptr);

}  // namespace tk
