// The editing dialogs driven through their widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/copy_day_dialog.h"
#include "app/dialogs/copy_schedule_dialog.h"
#include "app/dialogs/event_dialog.h"
#include "app/dialogs/schedule_dialog.h"
#include "app/dialogs/stepper.h"
#include "app/qt_text.h"
#include "app_fixtures.h"
#include "catalog/catalog.h"
#include "gui_support.h"

namespace tk {
namespace {

using test::Child;
using test::Click;
using test::ShowAndActivate;

using test::EventAt;
using test::ModalAnswerer;

// The "-" or "+" button of the stepper that holds `spin`.
QPushButton* StepButton(const QSpinBox* spin, const char* name) {
  // Looks on the spin box's parent, because makeStepper moves the spin box into the stepper
  // widget, as the first stepper test asserts.
  return Child<QPushButton>(*spin->parentWidget(), name);
}

// A device with only an id and a description. The dialogs list it as "id - description".
Device NamedDevice(const std::u16string& id, const std::u16string& description) {
  Device device;
  device.id = id;
  device.description = description;
  return device;
}

// Dates left as {} are unset, and ScheduleDialog shows them as the given today and today plus 30
// days.
Schedule ScheduleWith(int32_t id, const std::u16string& description, int32_t status = Active,
                      Date start = {}, Date end = {}) {
  Schedule schedule;
  schedule.id = id;
  schedule.description = description;
  schedule.status = status;
  schedule.startDate = start;
  schedule.endDate = end;
  return schedule;
}

class DialogTest : public ::testing::Test {
 protected:
  void TearDown() override { setCurrentLanguage(English); }

  // Two devices, which the event dialog lists as "D1 - Hall" and "D2 - Gym".
  const std::vector<Device> devices_ = {NamedDevice(u"D1", u"Hall"), NamedDevice(u"D2", u"Gym")};
  // Schedule 1 has no description, and the copy dialogs list it as "1 - Default schedule". Ids 1
  // to 3 let the copy tests pick a current schedule that is either present or absent.
  const std::vector<Schedule> schedules_ = {ScheduleWith(1, u""), ScheduleWith(2, u"Summer"),
                                            ScheduleWith(3, u"Exams")};
};

// ---- Stepper -----------------------------------------------------------------------------------

TEST_F(DialogTest, StepperButtonsStepWithinTheRangeAndLeaveTheFocusOnTheSpinBox) {
  // The first two cases press a button at an end of the 0..23 range, where the value must stay
  // put. The last two step by one inside the range.
  struct Case {
    int start;
    const char* button;
    int expected;
  };
  for (const Case& c : {Case{0, "StepDown", 0}, Case{23, "StepUp", 23}, Case{5, "StepUp", 6},
                        Case{5, "StepDown", 4}}) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.button);
    QWidget window;
    // Created without a parent. makeStepper is what places it under the stepper.
    auto* spin = new QSpinBox;
    spin->setRange(0, 23);
    spin->setValue(c.start);
    spin->setAccessibleName(QStringLiteral("Hour"));
    QWidget* stepper = makeStepper(spin, &window);
    EXPECT_EQ(spin->parentWidget(), stepper);
    ShowAndActivate(window);
    // Focus is placed on the spin box before the click, so the test can tell that pressing a
    // button does not take the focus away.
    spin->setFocus();
    QTest::mouseClick(StepButton(spin, c.button), Qt::LeftButton);
    EXPECT_EQ(spin->value(), c.expected);
    EXPECT_EQ(QApplication::focusWidget(), spin);
  }
}

