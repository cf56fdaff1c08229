#include "app/main_window.h"

#include <QAction>
#include <QByteArray>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "app/pages/devices_page.h"
#include "app/pages/log_page.h"
#include "app/pages/schedule_page.h"
#include "app/pages/service_page.h"
#include "app/qt_text.h"
#include "app/theme.h"
#include "catalog/catalog.h"
#include "model/config_file.h"
#include "service/version.h"

#ifndef TK_WEBSITE_URL
#define TK_WEBSITE_URL "https://www.velmora.example"
#endif

namespace tk {
namespace {

// The navigation pictographs, each followed by three spaces.
constexpr char kScheduleIcon[] = "\U0001F4C5   ";
constexpr char kDevicesIcon[] = "\U0001F5A5\uFE0F   ";
constexpr char kLogEntry[] = "\U0001F4DD   Activity log";
constexpr char kServiceIcon[] = "\u2699\uFE0F   ";
constexpr char kWarningSign[] = "\u26A0\uFE0F";

constexpr int kNavEntryHeight = 48;
// The gear and the warning sign also have plain text glyphs in the usual interface fonts, which
// win over the colour pictographs that the other entries get from the emoji font. These two
// signs name the emoji family first (where it is absent the rule changes nothing).
constexpr char kPictographFonts[] =
    "\"Noto Color Emoji\", \"Segoe UI Emoji\", \"Segoe UI Variable\", \"Segoe UI\", sans-serif";

QString FromUtf8(const char* text) {
  return QString::fromUtf8(text);
}

// The address shown under the version: the link without its scheme and trailing slash.
QString WebsiteText(const QString& url) {
  QString text = url;
  for (const char* scheme : {"https://", "http://"}) {
    if (text.startsWith(QLatin1String(scheme))) {
      text.remove(0, static_cast<qsizetype>(std::char_traits<char>::length(scheme)));
      break;
    }
  }
  while (text.endsWith(u'/')) text.chop(1);
  return text;
}

// A file that exists and holds something but does not parse: its bytes. A missing file, or one
// of only white space, is an ordinary first start.
std::optional<std::string> UnreadableConfigBytes() {
  const std::optional<std::string> bytes = ReadWholeFile(ConfigFilePath());
  if (!bytes) return std::nullopt;
  std::vector<Device> devices;
  std::vector<Schedule> schedules;
  int32_t language = 0;
  if (ParseConfig(*bytes, devices, schedules, language)) return std::nullopt;
  std::string_view content(*bytes);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (content.substr(0, kBom.size()) == kBom) content.remove_prefix(kBom.size());
  if (content.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
  return bytes;
}

// The copy that the loader kept of an unreadable file: the newest "config.json.broken-*" in the
// data folder with exactly these bytes.
std::optional<std::filesystem::path> KeptCopyOf(const std::string& bytes) {
  const std::filesystem::path folder = ConfigFilePath().parent_path();
  std::optional<std::filesystem::path> newest;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("config.json.broken-", 0) != 0) continue;
    const std::optional<std::string> copy = ReadWholeFile(entry.path());
    if (!copy || *copy != bytes) continue;
    if (!newest || name > newest->filename().string()) newest = entry.path();
  }
  return newest;
}

// The Service entry's text as the label shows it: the leading pictograph in the emoji family,
// the blanks kept as they are.
QString ServiceEntryHtml(const QString& text) {
  const qsizetype blank = text.indexOf(u' ');
  const QString sign = blank < 0 ? QString() : text.left(blank);
  const QString rest = blank < 0 ? text : text.mid(blank);
  return QStringLiteral(
             "<span style=\"white-space:pre;\"><span style=\"font-family:%1;\">%2</span>%3"
             "</span>")
      .arg(QString::fromLatin1(kPictographFonts).replace(u'"', u'\''), sign.toHtmlEscaped(),
           rest.toHtmlEscaped());
}

}  // namespace

QString ApplicationVersion() {
  return QString::fromLatin1(kVersionText);
}

QString ApplicationTitle() {
  return QStringLiteral("Tollkeeper by Velmora  v.") + ApplicationVersion();
}

