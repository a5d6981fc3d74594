// The communication setup window as the view of the drive link: the stored settings it shows,
// what its controls store and the master settings they describe, without a drive.

#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "commwindows/serialsetup.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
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

// All keys in these tests live in the SETUP section under kRegComPath.
const QString kSection = QStringLiteral("SETUP");

class SerialSetupSettings : public test::IsolatedTest {
protected:
    // Each test gets fresh program and communication state, then a new link and a window built on
    // it. The link is declared before the window, so the window is destroyed first.
    void SetUp() override {
        InitProgramState();
        InitCommState();
        link = std::make_unique<DriveLink>();
        window = std::make_unique<TSerialSetup>(*link);
    }

    // store writes raw text, so tests can plant values the window itself would never save. stored
    // reads a key back, returning "<missing>" when it was never written.
    void store(const QString &key, const QString &text) {
        TReg reg;
        reg.setPath(kRegComPath);
        reg.WriteString(kSection, key, text);
    }
    QString stored(const QString &key) const {
        TReg reg;
        reg.setPath(kRegComPath);
        return reg.ReadString(kSection, key, QStringLiteral("<missing>"));
    }

    std::unique_ptr<DriveLink> link;
    std::unique_ptr<TSerialSetup> window;
};

TEST_F(SerialSetupSettings, EmptySettingsShowTheDefaults) {
    // Load_Baud reports success on an empty store, and each control takes its built-in default.
    ASSERT_TRUE(window->Load_Baud());
    EXPECT_FALSE(window->EchoB->isChecked());
    EXPECT_TRUE(window->Usb->isChecked());
    EXPECT_EQ(State().DeviceAddress, 1);
    EXPECT_EQ(window->Pages->currentWidget(), window->SerialPage);
    EXPECT_EQ(window->BaudR->currentText(), "9600");
    // TYPE 1 names no radio, so the design's "Direct Link" stays chosen.
    EXPECT_TRUE(window->Rs232L->isChecked());
    EXPECT_EQ(window->Parity->currentText(), "No Parity");
    EXPECT_EQ(window->StopBits->currentText(), "1 Stop Bit");
    EXPECT_EQ(window->Transmit_Delay->text(), "10");
    // The serial response field defaults to "50" and the Ethernet one to "100". The master
    // settings tests show these as 500 ms and 1000 ms.
    EXPECT_EQ(window->Response->text(), "50");
    EXPECT_TRUE(window->optModbTcp->isChecked());
    EXPECT_EQ(window->cboModbTcp_Medm->currentText(), "Modbus TCP");
    EXPECT_EQ(window->FixedPort502->text(), "502");
    EXPECT_EQ(window->Transmit_Delay_Ip->text(), "10");
    EXPECT_EQ(window->Response_Delay_Ip->text(), "100");
    EXPECT_EQ(window->IpAddr->text(), "127.0.0.1");
    // Even with nothing stored, some serial port name is offered.
    EXPECT_FALSE(window->ComPort->currentText().trimmed().isEmpty());
}

