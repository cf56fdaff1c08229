// The window's commands that carry configuration in and out through files: the schedule export
// and import (CSV and SpreadsheetML), the import of a legacy controller's CLOCHE files, and the
// backup of the data folder. The formats themselves live in interchange/; here are only the
// questions, the dialogs and the messages around them.
#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/main_window.h"
#include "app/pages/page_support.h"
#include "app/qt_text.h"
#include "interchange/backup.h"
#include "interchange/legacy_import.h"
#include "interchange/restore.h"
#include "interchange/schedule_files.h"
#include "model/config_file.h"

namespace tk {
namespace {

// A warning box with a single OK button; every failure path in this file reports through it.
void Warn(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

}  // namespace

// Connects the five file actions, each to its own slot.
void TollkeeperQt::connectFileCommands() {
  connect(exportScheduleAction_, &QAction::triggered, this, &TollkeeperQt::onExportSchedule);
  connect(importScheduleAction_, &QAction::triggered, this, &TollkeeperQt::onImportSchedule);
  connect(importSymcodAction_, &QAction::triggered, this, &TollkeeperQt::onImportLegacy);
  connect(backupAction_, &QAction::triggered, this, &TollkeeperQt::onBackup);
  connect(restoreAction_, &QAction::triggered, this, &TollkeeperQt::onRestoreBackup);
}

void TollkeeperQt::onExportSchedule() {
  const QString title = CatalogText(MessageKey::ExportSchedule);
  // The box has only Cancel as a standard button, and both format buttons use AcceptRole, so the
  // choice is read from clickedButton() rather than from exec()'s result.
  QMessageBox box(QMessageBox::Question, title, QStringLiteral("Choose the export format:"),
                  QMessageBox::Cancel, this);
  box.setInformativeText(QStringLiteral(
      "<b>CSV</b> - simple text file, opens in any spreadsheet or text editor.<br><b>XLS</b> - "
      "Excel 2003 XML, opens directly in Excel with column formatting."));
  QPushButton* csv = box.addButton(QStringLiteral("CSV"), QMessageBox::AcceptRole);
  QPushButton* xls = box.addButton(QStringLiteral("XLS"), QMessageBox::AcceptRole);
  box.setDefaultButton(csv);
  box.exec();
  // Cancel, Escape or closing the box leaves clickedButton() on neither format button, which ends
  // the export.
  if (box.clickedButton() != csv && box.clickedButton() != xls) return;

  const bool spreadsheet = box.clickedButton() == xls;
  const QString extension = spreadsheet ? QStringLiteral("xls") : QStringLiteral("csv");
  const QString filter =
      spreadsheet ? QStringLiteral("Excel 2003 XML (*.xls)") : QStringLiteral("CSV (*.csv)");
  // The proposed name, BellSchedule.csv or BellSchedule.xls, follows the chosen format.
  const QString chosen = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export schedule..."), QStringLiteral("BellSchedule.%1").arg(extension),
      filter);
  if (chosen.isEmpty()) return;
  // writeScheduleFile receives no format flag, only this path, so the extension passed to
  // withExportExtension is what carries the operator's choice; the adjusted path, not the typed
  // text, is also what the status message reports.
  const std::filesystem::path path = withExportExtension(toPath(chosen), toU16(extension));
  // Only the events of the shown schedule are exported; when no schedule is shown,
  // currentScheduleEvents gives an empty list.
  if (!writeScheduleFile(path, currentScheduleEvents())) {
    Warn(this, QStringLiteral("Export schedule..."),
         QStringLiteral("Could not export the schedule."));
    return;
  }
  statusBar()->showMessage(QStringLiteral("Schedule exported: ") + toQString(path), 5000);
}

void TollkeeperQt::onImportSchedule() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, CatalogText(MessageKey::ImportSchedule), QString(),
      QStringLiteral("Schedules (*.csv *.xls);;All files (*.*)"));
  if (chosen.isEmpty()) return;
  std::vector<BellEvent> imported;
  // readScheduleFile fills `imported`; when it fails, the working copy is left untouched.
  if (!readScheduleFile(toPath(chosen), imported)) {
    Warn(this, QStringLiteral("Import schedule..."), QStringLiteral("Could not import the file."));
    return;
  }

  // The count is taken here because a Replace moves `imported` away, and the status message still
  // needs the number.
  const QString count = QString::number(imported.size());
  QMessageBox box(
      QMessageBox::NoIcon, QStringLiteral("Import schedule..."),
      QStringLiteral("Imported %1 event(s).\n\nReplace the current schedule, or add to it?")
          .arg(count),
      QMessageBox::Cancel, this);
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
  QPushButton* add = box.addButton(QStringLiteral("Add"), QMessageBox::ActionRole);
  box.exec();
  // The shown schedule is looked up only after the box closes; if it is gone or the operator
  // cancelled, the imported events are dropped.
  Schedule* shown = shownSchedule();
  if (shown == nullptr || (box.clickedButton() != replace && box.clickedButton() != add)) return;

  if (box.clickedButton() == replace) {
    // Replace discards every event of the shown schedule; Add appends the imported ones after the
    // existing events, with no check for duplicates.
    shown->events = std::move(imported);
  } else {
    shown->events.insert(shown->events.end(), imported.begin(), imported.end());
  }
  saveConfig();
  refreshDayTables();
  statusBar()->showMessage(QStringLiteral("Imported %1 event(s).").arg(count), 5000);
}

