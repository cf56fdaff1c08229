// The window's commands on files, driven through the real window, its boxes and file dialogs:
// schedule export and import, the legacy CLOCHE import, and the backup of the data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "app/qt_text.h"
#include "app_fixtures.h"
#include "catalog/catalog.h"
#include "gui_support.h"
#include "interchange/backup.h"
#include "interchange/restore.h"
#include "interchange/schedule_files.h"
#include "interchange/subprocess.h"
#include "model/config_file.h"
#include "support/test_support.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::EventAt;
using test::ModalAnswerer;

// Answers a file dialog with `path`, noting the name it proposed.
std::function<void(QWidget*)> ChooseFile(const fs::path& path, QString* proposed = nullptr) {
  // The lambda keeps its own copy of the path but only a pointer to the caller's QString, so any
  // `proposed` string passed in must still exist when the dialog is answered.
  return [path, proposed](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    // ASSERT_NE inside a lambda returns only from the lambda, so a box that is not a file dialog
    // fails the test and is left unanswered by this handler.
    ASSERT_NE(files, nullptr);
    // The selection is read before the answer is typed, so it still holds the name the window
    // proposed; value(0) gives an empty string when nothing is selected.
    if (proposed != nullptr) *proposed = files->selectedFiles().value(0);
    test::AnswerFileDialog(files, toQString(path));
  };
}

// Each test saves a configuration into the temporary data folder, opens the real window on it,
// answers its boxes and dialogs through a ModalAnswerer, and then compares the window, the stored
// file and the status line.
class FileCommandsTest : public ::testing::Test {
 protected:
  // All windows here read time from the fake clock and see the service as not installed, so names
  // built from the time are known in advance.
  FileCommandsTest() {
    hooks_.clock = &clock_;
    hooks_.queryServiceState = [] { return ServiceState::NotInstalled; };
  }

  // The file is saved before the window is built, so the window starts from exactly these devices
  // and schedules; a failed save returns early and no window is created.
  void Open(const std::vector<Device>& devices, std::vector<Schedule> schedules = {}) {
    EnsureDefaultSchedule(schedules);
    ASSERT_TRUE(SaveConfig(English, devices, schedules));
    window_ = std::make_unique<TollkeeperQt>(hooks_);
    window_->show();
  }
  // Parses the stored file with the program's own parser, so tests compare what was persisted
  // rather than what the window holds; a parse failure is recorded but the partly filled config is
  // still returned.
  static AppConfig Stored() {
    AppConfig config;
    EXPECT_TRUE(ParseConfig(test::ReadFile(ConfigFilePath()), config.devices, config.schedules,
                            config.language));
    return config;
  }
  // The message is empty when nothing was shown or after clearMessage, which the import test uses
  // to tell that Cancel reported nothing.
  QString Status() const { return window_->statusBar()->currentMessage(); }
  // Only the first menu of the window is searched, by exact text; an unknown entry records a
  // failure and returns null.
  QAction* FileEntry(const QString& text) const {
    for (QAction* action : test::MenusOf(*window_)[0]->actions()) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no File entry " << text.toStdString();
    return nullptr;
  }

  // Where the operator's files go, outside the data folder. Declared first: a temporary data
  // folder points TOLLKEEPER_DATA_DIR at itself, and the later one is the data folder.
  test::TempDataFolder elsewhere_;
  test::TempDataFolder folder_;
  // The backup's proposed name and the suffix of the dated copy made by a restore are built from
  // this fixed time; advancing it by 1000 ms moves the suffix from 173000 to 173001.
  test::FakeClock clock_{MakeLocalDateTime(2026, 5, 28, 17, 30, 0)};
  DesktopHooks hooks_;
  // Declared last, so it is destroyed first, while the clock that hooks_ points to still exists.
  std::unique_ptr<TollkeeperQt> window_;
};

// Every field of the default schedule is kept except its events, which are replaced by the given
// list.
Schedule WeekWith(std::vector<BellEvent> events) {
  Schedule schedule = MakeDefaultSchedule();
  schedule.events = std::move(events);
  return schedule;
}