TEST_F(SerialSetupSettings, EverySettingSurvivesSaveAndReload) {
    window->EchoB->setChecked(true);
    window->Usb->setChecked(false);
    // The address lives in program state, not in a window control, so it is set there.
    State().DeviceAddress = 37;
    window->Pages->setCurrentWidget(window->EthernetPage);
    // Baud index 3 is stored as "3" and reloads as "38400". The Multi-Drop radio below is stored
    // as TYPE "13".
    window->BaudR->setCurrentIndex(3);
    window->Rs485L->setChecked(true);
    window->Parity->setCurrentIndex(2);
    window->ComPort->setEditText(QStringLiteral("/tmp/kln2-ptyA"));
    window->Transmit_Delay->setText(QStringLiteral("25"));
    window->Response->setText(QStringLiteral("10000"));
    window->StopBits->setCurrentIndex(0);
    window->optModbTcp_Mult->setChecked(true);
    window->cboModbTcp_Medm->setCurrentIndex(1);
    window->FixedPort502->setText(QStringLiteral("1502"));
    window->Transmit_Delay_Ip->setText(QStringLiteral("30"));
    window->Response_Delay_Ip->setText(QStringLiteral("400"));
    window->IpAddr->setText(QStringLiteral("127.0.0.9"));
    ASSERT_TRUE(window->Save_Baud());

    // What lands in the store, key by key, as the Part names them.
    const std::pair<const char *, const char *> expected[] = {
        {"ECHOBACK", "1"}, {"RTS", "0"}, {"ADDRESS", "37"}, {"MEDIUM", "1"}, {"BAUDRATE", "3"}, {"TYPE", "13"},
        {"PARITY", "2"}, {"PORT_NAME", "/tmp/kln2-ptyA"}, {"TRANSMISSION_DELAY2A", "25"},
        {"RESPONSE_DELAY2A", "10000"}, {"STOPBITS", "0"}, {"ModbusTcp_Interface", "14"}, {"ModbusTcp_Medium", "1"},
        {"ModbusTcp_Port", "1502"}, {"ModbusTcp_RequestDelay2A", "30"}, {"ModbusTcp_ResponseTimeout2A", "400"},
        {"ModbusTcp_Host", "127.0.0.9"},
    };
    // Every key is checked separately, and the key name is attached to any failure.
    for (const auto &[key, text] : expected)
        EXPECT_EQ(stored(QString::fromLatin1(key)), QString::fromLatin1(text)) << key;

    // Program state is reset, so the address 37 read back below can only come from the store. A
    // fresh link and window are used, so nothing carries over from the first window.
    InitProgramState();
    DriveLink reloadedLink;
    TSerialSetup reloaded(reloadedLink);
    ASSERT_TRUE(reloaded.Load_Baud());
    EXPECT_TRUE(reloaded.EchoB->isChecked());
    EXPECT_FALSE(reloaded.Usb->isChecked());
    EXPECT_EQ(State().DeviceAddress, 37);
    EXPECT_EQ(reloaded.Pages->currentWidget(), reloaded.EthernetPage);
    EXPECT_EQ(reloaded.BaudR->currentText(), "38400");
    EXPECT_TRUE(reloaded.Rs485L->isChecked());
    EXPECT_EQ(reloaded.Parity->currentText(), "Even Parity");
    EXPECT_EQ(reloaded.ComPort->currentText(), "/tmp/kln2-ptyA");
    EXPECT_EQ(reloaded.Transmit_Delay->text(), "25");
    EXPECT_EQ(reloaded.Response->text(), "10000");
    EXPECT_TRUE(reloaded.optModbTcp_Mult->isChecked());
    EXPECT_EQ(reloaded.cboModbTcp_Medm->currentText(), "Modbus over TCP");
    EXPECT_EQ(reloaded.FixedPort502->text(), "1502");
    EXPECT_EQ(reloaded.Transmit_Delay_Ip->text(), "30");
    EXPECT_EQ(reloaded.Response_Delay_Ip->text(), "400");
    EXPECT_EQ(reloaded.IpAddr->text(), "127.0.0.9");
}

using Shown = std::function<QString(TSerialSetup &)>;

// One bad-value row: the key, the raw text planted under it, how to read what the window then
// shows, and the text expected there.
struct BadStoredValue {
    const char *key;
    const char *stored;
    Shown shown;
    const char *expected;
};