TollkeeperQt::TollkeeperQt(const DesktopHooks& hooks, QWidget* parent)
    : QMainWindow(parent), clock_(hooks.clock != nullptr ? *hooks.clock : SystemClock()) {
  // 1. The window itself.
  setWindowTitle(ApplicationTitle());
  setMinimumSize(900, 540);
  resize(1150, 740);

  // 2. The controller, and its log lines into the Activity log before anything can log.
  controller_ = new EngineController(this, clock_, hooks.startEngine);
  connect(controller_, &EngineController::logMessage, this, &TollkeeperQt::appendLogLine);
  servicePoller_ = new ServiceStatePoller(hooks.queryServiceState, this);
  connect(servicePoller_, &ServiceStatePoller::answered, this,
          [this](int state) { showServiceState(static_cast<ServiceState>(state)); });
  serviceRequester_ = new ServiceRequester(hooks.runServiceControl, this);
  serviceLogWatcher_ = new ServiceLogWatcher(DataFolder(), this);

  // 3, 4. Menus, sidebar and pages.
  buildMenus();
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(buildSidebar());
  auto* content = new QWidget(central);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(28, 10, 28, 10);
  contentLayout->setSpacing(16);
  stack_ = new QStackedWidget(content);
  contentLayout->addWidget(stack_);
  row->addWidget(content, 1);
  buildPages();
  setCentralWidget(central);
  connect(nav_, &QListWidget::currentRowChanged, this, &TollkeeperQt::onNavChanged);
  nav_->setCurrentRow(SchedulePage);

  // 5. The engine.
  if (!controller_->start()) {
    QMessageBox::warning(this, QStringLiteral("Engine"),
                         QStringLiteral("Could not start the network engine. Bells will not ring "
                                        "until this is resolved (check that no other instance "
                                        "is running)."),
                         QMessageBox::Ok);
  }

  // 6 - 8. The working copy, the pages' contents and the counts.
  loadConfig();
  // The loader turns an unreadable file into an empty configuration (keeping a copy of it
  // aside); say so, or the operator would take the empty window for lost data. Only an empty
  // result can come from such a file, so a normal start reads the file once.
  if (devices_.empty() && schedules_.size() == 1 && schedules_[0] == MakeDefaultSchedule()) {
    if (const std::optional<std::string> bytes = UnreadableConfigBytes()) {
      warnAboutUnreadableConfig(*bytes);
    }
  }
  refreshSchedulePicker();
  refreshDeviceTable();
  for (int day = 0; day < 7; ++day) refreshDayTable(day);
  size_t events = 0;
  for (const Schedule& schedule : schedules_) events += schedule.events.size();
  statusBar()->showMessage(QStringLiteral("Loaded %1 device(s), %2 schedule(s), %3 event(s)")
                               .arg(devices_.size())
                               .arg(schedules_.size())
                               .arg(events),
                           0);

  // 9, 10. The next-bell card and its timer.
  refreshNextBell();
  nextBellTimer_ = new QTimer(this);
  nextBellTimer_->setInterval(kNextBellIntervalMs);
  connect(nextBellTimer_, &QTimer::timeout, this, &TollkeeperQt::refreshNextBell);
  nextBellTimer_->start();

  // 11, 12. Every start is in English, whatever language the file holds.
  setCurrentLanguage(English);
  language_ = English;
  retranslateUi();

  // 13, 14. The service's state now and every 2000 ms.
  refreshServiceStatus();
  serviceTimer_ = new QTimer(this);
  serviceTimer_->setInterval(kServicePollIntervalMs);
  connect(serviceTimer_, &QTimer::timeout, this, &TollkeeperQt::refreshServiceStatus);
  serviceTimer_->start();
}

TollkeeperQt::~TollkeeperQt() {
  nextBellTimer_->stop();
  serviceTimer_->stop();
  // The controller stops its engine while the window is still whole; after that no engine
  // thread emits anything.
  delete controller_;
  controller_ = nullptr;
}