// Each case presses a format button, types a name in the file dialog, and checks the proposed
// name, the bytes written and the status line.
TEST_F(FileCommandsTest, ExportWritesTheChosenFormatUnderTheRightName) {
  const std::vector<BellEvent> events = {EventAt(1, 8, 0, 0, u"D1", u"Start, \"first\""),
                                         EventAt(0, 7, 30, 0, u"D1")};
  Open({test::LoopbackDevice(u"D1", 4000)}, {WeekWith(events)});
  struct Case {
    QString button;
    const char* typed;
    const char* written;
    QString proposed;
  };
  // Worked cases: "week" with CSV gains ".csv"; "week.XLS" with XLS is kept as typed, so the
  // extension match ignores case; "week.xml" with CSV becomes "week.xml.csv", because only an
  // extension of the chosen format is accepted.
  const Case cases[] = {
      {"CSV", "week", "week.csv", "BellSchedule.csv"},
      {"XLS", "week.XLS", "week.XLS", "BellSchedule.xls"},
      {"CSV", "week.xml", "week.xml.csv", "BellSchedule.csv"},
      {"XLS", "plan", "plan.xls", "BellSchedule.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QString proposed;
    ModalAnswerer answerer;
    // The format box is answered by the button and the file dialog by the handler, so seen()
    // records exactly these two.
    answerer.pressInOrder({c.button});
    answerer.setDialogHandler(ChooseFile(elsewhere_.file(c.typed), &proposed));
    window_->onExportSchedule();
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[0].title, "Export schedule...");
    EXPECT_EQ(answerer.seen()[0].text, "Choose the export format:");
    EXPECT_EQ(answerer.seen()[1].title, "Export schedule...");
    // The folder of the proposed name is not fixed by the test, so only its final name is
    // compared.
    EXPECT_TRUE(proposed.endsWith("/" + c.proposed)) << proposed.toStdString();

    const fs::path written = elsewhere_.file(c.written);
    // The reference file takes the written file's extension, so writeScheduleFile writes it in the
    // same format and the two must match byte for byte.
    const fs::path reference = elsewhere_.file("reference").replace_extension(
        fs::path(c.written).extension());
    ASSERT_TRUE(writeScheduleFile(reference, events));
    EXPECT_EQ(test::ReadFile(written), test::ReadFile(reference));
    EXPECT_EQ(Status(), "Schedule exported: " + toQString(written));
    // Removing the file keeps a later case from passing on a leftover from this one.
    fs::remove(written);
  }

  // Cancel on the format box asks for no file; a folder that does not exist gets the warning.
  {
    // Cancel on the format box ends the command: one box is seen and no file dialog opens.
    ModalAnswerer cancel(QMessageBox::Cancel);
    window_->onExportSchedule();
    ASSERT_EQ(cancel.seen().size(), 1u);
  }
  ModalAnswerer failing;
  failing.pressInOrder({"CSV"});
  // The "missing" folder is never created, so writing fails and a third entry, the warning,
  // follows the format box and the dialog.
  failing.setDialogHandler(ChooseFile(elsewhere_.file("missing/week.csv")));
  window_->onExportSchedule();
  ASSERT_EQ(failing.seen().size(), 3u);
  EXPECT_EQ(failing.seen()[2].title, "Export schedule...");
  EXPECT_EQ(failing.seen()[2].text, "Could not export the schedule.");
}

