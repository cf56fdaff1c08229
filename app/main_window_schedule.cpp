// The window's commands on schedules and events: each asks a dialog or a question, changes the
// working copy, saves and refreshes what shows it. The rules behind them (row order, labels,
// copying) live in model/schedule_view.h and interchange/copy_events.h.
#include <QMessageBox>
#include <QStatusBar>
#include <QStringList>
#include <QTableWidget>
#include <vector>

#include "app/dialogs/copy_day_dialog.h"
#include "app/dialogs/copy_schedule_dialog.h"
#include "app/dialogs/event_dialog.h"
#include "app/dialogs/schedule_dialog.h"
#include "app/main_window.h"
#include "app/pages/schedule_page.h"
#include "app/qt_text.h"
#include "catalog/catalog.h"
#include "interchange/copy_events.h"
#include "model/schedule_view.h"
#include "platform/datetime.h"

namespace tk {
namespace {

// The catalog text for `key` as a QString; every localized title and message in this file passes
// through it.
QString Text(MessageKey key) {
  return toQString(catalogText(key));
}

// A modal information box with OK only; the command returns right after it.
void Inform(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

// Yes or No; `defaultNo` makes No the default button (otherwise none is given).
bool Ask(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
         bool defaultNo) {
  // Any answer other than Yes, including Escape or closing the box, counts as No.
  QMessageBox box(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  if (defaultNo) box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// The selected row numbers in their given order, as the std::vector that EventIndexesForRows
// takes.
std::vector<int> Rows(const QList<int>& rows) {
  return std::vector<int>(rows.begin(), rows.end());
}

}  // namespace

// Connects the page's eight requests; testNowRequested goes to onFireNextBell.
void TollkeeperQt::connectSchedulePage() {
  tk::SchedulePage* page = schedulePage_;
  connect(page, &tk::SchedulePage::scheduleChosen, this, &TollkeeperQt::onScheduleChanged);
  connect(page, &tk::SchedulePage::addScheduleRequested, this, &TollkeeperQt::onAddSchedule);
  connect(page, &tk::SchedulePage::editScheduleRequested, this, &TollkeeperQt::onEditSchedule);
  connect(page, &tk::SchedulePage::deleteScheduleRequested, this, &TollkeeperQt::onDeleteSchedule);
  connect(page, &tk::SchedulePage::testNowRequested, this, &TollkeeperQt::onFireNextBell);
  connect(page, &tk::SchedulePage::addEventRequested, this, &TollkeeperQt::onAddEvent);
  connect(page, &tk::SchedulePage::editEventRequested, this, &TollkeeperQt::onEditEvent);
  connect(page, &tk::SchedulePage::deleteEventRequested, this, &TollkeeperQt::onDeleteEvent);
}

// ---- Refreshing ------------------------------------------------------------------------------

Schedule* TollkeeperQt::shownSchedule() {
  // Returns nullptr when currentScheduleId_ names no schedule; commands look it up again after
  // each modal dialog instead of keeping an earlier pointer.
  return FindSchedule(schedules_, currentScheduleId_);
}

const std::vector<BellEvent>& TollkeeperQt::currentScheduleEvents() const {
  // A static empty list, so the returned reference stays valid when no schedule is shown; callers
  // then simply see zero events.
  static const std::vector<BellEvent> kNone;
  const Schedule* shown = FindSchedule(schedules_, currentScheduleId_);
  return shown != nullptr ? shown->events : kNone;
}

Date TollkeeperQt::today() const {
  const LocalDateTime now = clock_.LocalNow();
  // Today's date from clock_, used for the schedule state.
  return Date{now.year, now.month, now.day};
}

void TollkeeperQt::refreshSchedulePicker() {
  // The picker, the state and the Delete button are updated together; Delete is disabled for the
  // default schedule, which onDeleteSchedule refuses as well.
  schedulePage_->showSchedules(schedules_, currentScheduleId_, language_);
  refreshScheduleState();
  schedulePage_->setDeleteAllowed(currentScheduleId_ != kDefaultScheduleId);
}

void TollkeeperQt::refreshScheduleState() {
  const Schedule* shown = FindSchedule(schedules_, currentScheduleId_);
  // With no shown schedule, the page gets nullopt instead of a state.
  schedulePage_->showState(
      shown != nullptr ? std::optional(ScheduleState(*shown, today(), language_)) : std::nullopt);
}

void TollkeeperQt::refreshDayTable(int day) {
  // Each day table gets the whole event list of the shown schedule, the day number and devices_.
  schedulePage_->showDay(day, currentScheduleEvents(), devices_);
}

void TollkeeperQt::refreshDayTables() {
  // Redraws every day from 0 to kDays-1.
  for (int day = 0; day < tk::SchedulePage::kDays; ++day) refreshDayTable(day);
}

void TollkeeperQt::refreshNextBell() {
  const QString bell = QStringLiteral(
      "<img src=':/resources/brandbell.png' height='22' style='vertical-align: middle;'>"
      "&nbsp;&nbsp;");
  QDateTime when;
  QString description;
  // nextBellText returns false when there is no upcoming bell; then both the rich and the plain
  // text show NoUpcomingBell.
  if (!controller_->nextBellText(when, description)) {
    const QString none = Text(MessageKey::NoUpcomingBell);
    schedulePage_->showNextBell(bell + none.toHtmlEscaped(), none);
    return;
  }
  // The QDateTime is rebuilt field by field as a LocalDateTime, so it can be measured in ticks
  // against the same clock_ as now.
  const LocalDateTime at =
      MakeLocalDateTime(when.date().year(), when.date().month(), when.date().day(),
                        when.time().hour(), when.time().minute(), when.time().second());
  // Integer division truncates toward zero: a bell 90.7 s away counts as 90 s, and a bell already
  // due gives zero or less.
  const int64_t seconds = (ToTicks(at) - ToTicks(clock_.LocalNow())) / kTicksPerSecond;
  const QString countdown = toQString(CountdownText(seconds, language_));
  // The plain text carries the same words as the rich text; only the rich version gets the icon
  // and HTML escaping, so a description containing < or & still shows as written.
  const QString plain = Text(MessageKey::NextBell) + QStringLiteral(" ") + description +
                        QStringLiteral("   \u2014   ") + countdown;
  schedulePage_->showNextBell(bell + Text(MessageKey::NextBell).toHtmlEscaped() +
                                  QStringLiteral(" ") + description.toHtmlEscaped() +
                                  QStringLiteral("   \u2014   ") + countdown.toHtmlEscaped(),
                              plain);
}

// ---- Schedules -------------------------------------------------------------------------------

void TollkeeperQt::onScheduleChanged(int comboIndex) {
  // A nullopt id ends here, and choosing the schedule already shown changes nothing.
  const std::optional<int32_t> id = schedulePage_->scheduleIdAt(comboIndex);
  if (!id || *id == currentScheduleId_) return;
  currentScheduleId_ = *id;
  // Only the day tables, the state and the Delete button change; the picker already shows the
  // choice, and the next-bell card is not refreshed here.
  refreshDayTables();
  refreshScheduleState();
  schedulePage_->setDeleteAllowed(currentScheduleId_ != kDefaultScheduleId);
}

void TollkeeperQt::onAddSchedule() {
  Schedule fresh;
  // NextScheduleId picks the id, and the proposed description follows it: id 7 gives "Schedule
  // #7", which the dialog can change.
  fresh.id = NextScheduleId(schedules_);
  fresh.description = toU16(QStringLiteral("Schedule #%1").arg(fresh.id));
  ScheduleDialog dialog(fresh, /*isNew=*/true, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The new schedule becomes the shown one before the picker refresh, so the picker selects it.
  schedules_.push_back(dialog.schedule());
  currentScheduleId_ = dialog.schedule().id;
  saveConfig();
  refreshSchedulePicker();
  refreshDayTables();
  refreshNextBell();
}

void TollkeeperQt::onEditSchedule() {
  const Schedule* shown = shownSchedule();
  if (shown == nullptr) return;
  // The dialog edits a copy of the shown schedule; nothing changes unless it is accepted.
  ScheduleDialog dialog(*shown, /*isNew=*/false, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The dialog may have run long; look the schedule up again rather than trust the pointer.
  Schedule* target = shownSchedule();
  if (target == nullptr) return;
  *target = dialog.schedule();
  saveConfig();
  refreshSchedulePicker();
  refreshScheduleState();
  refreshNextBell();
}

void TollkeeperQt::onDeleteSchedule() {
  const QString title = Text(MessageKey::DeleteSchedule);
  // The default schedule is refused before any lookup, even if the picker allowed the request.
  if (currentScheduleId_ == kDefaultScheduleId) {
    Inform(this, title, Text(MessageKey::DefaultScheduleUndeletable));
    return;
  }
  const Schedule* shown = shownSchedule();
  if (shown == nullptr) return;
  // The description fills %1 and the schedule's event count fills %2.
  const QString question =
      Text(MessageKey::DeleteScheduleConfirm)
          .arg(toQString(shown->description), QString::number(shown->events.size()));
  if (!Ask(this, QMessageBox::Warning, title, question, /*defaultNo=*/true)) return;
  const int32_t id = currentScheduleId_;
  // Every schedule with this id is removed, and the view falls back to the default schedule.
  std::erase_if(schedules_, [id](const Schedule& s) { return s.id == id; });
  currentScheduleId_ = kDefaultScheduleId;
  saveConfig();
  refreshSchedulePicker();
  refreshDayTables();
  refreshNextBell();
}

// ---- Events ----------------------------------------------------------------------------------

void TollkeeperQt::onAddEvent() {
  // A new event needs a device, because it starts on the first device in devices_.
  if (devices_.empty()) {
    Inform(this, QStringLiteral("No devices"),
           QStringLiteral("Please add at least one device before creating an event."));
    return;
  }
  const int day = schedulePage_->currentDay();
  BellEvent fresh;  // 12:00:00, 3 s, bell 1, enabled
  fresh.day = day;
  fresh.deviceId = devices_.front().id;
  // Index -1 puts the event dialog in add mode.
  EventDialog dialog(fresh, -1, &devices_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  Schedule* shown = shownSchedule();
  if (shown == nullptr) return;
  BellEvent added = dialog.event();
  added.day = day;  // the tab decides the day, whatever the dialog held
  shown->events.push_back(added);
  saveConfig();
  refreshDayTable(day);
}

void TollkeeperQt::onEditEvent() {
  const int day = schedulePage_->currentDay();
  const QList<int> rows = selectedRowNumbers(schedulePage_->dayTable(day));
  if (rows.isEmpty()) {
    Inform(this, QStringLiteral("Edit event"), QStringLiteral("Please select an event first."));
    return;
  }
  // Table rows are not event indexes: EventIndexForRow maps the first selected row of this day to
  // an index into the schedule's full event list, and a negative result ends the command.
  const int index = EventIndexForRow(currentScheduleEvents(), day, rows.front());
  if (index < 0) return;
  EventDialog dialog(currentScheduleEvents()[static_cast<size_t>(index)], index, &devices_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  Schedule* shown = shownSchedule();
  // Both the schedule and the index are checked again after the modal dialog.
  if (shown == nullptr || static_cast<size_t>(index) >= shown->events.size()) return;
  BellEvent edited = dialog.event();
  // As when adding, the current tab fixes the event's day.
  edited.day = day;
  shown->events[static_cast<size_t>(index)] = edited;
  saveConfig();
  refreshDayTable(day);
}

void TollkeeperQt::onDeleteEvent() {
  const int day = schedulePage_->currentDay();
  const QList<int> rows = selectedRowNumbers(schedulePage_->dayTable(day));
  const QString title = QStringLiteral("Delete event");
  if (rows.isEmpty()) {
    Inform(this, title, QStringLiteral("Please select an event first."));
    return;
  }
  // Maps every selected row to an event index; an empty result means no row matched, and nothing
  // is asked.
  const std::vector<int> indexes = EventIndexesForRows(currentScheduleEvents(), day, Rows(rows));
  if (indexes.empty()) return;
  const QString question = indexes.size() == 1
                               ? QStringLiteral("Delete the selected event?")
                               : QStringLiteral("Delete %1 selected event(s)?").arg(indexes.size());
  if (!Ask(this, QMessageBox::Question, title, question, /*defaultNo=*/false)) return;
  Schedule* shown = shownSchedule();
  if (shown == nullptr) return;
  // The events at these indexes are removed in one call.
  RemoveEvents(shown->events, indexes);
  saveConfig();
  // Only the current day's table is redrawn, since only its events were removed.
  refreshDayTable(day);
}

void TollkeeperQt::onFireNextBell() {
  // The engine fires the next bell directly and returns false when there is none.
  const bool fired = controller_->engine()->FireNextBell();
  statusBar()->showMessage(fired ? QStringLiteral("Next bell fired. Check the log for details.")
                                 : QStringLiteral("No upcoming bell to fire."),
                           5000);
}

// ---- Copying ---------------------------------------------------------------------------------

void TollkeeperQt::onCopyDay() {
  CopyDayDialog dialog(schedules_, currentScheduleId_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString title = Text(MessageKey::CopyScheduleDay);
  // The dialog can be accepted with no destination day ticked, so that case is caught here.
  const std::vector<int32_t> days = dialog.destinationDays();
  if (days.empty()) {
    Inform(this, title, QStringLiteral("Please select at least one destination day."));
    return;
  }
  // The source and the destination may be the same schedule.
  const Schedule* source = FindSchedule(schedules_, dialog.sourceScheduleId());
  const Schedule* target = FindSchedule(schedules_, dialog.destinationScheduleId());
  if (source == nullptr || target == nullptr) return;
  // The events are collected before the question; an empty source day stops the copy.
  const std::vector<BellEvent> collected = CollectDayEvents(*source, dialog.sourceDay());
  if (collected.empty()) {
    Inform(this, title, QStringLiteral("The source day has no events to copy."));
    return;
  }
  QStringList dayNames;
  for (const int32_t day : days) dayNames << toQString(dayName(day));
  const QString targetName = toQString(ScheduleDisplayName(*target, language_));
  // The first arg fills %1 with the count; the four-string arg then fills the lowest remaining
  // markers, %2 to %5, in order.
  const QString question =
      QStringLiteral(
          "Copy %1 event(s) from \"%2\" / %3\nto schedule \"%4\" / %5 ?\n\nCurrent events on "
          "those destination day(s) will be removed first.")
          .arg(collected.size())
          .arg(toQString(ScheduleDisplayName(*source, language_)),
               toQString(dayName(dialog.sourceDay())), targetName,
               dayNames.join(QStringLiteral(", ")));
  if (!Ask(this, QMessageBox::Question, title, question, /*defaultNo=*/false)) return;
  // The destination is looked up again as a writable pointer; ReplaceDays writes the collected
  // events into the chosen days.
  Schedule* destination = FindSchedule(schedules_, dialog.destinationScheduleId());
  ReplaceDays(*destination, collected, days);
  saveConfig();
  refreshSchedulePicker();
  refreshDayTables();
  statusBar()->showMessage(QStringLiteral("Copied %1 event(s) into %2 day(s) of \"%3\".")
                               .arg(collected.size())
                               .arg(days.size())
                               .arg(targetName),
                           5000);
}

void TollkeeperQt::onCopySchedule() {
  const QString title = Text(MessageKey::CopySchedule);
  // Fewer than two schedules means there is nothing to copy between, so the dialog is not opened.
  if (schedules_.size() < 2) {
    Inform(this, title,
           QStringLiteral("You need at least two schedules to copy from one to another.\n\nUse "
                          "'Add' next to the schedule picker to create another schedule first."));
    return;
  }
  CopyScheduleDialog dialog(schedules_, currentScheduleId_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // A copy from a schedule into itself is refused after the dialog closes.
  if (dialog.sourceScheduleId() == dialog.destinationScheduleId()) {
    Inform(this, title, Text(MessageKey::CopyScheduleSameError));
    return;
  }
  const Schedule* source = FindSchedule(schedules_, dialog.sourceScheduleId());
  const Schedule* target = FindSchedule(schedules_, dialog.destinationScheduleId());
  if (source == nullptr || target == nullptr) return;
  const QString targetName = toQString(ScheduleDisplayName(*target, language_));
  // The target's name fills %1 and the source's name fills %2.
  const QString question = Text(MessageKey::CopyScheduleConfirm)
                               .arg(targetName, toQString(ScheduleDisplayName(*source, language_)));
  // Warning icon with No as the default, as when deleting a schedule.
  if (!Ask(this, QMessageBox::Warning, title, question, /*defaultNo=*/true)) return;
  // The destination is looked up again as writable; the returned count is reported in the status
  // message.
  const size_t copied =
      CopyScheduleEvents(*source, *FindSchedule(schedules_, dialog.destinationScheduleId()));
  saveConfig();
  // Only the day tables are redrawn after copying; the picker is not refreshed.
  refreshDayTables();
  statusBar()->showMessage(Text(MessageKey::CopyScheduleDone).arg(copied).arg(targetName), 6000);
}

}  // namespace tk