void TollkeeperQt::buildMenus() {
  QMenuBar* bar = menuBar();

  fileMenu_ = bar->addMenu(QString());
  importScheduleAction_ = fileMenu_->addAction(QString());
  exportScheduleAction_ = fileMenu_->addAction(QString());
  fileMenu_->addSeparator();
  backupAction_ = fileMenu_->addAction(QString());
  restoreAction_ = fileMenu_->addAction(QString());
  fileMenu_->addSeparator();
  exitAction_ = fileMenu_->addAction(QString());
  connect(exitAction_, &QAction::triggered, this, &QWidget::close);

  toolsMenu_ = bar->addMenu(QString());
  copyDayAction_ = toolsMenu_->addAction(QString());
  copyScheduleAction_ = toolsMenu_->addAction(QString());
  connect(copyDayAction_, &QAction::triggered, this, &TollkeeperQt::onCopyDay);
  connect(copyScheduleAction_, &QAction::triggered, this, &TollkeeperQt::onCopySchedule);
  importSymcodAction_ = toolsMenu_->addAction(QString());
  toolsMenu_->addSeparator();
  installServiceAction_ = toolsMenu_->addAction(QString());
  uninstallServiceAction_ = toolsMenu_->addAction(QString());

  // Labelled in their own language until the first re-translation relabels them.
  languageMenu_ = bar->addMenu(QString());
  englishAction_ = languageMenu_->addAction(QStringLiteral("English"));
  frenchAction_ = languageMenu_->addAction(QString::fromUtf8("Fran\u00e7ais"));
  spanishAction_ = languageMenu_->addAction(QString::fromUtf8("Espa\u00f1ol"));
  connect(englishAction_, &QAction::triggered, this, [this] { setLanguage(English); });
  connect(frenchAction_, &QAction::triggered, this, [this] { setLanguage(French); });
  connect(spanishAction_, &QAction::triggered, this, [this] { setLanguage(Spanish); });

  helpMenu_ = bar->addMenu(QString());
  aboutAction_ = helpMenu_->addAction(QString());
  connect(aboutAction_, &QAction::triggered, this, &TollkeeperQt::onAbout);
}