TEST_F(DialogTest, StepperIsLargeAndLeavesTheKeyboardToTheSpinBox) {
  QWidget window;
  auto* spin = new QSpinBox;
  spin->setRange(0, 59);
  spin->setValue(10);
  spin->setAccessibleName(QStringLiteral("Minute"));
  makeStepper(spin, &window);
  ShowAndActivate(window);

  // The application sheet sets every font size; the stepper's must still win.
  EXPECT_EQ(spin->font().pointSize(), 22);
  EXPECT_TRUE(spin->font().bold());
  // Fixed sizes for the spin box and for each step button. The spin box's own arrows are hidden
  // because the stepper supplies the buttons.
  EXPECT_EQ(spin->width(), 72);
  EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
  for (const char* name : {"StepDown", "StepUp"}) {
    QPushButton* button = StepButton(spin, name);
    EXPECT_EQ(button->size(), QSize(34, 26));
    // The step buttons never take focus, which is also why Tab skips them in the tab-order test.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(StepButton(spin, "StepDown")->accessibleName(), QStringLiteral("Decrease Minute"));
  EXPECT_EQ(StepButton(spin, "StepUp")->accessibleName(), QStringLiteral("Increase Minute"));

  // The keyboard still drives the spin box itself. Up adds 1 (10 to 11), PageUp adds Qt's default
  // page step of 10 (11 to 21), and Down takes 1 back (21 to 20).
  spin->setFocus();
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(spin->value(), 11);
  QTest::keyClick(spin, Qt::Key_PageUp);
  EXPECT_EQ(spin->value(), 21);
  QTest::keyClick(spin, Qt::Key_Down);
  EXPECT_EQ(spin->value(), 20);

  // Without an accessible name on the spin box, the button names fall back to the word "value".
  auto* unnamed = new QSpinBox;
  makeStepper(unnamed, &window);
  EXPECT_EQ(StepButton(unnamed, "StepUp")->accessibleName(), QStringLiteral("Increase value"));
}

// ---- Event dialog ------------------------------------------------------------------------------

TEST_F(DialogTest, EventDialogShowsTheEventAndWritesTheEditedFieldsBack) {
  // EventAt takes the day, hour, minute, second, device id and description, as the shown field
  // values confirm. The duration is shown in whole seconds, so 4000 ms appears as 4.
  BellEvent event = EventAt(3, 7, 45, 30, u"D1", u"Morning");
  event.durationMs = 4000;
  event.bellNumber = 2;
  event.enabled = false;
  // Index 4 opens the dialog as an edit, hence the Save button. The tests below open with -1 for
  // Add and with 0 for Save.
  EventDialog dialog(event, 4, &devices_);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bell Event"));
  EXPECT_EQ(Child<QSpinBox>(dialog, "Hour")->value(), 7);
  EXPECT_EQ(Child<QSpinBox>(dialog, "Minute")->value(), 45);
  EXPECT_EQ(Child<QSpinBox>(dialog, "Second")->value(), 30);
  EXPECT_EQ(Child<QLineEdit>(dialog, "Description")->text(), QStringLiteral("Morning"));
  EXPECT_EQ(Child<QComboBox>(dialog, "Device")->currentText(), QStringLiteral("D1 - Hall"));
  EXPECT_EQ(Child<QSpinBox>(dialog, "Duration")->value(), 4);
  EXPECT_EQ(Child<QSpinBox>(dialog, "BellNumber")->value(), 2);
  auto* confirm = Child<QPushButton>(dialog, "Confirm");
  EXPECT_EQ(confirm->text(), QStringLiteral("Save"));
  EXPECT_TRUE(confirm->isDefault());
  EXPECT_EQ(confirm->property("role").toString(), QStringLiteral("primary"));

  dialog.show();
  // The step button moves the hour from 7 to 8, matching the expected 8:05:00.
  QTest::mouseClick(StepButton(Child<QSpinBox>(dialog, "Hour"), "StepUp"), Qt::LeftButton);
  Child<QSpinBox>(dialog, "Minute")->setValue(5);
  Child<QSpinBox>(dialog, "Second")->setValue(0);
  Child<QComboBox>(dialog, "Device")->setCurrentIndex(1);
  // The duration is typed as 12 seconds and stored as 12000 ms. The bell number 99 is kept as
  // typed.
  Child<QSpinBox>(dialog, "Duration")->setValue(12);
  Child<QSpinBox>(dialog, "BellNumber")->setValue(99);
  Click(dialog, "Confirm");

  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  BellEvent expected = EventAt(3, 8, 5, 0, u"D2", u"Morning");
  expected.durationMs = 12000;
  expected.bellNumber = 99;
  expected.enabled = true;  // a confirmed event rings again
  EXPECT_EQ(dialog.event(), expected);
}

TEST_F(DialogTest, EventDialogShowsWholeSecondsAndSavesMilliseconds) {
  struct Case {
    int32_t storedMs;
    int shown;
    int32_t savedMs;
  };
  // 1500 ms rounds up to 2 s, and 0 and -500 are raised to the 1 s minimum. 7200000 ms is 7200 s,
  // shown as the 3600 s maximum. What is saved is always the shown seconds times 1000.
  for (const Case& c : {Case{1500, 2, 2000}, Case{0, 1, 1000}, Case{-500, 1, 1000},
                        Case{3000, 3, 3000}, Case{7200000, 3600, 3600000}}) {
    SCOPED_TRACE(c.storedMs);
    BellEvent event = EventAt(1, 8, 0, 0, u"D1");
    event.durationMs = c.storedMs;
    event.bellNumber = 0;
    // A stored bell number of 0 is shown and saved as 1.
    EventDialog dialog(event, -1, &devices_);
    EXPECT_EQ(Child<QSpinBox>(dialog, "Duration")->value(), c.shown);
    EXPECT_EQ(Child<QSpinBox>(dialog, "BellNumber")->value(), 1);
    EXPECT_EQ(Child<QPushButton>(dialog, "Confirm")->text(), QStringLiteral("Add"));
    dialog.onAccept();
    EXPECT_EQ(dialog.event().durationMs, c.savedMs);
    EXPECT_EQ(dialog.event().bellNumber, 1);
  }
}

TEST_F(DialogTest, EventDialogSavesTheDescriptionTrimmedAndAtMostFiftyUnits) {
  // The limit counts UTF-16 units, and the bell takes two. 49 letters plus the bell would be 51
  // units, so the bell is dropped whole rather than cut in half. 48 letters plus the bell make
  // exactly 50 and are kept.
  const std::u16string bell = u"\U0001F514";  // two UTF-16 units
  struct Case {
    std::u16string typed;
    std::u16string saved;
  };
  // Surrounding blanks and tabs are trimmed, a blank-only entry is saved as empty, and 60 letters
  // stop at 50.
  for (const Case& c : {Case{u"  Morning recess \t", u"Morning recess"}, Case{u"   ", u""},
                        Case{std::u16string(60, u'x'), std::u16string(50, u'x')},
                        Case{std::u16string(49, u'x') + bell, std::u16string(49, u'x')},
                        Case{std::u16string(48, u'x') + bell, std::u16string(48, u'x') + bell}}) {
    SCOPED_TRACE(toQString(c.typed).toStdString());
    EventDialog dialog(EventAt(1, 8, 0, 0, u"D1"), 0, &devices_);
    auto* field = Child<QLineEdit>(dialog, "Description");
    field->clear();
    field->insert(toQString(c.typed));  // as a paste: the field's length limit applies
    dialog.onAccept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.event().description, c.saved);
  }
}

