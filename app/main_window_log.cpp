// The window's commands on the Activity log (copying it to the clipboard, saving it to a file the
// operator picks: UTF-8 with a byte-order mark, line feeds as shown) and on the service.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <string>

#include "app/main_window.h"
#include "app/pages/log_page.h"
#include "app/pages/page_support.h"
#include "app/pages/service_page.h"
#include "platform/platform.h"

namespace tk {

void TollkeeperQt::connectLogPage() {
  connect(logPage_, &tk::LogPage::copyRequested, this, &TollkeeperQt::onCopyLog);
  connect(logPage_, &tk::LogPage::saveRequested, this, &TollkeeperQt::onSaveLog);
  connect(serviceLogWatcher_, &ServiceLogWatcher::linesRead, this,
          &TollkeeperQt::appendServiceLogLines);
  connect(servicePage_, &tk::ServicePage::controlRequested, this, &TollkeeperQt::onServiceControl);
  connect(installServiceAction_, &QAction::triggered, this,
          [this] { onServiceControl(QStringLiteral("install")); });
  connect(uninstallServiceAction_, &QAction::triggered, this,
          [this] { onServiceControl(QStringLiteral("uninstall")); });
  connect(serviceRequester_, &ServiceRequester::finished, this, [this] {
    servicePage_->setBusy(false);
    refreshServiceStatus();  // the outcome shows now rather than at the next poll
  });
}

void TollkeeperQt::onServiceControl(const QString& verb) {
  if (!serviceRequester_->request(verb)) return;  // one request at a time
  servicePage_->setBusy(true);
  // pkexec asks for an administrator's password where Windows would show its consent prompt.
  statusBar()->showMessage(
      QStringLiteral("Requested service %1 (confirm with an administrator password).").arg(verb),
      4000);
}

void TollkeeperQt::onCopyLog() {
  const QString text = logPage_->text();
  if (text.isEmpty()) return;
  QApplication::clipboard()->setText(text);
  statusBar()->showMessage(QStringLiteral("Activity log copied to clipboard."), 3000);
}

void TollkeeperQt::onSaveLog() {
  const QString text = logPage_->text();
  if (text.isEmpty()) {
    statusBar()->showMessage(QStringLiteral("Activity log is empty."), 3000);
    return;
  }
  const LocalDateTime now = clock_.LocalNow();
  const QString proposed =
      QString::asprintf("Tollkeeper_log_%04d-%02d-%02d_%02d-%02d-%02d.txt", now.year, now.month,
                        now.day, now.hour, now.minute, now.second);
  const QString caption = CatalogText(MessageKey::Save);
  const QString path = QFileDialog::getSaveFileName(
      this, caption, proposed, QStringLiteral("Text files (*.txt);;All files (*.*)"));
  if (path.isEmpty()) return;
  std::string bytes = "\xEF\xBB\xBF";
  bytes += text.toStdString();  // UTF-8, the line feeds as they are
  if (!WriteChosenFile(path.toStdString(), bytes)) {
    QMessageBox::warning(this, caption,
                         QStringLiteral("Could not open the file for writing:\n\n") + path,
                         QMessageBox::Ok);
    return;
  }
  statusBar()->showMessage(QStringLiteral("Activity log saved to %1").arg(path), 5000);
}

}  // namespace tk
