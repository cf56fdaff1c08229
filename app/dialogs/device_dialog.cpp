#include "app/dialogs/device_dialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "app/dialogs/dialog_parts.h"
#include "app/dialogs/stepper.h"
#include "app/qt_text.h"
#include "catalog/catalog.h"

#ifndef TK_WEBSITE_URL
#define TK_WEBSITE_URL "https://www.velmora.example"
#endif

namespace tk {
namespace {

constexpr int kCommandLength = 256;
constexpr int kIdLength = 16;
constexpr int kDescriptionLength = 50;
constexpr int kIpLength = 15;

constexpr int kTickMs = 50;
// The bar fills in this time whatever the network does (a Client test gives up connecting after
// three seconds); the button comes back a little later even when no answer ever arrives, so a
// lost answer never locks the operator out of testing again.
constexpr int kFillMs = 3000;
constexpr int kGiveUpMs = 3100;

constexpr char kBarSheet[] =
    "QProgressBar { background-color: #2d2d44; border: none; border-radius: 4px; } "
    "QProgressBar::chunk { background-color: %1; border-radius: 4px; }";
constexpr char kRunningColour[] = "#7c3aed";
constexpr char kSuccessColour[] = "#22c55e";
constexpr char kFailureColour[] = "#ef4444";

// The dialog's own texts in the three languages (the catalog does not hold them).
struct Wording {
  const char16_t* english;
  const char16_t* french;
  const char16_t* spanish;
};

QString InCurrentLanguage(const Wording& wording) {
  switch (currentLanguage()) {
    case French:
      return QString::fromUtf16(wording.french);
    case Spanish:
      return QString::fromUtf16(wording.spanish);
    default:
      return QString::fromUtf16(wording.english);
  }
}

constexpr Wording kHelpTitle{u"Configuration help", u"Aide \u00e0 la configuration",
                             u"Ayuda de configuraci\u00f3n"};
constexpr Wording kWaiting{u"Waiting for response...", u"En attente de la r\u00e9ponse...",
                           u"Esperando respuesta..."};
constexpr Wording kSuccess{u"\u2713 Success", u"\u2713 Succ\u00e8s", u"\u2713 \u00c9xito"};
constexpr Wording kFailure{u"\u2717 Failed", u"\u2717 \u00c9chec", u"\u2717 Error"};
constexpr Wording kSoftware{u"Configuration software", u"Logiciel de configuration",
                            u"Software de configuraci\u00f3n"};

// The maker's support files, each shown for the kind it configures.
struct HelpLink {
  const char* name;
  const char* path;
  Wording text;
  int32_t kind;
};
constexpr HelpLink kHelpLinks[] = {
    {"RelayManualEnglish",
     "/Manual_WAVESHARE_EN.pdf",
     {u"Configuration manual (English)", u"Manuel de configuration (anglais)",
      u"Manual de configuraci\u00f3n (ingl\u00e9s)"},
     WaveshareRelay},
    {"RelayManualFrench",
     "/Manuel_WAVESHARE_FR.pdf",
     {u"Configuration manual (French)", u"Manuel de configuration (fran\u00e7ais)",
      u"Manual de configuraci\u00f3n (franc\u00e9s)"},
     WaveshareRelay},
    {"RelaySoftware", "/WAVESHARE_CONFIG.ZIP", kSoftware, WaveshareRelay},
    {"BridgeSoftware", "/setup_ip_brd_cfg_13w.zip", kSoftware, SymcodBridgeIp},
};

QString HelpAddress(const char* path) {
  QString base = QStringLiteral(TK_WEBSITE_URL);
  // The paths bring their own slash; a base written with one must not double it.
  while (base.endsWith(u'/')) base.chop(1);
  return base + QLatin1String(path);
}

// A label holding one link. Qt's label takes the focus first and its link only at the next Tab,
// and Enter in between would confirm the dialog instead of opening the link; its search
// backwards also finds a link at the very start of the text again and again, so Shift+Tab never
// left it. Here Tab and Shift+Tab land on the link and leave it at the next press.
class LinkLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLabel::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
      QLabel::focusNextPrevChild(true);  // from no link to the first, the only one
    }
  }
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

QString BarSheet(const char* colour) {
  return QString::fromLatin1(kBarSheet).arg(QLatin1String(colour));
}

QString SaveMessage(DeviceProblem problem) {
  switch (problem) {
    case DeviceProblem::IdMissing:
      return QStringLiteral("The device ID is required.");
    case DeviceProblem::IdTaken:
      return QStringLiteral("A device with this ID already exists.");
    case DeviceProblem::AddressInvalid:
    case DeviceProblem::AddressMissing:
      return QStringLiteral("A valid IP address is required in Client mode.");
    case DeviceProblem::CommandInvalid:
      return QStringLiteral("A valid hex command is required (e.g. FF:01:02).");
    case DeviceProblem::None:
      break;
  }
  return QString();
}

