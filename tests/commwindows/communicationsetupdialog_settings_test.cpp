// The communication setup window as the view of the drive link: the stored settings it shows,
// what its controls store and the master settings they describe, without a drive.

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "commwindows/communicationsetupdialog.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "support/testprogram.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace kln2 {
namespace {

// Section under which every key in these tests is read and written. store() and stored() pair it
// with kRegComPath, so values planted here are the ones the dialog's loadBaud reads and saveBaud
// writes.
const QString kSection = QStringLiteral("SETUP");

// Each test starts from fresh program and comm state, a new DriveLink, a TestProgram built on that
// link and a dialog built on that program. Members are destroyed in reverse order of declaration,
// so the window goes before the program and the program before the link it refers to.
class SerialSetupSettings : public test::IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        initCommState();
        m_link = std::make_unique<DriveLink>();
        m_program = std::make_unique<test::TestProgram>(*m_link);
        m_window = std::make_unique<CommunicationSetupDialog>(m_program->program());
    }

    // Plants a raw value under key without going through the dialog, so a test can set up stored
    // settings before loadBaud. The bad-value test also uses it to blank a key again after each
    // case.
    void store(const QString &key, const QString &text) {
        SettingsSection reg;
        reg.setPath(kRegComPath);
        reg.writeString(kSection, key, text);
    }
    // Reads a value back the way the dialog stores it. The "<missing>" fallback lets a key that
    // was never written be told apart from one stored as empty text.
    QString stored(const QString &key) const {
        SettingsSection reg;
        reg.setPath(kRegComPath);
        return reg.readString(kSection, key, QStringLiteral("<missing>"));
    }

    std::unique_ptr<DriveLink> m_link;
    std::unique_ptr<test::TestProgram> m_program;
    std::unique_ptr<CommunicationSetupDialog> m_window;
};

// Nothing has been stored in the isolated settings, so every control shows its built-in default.
// The device address shows up in programState() rather than in a control.
TEST_F(SerialSetupSettings, EmptySettingsShowTheDefaults) {
    ASSERT_TRUE(m_window->loadBaud());
    EXPECT_FALSE(m_window->echoSuppressionBox->isChecked());
    EXPECT_TRUE(m_window->rtsControlBox->isChecked());
    EXPECT_EQ(programState().deviceAddress, 1);
    EXPECT_EQ(m_window->pages->currentWidget(), m_window->serialPage);
    EXPECT_EQ(m_window->baudRateBox->currentText(), "9600");
    // TYPE 1 names no radio, so the design's "Direct Link" stays chosen.
    EXPECT_TRUE(m_window->rs232Radio->isChecked());
    EXPECT_EQ(m_window->parity->currentText(), "No Parity");
    EXPECT_EQ(m_window->stopBits->currentText(), "1 Stop Bit");
    EXPECT_EQ(m_window->transmitDelay->text(), "10");
    EXPECT_EQ(m_window->response->text(), "50");
    EXPECT_TRUE(m_window->modbusTcpRadio->isChecked());
    EXPECT_EQ(m_window->tcpMediumBox->currentText(), "Modbus TCP");
    EXPECT_EQ(m_window->portEdit->text(), "502");
    EXPECT_EQ(m_window->transmitDelayIp->text(), "10");
    EXPECT_EQ(m_window->responseDelayIp->text(), "100");
    EXPECT_EQ(m_window->ipAddressEdit->text(), "127.0.0.1");
    // With no stored port name, some port is still offered; the test does not fix which one.
    EXPECT_FALSE(m_window->comPort->currentText().trimmed().isEmpty());
}

