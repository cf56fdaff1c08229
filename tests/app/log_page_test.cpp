// The Activity log page through the real window: the line format, copying, saving to a file the
// operator picks, and clearing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <memory>

#include "app/main_window.h"
#include "app/pages/log_page.h"
#include "gui_support.h"
#include "support/test_support.h"

namespace tk {
namespace {

using test::ModalAnswerer;

class LogPageTest : public ::testing::Test {
 protected:
  LogPageTest() {
    hooks_.clock = &clock_;
    hooks_.queryServiceState = [] { return ServiceState::NotInstalled; };
    window_ = std::make_unique<TollkeeperQt>(hooks_);
    window_->show();
    window_->logPage()->clear();  // the engine's start-up lines
  }
  QPushButton* Button(const char* name) const {
    return window_->logPage()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  QString Status() const { return window_->statusBar()->currentMessage(); }

  test::TempDataFolder folder_;
  test::FakeClock clock_{MakeLocalDateTime(2026, 5, 28, 17, 30, 0)};
  DesktopHooks hooks_;
  std::unique_ptr<TollkeeperQt> window_;
};

TEST_F(LogPageTest, SavedLogHasAByteOrderMarkAndTheLinesAsShown) {
  window_->appendLogLine(QStringLiteral("Configuration changed externally, reloading."));
  window_->appendLogLine(QString::fromUtf8("P\u00e9riph\u00e9rique D1 : sonnerie envoy\u00e9e"));
  const QStringList lines = window_->logPage()->text().split(u'\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]  Configuration changed "
                                        "externally, reloading\\.$"))
          .match(lines[0])
          .hasMatch())
      << lines[0].toStdString();

  const std::filesystem::path target = folder_.file("saved.txt");
  QString proposed;
  {
    ModalAnswerer answerer;
    answerer.setDialogHandler([&](QWidget* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      proposed = files->selectedFiles().value(0);
      files->selectFile(QString::fromStdString(target.string()));
      static_cast<QDialog*>(files)->accept();  // as its Save button does
    });
    Button("SaveLog")->click();
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].title, "Save");
  }
  EXPECT_TRUE(proposed.endsWith("/Tollkeeper_log_2026-05-28_17-30-00.txt"))
      << proposed.toStdString();
  const std::string expected = "\xEF\xBB\xBF" + (lines[0] + u'\n' + lines[1]).toStdString();
  EXPECT_EQ(test::ReadFile(target), expected);
  EXPECT_EQ(
      Status(),
      QStringLiteral("Activity log saved to %1").arg(QString::fromStdString(target.string())));

  // A place where no file can be written.
  const QString unwritable = QString::fromStdString(folder_.file("missing/log.txt").string());
  ModalAnswerer answerer(QMessageBox::Ok);
  answerer.setDialogHandler([&](QWidget* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    files->selectFile(unwritable);
    static_cast<QDialog*>(files)->accept();
  });
  window_->onSaveLog();
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[1].title, "Save");
  // The dialog hands back the path in its own spelling of the folder.
  EXPECT_TRUE(answerer.seen()[1].text.startsWith("Could not open the file for writing:\n\n/"));
  EXPECT_TRUE(answerer.seen()[1].text.endsWith("/missing/log.txt"));
}

TEST_F(LogPageTest, CopyPutsTheLinesOnTheClipboardAndAnEmptyLogDoesNothing) {
  window_->appendLogLine(QStringLiteral("one"));
  Button("CopyLog")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), window_->logPage()->text());
  EXPECT_EQ(Status(), "Activity log copied to clipboard.");

  window_->statusBar()->clearMessage();
  QApplication::clipboard()->setText(QStringLiteral("left alone"));
  Button("ClearLog")->click();
  EXPECT_TRUE(window_->logPage()->text().isEmpty());
  Button("CopyLog")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "left alone");
  EXPECT_TRUE(Status().isEmpty());
  ModalAnswerer none;
  Button("SaveLog")->click();
  EXPECT_TRUE(none.seen().empty());
  EXPECT_EQ(Status(), "Activity log is empty.");
}

}  // namespace
}  // namespace tk
