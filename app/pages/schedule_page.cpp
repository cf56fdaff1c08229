/*
 * Builds the Schedule page: a next-bell banner with a test button, a schedule picker with its
 * state label and buttons, and one tab per weekday, each holding an event table and its buttons.
 * The window fills the page through showSchedules, showState, showDay and showNextBell, and the
 * page reports the operator's wishes only as signals. tables_, addEvent_, editEvent_ and
 * removeEvent_ are indexed by day and filled once per tab by buildDayTab during construction.
 * Their texts and headers stay empty until retranslate runs.
 */
#include "app/pages/schedule_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/pages/page_support.h"
#include "app/qt_text.h"
#include "model/text.h"

namespace tk {
namespace {

// The columns are time, description, device, duration and bell, in the order retranslate labels
// them.
constexpr int kColumns = 5;

// A null role sets no "role" property at all, rather than an empty one.
QPushButton* MakeButton(QWidget* parent, const char* role = nullptr) {
  auto* button = new QPushButton(parent);
  if (role != nullptr) button->setProperty("role", QString::fromLatin1(role));
  return button;
}

// Without ItemIsEditable the cell cannot be edited in place, even if the table's edit triggers
// change later.
QTableWidgetItem* Cell(const std::u16string& text) {
  auto* item = new QTableWidgetItem(toQString(text));
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

SchedulePage::SchedulePage(QWidget* parent) : QWidget(parent) {
  QVBoxLayout* layout = MakePageLayout(this, 14);

  // 1. Header.
  title_ = MakeRoleLabel("title", this);
  subtitle_ = MakeRoleLabel("subtitle", this);
  AddHeaderRow(layout, title_, subtitle_);

  // 2. Next bell and TEST NOW.
  auto* nextRow = new QHBoxLayout();
  nextRow->setSpacing(12);
  nextBell_ = new QLabel(this);
  nextBell_->setObjectName(QStringLiteral("NextBell"));
  nextBell_->setMinimumHeight(44);
  nextBell_->setContentsMargins(16, 8, 16, 8);
  nextBell_->setTextFormat(Qt::RichText);
  // A long description, or a long language, takes a second line rather than losing the
  // countdown at the end.
  nextBell_->setWordWrap(true);
  nextBell_->setStyleSheet(
      QStringLiteral("#NextBell { background-color: %1; color: %2; border-radius: 8px; "
                     "font-size: 11pt; font-weight: 600; }")
          .arg(QStringLiteral("#2d2d44"), QStringLiteral("#e4e4ef")));
  nextRow->addWidget(nextBell_, 1);
  testNow_ = MakeButton(this, "primary");
  testNow_->setObjectName(QStringLiteral("ScheduleTestNow"));
  connect(testNow_, &QPushButton::clicked, this, &SchedulePage::testNowRequested);
  nextRow->addWidget(testNow_);
  layout->addLayout(nextRow);

  // 3. The schedule picker, its state and buttons.
  auto* scheduleRow = new QHBoxLayout();
  scheduleRow->setSpacing(8);
  pickerLabel_ = MakeRoleLabel("subtitle", this);
  scheduleRow->addWidget(pickerLabel_);
  picker_ = new QComboBox(this);
  picker_->setObjectName(QStringLiteral("SchedulePicker"));
  picker_->setMinimumWidth(280);
  // The buddy lets the label's mnemonic move focus to the picker.
  pickerLabel_->setBuddy(picker_);
  // The signal passes on the combo index, not a schedule id; scheduleIdAt turns that index into an
  // id.
  connect(picker_, &QComboBox::currentIndexChanged, this, &SchedulePage::scheduleChosen);
  scheduleRow->addWidget(picker_);
  state_ = new QLabel(this);
  state_->setObjectName(QStringLiteral("SchStateLabel"));
  // A period's dates in French or Spanish do not fit beside the picker and the buttons on one
  // line: the label wraps, but never inside a date.
  state_->setTextFormat(Qt::RichText);
  state_->setWordWrap(true);
  scheduleRow->addWidget(state_);
  addSchedule_ = MakeButton(this, "primary");
  addSchedule_->setObjectName(QStringLiteral("AddSchedule"));
  editSchedule_ = MakeButton(this);
  editSchedule_->setObjectName(QStringLiteral("EditSchedule"));
  deleteSchedule_ = MakeButton(this);
  deleteSchedule_->setObjectName(QStringLiteral("DeleteSchedule"));
  connect(addSchedule_, &QPushButton::clicked, this, &SchedulePage::addScheduleRequested);
  connect(editSchedule_, &QPushButton::clicked, this, &SchedulePage::editScheduleRequested);
  connect(deleteSchedule_, &QPushButton::clicked, this, &SchedulePage::deleteScheduleRequested);
  scheduleRow->addWidget(addSchedule_);
  scheduleRow->addWidget(editSchedule_);
  scheduleRow->addWidget(deleteSchedule_);
  scheduleRow->addStretch();
  layout->addLayout(scheduleRow);

  // 4. The weekdays, Sunday first.
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("DayTabs"));
  // The tab index equals the day number, from 0 (Sunday) to kDays - 1, so currentDay and
  // setCurrentDay use the tab index directly as the day.
  for (int day = 0; day < kDays; ++day) tabs_->addTab(buildDayTab(day), QString());
  layout->addWidget(tabs_, 1);
}

QWidget* SchedulePage::buildDayTab(int day) {
  const auto d = static_cast<size_t>(day);
  auto* tab = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(12, 16, 12, 12);
  layout->setSpacing(12);

  auto* table = new QTableWidget(0, kColumns, tab);
  // Each table gets its own name, such as "DayTable3" for day 3.
  table->setObjectName(QStringLiteral("DayTable%1").arg(day));
  table->verticalHeader()->setVisible(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QHeaderView* header = table->horizontalHeader();
  // Fitting the columns to their contents looks at the rows on screen only: measuring every row
  // of a long day would cost more than building it.
  header->setResizeContentsPrecision(0);
  // Only the description column (1) stretches; the others fit their contents.
  for (int column = 0; column < kColumns; ++column) {
    header->setSectionResizeMode(
        column, column == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  }
  connect(table, &QTableWidget::cellDoubleClicked, this, &SchedulePage::editEventRequested);
  // From the keyboard: Enter opens the selected event, Delete removes the selection (both
  // through the same commands as the buttons, so the same questions are asked).
  table->installEventFilter(this);
  layout->addWidget(table, 1);
  tables_[d] = table;

  auto* buttons = new QHBoxLayout();
  addEvent_[d] = MakeButton(tab, "primary");
  editEvent_[d] = MakeButton(tab);
  removeEvent_[d] = MakeButton(tab);
  // The seven tabs' buttons all emit the same signals, which carry no day; the day meant must come
  // from elsewhere, such as currentDay.
  connect(addEvent_[d], &QPushButton::clicked, this, &SchedulePage::addEventRequested);
  connect(editEvent_[d], &QPushButton::clicked, this, &SchedulePage::editEventRequested);
  connect(removeEvent_[d], &QPushButton::clicked, this, &SchedulePage::deleteEventRequested);
  buttons->addWidget(addEvent_[d]);
  buttons->addWidget(editEvent_[d]);
  buttons->addWidget(removeEvent_[d]);
  buttons->addStretch();
  layout->addLayout(buttons);
  return tab;
}

bool SchedulePage::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on every day table, so the watched object is compared with each of
  // them.
  if (std::find(tables_.begin(), tables_.end(), watched) != tables_.end()) {
    switch (TableKeyOf(event)) {
      case TableKey::Delete:
        emit deleteEventRequested();
        // Returning true consumes the key, so the table does not also act on it.
        return true;
      case TableKey::Open:
        emit editEventRequested();
        return true;
      case TableKey::None:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SchedulePage::retranslate() {
  title_->setText(CatalogText(MessageKey::ScheduleTitle));
  subtitle_->setText(InParentheses(MessageKey::ScheduleSubtitle));
  testNow_->setText(CatalogText(MessageKey::TestNowButton));
  pickerLabel_->setText(CatalogText(MessageKey::ScheduleLabel));
  // The label text loses its colon for the accessible name, so "Schedule:" would be read as
  // "Schedule".
  picker_->setAccessibleName(pickerLabel_->text().remove(u':').trimmed());
  state_->setAccessibleName(CatalogText(MessageKey::StatusLabel).remove(u':').trimmed());
  addSchedule_->setText(CatalogText(MessageKey::Add));
  editSchedule_->setText(CatalogText(MessageKey::ScheduleEdit));
  deleteSchedule_->setText(CatalogText(MessageKey::ScheduleDelete));
  // One header list is built and then applied to all seven tables.
  const QStringList headers{CatalogText(MessageKey::Time), CatalogText(MessageKey::Description),
                            CatalogText(MessageKey::DeviceLabel), CatalogText(MessageKey::Duration),
                            CatalogText(MessageKey::ColumnBell)};
  for (int day = 0; day < kDays; ++day) {
    const auto d = static_cast<size_t>(day);
    // The tab text and the table's accessible name are the same day name, so each table announces
    // its day.
    const QString name = toQString(dayName(day));
    tabs_->setTabText(day, name);
    tables_[d]->setHorizontalHeaderLabels(headers);
    tables_[d]->setAccessibleName(name);
    addEvent_[d]->setText(CatalogText(MessageKey::Add));
    editEvent_[d]->setText(CatalogText(MessageKey::Edit));
    removeEvent_[d]->setText(CatalogText(MessageKey::Remove));
  }
}

void SchedulePage::showSchedules(const std::vector<Schedule>& schedules, int32_t currentId,
                                 int32_t language) {
  // Without the blocker, clear and each addItem could emit currentIndexChanged, and so
  // scheduleChosen, with passing indices. The blocker releases the signals when it goes out of
  // scope.
  const QSignalBlocker quiet(picker_);  // a rebuild is not the operator's choice
  picker_->clear();
  // When no schedule matches currentId, the first entry is chosen. For example, with ids {4, 7, 9}
  // and currentId 7, current becomes 1, since the picker holds one item when schedule 7 arrives.
  // With duplicate ids the last match wins.
  int current = 0;
  for (const Schedule& schedule : schedules) {
    if (schedule.id == currentId) current = picker_->count();
    picker_->addItem(toQString(ScheduleEntryText(schedule, language)), schedule.id);
  }
  // An empty list leaves the picker with no current item (index -1).
  if (picker_->count() > 0) picker_->setCurrentIndex(current);
}

std::optional<int32_t> SchedulePage::scheduleIdAt(int comboIndex) const {
  // An index of -1 (empty picker) or one past the end gives nullopt.
  if (comboIndex < 0 || comboIndex >= picker_->count()) return std::nullopt;
  return picker_->itemData(comboIndex).toInt();
}

void SchedulePage::showState(const std::optional<ScheduleStateView>& state) {
  // Clearing keeps the last style sheet; the next state sets a new colour.
  if (!state) {
    state_->clear();
    return;
  }
  // Each date stays whole on its line ("2026-06-01 ->" and "2026-06-30 ]" when it wraps).
  QString html = toQString(state->text).toHtmlEscaped();
  // The pattern is static, so it is compiled once; it wraps each date, with any arrow or closing
  // bracket after it, in nobr.
  static const QRegularExpression kDate(QStringLiteral("(\\d{4}-\\d{2}-\\d{2}(?: -&gt;| \\])?)"));
  html.replace(kDate, QStringLiteral("<nobr>\\1</nobr>"));
  state_->setText(html);
  // The colour string goes straight into the style sheet as its colour value.
  state_->setStyleSheet(
      QStringLiteral("color: %1; font-weight: 600;").arg(toQString(state->colour)));
}

void SchedulePage::setDeleteAllowed(bool allowed) {
  deleteSchedule_->setEnabled(allowed);
  // The tooltip explains why the button is disabled; it is empty while deleting is allowed.
  deleteSchedule_->setToolTip(allowed ? QString()
                                      : CatalogText(MessageKey::DefaultScheduleUndeletable));
}

void SchedulePage::showDay(int day, const std::vector<BellEvent>& events,
                           const std::vector<Device>& devices) {
  QTableWidget* table = dayTable(day);
  // Updates are off while the rows are rebuilt, so the table repaints once at the end instead of
  // per cell.
  table->setUpdatesEnabled(false);
  // Dropping to zero rows first discards every old item, so no stale cell survives in rows kept by
  // the new count.
  table->setRowCount(0);
  // order holds indices into events for this day in display order; row n shows events[order[n]].
  const std::vector<int> order = DayOrder(events, day);
  table->setRowCount(static_cast<int>(order.size()));
  for (int row = 0; row < static_cast<int>(order.size()); ++row) {
    const BellEvent& event = events[static_cast<size_t>(order[static_cast<size_t>(row)])];
    table->setItem(row, 0, Cell(TimeText(event)));
    table->setItem(row, 1, Cell(event.description));
    table->setItem(row, 2, Cell(DeviceCellText(devices, event)));
    table->setItem(row, 3, Cell(DurationCellText(event)));
    // The bell number becomes decimal text through std::to_string, then UTF-16.
    table->setItem(row, 4, Cell(Utf8ToUtf16(std::to_string(event.bellNumber))));
  }
  table->setUpdatesEnabled(true);
}

void SchedulePage::showNextBell(const QString& html, const QString& plain) {
  // The label shows the rich text; the plain form serves as the accessible name, so the markup is
  // not read aloud.
  nextBell_->setText(html);
  nextBell_->setAccessibleName(plain);
}

int SchedulePage::currentDay() const {
  // Because tab index equals day, the visible tab is the day.
  return tabs_->currentIndex();
}

void SchedulePage::setCurrentDay(int day) {
  tabs_->setCurrentIndex(day);
}

}  // namespace tk
