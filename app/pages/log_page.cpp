#include "app/pages/log_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include "app/pages/page_support.h"

namespace tk {
namespace {

QPushButton* SmallButton(const char* name, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 14px; min-height: 0; }"));
  button->setFixedHeight(24);
  return button;
}

}  // namespace

LogPage::LogPage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 12);
  title_ = MakeRoleLabel("title", this);
  note_ = MakeRoleLabel("dim", this);
  // Beside the buttons a long language's note takes two lines rather than pushing the title
  // under them.
  note_->setWordWrap(true);
  QHBoxLayout* header = AddHeaderRow(layout, title_, note_);
  header->setStretchFactor(note_, 1);
  copy_ = SmallButton("CopyLog", this);
  save_ = SmallButton("SaveLog", this);
  clear_ = SmallButton("ClearLog", this);
  header->addWidget(copy_);
  header->addWidget(save_);
  header->addWidget(clear_);
  connect(copy_, &QPushButton::clicked, this, &LogPage::copyRequested);
  connect(save_, &QPushButton::clicked, this, &LogPage::saveRequested);
  // Clearing asks nothing and saves nothing: the page does it alone.
  connect(clear_, &QPushButton::clicked, this, &LogPage::clear);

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
  copy_->setText(CatalogText(MessageKey::Copy));
  save_->setText(CatalogText(MessageKey::Save));
  clear_->setText(CatalogText(MessageKey::Clear));
}

void LogPage::appendLine(const QString& message) {
  appendLine(QString(), message);
}

void LogPage::appendLine(const QString& time, const QString& message) {
  const QString shown =
      time.isEmpty() ? QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) : time;
  view_->appendPlainText(QStringLiteral("[") + shown + QStringLiteral("]  ") + message);
}

QString LogPage::text() const {
  return view_->toPlainText();
}

void LogPage::clear() {
  view_->clear();
}

}  // namespace tk
