#include "app/tools/screenshot_boxes.h"

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/qt_text.h"

namespace tk::shots {
namespace {

namespace fs = std::filesystem;

// One message box of a command: the picture to take of it (none when empty) and the button that
// answers it (its escape button when empty).
struct Box {
  QString shot;
  QString button;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

// Runs `open`; answers each file dialog with `file` and each message box as `boxes` say, in
// order, photographing those that have a name. A modal is acted on one tick after it appears,
// so it is laid out and painted.
bool RunCommand(QWidget* owner, const QString& out, const fs::path& file, std::vector<Box> boxes,
                const std::function<void()>& open) {
  bool saved = true;
  size_t expected = 0;
  for (const Box& box : boxes) expected += box.shot.isEmpty() ? 0 : 1;
  size_t taken = 0;
  QWidget* lastSeen = nullptr;
  QTimer timer;
  timer.setInterval(200);
  QObject::connect(&timer, &QTimer::timeout, owner, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (modal != lastSeen) {
      lastSeen = modal;
      return;
    }
    lastSeen = nullptr;
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // Typed into the name field, as an operator does: selectFile() is taken relative to a
      // folder the dialog may still be loading.
      if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        name->setText(toQString(file));
      } else {
        files->selectFile(toQString(file));
      }
      // Later, from the event loop: accepting may open a box of its own, which this timer must
      // still be free to answer.
      QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || boxes.empty()) {
      modal->close();
      return;
    }
    const Box step = boxes.front();
    boxes.erase(boxes.begin());
    if (!step.shot.isEmpty()) {
      const QString path = QStringLiteral("%1_box_%2.png").arg(out, step.shot);
      if (box->grab().save(path, "PNG")) {
        std::printf("%s\n", qPrintable(path));
        ++taken;
      } else {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        saved = false;
      }
    }
    QAbstractButton* button = box->escapeButton();
    for (QAbstractButton* candidate : box->buttons()) {
      if (!step.button.isEmpty() && candidate->text().remove(u'&') == step.button) {
        button = candidate;
      }
    }
    if (button != nullptr) {
      button->click();
    } else {
      box->done(0);
    }
  });
  timer.start();
  open();
  timer.stop();
  if (taken != expected) {
    std::fprintf(stderr, "%zu of %zu boxes seen for %s\n", taken, expected, qPrintable(out));
  }
  return saved && taken == expected;
}

void WriteCloche(const fs::path& folder) {
  fs::create_directories(folder);
  WriteFile(folder / "CLOCHE.2",
            "SYMCOD\n4\n080000\n100000\n120000\n0\n12\n12\n7\n0\n1\n1\n2\n0\n5\n5\n3\n0\n");
  WriteFile(folder / "CLOCHE.3", "SYMCOD\n3\n080000\n153000\n0\n12\n12\n0\n1\n1\n0\n5\n5\n0\n");
}

}  // namespace

bool ShootCommandBoxes(TollkeeperQt& window, const QString& out, const QString& prefix,
                       const fs::path& scratch, const fs::path& pristine) {
  const QString shots = out + u'/' + prefix;
  fs::create_directories(scratch);
  // The export writes it, the import reads it; one per language, so no export has to replace a
  // file (the file dialog would ask first).
  const fs::path week = scratch / (prefix.toStdString() + "_week.csv");
  const fs::path missing = scratch / "missing" / "file";
  const fs::path pipe = scratch / "pipe.csv";
  if (!fs::exists(pipe)) mkfifo(pipe.c_str(), 0600);
  bool ok = true;
  const auto run = [&](const fs::path& file, std::vector<Box> boxes, void (TollkeeperQt::*slot)()) {
    ok = RunCommand(&window, shots, file, std::move(boxes), [&] { (window.*slot)(); }) && ok;
  };

  run(week, {{"export_format", "CSV"}}, &TollkeeperQt::onExportSchedule);
  run(missing, {{"", "XLS"}, {"export_failed", ""}}, &TollkeeperQt::onExportSchedule);
  run(week, {{"import_question", "Cancel"}}, &TollkeeperQt::onImportSchedule);
  run(pipe, {{"import_failed", ""}}, &TollkeeperQt::onImportSchedule);

  // The legacy import: no files, a file that fails, then a Wine prefix holding a good folder.
  const fs::path noFiles = scratch / "empty";
  const fs::path badFile = scratch / "bad";
  fs::create_directories(noFiles);
  fs::create_directories(badFile);
  WriteFile(badFile / "CLOCHE.1", "SYMCOD\n40\n");
  const fs::path prefix_ = scratch / "wine";
  WriteCloche(prefix_ / "drive_c" / "symcod.cfg" / "TCP_LIB_IP");
  setenv("HOME", scratch.c_str(), 1);
  unsetenv("WINEPREFIX");
  run(noFiles, {{"legacy_none", ""}}, &TollkeeperQt::onImportLegacy);
  run(badFile, {{"legacy_failed", ""}}, &TollkeeperQt::onImportLegacy);
  setenv("WINEPREFIX", prefix_.c_str(), 1);
  run(noFiles, {{"legacy_found", "Yes"}, {"legacy_confirm", "Yes"}, {"legacy_done", ""}},
      &TollkeeperQt::onImportLegacy);
  unsetenv("WINEPREFIX");

  run(scratch / (prefix.toStdString() + "_backup.zip"), {{"backup_saved", ""}},
      &TollkeeperQt::onBackup);
  run(missing, {{"backup_failed", ""}}, &TollkeeperQt::onBackup);
  run(week, {{"restore_failed", ""}}, &TollkeeperQt::onRestoreBackup);
  // Back to the sample configuration, through the restore itself.
  run(pristine, {{"restore_confirm", "Yes"}}, &TollkeeperQt::onRestoreBackup);
  return ok;
}

}  // namespace tk::shots
