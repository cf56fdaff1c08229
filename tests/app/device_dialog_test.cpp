// The device dialog driven through its widgets, on its own and wired to a running engine.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs/device_dialog.h"
#include "app/engine_controller.h"
#include "app/qt_text.h"
#include "catalog/catalog.h"
#include "gui_support.h"
#include "model/config_file.h"
#include "peers/socket_peers.h"
#include "support/test_support.h"

namespace tk {
namespace {

using test::Child;
using test::Click;
using test::ShowAndActivate;

using namespace std::chrono_literals;
using test::ModalAnswerer;

// A Generic device in Client mode that can be saved and tested as it is.
Device ValidDevice(const std::u16string& id = u"NEW") {
  // The address and the command are both well formed, so Confirm and Test now accept this device
  // unchanged. Type and mode keep the Device defaults, which the cases below treat as Generic and
  // Client.
  Device device;
  device.id = id;
  device.description = u"Main hall";
  device.ip = u"10.0.0.1";
  device.port = 9000;
  device.command = u"FF:01:02";
  return device;
}

// Takes the device by value, so the caller's device is left as it was and each case can state its
// variant in one expression.
Device With(Device device, const std::function<void(Device&)>& change) {
  change(device);
  return device;
}

// The label of a form field (the form makes it the field's buddy).
QLabel* LabelOf(const QWidget& dialog, const QWidget* field) {
  // Scans every label under the dialog for the one whose buddy is the field, and returns null when
  // no label names it.
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->buddy() == field) return label;
  }
  return nullptr;
}

using Edit = std::function<void(QWidget& dialog)>;

// Sets the text directly, without key events, so the field changes whether or not it has the
// focus.
void SetText(QWidget& dialog, const char* field, const QString& text) {
  Child<QLineEdit>(dialog, field)->setText(text);
}
// Picks an entry by position. The tests pass the kind and mode constants here, so each combo's
// order must match those values.
void Choose(QWidget& dialog, const char* list, int position) {
  Child<QComboBox>(dialog, list)->setCurrentIndex(position);
}

// One testRequested emission: the device as the form holds it, the relay number, and the duration
// in milliseconds.
struct Request {
  Device device;
  int bellNumber;
  int durationMs;
};

// Appends one Request for each testRequested emission. The lambda keeps a reference to the vector,
// so the vector must stay alive while the dialog can still emit.
void Record(DeviceDialog& dialog, std::vector<Request>& requests) {
  QObject::connect(&dialog, &DeviceDialog::testRequested,
                   [&requests](const Device& device, int bell, int ms) {
                     requests.push_back({device, bell, ms});
                   });
}

// devices_ is the existing list, D1 then D2, against which a new or renamed id is checked for
// duplicates.
class DeviceDialogTest : public ::testing::Test {
 protected:
  // Some tests switch the interface language, and restoring English keeps the English texts
  // expected by later tests valid.
  void TearDown() override { setCurrentLanguage(English); }

  const std::vector<Device> devices_ = {ValidDevice(u"D1"), ValidDevice(u"D2")};
};

// ---- Form --------------------------------------------------------------------------------------