void TollkeeperQt::onImportLegacy() {
  const QString title = QStringLiteral("Import Symcod configuration");
  std::optional<std::filesystem::path> folder;
  // Each candidate folder that holds CLOCHE files is offered in turn: Yes takes it, No moves on to
  // the next, and Cancel or closing the box ends the whole command.
  for (const std::filesystem::path& candidate : legacyCandidateFolders()) {
    if (!hasClocheFiles(candidate)) continue;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Symcod configuration found"),
                    QStringLiteral("Legacy Symcod configuration files were found at:\n\n%1\n\n"
                                   "Use this folder for the import?")
                        .arg(toQString(candidate)),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) {
      folder = candidate;
      break;
    }
    if (answer != QMessageBox::No) return;
  }
  QString shownFolder;
  // When no candidate was accepted, or none had files, the operator picks a folder; an empty
  // answer ends the command.
  if (folder) {
    shownFolder = toQString(*folder);
  } else {
    shownFolder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Pick the folder containing the CLOCHE.* files"), QString(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (shownFolder.isEmpty()) return;
    folder = toPath(shownFolder);
  }

  // The engine's list, which is newer than the working copy when it reloaded a file changed
  // from outside: placeholders must not duplicate a device that arrived that way.
  const ScheduleEngine* engine = controller_->engine();
  std::vector<Device> devices = engine != nullptr ? engine->Devices() : devices_;
  // Terminal ids in the files are checked against `devices`; filesFound, events, failedFile and
  // newTerminalIds then decide which message follows.
  LegacyScanResult scan = scanLegacyFolder(*folder, devices);
  if (scan.filesFound == 0) {
    Warn(this, title, QStringLiteral("No CLOCHE.* files were found in:\n\n%1").arg(shownFolder));
    return;
  }
  // The files were found but no events came out; a non-empty failedFile names the file that could
  // not be parsed, and an empty one means the files held no events.
  if (scan.events.empty()) {
    Warn(this, title,
         scan.failedFile.empty()
             ? QStringLiteral("The configuration files were found but contained no events.")
             : QStringLiteral("The configuration could not be parsed:\n\n%1")
                   .arg(toQString(scan.failedFile)));
    return;
  }
  QMessageBox confirm(
      QMessageBox::Question, QStringLiteral("Confirm Symcod import"),
      QStringLiteral("Found %1 file(s), %2 event(s), %3 new device(s) to create.\n\nThis will "
                     "REPLACE ALL existing events (every day of the week) with the imported "
                     "schedule, and create placeholder devices for any new terminal IDs.\n\n"
                     "Continue?")
          .arg(scan.filesFound)
          .arg(scan.events.size())
          .arg(scan.newTerminalIds.size()),
      QMessageBox::Yes | QMessageBox::No, this);
  // No is the default, because Yes replaces the shown schedule's events outright.
  confirm.setDefaultButton(QMessageBox::No);
  Schedule* shown = shownSchedule();
  // The shown schedule is checked after confirming; if it is gone, nothing changes, not even the
  // devices.
  if (confirm.exec() != QMessageBox::Yes || shown == nullptr) return;

  // Placeholders are appended to the local list first; created is the number actually appended and
  // appears in both closing messages.
  const int32_t created = appendPlaceholderDevices(devices, scan.newTerminalIds);
  const size_t eventCount = scan.events.size();
  // Only the shown schedule receives the imported events; the other schedules keep theirs.
  shown->events = std::move(scan.events);
  // devices_ becomes the scanned list plus the placeholders, so a device known only to the
  // engine's newer list joins the working copy as well.
  devices_ = std::move(devices);
  saveConfig();
  refreshDeviceTable();
  refreshDayTables();

  const QString done =
      QStringLiteral("Imported %1 event(s); created %2 new device(s).").arg(eventCount).arg(created);
  statusBar()->showMessage(done, 8000);
  // The note about placeholder IP and port is added only when at least one device was created.
  QMessageBox::information(
      this, title,
      created > 0 ? done + QStringLiteral("\n\nNote: newly created devices have placeholder "
                                          "IP/port - please edit them in the Devices tab.")
                  : done,
      QMessageBox::Ok);
}

