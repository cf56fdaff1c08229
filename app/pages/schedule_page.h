// The Schedule page: the next-bell card with TEST NOW, the schedule picker with its state and
// buttons, and one tab per weekday with that day's events. The page only shows what the window
// hands it and reports what the operator asks for; the window owns the configuration and does
// the work (ask a dialog, change, save, refresh).
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/model.h"
#include "model/schedule_view.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tk {

class SchedulePage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDays = 7;

  explicit SchedulePage(QWidget* parent = nullptr);

  // Re-applies every catalog text: titles, buttons, tab titles, table headers.
  void retranslate();

  // Rebuilds the picker (without reporting a choice) with `currentId` selected, or the first
  // entry when there is no such schedule.
  void showSchedules(const std::vector<Schedule>& schedules, int32_t currentId, int32_t language);
  // The schedule id of a picker entry.
  std::optional<int32_t> scheduleIdAt(int comboIndex) const;
  // The state label; nothing shown schedule: empty text, the colour left as it was.
  void showState(const std::optional<ScheduleStateView>& state);
  // The schedule Delete button: disabled, with the reason as tool tip, for the default schedule.
  void setDeleteAllowed(bool allowed);

  // Rebuilds the table of `day` from the shown schedule's events.
  void showDay(int day, const std::vector<BellEvent>& events, const std::vector<Device>& devices);
  // The next-bell card: rich text, and the same as plain text for screen readers.
  void showNextBell(const QString& html, const QString& plain);

  int currentDay() const;
  void setCurrentDay(int day);
  QTableWidget* dayTable(int day) const { return tables_.at(static_cast<size_t>(day)); }

 signals:
  void scheduleChosen(int comboIndex);
  void addScheduleRequested();
  void editScheduleRequested();
  void deleteScheduleRequested();
  void testNowRequested();
  void addEventRequested();
  void editEventRequested();
  void deleteEventRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildDayTab(int day);

  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QLabel* nextBell_ = nullptr;
  QPushButton* testNow_ = nullptr;
  QLabel* pickerLabel_ = nullptr;
  QComboBox* picker_ = nullptr;
  QLabel* state_ = nullptr;
  QPushButton* addSchedule_ = nullptr;
  QPushButton* editSchedule_ = nullptr;
  QPushButton* deleteSchedule_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  std::array<QTableWidget*, kDays> tables_{};
  std::array<QPushButton*, kDays> addEvent_{};
  std::array<QPushButton*, kDays> editEvent_{};
  std::array<QPushButton*, kDays> removeEvent_{};
};

}  // namespace tk