TEST_F(SerialSetupSettings, BadStoredValuesFallBackToDefaultsOrLimits) {
    // The address is read from program state because Load_Baud puts it there rather than in a
    // control.
    const Shown address = [](TSerialSetup &) { return QString::number(State().DeviceAddress); };
    const Shown baud = [](TSerialSetup &w) { return w.BaudR->currentText(); };
    const Shown parity = [](TSerialSetup &w) { return w.Parity->currentText(); };
    const Shown stopBits = [](TSerialSetup &w) { return w.StopBits->currentText(); };
    const Shown delay = [](TSerialSetup &w) { return w.Transmit_Delay->text(); };
    const Shown response = [](TSerialSetup &w) { return w.Response->text(); };
    const Shown tcpPort = [](TSerialSetup &w) { return w.FixedPort502->text(); };
    const Shown tcpResponse = [](TSerialSetup &w) { return w.Response_Delay_Ip->text(); };
    const Shown tcpMedium = [](TSerialSetup &w) { return w.cboModbTcp_Medm->currentText(); };
    // The chosen page is identified by its tab caption.
    const Shown page = [](TSerialSetup &w) { return w.Pages->tabText(w.Pages->currentIndex()); };
    // Numbers outside a range are clamped to its nearer limit: address 300 shows 254, delay 99999
    // shows 10000, port 70000 shows 65535, and medium 5 shows Ethernet. Unparsable text or zero
    // falls back to the default: "abc" and "0" give address 1, "fast" gives 50, "1.5" gives 502.
    // Baud index 7 shows 38400 and -1 shows 4800.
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
    // Each row starts from fresh program state, a fresh link and a fresh window, so one row's
    // value cannot leak into the next.
    for (const auto &c : cases) {
        InitProgramState();
        store(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        DriveLink freshLink;
        TSerialSetup fresh(freshLink);
        fresh.Load_Baud();
        EXPECT_EQ(c.shown(fresh), QString::fromLatin1(c.expected)) << c.key << " stored as \"" << c.stored << "\"";
        // The key is reset to empty text afterwards. As the empty BAUDRATE row shows, empty text
        // loads as the default.
        store(QString::fromLatin1(c.key), QString());
    }
}

// Stored tags 13 and 14 select the serial Multi-Drop and Ethernet Multi-Drop radios.
TEST_F(SerialSetupSettings, StoredInterfaceTagSelectsItsRadioOrLeavesTheChoice) {
    store(QStringLiteral("TYPE"), QStringLiteral("13"));
    store(QStringLiteral("ModbusTcp_Interface"), QStringLiteral("14"));
    window->Load_Baud();
    EXPECT_TRUE(window->Rs485L->isChecked());
    EXPECT_TRUE(window->optModbTcp_Mult->isChecked());

    // A tag that no radio carries changes nothing.
    store(QStringLiteral("TYPE"), QStringLiteral("2"));
    store(QStringLiteral("ModbusTcp_Interface"), QStringLiteral("9"));
    // The same window is reloaded, so the radios chosen by the first load stay chosen.
    window->Load_Baud();
    EXPECT_TRUE(window->Rs485L->isChecked());
    EXPECT_TRUE(window->optModbTcp_Mult->isChecked());
}

// Both the old numeric port position and a port name are stored. The name decides both the combo
// box text and the port in the master settings.
TEST_F(SerialSetupSettings, PortNameWinsOverTheOldPortPosition) {
    store(QStringLiteral("PORT"), QStringLiteral("3"));
    store(QStringLiteral("PORT_NAME"), QStringLiteral("/dev/ttyUSB7"));
    window->Load_Baud();
    EXPECT_EQ(window->ComPort->currentText(), "/dev/ttyUSB7");
    EXPECT_EQ(window->BuildModbusSettings().SerialPortName, "/dev/ttyUSB7");
}

TEST_F(SerialSetupSettings, RadioCaptionsComeFromTheirTags) {
    // Each radio's caption is derived from its tag. Rs422L is hidden while Rs232L shows.
    EXPECT_EQ(window->Rs232L->text(), "Direct Link (RS485 Single KLN2)");
    EXPECT_EQ(window->Rs485L->text(), "Multi-Drop (RS485 Network)");
    EXPECT_EQ(window->optModbTcp->text(), "Direct IP (Ethernet Single KLN2)");
    EXPECT_EQ(window->optModbTcp_Mult->text(), "Multi-Drop (Ethernet Network)");
    EXPECT_TRUE(window->Rs422L->isHidden());
    EXPECT_FALSE(window->Rs232L->isHidden());
}

TEST_F(SerialSetupSettings, TheLinkTakesTheConnectionTypeOfThePageShown) {
    window->Rs485L->setChecked(true);
    window->Save_Baud();
    // With Multi-Drop saved, the link still reports no multi-drop while offline and reports it
    // only once CommOnline is true.
    State().CommOnline = false;
    EXPECT_FALSE(link->IsMultiDrop());
    State().CommOnline = true;
    EXPECT_TRUE(link->IsMultiDrop());
    EXPECT_TRUE(link->InterfaceTextContains(QStringLiteral("rs485")));

    // The answer follows the active page's own choice.
    window->Pages->setCurrentWidget(window->EthernetPage);
    window->optModbTcp->setChecked(true);
    window->Save_Baud();
    EXPECT_FALSE(link->IsMultiDrop());
    EXPECT_TRUE(link->IsModbusTcp());
    EXPECT_TRUE(link->InterfaceTextContains(QStringLiteral("Ethernet")));
}

TEST_F(SerialSetupSettings, MasterSettingsFromTheSerialPage) {
    window->Load_Baud();
    // Surrounding spaces are trimmed from the typed port name before it reaches the master
    // settings.
    window->ComPort->setEditText(QStringLiteral("  /dev/ttyUSB3 "));
    // Index 2 maps to 19200 baud, parity index 1 maps to odd, and stop-bit index 0 maps to one
    // stop bit.
    window->BaudR->setCurrentIndex(2);
    window->Parity->setCurrentIndex(1);
    window->StopBits->setCurrentIndex(0);
    window->EchoB->setChecked(true);
    const TZanModbus_Settings s = window->BuildModbusSettings();
    EXPECT_EQ(s.Medium, zmmModbusRtu);
    EXPECT_EQ(s.SerialPortName, "/dev/ttyUSB3");
    EXPECT_EQ(s.SerialBaud, 19200u);
    EXPECT_EQ(s.SerialParity, mspOdd);
    EXPECT_EQ(s.SerialStopBits, msbOne);
    EXPECT_TRUE(s.SerialEcho);
    EXPECT_EQ(s.SerialInterface, msiRs485);  // "RTS Control" ticked by default
    // Stored defaults: 100 ms before each request, 500 ms for an answer, 1000 ms after a failure.
    EXPECT_EQ(s.Delay.BetweenCommands, 100u);
    EXPECT_EQ(s.Timeout.Response, 500u);
    EXPECT_EQ(s.Delay.TransientError, 1000u);
    // Every serial setup gets five attempts and a 5000 ms connect timeout, regardless of the
    // fields.
    EXPECT_EQ(s.MaxAttempts, 5);
    EXPECT_EQ(s.Timeout.Connect, 5000u);

    window->Usb->setChecked(false);
    window->StopBits->setCurrentIndex(1);
    EXPECT_EQ(window->BuildModbusSettings().SerialInterface, msiRs232);
    EXPECT_EQ(window->BuildModbusSettings().SerialStopBits, msbTwo);
}

TEST_F(SerialSetupSettings, MasterSettingsFromTheEthernetPage) {
    window->Load_Baud();
    window->Pages->setCurrentWidget(window->EthernetPage);
    window->IpAddr->setText(QStringLiteral("127.0.0.5"));
    window->FixedPort502->setText(QStringLiteral("1502"));
    TZanModbus_Settings s = window->BuildModbusSettings();
    EXPECT_EQ(s.Medium, zmmModbusTcp);
    EXPECT_EQ(s.TcpHost, "127.0.0.5");
    EXPECT_EQ(s.TcpPort, 1502);
    EXPECT_EQ(s.Delay.BetweenCommands, 100u);
    // On the Ethernet page the shown "100" gives 1000 ms for an answer, and twice that, 2000 ms,
    // after a failure.
    EXPECT_EQ(s.Timeout.Response, 1000u);
    EXPECT_EQ(s.Delay.TransientError, 2000u);

    // Medium index 1 ("Modbus over TCP") switches the master from Modbus TCP to plain TCP/IP.
    window->cboModbTcp_Medm->setCurrentIndex(1);
    EXPECT_EQ(window->BuildModbusSettings().Medium, zmmTcpIp);
}

TEST_F(SerialSetupSettings, LongestStoredDelaysKeepTheirMilliseconds) {
    store(QStringLiteral("TRANSMISSION_DELAY2A"), QStringLiteral("10000"));
    store(QStringLiteral("RESPONSE_DELAY2A"), QStringLiteral("10000"));
    window->Load_Baud();
    EXPECT_EQ(window->Transmit_Delay->text(), "10000");
    const TZanModbus_Settings s = window->BuildModbusSettings();
    // The largest shown value, 10000, becomes 100000 ms, and its doubled failure delay becomes
    // 200000 ms. Neither is cut short.
    EXPECT_EQ(s.Delay.BetweenCommands, 100000u);
    EXPECT_EQ(s.Timeout.Response, 100000u);
    EXPECT_EQ(s.Delay.TransientError, 200000u);
}

TEST_F(SerialSetupSettings, ChoosingTwoStopBitsDropsTheParityAndBack) {
    window->Parity->setCurrentIndex(2);
    window->StopBits->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user choice, so the
    // signal is raised by hand to run the window's reaction.
    emit window->StopBits->activated(1);
    // Two stop bits force No Parity. Choosing a parity afterwards forces the stop bits back to
    // one.
    EXPECT_EQ(window->Parity->currentText(), "No Parity");

    window->Parity->setCurrentIndex(1);
    emit window->Parity->activated(1);
    EXPECT_EQ(window->StopBits->currentText(), "1 Stop Bit");
}

TEST_F(SerialSetupSettings, NumericEditsTakeDigitsOnlyAndAreBroughtIntoRangeWhenLeft) {
    window->show();
    // The window must be active for focus and key clicks to reach the edits.
    QApplication::setActiveWindow(window.get());
    struct Case {
        QLineEdit *edit;
        const char *typed;
        const char *kept;
        const char *left;
    } cases[] = {
        {window->Address, "3a0-0", "300", "254"},
        {window->Address, "", "", "1"},
        {window->Transmit_Delay, "2x", "2", "10"},
        {window->Response, "123456", "12345", "10000"},
        {window->FixedPort502, "65536", "65536", "65535"},
    };
    for (const auto &c : cases) {
        c.edit->setFocus();
        c.edit->selectAll();
        // Backspace clears the selected old text, so the typed text starts from empty.
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.kept)) << c.typed;
        QTest::keyClick(c.edit, Qt::Key_Tab);  // leave the edit
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.left)) << c.typed;
    }

    window->Pages->setCurrentWidget(window->EthernetPage);
    window->IpAddr->setFocus();
    window->IpAddr->selectAll();
    QTest::keyClick(window->IpAddr, Qt::Key_Backspace);
    QTest::keyClicks(window->IpAddr, QStringLiteral("10.x1.300"));
    EXPECT_EQ(window->IpAddr->text(), "10.1.300");
    QTest::keyClick(window->IpAddr, Qt::Key_Tab);
    // On leaving, the octet 300 is clamped to 255 and the missing fourth octet becomes 0.
    EXPECT_EQ(window->IpAddr->text(), "10.1.255.0");
    window->hide();
}