void TollkeeperQt::onBackup() {
  // The proposed file name comes from backupFileName at the current local time.
  const QString chosen = QFileDialog::getSaveFileName(
      this, CatalogText(MessageKey::SaveBackup), toQString(backupFileName(clock_.LocalNow())),
      QStringLiteral("ZIP archive (*.zip)"));
  if (chosen.isEmpty()) return;
  // Exactly the name chosen: an operator who typed no ".zip" gets no ".zip".
  if (!writeBackup(DataFolder(), toPath(chosen), clock_)) {
    // A failure shows a single catalog message, with no detail.
    Warn(this, CatalogText(MessageKey::BackupTitle), CatalogText(MessageKey::BackupFailed));
    return;
  }
  // BackupSaved's %1 is filled with the path exactly as chosen.
  QMessageBox::information(this, CatalogText(MessageKey::BackupTitle),
                           CatalogText(MessageKey::BackupSaved).arg(chosen), QMessageBox::Ok);
}

void TollkeeperQt::onRestoreBackup() {
  const QString title = CatalogText(MessageKey::RestoreTitle);
  const QString chosen = QFileDialog::getOpenFileName(
      this, title, QString(), QStringLiteral("ZIP archive (*.zip);;All files (*.*)"));
  if (chosen.isEmpty()) return;
  // The whole archive is read before anything is asked; when ok() is false, restoreProblemText
  // gives the reason that fills RestoreFailed's %1.
  BackupReading backup = readBackupArchive(toPath(chosen));
  if (!backup.ok()) {
    Warn(this, title,
         CatalogText(MessageKey::RestoreFailed).arg(toQString(restoreProblemText(backup))));
    return;
  }
  // The device, schedule and event counts fill %1, %2 and %3 in that order.
  QMessageBox confirm(QMessageBox::Question, title,
                      CatalogText(MessageKey::RestoreConfirm)
                          .arg(backup.devices.size())
                          .arg(backup.schedules.size())
                          .arg(backup.eventCount()),
                      QMessageBox::Yes | QMessageBox::No, this);
  confirm.setDefaultButton(QMessageBox::No);
  if (confirm.exec() != QMessageBox::Yes) return;

  // The replaced file stays beside the new one; without that copy nothing is replaced.
  if (!keepReplacedConfig(ConfigFilePath().parent_path(), clock_.LocalNow()).ok) {
    Warn(this, title, CatalogText(MessageKey::RestoreKeepFailed));
    return;
  }
  // The done text is built before backup.devices and backup.schedules are moved out below, since
  // its counts are read from them.
  const QString done = CatalogText(MessageKey::RestoreDone)
                           .arg(backup.devices.size())
                           .arg(backup.schedules.size())
                           .arg(backup.eventCount());
  devices_ = std::move(backup.devices);
  schedules_ = std::move(backup.schedules);
  // Runs right after schedules_ is replaced and before saving or any refresh reads
  // currentScheduleId_.
  keepShownScheduleValid();
  // The interface keeps its language: the window never takes it from the file, and every save
  // writes the one in force. A failed save keeps the working copy, so the pages show it anyway.
  const bool saved = saveConfig();
  refreshDeviceTable();
  refreshSchedulePicker();
  refreshDayTables();
  refreshNextBell();
  // Only a successful save shows the done message; a failed one adds no message here.
  if (saved) statusBar()->showMessage(done, 8000);
}

}  // namespace tk