QString TestMessage(DeviceProblem problem) {
  switch (problem) {
    case DeviceProblem::IdMissing:
      return QStringLiteral("Please enter a device ID before testing.");
    case DeviceProblem::AddressInvalid:
    case DeviceProblem::AddressMissing:
      return QStringLiteral("In Client mode an IP address is required to send the command.");
    case DeviceProblem::CommandInvalid:
      return QStringLiteral("Enter a valid hex command (e.g. FF:01:02) to test a Generic device.");
    case DeviceProblem::IdTaken:  // a test does not care whose ID it is
    case DeviceProblem::None:
      break;
  }
  return QString();
}

QLineEdit* MakeTextField(const char* name, int length, const std::u16string& text,
                         QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QLatin1String(name));
  field->setMaxLength(length);
  field->setText(toQString(text));
  return field;
}

QSpinBox* MakeTestSpin(const char* name, int maximum, int value, const QLabel* label,
                       QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  spin->setRange(1, maximum);
  spin->setValue(value);
  // Before the stepper is built: its buttons are named after the spin box.
  spin->setAccessibleName(spokenName(label->text()));
  return spin;
}

}  // namespace

DeviceDialog::DeviceDialog(const Device& device, int index, const std::vector<Device>* devices,
                           QWidget* parent)
    : QDialog(parent), device_(device), index_(index), devices_(devices) {
  const QString title = catalogQText(MessageKey::DeviceLabel);
  QVBoxLayout* outer = setUpDialog(this, title, 440, 16);
  outer->addLayout(buildForm());
  outer->addWidget(buildHelpGroup());
  outer->addWidget(buildTestGroup());
  outer->addStretch();
  QPushButton* confirm =
      addButtonRow(this, outer, catalogQText(index_ < 0 ? MessageKey::Add : MessageKey::Save));

  // A child of the dialog, so a dialog closed in the middle of a test takes it along.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kTickMs);

  connect(confirm, &QPushButton::clicked, this, &DeviceDialog::onAccept);
  connect(type_, &QComboBox::currentIndexChanged, this, &DeviceDialog::onTypeChanged);
  connect(mode_, &QComboBox::currentIndexChanged, this, &DeviceDialog::onModeChanged);
  connect(testNow_, &QPushButton::clicked, this, &DeviceDialog::onTestNow);
  connect(progressTimer_, &QTimer::timeout, this, &DeviceDialog::onProgressTick);

  onModeChanged(mode_->currentIndex());
  type_->setFocus();
}

QFormLayout* DeviceDialog::buildForm() {
  form_ = new QFormLayout;
  form_->setSpacing(12);
  form_->setLabelAlignment(Qt::AlignLeft);

  // Positions 0, 1, 2 are the kind values. An unknown stored kind shows as Generic and is saved
  // as such once confirmed.
  type_ = new QComboBox(this);
  type_->setObjectName(QStringLiteral("Type"));
  type_->addItem(catalogQText(MessageKey::TypeGeneric));
  type_->addItem(catalogQText(MessageKey::TypeSymcodBridgeIp));
  type_->addItem(catalogQText(MessageKey::TypeWaveshareRelay));
  if (device_.type >= 0 && device_.type < type_->count()) type_->setCurrentIndex(device_.type);
  addNamedRow(form_, catalogQText(MessageKey::TypeLabel), type_);

  command_ = MakeTextField("Command", kCommandLength, device_.command, this);
  command_->setPlaceholderText(QStringLiteral("FF:01:02"));
  addNamedRow(form_, catalogQText(MessageKey::CommandLabel), command_);

  id_ = MakeTextField("Id", kIdLength, device_.id, this);
  addNamedRow(form_, catalogQText(MessageKey::Id) + QStringLiteral(":"), id_);

  description_ = MakeTextField("Description", kDescriptionLength, device_.description, this);
  addNamedRow(form_, catalogQText(MessageKey::Description) + QStringLiteral(":"), description_);

  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("Mode"));
  mode_->addItem(catalogQText(MessageKey::ModeClient));
  mode_->addItem(catalogQText(MessageKey::ModeHost));
  mode_->setCurrentIndex(device_.mode == Host ? Host : Client);
  addNamedRow(form_, catalogQText(MessageKey::ModeLabel), mode_);

  ip_ = MakeTextField("IpAddress", kIpLength, device_.ip, this);
  ip_->setPlaceholderText(QStringLiteral("192.168.1.50"));
  addNamedRow(form_, catalogQText(MessageKey::IpAddressLabel), ip_);

  port_ = new QSpinBox(this);
  port_->setObjectName(QStringLiteral("Port"));
  port_->setRange(0, 65535);
  port_->setValue(device_.port);
  addNamedRow(form_, catalogQText(MessageKey::PortLabel), port_);
  return form_;
}