QWidget* TollkeeperQt::buildSidebar() {
  sidebar_ = new QWidget(this);
  sidebar_->setObjectName(QStringLiteral("Sidebar"));
  // A plain QWidget paints a style-sheet background only when asked to.
  sidebar_->setAttribute(Qt::WA_StyledBackground, true);
  sidebar_->setFixedWidth(220);
  auto* layout = new QVBoxLayout(sidebar_);
  layout->setContentsMargins(12, 18, 12, 18);
  layout->setSpacing(4);

  // Brand row: the bell, then the product name on two lines.
  auto* brandRow = new QWidget(sidebar_);
  brandRow->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* brandLayout = new QHBoxLayout(brandRow);
  brandLayout->setContentsMargins(0, 0, 0, 0);
  brandLayout->setSpacing(8);
  brandBell_ = new QLabel(brandRow);
  brandBell_->setObjectName(QStringLiteral("BrandBell"));
  brandBell_->setAlignment(Qt::AlignVCenter);
  const QPixmap bell(QStringLiteral(":/resources/brandbell.png"));
  if (!bell.isNull()) {
    brandBell_->setPixmap(bell.scaledToHeight(44, Qt::SmoothTransformation));
  }
  brandLayout->addWidget(brandBell_, 0, Qt::AlignVCenter);
  auto* names = new QWidget(brandRow);
  names->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* namesLayout = new QVBoxLayout(names);
  namesLayout->setContentsMargins(0, 0, 0, 0);
  namesLayout->setSpacing(0);
  brand_ = new QLabel(names);
  brand_->setObjectName(QStringLiteral("Brand"));
  brandSub_ = new QLabel(names);
  brandSub_->setObjectName(QStringLiteral("BrandSub"));
  namesLayout->addWidget(brand_);
  namesLayout->addWidget(brandSub_);
  brandLayout->addWidget(names);
  brandLayout->addStretch();
  layout->addWidget(brandRow);

  logo_ = new QLabel(sidebar_);
  logo_->setObjectName(QStringLiteral("SidebarLogo"));
  logo_->setStyleSheet(QStringLiteral("background: transparent;"));
  logo_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  layout->addWidget(logo_);

  // Navigation: one entry per page; the Service entry is a widget of its own so that it can
  // carry the pulsing warning sign.
  nav_ = new QListWidget(sidebar_);
  nav_->setObjectName(QStringLiteral("Nav"));
  nav_->setFrameShape(QFrame::NoFrame);
  nav_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  nav_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  nav_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  for (int i = 0; i < PageCount; ++i) {
    auto* item = new QListWidgetItem(nav_);
    item->setSizeHint(QSize(0, kNavEntryHeight));
  }
  nav_->setMinimumHeight(PageCount * kNavEntryHeight + 8);

  serviceEntry_ = new QWidget(nav_);
  serviceEntry_->setStyleSheet(QStringLiteral("background: transparent;"));
  // Clicks anywhere on the entry, the sign included, go to the list underneath, which selects
  // the entry.
  serviceEntry_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  auto* entryLayout = new QHBoxLayout(serviceEntry_);
  entryLayout->setContentsMargins(0, 0, 4, 0);
  entryLayout->setSpacing(0);
  serviceEntryText_ = new QLabel(serviceEntry_);
  serviceEntryText_->setStyleSheet(
      QStringLiteral("background: transparent; color: %1;").arg(QLatin1String(palette::kText)));
  serviceEntryText_->setTextFormat(Qt::RichText);
  entryLayout->addWidget(serviceEntryText_);
  entryLayout->addStretch();
  serviceWarning_ = new QLabel(FromUtf8(kWarningSign), serviceEntry_);
  serviceWarning_->setObjectName(QStringLiteral("ServiceWarning"));
  serviceWarning_->setStyleSheet(QStringLiteral("background: transparent; font-family: %1;")
                                     .arg(QLatin1String(kPictographFonts)));
  serviceWarningEffect_ = new QGraphicsOpacityEffect(serviceWarning_);
  serviceWarningEffect_->setOpacity(1.0);
  serviceWarning_->setGraphicsEffect(serviceWarningEffect_);
  serviceWarningPulse_ = new QPropertyAnimation(serviceWarningEffect_, "opacity", serviceWarning_);
  serviceWarningPulse_->setDuration(2000);
  serviceWarningPulse_->setStartValue(1.0);
  serviceWarningPulse_->setKeyValueAt(0.5, 0.25);
  serviceWarningPulse_->setEndValue(1.0);
  serviceWarningPulse_->setLoopCount(-1);
  serviceWarning_->hide();
  entryLayout->addWidget(serviceWarning_);
  nav_->setItemWidget(nav_->item(ServicePage), serviceEntry_);
  layout->addWidget(nav_);

  layout->addStretch();

  versionTag_ = new QLabel(QStringLiteral("V.") + ApplicationVersion(), sidebar_);
  versionTag_->setObjectName(QStringLiteral("VersionTag"));
  versionTag_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  versionTag_->setIndent(0);
  versionTag_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(versionTag_);

  const QString url = QStringLiteral(TK_WEBSITE_URL);
  websiteTag_ = new QLabel(sidebar_);
  websiteTag_->setObjectName(QStringLiteral("WebsiteTag"));
  websiteTag_->setTextFormat(Qt::RichText);
  websiteTag_->setText(
      QStringLiteral("<span style=\"margin:0; padding:0;\"><a href=\"%1\" "
                     "style=\"color:#a0a0b8; text-decoration:none;\">%2</a></span>")
          .arg(url.toHtmlEscaped(), WebsiteText(url).toHtmlEscaped()));
  websiteTag_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  websiteTag_->setIndent(0);
  websiteTag_->setContentsMargins(0, 0, 0, 0);
  websiteTag_->setOpenExternalLinks(true);
  websiteTag_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                       Qt::LinksAccessibleByKeyboard);
  websiteTag_->setCursor(Qt::PointingHandCursor);
  layout->addWidget(websiteTag_);

  sidebar_->setStyleSheet(buildSidebarStyleSheet());
  return sidebar_;
}

void TollkeeperQt::buildPages() {
  schedulePage_ = new tk::SchedulePage(stack_);
  devicesPage_ = new tk::DevicesPage(stack_);
  logPage_ = new tk::LogPage(stack_);
  servicePage_ = new tk::ServicePage(stack_);
  stack_->addWidget(schedulePage_);
  stack_->addWidget(devicesPage_);
  stack_->addWidget(logPage_);
  stack_->addWidget(servicePage_);
  connectSchedulePage();
  connectDevicesPage();
  connectLogPage();
  connectFileCommands();
}

