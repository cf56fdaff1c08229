// The one dark theme of the desktop application: a palette, the application style sheet built
// from a template with colour placeholders, and the small sheet of the sidebar.
#pragma once

#include <QString>

namespace tk {

// The palette behind the placeholders of the style-sheet templates.
namespace palette {
inline constexpr char kBg[] = "#1e1e2e";
inline constexpr char kPanel[] = "#252537";
inline constexpr char kPanelLight[] = "#2d2d44";
inline constexpr char kBorder[] = "#3b3b54";
inline constexpr char kTextDim[] = "#a0a0b8";
inline constexpr char kText[] = "#e4e4ef";
inline constexpr char kAccent[] = "#7c3aed";
inline constexpr char kAccentHover[] = "#8b5cf6";
inline constexpr char kAccentText[] = "#ffffff";
}  // namespace palette

// Fixed status colours that widgets use in sheets of their own.
namespace status_colour {
inline constexpr char kYes[] = "#22c55e";
inline constexpr char kNo[] = "#ef4444";
inline constexpr char kInForce[] = "#4ade80";
inline constexpr char kLink[] = "#8ab4f8";
}  // namespace status_colour

// Replaces every placeholder ("%BG%", "%PANEL%", ... each with both percent signs) by its
// palette value. The longer names that share a prefix with a shorter one come first in the
// replacement order or cannot match it ("%PANEL%" never matches inside "%PANELLIGHT%"); nothing
// else in the text changes.
QString applyPalette(const QString& sheet);

// The application sheet, palette applied. Installed on the application object before the main
// window exists.
QString buildApplicationStyleSheet();

// The sidebar's own sheet, palette applied; set on the widget named "Sidebar".
QString buildSidebarStyleSheet();

// The templates themselves (with placeholders), for tests and for anyone who needs a variant.
const QString& applicationStyleSheetTemplate();
const QString& sidebarStyleSheetTemplate();

}  // namespace tk
