/*
 * Builds the shared pieces of every page: labels tagged with a "role" property, the header row, a
 * page's margin-free vertical layout, and the key reading that each page's table filter relies on.
 * CatalogText turns a catalog entry into a QString, and InParentheses wraps that text in brackets.
 */
#include "app/pages/page_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/qt_text.h"

namespace tk {

QLabel* MakeRoleLabel(const char* role, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setProperty("role", QString::fromLatin1(role));
  return label;
}

QHBoxLayout* AddHeaderRow(QVBoxLayout* page, QLabel* title, QLabel* subtitle) {
  auto* row = new QHBoxLayout();
  row->addWidget(title);
  row->addWidget(subtitle);
  row->addStretch();
  page->addLayout(row);
  return row;
}

QVBoxLayout* MakePageLayout(QWidget* page, int spacing) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

TableKey TableKeyOf(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return TableKey::None;
  const auto* key = static_cast<const QKeyEvent*>(event);
  // Only a bare key or a keypad key counts, so Shift+Delete or Ctrl+Enter passes on to the table
  // untouched.
  if (key->modifiers() != Qt::NoModifier && key->modifiers() != Qt::KeypadModifier) {
    return TableKey::None;
  }
  if (key->key() == Qt::Key_Delete) return TableKey::Delete;
  // Key_Return is the main keyboard's key and Key_Enter the keypad's; either one opens.
  if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return TableKey::Open;
  return TableKey::None;
}

QString InParentheses(MessageKey key) {
  return QStringLiteral("(") + CatalogText(key) + QStringLiteral(")");
}

QString CatalogText(MessageKey key) {
  return toQString(catalogText(key));
}

}  // namespace tk