// One import file with two events is offered three times; the button on the question decides
// whether the stored schedule is kept, extended or replaced.
TEST_F(FileCommandsTest, ImportReplacesAddsOrChangesNothing) {
  const std::vector<BellEvent> existing = {EventAt(1, 8, 0, 0, u"D1"),
                                           EventAt(3, 9, 0, 0, u"D1")};
  const std::vector<BellEvent> imported = {EventAt(2, 10, 0, 0, u"D2", u"Recess"),
                                           EventAt(5, 11, 15, 30, u"D1")};
  Open({test::LoopbackDevice(u"D1", 4000)}, {WeekWith(existing)});
  const fs::path file = elsewhere_.file("week.xls");
  ASSERT_TRUE(writeScheduleFile(file, imported));
  const std::string before = test::ReadFile(ConfigFilePath());

  struct Case {
    QString button;
    std::vector<BellEvent> expected;
  };
  // Add appends the imported events after the existing ones in file order, so the expected list is
  // a plain concatenation.
  std::vector<BellEvent> added = existing;
  added.insert(added.end(), imported.begin(), imported.end());
  // The cases run in order on one window: Cancel sees the original events, and Replace also drops
  // what Add brought in before it.
  const Case cases[] = {{"Cancel", existing}, {"Add", added}, {"Replace", imported}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button.toStdString());
    // Cleared so that an empty status after Cancel shows the command wrote nothing, not just that
    // an earlier message was gone.
    window_->statusBar()->clearMessage();
    ModalAnswerer answerer;
    answerer.pressInOrder({c.button});
    answerer.setDialogHandler(ChooseFile(file));
    window_->onImportSchedule();
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[0].title, "Import schedule...");
    EXPECT_EQ(answerer.seen()[1].title, "Import schedule...");
    EXPECT_EQ(answerer.seen()[1].text,
              "Imported 2 event(s).\n\nReplace the current schedule, or add to it?");
    EXPECT_EQ(Stored().schedules[0].events, c.expected);
    EXPECT_EQ(window_->currentScheduleEvents(), c.expected);
    if (c.button == "Cancel") {
      // Comparing bytes shows that Cancel did not even rewrite the file with the same content.
      EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
      EXPECT_TRUE(Status().isEmpty());
    } else {
      EXPECT_EQ(Status(), "Imported 2 event(s).");
    }
  }

  // A file that opens to nothing still asks, with 0; one that cannot be read is refused.
  const fs::path empty = elsewhere_.file("empty.csv");
  // An empty file yields zero events, yet the question box still appears with the count 0.
  test::WriteFile(empty, "");
  {
    ModalAnswerer zero(QMessageBox::Cancel);
    zero.setDialogHandler(ChooseFile(empty));
    window_->onImportSchedule();
    ASSERT_EQ(zero.seen().size(), 2u);
    EXPECT_TRUE(zero.seen()[1].text.startsWith("Imported 0 event(s)."));
  }

  const fs::path pipe = elsewhere_.file("pipe.csv");
  // A named pipe is not a regular file; the window answers with the warning instead of the
  // question.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ModalAnswerer refused;
  refused.setDialogHandler(ChooseFile(pipe));
  window_->onImportSchedule();
  ASSERT_EQ(refused.seen().size(), 2u);
  EXPECT_EQ(refused.seen()[1].title, "Import schedule...");
  EXPECT_EQ(refused.seen()[1].text, "Could not import the file.");
  // Neither the empty file nor the pipe changed the schedule, which still holds the two events
  // left by Replace.
  EXPECT_EQ(Stored().schedules[0].events, imported);
}

// Monday: two bells of terminal 12. Tuesday: terminal 12 again and terminal 7.
constexpr char kMonday[] =
    "SYMCOD\r\n3\r\n073000\r\n81500\r\n000000\r\n12\r\n12\r\n0\r\n1\r\n2\r\n0\r\n5\r\n3\r\n0\r\n";
// Lines end in a bare newline here and in carriage return plus newline in kMonday; both are
// expected to import.
constexpr char kTuesday[] = "SYMCOD\n3\n120000\n130000\n0\n12\n7\n0\n1\n1\n0\n4\n4\n0\n";

// CLOCHE.2 and CLOCHE.3 turn into events on days 1 and 2 in the expected lists below, so the
// suffix is one more than the day index.
void WriteCloche(const fs::path& folder) {
  fs::create_directories(folder);
  test::WriteFile(folder / "CLOCHE.2", kMonday);
  test::WriteFile(folder / "CLOCHE.3", kTuesday);
}