// Every control is moved off its default, saved, checked key by key in the store, and then loaded
// into a second dialog. List controls are stored by index, not by caption: baud index 3 is stored
// as "3" and shows as "38400" on reload. The Ethernet page is stored as MEDIUM "1", and the radios
// are stored by tag: TYPE "13" for rs485Radio and ModbusTcp_Interface "14" for the multi-drop
// Ethernet radio.
TEST_F(SerialSetupSettings, EverySettingSurvivesSaveAndReload) {
    m_window->echoSuppressionBox->setChecked(true);
    m_window->rtsControlBox->setChecked(false);
    // The address has no control on this path; saveBaud takes it from programState().
    programState().deviceAddress = 37;
    m_window->pages->setCurrentWidget(m_window->ethernetPage);
    m_window->baudRateBox->setCurrentIndex(3);
    m_window->rs485Radio->setChecked(true);
    m_window->parity->setCurrentIndex(2);
    m_window->comPort->setEditText(QStringLiteral("/tmp/kln2-ptyA"));
    m_window->transmitDelay->setText(QStringLiteral("25"));
    m_window->response->setText(QStringLiteral("10000"));
    m_window->stopBits->setCurrentIndex(0);
    m_window->modbusTcpMultiDropRadio->setChecked(true);
    m_window->tcpMediumBox->setCurrentIndex(1);
    m_window->portEdit->setText(QStringLiteral("1502"));
    m_window->transmitDelayIp->setText(QStringLiteral("30"));
    m_window->responseDelayIp->setText(QStringLiteral("400"));
    m_window->ipAddressEdit->setText(QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(m_window->saveBaud());

    // What lands in the store, key by key, as the Part names them.
    const std::pair<const char *, const char *> expected[] = {
        {"ECHOBACK", "1"}, {"RTS", "0"}, {"ADDRESS", "37"}, {"MEDIUM", "1"}, {"BAUDRATE", "3"}, {"TYPE", "13"},
        {"PARITY", "2"}, {"PORT_NAME", "/tmp/kln2-ptyA"}, {"TRANSMISSION_DELAY2A", "25"},
        {"RESPONSE_DELAY2A", "10000"}, {"STOPBITS", "0"}, {"ModbusTcp_Interface", "14"}, {"ModbusTcp_Medium", "1"},
        {"ModbusTcp_Port", "1502"}, {"ModbusTcp_RequestDelay2A", "30"}, {"ModbusTcp_ResponseTimeout2A", "400"},
        {"ModbusTcp_Host", "127.0.0.9"},
    };
    // A mismatch names its key, so one wrong entry does not hide the others.
    for (const auto &[key, text] : expected)
        EXPECT_EQ(stored(QString::fromLatin1(key)), QString::fromLatin1(text)) << key;

    // initProgramState resets deviceAddress, so reading 37 after the reload can only come from the
    // store. The new link, program and dialog keep m_window's controls from carrying anything
    // over.
    initProgramState();
    DriveLink reloadedLink;
    test::TestProgram reloadedProgram(reloadedLink);
    CommunicationSetupDialog reloaded(reloadedProgram);
    ASSERT_TRUE(reloaded.loadBaud());
    EXPECT_TRUE(reloaded.echoSuppressionBox->isChecked());
    EXPECT_FALSE(reloaded.rtsControlBox->isChecked());
    EXPECT_EQ(programState().deviceAddress, 37);
    EXPECT_EQ(reloaded.pages->currentWidget(), reloaded.ethernetPage);
    EXPECT_EQ(reloaded.baudRateBox->currentText(), "38400");
    EXPECT_TRUE(reloaded.rs485Radio->isChecked());
    EXPECT_EQ(reloaded.parity->currentText(), "Even Parity");
    EXPECT_EQ(reloaded.comPort->currentText(), "/tmp/kln2-ptyA");
    EXPECT_EQ(reloaded.transmitDelay->text(), "25");
    EXPECT_EQ(reloaded.response->text(), "10000");
    EXPECT_TRUE(reloaded.modbusTcpMultiDropRadio->isChecked());
    EXPECT_EQ(reloaded.tcpMediumBox->currentText(), "Modbus over TCP");
    EXPECT_EQ(reloaded.portEdit->text(), "1502");
    EXPECT_EQ(reloaded.transmitDelayIp->text(), "30");
    EXPECT_EQ(reloaded.responseDelayIp->text(), "400");
    EXPECT_EQ(reloaded.ipAddressEdit->text(), "127.0.0.9");
}

using Shown = std::function<QString(CommunicationSetupDialog &)>;

// One case: the raw text planted under key, a getter for where that setting ends up after loading,
// and the text that getter must return.
struct BadStoredValue {
    const char *key;
    const char *stored;
    Shown shown;
    const char *expected;
};

// Stored values outside a setting's range are clamped to the nearest limit, while text that is not
// a number takes the default.
TEST_F(SerialSetupSettings, BadStoredValuesFallBackToDefaultsOrLimits) {
    // The address is read from program state because loading puts it there, not into a control.
    const Shown address = [](CommunicationSetupDialog &) { return QString::number(programState().deviceAddress); };
    const Shown baud = [](CommunicationSetupDialog &w) { return w.baudRateBox->currentText(); };
    const Shown parity = [](CommunicationSetupDialog &w) { return w.parity->currentText(); };
    const Shown stopBits = [](CommunicationSetupDialog &w) { return w.stopBits->currentText(); };
    const Shown delay = [](CommunicationSetupDialog &w) { return w.transmitDelay->text(); };
    const Shown response = [](CommunicationSetupDialog &w) { return w.response->text(); };
    const Shown tcpPort = [](CommunicationSetupDialog &w) { return w.portEdit->text(); };
    const Shown tcpResponse = [](CommunicationSetupDialog &w) { return w.responseDelayIp->text(); };
    const Shown tcpMedium = [](CommunicationSetupDialog &w) { return w.tcpMediumBox->currentText(); };
    const Shown page = [](CommunicationSetupDialog &w) { return w.pages->tabText(w.pages->currentIndex()); };
    // Baud captions run 4800, 9600, 19200, 38400 by index, so "7" clamps to the top (38400), "-1"
    // to the bottom (4800), and "" falls back to the default 9600. The same rule gives "300" →
    // 254, "99999" → 10000, "70000" → 65535 and MEDIUM "-3" → Serial, while "abc", "fast" and
    // "1.5" take their defaults. ADDRESS "0" → 1 cannot tell clamping from defaulting, since both
    // give 1.
    const BadStoredValue cases[] = {
        {"ADDRESS", "300", address, "254"},
        {"ADDRESS", "abc", address, "1"},
        {"ADDRESS", "0", address, "1"},
        {"BAUDRATE", "7", baud, "38400"},
        {"BAUDRATE", "-1", baud, "4800"},
        {"BAUDRATE", "", baud, "9600"},
        {"PARITY", "x", parity, "No Parity"},
        {"STOPBITS", "9", stopBits, "2 Stop Bits"},
        {"TRANSMISSION_DELAY2A", "5", delay, "10"},
        {"TRANSMISSION_DELAY2A", "99999", delay, "10000"},
        {"RESPONSE_DELAY2A", "fast", response, "50"},
        {"ModbusTcp_Port", "70000", tcpPort, "65535"},
        {"ModbusTcp_Port", "1.5", tcpPort, "502"},
        {"ModbusTcp_ResponseTimeout2A", "3", tcpResponse, "10"},
        {"ModbusTcp_Medium", "4", tcpMedium, "Modbus over TCP"},
        {"MEDIUM", "5", page, "Ethernet"},
        {"MEDIUM", "-3", page, "Serial"},
    };
    // Each case runs against freshly reset program state and a freshly built link, program and
    // dialog. The planted key is then overwritten with empty text, so its bad value cannot reach
    // the next case.
    for (const auto &c : cases) {
        initProgramState();
        store(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        DriveLink freshLink;
        test::TestProgram freshProgram(freshLink);
        CommunicationSetupDialog fresh(freshProgram);
        // The return value is not checked; a case is judged only by what the dialog shows.
        fresh.loadBaud();
        EXPECT_EQ(c.shown(fresh), QString::fromLatin1(c.expected)) << c.key << " stored as \"" << c.stored << "\"";
        store(QString::fromLatin1(c.key), QString());
    }
}

// A stored tag picks the radio that carries it: TYPE 13 selects rs485Radio and ModbusTcp_Interface
// 14 selects the multi-drop Ethernet radio.
TEST_F(SerialSetupSettings, StoredInterfaceTagSelectsItsRadioOrLeavesTheChoice) {
    store(QStringLiteral("TYPE"), QStringLiteral("13"));
    store(QStringLiteral("ModbusTcp_Interface"), QStringLiteral("14"));
    m_window->loadBaud();
    EXPECT_TRUE(m_window->rs485Radio->isChecked());
    EXPECT_TRUE(m_window->modbusTcpMultiDropRadio->isChecked());

    // A tag that no radio carries changes nothing.
    store(QStringLiteral("TYPE"), QStringLiteral("2"));
    store(QStringLiteral("ModbusTcp_Interface"), QStringLiteral("9"));
    // This is a second load into the same window. Tags 2 and 9 match no radio, so the choices from
    // the first load stay checked.
    m_window->loadBaud();
    EXPECT_TRUE(m_window->rs485Radio->isChecked());
    EXPECT_TRUE(m_window->modbusTcpMultiDropRadio->isChecked());
}

// With both the older PORT position and PORT_NAME stored, the name is what appears in the combo
// box and also what buildModbusSettings hands to the master.
TEST_F(SerialSetupSettings, PortNameWinsOverTheOldPortPosition) {
    store(QStringLiteral("PORT"), QStringLiteral("3"));
    store(QStringLiteral("PORT_NAME"), QStringLiteral("/dev/ttyUSB7"));
    m_window->loadBaud();
    EXPECT_EQ(m_window->comPort->currentText(), "/dev/ttyUSB7");
    EXPECT_EQ(m_window->buildModbusSettings().serialPortName, "/dev/ttyUSB7");
}

// rs422Radio is hidden while rs232Radio stays visible, so the serial page offers the Direct Link
// and Multi-Drop radios.
TEST_F(SerialSetupSettings, RadioCaptionsComeFromTheirTags) {
    EXPECT_EQ(m_window->rs232Radio->text(), "Direct Link (RS485 Single KLN2)");
    EXPECT_EQ(m_window->rs485Radio->text(), "Multi-Drop (RS485 Network)");
    EXPECT_EQ(m_window->modbusTcpRadio->text(), "Direct IP (Ethernet Single KLN2)");
    EXPECT_EQ(m_window->modbusTcpMultiDropRadio->text(), "Multi-Drop (Ethernet Network)");
    EXPECT_TRUE(m_window->rs422Radio->isHidden());
    EXPECT_FALSE(m_window->rs232Radio->isHidden());
}

// The link's answer depends on both the saved choice and programState().commOnline. After saving
// rs485 it reports no multi-drop while offline and multi-drop once online.
TEST_F(SerialSetupSettings, TheLinkTakesTheConnectionTypeOfThePageShown) {
    m_window->rs485Radio->setChecked(true);
    m_window->saveBaud();
    programState().commOnline = false;
    EXPECT_FALSE(m_link->isMultiDrop());
    programState().commOnline = true;
    EXPECT_TRUE(m_link->isMultiDrop());
    EXPECT_TRUE(m_link->interfaceTextContains(QStringLiteral("rs485")));

    // The answer follows the active page's own choice.
    m_window->pages->setCurrentWidget(m_window->ethernetPage);
    // On the Ethernet page the direct radio is chosen, so after saving the link reports Modbus TCP
    // and not multi-drop, whatever the serial page still holds.
    m_window->modbusTcpRadio->setChecked(true);
    m_window->saveBaud();
    EXPECT_FALSE(m_link->isMultiDrop());
    EXPECT_TRUE(m_link->isModbusTcp());
    EXPECT_TRUE(m_link->interfaceTextContains(QStringLiteral("Ethernet")));
}

// Serial-page controls map into the master settings. The port text is trimmed ("  /dev/ttyUSB3 " →
// "/dev/ttyUSB3"), baud index 2 gives 19200, parity index 1 gives odd and stop-bit index 0 gives
// one stop bit.
TEST_F(SerialSetupSettings, MasterSettingsFromTheSerialPage) {
    m_window->loadBaud();
    m_window->comPort->setEditText(QStringLiteral("  /dev/ttyUSB3 "));
    m_window->baudRateBox->setCurrentIndex(2);
    m_window->parity->setCurrentIndex(1);
    m_window->stopBits->setCurrentIndex(0);
    m_window->echoSuppressionBox->setChecked(true);
    const ModbusSettings s = m_window->buildModbusSettings();
    EXPECT_EQ(s.medium, zmmModbusRtu);
    EXPECT_EQ(s.serialPortName, "/dev/ttyUSB3");
    EXPECT_EQ(s.serialBaud, 19200u);
    EXPECT_EQ(s.serialParity, mspOdd);
    EXPECT_EQ(s.serialStopBits, msbOne);
    EXPECT_TRUE(s.serialEcho);
    EXPECT_EQ(s.serialInterface, msiRs485);  // "RTS Control" ticked by default
    // Stored defaults: 100 ms before each request, 500 ms for an answer, 1000 ms after a failure.
    EXPECT_EQ(s.delay.betweenCommands, 100u);
    EXPECT_EQ(s.timeout.response, 500u);
    // The wait after a failure is twice the response timeout: 500 → 1000 here, 1000 → 2000 on the
    // Ethernet page, and 100000 → 200000 at the top of the range.
    EXPECT_EQ(s.delay.transientError, 1000u);
    // No control touched in this test sets these two values.
    EXPECT_EQ(s.maxAttempts, 5);
    EXPECT_EQ(s.timeout.connect, 5000u);

    m_window->rtsControlBox->setChecked(false);
    m_window->stopBits->setCurrentIndex(1);
    // buildModbusSettings reads the controls on every call, so unsaved changes show up at once.
    // Unticking RTS Control turns the interface from RS485 into RS232.
    EXPECT_EQ(m_window->buildModbusSettings().serialInterface, msiRs232);
    EXPECT_EQ(m_window->buildModbusSettings().serialStopBits, msbTwo);
}

// On the Ethernet page the medium comes from tcpMediumBox. Index 0 gives zmmModbusTcp, and index
// 1, captioned "Modbus over TCP", gives zmmTcpIp.
TEST_F(SerialSetupSettings, MasterSettingsFromTheEthernetPage) {
    m_window->loadBaud();
    m_window->pages->setCurrentWidget(m_window->ethernetPage);
    m_window->ipAddressEdit->setText(QStringLiteral("127.0.0.5"));
    m_window->portEdit->setText(QStringLiteral("1502"));
    ModbusSettings s = m_window->buildModbusSettings();
    EXPECT_EQ(s.medium, zmmModbusTcp);
    EXPECT_EQ(s.tcpHost, "127.0.0.5");
    EXPECT_EQ(s.tcpPort, 1502);
    // transmitDelayIp "10" becomes 100 ms and responseDelayIp "100" becomes 1000 ms, the same
    // factor of ten as on the serial page.
    EXPECT_EQ(s.delay.betweenCommands, 100u);
    EXPECT_EQ(s.timeout.response, 1000u);
    EXPECT_EQ(s.delay.transientError, 2000u);

    m_window->tcpMediumBox->setCurrentIndex(1);
    EXPECT_EQ(m_window->buildModbusSettings().medium, zmmTcpIp);
}

// The largest allowed shown value, 10000, is kept on load and still scaled without any cap: ×10
// gives 100000 ms, and doubled after a failure gives 200000 ms.
TEST_F(SerialSetupSettings, LongestStoredDelaysKeepTheirMilliseconds) {
    store(QStringLiteral("TRANSMISSION_DELAY2A"), QStringLiteral("10000"));
    store(QStringLiteral("RESPONSE_DELAY2A"), QStringLiteral("10000"));
    m_window->loadBaud();
    EXPECT_EQ(m_window->transmitDelay->text(), "10000");
    const ModbusSettings s = m_window->buildModbusSettings();
    EXPECT_EQ(s.delay.betweenCommands, 100000u);
    EXPECT_EQ(s.timeout.response, 100000u);
    EXPECT_EQ(s.delay.transientError, 200000u);
}

// activated is emitted by hand because setCurrentIndex alone does not emit it, and the
// parity/stop-bit coupling reacts only to that signal. Choosing two stop bits resets parity to
// none; choosing a parity afterwards resets stop bits to one.
TEST_F(SerialSetupSettings, ChoosingTwoStopBitsDropsTheParityAndBack) {
    m_window->parity->setCurrentIndex(2);
    m_window->stopBits->setCurrentIndex(1);
    emit m_window->stopBits->activated(1);
    EXPECT_EQ(m_window->parity->currentText(), "No Parity");

    m_window->parity->setCurrentIndex(1);
    emit m_window->parity->activated(1);
    EXPECT_EQ(m_window->stopBits->currentText(), "1 Stop Bit");
}

// The window is shown and made active so that focus, key clicks and the Tab that leaves an edit
// all reach the widgets. While typing, only digits are kept and length is limited ("123456" →
// "12345"). Leaving the edit clamps the value: 300 → 254, 2 → 10, 12345 → 10000, 65536 → 65535,
// and an empty address → 1.
TEST_F(SerialSetupSettings, NumericEditsTakeDigitsOnlyAndAreBroughtIntoRangeWhenLeft) {
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    struct Case {
        QLineEdit *edit;
        const char *typed;
        const char *kept;
        const char *left;
    } cases[] = {
        {m_window->address, "3a0-0", "300", "254"},
        {m_window->address, "", "", "1"},
        {m_window->transmitDelay, "2x", "2", "10"},
        {m_window->response, "123456", "12345", "10000"},
        {m_window->portEdit, "65536", "65536", "65535"},
    };
    for (const auto &c : cases) {
        // Select all, then Backspace, clears the old text so only the typed characters remain.
        c.edit->setFocus();
        c.edit->selectAll();
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept)) << c.typed;
        QTest::keyClick(c.edit, Qt::Key_Tab);  // leave the edit
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.left)) << c.typed;
    }

    // The Ethernet page is made current so the IP edit can take focus. Letters are dropped while
    // typing ("10.x1.300" → "10.1.300"). On leaving, the octet 300 is clamped to 255 and the
    // missing fourth octet is filled with 0.
    m_window->pages->setCurrentWidget(m_window->ethernetPage);
    m_window->ipAddressEdit->setFocus();
    m_window->ipAddressEdit->selectAll();
    QTest::keyClick(m_window->ipAddressEdit, Qt::Key_Backspace);
    QTest::keyClicks(m_window->ipAddressEdit, QStringLiteral("10.x1.300"));
    EXPECT_EQ(m_window->ipAddressEdit->text(), "10.1.300");
    QTest::keyClick(m_window->ipAddressEdit, Qt::Key_Tab);
    EXPECT_EQ(m_window->ipAddressEdit->text(), "10.1.255.0");
    m_window->hide();
}

