// Pieces every page is built from: labels that the style sheet dresses by their role, the header
// row, and a page's own vertical layout.
#pragma once

#include <QString>

#include "catalog/catalog.h"

class QEvent;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tk {

// A label with the dynamic property "role" ("title", "subtitle", "dim", ...).
QLabel* MakeRoleLabel(const char* role, QWidget* parent);

// A page's header row: the title, its subtitle beside it, and room to the right.
QHBoxLayout* AddHeaderRow(QVBoxLayout* page, QLabel* title, QLabel* subtitle);

// The vertical layout of a page (no margins; the window frames the pages).
QVBoxLayout* MakePageLayout(QWidget* page, int spacing);

// What a key pressed on a page's table asks for: Enter opens the selected row, Delete removes the
// selection (through the same commands as the buttons, so the same questions are asked).
enum class TableKey { None, Open, Delete };
TableKey TableKeyOf(const QEvent* event);

// "(" + the catalog text + ")".
QString InParentheses(MessageKey key);

// The catalog text in the current language.
QString CatalogText(MessageKey key);

}  // namespace tk