void TollkeeperQt::retranslatePages() {
  // The day tables' cells read the same in every language; their headers and tabs are the
  // page's own. The picker names the default schedule in the language.
  schedulePage_->retranslate();
  refreshSchedulePicker();

  devicesPage_->retranslate();
  logPage_->retranslate();

  servicePage_->retranslate();
  if (hasServiceState_) updateServiceNavWarning(!IsRunning(serviceState_));
  refreshServiceStatus();

  refreshDeviceTable();
  refreshNextBell();
}

void TollkeeperQt::appendLogLine(const QString& message) {
  logPage_->appendLine(message);
}

void TollkeeperQt::appendServiceLogLines(const QStringList& timesAndTexts) {
  // Marked, since the window's own engine writes lines of the same wording.
  for (qsizetype i = 0; i + 1 < timesAndTexts.size(); i += 2) {
    logPage_->appendLine(timesAndTexts[i], kServiceLinePrefix + timesAndTexts[i + 1]);
  }
}

QString TollkeeperQt::serviceEntryText() const {
  // Not a catalog text: the entry reads "Service" in English and French alike.
  return FromUtf8(kServiceIcon) +
         (language_ == Spanish ? QStringLiteral("Servicio") : QStringLiteral("Service"));
}

void TollkeeperQt::onNavChanged(int index) {
  if (index < 0) return;
  stack_->setCurrentIndex(index);
}

void TollkeeperQt::setLanguage(int32_t language) {
  setCurrentLanguage(language);
  language_ = currentLanguage();
  retranslateUi();
}

void TollkeeperQt::retranslateUi() {
  // 1. Logo.
  const QPixmap logo(QStringLiteral(":/resources/logo.png"));
  if (!logo.isNull()) logo_->setPixmap(logo.scaledToWidth(196, Qt::SmoothTransformation));

  // 2. Brand.
  brand_->setText(toQString(catalogText(MessageKey::Brand)));
  brandSub_->setText(toQString(catalogText(MessageKey::BrandSub)));

  // 3. Navigation; the Activity log entry keeps its English text in every language.
  nav_->item(SchedulePage)
      ->setText(FromUtf8(kScheduleIcon) + toQString(catalogText(MessageKey::ScheduleTitle)));
  nav_->item(DevicesPage)
      ->setText(FromUtf8(kDevicesIcon) + toQString(catalogText(MessageKey::DevicesTitle)));
  nav_->item(LogPage)->setText(FromUtf8(kLogEntry));
  serviceEntryText_->setText(ServiceEntryHtml(serviceEntryText()));

  // 4. Menu titles.
  fileMenu_->setTitle(toQString(catalogText(MessageKey::MenuFile)));
  toolsMenu_->setTitle(toQString(catalogText(MessageKey::MenuTools)));
  languageMenu_->setTitle(toQString(catalogText(MessageKey::MenuLanguage)));
  helpMenu_->setTitle(toQString(catalogText(MessageKey::MenuHelp)));

  // 5. Menu entries.
  importScheduleAction_->setText(toQString(catalogText(MessageKey::ImportSchedule)));
  exportScheduleAction_->setText(toQString(catalogText(MessageKey::ExportSchedule)));
  backupAction_->setText(toQString(catalogText(MessageKey::SaveBackupNow)));
  restoreAction_->setText(toQString(catalogText(MessageKey::RestoreBackup)));
  exitAction_->setText(toQString(catalogText(MessageKey::Exit)));
  copyDayAction_->setText(toQString(catalogText(MessageKey::CopyScheduleDay)));
  copyScheduleAction_->setText(toQString(catalogText(MessageKey::CopyScheduleToAnother)));
  importSymcodAction_->setText(toQString(catalogText(MessageKey::ImportSymcod)));
  installServiceAction_->setText(toQString(catalogText(MessageKey::InstallService)));
  uninstallServiceAction_->setText(toQString(catalogText(MessageKey::UninstallService)));
  englishAction_->setText(toQString(catalogText(MessageKey::LanguageEnglish)));
  frenchAction_->setText(toQString(catalogText(MessageKey::LanguageFrench)));
  spanishAction_->setText(toQString(catalogText(MessageKey::LanguageSpanish)));
  aboutAction_->setText(toQString(catalogText(MessageKey::About)) + QStringLiteral("..."));

  // 6 - 8. The pages.
  retranslatePages();
}