// A folder found under WINEPREFIX is offered first; after Yes to the offer and to the
// confirmation, every day of the schedule is replaced by the files' events.
TEST_F(FileCommandsTest, LegacyImportFromAWinePrefixCreatesOneDevicePerNewTerminal) {
  const fs::path prefix = elsewhere_.file("wine");
  const fs::path found = prefix / "drive_c" / "symcod.cfg" / "TCP_LIB_IP";
  WriteCloche(found);
  // HOME points at a folder without .wine, so only WINEPREFIX can lead the window to the files.
  test::ScopedEnv winePrefix("WINEPREFIX", prefix.c_str());
  test::ScopedEnv home("HOME", elsewhere_.path().c_str());
  // Terminal 7 already exists as device 0007, so only terminal 12 is new: one device is created
  // and the Tuesday bell of terminal 7 goes to the existing device.
  Device terminal7 = test::LoopbackDevice(u"0007", 4007);
  Open({terminal7}, {WeekWith({EventAt(6, 9, 0, 0, u"0007")})});

  // Yes answers the offer and the confirmation; the third box is the result.
  ModalAnswerer answerer(QMessageBox::Yes);
  window_->onImportLegacy();
  ASSERT_EQ(answerer.seen().size(), 3u);
  EXPECT_EQ(answerer.seen()[0].title, "Symcod configuration found");
  EXPECT_EQ(answerer.seen()[0].text,
            "Legacy Symcod configuration files were found at:\n\n" + toQString(found) +
                "\n\nUse this folder for the import?");
  EXPECT_EQ(answerer.seen()[1].title, "Confirm Symcod import");
  EXPECT_TRUE(answerer.seen()[1].text.startsWith(
      "Found 2 file(s), 4 event(s), 1 new device(s) to create.\n\nThis will REPLACE ALL"));
  const QString done = "Imported 4 event(s); created 1 new device(s).";
  EXPECT_EQ(answerer.seen()[2].title, "Import Symcod configuration");
  EXPECT_EQ(answerer.seen()[2].text,
            done + "\n\nNote: newly created devices have placeholder IP/port - please edit them "
                   "in the Devices tab.");
  EXPECT_EQ(Status(), done);

  const AppConfig stored = Stored();
  ASSERT_EQ(stored.devices.size(), 2u);
  // The existing device stays first and unchanged; the new one follows with its number padded to
  // four digits.
  EXPECT_EQ(stored.devices[0], terminal7);
  EXPECT_EQ(stored.devices[1].id, u"0012");
  EXPECT_EQ(stored.devices[1].description, u"Terminal 0012 (Symcod import)");
  // The Saturday event is gone: every day is replaced.
  std::vector<BellEvent> expected = {EventAt(1, 7, 30, 0, u"0012"), EventAt(1, 8, 15, 0, u"0012"),
                                     EventAt(2, 12, 0, 0, u"0012"), EventAt(2, 13, 0, 0, u"0007")};
  // Durations and the bell number come from the files, so they are set by hand on the expected
  // events.
  expected[0].durationMs = 5000;
  expected[1].bellNumber = 2;
  expected[1].durationMs = 3000;
  expected[2].durationMs = 4000;
  expected[3].durationMs = 4000;
  EXPECT_EQ(stored.schedules[0].events, expected);
  EXPECT_EQ(window_->devices(), stored.devices);
}

