// Helpers for tests that drive real widgets without a display (QT_QPA_PLATFORM=offscreen).
//
// Linking gui_support.cpp into a test executable creates one QApplication for all its tests,
// with the application style sheet and icon installed as the program does, before the first test
// runs.
//
// Modal boxes and dialogs run their own event loop, so a test cannot answer them after the call
// that opens them returns. ModalAnswerer answers them from inside that loop:
//
//   ModalAnswerer answerer(QMessageBox::Yes);   // before the call that opens the box
//   window.onDeleteSchedule();                   // blocks until the answerer has pressed Yes
//   ASSERT_EQ(answerer.seen().size(), 1u);
//   EXPECT_EQ(answerer.seen()[0].title, "Delete schedule");
#pragma once

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <ostream>
#include <vector>

class QLabel;
class QMainWindow;
class QMenu;
class QWidget;

namespace tk::test {

// What a modal box showed when it was answered.
struct SeenModal {
  QString className;  // "QMessageBox", or the dialog's class
  QString title;
  QString text;  // a message box's text (plain); empty for other dialogs
};

// While it lives, answers every modal widget that becomes active: a message box by pressing the
// given button (its escape button when it has no such button), any other dialog by rejecting it
// unless a handler is set. Everything answered is recorded in order.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok);
  ~ModalAnswerer();
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  // For dialogs other than message boxes: called with the dialog instead of rejecting it; the
  // handler fills fields and accepts or rejects it.
  void setDialogHandler(std::function<void(QWidget* dialog)> handler);

  // For message boxes with buttons of their own ("CSV", "Replace"): each box, in turn, is
  // answered by the button with the next of these texts (mnemonic "&" ignored); once they are
  // used up, boxes get the standard button again.
  void pressInOrder(const QStringList& buttonTexts);

  const std::vector<SeenModal>& seen() const { return seen_; }

 private:
  void Check();

  QMessageBox::StandardButton button_;
  std::function<void(QWidget*)> dialogHandler_;
  QStringList buttonTexts_;
  std::vector<SeenModal> seen_;
  QTimer timer_;
};

// The child of `parent` with that object name and type; a test failure when there is none.
template <typename T>
T* Child(const QWidget& parent, const char* name) {
  auto* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << "no widget named " << name;
  return child;
}

// A mouse click on the push button of `parent` with that object name.
void Click(const QWidget& parent, const char* button);

// Answers a file dialog with `path` as an operator does, by typing it into the name field
// (selectFile() is taken relative to a folder the dialog may still be loading), and accepts it.
// The acceptance runs from the event loop, so a box it opens can still be answered.
void AnswerFileDialog(QWidget* dialog, const QString& path);

// Shows `widget` as the active window, as the keyboard tests need.
void ShowAndActivate(QWidget& widget);

// Runs the event loop until `condition` holds or `timeout` passes; returns the condition.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));
// Runs the event loop for `duration`.
void Pump(std::chrono::milliseconds duration);

// A left click at `position` (window coordinates) delivered through the window system, so it
// lands on whatever widget the application finds under that point, as a real click does.
void ClickInWindow(QWidget* window, QPoint position);
// The centre of `widget` in the coordinates of its top-level window.
QPoint CentreInWindow(const QWidget* widget);

// The menus of a main window's menu bar, in order.
std::vector<QMenu*> MenusOf(const QMainWindow& window);
QStringList MenuTitles(const QMainWindow& window);
// The texts of a menu's entries, separators left out.
QStringList EntryTexts(const QMenu* menu);

// The names of the labels that label a widget for a screen reader (the labelled-by relation).
QStringList AccessibleLabelsOf(const QWidget* widget);

// Checks that every control below `root` in its window (buttons, fields, lists, spin boxes,
// progress bars, labels that take the keyboard focus) has a name a screen reader speaks; a list
// also needs its own accessible name and a label, since Qt on Linux speaks a combo box by its
// current entry. Failures are reported through GoogleTest; returns how many controls it saw.
int ExpectEveryControlSpoken(QWidget* root);

// A label's text as the operator reads it (rich text reduced to its characters).
QString ShownText(const QLabel* label);

// The lines of the Activity log view of a main window.
QStringList LogLines(const QMainWindow& window);
// The log lines without their "[HH:mm:ss]  " prefix.
QStringList LogMessages(const QMainWindow& window);

}  // namespace tk::test

// Readable Qt texts in assertion messages (found by GoogleTest through the argument's namespace).
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& list, std::ostream* out);