TEST_F(DialogTest, EventDialogSelectsTheLastDeviceWithTheEventsIdOrElseTheFirst) {
  // D1 appears twice, at rows 0 and 2.
  const std::vector<Device> devices = {NamedDevice(u"D1", u"Hall"), NamedDevice(u"D2", u"Gym"),
                                       NamedDevice(u"D1", u"Annex")};
  struct Case {
    std::u16string eventDevice;
    int selected;
  };
  // The event's id selects the last device with exactly that id, so "D1" selects row 2. An unknown
  // id, the lowercase "d1" and an empty id all fall back to row 0.
  for (const Case& c :
       {Case{u"D1", 2}, Case{u"D2", 1}, Case{u"gone", 0}, Case{u"d1", 0}, Case{u"", 0}}) {
    SCOPED_TRACE(toQString(c.eventDevice).toStdString());
    EventDialog dialog(EventAt(1, 8, 0, 0, c.eventDevice), 0, &devices);
    auto* list = Child<QComboBox>(dialog, "Device");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(2), QStringLiteral("D1 - Annex"));
    EXPECT_EQ(list->currentIndex(), c.selected);
    dialog.onAccept();
    // The saved event takes the id of whichever device the list ended on.
    EXPECT_EQ(dialog.event().deviceId, devices[static_cast<size_t>(c.selected)].id);
  }
}