bool TollkeeperQt::saveConfig() {
  if (controller_->applyAndSave(devices_, schedules_)) return true;
  QMessageBox::warning(this, QStringLiteral("Save error"),
                       QStringLiteral("Could not write the configuration file.\nYour changes are "
                                      "kept in memory but were not saved to disk."),
                       QMessageBox::Ok);
  return false;
}

void TollkeeperQt::loadConfig() {
  const ScheduleEngine* engine = controller_->engine();
  if (controller_->isRunning() && engine != nullptr) {
    devices_ = engine->Devices();
    schedules_ = engine->Schedules();
  } else {
    // The engine did not start and so never read the file. Read it here: a save made from an
    // empty working copy would otherwise replace the operator's configuration.
    int32_t ignoredLanguage = 0;
    LoadConfig(devices_, schedules_, ignoredLanguage);
  }
  keepShownScheduleValid();
}

void TollkeeperQt::keepShownScheduleValid() {
  EnsureDefaultSchedule(schedules_);
  if (FindSchedule(schedules_, currentScheduleId_) == nullptr) {
    currentScheduleId_ = kDefaultScheduleId;
  }
}

void TollkeeperQt::warnAboutUnreadableConfig(const std::string& bytes) {
  const QString file = toQString(ConfigFilePath());
  const std::optional<std::filesystem::path> copy = KeptCopyOf(bytes);
  QString text = QStringLiteral("The configuration file could not be read:\n%1\n\n").arg(file);
  if (copy) {
    text += QStringLiteral(
                "Its content was kept as:\n%1\n\nTollkeeper starts with an empty "
                "configuration. The first change you make replaces the unreadable file; the "
                "kept copy stays where it is.")
                .arg(toQString(*copy));
  } else {
    text += QStringLiteral(
        "No copy of it could be kept. Tollkeeper starts with an empty configuration, and the "
        "first change you make replaces the unreadable file: copy it elsewhere first if you "
        "want to keep it.");
  }
  QMessageBox::warning(this, QStringLiteral("Configuration"), text, QMessageBox::Ok);
}

QList<int> TollkeeperQt::selectedRowNumbers(const QTableWidget* table) {
  QList<int> rows;
  if (table == nullptr) return rows;
  std::set<int> distinct;
  for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
    distinct.insert(index.row());
  }
  for (int row : distinct) rows.append(row);
  if (rows.isEmpty() && table->currentRow() >= 0) rows.append(table->currentRow());
  return rows;
}

void TollkeeperQt::onAbout() {
  QMessageBox box(this);
  box.setWindowTitle(toQString(catalogText(MessageKey::AboutTitle)));
  box.setIconPixmap(QIcon(QStringLiteral(":/resources/appicon.png")).pixmap(64, 64));
  box.setText(toQString(catalogText(MessageKey::AboutText)).arg(ApplicationVersion()));
  box.setStandardButtons(QMessageBox::Ok);
  // Wide enough that the paragraphs read as paragraphs rather than a narrow column.
  box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 460px; }"));
  box.exec();
}

void TollkeeperQt::refreshServiceStatus() {
  servicePoller_->poll();
}

void TollkeeperQt::showServiceState(ServiceState state) {
  serviceState_ = state;
  hasServiceState_ = true;
  const bool running = IsRunning(state);
  servicePage_->showState(state);
  serviceLogWatcher_->setFollowing(running);
  updateServiceNavWarning(!running);
  if (controller_ != nullptr) controller_->setServiceRunning(running);
}

void TollkeeperQt::updateServiceNavWarning(bool warn) {
  serviceEntryText_->setText(ServiceEntryHtml(serviceEntryText()));
  serviceWarning_->setVisible(warn);
  const bool pulsing = serviceWarningPulse_->state() == QAbstractAnimation::Running;
  if (warn && !pulsing) serviceWarningPulse_->start();
  if (!warn && pulsing) {
    serviceWarningPulse_->stop();
    serviceWarningEffect_->setOpacity(1.0);
  }
}

}  // namespace tk