// Showing the window raises transferBusyCount by one and hiding it brings the count back. Showing
// also loads the stored ADDRESS of 42 into both the edit and program state, replacing the 1 set
// just before.
TEST_F(SerialSetupSettings, ShowingHoldsTheBusyCountAndShowsTheAddress) {
    programState().deviceAddress = 1;
    store(QStringLiteral("ADDRESS"), QStringLiteral("42"));
    const int before = programState().transferBusyCount.loadRelaxed();
    m_window->show();
    EXPECT_EQ(programState().transferBusyCount.loadRelaxed(), before + 1);
    EXPECT_EQ(m_window->address->text(), "42");
    EXPECT_EQ(programState().deviceAddress, 42);
    m_window->hide();
    EXPECT_EQ(programState().transferBusyCount.loadRelaxed(), before);
}

// Address 0 brings up one warning with one beep, which the scripted OK answers. The edit goes back
// to 1 and the window closes, yet the other fields such as the 77 delay are saved, and the link
// stays offline.
TEST_F(SerialSetupSettings, AcceptWithAnInvalidAddressWarnsRestoresAndStillSaves) {
    m_window->show();
    m_window->address->setText(QStringLiteral("0"));
    m_window->transmitDelay->setText(QStringLiteral("77"));
    prompts().then(pbOk);
    m_window->acceptSettings();
    ASSERT_EQ(prompts().shownTexts(), QStringList{"Address ranges from 1 - MAX_INVERTER_NETWORK"});
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_EQ(m_window->address->text(), "1");
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(stored(QStringLiteral("TRANSMISSION_DELAY2A")), "77");
    EXPECT_FALSE(programState().commOnline);
}