TEST_F(DialogTest, EventDialogWithoutADeviceWarnsAndStaysOpen) {
  const std::vector<Device> none;
  struct Case {
    const char* name;
    const std::vector<Device>* devices;
    bool clearSelection;
    QString text;
  };
  const QString noDevice =
      QStringLiteral("You must add at least one device before creating an event.");
  // Each case leaves no device to take: no list at all, an empty list, or a list whose selection
  // is cleared. The last case gets its own message.
  for (const Case& c :
       {Case{"no list", nullptr, false, noDevice}, Case{"empty list", &none, false, noDevice},
        Case{"nothing selected", &devices_, true, QStringLiteral("Please select a device.")}}) {
    SCOPED_TRACE(c.name);
    const BellEvent event = EventAt(2, 9, 0, 0, u"D1", u"Lunch");
    EventDialog dialog(event, -1, c.devices);
    if (c.clearSelection) Child<QComboBox>(dialog, "Device")->setCurrentIndex(-1);
    dialog.show();
    // The hour is changed first, so the test can see that a refused confirm keeps what was typed
    // while the event itself stays as given.
    Child<QSpinBox>(dialog, "Hour")->setValue(10);
    ModalAnswerer answerer;
    Click(dialog, "Confirm");
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Validation"));
    EXPECT_EQ(answerer.seen()[0].text, c.text);
    // The warning does not close the dialog.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.event(), event);
    EXPECT_EQ(Child<QSpinBox>(dialog, "Hour")->value(), 10);
  }
}

TEST_F(DialogTest, EventDialogSpeaksTheCurrentLanguage) {
  // The language is set before each dialog is built. Both the Add dialog (-1) and the edit dialog
  // (0) are checked for their French confirm text.
  setCurrentLanguage(French);
  EventDialog added(EventAt(1, 8, 0, 0, u"D1"), -1, &devices_);
  EXPECT_EQ(added.windowTitle(), QStringLiteral("Sonnerie"));
  EXPECT_EQ(Child<QPushButton>(added, "Confirm")->text(), QStringLiteral("Ajouter"));
  EXPECT_EQ(Child<QPushButton>(added, "Cancel")->text(), QStringLiteral("Annuler"));
  // "Périphérique :" read without its colon and the blank before it.
  EXPECT_EQ(Child<QComboBox>(added, "Device")->accessibleName(),
            QString::fromUtf8("P\u00e9riph\u00e9rique"));
  EXPECT_EQ(Child<QLineEdit>(added, "Description")->placeholderText(),
            toQString(catalogText(MessageKey::DescriptionPlaceholder, French)));
  EventDialog edited(EventAt(1, 8, 0, 0, u"D1"), 0, &devices_);
  EXPECT_EQ(Child<QPushButton>(edited, "Confirm")->text(), QStringLiteral("Enregistrer"));
}

// ---- Schedule dialog ---------------------------------------------------------------------------

const QDate kToday(2025, 3, 10);

// Today is passed in as kToday rather than read from a clock. Unset dates therefore become
// 2025-03-10 and, 30 days later, 2025-04-09. Confirming without changes stores those shown dates
// in place of the unset ones.
TEST_F(DialogTest, ScheduleDialogConfirmedUnchangedStoresTheShownDates) {
  Schedule schedule = ScheduleWith(4, u"Exams");
  schedule.events = {EventAt(1, 8, 0, 0, u"D1")};
  // false opens the dialog for editing: the title reads Edit schedule and the id is read-only.
  ScheduleDialog dialog(schedule, false, nullptr, kToday);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit schedule"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "Id")->text(), QStringLiteral("4"));
  EXPECT_TRUE(Child<QLineEdit>(dialog, "Id")->isReadOnly());
  EXPECT_EQ(Child<QDateEdit>(dialog, "StartDate")->displayFormat(), QStringLiteral("yyyy-MM-dd"));
  EXPECT_TRUE(Child<QDateEdit>(dialog, "StartDate")->calendarPopup());
  dialog.onAccept();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  Schedule expected = schedule;
  expected.startDate = Date{2025, 3, 10};
  expected.endDate = Date{2025, 4, 9};
  EXPECT_EQ(dialog.schedule(), expected);
}

