/*
 * Creates the test process's single QApplication through a GoogleTest global environment, which is
 * registered during static initialisation so that it exists before the first test. ModalAnswerer
 * polls for the active modal widget every 10 ms. Its timer also fires inside the nested event loop
 * that a modal box runs, so it can record and answer the box while the call that opened it is
 * still blocked. The free functions wrap QTest event-loop waits and clicks, read menus, labels and
 * the log view, and check accessible names. The PrintTo overloads make GoogleTest print Qt strings
 * readably.
 */
#include "gui_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "app/theme.h"

namespace tk::test {
namespace {

// The one application object of the test process, made as the program makes it.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  // The platform variable must be set before QApplication is constructed, because the platform
  // plugin is chosen during construction.
  void SetUp() override {
    // Also when the binary is started by hand, outside ctest.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so both are members that live as long as
    // app_.
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/resources/appicon.png")));
    app_->setStyleSheet(buildApplicationStyleSheet());
  }
  // Destroys the application after the last test has run, while GoogleTest still owns the
  // environment.
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  // A writable array, because argv holds char* rather than const char*; 16 bytes hold "app_tests"
  // and its terminator.
  char name_[16] = "app_tests";
  // argv ends with a null pointer, following the C convention.
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// GoogleTest takes ownership of the environment; the constant is never read and only forces the
// registration to run at start-up.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

// Polling starts at once, so a modal that becomes active at any point while this object lives is
// handled on a later tick.
ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton button) : button_(button) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() {
  timer_.stop();
}

void ModalAnswerer::setDialogHandler(std::function<void(QWidget*)> handler) {
  dialogHandler_ = std::move(handler);
}

void ModalAnswerer::pressInOrder(const QStringList& buttonTexts) {
  buttonTexts_ = buttonTexts;
}

// Handles at most one modal per tick, the active one; a modal that is still open is seen again on
// the next tick.
void ModalAnswerer::Check() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  SeenModal seen;
  seen.className = QString::fromLatin1(modal->metaObject()->className());
  seen.title = modal->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    // Uses the same rule as QMessageBox to decide whether the text is rich: with AutoText,
    // "<b>Delete</b> it?" is recorded as "Delete it?".
    const bool rich = box->textFormat() == Qt::RichText ||
                      (box->textFormat() == Qt::AutoText && Qt::mightBeRichText(box->text()));
    seen.text = rich ? QTextDocumentFragment::fromHtml(box->text()).toPlainText() : box->text();
    // The box is recorded before any button is pressed, so seen_ keeps the order in which boxes
    // were answered even when a press leads to another box.
    seen_.push_back(seen);
    QAbstractButton* button = nullptr;
    if (!buttonTexts_.isEmpty()) {
      // Takes one text per box even when no button matches it, so later boxes still get their own
      // text.
      const QString wanted = buttonTexts_.takeFirst();
      for (QAbstractButton* candidate : box->buttons()) {
        // The mnemonic is stripped, so "&Replace" matches "Replace"; when several buttons match,
        // the last one wins.
        if (candidate->text().remove(u'&') == wanted) button = candidate;
      }
      EXPECT_NE(button, nullptr) << "no button " << wanted.toStdString() << " on "
                                 << seen.title.toStdString();
    } else {
      // Returns null when the box lacks that standard button; the escape button is then tried.
      button = box->button(button_);
    }
    if (button == nullptr) button = box->escapeButton();
    if (button != nullptr) {
      button->click();
    } else {
      // With no button to press, done(0) still ends the box's event loop.
      box->done(0);
    }
    return;
  }
  seen_.push_back(seen);
  if (dialogHandler_) {
    // The handler must close the dialog itself; if the dialog stays open, the next tick records it
    // again and calls the handler again.
    dialogHandler_(modal);
  } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
    dialog->reject();
  } else {
    modal->close();
  }
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  // qWaitFor processes events until the condition holds or the time runs out, then returns the
  // condition's last value.
  return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

void Pump(std::chrono::milliseconds duration) {
  // Timers and queued calls, including ModalAnswerer's polling, run during the wait.
  QTest::qWait(static_cast<int>(duration.count()));
}

void ClickInWindow(QWidget* window, QPoint position) {
  QWindow* handle = window->window()->windowHandle();
  // The position is in top-level window coordinates, such as the point that CentreInWindow
  // returns.
  QTest::mouseClick(handle, Qt::LeftButton, Qt::NoModifier, position);
}

QPoint CentreInWindow(const QWidget* widget) {
  return widget->mapTo(widget->window(), widget->rect().center());
}