// When the port cannot be opened, the error is reported, the window stays open, and both the comm
// state and the port stay closed. The settings are not saved either.
TEST_F(SerialSetupSettings, AcceptWhenThePortCannotOpenKeepsTheWindowAndStaysOffline) {
    m_window->show();
    m_window->comPort->setEditText(QStringLiteral("/nonexistent/kln2-tty"));
    m_window->address->setText(QStringLiteral("5"));
    prompts().then(pbOk);
    m_window->acceptSettings();
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Unable to open the selected communication port."});
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(programState().commOnline);
    EXPECT_FALSE(commStateData().portOpen);
    // Nothing was saved: the stored port is still the default one.
    EXPECT_NE(stored(QStringLiteral("PORT_NAME")), "/nonexistent/kln2-tty");
    m_window->hide();
}

// HelpHost records each topic it is asked for. The host is a local, so the global host pointer is
// reset before the host goes out of scope.
TEST_F(SerialSetupSettings, HelpAsksTheHostForItsTopic) {
    struct HelpHost : CommHost {
        QStringList topics;
        void getHelp(const QString &topic) override { topics << topic; }
    } host;
    setCommHost(&host);
    m_window->showHelp();
    setCommHost(nullptr);
    EXPECT_EQ(host.topics, QStringList{"Establish_Communication"});
}

}  // namespace
}  // namespace kln2
