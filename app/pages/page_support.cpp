#include "app/pages/page_support.h"

#include <QHBoxLayout>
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

QString InParentheses(MessageKey key) {
  return QStringLiteral("(") + CatalogText(key) + QStringLiteral(")");
}

QString CatalogText(MessageKey key) {
  return toQString(catalogText(key));
}

}  // namespace tk