std::vector<QMenu*> MenusOf(const QMainWindow& window) {
  std::vector<QMenu*> menus;
  for (QAction* action : window.menuBar()->actions()) {
    // Plain actions on the menu bar carry no menu and are skipped.
    if (action->menu() != nullptr) menus.push_back(action->menu());
  }
  return menus;
}

QStringList MenuTitles(const QMainWindow& window) {
  QStringList titles;
  for (QMenu* menu : MenusOf(window)) titles << menu->title();
  return titles;
}

QStringList EntryTexts(const QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

void Click(const QWidget& parent, const char* button) {
  QTest::mouseClick(Child<QPushButton>(parent, button), Qt::LeftButton);
}

void AnswerFileDialog(QWidget* dialog, const QString& path) {
  auto* files = qobject_cast<QFileDialog*>(dialog);
  // A fatal assertion returns only from this function; the calling handler keeps running.
  ASSERT_NE(files, nullptr) << "not a file dialog";
  // Qt's own file dialog names its file-name field this way; when the field is missing, selectFile
  // is used instead.
  if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    name->setText(path);
  } else {
    files->selectFile(path);
  }
  // The queued acceptance lets the handler return first; because it has the dialog as its context,
  // it is dropped if the dialog is destroyed before it runs.
  QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
}

void ShowAndActivate(QWidget& widget) {
  widget.show();
  QApplication::setActiveWindow(&widget);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

QStringList AccessibleLabelsOf(const QWidget* widget) {
  QStringList labels;
  // queryAccessibleInterface takes a non-const widget.
  QAccessibleInterface* accessible =
      QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
  if (accessible == nullptr) return labels;
  // Each relation pairs a labelling interface with the relation kind; only the label's Name is
  // collected.
  for (const auto& [label, relation] : accessible->relations(QAccessible::Label)) {
    labels << label->text(QAccessible::Name);
  }
  return labels;
}

// Returns 0 when it checked nothing, for example when no control was found below root.
int ExpectEveryControlSpoken(QWidget* root) {
  int controls = 0;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    auto* label = qobject_cast<QLabel*>(widget);
    const bool list = qobject_cast<QComboBox*>(widget) != nullptr;
    const bool control = list || qobject_cast<QAbstractButton*>(widget) != nullptr ||
                         qobject_cast<QLineEdit*>(widget) != nullptr ||
                         qobject_cast<QAbstractSpinBox*>(widget) != nullptr ||
                         qobject_cast<QProgressBar*>(widget) != nullptr ||
                         (label != nullptr && (label->focusPolicy() & Qt::TabFocus) != 0);
    // Qt's own parts (the line edit inside a spin box, a table's select-all corner, hidden with
    // the row header) are spoken through their owner or not at all, and a dialog opened from here
    // is a window of its own.
    if (!control || widget->window() != root->window() ||
        widget->objectName().startsWith(QStringLiteral("qt_")) ||
        qstrcmp(widget->metaObject()->className(), "QTableCornerButton") == 0) {
      continue;
    }
    ++controls;
    const std::string what =
        std::string(widget->metaObject()->className()) + " " + widget->objectName().toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    if (accessible == nullptr) {
      ADD_FAILURE() << "no accessible interface: " << what;
      continue;
    }
    // A name made only of spaces counts as empty.
    EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty()) << what;
    if (list) {
      EXPECT_FALSE(widget->accessibleName().isEmpty()) << what;
      EXPECT_FALSE(AccessibleLabelsOf(widget).isEmpty()) << what;
    }
  }
  return controls;
}

QString ShownText(const QLabel* label) {
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

QStringList LogLines(const QMainWindow& window) {
  auto* view = window.findChild<QPlainTextEdit*>(QStringLiteral("LogView"));
  // Returning an empty list here avoids the single empty element that splitting an empty text
  // would give.
  if (view == nullptr || view->toPlainText().isEmpty()) return {};
  return view->toPlainText().split(u'\n');
}

QStringList LogMessages(const QMainWindow& window) {
  QStringList messages;
  // For example, "[17:30:00]  one" gives "one"; a line shorter than 12 characters gives an empty
  // string.
  for (const QString& line : LogLines(window)) {
    // "[HH:mm:ss]  " is 12 characters.
    messages << line.mid(12);
  }
  return messages;
}

}  // namespace tk::test

void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& list, std::ostream* out) {
  *out << '[';
  for (qsizetype i = 0; i < list.size(); ++i) {
    // Puts a separator before every element but the first, giving ["a", "b"].
    if (i > 0) *out << ", ";
    PrintTo(list[i], out);
  }
  *out << ']';
}