// Each date is judged on its own. A zero month or day, an impossible day such as February 30, or a
// negative year makes that date fall back: the start to today, the end to today plus 30 days. In
// the third case only the start falls back.
TEST_F(DialogTest, ScheduleDialogStartsFromStoredDatesOnlyWhenEveryPartIsSet) {
  struct Case {
    Date start;
    Date end;
    QDate shownStart;
    QDate shownEnd;
  };
  for (const Case& c : {Case{{2025, 9, 1}, {2026, 6, 30}, QDate(2025, 9, 1), QDate(2026, 6, 30)},
                        Case{{2025, 0, 1}, {2026, 6, 0}, kToday, kToday.addDays(30)},
                        Case{{0, 0, 0}, {2026, 6, 30}, kToday, QDate(2026, 6, 30)},
                        Case{{2025, 2, 30}, {-1, 1, 1}, kToday, kToday.addDays(30)}}) {
    SCOPED_TRACE(testing::Message() << c.start.year << "-" << c.start.month << "-" << c.start.day);
    ScheduleDialog dialog(ScheduleWith(2, u"Term", Period, c.start, c.end), false, nullptr, kToday);
    EXPECT_EQ(Child<QDateEdit>(dialog, "StartDate")->date(), c.shownStart);
    EXPECT_EQ(Child<QDateEdit>(dialog, "EndDate")->date(), c.shownEnd);
  }
}

// On confirm, the default schedule's blank description is replaced with that schedule's name in
// the current language, checked for each of the three languages.
TEST_F(DialogTest, DefaultScheduleWithoutDescriptionGetsTheDefaultNameOfTheLanguage) {
  for (int32_t language : {English, French, Spanish}) {
    SCOPED_TRACE(language);
    setCurrentLanguage(language);
    ScheduleDialog dialog(ScheduleWith(kDefaultScheduleId, u""), false, nullptr, kToday);
    dialog.onAccept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.schedule().description, catalogText(MessageKey::DefaultSchedule, language));
  }
  // Any other schedule without a description must be given one.
  setCurrentLanguage(English);
  // true opens the dialog for adding, with the title Add schedule and an empty description left
  // for the user to fill in.
  ScheduleDialog other(ScheduleWith(2, u""), true, nullptr, kToday);
  EXPECT_EQ(other.windowTitle(), QStringLiteral("Add schedule"));
  EXPECT_EQ(Child<QPushButton>(other, "Confirm")->text(), QStringLiteral("Add"));
  EXPECT_TRUE(Child<QLineEdit>(other, "Description")->text().isEmpty());
}

TEST_F(DialogTest, ScheduleDialogRefusesABlankDescriptionAndFocusesIt) {
  const Schedule schedule = ScheduleWith(2, u"Summer");
  ScheduleDialog dialog(schedule, false, nullptr, kToday);
  ShowAndActivate(dialog);
  auto* description = Child<QLineEdit>(dialog, "Description");
  description->setText(QStringLiteral("  \t "));
  // Focus is moved away first, so the check below shows that the refusal puts it back on the
  // description.
  Child<QComboBox>(dialog, "Status")->setFocus();
  {
    ModalAnswerer answerer;
    Click(dialog, "Confirm");
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].className, QStringLiteral("QMessageBox"));
    // The warning's title is the dialog's own title.
    EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Edit schedule"));
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Please enter a description."));
  }
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), description);
  EXPECT_EQ(dialog.schedule(), schedule);

  // On the second try the description is accepted and stored trimmed.
  description->setText(QStringLiteral(" Winter "));
  Click(dialog, "Confirm");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.schedule().description, u"Winter");
}

TEST_F(DialogTest, ScheduleDialogRefusesAStartAfterTheEndOnlyForAPeriod) {
  struct Case {
    int status;
    QDate start;
    QDate end;
    bool accepted;
  };
  // A start one day after the end is refused only for Period, and equal dates pass. For Active and
  // Inactive, the reversed dates are stored as they are.
  for (const Case& c : {Case{Period, QDate(2025, 5, 2), QDate(2025, 5, 1), false},
                        Case{Period, QDate(2025, 5, 1), QDate(2025, 5, 1), true},
                        Case{Period, QDate(2025, 5, 1), QDate(2025, 6, 1), true},
                        Case{Active, QDate(2025, 5, 2), QDate(2025, 5, 1), true},
                        Case{Inactive, QDate(2025, 5, 2), QDate(2025, 5, 1), true}}) {
    SCOPED_TRACE(testing::Message() << c.status << " " << c.start.toString().toStdString());
    ScheduleDialog dialog(ScheduleWith(2, u"Term"), false, nullptr, kToday);
    ShowAndActivate(dialog);
    Child<QComboBox>(dialog, "Status")->setCurrentIndex(c.status);
    auto* start = Child<QDateEdit>(dialog, "StartDate");
    start->setDate(c.start);
    Child<QDateEdit>(dialog, "EndDate")->setDate(c.end);
    // Focus starts on the description, so a refusal can be seen moving it to the start date.
    Child<QLineEdit>(dialog, "Description")->setFocus();
    ModalAnswerer answerer;
    Click(dialog, "Confirm");
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(answerer.seen().empty());
      EXPECT_EQ(dialog.schedule().status, c.status);
      EXPECT_EQ(dialog.schedule().startDate,
                (Date{c.start.year(), c.start.month(), c.start.day()}));
      EXPECT_EQ(dialog.schedule().endDate, (Date{c.end.year(), c.end.month(), c.end.day()}));
    } else {
      ASSERT_EQ(answerer.seen().size(), 1u);
      EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Edit schedule"));
      EXPECT_EQ(answerer.seen()[0].text,
                QStringLiteral("Start date must be before or equal to end date."));
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_EQ(dialog.focusWidget(), start);
    }
  }
}