QGroupBox* DeviceDialog::buildHelpGroup() {
  helpGroup_ = new QGroupBox(InCurrentLanguage(kHelpTitle), this);
  helpGroup_->setObjectName(QStringLiteral("HelpGroup"));
  auto* column = new QVBoxLayout(helpGroup_);
  column->setContentsMargins(11, 2, 11, 2);
  column->setSpacing(6);
  for (const HelpLink& entry : kHelpLinks) {
    const QString text = InCurrentLanguage(entry.text);
    auto* link = new LinkLabel(helpGroup_);
    link->setObjectName(QLatin1String(entry.name));
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:#8ab4f8;\">%2</a>")
                      .arg(HelpAddress(entry.path).toHtmlEscaped(), text.toHtmlEscaped()));
    link->setOpenExternalLinks(true);
    // Keyboard access makes the label a tab stop; Enter on it opens the link.
    link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleName(text);
    column->addWidget(link);
    helpLinks_.push_back(link);
  }
  return helpGroup_;
}

QGroupBox* DeviceDialog::buildTestGroup() {
  auto* group = new QGroupBox(catalogQText(MessageKey::TestGroup), this);
  group->setObjectName(QStringLiteral("TestGroup"));
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(11, 2, 11, 2);
  column->setSpacing(8);

  relayLabel_ = new QLabel(catalogQText(MessageKey::RelayNumberLabel), group);
  relayNumber_ = MakeTestSpin("RelayNumber", 16, 1, relayLabel_, group);
  relayStepper_ = makeStepper(relayNumber_, group);
  relayLabel_->setBuddy(relayNumber_);
  durationLabel_ = new QLabel(catalogQText(MessageKey::DurationLabel), group);
  testDuration_ = MakeTestSpin("TestDuration", 60, 2, durationLabel_, group);
  durationStepper_ = makeStepper(testDuration_, group);
  durationLabel_->setBuddy(testDuration_);
  testNow_ = new QPushButton(catalogQText(MessageKey::TestNow), group);
  testNow_->setObjectName(QStringLiteral("TestNow"));
  testNow_->setProperty("role", QStringLiteral("primary"));

  auto* controls = new QHBoxLayout;
  controls->setSpacing(14);
  controls->addWidget(relayLabel_, 0, Qt::AlignTop);
  controls->addWidget(relayStepper_);
  controls->addSpacing(12);
  controls->addWidget(durationLabel_, 0, Qt::AlignTop);
  controls->addWidget(durationStepper_);
  controls->addStretch();
  controls->addWidget(testNow_, 0, Qt::AlignTop);
  column->addLayout(controls);

  progress_ = new QProgressBar(group);
  progress_->setObjectName(QStringLiteral("TestProgress"));
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(8);
  progress_->setAccessibleName(spokenName(group->title()));
  progress_->hide();
  result_ = new QLabel(group);
  result_->setObjectName(QStringLiteral("TestResult"));
  result_->hide();
  auto* outcome = new QHBoxLayout;
  outcome->setSpacing(10);
  outcome->addWidget(progress_, 1);
  outcome->addWidget(result_);
  column->addLayout(outcome);

  // Why a test failed, as the sender put it (the same line reaches the activity log). Plain
  // text: the operating system's wording must never be read as markup.
  reason_ = makeRoleLabel(QString(), "dim", group);
  reason_->setObjectName(QStringLiteral("TestReason"));
  reason_->setTextFormat(Qt::PlainText);
  reason_->setWordWrap(true);
  reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  reason_->hide();
  column->addWidget(reason_);
  return group;
}

void DeviceDialog::onTypeChanged(int index) {
  port_->setValue(PortForType(static_cast<uint16_t>(port_->value()), index));
  onModeChanged(mode_->currentIndex());
}