TEST_F(DeviceDialogTest, PortTakesTheKindsUsualPortUntilTheOperatorTypesOne) {
  // kindThenPort lists the kinds chosen one after another, each paired with the port expected
  // right after that choice.
  struct Case {
    const char* name;
    uint16_t stored;
    const char* typed;  // typed into the port field before the kind changes, or null
    std::vector<std::pair<int, int>> kindThenPort;
  };
  // A port of 0 counts as not chosen: each kind fills in its usual port (1024 for Bridge-IP, 502
  // for Waveshare), a later kind replaces it again, and after Generic it stays 502. A typed port
  // (8000) or a stored port (4001) survives every change of kind.
  const Case cases[] = {
      {"new device", 0, nullptr, {{SymcodBridgeIp, 1024}, {WaveshareRelay, 502}, {Generic, 502}}},
      {"back and forth", 0, nullptr, {{WaveshareRelay, 502}, {SymcodBridgeIp, 1024}}},
      {"typed port", 0, "8000", {{SymcodBridgeIp, 8000}, {WaveshareRelay, 8000}}},
      {"stored port", 4001, nullptr, {{SymcodBridgeIp, 4001}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bare Device with only the port set, index -1 and no list, which is how a new device is
    // opened.
    DeviceDialog dialog(With(Device(), [&](Device& d) { d.port = c.stored; }), -1, nullptr);
    auto* port = Child<QSpinBox>(dialog, "Port");
    EXPECT_EQ(port->value(), c.stored);
    if (c.typed != nullptr) {
      // Key clicks reach the spin box only in a shown, active window. selectAll makes the typed
      // digits replace the 0 instead of being added to it.
      ShowAndActivate(dialog);
      port->setFocus();
      port->selectAll();
      QTest::keyClicks(port, QString::fromLatin1(c.typed));
    }
    // Each kind is chosen in turn on the same dialog, so each expected port depends on the choices
    // before it.
    for (const auto& [kind, expected] : c.kindThenPort) {
      Choose(dialog, "Type", kind);
      EXPECT_EQ(port->value(), expected) << "kind " << kind;
    }
  }
}

TEST_F(DeviceDialogTest, FormShowsWhatTheKindAndModeCallFor) {
  // command, address and steppers say whether the Command field, the IP field, and the relay and
  // duration spin boxes are visible, each with its label. links names the help labels that must be
  // visible.
  struct Case {
    int32_t kind;
    int32_t mode;
    bool command, address, steppers;
    std::vector<const char*> links;
  };
  // Host mode hides the address. Both relay kinds hide the command and show the steppers.
  // Waveshare shows its two manuals and its software link, and Bridge-IP shows only its software
  // link.
  const Case cases[] = {
      {Generic, Client, true, true, false, {}},
      {Generic, Host, true, false, false, {}},
      {SymcodBridgeIp, Client, false, true, true, {"BridgeSoftware"}},
      {WaveshareRelay,
       Host,
       false,
       false,
       true,
       {"RelayManualEnglish", "RelayManualFrench", "RelaySoftware"}},
  };
  // Every link is checked against every case, so a link left visible for the wrong kind fails as
  // well.
  const char* allLinks[] = {"RelayManualEnglish", "RelayManualFrench", "RelaySoftware",
                            "BridgeSoftware"};
  for (const Case& c : cases) {
    // The same form whether the device came that way or the operator chose it.
    for (bool chosen : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "kind " << c.kind << " mode " << c.mode << (chosen ? " chosen" : " stored"));
      Device device = ValidDevice();
      // On the stored path, type and mode are set before construction. On the chosen path they are
      // changed through the combos afterwards, so both the first layout and the change handlers
      // are checked.
      if (!chosen) {
        device.type = c.kind;
        device.mode = c.mode;
      }
      DeviceDialog dialog(device, -1, nullptr);
      if (chosen) {
        Choose(dialog, "Type", c.kind);
        Choose(dialog, "Mode", c.mode);
      }
      // isVisibleTo asks whether the widget would show along with the dialog, so the check works
      // on a dialog that has not been shown.
      auto shown = [&dialog](const QWidget* widget) { return widget->isVisibleTo(&dialog); };
      for (const auto& [field, visible] :
           {std::pair{"Command", c.command}, std::pair{"IpAddress", c.address}}) {
        auto* widget = Child<QLineEdit>(dialog, field);
        EXPECT_EQ(shown(widget), visible) << field;
        EXPECT_EQ(shown(LabelOf(dialog, widget)), visible) << field << " label";
      }
      for (const char* spin : {"RelayNumber", "TestDuration"}) {
        auto* widget = Child<QSpinBox>(dialog, spin);
        EXPECT_EQ(shown(widget), c.steppers) << spin;
        EXPECT_EQ(shown(LabelOf(dialog, widget)), c.steppers) << spin << " label";
      }
      // Test now is offered for every kind and mode.
      EXPECT_TRUE(shown(Child<QPushButton>(dialog, "TestNow")));
      EXPECT_EQ(shown(Child<QGroupBox>(dialog, "HelpGroup")), !c.links.empty());
      for (const char* link : allLinks) {
        // The strings are compared by content, because the case lists and allLinks are separate
        // literals whose pointers need not be equal.
        const bool expected = std::find_if(c.links.begin(), c.links.end(), [&](const char* l) {
                                return std::string(l) == link;
                              }) != c.links.end();
        EXPECT_EQ(shown(Child<QLabel>(dialog, link)), expected) << link;
      }
    }
  }
}

// Keeps the system browser out of a test that opens links: while it lives, the links of the web's
// schemes are handed to it instead, and it records them.
class LinkCatcher {
 public:
  // Every http or https address passed to QDesktopServices goes to the hidden browser's setSource
  // slot instead. Its sourceChanged signal then appends the address to opened_.
  LinkCatcher() {
    QObject::connect(&catcher_, &QTextBrowser::sourceChanged,
                     [this](const QUrl& url) { opened_ << url.toString(); });
    for (const char* scheme : kSchemes) {
      QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher_, "setSource");
    }
  }
  // Unregisters both schemes, so links opened after the catcher is gone get the default handling
  // again.
  ~LinkCatcher() {
    for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
  }
  // Not copyable: the handlers point at this object's browser, and a copy's destructor would
  // unregister them for both objects.
  LinkCatcher(const LinkCatcher&) = delete;
  LinkCatcher& operator=(const LinkCatcher&) = delete;

  const QStringList& opened() const { return opened_; }

 private:
  static constexpr const char* kSchemes[] = {"http", "https"};
  QTextBrowser catcher_;  // its setSource takes the address
  QStringList opened_;
};