// With no folder found, the window goes straight to its folder dialog; each failing case then
// shows one box naming the cause and leaves the stored file unchanged.
TEST_F(FileCommandsTest, LegacyImportAsksForTheFolderAndNamesWhatFailed) {
  test::ScopedEnv winePrefix("WINEPREFIX", nullptr);
  test::ScopedEnv home("HOME", elsewhere_.path().c_str());  // no ~/.wine there
  Open({}, {WeekWith({EventAt(6, 9, 0, 0, u"D1")})});
  const std::string before = test::ReadFile(ConfigFilePath());
  const fs::path picked = elsewhere_.file("copied");
  fs::create_directories(picked);

  struct Case {
    const char* file;
    const char* content;
    QString message;
  };
  // The first case writes no file into the empty folder; the others leave exactly one CLOCHE file:
  // one that cannot be parsed, and one that parses to no events.
  const Case cases[] = {
      {nullptr, nullptr, "No CLOCHE.* files were found in:\n\n" + toQString(picked)},
      {"CLOCHE.1", "SYMCOD\n1\n073000\n", "The configuration could not be parsed:\n\nCLOCHE.1"},
      {"CLOCHE.4", "SYMCOD\n2\n07:30:00\n0\n12\n0\n1\n0\n5\n0\n",
       "The configuration files were found but contained no events."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    if (c.file != nullptr) {
      // Removing CLOCHE.1 to CLOCHE.7 keeps a file from the previous case from mixing in.
      for (int n = 1; n <= 7; ++n) fs::remove(picked / ("CLOCHE." + std::to_string(n)));
      test::WriteFile(picked / c.file, c.content);
    }
    ModalAnswerer answerer;
    answerer.setDialogHandler([&](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->windowTitle(), "Pick the folder containing the CLOCHE.* files");
      EXPECT_EQ(files->fileMode(), QFileDialog::Directory);
      test::AnswerFileDialog(files, toQString(picked));
    });
    window_->onImportLegacy();
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[1].title, "Import Symcod configuration");
    EXPECT_EQ(answerer.seen()[1].text, c.message);
    EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
  }

  // A folder with events: No at the confirmation changes nothing, Yes imports them.
  WriteCloche(picked);
  // No at the confirmation leaves two entries, the dialog and the question; Yes adds the result
  // box. No devices exist here, so terminals 12 and 7 are both new: two devices.
  for (const QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
    ModalAnswerer answerer(button);
    answerer.setDialogHandler(ChooseFile(picked));
    window_->onImportLegacy();
    if (button == QMessageBox::No) {
      ASSERT_EQ(answerer.seen().size(), 2u);
      EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
    } else {
      ASSERT_EQ(answerer.seen().size(), 3u);
      EXPECT_EQ(answerer.seen()[2].text.section(u'\n', 0, 0),
                "Imported 4 event(s); created 2 new device(s).");
    }
  }
  // The four imported events replace the one Saturday event.
  EXPECT_EQ(Stored().devices.size(), 2u);
  EXPECT_EQ(Stored().schedules[0].events.size(), 4u);
}

// The files lie under the prefix, so the window offers that folder before anything else.
TEST_F(FileCommandsTest, LegacyCandidateAnsweredNoOrCancel) {
  const fs::path prefix = elsewhere_.file("wine");
  WriteCloche(prefix / "drive_c" / "Program Files (x86)" / "velmora" / "Quillmere");
  test::ScopedEnv winePrefix("WINEPREFIX", prefix.c_str());
  test::ScopedEnv home("HOME", elsewhere_.path().c_str());
  Open({});
  const std::string before = test::ReadFile(ConfigFilePath());

  {
    ModalAnswerer cancel(QMessageBox::Cancel);
    window_->onImportLegacy();
    ASSERT_EQ(cancel.seen().size(), 1u);
    EXPECT_EQ(cancel.seen()[0].title, "Symcod configuration found");
  }

  // No goes on to the folder dialog; cancelling that ends the command.
  ModalAnswerer no(QMessageBox::No);
  window_->onImportLegacy();
  ASSERT_EQ(no.seen().size(), 2u);
  EXPECT_EQ(no.seen()[1].className, "QFileDialog");
  EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
}

