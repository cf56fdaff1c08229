// The Schedule page and its commands, driven through the real window: what the tables, the
// picker and the card show, what each command asks, and what reaches config.json.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app/pages/schedule_page.h"
#include "app/qt_text.h"
#include "app_fixtures.h"
#include "catalog/catalog.h"
#include "gui_support.h"
#include "model/config_file.h"
#include "support/test_support.h"

namespace tk {
namespace {

using test::ModalAnswerer;

constexpr int32_t kSunday = 0, kMonday = 1, kWednesday = 3;

BellEvent Event(int32_t day, int h, int m, int s, const std::u16string& description,
                const std::u16string& device = u"D1", int32_t durationMs = 3000) {
  BellEvent e = test::EventAt(day, h, m, s, device, description);
  e.durationMs = durationMs;
  return e;
}

Schedule ScheduleOf(int32_t id, const std::u16string& description, std::vector<BellEvent> events,
                    int32_t status = Active) {
  Schedule s;
  s.id = id;
  s.description = description;
  s.status = status;
  s.events = std::move(events);
  return s;
}

// Clicks the default (confirming) button of a dialog, so its own checks run.
void Confirm(QWidget* dialog) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->isDefault()) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no default button";
}

// Collects the text of each column of one row, left to right, so a whole row can be compared
// against a single QStringList.
QStringList Row(const QTableWidget* table, int row) {
  QStringList cells;
  for (int column = 0; column < table->columnCount(); ++column) {
    cells << table->item(row, column)->text();
  }
  return cells;
}

// Each test gets its own temporary data folder and a fake clock starting at Tuesday 2026-06-30
// 07:00:00, and the window always sees the service as not installed.
class SchedulePageTest : public ::testing::Test {
 protected:
  SchedulePageTest() {
    // The window reads time only through this clock, so a later clock_.Set followed by a refresh
    // call changes what the page computes.
    hooks_.clock = &clock_;
    hooks_.queryServiceState = [] { return ServiceState::NotInstalled; };
  }
  // setLanguage changes the process-wide current language, so English is restored here to keep a
  // French test from leaking into the next one.
  void TearDown() override { setCurrentLanguage(English); }