TEST_F(DialogTest, ScheduleDialogShowsThePeriodGroupOnlyForAPeriodAndRefits) {
  ScheduleDialog dialog(ScheduleWith(2, u"Term", Period), false, nullptr, kToday);
  auto* group = Child<QGroupBox>(dialog, "PeriodGroup");
  auto* status = Child<QComboBox>(dialog, "Status");
  // The status combo's index equals the status value, with Period at index 2.
  EXPECT_EQ(status->currentIndex(), Period);
  EXPECT_EQ(status->itemText(2), QStringLiteral("Period"));
  EXPECT_TRUE(group->isVisibleTo(&dialog));
  dialog.show();
  const int tall = dialog.height();

  // Hiding the group shrinks the dialog, and showing it again restores exactly the first height.
  status->setCurrentIndex(Inactive);
  EXPECT_FALSE(group->isVisible());
  EXPECT_LT(dialog.height(), tall);
  status->setCurrentIndex(Period);
  EXPECT_TRUE(group->isVisible());
  EXPECT_EQ(dialog.height(), tall);
  status->setCurrentIndex(Active);
  EXPECT_FALSE(group->isVisible());

  ScheduleDialog active(ScheduleWith(2, u"Term", Active), false, nullptr, kToday);
  EXPECT_FALSE(Child<QGroupBox>(active, "PeriodGroup")->isVisibleTo(&active));
}

// ---- Copy dialogs ------------------------------------------------------------------------------

