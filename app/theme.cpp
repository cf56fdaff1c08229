/*
 * Holds the dark theme's two style-sheet templates as raw strings with %NAME% colour placeholders
 * and turns them into ready sheets. Each template becomes a QString once, on first use, and is
 * kept for the life of the process. Each build call runs applyPalette over a template, swapping
 * every placeholder for its palette colour by plain text replacement. The application template
 * also names arrow images that Qt loads from the resource system (:/resources/...).
 */
#include "app/theme.h"

#include <utility>

namespace tk {
namespace {

// One rule per line group, in the order in which the rules must cascade: the universal rule,
// windows and dialogs, labels, buttons, group boxes, inputs, date-edit arrows, spin-box buttons,
// combo boxes, tables and lists, headers, tabs, menus, scroll bars, status bar.
constexpr char kApplicationTemplate[] = R"css(
* {
  font-family: "Segoe UI Variable", "Segoe UI", sans-serif;
  font-size: 11pt;
  color: %TEXT%;
}
QMainWindow, QDialog {
  background-color: %BG%;
}
QLabel {
  color: %TEXT%;
  background: transparent;
}
QLabel[role="title"] {
  font-size: 22pt;
  font-weight: 800;
  color: %TEXT%;
}
QLabel[role="subtitle"] {
  font-size: 12pt;
  color: %TEXTDIM%;
}
QLabel[role="dim"] {
  color: %TEXTDIM%;
}
QPushButton {
  background-color: %PANELLIGHT%;
  color: %TEXT%;
  border: 1px solid %BORDER%;
  border-radius: 8px;
  padding: 8px 16px;
  min-height: 18px;
}
QPushButton:hover {
  background-color: %BORDER%;
}
QPushButton:pressed {
  background-color: %PANEL%;
}
QPushButton[role="primary"] {
  background-color: %ACCENT%;
  color: %ACCENTTEXT%;
  border: none;
  font-weight: 600;
}
QPushButton[role="primary"]:hover {
  background-color: %ACCENTHOVER%;
}
QGroupBox {
  background-color: %PANEL%;
  border: 1px solid %BORDER%;
  border-radius: 10px;
  margin-top: 16px;
  padding: 16px;
}
QGroupBox::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 12px;
  padding: 0 6px;
  font-size: 12pt;
  font-weight: 700;
  color: %TEXT%;
}
QLineEdit, QComboBox, QSpinBox, QDateEdit, QDateTimeEdit, QPlainTextEdit, QTextEdit {
  background-color: %PANELLIGHT%;
  border: 1px solid %BORDER%;
  border-radius: 6px;
  padding: 6px 10px;
  selection-background-color: %ACCENT%;
  color: %TEXT%;
}
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDateEdit:focus, QDateTimeEdit:focus {
  border: 1px solid %ACCENT%;
}
QLineEdit:read-only {
  color: %TEXTDIM%;
}
QDateEdit::drop-down, QDateTimeEdit::drop-down {
  subcontrol-origin: padding;
  subcontrol-position: top right;
  border: none;
  width: 26px;
}
QDateEdit::down-arrow, QDateTimeEdit::down-arrow {
  image: url(:/resources/combo_arrow.png);
  width: 12px;
  height: 8px;
}
QSpinBox::up-button {
  subcontrol-origin: border;
  subcontrol-position: top right;
  width: 18px;
  border: none;
  background-color: %PANELLIGHT%;
  border-top-right-radius: 6px;
}
QSpinBox::down-button {
  subcontrol-origin: border;
  subcontrol-position: bottom right;
  width: 18px;
  border: none;
  background-color: %PANELLIGHT%;
  border-bottom-right-radius: 6px;
}
QSpinBox::up-button:hover, QSpinBox::down-button:hover {
  background-color: %BORDER%;
}
QSpinBox::up-button:pressed, QSpinBox::down-button:pressed {
  background-color: %ACCENT%;
}
QSpinBox::up-arrow {
  image: url(:/resources/spin_up.png);
  width: 9px;
  height: 6px;
}
QSpinBox::down-arrow {
  image: url(:/resources/combo_arrow.png);
  width: 9px;
  height: 6px;
}
QComboBox::drop-down {
  subcontrol-origin: padding;
  subcontrol-position: top right;
  border: none;
  width: 26px;
}
QComboBox::down-arrow {
  image: url(:/resources/combo_arrow.png);
  width: 12px;
  height: 8px;
}
QComboBox::down-arrow:on {
  image: url(:/resources/combo_arrow_open.png);
}
QComboBox QAbstractItemView {
  background-color: %PANEL%;
  border: 1px solid %BORDER%;
  selection-background-color: %ACCENT%;
  outline: none;
}
QTableWidget, QTableView, QTreeWidget, QListWidget {
  background-color: %PANEL%;
  border: 1px solid %BORDER%;
  border-radius: 8px;
  gridline-color: %BORDER%;
  outline: none;
}
QTableWidget::item, QTreeWidget::item {
  padding: 6px;
  border: none;
}
QTableWidget::item:selected, QTreeWidget::item:selected {
  background-color: %ACCENT%;
  color: %ACCENTTEXT%;
}
QHeaderView::section {
  background-color: %PANELLIGHT%;
  color: %TEXT%;
  border: none;
  border-right: 1px solid %BORDER%;
  border-bottom: 1px solid %BORDER%;
  padding: 10px;
  font-size: 11pt;
  font-weight: 700;
}
QTabWidget::pane {
  border: 1px solid %BORDER%;
  border-radius: 8px;
  background-color: %PANEL%;
  top: -1px;
}
QTabBar::tab {
  background: transparent;
  color: %TEXTDIM%;
  padding: 10px 20px;
  border: none;
  border-bottom: 2px solid transparent;
}
QTabBar::tab:selected {
  color: %TEXT%;
  border-bottom: 2px solid %ACCENT%;
}
QTabBar::tab:hover:!selected {
  color: %TEXT%;
}
QMenuBar {
  background-color: %BG%;
  border-bottom: 1px solid %BORDER%;
}
QMenuBar::item {
  background: transparent;
  padding: 8px 14px;
}
QMenuBar::item:selected {
  background-color: %PANELLIGHT%;
  border-radius: 6px;
}
QMenu {
  background-color: %PANEL%;
  border: 1px solid %BORDER%;
  border-radius: 8px;
  padding: 6px;
}
QMenu::item {
  padding: 8px 24px;
  border-radius: 6px;
}
QMenu::item:selected {
  background-color: %ACCENT%;
  color: %ACCENTTEXT%;
}
QScrollBar:vertical {
  background: transparent;
  width: 12px;
  margin: 0;
}
QScrollBar::handle:vertical {
  background: %BORDER%;
  border-radius: 6px;
  min-height: 30px;
}
QScrollBar::handle:vertical:hover {
  background: %TEXTDIM%;
}
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {
  height: 0;
}
QScrollBar:horizontal {
  background: transparent;
  height: 12px;
}
QScrollBar::handle:horizontal {
  background: %BORDER%;
  border-radius: 6px;
  min-width: 30px;
}
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {
  width: 0;
}
QStatusBar {
  background-color: %BG%;
  border-top: 1px solid %BORDER%;
  color: %TEXTDIM%;
}
)css";