void DeviceDialog::onModeChanged(int /*index*/) {
  const int type = type_->currentIndex();
  const bool fixedKind = type == SymcodBridgeIp || type == WaveshareRelay;
  form_->setRowVisible(ip_, mode_->currentIndex() == Client);
  form_->setRowVisible(command_, type == Generic);
  for (QWidget* widget : {static_cast<QWidget*>(relayLabel_), relayStepper_,
                          static_cast<QWidget*>(durationLabel_), durationStepper_}) {
    widget->setVisible(fixedKind);
  }
  helpGroup_->setVisible(fixedKind);
  for (size_t i = 0; i < helpLinks_.size(); ++i) {
    helpLinks_[i]->setVisible(kHelpLinks[i].kind == type);
  }
  // The layout learns of hidden rows only when it is next laid out; without that the dialog
  // would keep the size (and the minimum) of the longer form.
  layout()->activate();
  adjustSize();
}

Device DeviceDialog::currentValues() const {
  // Through storedDescription: a length limit can cut a character in two, and config.json could
  // not hold the half left behind.
  const std::u16string id = toU16(storedDescription(id_->text(), kIdLength));
  const std::u16string description =
      toU16(storedDescription(description_->text(), kDescriptionLength));
  const std::u16string ip = toU16(ip_->text());
  const std::u16string command = toU16(command_->text());
  DeviceFields fields;
  fields.type = type_->currentIndex();
  fields.id = id;
  fields.description = description;
  fields.mode = mode_->currentIndex() == Host ? Host : Client;
  fields.ip = ip;
  fields.port = static_cast<uint16_t>(port_->value());
  fields.command = command;
  return CurrentDeviceValues(device_, fields);
}

QWidget* DeviceDialog::fieldOf(DeviceProblem problem) const {
  switch (problem) {
    case DeviceProblem::IdMissing:
    case DeviceProblem::IdTaken:
      return id_;
    case DeviceProblem::AddressInvalid:
    case DeviceProblem::AddressMissing:
      return ip_;
    case DeviceProblem::CommandInvalid:
      return command_;
    case DeviceProblem::None:
      break;
  }
  return type_;
}

void DeviceDialog::onAccept() {
  const Device values = currentValues();
  const DeviceProblem problem = CheckDeviceForSave(values, devices_, index_);
  if (problem != DeviceProblem::None) {
    QMessageBox::warning(this, QStringLiteral("Validation"), SaveMessage(problem));
    fieldOf(problem)->setFocus();
    return;
  }
  device_ = values;
  accept();
}

void DeviceDialog::onTestNow() {
  if (progressTimer_->isActive()) return;
  const Device values = currentValues();
  const DeviceProblem problem = CheckDeviceForTest(values);
  if (problem != DeviceProblem::None) {
    QMessageBox::information(this, QStringLiteral("Test"), TestMessage(problem));
    fieldOf(problem)->setFocus();
    return;
  }
  // A Generic device's frame ignores the number and the duration; they are passed all the same.
  emit testRequested(values, relayNumber_->value(), testDuration_->value() * 1000);
}

void DeviceDialog::onEngineTestStarted() {
  // Disabling the focused button would hand the focus on to Cancel, where the next Enter would
  // close the dialog; it waits on the dialog instead, where Enter still confirms.
  testHadFocus_ = testNow_->hasFocus();
  testNow_->setEnabled(false);
  if (testHadFocus_) setFocus();
  elapsedMs_ = 0;
  progress_->setValue(0);
  progress_->setStyleSheet(BarSheet(kRunningColour));
  progress_->show();
  result_->setText(InCurrentLanguage(kWaiting));
  result_->setStyleSheet(QStringLiteral("color: #a0a0b8;"));
  result_->show();
  reason_->clear();
  reason_->hide();
  progressTimer_->start();
}

void DeviceDialog::onProgressTick() {
  elapsedMs_ += kTickMs;
  progress_->setValue(std::min(100, elapsedMs_ * 100 / kFillMs));
  if (elapsedMs_ >= kGiveUpMs) {
    progressTimer_->stop();
    releaseTestButton();
  }
}

void DeviceDialog::onEngineTestFinished(bool ok, const QString& message) {
  progressTimer_->stop();
  const char* colour = ok ? kSuccessColour : kFailureColour;
  progress_->setValue(100);
  progress_->setStyleSheet(BarSheet(colour));
  progress_->show();
  result_->setText(InCurrentLanguage(ok ? kSuccess : kFailure));
  result_->setStyleSheet(
      QStringLiteral("color: %1; font-weight: bold;").arg(QLatin1String(colour)));
  result_->show();
  const QString reason = ok ? QString() : message.trimmed();
  reason_->setText(reason);
  reason_->setVisible(!reason.isEmpty());
  releaseTestButton();
}

void DeviceDialog::releaseTestButton() {
  testNow_->setEnabled(true);
  // Back to the button only if the focus is still parked where the test put it.
  if (testHadFocus_ && hasFocus()) testNow_->setFocus();
  testHadFocus_ = false;
}

}  // namespace tk
