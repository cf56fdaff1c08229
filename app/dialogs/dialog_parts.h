// Pieces that every editing dialog builds the same way: catalog texts as Qt strings, labels with
// a style role, the Cancel / confirm button row, form rows whose fields a screen reader names
// after their label, and the schedule lists of the copy commands.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "catalog/catalog.h"
#include "model/model.h"

class QBoxLayout;
class QComboBox;
class QDialog;
class QFormLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tk {

// The catalog text of `key` in the current language.
QString catalogQText(MessageKey key);

// What a screen reader should speak for a field labelled `label`: the label without its
// mnemonic marks and without the trailing colon (French labels put a blank before it).
QString spokenName(const QString& label);

// `text` as a description field stores it: without white space at either end, without halves
// of surrogate pairs (which a line edit's length limit can leave behind and config.json could
// not hold), and at most `length` UTF-16 units long, never cutting a pair in two.
QString storedDescription(const QString& text, int length);

// A label carrying the style-sheet role ("title", "dim").
QLabel* makeRoleLabel(const QString& text, const char* role, QWidget* parent);

// Adds a form row labelled `label` and names `field` after it.
void addNamedRow(QFormLayout* form, const QString& label, QWidget* field);

// Titles `dialog` (window and heading label), makes it modal with `minimumWidth`, and returns
// its outer column (margins 24, the given spacing) holding the heading.
QVBoxLayout* setUpDialog(QDialog* dialog, const QString& title, int minimumWidth, int spacing);

// Appends the button row (stretch, Cancel, confirm) to `layout`. Cancel rejects `dialog`; the
// confirm button is the primary, default button, and the caller connects what it does. The
// buttons are named "Cancel" and "Confirm".
QPushButton* addButtonRow(QDialog* dialog, QBoxLayout* layout, const QString& confirmText);

// One entry per schedule, in list order, carrying the schedule's id.
void fillScheduleList(QComboBox* list, const std::vector<Schedule>& schedules);

// The id carried by the list's current entry; 0 while the list has none.
int32_t scheduleIdOf(const QComboBox* list);

}  // namespace tk