  void Write(std::vector<Schedule> schedules, std::vector<Device> devices = {Hall()}) {
    // The schedules pass through EnsureDefaultSchedule and are saved with English as the language;
    // ASSERT_TRUE stops the test if the file cannot be written.
    EnsureDefaultSchedule(schedules);
    ASSERT_TRUE(SaveConfig(English, devices, schedules));
  }
  static Device Hall() {
    Device d = test::LoopbackDevice(u"D1", 9, u"Hall");
    return d;
  }
  // The window loads config.json when it is built, so Write must come before Open; page_ is
  // repointed to the newest window, and every helper below reads that page.
  std::unique_ptr<TollkeeperQt> Open() {
    auto window = std::make_unique<TollkeeperQt>(hooks_);
    window->show();
    page_ = window->schedulePage();
    return window;
  }
  // Parses the file on disk again, so checks see what the commands actually saved rather than the
  // window's in-memory state.
  static AppConfig Stored() {
    AppConfig config;
    EXPECT_TRUE(ParseConfig(test::ReadFile(ConfigFilePath()), config.devices, config.schedules,
                            config.language));
    return config;
  }
  static const Schedule& StoredSchedule(const AppConfig& config, int32_t id) {
    const Schedule* s = FindSchedule(config.schedules, id);
    EXPECT_NE(s, nullptr) << id;
    // When the id is missing, the EXPECT above has already failed, and an empty static schedule is
    // returned so the caller can still read fields without a null dereference.
    static const Schedule kNone;
    return s != nullptr ? *s : kNone;
  }
  QComboBox* Picker() const {
    return page_->findChild<QComboBox*>(QStringLiteral("SchedulePicker"));
  }
  QLabel* State() const { return page_->findChild<QLabel*>(QStringLiteral("SchStateLabel")); }
  QLabel* Card() const { return page_->findChild<QLabel*>(QStringLiteral("NextBell")); }
  QPushButton* Button(const char* name) const {
    return page_->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Selects `rows` of the table of `day` (shown as the current tab).
  void Select(int day, std::initializer_list<int> rows) {
    // Makes `day` the current tab first; the commands act on the shown day's table.
    page_->setCurrentDay(day);
    QTableWidget* table = page_->dayTable(day);
    // The previous selection is cleared so rows from an earlier Select call do not carry over;
    // rows are then selected whole, in the order given.
    table->clearSelection();
    for (int row : rows) {
      table->selectionModel()->select(table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  test::TempDataFolder folder_;
  test::FakeClock clock_{MakeLocalDateTime(2026, 6, 30, 7, 0, 0)};  // a Tuesday
  DesktopHooks hooks_;
  SchedulePage* page_ = nullptr;
};

// Monday events are stored out of time order on purpose, 9:00, 8:00, then 7:05:09, so the table
// must sort them. The durations show the rounding: 1 ms and 0 ms both display as "1 s", and 1001
// ms as "2 s".
TEST_F(SchedulePageTest, DayTablesShowTheShownScheduleInTimeOrder) {
  BellEvent off = Event(kMonday, 8, 0, 0, u"Off", u"D1", 1001);
  off.enabled = false;
  Write({ScheduleOf(
      1, u"",
      {Event(kMonday, 9, 0, 0, u"Nine", u"GONE", 0), off,
       Event(kMonday, 7, 5, 9, u"Early", u"D1", 1), Event(kWednesday, 10, 0, 0, u"Wed")})});
  auto window = Open();
  QTableWidget* monday = page_->dayTable(kMonday);
  ASSERT_EQ(monday->rowCount(), 3);
  EXPECT_EQ(Row(monday, 0), (QStringList{"07:05:09", "Early", "D1 - Hall", "1 s", "1"}));
  EXPECT_EQ(Row(monday, 1), (QStringList{"08:00:00", "Off", "[DISABLED] D1 - Hall", "2 s", "1"}));
  // Device "GONE" is not in the device list, so it is shown with the "(?)" prefix instead of a
  // name.
  EXPECT_EQ(Row(monday, 2), (QStringList{"09:00:00", "Nine", "(?) GONE", "1 s", "1"}));
  EXPECT_EQ(page_->dayTable(kWednesday)->rowCount(), 1);
  EXPECT_EQ(page_->dayTable(kSunday)->rowCount(), 0);
  // Schedule 1 has an empty description, so the picker shows the default-schedule name, which
  // follows the language as checked below.
  EXPECT_EQ(Picker()->currentText(), "1 - Default schedule");
  EXPECT_EQ(test::ShownText(State()), "[ Active ]");
  EXPECT_FALSE(Button("DeleteSchedule")->isEnabled());
  EXPECT_EQ(Button("DeleteSchedule")->toolTip(), "The default schedule cannot be deleted.");

  // French: tab titles, headers, buttons and the picker's default name follow.
  window->setLanguage(French);
  auto* tabs = page_->findChild<QTabWidget*>(QStringLiteral("DayTabs"));
  // The tab index equals the day number, with Sunday at 0.
  EXPECT_EQ(tabs->tabText(kMonday), toQString(dayName(kMonday, French)));
  EXPECT_EQ(monday->horizontalHeaderItem(2)->text(),
            toQString(catalogText(MessageKey::DeviceLabel, French)));
  EXPECT_EQ(Picker()->currentText(),
            "1 - " + toQString(catalogText(MessageKey::DefaultSchedule, French)));
  EXPECT_EQ(test::ShownText(State()),
            "[ " + toQString(catalogText(MessageKey::StatusActive, French)) + " ]");
}

TEST_F(SchedulePageTest, ThePickerSwitchesSchedulesAndShowsThePeriodState) {
  Schedule period =
      ScheduleOf(2, u"School year", {Event(kMonday, 8, 0, 0, u"Period bell")}, Period);
  period.startDate = {2025, 9, 1};
  period.endDate = {2026, 6, 30};
  Write({ScheduleOf(1, u"", {}), period});
  auto window = Open();
  // Picker index 1 is schedule 2, because the picker lists schedules in id order.
  Picker()->setCurrentIndex(1);
  EXPECT_EQ(window->currentScheduleId(), 2);
  EXPECT_EQ(page_->dayTable(kMonday)->rowCount(), 1);
  EXPECT_EQ(test::ShownText(State()), "[ Period 2025-09-01 -> 2026-06-30 ]");
  // The clock is still on 2026-06-30, the period's end date, so the state label must use the
  // in-period style.
  EXPECT_TRUE(State()->styleSheet().contains("#4ade80"));  // the last day of the period
  EXPECT_TRUE(Button("DeleteSchedule")->isEnabled());
  // One day past the end date, the refresh switches the label to a different style.
  clock_.Set(MakeLocalDateTime(2026, 7, 1, 7, 0, 0));
  window->refreshScheduleState();
  EXPECT_TRUE(State()->styleSheet().contains("#a0a0b8"));
}

TEST_F(SchedulePageTest, AddEditAndDeleteSchedules) {
  std::vector<BellEvent> twelve;
  // Twelve events spread over the days (day i % 7, minute i), so the deletion question has a count
  // worth checking.
  for (int i = 0; i < 12; ++i) twelve.push_back(Event(i % 7, 8, i, 0, u"x"));
  Write({ScheduleOf(1, u"", {}), ScheduleOf(2, u"Two", {}), ScheduleOf(5, u"Five", twelve)});
  auto window = Open();

  {  // A new schedule takes the next id and its default name, and becomes the shown one.
    ModalAnswerer answerer;
    answerer.setDialogHandler(Confirm);
    window->onAddSchedule();
  }
  // The new id is 6, one past the highest id 5, not the schedule count plus one.
  EXPECT_EQ(window->currentScheduleId(), 6);
  EXPECT_EQ(Picker()->currentText(), "6 - Schedule #6");
  EXPECT_EQ(StoredSchedule(Stored(), 6).description, u"Schedule #6");

  {  // Editing changes the stored description.
    ModalAnswerer answerer;
    answerer.setDialogHandler([](QWidget* dialog) {
      // The surrounding spaces are trimmed before saving, as the stored "Exams" shows.
      dialog->findChild<QLineEdit*>(QStringLiteral("Description"))->setText("  Exams ");
      Confirm(dialog);
    });
    window->onEditSchedule();
  }
  EXPECT_EQ(StoredSchedule(Stored(), 6).description, u"Exams");
  EXPECT_EQ(Picker()->currentText(), "6 - Exams");

  // Deleting schedule 5 names its 12 events; No keeps it, Yes removes it.
  Picker()->setCurrentIndex(2);
  ASSERT_EQ(window->currentScheduleId(), 5);
  {
    ModalAnswerer no(QMessageBox::No);
    window->onDeleteSchedule();
    ASSERT_EQ(no.seen().size(), 1u);
    EXPECT_EQ(no.seen()[0].title, "Delete schedule");
    EXPECT_EQ(no.seen()[0].text,
              "Delete schedule \"Five\" and its 12 event(s)?\nThis cannot be undone.");
  }
  EXPECT_NE(FindSchedule(Stored().schedules, 5), nullptr);
  {
    ModalAnswerer yes(QMessageBox::Yes);
    window->onDeleteSchedule();
  }
  EXPECT_EQ(FindSchedule(Stored().schedules, 5), nullptr);
  // After the shown schedule is deleted, the page falls back to schedule 1.
  EXPECT_EQ(window->currentScheduleId(), 1);
  EXPECT_EQ(Picker()->currentText(), "1 - Default schedule");

  ModalAnswerer ok;
  // A third delete now targets schedule 1 and only produces the information message; nothing is
  // deleted.
  window->onDeleteSchedule();
  ASSERT_EQ(ok.seen().size(), 1u);
  EXPECT_EQ(ok.seen()[0].text, "The default schedule cannot be deleted.");
}

TEST_F(SchedulePageTest, EventsAreAddedEditedAndDeletedOnTheirDay) {
  // The stored order is c, a, b1, b2, d, so the Monday table shows a, b1, b2, c, d; b1 and b2
  // share 9:00 and keep their stored order.
  Write({ScheduleOf(1, u"",
                    {Event(kMonday, 10, 0, 0, u"c"), Event(kMonday, 8, 0, 0, u"a"),
                     Event(kMonday, 9, 0, 0, u"b1"), Event(kMonday, 9, 0, 0, u"b2"),
                     Event(kMonday, 11, 0, 0, u"d")})});
  auto window = Open();

  {  // A new event on the Wednesday tab gets day 3.
    page_->setCurrentDay(kWednesday);
    ModalAnswerer answerer;
    answerer.setDialogHandler(Confirm);
    window->onAddEvent();
  }
  // The new Wednesday event is appended at the end of the stored list.
  ASSERT_EQ(Stored().schedules[0].events.size(), 6u);
  EXPECT_EQ(Stored().schedules[0].events.back().day, kWednesday);
  EXPECT_EQ(page_->dayTable(kWednesday)->rowCount(), 1);

  // Rows 3 and 1 selected: Edit opens row 1 (b1, not its twin b2).
  Select(kMonday, {3, 1});
  {
    ModalAnswerer answerer;
    answerer.setDialogHandler([](QWidget* dialog) {
      auto* description = dialog->findChild<QLineEdit*>(QStringLiteral("Description"));
      EXPECT_EQ(description->text(), "b1");
      description->setText("b1 edited");
      Confirm(dialog);
    });
    window->onEditEvent();
  }
  const AppConfig edited = Stored();
  // Storage is c, a, b1, b2, d, new, so b1 sits at index 2; editing keeps its position and its
  // day.
  EXPECT_EQ(edited.schedules[0].events[2].description, u"b1 edited");
  EXPECT_EQ(edited.schedules[0].events[2].day, kMonday);

  // Three rows deleted: the question counts them and exactly those go.
  Select(kMonday, {0, 2, 4});  // a, b2, d
  {
    ModalAnswerer yes(QMessageBox::Yes);
    window->onDeleteEvent();
    ASSERT_EQ(yes.seen().size(), 1u);
    EXPECT_EQ(yes.seen()[0].title, "Delete event");
    EXPECT_EQ(yes.seen()[0].text, "Delete 3 selected event(s)?");
  }
  std::vector<std::u16string> left;
  const AppConfig after = Stored();
  for (const BellEvent& e : after.schedules[0].events) left.push_back(e.description);
  EXPECT_EQ(left, (std::vector<std::u16string>{u"c", u"b1 edited", u""}));
  EXPECT_EQ(page_->dayTable(kMonday)->rowCount(), 2);

  // Nothing selected.
  page_->setCurrentDay(kSunday);
  ModalAnswerer ok;
  window->onEditEvent();
  window->onDeleteEvent();
  ASSERT_EQ(ok.seen().size(), 2u);
  EXPECT_EQ(ok.seen()[0].title, "Edit event");
  EXPECT_EQ(ok.seen()[1].text, "Please select an event first.");
}

TEST_F(SchedulePageTest, WithoutDevicesAnEventCannotBeAdded) {
  // An empty device list is saved, so Add is refused before any event dialog opens.
  Write({ScheduleOf(1, u"", {})}, {});
  auto window = Open();
  ModalAnswerer ok;
  window->onAddEvent();
  ASSERT_EQ(ok.seen().size(), 1u);
  EXPECT_EQ(ok.seen()[0].title, "No devices");
  EXPECT_EQ(ok.seen()[0].text, "Please add at least one device before creating an event.");
}

// From the keyboard: Delete on a day table asks the deletion question, Enter opens the event.
TEST_F(SchedulePageTest, DeleteAndEnterKeysOnADayTable) {
  Write({ScheduleOf(1, u"", {Event(kMonday, 8, 0, 0, u"a")})});
  auto window = Open();
  Select(kMonday, {0});
  QTableWidget* table = page_->dayTable(kMonday);
  table->setFocus();
  {
    ModalAnswerer no(QMessageBox::No);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(no.seen().size(), 1u);
    // With one row selected, the question uses singular wording; answering No leaves the event in
    // place.
    EXPECT_EQ(no.seen()[0].text, "Delete the selected event?");
  }
  ModalAnswerer answerer;
  QTest::keyClick(table, Qt::Key_Return);
  ASSERT_EQ(answerer.seen().size(), 1u);
  // Return opens the event dialog; with no handler set, the answerer only records what appeared.
  EXPECT_EQ(answerer.seen()[0].className, "tk::EventDialog");
}

TEST_F(SchedulePageTest, NextBellCardCountsDownInTheLanguageAndTestNowFires) {
  struct Case {
    LocalDateTime now;
    int32_t language;
    QString countdown;
  };
  // The bell: Monday 2026-07-06 08:15:00.
  const Case cases[] = {
      {MakeLocalDateTime(2026, 7, 5, 7, 13, 59), English, "in 1d 1h 1m 1s"},
      {MakeLocalDateTime(2026, 7, 6, 7, 15, 0), English, "in 1h 0m 0s"},
      {MakeLocalDateTime(2026, 7, 6, 8, 14, 1), French, "dans 59s"},
  };
  Write({ScheduleOf(1, u"", {Event(kMonday, 8, 15, 0, u"Recess")})});
  for (const Case& c : cases) {
    clock_.Set(c.now);
    // A fresh window is opened per case so the card is built at that case's time and language.
    auto window = Open();
    window->setLanguage(c.language);
    window->refreshNextBell();
    const QString spoken = QAccessible::queryAccessibleInterface(Card())->text(QAccessible::Name);
    // The accessible name is plain text: the bell, an em dash and three spaces, then the
    // countdown, with no markup (the '<' check below).
    EXPECT_TRUE(spoken.endsWith(QStringLiteral("\u2014   ") + c.countdown)) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains("Monday 08:15:00 - Recess") ||
                spoken.contains(toQString(dayName(kMonday, c.language))))
        << spoken.toStdString();
    EXPECT_FALSE(spoken.contains('<'));
    EXPECT_TRUE(Card()->text().contains(c.countdown));
    // Resets the global language before the next case's window is built.
    setCurrentLanguage(English);
  }

  // The clock is still at the last case's time, so a Monday bell is next and Test Now reports it
  // fired.
  auto window = Open();
  Button("ScheduleTestNow")->click();
  EXPECT_EQ(window->statusBar()->currentMessage(), "Next bell fired. Check the log for details.");

  // Rewriting the config with no events and opening a new window makes the card and Test Now both
  // report that no bell is coming.
  Write({ScheduleOf(1, u"", {})});
  auto empty = Open();
  EXPECT_TRUE(test::ShownText(Card()).endsWith("No upcoming bell scheduled"));
  Button("ScheduleTestNow")->click();
  EXPECT_EQ(empty->statusBar()->currentMessage(), "No upcoming bell to fire.");
}

TEST_F(SchedulePageTest, CopyDayReplacesTheChosenDaysOfTheDestination) {
  Write({ScheduleOf(1, u"", {}),
         ScheduleOf(2, u"Source", {Event(kMonday, 8, 0, 0, u"m1"), Event(kMonday, 9, 0, 0, u"m2")}),
         ScheduleOf(3, u"Target", {Event(2, 7, 0, 0, u"old tue"), Event(5, 7, 0, 0, u"fri")})});
  auto window = Open();
  {
    ModalAnswerer yes(QMessageBox::Yes);
    yes.setDialogHandler([](QWidget* dialog) {
      // Source index 1 is schedule 2 and destination index 2 is schedule 3; Thursday is checked
      // before Tuesday, yet the question lists the days in week order.
      dialog->findChild<QComboBox*>(QStringLiteral("SourceSchedule"))->setCurrentIndex(1);
      dialog->findChild<QComboBox*>(QStringLiteral("SourceDay"))->setCurrentIndex(kMonday);
      dialog->findChild<QComboBox*>(QStringLiteral("DestinationSchedule"))->setCurrentIndex(2);
      dialog->findChild<QCheckBox*>(QStringLiteral("Day4"))->setChecked(true);
      dialog->findChild<QCheckBox*>(QStringLiteral("Day2"))->setChecked(true);
      Confirm(dialog);
    });
    window->onCopyDay();
    // Two modals are seen: the copy dialog, then the Yes/No question.
    ASSERT_EQ(yes.seen().size(), 2u);
    EXPECT_EQ(
        yes.seen()[1].text,
        "Copy 2 event(s) from \"Source\" / Monday\nto schedule \"Target\" / Tuesday, Thursday "
        "?\n\nCurrent events on those destination day(s) will be removed first.");
    std::vector<std::pair<int32_t, std::u16string>> stored;
    const AppConfig copied = Stored();
    for (const BellEvent& e : StoredSchedule(copied, 3).events)
      stored.emplace_back(e.day, e.description);
    // Friday is untouched, the old Tuesday event is removed, and the copies are appended day by
    // day in ascending order, each in source order.
    EXPECT_EQ(stored, (std::vector<std::pair<int32_t, std::u16string>>{
                          {5, u"fri"}, {2, u"m1"}, {2, u"m2"}, {4, u"m1"}, {4, u"m2"}}));
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "Copied 2 event(s) into 2 day(s) of \"Target\".");
  }

  // An empty source day, and no destination day: information, nothing saved.
  const std::string before = test::ReadFile(ConfigFilePath());
  ModalAnswerer ok;
  ok.setDialogHandler([](QWidget* dialog) {
    dialog->findChild<QCheckBox*>(QStringLiteral("Day3"))->setChecked(true);
    Confirm(dialog);  // source: the shown schedule's Sunday, which is empty
  });
  window->onCopyDay();
  // The second run checks no day at all.
  ok.setDialogHandler(Confirm);
  window->onCopyDay();
  // Each run adds two modals: the dialog and its information message.
  ASSERT_EQ(ok.seen().size(), 4u);
  EXPECT_EQ(ok.seen()[1].text, "The source day has no events to copy.");
  EXPECT_EQ(ok.seen()[3].text, "Please select at least one destination day.");
  EXPECT_EQ(test::ReadFile(ConfigFilePath()), before);
}

TEST_F(SchedulePageTest, CopyScheduleReplacesAllEventsOfTheDestination) {
  Write({ScheduleOf(1, u"", {})});
  auto one = Open();
  {
    ModalAnswerer ok;
    // With only one schedule, the command informs instead of opening a dialog.
    one->onCopySchedule();
    ASSERT_EQ(ok.seen().size(), 1u);
    EXPECT_EQ(ok.seen()[0].title, "Copy schedule");
    EXPECT_TRUE(ok.seen()[0].text.startsWith("You need at least two schedules"));
  }
  // The first window is destroyed before the config is rewritten and a new window opened.
  one.reset();

  Write({ScheduleOf(1, u"", {Event(kMonday, 8, 0, 0, u"a"), Event(kSunday, 9, 0, 0, u"b")}),
         ScheduleOf(2, u"Exams", {Event(3, 3, 3, 3, u"gone")})});
  auto window = Open();
  ModalAnswerer yes(QMessageBox::Yes);
  yes.setDialogHandler([](QWidget* dialog) {
    // "Copy to:" starts on the schedule not shown.
    EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("DestinationSchedule"))->currentText(),
              "2 - Exams");
    Confirm(dialog);
  });
  window->onCopySchedule();
  ASSERT_EQ(yes.seen().size(), 2u);
  EXPECT_EQ(yes.seen()[1].text,
            "Replace all events of schedule \"Exams\" with a copy of \"Default schedule\" ?\nThis "
            "cannot be undone.");
  const AppConfig copied = Stored();
  // Every event of schedule 2 is replaced by a copy of schedule 1's events, while its description
  // stays as it was.
  EXPECT_EQ(StoredSchedule(copied, 2).events, StoredSchedule(copied, 1).events);
  EXPECT_EQ(StoredSchedule(copied, 2).description, u"Exams");
  EXPECT_EQ(window->statusBar()->currentMessage(), "Copied 2 event(s) into schedule \"Exams\".");
}

// Every control of the page says what it is to a screen reader.
TEST_F(SchedulePageTest, EveryControlHasAnAccessibleName) {
  Write({ScheduleOf(1, u"", {Event(kMonday, 8, 0, 0, u"a")})});
  auto window = Open();
  for (QWidget* widget : page_->findChildren<QWidget*>()) {
    // Only buttons, combo boxes, tables and the next-bell card are checked; every other widget is
    // skipped.
    if (qobject_cast<QPushButton*>(widget) == nullptr &&
        qobject_cast<QComboBox*>(widget) == nullptr &&
        qobject_cast<QTableWidget*>(widget) == nullptr && widget != Card()) {
      continue;
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    // A name made only of whitespace counts as missing; the class and object name identify the
    // failing widget.
    EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
  }
}

}  // namespace
}  // namespace tk