// The archive gets exactly the name typed, with no ".zip" added, and holds both files of the data
// folder under the Tollkeeper folder.
TEST_F(FileCommandsTest, BackupFromTheFileMenuWritesTheDataFolderUnderTheExactName) {
  Open({test::LoopbackDevice(u"D1", 4000)}, {WeekWith({EventAt(1, 8, 0, 0, u"D1")})});
  test::WriteFile(folder_.file("service.log"), "[2026-05-28 17:00:00] Service started.\n");
  const fs::path archive = elsewhere_.file("school backup");  // no ".zip" typed
  {
    QString proposed;
    ModalAnswerer answerer;
    answerer.setDialogHandler(ChooseFile(archive, &proposed));
    // Triggered from the File menu so the entry is checked to be connected; the failure case below
    // calls onBackup directly.
    FileEntry("Save backup now...")->trigger();
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[0].title, "Save backup");
    EXPECT_TRUE(proposed.endsWith("/Tollkeeper_Backup_2026-05-28_17-30-00.zip"))
        << proposed.toStdString();
    EXPECT_EQ(answerer.seen()[1].title, "Backup");
    EXPECT_EQ(answerer.seen()[1].text, "Backup saved successfully:\n\n" + toQString(archive));
  }

  // Read back by the restore's reader and by an independent one.
  const BackupReading reread = readBackupArchive(archive);
  EXPECT_TRUE(reread.ok());
  EXPECT_EQ(reread.configBytes, test::ReadFile(ConfigFilePath()));
  if (test::HaveProgram("unzip")) {
    // unzip -Z1 lists one entry name per line, so each name is searched with its newline to avoid
    // matching a longer name.
    const test::ProcessResult listing = test::RunProcess({"unzip", "-Z1", archive.string()}, 30);
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("Tollkeeper/config.json\n"), std::string::npos);
    EXPECT_NE(listing.output.find("Tollkeeper/service.log\n"), std::string::npos);
  }

  ModalAnswerer failing;
  // The "missing" folder is never created, so the archive cannot be written and the second box is
  // the warning.
  failing.setDialogHandler(ChooseFile(elsewhere_.file("missing/backup.zip")));
  window_->onBackup();
  ASSERT_EQ(failing.seen().size(), 2u);
  EXPECT_EQ(failing.seen()[1].title, "Backup");
  EXPECT_EQ(failing.seen()[1].text, "Could not create the backup file.");
}

// What a restore reads: two devices, two schedules, three events.
AppConfig BackedUpConfig() {
  AppConfig config;
  config.devices = {test::LoopbackDevice(u"R1", 4101), test::LoopbackDevice(u"R2", 4102)};
  Schedule second;
  second.id = 7;
  second.description = u"Exams";
  second.events = {EventAt(2, 10, 0, 0, u"R2")};
  config.schedules = {WeekWith({EventAt(1, 8, 0, 0, u"R1"), EventAt(1, 9, 0, 0, u"R2")}), second};
  return config;
}

// An archive as the backup command writes it, with `extra` entries beside the configuration.
fs::path WriteArchive(const fs::path& path, std::string configBytes,
                      const std::vector<std::pair<std::u16string, std::string>>& extra = {}) {
  BackupArchive archive;
  // An empty string leaves config.json out of the archive entirely, which the "noconfig" case
  // relies on.
  if (!configBytes.empty()) archive.addFile(u"Tollkeeper/config.json", std::move(configBytes));
  for (const auto& [name, bytes] : extra) archive.addFile(name, bytes);
  EXPECT_TRUE(archive.writeTo(path));
  return path;
}

// A nonzero exit records a failure with the script's output; the result is returned so callers can
// stop with ASSERT_TRUE.
bool RunPython(const std::string& script) {
  const test::ProcessResult result = test::RunProcess({"/usr/bin/python3", "-c", script}, 120);
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.exitCode == 0;
}

