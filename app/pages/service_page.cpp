/*
 * Builds the Service page and keeps it in step with the last service state it was given. showState
 * picks each status line's text and colour and which buttons show. retranslate re-runs it with the
 * stored state, so the lines follow a language change. Buttons only report a verb through
 * controlRequested, and setBusy disables them.
 */
#include "app/pages/service_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/page_support.h"

namespace tk {
namespace {

// Colours for the status bullets; kGrey marks the running line when nothing is installed.
constexpr char kGreen[] = "#22c55e";
constexpr char kRed[] = "#ef4444";
constexpr char kGrey[] = "#a0a0b8";

// The object name set here becomes the ID selector that Show writes into the label's sheet, so
// each status line needs a name of its own.
QLabel* StatusLine(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setPointSize(12);
  font.setBold(true);
  label->setFont(font);
  return label;
}

void Show(QLabel* label, MessageKey key, const char* colour) {
  label->setText(QStringLiteral("\u25CF  ") + CatalogText(key));
  // The bullet is colour for the eye; a screen reader speaks the state alone.
  label->setAccessibleName(CatalogText(key));
  // Each call replaces the label's whole sheet: Show(installed_, InstalledNo, kRed) leaves
  // "#SvcInstalled { color: #ef4444; }" and the InstalledNo text behind a bullet.
  label->setStyleSheet(
      QStringLiteral("#%1 { color: %2; }").arg(label->objectName(), QString::fromLatin1(colour)));
}

}  // namespace

ServicePage::ServicePage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 16);
  title_ = MakeRoleLabel("title", this);
  subtitle_ = MakeRoleLabel("subtitle", this);
  subtitle_->setWordWrap(true);
  layout->addWidget(title_);
  layout->addWidget(subtitle_);

  status_ = new QGroupBox(this);
  auto* lines = new QVBoxLayout(status_);
  lines->setSpacing(10);
  installed_ = StatusLine("SvcInstalled", status_);
  running_ = StatusLine("SvcRunning", status_);
  lines->addWidget(installed_);
  lines->addWidget(running_);
  layout->addWidget(status_);

  auto* buttons = new QHBoxLayout();
  const auto button = [&](const char* name, const char* verb, bool primary) {
    auto* b = new QPushButton(this);
    b->setObjectName(QString::fromLatin1(name));
    // The role property selects the accent-coloured QPushButton[role="primary"] rule of the
    // application sheet.
    if (primary) b->setProperty("role", QStringLiteral("primary"));
    connect(b, &QPushButton::clicked, this,
            [this, verb] { emit controlRequested(QString::fromLatin1(verb)); });
    buttons->addWidget(b);
    return b;
  };
  install_ = button("SvcInstall", "install", true);
  start_ = button("SvcStart", "start", true);
  stop_ = button("SvcStop", "stop", false);
  uninstall_ = button("SvcUninstall", "uninstall", false);
  buttons->addStretch();
  layout->addLayout(buttons);

  note_ = MakeRoleLabel("dim", this);
  note_->setWordWrap(true);
  layout->addWidget(note_);
  layout->addStretch(1);
  // Nothing is known before the first answer: no lines, no buttons.
  for (QPushButton* b : {install_, start_, stop_, uninstall_}) b->hide();
}

void ServicePage::retranslate() {
  title_->setText(CatalogText(MessageKey::WindowsService));
  subtitle_->setText(CatalogText(MessageKey::ServiceSubtitle));
  status_->setTitle(CatalogText(MessageKey::ServiceStatus));
  install_->setText(CatalogText(MessageKey::ServiceInstall));
  start_->setText(CatalogText(MessageKey::ServiceStart));
  stop_->setText(CatalogText(MessageKey::ServiceStop));
  uninstall_->setText(CatalogText(MessageKey::ServiceUninstall));
  note_->setText(CatalogText(MessageKey::ServiceAdminNote));
  // Before the first showState the status lines have no text and stay empty; afterwards the stored
  // state is shown again in the new language.
  if (hasState_) showState(state_);
}

void ServicePage::showState(ServiceState state) {
  hasState_ = true;
  state_ = state;
  const bool installed = IsInstalled(state);
  const bool running = IsRunning(state);
  if (!installed) {
    Show(installed_, MessageKey::InstalledNo, kRed);
    Show(running_, MessageKey::RunningNone, kGrey);
  } else {
    Show(installed_, MessageKey::InstalledYes, kGreen);
    if (running) {
      Show(running_, MessageKey::RunningYes, kGreen);
    } else {
      Show(running_, MessageKey::RunningNo, kRed);
    }
  }
  // Not installed shows Install only; installed and stopped shows Start and Uninstall; running
  // shows Stop, plus Uninstall when installed.
  install_->setVisible(!installed);
  start_->setVisible(installed && !running);
  stop_->setVisible(running);
  uninstall_->setVisible(installed);
}

void ServicePage::setBusy(bool busy) {
  // Only enablement changes here; which buttons show is left to showState, so the two can be
  // called in either order.
  for (QPushButton* b : {install_, start_, stop_, uninstall_}) b->setEnabled(!busy);
}

}  // namespace tk