TEST_F(DeviceDialogTest, HelpLinksPointAtTheMakersFilesAndOpenFromTheKeyboard) {
  struct Case {
    const char* name;
    const char* path;
    QString text;
  };
  // path is the part the link's address must end with. text is both the visible label and the
  // spoken name.
  const Case cases[] = {
      {"RelayManualEnglish", "/Manual_WAVESHARE_EN.pdf", "Configuration manual (English)"},
      {"RelayManualFrench", "/Manuel_WAVESHARE_FR.pdf", "Configuration manual (French)"},
      {"RelaySoftware", "/WAVESHARE_CONFIG.ZIP", "Configuration software"},
      {"BridgeSoftware", "/setup_ip_brd_cfg_13w.zip", "Configuration software"},
  };
  // Waveshare shows the relay links. The Bridge link is hidden for this kind but still exists, so
  // all four are checked.
  DeviceDialog dialog(With(ValidDevice(), [](Device& d) { d.type = WaveshareRelay; }), -1, nullptr);
  EXPECT_EQ(Child<QGroupBox>(dialog, "HelpGroup")->title(), QStringLiteral("Configuration help"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* link = Child<QLabel>(dialog, c.name);
    const QString address = link->text();
    // The address must use http or https and end with the file path right before the closing
    // quote. It must also not have the file name directly after a double slash, whether as a host
    // or after an empty path segment.
    EXPECT_TRUE(address.contains(QStringLiteral("<a href=\"http")));
    EXPECT_TRUE(address.contains(QLatin1String(c.path) + QStringLiteral("\"")));
    EXPECT_FALSE(address.contains(QStringLiteral("//") + QLatin1String(c.path + 1)));
    EXPECT_EQ(test::ShownText(link), c.text);
    EXPECT_EQ(link->accessibleName(), c.text);
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_TRUE(link->textInteractionFlags().testFlag(Qt::LinksAccessibleByKeyboard));
    EXPECT_TRUE(link->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // Tab focus is what lets the keyboard part below land on the links.
    EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
  }

  // Reached by Tab, Enter opens the link rather than confirming the dialog.
  LinkCatcher browser;
  // Focus and key clicks only work in a shown and active window.
  ShowAndActivate(dialog);
  auto* link = Child<QLabel>(dialog, "RelayManualFrench");
  // Focus is given as if reached by Tab. One real Tab must then move it to the French link.
  Child<QWidget>(dialog, "RelayManualEnglish")->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), link);
  // The answerer answers any modal box that appears and records its class, title and text, so an
  // empty record means no box appeared.
  ModalAnswerer answerer;
  // Return on the focused link must open that link and not trigger the dialog's default button.
  // The dialog staying visible shows that Confirm did not run.
  QTest::keyClick(link, Qt::Key_Return);
  ASSERT_EQ(browser.opened().size(), 1);
  EXPECT_TRUE(browser.opened()[0].endsWith(QStringLiteral("/Manuel_WAVESHARE_FR.pdf")));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(answerer.seen().empty());
}

// ---- Accepting ---------------------------------------------------------------------------------

TEST_F(DeviceDialogTest, RefusedValuesWarnFocusTheFieldAndKeepTheDialogOpen) {
  const QString badAddress = QStringLiteral("A valid IP address is required in Client mode.");
  const QString noId = QStringLiteral("The device ID is required.");
  const QString takenId = QStringLiteral("A device with this ID already exists.");
  const QString badCommand = QStringLiteral("A valid hex command is required (e.g. FF:01:02).");
  struct Case {
    const char* name;
    Device device;
    int index;
    QString text;
    const char* focus;
  };
  auto address = [](const std::u16string& ip) {
    return With(ValidDevice(), [&](Device& d) { d.ip = ip; });
  };
  // Each case fails one check. "id before address" has both a missing id and a bad address, and
  // expects the id message, so the id is checked first. A taken id is refused both for a new
  // device and for the device at index 0 renamed to D2.
  const Case cases[] = {
      {"group above 255", address(u"192.168.1.300"), -1, badAddress, "IpAddress"},
      {"ends with a dot", address(u"192.168.1."), -1, badAddress, "IpAddress"},
      {"two dots", address(u"1.2.3"), -1, badAddress, "IpAddress"},
      {"no address", address(u""), -1, badAddress, "IpAddress"},
      {"blank id", ValidDevice(u"   "), -1, noId, "Id"},
      {"id before address", With(address(u"1.2.3"), [](Device& d) { d.id.clear(); }), -1, noId,
       "Id"},
      {"another device's id", ValidDevice(u"D2"), 0, takenId, "Id"},
      {"new device with an existing id", ValidDevice(u"D1"), -1, takenId, "Id"},
      {"bad command", With(ValidDevice(), [](Device& d) { d.command = u"FF:1G"; }), -1, badCommand,
       "Command"},
      {"no command", With(ValidDevice(), [](Device& d) { d.command.clear(); }), -1, badCommand,
       "Command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // index is the edited device's place in devices_, or -1 for a new device.
    DeviceDialog dialog(c.device, c.index, &devices_);
    ShowAndActivate(dialog);
    ModalAnswerer answerer;
    Click(dialog, "Confirm");
    // One box per Confirm: the first failed check ends the validation.
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Validation"));
    EXPECT_EQ(answerer.seen()[0].text, c.text);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The focus moves to the field the message is about, so the operator can correct it at once.
    EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(dialog, c.focus));
    // A refused Confirm changes nothing: device() still returns the device passed to the
    // constructor.
    EXPECT_EQ(dialog.device(), c.device);
  }
}