TEST_F(SerialSetupSettings, ShowingHoldsTheBusyCountAndShowsTheAddress) {
    State().DeviceAddress = 1;
    store(QStringLiteral("ADDRESS"), QStringLiteral("42"));
    // Showing the window adds exactly one to the transfer busy count, and hiding it takes that one
    // away. The stored address of 42 replaces the 1 in program state when the window shows.
    const int before = State().TransferBusyCount.loadRelaxed();
    window->show();
    EXPECT_EQ(State().TransferBusyCount.loadRelaxed(), before + 1);
    EXPECT_EQ(window->Address->text(), "42");
    EXPECT_EQ(State().DeviceAddress, 42);
    window->hide();
    EXPECT_EQ(State().TransferBusyCount.loadRelaxed(), before);
}

TEST_F(SerialSetupSettings, AcceptWithAnInvalidAddressWarnsRestoresAndStillSaves) {
    window->show();
    // Address 0 is below the allowed range. The window warns with a fixed text and one beep, puts
    // back "1", still closes and saves the other fields (delay 77), and the link stays offline.
    window->Address->setText(QStringLiteral("0"));
    window->Transmit_Delay->setText(QStringLiteral("77"));
    prompts().then(pbOk);
    window->OkBtnClick();
    ASSERT_EQ(prompts().shownTexts(), QStringList{"Address ranges from 1 - MAX_INVERTER_NETWORK"});
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_EQ(window->Address->text(), "1");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored(QStringLiteral("TRANSMISSION_DELAY2A")), "77");
    EXPECT_FALSE(State().CommOnline);
}

