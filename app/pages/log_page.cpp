#include "app/pages/log_page.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include "app/pages/page_support.h"

namespace tk {

LogPage::LogPage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 12);
  title_ = MakeRoleLabel("title", this);
  note_ = MakeRoleLabel("dim", this);
  AddHeaderRow(layout, title_, note_);
  // Lines arrive from the first moment of the window's construction, so the view exists before
  // the engine starts.
  view_ = new QPlainTextEdit(this);
  view_->setObjectName(QStringLiteral("LogView"));
  view_->setReadOnly(true);
  layout->addWidget(view_, 1);
}

void LogPage::retranslate() {
  title_->setText(CatalogText(MessageKey::ActivityLog));
  note_->setText(InParentheses(MessageKey::LogSubtitle));
  view_->setAccessibleName(title_->text());
}

void LogPage::appendLine(const QString& message) {
  view_->appendPlainText(QStringLiteral("[") +
                         QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                         QStringLiteral("]  ") + message);
}

}  // namespace tk