TEST_F(DeviceDialogTest, AcceptedValuesAreWrittenBackAsTheyWillBeStored) {
  struct Case {
    const char* name;
    Device device;
    int index;
    const std::vector<Device>* list;
    Edit edit;
    Device expected;
  };
  const Device stored = devices_[0];
  auto typed = [](const char* field, const char* text) -> Edit {
    return [=](QWidget& dialog) { SetText(dialog, field, QString::fromLatin1(text)); };
  };
  // Editing D1 at index 0 with its own id is no duplicate. "d2" differs from D2 only in case and
  // is accepted, so the duplicate check is case sensitive. With no list there is no duplicate
  // check. Leading zeros in the address are kept exactly as typed.
  const Case cases[] = {
      {"own id kept", stored, 0, &devices_, nullptr, stored},
      {"id differing only in case", stored, 0, &devices_, typed("Id", "d2"),
       With(stored, [](Device& d) { d.id = u"d2"; })},
      {"no device list", ValidDevice(u"D1"), -1, nullptr, nullptr, ValidDevice(u"D1")},
      {"plain address", ValidDevice(), -1, &devices_, typed("IpAddress", "10.0.0.1"),
       ValidDevice()},
      {"leading zeros", ValidDevice(), -1, &devices_, typed("IpAddress", "010.000.000.001"),
       With(ValidDevice(), [](Device& d) { d.ip = u"010.000.000.001"; })},
      {"texts trimmed", ValidDevice(), -1, &devices_,
       [](QWidget& dialog) {
         // Every text field is stored trimmed, the command keeps its mixed case, and the highest
         // port, 65535, is accepted.
         SetText(dialog, "Id", QStringLiteral(" NEW2\t"));
         SetText(dialog, "Description", QStringLiteral("  Gym  "));
         SetText(dialog, "IpAddress", QStringLiteral(" 10.0.0.7 "));
         SetText(dialog, "Command", QStringLiteral(" 0A:0b "));
         Child<QSpinBox>(dialog, "Port")->setValue(65535);
       },
       With(ValidDevice(u"NEW2"),
            [](Device& d) {
              d.description = u"Gym";
              d.ip = u"10.0.0.7";
              d.command = u"0A:0b";
              d.port = 65535;
            })},
      {"Host mode drops the address", ValidDevice(), -1, &devices_,
       [](QWidget& dialog) {
         // An invalid address does not block a Host device, because Host mode clears the address
         // before it is stored.
         SetText(dialog, "IpAddress", QStringLiteral("1.2.3"));
         Choose(dialog, "Mode", Host);
       },
       With(ValidDevice(),
            [](Device& d) {
              d.mode = Host;
              d.ip.clear();
            })},
      {"Bridge-IP drops the command", With(ValidDevice(), [](Device& d) { d.port = 0; }), -1,
       &devices_, [](QWidget& dialog) { Choose(dialog, "Type", SymcodBridgeIp); },
       With(ValidDevice(),
            [](Device& d) {
              // The stored port 0 becomes Bridge-IP's usual 1024, and this kind stores no command.
              d.type = SymcodBridgeIp;
              d.port = 1024;
              d.command.clear();
            })},
      {"Waveshare drops an invalid command", ValidDevice(), -1, &devices_,
       [](QWidget& dialog) {
         // The invalid command is dropped, not refused, once the kind no longer uses a command.
         SetText(dialog, "Command", QStringLiteral("not hex"));
         Choose(dialog, "Type", WaveshareRelay);
       },
       With(ValidDevice(),
            [](Device& d) {
              d.type = WaveshareRelay;
              d.command.clear();
            })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceDialog dialog(c.device, c.index, c.list);
    // The confirm button reads Add for a new device (index below 0) and Save for an existing one.
    EXPECT_EQ(Child<QPushButton>(dialog, "Confirm")->text(),
              c.index < 0 ? QStringLiteral("Add") : QStringLiteral("Save"));
    dialog.show();
    if (c.edit) c.edit(dialog);
    ModalAnswerer answerer;
    Click(dialog, "Confirm");
    // Accepted values pass every check without any message box.
    EXPECT_TRUE(answerer.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.device(), c.expected);
  }
}

// ---- Testing -----------------------------------------------------------------------------------

TEST_F(DeviceDialogTest, TestNowChecksWhatATestNeedsAndSendsTheFormsValues) {
  // An empty refusal means the test is requested. sent, bellNumber and durationMs are then the
  // expected arguments of testRequested.
  struct Case {
    const char* name;
    Device device;
    Edit edit;
    QString refusal;  // empty: the test is requested
    const char* focus;
    Device sent;
    int bellNumber;
    int durationMs;
  };
  // Waveshare without a command, which is how the form hands over this kind.
  const Device waveshare = With(ValidDevice(), [](Device& d) {
    d.type = WaveshareRelay;
    d.command.clear();
  });
  // Refusals come in order: id, then the address in Client mode, then the command of a Generic
  // device. Unlike Confirm, Test now does not judge the address's form. Untouched steppers send
  // relay 1 and 2000 ms.
  const Case cases[] = {
      {"no id",
       ValidDevice(u""),
       nullptr,
       QStringLiteral("Please enter a device ID before testing."),
       "Id",
       {},
       0,
       0},
      {"Client without address",
       With(ValidDevice(), [](Device& d) { d.ip.clear(); }),
       nullptr,
       QStringLiteral("In Client mode an IP address is required to send the command."),
       "IpAddress",
       {},
       0,
       0},
      {"bad command",
       With(ValidDevice(), [](Device& d) { d.command = u"FF:100"; }),
       nullptr,
       QStringLiteral("Enter a valid hex command (e.g. FF:01:02) to test a Generic device."),
       "Command",
       {},
       0,
       0},
      // The network judges the address; a Generic device still passes the hidden steppers.
      {"address form not examined", With(ValidDevice(), [](Device& d) { d.ip = u"1.2.3"; }),
       nullptr, QString(), nullptr, With(ValidDevice(), [](Device& d) { d.ip = u"1.2.3"; }), 1,
       2000},
      {"Host without address", With(ValidDevice(), [](Device& d) { d.ip.clear(); }),
       [](QWidget& dialog) { Choose(dialog, "Mode", Host); }, QString(), nullptr,
       With(ValidDevice(),
            [](Device& d) {
              d.ip.clear();
              d.mode = Host;
            }),
       1, 2000},
      {"unsaved edits", ValidDevice(),
       [](QWidget& dialog) {
         // The id is sent trimmed. The duration is set in seconds and sent in milliseconds, so 7
         // becomes 7000.
         SetText(dialog, "Id", QStringLiteral(" T9 "));
         Choose(dialog, "Type", WaveshareRelay);
         Child<QSpinBox>(dialog, "RelayNumber")->setValue(5);
         Child<QSpinBox>(dialog, "TestDuration")->setValue(7);
       },
       QString(), nullptr, With(waveshare, [](Device& d) { d.id = u"T9"; }), 5, 7000},
      {"stepper buttons", waveshare,
       [](QWidget& dialog) {
         // Each spin box sits in a parent with its own StepUp and StepDown buttons. Two ups take
         // the relay from 1 to 3, and one down takes the duration from 2 s to 1 s, sent as 1000
         // ms.
         auto* relay = Child<QSpinBox>(dialog, "RelayNumber");
         auto* duration = Child<QSpinBox>(dialog, "TestDuration");
         QTest::mouseClick(Child<QPushButton>(*relay->parentWidget(), "StepUp"), Qt::LeftButton);
         QTest::mouseClick(Child<QPushButton>(*relay->parentWidget(), "StepUp"), Qt::LeftButton);
         QTest::mouseClick(Child<QPushButton>(*duration->parentWidget(), "StepDown"),
                           Qt::LeftButton);
       },
       QString(), nullptr, waveshare, 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceDialog dialog(c.device, -1, &devices_);
    std::vector<Request> requests;
    Record(dialog, requests);
    ShowAndActivate(dialog);
    if (c.edit) c.edit(dialog);
    ModalAnswerer answerer;
    Click(dialog, "TestNow");
    // Either a request or one titled box, never both, and a refusal moves the focus to the field
    // it names.
    if (c.refusal.isEmpty()) {
      EXPECT_TRUE(answerer.seen().empty());
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].device, c.sent);
      EXPECT_EQ(requests[0].bellNumber, c.bellNumber);
      EXPECT_EQ(requests[0].durationMs, c.durationMs);
    } else {
      ASSERT_EQ(answerer.seen().size(), 1u);
      EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Test"));
      EXPECT_EQ(answerer.seen()[0].text, c.refusal);
      EXPECT_TRUE(requests.empty());
      EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(dialog, c.focus));
    }
    // Test now writes nothing back: device() stays the constructed device even after the edits
    // above.
    EXPECT_EQ(dialog.device(), c.device);  // a test saves nothing
    EXPECT_TRUE(dialog.isVisible());
  }
}

