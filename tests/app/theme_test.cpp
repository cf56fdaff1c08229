// The theme: palette substitution, the sheets as installed, and what they do to real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/theme.h"
#include "gui_support.h"

namespace tk {
namespace {

using test::WaitUntil;

TEST(ThemeTest, ApplyPaletteReplacesEveryPlaceholderAndNothingElse) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"a{color:%TEXT%}", "a{color:#e4e4ef}"},
      // Names that share a prefix never match inside each other.
      {"%PANEL% %PANELLIGHT%", "#252537 #2d2d44"},
      {"%TEXTDIM%/%TEXT%", "#a0a0b8/#e4e4ef"},
      {"%ACCENT% %ACCENTHOVER% %ACCENTTEXT%", "#7c3aed #8b5cf6 #ffffff"},
      {"%BG%%BORDER%%BG%", "#1e1e2e#3b3b54#1e1e2e"},
      // Case-sensitive; unknown or half placeholders stay as written.
      {"%bg% %UNKNOWN% %TEXT %PANEL", "%bg% %UNKNOWN% %TEXT %PANEL"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(applyPalette(QString::fromLatin1(c.input)), QString::fromLatin1(c.expected))
        << c.input;
  }
}

TEST(ThemeTest, BuiltSheetsHoldNoPlaceholderAndTheTabulatedRules) {
  const QRegularExpression placeholder(QStringLiteral("%[A-Z]+%"));
  const QString application = buildApplicationStyleSheet();
  const QString sidebar = buildSidebarStyleSheet();
  EXPECT_FALSE(application.contains(placeholder));
  EXPECT_FALSE(sidebar.contains(placeholder));
  // The sidebar sheet uses neither the window background nor the hover accent.
  EXPECT_FALSE(sidebarStyleSheetTemplate().contains(QStringLiteral("%BG%")));
  EXPECT_FALSE(sidebarStyleSheetTemplate().contains(QStringLiteral("%ACCENTHOVER%")));

  // Qt ignores a sheet it cannot parse, silently; the installed one must be the one in force.
  EXPECT_EQ(qApp->styleSheet(), application);
  for (const char* rule :
       {"QLabel[role=\"title\"]", "QPushButton[role=\"primary\"]:hover", "QStatusBar",
        "QSpinBox::up-arrow", "image: url(:/resources/combo_arrow_open.png)"}) {
    EXPECT_TRUE(application.contains(QLatin1String(rule))) << rule;
  }
  for (const char* rule : {"#Sidebar", "#Nav::item:selected", "#WebsiteTag", "#BrandSub"}) {
    EXPECT_TRUE(sidebar.contains(QLatin1String(rule))) << rule;
  }
}

TEST(ThemeTest, TheSixImagesLoadAtTheirStoredSizes) {
  struct Case {
    const char* path;
    int width, height;
  };
  const Case cases[] = {
      {":/resources/appicon.png", 256, 256},        {":/resources/brandbell.png", 256, 256},
      {":/resources/logo.png", 392, 357},           {":/resources/combo_arrow.png", 24, 16},
      {":/resources/combo_arrow_open.png", 24, 16}, {":/resources/spin_up.png", 18, 12},
  };
  for (const Case& c : cases) {
    const QImage image(QString::fromLatin1(c.path));
    ASSERT_FALSE(image.isNull()) << c.path;
    EXPECT_EQ(image.size(), QSize(c.width, c.height)) << c.path;
    EXPECT_TRUE(image.hasAlphaChannel()) << c.path;
  }
  // The arrows: white when closed, violet while a list is open.
  const QImage closed(QStringLiteral(":/resources/combo_arrow.png"));
  const QImage open(QStringLiteral(":/resources/combo_arrow_open.png"));
  EXPECT_EQ(QColor(closed.pixel(12, 7)), QColor(Qt::white));
  const QColor violet(open.pixel(12, 7));
  EXPECT_GT(violet.blue(), violet.green() + 60);
  EXPECT_GT(violet.red(), violet.green() + 30);
}

// The colour of a widget near the middle of its top edge, clear of its text and corners.
QColor BackgroundColour(QWidget& widget) {
  const QImage image = widget.grab().toImage();
  return QColor(image.pixel(image.width() / 2, 3));
}

TEST(ThemeTest, RolesGiveTitlesTheirFontAndPrimaryButtonsTheAccent) {
  QWidget page;
  page.resize(400, 200);
  auto* title = new QLabel(QStringLiteral("Schedule"), &page);
  title->setProperty("role", QStringLiteral("title"));
  auto* plain = new QLabel(QStringLiteral("plain"), &page);
  auto* primary = new QPushButton(QStringLiteral("Add"), &page);
  primary->setProperty("role", QStringLiteral("primary"));
  primary->setGeometry(10, 100, 160, 40);
  auto* ordinary = new QPushButton(QStringLiteral("Edit"), &page);
  ordinary->setGeometry(200, 100, 160, 40);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

  EXPECT_EQ(title->font().pointSize(), 22);
  EXPECT_EQ(title->font().weight(), QFont::ExtraBold);
  EXPECT_EQ(plain->font().pointSize(), 11);
  EXPECT_EQ(BackgroundColour(*primary), QColor(QStringLiteral("#7c3aed")));
  EXPECT_EQ(BackgroundColour(*ordinary), QColor(QStringLiteral("#2d2d44")));

  // Under the mouse the primary button lightens to the hover accent.
  QTest::mouseMove(primary, primary->rect().center());
  EXPECT_TRUE(WaitUntil([&] { return primary->underMouse(); }));
  EXPECT_TRUE(WaitUntil([&] { return BackgroundColour(*primary) == QColor("#8b5cf6"); }));
}

// Whether the image holds a pixel close to `colour`.
bool HasPixel(const QImage& image, QColor colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c(image.pixel(x, y));
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
              std::abs(c.blue() - colour.blue()) <
          24) {
        return true;
      }
    }
  }
  return false;
}

TEST(ThemeTest, ComboArrowTurnsVioletWhileTheListIsOpen) {
  QComboBox combo;
  combo.addItems({QStringLiteral("1 - Default schedule"), QStringLiteral("2 - Summer")});
  combo.resize(280, 40);
  combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
  const QColor violet(QStringLiteral("#8b5cf6"));
  EXPECT_FALSE(HasPixel(combo.grab().toImage(), violet));
  combo.showPopup();
  EXPECT_TRUE(WaitUntil([&] { return HasPixel(combo.grab().toImage(), violet); }));
  combo.hidePopup();
}

}  // namespace
}  // namespace tk