TEST_F(DialogTest, CopyDayDialogNeverOffersTheSourceDayAsItsOwnDestination) {
  // Current schedule 2 becomes both source and destination, and the source day starts on Sunday
  // (0), so Sunday's box is the one disabled.
  CopyDayDialog dialog(schedules_, 2, nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copy schedule day..."));
  auto* source = Child<QComboBox>(dialog, "SourceSchedule");
  auto* sourceDay = Child<QComboBox>(dialog, "SourceDay");
  auto* destination = Child<QComboBox>(dialog, "DestinationSchedule");
  EXPECT_EQ(source->itemText(0), QStringLiteral("1 - Default schedule"));
  EXPECT_EQ(source->itemText(2), QStringLiteral("3 - Exams"));
  EXPECT_EQ(dialog.sourceScheduleId(), 2);
  EXPECT_EQ(dialog.destinationScheduleId(), 2);
  EXPECT_EQ(sourceDay->count(), 7);
  EXPECT_EQ(sourceDay->currentText(), QStringLiteral("Sunday"));
  EXPECT_EQ(dialog.sourceDay(), 0);

  std::vector<QCheckBox*> days;
  for (int day = 0; day < 7; ++day) {
    days.push_back(Child<QCheckBox>(dialog, ("Day" + std::to_string(day)).c_str()));
    EXPECT_EQ(days.back()->text(), toQString(dayName(day)));
    EXPECT_FALSE(days.back()->isChecked());
  }
  auto enabledDays = [&days] {
    std::vector<int> enabled;
    for (int day = 0; day < 7; ++day) {
      if (days[static_cast<size_t>(day)]->isEnabled()) enabled.push_back(day);
    }
    return enabled;
  };
  EXPECT_EQ(enabledDays(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // A new source day in the same schedule: that day's box is cleared and disabled, Sunday's
  // comes back unchecked, the others keep their state.
  days[3]->setChecked(true);
  days[5]->setChecked(true);
  sourceDay->setCurrentIndex(3);
  EXPECT_EQ(enabledDays(), (std::vector<int>{0, 1, 2, 4, 5, 6}));
  EXPECT_FALSE(days[3]->isChecked());
  EXPECT_FALSE(days[0]->isChecked());
  EXPECT_TRUE(days[5]->isChecked());

  // Another destination schedule frees every day; changing the source schedule to the
  // destination's guards the source day again.
  destination->setCurrentIndex(2);
  EXPECT_EQ(enabledDays(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  days[3]->setChecked(true);
  days[1]->setChecked(true);
  // The days come back in ascending order, whatever order they were checked in.
  EXPECT_EQ(dialog.destinationDays(), (std::vector<int32_t>{1, 3, 5}));
  source->setCurrentIndex(2);
  EXPECT_EQ(enabledDays(), (std::vector<int>{0, 1, 2, 4, 5, 6}));
  // Day 3 is dropped because it became the guarded source day again, which unchecked it.
  EXPECT_EQ(dialog.destinationDays(), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(dialog.sourceScheduleId(), 3);
  EXPECT_EQ(dialog.destinationScheduleId(), 3);
  EXPECT_EQ(dialog.sourceDay(), 3);
}

TEST_F(DialogTest, CopyDayDialogStartsOnTheFirstScheduleWhenTheCurrentOneIsMissing) {
  // Id 42 is not in the list, so both sides start on schedule 1, and its Sunday is guarded.
  CopyDayDialog dialog(schedules_, 42, nullptr);
  EXPECT_EQ(dialog.sourceScheduleId(), 1);
  EXPECT_EQ(dialog.destinationScheduleId(), 1);
  EXPECT_FALSE(Child<QCheckBox>(dialog, "Day0")->isEnabled());
}

TEST_F(DialogTest, CopyScheduleDialogOffersTheCurrentScheduleAndAnotherOne) {
  struct Case {
    std::vector<Schedule> schedules;
    int32_t current;
    int32_t from;
    int32_t to;
  };
  // The destination is the first schedule that is not the current one: 2 when the current is 1,
  // otherwise 1. A missing current id starts both sides on 1, a single schedule can only copy to
  // itself, and an empty list gives 0 for both.
  for (const Case& c :
       {Case{schedules_, 1, 1, 2}, Case{schedules_, 2, 2, 1}, Case{schedules_, 3, 3, 1},
        Case{schedules_, 42, 1, 1}, Case{{ScheduleWith(1, u"")}, 1, 1, 1}, Case{{}, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.schedules.size() << " schedules, current " << c.current);
    CopyScheduleDialog dialog(c.schedules, c.current, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copy schedule"));
    EXPECT_EQ(dialog.sourceScheduleId(), c.from);
    EXPECT_EQ(dialog.destinationScheduleId(), c.to);
  }
  CopyScheduleDialog dialog(schedules_, 1, nullptr);
  // Index 2 of the destination list is schedule 3.
  Child<QComboBox>(dialog, "DestinationSchedule")->setCurrentIndex(2);
  EXPECT_EQ(dialog.destinationScheduleId(), 3);
  EXPECT_EQ(Child<QComboBox>(dialog, "DestinationSchedule")->itemText(1),
            QStringLiteral("2 - Summer"));
}

// ---- Every dialog: keyboard and screen reader --------------------------------------------------

struct DialogCase {
  const char* name;
  // Builds a fresh dialog each time it is called, so one case can be opened once per key in the
  // keyboard test.
  std::function<std::unique_ptr<QDialog>()> make;
  // Object names and the accessible names they must have.
  std::vector<std::pair<const char*, QString>> names;
};

// The factories capture devices and schedules by reference, so both vectors must outlive every use
// of the returned cases. The fixture's members do.
std::vector<DialogCase> EveryDialog(const std::vector<Device>& devices,
                                    const std::vector<Schedule>& schedules) {
  return {
      {"event",
       [&devices] {
         return std::make_unique<EventDialog>(EventAt(1, 8, 0, 0, u"D1"), -1, &devices);
       },
       {{"Hour", QStringLiteral("Hour")},
        {"Description", QStringLiteral("Description")},
        {"Device", QStringLiteral("Device")},
        {"Duration", QStringLiteral("Duration (s)")},
        {"BellNumber", QStringLiteral("Bell number")},
        {"StepDown", QStringLiteral("Decrease Hour")},
        {"Confirm", QStringLiteral("Add")}}},
      {"schedule",
       [] {
         return std::make_unique<ScheduleDialog>(ScheduleWith(2, u"Term", Period), false, nullptr,
                                                 kToday);
       },
       {{"Id", QStringLiteral("ID")},
        {"Description", QStringLiteral("Description")},
        {"Status", QStringLiteral("Status")},
        {"StartDate", QStringLiteral("Start date")},
        {"EndDate", QStringLiteral("End date")}}},
      {"copy day",
       [&schedules] { return std::make_unique<CopyDayDialog>(schedules, 2, nullptr); },
       {{"SourceSchedule", QStringLiteral("Schedule")},
        {"SourceDay", QStringLiteral("Source day")},
        {"Day1", QStringLiteral("Monday")},
        {"Confirm", QStringLiteral("Copy")}}},
      {"copy schedule",
       [&schedules] { return std::make_unique<CopyScheduleDialog>(schedules, 2, nullptr); },
       {{"SourceSchedule", QStringLiteral("Copy from")},
        {"DestinationSchedule", QStringLiteral("Copy to")},
        {"Cancel", QStringLiteral("Cancel")}}},
  };
}

// Each factory builds content that passes validation, so Return, keypad Enter and Escape must all
// close the dialog without any message box.
TEST_F(DialogTest, EveryDialogIsConfirmedByEnterAndCancelledByEscape) {
  for (const DialogCase& c : EveryDialog(devices_, schedules_)) {
    for (const auto& [key, result] :
         {std::pair{Qt::Key_Return, QDialog::Accepted}, std::pair{Qt::Key_Enter, QDialog::Accepted},
          std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
      SCOPED_TRACE(testing::Message() << c.name << " key " << key);
      // A new dialog for every key, since each key closes the dialog it is sent to.
      std::unique_ptr<QDialog> dialog = c.make();
      ShowAndActivate(*dialog);
      // The key goes to whatever has focus, so this also checks that focus lands inside the dialog
      // once it is shown.
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      EXPECT_EQ(focus->window(), dialog.get());
      ModalAnswerer answerer;  // a validation box would show here
      QTest::keyClick(focus, key);
      EXPECT_EQ(dialog->result(), result);
      EXPECT_FALSE(dialog->isVisible());
      EXPECT_TRUE(answerer.seen().empty());
    }
  }
}

TEST_F(DialogTest, EventDialogTabsThroughTheFieldsInTheOrderShown) {
  EventDialog dialog(EventAt(1, 8, 0, 0, u"D1"), 0, &devices_);
  ShowAndActivate(dialog);
  QStringList order;
  // Nine Tab presses visit the nine controls in the order listed. The step buttons take no focus
  // and are skipped, and the last press wraps around to Hour.
  for (int i = 0; i < 9; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, (QStringList{"Hour", "Minute", "Second", "Description", "Device", "Duration",
                                "BellNumber", "Cancel", "Confirm"}));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Hour"));
}

TEST_F(DialogTest, EveryControlOfEveryDialogHasASpokenName) {
  for (const DialogCase& c : EveryDialog(devices_, schedules_)) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QDialog> dialog = c.make();
    dialog->show();
    // The helper returns how many controls it checked. Requiring at least 4 keeps a dialog with
    // hardly any checked controls from passing.
    const int controls = test::ExpectEveryControlSpoken(dialog.get());
    EXPECT_GE(controls, 4);
    for (const auto& [object, name] : c.names) {
      QWidget* widget = Child<QWidget>(*dialog, object);
      ASSERT_NE(widget, nullptr);
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      // For a combo box, the accessible name is checked on the widget, and its visible labels need
      // only start with that name, since a label may carry more text after it, such as a colon.
      // Every other control is checked through its accessible interface.
      if (qobject_cast<QComboBox*>(widget) != nullptr) {
        EXPECT_EQ(widget->accessibleName(), name) << object;
        const QStringList labels = test::AccessibleLabelsOf(widget);
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                                [&](const QString& label) { return label.startsWith(name); }))
            << object << " labelled by " << labels.join(u'|').toStdString();
      } else {
        EXPECT_EQ(accessible->text(QAccessible::Name), name) << object;
      }
    }
  }
}

}  // namespace
}  // namespace tk