// What the test section shows, read off its widgets.
struct Section {
  bool buttonEnabled;
  bool barShown;
  int progress;
  // Seven characters, a # and six hex digits, taken from the style sheet.
  QString colour;  // of the bar's chunk
  QString word;
  QString reason;  // empty when hidden
};

// The colour is read as the seven characters after the chunk's background-color prefix, and is
// empty when the sheet has no such rule. The word and reason count only when visible, so hidden
// text reads as empty.
Section Read(const DeviceDialog& dialog) {
  auto* bar = Child<QProgressBar>(dialog, "TestProgress");
  const QString sheet = bar->styleSheet();
  const QString chunkStart = QStringLiteral("::chunk { background-color: ");
  const qsizetype chunk = sheet.indexOf(chunkStart);
  auto* reason = Child<QLabel>(dialog, "TestReason");
  auto* word = Child<QLabel>(dialog, "TestResult");
  return {Child<QPushButton>(dialog, "TestNow")->isEnabled(),
          bar->isVisibleTo(&dialog),
          bar->value(),
          chunk < 0 ? QString() : sheet.mid(chunk + chunkStart.size(), 7),
          word->isVisibleTo(&dialog) ? word->text() : QString(),
          reason->isVisibleTo(&dialog) ? reason->text() : QString()};
}

// Calls the tick slot directly, so progress advances without waiting on the real timer. From the
// numbers below, 30 ticks are 1.5 s and 50%, so one tick is 50 ms.
void Tick(DeviceDialog& dialog, int times) {
  for (int i = 0; i < times; ++i) dialog.onProgressTick();
}

TEST_F(DeviceDialogTest, ProgressSectionFillsGivesUpAndStillShowsALateResult) {
  DeviceDialog dialog(ValidDevice(), -1, nullptr);
  std::vector<Request> requests;
  Record(dialog, requests);
  dialog.show();
  auto expect = [&dialog](bool enabled, bool shown, int progress, const char* colour,
                          const QString& word, const QString& reason) {
    const Section s = Read(dialog);
    EXPECT_EQ(s.buttonEnabled, enabled);
    EXPECT_EQ(s.barShown, shown);
    if (shown) {
      EXPECT_EQ(s.progress, progress);
      EXPECT_EQ(s.colour, QLatin1String(colour));
    }
    EXPECT_EQ(s.word, word);
    EXPECT_EQ(s.reason, reason);
  };
  const QString waiting = QStringLiteral("Waiting for response...");
  const QString success = QString::fromUtf8("\u2713 Success");
  const QString failed = QString::fromUtf8("\u2717 Failed");
  // Idle: the button is enabled, the bar is hidden, and there is neither a word nor a reason.
  expect(true, false, 0, "", QString(), QString());

  // The engine's start report disables the button, shows the bar at 0 in purple, and shows the
  // waiting word in grey.
  dialog.onEngineTestStarted();
  expect(false, true, 0, "#7c3aed", waiting, QString());
  EXPECT_EQ(Child<QLabel>(dialog, "TestResult")->styleSheet(), QStringLiteral("color: #a0a0b8;"));
  // Test now while a test runs emits no request.
  dialog.onTestNow();  // nothing while running
  EXPECT_TRUE(requests.empty());
  Tick(dialog, 30);  // 1.5 s
  expect(false, true, 50, "#7c3aed", waiting, QString());
  Tick(dialog, 31);  // 3.05 s: full, still waiting
  expect(false, true, 100, "#7c3aed", waiting, QString());
  Tick(dialog, 1);  // 3.1 s: the button comes back without an answer
  expect(true, true, 100, "#7c3aed", waiting, QString());

  // An answer that arrives after the dialog gave up is still shown: green bar at 100 and the
  // success word in bold.
  dialog.onEngineTestFinished(true, QString());  // at 5 s
  expect(true, true, 100, "#22c55e", success, QString());
  EXPECT_EQ(Child<QLabel>(dialog, "TestResult")->styleSheet(),
            QStringLiteral("color: #22c55e; font-weight: bold;"));

  // The reason holds angle brackets, to show that it is displayed as plain text and not read as
  // markup.
  const QString refused = QStringLiteral("Device NEW (Client): network error 111 - <refused>");
  dialog.onEngineTestStarted();
  Tick(dialog, 4);
  // A failure turns the bar and the word red and shows the engine's reason below.
  dialog.onEngineTestFinished(false, refused);
  expect(true, true, 100, "#ef4444", failed, refused);
  EXPECT_EQ(Child<QLabel>(dialog, "TestResult")->styleSheet(),
            QStringLiteral("color: #ef4444; font-weight: bold;"));
  EXPECT_EQ(test::ShownText(Child<QLabel>(dialog, "TestReason")), refused);  // not markup

  dialog.onEngineTestStarted();  // a new test forgets the old reason
  expect(false, true, 0, "#7c3aed", waiting, QString());
  EXPECT_TRUE(Child<QLabel>(dialog, "TestReason")->text().isEmpty());
  // The timer really runs.
  EXPECT_TRUE(test::WaitUntil([&] { return Read(dialog).progress > 0; }, 1000ms));
  // On success, the text passed along is not shown as a reason.
  dialog.onEngineTestFinished(true, QStringLiteral("ignored"));
  expect(true, true, 100, "#22c55e", success, QString());
}