// The sidebar rules select widgets by object name (#Sidebar, #Brand, #Nav and so on), so they
// style only widgets that carry those names. The #Nav::item rules reach the items of the widget
// named Nav in their plain, hover and selected states.
constexpr char kSidebarTemplate[] = R"css(
#Sidebar {
  background-color: %PANEL%;
  border-right: 1px solid %BORDER%;
}
#Brand {
  font-size: 16pt;
  font-weight: 800;
  color: %TEXT%;
}
#BrandBell {
  font-size: 30pt;
}
#BrandSub {
  font-size: 12pt;
  font-weight: 600;
  color: %TEXTDIM%;
  margin-top: -4px;
}
#VersionTag {
  color: %TEXTDIM%;
  font-size: 9pt;
  margin-left: 0px;
  padding-left: 0px;
}
#WebsiteTag {
  color: %TEXTDIM%;
  font-size: 10pt;
  margin-top: 2px;
  margin-left: 0px;
  padding-left: 0px;
}
#Nav {
  background: transparent;
  outline: none;
}
#Nav::item {
  color: %TEXTDIM%;
  padding: 12px 14px;
  border-radius: 8px;
  margin-bottom: 4px;
}
#Nav::item:hover {
  background-color: %PANELLIGHT%;
  color: %TEXT%;
}
#Nav::item:selected {
  background-color: %ACCENT%;
  color: %ACCENTTEXT%;
  font-weight: 600;
}
)css";

}  // namespace

// Each pair runs QString::replace over the whole text in turn. No palette value holds a percent
// sign, so a replacement can never form a new placeholder. For example, "%PANELLIGHT%" is left
// alone by the %PANEL% pass, since L follows PANEL where % is needed, and it becomes #2d2d44 on
// its own pass. A placeholder with no pair, say %FOO%, passes through unchanged.
QString applyPalette(const QString& sheet) {
  // The order matters only for readers: every placeholder carries both percent signs, so none
  // can match inside another.
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"%BG%", palette::kBg},
      {"%PANEL%", palette::kPanel},
      {"%PANELLIGHT%", palette::kPanelLight},
      {"%BORDER%", palette::kBorder},
      {"%TEXTDIM%", palette::kTextDim},
      {"%TEXT%", palette::kText},
      {"%ACCENTHOVER%", palette::kAccentHover},
      {"%ACCENTTEXT%", palette::kAccentText},
      {"%ACCENT%", palette::kAccent},
  };
  // The argument is const, so the work is done on a copy, and the caller's template keeps its
  // placeholders.
  QString out = sheet;
  for (const auto& [placeholder, value] : kReplacements) {
    // Matching is case sensitive, so a lower-case "%bg%" is not a placeholder and stays as
    // written.
    out.replace(QLatin1String(placeholder), QLatin1String(value), Qt::CaseSensitive);
  }
  return out;
}

const QString& applicationStyleSheetTemplate() {
  // A function-local static is built once, on the first call, and lives until the process ends, so
  // the returned reference stays valid. Latin-1 conversion is enough because the template text is
  // plain ASCII.
  static const QString sheet = QString::fromLatin1(kApplicationTemplate);
  return sheet;
}

// Built once, on the first call, in the same way as the application template.
const QString& sidebarStyleSheetTemplate() {
  static const QString sheet = QString::fromLatin1(kSidebarTemplate);
  return sheet;
}

// Not cached: each call copies the template and runs all nine replacements again, returning a new
// string.
QString buildApplicationStyleSheet() {
  return applyPalette(applicationStyleSheetTemplate());
}

// Built from the sidebar template in the same way; the result is a separate sheet, not part of the
// application sheet.
QString buildSidebarStyleSheet() {
  return applyPalette(sidebarStyleSheetTemplate());
}

}  // namespace tk