TEST_F(SerialSetupSettings, AcceptWhenThePortCannotOpenKeepsTheWindowAndStaysOffline) {
    window->show();
    // This port path cannot be opened.
    window->ComPort->setEditText(QStringLiteral("/nonexistent/kln2-tty"));
    window->Address->setText(QStringLiteral("5"));
    prompts().then(pbOk);
    window->OkBtnClick();
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Unable to open the selected communication port."});
    // A failed open keeps the window up, leaves the link and port closed, and saves nothing.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(State().CommOnline);
    EXPECT_FALSE(CommStateData().PortOpen);
    // Nothing was saved: the stored port is still the default one.
    EXPECT_NE(stored(QStringLiteral("PORT_NAME")), "/nonexistent/kln2-tty");
    window->hide();
}

TEST_F(SerialSetupSettings, HelpAsksTheHostForItsTopic) {
    // A local host records each help topic it is asked for. It is unregistered before it goes out
    // of scope, so later code does not reach a destroyed host.
    struct HelpHost : CommHost {
        QStringList topics;
        void GetHelp(const QString &topic) override { topics << topic; }
    } host;
    setCommHost(&host);
    window->HelpClick();
    setCommHost(nullptr);
    EXPECT_EQ(host.topics, QStringList{"Establish_Communication"});
}

}  // namespace
}  // namespace kln2