TEST_F(DeviceDialogTest, TestSectionAndHelpSpeakTheCurrentLanguage) {
  struct Case {
    int32_t language;
    QString waiting, success, failed, help, manual;
  };
  const Case cases[] = {
      {English, "Waiting for response...", QString::fromUtf8("\u2713 Success"),
       QString::fromUtf8("\u2717 Failed"), "Configuration help", "Configuration manual (English)"},
      {French, QString::fromUtf8("En attente de la r\u00e9ponse..."),
       QString::fromUtf8("\u2713 Succ\u00e8s"), QString::fromUtf8("\u2717 \u00c9chec"),
       QString::fromUtf8("Aide \u00e0 la configuration"),
       QString::fromUtf8("Manuel de configuration (anglais)")},
      {Spanish, "Esperando respuesta...", QString::fromUtf8("\u2713 \u00c9xito"),
       QString::fromUtf8("\u2717 Error"), QString::fromUtf8("Ayuda de configuraci\u00f3n"),
       QString::fromUtf8("Manual de configuraci\u00f3n (ingl\u00e9s)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is set before construction, and the dialog's texts come from the catalog in
    // that language.
    setCurrentLanguage(c.language);
    DeviceDialog dialog(ValidDevice(), 0, nullptr);
    EXPECT_EQ(dialog.windowTitle(), toQString(catalogText(MessageKey::DeviceLabel, c.language)));
    EXPECT_EQ(Child<QPushButton>(dialog, "TestNow")->text(),
              toQString(catalogText(MessageKey::TestNow, c.language)));
    EXPECT_EQ(Child<QGroupBox>(dialog, "HelpGroup")->title(), c.help);
    EXPECT_EQ(test::ShownText(Child<QLabel>(dialog, "RelayManualEnglish")), c.manual);
    dialog.onEngineTestStarted();
    EXPECT_EQ(Read(dialog).word, c.waiting);
    dialog.onEngineTestFinished(true, QString());
    EXPECT_EQ(Read(dialog).word, c.success);
    // A second finish without a new start is accepted, and the word follows the latest result.
    dialog.onEngineTestFinished(false, QString());
    EXPECT_EQ(Read(dialog).word, c.failed);
    EXPECT_TRUE(Read(dialog).reason.isEmpty());  // no text, no empty line under the word
  }
}

// ---- Keyboard and screen reader ----------------------------------------------------------------

TEST_F(DeviceDialogTest, TabOrderFollowsTheFormThenTheHelpAndTestSections) {
  struct Case {
    int32_t kind;
    QStringList order;
  };
  // Generic has no links or steppers. Waveshare hides Command, and its visible links come between
  // Port and the steppers. The hidden Bridge link is never a stop.
  const Case cases[] = {
      {Generic,
       {"Type", "Command", "Id", "Description", "Mode", "IpAddress", "Port", "TestNow", "Cancel",
        "Confirm"}},
      {WaveshareRelay,
       {"Type", "Id", "Description", "Mode", "IpAddress", "Port", "RelayManualEnglish",
        "RelayManualFrench", "RelaySoftware", "RelayNumber", "TestDuration", "TestNow", "Cancel",
        "Confirm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    DeviceDialog dialog(With(ValidDevice(), [&](Device& d) { d.type = c.kind; }), 0, &devices_);
    ShowAndActivate(dialog);
    QStringList order;
    // Records the focused widget and then presses Tab, once for each expected stop. After the last
    // stop the focus must have wrapped around to Type.
    for (qsizetype i = 0; i < c.order.size(); ++i) {
      order << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Type"));
    // And back, stopping at every link again.
    QStringList back;
    // Backtab from Type wraps to Confirm. Prepending makes the backward walk read in forward
    // order, so it compares with the same list.
    for (qsizetype i = 0; i < c.order.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      back.prepend(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(back, c.order);
  }
}

TEST_F(DeviceDialogTest, EnterConfirmsAndEscapeCancelsFromTheFields) {
  // A combo, a line edit and a spin box: each kind of field must pass Enter and Escape on to the
  // dialog.
  for (const char* field : {"Type", "Id", "Port"}) {
    for (const auto& [key, result] :
         {std::pair{Qt::Key_Return, QDialog::Accepted}, std::pair{Qt::Key_Enter, QDialog::Accepted},
          std::pair{Qt::Key_Escape, QDialog::Rejected}}) {
      SCOPED_TRACE(testing::Message() << field << " key " << key);
      DeviceDialog dialog(ValidDevice(), -1, &devices_);
      ShowAndActivate(dialog);
      Child<QWidget>(dialog, field)->setFocus();
      ModalAnswerer answerer;  // a validation box would show here
      QTest::keyClick(QApplication::focusWidget(), key);
      // ValidDevice passes validation, so Return and Enter both accept it, and Escape rejects. In
      // both cases the dialog closes.
      EXPECT_EQ(dialog.result(), result);
      EXPECT_FALSE(dialog.isVisible());
      EXPECT_TRUE(answerer.seen().empty());
    }
  }
}

// Starting a test from the keyboard disables the focused button; the focus must not land on
// Cancel meanwhile, and comes back to the button when the test is over, unless the operator has
// moved on.
TEST_F(DeviceDialogTest, KeyboardTestKeepsTheFocusOffCancelAndReturnsIt) {
  struct Case {
    const char* name;
    std::function<void(DeviceDialog&)> end;
    const char* focusAfter;
  };
  // "given up" ticks 62 times, one more than the 3.05 s of a full bar, which is when the button
  // comes back without an answer.
  const Case cases[] = {
      {"answered", [](DeviceDialog& d) { d.onEngineTestFinished(false, QStringLiteral("x")); },
       "TestNow"},
      {"given up", [](DeviceDialog& d) { Tick(d, 62); }, "TestNow"},
      {"operator moved on",
       [](DeviceDialog& d) {
         Child<QWidget>(d, "Id")->setFocus();
         d.onEngineTestFinished(true, QString());
       },
       "Id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceDialog dialog(ValidDevice(), -1, &devices_);
    // As the engine does: the start is reported while the request is being made.
    QObject::connect(&dialog, &DeviceDialog::testRequested, &dialog,
                     &DeviceDialog::onEngineTestStarted);
    ShowAndActivate(dialog);
    auto* test = Child<QPushButton>(dialog, "TestNow");
    test->setFocus();
    QTest::keyClick(test, Qt::Key_Space);
    ASSERT_FALSE(test->isEnabled());
    // While the test runs the focus may be anywhere except Cancel, so a key pressed meanwhile
    // cannot cancel the dialog.
    EXPECT_NE(QApplication::focusWidget(), Child<QWidget>(dialog, "Cancel"));
    c.end(dialog);
    EXPECT_TRUE(test->isEnabled());
    // The focus returns to Test now only if the operator did not move it during the test.
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, c.focusAfter));
  }
  // Enter while the test runs still confirms.
  DeviceDialog dialog(ValidDevice(), -1, &devices_);
  QObject::connect(&dialog, &DeviceDialog::testRequested, &dialog,
                   &DeviceDialog::onEngineTestStarted);
  ShowAndActivate(dialog);
  Child<QWidget>(dialog, "TestNow")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ModalAnswerer answerer;
  // Return while the test runs still accepts, with no box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(DeviceDialogTest, EveryControlHasASpokenName) {
  DeviceDialog dialog(With(ValidDevice(), [](Device& d) { d.type = WaveshareRelay; }), -1,
                      &devices_);
  dialog.show();
  // The helper checks each control and returns how many it checked.
  const int controls = test::ExpectEveryControlSpoken(&dialog);
  // 7 form fields, 4 links (one hidden), 2 steppers with 2 buttons each, the test button and its
  // progress bar, Cancel, Confirm.
  EXPECT_EQ(controls, 21);

  const std::pair<const char*, QString> names[] = {
      {"Type", "Type"},
      {"Command", "Command (XX:XX:XX)"},
      {"Id", "ID"},
      {"Description", "Description"},
      {"Mode", "Mode"},
      {"IpAddress", "IP Address"},
      {"Port", "Port"},
      {"RelayNumber", "Relay #"},
      {"TestDuration", "Duration (s)"},
      {"TestNow", "Test now"},
      {"TestProgress", "Test"},
      {"RelaySoftware", "Configuration software"},
      {"Confirm", "Add"},
  };
  for (const auto& [object, name] : names) {
    auto* widget = Child<QWidget>(dialog, object);
    ASSERT_NE(widget, nullptr);
    // A combo's name is read from accessibleName. Other widgets are asked through QAccessible, so
    // a name the accessibility interface gives them without accessibleName counts too.
    if (qobject_cast<QComboBox*>(widget) != nullptr) {
      EXPECT_EQ(widget->accessibleName(), name) << object;
    } else {
      EXPECT_EQ(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name)
          << object;
    }
  }
  // A stepper button's name includes the field it changes.
  auto* relay = Child<QSpinBox>(dialog, "RelayNumber");
  EXPECT_EQ(Child<QPushButton>(*relay->parentWidget(), "StepUp")->accessibleName(),
            QStringLiteral("Increase Relay #"));
}

// ---- Wired to a running engine -----------------------------------------------------------------

class DeviceDialogEngineTest : public DeviceDialogTest {
 protected:
  // Saves a configuration with only the default schedule and no devices, then starts the engine on
  // the fake clock. completions_ gives testCompleted a context owned by the fixture, so completed_
  // counts completions even after a dialog is gone.
  void SetUp() override {
    Schedule schedule;
    schedule.id = kDefaultScheduleId;
    ASSERT_TRUE(SaveConfig(English, {}, {schedule}));
    controller_ = std::make_unique<EngineController>(nullptr, clock_);
    ASSERT_TRUE(controller_->start());
    QObject::connect(controller_.get(), &EngineController::testCompleted, &completions_,
                     [this] { ++completed_; });
  }

  // As the devices page wires it.
  void Wire(DeviceDialog& dialog) {
    // Test now goes to the controller, and its start and completion reports go to the dialog's
    // slots. The dialog is the sender or the receiver of each of the three connections, so
    // destroying the dialog removes all of them.
    EngineController& controller = *controller_;
    QObject::connect(
        &dialog, &DeviceDialog::testRequested, &controller,
        [&controller](const Device& d, int bell, int ms) { controller.requestTest(d, bell, ms); });
    QObject::connect(&controller, &EngineController::testStarted, &dialog,
                     &DeviceDialog::onEngineTestStarted);
    QObject::connect(&controller, &EngineController::testCompleted, &dialog,
                     &DeviceDialog::onEngineTestFinished);
  }

  static Device Loopback(uint16_t port) {
    return With(ValidDevice(u"T1"), [&](Device& d) {
      d.ip = u"127.0.0.1";
      d.port = port;
    });
  }

  // folder_ and clock_ are declared before controller_, so they are built before it and destroyed
  // after it.
  test::TempDataFolder folder_;
  test::FakeClock clock_;
  std::unique_ptr<EngineController> controller_;
  QObject completions_;
  int completed_ = 0;
};

TEST_F(DeviceDialogEngineTest, TestNowRingsTheDeviceAndShowsTheOutcome) {
  // The recorder accepts connections and keeps their bytes. The refusing port makes a connection
  // fail with ECONNREFUSED, as the expected reason below shows.
  test::TcpRecorder recorder;
  test::RefusingPort refusing;
  struct Case {
    const char* name;
    uint16_t port;
    const char* colour;
    QString word;
    QString reasonStart;
  };
  // A refusal puts the system's error number, ECONNREFUSED, into the reason after the device id
  // and mode.
  const Case cases[] = {
      {"reachable", recorder.port(), "#22c55e", QString::fromUtf8("\u2713 Success"), QString()},
      {"refused", refusing.port(), "#ef4444", QString::fromUtf8("\u2717 Failed"),
       QStringLiteral("Device T1 (Client): network error %1 - ").arg(ECONNREFUSED)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceDialog dialog(Loopback(c.port), -1, &devices_);
    Wire(dialog);
    dialog.show();
    Click(dialog, "TestNow");
    EXPECT_FALSE(Read(dialog).buttonEnabled);
    // Waits until the bar leaves the running purple, which happens when the answer arrives.
    ASSERT_TRUE(test::WaitUntil([&] { return Read(dialog).colour != "#7c3aed"; }, 5000ms));
    const Section s = Read(dialog);
    EXPECT_EQ(s.colour, QLatin1String(c.colour));
    EXPECT_EQ(s.word, c.word);
    EXPECT_EQ(s.progress, 100);
    EXPECT_TRUE(s.buttonEnabled);
    if (c.reasonStart.isEmpty()) {
      EXPECT_TRUE(s.reason.isEmpty()) << s.reason.toStdString();
    } else {
      EXPECT_TRUE(s.reason.startsWith(c.reasonStart)) << s.reason.toStdString();
      EXPECT_GT(s.reason.size(), c.reasonStart.size());  // the system's wording follows
    }
  }
  // The reachable case's connection must have carried the command FF:01:02 as its three bytes.
  ASSERT_TRUE(recorder.WaitFor(1, 3));
  EXPECT_EQ(recorder.Connections()[0].bytes, (test::Bytes{0xFF, 0x01, 0x02}));
}

// The operator closes the dialog while its test is on the wire: the answer comes back to the
// controller and must go nowhere. Under AddressSanitizer a late call shows as a use after free.
TEST_F(DeviceDialogEngineTest, DialogClosedDuringATestDropsTheResult) {
  test::TcpRecorder recorder;  // keeps the connection open: the sender drains for 0.5 s
  // Held by a unique_ptr, so the dialog can be destroyed while the controller is still working on
  // its test.
  auto dialog = std::make_unique<DeviceDialog>(Loopback(recorder.port()), -1, &devices_);
  Wire(*dialog);
  dialog->show();
  Click(*dialog, "TestNow");
  ASSERT_FALSE(Read(*dialog).buttonEnabled);
  Tick(*dialog, 2);  // the progress timer is running
  // Destroying the dialog here removes its connections, so the controller's answer has no dialog
  // to reach.
  dialog.reset();

  ASSERT_TRUE(recorder.WaitForClosed(1, 5s));
  // The completion is counted through completions_, which outlives the dialog, so this shows the
  // answer did come back.
  ASSERT_TRUE(test::WaitUntil([&] { return completed_ == 1; }, 3000ms));
  test::Pump(200ms);  // a tick of a leftover timer would land here

  // The controller goes on serving the next dialog.
  DeviceDialog next(Loopback(recorder.port()), -1, &devices_);
  Wire(next);
  next.show();
  Click(next, "TestNow");
  EXPECT_TRUE(test::WaitUntil([&] { return Read(next).word.endsWith("Success"); }, 5000ms));
}

}  // namespace
}  // namespace tk