// A restore asks first, then writes the archived configuration bytes unchanged, keeps the old file
// as a dated copy, and reloads the window and its engine.
TEST_F(FileCommandsTest, RestoreReplacesTheConfigurationAndKeepsTheOldFile) {
  Open({test::LoopbackDevice(u"D1", 4000)}, {WeekWith({EventAt(1, 8, 0, 0, u"D1")})});
  const std::string before = test::ReadFile(ConfigFilePath());
  const AppConfig backedUp = BackedUpConfig();
  // These exact bytes are compared with the stored file after the restore, so the restore must not
  // rewrite them.
  const std::string configBytes = SerializeConfig(English, backedUp.devices, backedUp.schedules);
  const fs::path ours = WriteArchive(elsewhere_.file("ours.zip"), configBytes,
                                     {{u"Tollkeeper/service.log", "[2026-05-01 08:00:00] x\n"}});

  // No at the question changes nothing.
  {
    ModalAnswerer no(QMessageBox::No);
    no.setDialogHandler(ChooseFile(ours));
    FileEntry("Restore backup...")->trigger();
    ASSERT_EQ(no.seen().size(), 2u);
    EXPECT_EQ(no.seen()[0].title, "Restore backup");
    EXPECT_EQ(no.seen()[1].title, "Restore backup");
    EXPECT_EQ(no.seen()[1].text,
              "The backup holds 2 device(s), 2 schedule(s) and 3 event(s).\n\nReplace the "
              "current configuration with it? The current configuration file is kept beside it "
              "as a dated copy.");
    EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
  }

  {
    ModalAnswerer yes(QMessageBox::Yes);
    yes.setDialogHandler(ChooseFile(ours));
    window_->onRestoreBackup();
    ASSERT_EQ(yes.seen().size(), 2u);
  }
  EXPECT_EQ(test::ReadFile(ConfigFilePath()), configBytes);
  // The old file is kept as config.json.replaced- followed by the clock's date and time to the
  // second.
  EXPECT_EQ(test::ReadFile(folder_.file("config.json.replaced-20260528-173000")), before);
  EXPECT_EQ(window_->devices(), backedUp.devices);
  EXPECT_EQ(window_->schedules(), backedUp.schedules);
  EXPECT_EQ(window_->controller()->engine()->Devices(), backedUp.devices);
  EXPECT_EQ(Status(), "Backup restored: 2 device(s), 2 schedule(s), 3 event(s).");
  // Only the configuration comes back: the service's log is its own.
  EXPECT_FALSE(fs::exists(folder_.file("service.log")));

  // The same archive after an archive program re-saved it with compression.
  if (!test::HaveProgram("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // The old configuration is put back so the second restore again has a file to keep as a dated
  // copy equal to before.
  test::WriteFile(ConfigFilePath(), before);
  const fs::path deflated = elsewhere_.file("deflated.zip");
  // The script copies every entry into a deflated archive, adds an empty directory entry, and
  // asserts each non-empty entry uses method 8, so the restore must read compressed entries and
  // cope with a directory entry.
  ASSERT_TRUE(RunPython("import zipfile,sys\n"
                        "src=zipfile.ZipFile('" + ours.string() + "')\n"
                        "dst=zipfile.ZipFile('" + deflated.string() + "','w',zipfile.ZIP_DEFLATED)\n"
                        "dst.writestr('Tollkeeper/',b'')\n"
                        "for i in src.infolist(): dst.writestr(i.filename, src.read(i))\n"
                        "dst.close()\n"
                        "assert all(i.compress_type==8 for i in zipfile.ZipFile('" +
                        deflated.string() + "').infolist() if i.file_size)\n"));
  // One second later, so the second dated copy cannot take the first one's name.
  clock_.Advance(1000);
  ModalAnswerer again(QMessageBox::Yes);
  again.setDialogHandler(ChooseFile(deflated));
  window_->onRestoreBackup();
  ASSERT_EQ(again.seen().size(), 2u);
  EXPECT_EQ(test::ReadFile(ConfigFilePath()), configBytes);
  EXPECT_EQ(test::ReadFile(folder_.file("config.json.replaced-20260528-173001")), before);
}

// Each bad archive is offered with Yes ready; the only box after the dialog must be the refusal
// with its reason, and neither the configuration nor the data folder may change.
TEST_F(FileCommandsTest, RestoreRefusesEveryBadArchiveAndChangesNothing) {
  Open({test::LoopbackDevice(u"D1", 4000)}, {WeekWith({EventAt(1, 8, 0, 0, u"D1")})});
  const std::string before = test::ReadFile(ConfigFilePath());
  const AppConfig backedUp = BackedUpConfig();
  const std::string good = SerializeConfig(English, backedUp.devices, backedUp.schedules);

  struct Case {
    fs::path archive;
    QString reason;
  };
  std::vector<Case> cases = {
      {elsewhere_.file("notes.zip"), "The file is not a ZIP archive, or its table of contents is damaged."},
      {WriteArchive(elsewhere_.file("noconfig.zip"), "", {{u"Tollkeeper/service.log", "x\n"}}),
       "The archive holds no config.json, so it is not a Tollkeeper backup."},
      {WriteArchive(elsewhere_.file("invalid.zip"), "{\"devices\": ["),
       "The config.json in the archive is not a configuration Tollkeeper can read."},
      {WriteArchive(elsewhere_.file("climbing.zip"), good, {{u"Tollkeeper/../../escape.txt", "x"}}),
       "The entry “Tollkeeper/../../escape.txt” in the archive points outside its folder, so the "
       "archive is not trusted."},
  };
  // The first case's file is written only now, since its path comes from the list.
  test::WriteFile(cases[0].archive, "not an archive\n");
  // A stored entry with one byte changed: its checksum no longer matches.
  {
    const fs::path damaged = WriteArchive(elsewhere_.file("damaged.zip"), good);
    std::string bytes = test::ReadFile(damaged);
    // The key is found in the raw archive bytes, so the entry is stored uncompressed; the letter
    // after the opening quote is overwritten with 'D'.
    const size_t at = bytes.find("\"devices\"");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 'D';
    test::WriteFile(damaged, bytes);
    cases.push_back({damaged, "The entry “Tollkeeper/config.json” in the archive is damaged or "
                               "stored in a way Tollkeeper cannot read."});
  }
  if (test::HaveProgram("/usr/bin/python3")) {
    // 200 MiB of zeros deflate to a few hundred kilobytes.
    const fs::path big = elsewhere_.file("big.zip");
    const fs::path config = elsewhere_.file("config.json");
    test::WriteFile(config, good);
    // The configuration entry is valid, so the refusal comes from the second entry alone: 200
    // blocks of 1 MiB make 200 MiB, over the 128 MiB limit; force_zip64=False keeps the entry in
    // the plain format.
    ASSERT_TRUE(RunPython("import zipfile\n"
                          "z=zipfile.ZipFile('" + big.string() + "','w',zipfile.ZIP_DEFLATED)\n"
                          "z.write('" + config.string() + "','Tollkeeper/config.json')\n"
                          "with z.open('Tollkeeper/service.log.1','w',force_zip64=False) as f:\n"
                          "  block=bytes(1<<20)\n"
                          "  for _ in range(200): f.write(block)\n"
                          "z.close()\n"));
    cases.push_back({big, "The entry “Tollkeeper/service.log.1” in the archive is larger than "
                          "any file of a backup (over 128 MiB)."});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive.filename().string());
    // Yes is never used: the refusal comes before any question, so two entries are seen, the
    // dialog and the warning.
    ModalAnswerer answerer(QMessageBox::Yes);
    answerer.setDialogHandler(ChooseFile(c.archive));
    window_->onRestoreBackup();
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_EQ(answerer.seen()[1].title, "Restore backup");
    EXPECT_EQ(answerer.seen()[1].text,
              "The backup could not be restored; nothing was changed.\n\n" + c.reason);
    EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
  }
  // One entry left means no dated copy, no extracted file and no temporary file remained after any
  // refusal.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1)
      << "nothing but config.json in the data folder";
}

}  // namespace
}  // namespace tk
