// The four pages of the main window: their frames (title and subtitle) and the operations the
// shell calls on them. What each page holds beyond its header arrives with the page itself.
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>
#include <utility>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "catalog/catalog.h"

namespace tk {
namespace {

QLabel* MakeRoleLabel(const char* role, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setProperty("role", QString::fromLatin1(role));
  return label;
}

// A page's header row: the title, its subtitle beside it, and room to the right.
QHBoxLayout* AddHeaderRow(QVBoxLayout* page, QLabel* title, QLabel* subtitle) {
  auto* row = new QHBoxLayout();
  row->addWidget(title);
  row->addWidget(subtitle);
  row->addStretch();
  page->addLayout(row);
  return row;
}

// An empty page of the stack with its vertical layout.
std::pair<QWidget*, QVBoxLayout*> NewPage(QWidget* stack, int spacing) {
  auto* page = new QWidget(stack);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return {page, layout};
}

QString InParentheses(MessageKey key) {
  return QStringLiteral("(") + toQString(catalogText(key)) + QStringLiteral(")");
}

}  // namespace

QWidget* TollkeeperQt::buildSchedulePage() {
  auto [page, layout] = NewPage(stack_, 14);
  scheduleTitle_ = MakeRoleLabel("title", page);
  scheduleSubtitle_ = MakeRoleLabel("subtitle", page);
  AddHeaderRow(layout, scheduleTitle_, scheduleSubtitle_);
  layout->addStretch(1);
  return page;
}

QWidget* TollkeeperQt::buildDevicesPage() {
  auto [page, layout] = NewPage(stack_, 14);
  devicesTitle_ = MakeRoleLabel("title", page);
  devicesSubtitle_ = MakeRoleLabel("subtitle", page);
  AddHeaderRow(layout, devicesTitle_, devicesSubtitle_);
  layout->addStretch(1);
  return page;
}

QWidget* TollkeeperQt::buildLogPage() {
  auto [page, layout] = NewPage(stack_, 12);
  logTitle_ = MakeRoleLabel("title", page);
  logNote_ = MakeRoleLabel("dim", page);
  AddHeaderRow(layout, logTitle_, logNote_);
  // Lines arrive from the first moment of construction, so the view exists before the engine.
  logView_ = new QPlainTextEdit(page);
  logView_->setObjectName(QStringLiteral("LogView"));
  logView_->setReadOnly(true);
  layout->addWidget(logView_, 1);
  return page;
}

QWidget* TollkeeperQt::buildServicePage() {
  auto [page, layout] = NewPage(stack_, 16);
  serviceTitle_ = MakeRoleLabel("title", page);
  serviceSubtitle_ = MakeRoleLabel("subtitle", page);
  serviceSubtitle_->setWordWrap(true);
  layout->addWidget(serviceTitle_);
  layout->addWidget(serviceSubtitle_);
  layout->addStretch(1);
  return page;
}

void TollkeeperQt::retranslatePages() {
  scheduleTitle_->setText(toQString(catalogText(MessageKey::ScheduleTitle)));
  scheduleSubtitle_->setText(InParentheses(MessageKey::ScheduleSubtitle));
  refreshScheduleState();

  devicesTitle_->setText(toQString(catalogText(MessageKey::DevicesTitle)));
  devicesSubtitle_->setText(InParentheses(MessageKey::DevicesSubtitle));

  logTitle_->setText(toQString(catalogText(MessageKey::ActivityLog)));
  logNote_->setText(InParentheses(MessageKey::LogSubtitle));

  serviceTitle_->setText(toQString(catalogText(MessageKey::WindowsService)));
  serviceSubtitle_->setText(toQString(catalogText(MessageKey::ServiceSubtitle)));
  if (hasServiceState_) updateServiceNavWarning(!IsRunning(serviceState_));
  refreshServiceStatus();

  refreshDeviceTable();
  refreshNextBell();
}

void TollkeeperQt::appendLogLine(const QString& message) {
  logView_->appendPlainText(QStringLiteral("[") +
                            QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                            QStringLiteral("]  ") + message);
}

// The Schedule and Devices pages fill these in; the shell already calls them at the right
// moments (after loading, on a language switch, every second for the next-bell card).
void TollkeeperQt::refreshSchedulePicker() {}
void TollkeeperQt::refreshScheduleState() {}
void TollkeeperQt::refreshDayTable(int /*day*/) {}
void TollkeeperQt::refreshNextBell() {}
void TollkeeperQt::refreshDeviceTable() {}

}  // namespace tk
