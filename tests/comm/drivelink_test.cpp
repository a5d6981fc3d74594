// The drive link without any window: its settings in the store, its queries, its error event
// and its state signal.

#include "comm/commerrorprompt.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
#include "platform/inistore.h"
#include "support/testsupport.h"

#include <QFile>

namespace kln2 {
namespace {

const QString kSection = QStringLiteral("SETUP");

class DriveLinkStore : public test::IsolatedTest {
protected:
    void SetUp() override {
        InitProgramState();
        InitCommState();
    }

    static void store(const QString &key, const QString &text) {
        TReg reg;
        reg.setPath(kRegComPath);
        reg.WriteString(kSection, key, text);
    }
    static QString stored(const QString &key) {
        TReg reg;
        reg.setPath(kRegComPath);
        return reg.ReadString(kSection, key, QStringLiteral("<missing>"));
    }
    static QByteArray storeFile() {
        QFile file(IniStore::user().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

DriveLinkSettings serialSingle() {
    DriveLinkSettings s;
    s.Medium = 0;
    s.SerialInterface = 3;
    s.TcpInterface = 14;
    s.PortName = QStringLiteral("/tmp/kln2-ptyA");
    s.BaudIndex = 3;
    s.ParityIndex = 2;
    s.StopBitsIndex = 0;
    s.EchoSuppression = true;
    s.RtsControl = false;
    s.TransmitDelay = 25;
    s.ResponseDelay = 10000;
    s.Address = 37;
    return s;
}

DriveLinkSettings serialNetwork() {
    DriveLinkSettings s;
    s.SerialInterface = 13;
    s.PortName = QStringLiteral("/tmp/kln2-ptyB");
    s.StopBitsIndex = 1;
    s.BaudIndex = 0;
    s.Address = 254;
    return s;
}

DriveLinkSettings tcpSingle() {
    DriveLinkSettings s;
    s.Medium = 1;
    s.TcpInterface = 4;
    s.SerialInterface = 13;
    s.TcpHost = QStringLiteral("127.0.0.9");
    s.TcpPort = 1502;
    s.TcpRequestDelay = 30;
    s.TcpResponseTimeout = 400;
    s.PortName = QStringLiteral("/tmp/kln2-ptyA");
    return s;
}

DriveLinkSettings tcpNetwork() {
    DriveLinkSettings s = tcpSingle();
    s.TcpInterface = 14;
    s.TcpMediumIndex = 1;
    s.TcpPort = 0;
    s.TcpRequestDelay = 10000;
    s.TcpResponseTimeout = 10;
    s.Address = 2;
    return s;
}

TEST_F(DriveLinkStore, EveryKindOfLinkSurvivesSaveAndLoad) {
    struct Case {
        const char *name;
        DriveLinkSettings settings;
        const char *medium, *type, *tcpInterface, *tcpMedium;
        bool multiDrop;
        TZanModbus_Medium opensAs;
    } cases[] = {
        {"serial", serialSingle(), "0", "3", "14", "0", false, zmmModbusRtu},
        {"serial multi-drop", serialNetwork(), "0", "13", "4", "0", true, zmmModbusRtu},
        {"TCP", tcpSingle(), "1", "13", "4", "0", false, zmmModbusTcp},
        {"TCP multi-drop over TCP", tcpNetwork(), "1", "13", "14", "1", true, zmmTcpIp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SaveDriveLinkSettings(c.settings);
        EXPECT_EQ(stored(QStringLiteral("MEDIUM")), c.medium);
        EXPECT_EQ(stored(QStringLiteral("TYPE")), c.type);
        EXPECT_EQ(stored(QStringLiteral("ModbusTcp_Interface")), c.tcpInterface);
        EXPECT_EQ(stored(QStringLiteral("ModbusTcp_Medium")), c.tcpMedium);

        // A fresh link, as at the next start of the program.
        InitProgramState();
        DriveLink link;
        ASSERT_TRUE(link.Load_Baud());
        EXPECT_TRUE(link.settings() == c.settings);
        EXPECT_EQ(State().DeviceAddress, c.settings.Address);
        State().CommOnline = true;
        EXPECT_EQ(link.IsMultiDrop(), c.multiDrop);
        EXPECT_EQ(link.BuildModbusSettings().Medium, c.opensAs);
        State().CommOnline = false;
        EXPECT_FALSE(link.IsMultiDrop()) << "a network only counts while online";
    }
}

TEST_F(DriveLinkStore, StoredSettingsReadBackIdentically) {
    // Every key as the setup window has always written it.
    const std::pair<const char *, const char *> file[] = {
        {"ECHOBACK", "1"}, {"RTS", "0"}, {"ADDRESS", "37"}, {"MEDIUM", "1"}, {"BAUDRATE", "3"}, {"TYPE", "13"},
        {"PARITY", "2"}, {"PORT_NAME", "/tmp/kln2-ptyA"}, {"TRANSMISSION_DELAY2A", "25"},
        {"RESPONSE_DELAY2A", "10000"}, {"STOPBITS", "0"}, {"ModbusTcp_Interface", "14"}, {"ModbusTcp_Medium", "1"},
        {"ModbusTcp_Port", "1502"}, {"ModbusTcp_RequestDelay2A", "30"}, {"ModbusTcp_ResponseTimeout2A", "400"},
        {"ModbusTcp_Host", "127.0.0.9"},
    };
    for (const auto &[key, text] : file)
        store(QString::fromLatin1(key), QString::fromLatin1(text));
    const QByteArray before = storeFile();
    ASSERT_FALSE(before.isEmpty());

    DriveLink link;
    link.Load_Baud();
    link.Save_Baud();
    EXPECT_EQ(storeFile(), before);
    for (const auto &[key, text] : file)
        EXPECT_EQ(stored(QString::fromLatin1(key)), QString::fromLatin1(text)) << key;
}

TEST_F(DriveLinkStore, OddStoredValuesGiveTheDefaultsOrLimits) {
    using Field = int DriveLinkSettings::*;
    struct Case {
        const char *key;
        const char *stored;
        Field field;
        int expected;
    } cases[] = {
        {"ADDRESS", "300", &DriveLinkSettings::Address, 254},
        {"ADDRESS", "abc", &DriveLinkSettings::Address, 1},
        {"ADDRESS", "0", &DriveLinkSettings::Address, 1},
        {"BAUDRATE", "7", &DriveLinkSettings::BaudIndex, 3},
        {"BAUDRATE", "", &DriveLinkSettings::BaudIndex, 1},
        {"PARITY", "x", &DriveLinkSettings::ParityIndex, 0},
        {"STOPBITS", "9", &DriveLinkSettings::StopBitsIndex, 1},
        {"MEDIUM", "-3", &DriveLinkSettings::Medium, 0},
        {"MEDIUM", "5", &DriveLinkSettings::Medium, 1},
        {"TYPE", "2", &DriveLinkSettings::SerialInterface, 3},   // no such connection type
        {"TYPE", "99", &DriveLinkSettings::SerialInterface, 13}, // brought to the limit, a network
        {"ModbusTcp_Interface", "9", &DriveLinkSettings::TcpInterface, 4},
        {"TRANSMISSION_DELAY2A", "5", &DriveLinkSettings::TransmitDelay, 10},
        {"RESPONSE_DELAY2A", "fast", &DriveLinkSettings::ResponseDelay, 50},
        {"ModbusTcp_Port", "70000", &DriveLinkSettings::TcpPort, 65535},
        {"ModbusTcp_Port", "1.5", &DriveLinkSettings::TcpPort, 502},
        {"ModbusTcp_ResponseTimeout2A", "3", &DriveLinkSettings::TcpResponseTimeout, 10},
        {"ModbusTcp_Medium", "4", &DriveLinkSettings::TcpMediumIndex, 1},
    };
    for (const auto &c : cases) {
        store(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        DriveLink link;
        link.Load_Baud();
        EXPECT_EQ(link.settings().*c.field, c.expected) << c.key << " stored as \"" << c.stored << "\"";
        store(QString::fromLatin1(c.key), QString());
    }
}

TEST_F(DriveLinkStore, PortNameWinsOverTheOldPortPosition) {
    store(QStringLiteral("PORT"), QStringLiteral("3"));
    store(QStringLiteral("PORT_NAME"), QStringLiteral("  /dev/ttyUSB7 "));
    DriveLink link;
    link.Load_Baud();
    EXPECT_EQ(link.settings().PortName, "/dev/ttyUSB7");
    EXPECT_EQ(link.BuildModbusSettings().SerialPortName, "/dev/ttyUSB7");

    // Without a path the stored position names a device of the system, or the usual adapter.
    store(QStringLiteral("PORT_NAME"), QString());
    link.Load_Baud();
    const QStringList devices = SerialDevicePaths();
    EXPECT_EQ(link.settings().PortName,
              devices.size() > 3 ? devices[3] : (devices.isEmpty() ? QStringLiteral("/dev/ttyUSB0") : devices[0]));
}

TEST_F(DriveLinkStore, SaveStoresTheAddressInForce) {
    DriveLink link;
    link.Load_Baud();
    State().DeviceAddress = 12;  // a node picked in the network tree
    link.Save_Baud();
    EXPECT_EQ(stored(QStringLiteral("ADDRESS")), "12");
    EXPECT_EQ(link.settings().Address, 12);
}

TEST_F(DriveLinkStore, SettingsChangesAreSignalled) {
    DriveLink link;
    int changes = 0;
    QObject::connect(&link, &DriveLink::stateChanged, [&changes] { ++changes; });
    link.setSettings(link.settings());
    EXPECT_EQ(changes, 0) << "the same settings change nothing";
    DriveLinkSettings other = link.settings();
    other.Medium = 1;
    link.setSettings(other);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(link.IsModbusTcp());
}

TEST_F(DriveLinkStore, InterfaceDescriptions) {
    struct Case {
        int id;
        const char *interfaceText;
        const char *connection;
    } cases[] = {
        {0, "", ""},      {1, "RS232", ""},          {2, "RS422", ""},          {3, "RS485", ""},
        {4, "Ethernet", ""}, {5, "", ""},           {11, "RS232", "Network"}, {13, "RS485", "Network"},
        {14, "Ethernet", "Network"}, {15, "", "Network"},
    };
    for (const auto &c : cases) {
        QString interfaceText = QStringLiteral("x"), connection = QStringLiteral("x");
        DriveLink::GetInterfaceDescription(c.id, interfaceText, connection);
        EXPECT_EQ(interfaceText, QString::fromLatin1(c.interfaceText)) << c.id;
        EXPECT_EQ(connection, QString::fromLatin1(c.connection)) << c.id;
    }
}

TEST_F(DriveLinkStore, QueriesFollowTheMediumInUse) {
    DriveLink link;
    DriveLinkSettings s;
    s.SerialInterface = 13;
    s.TcpInterface = 4;
    link.setSettings(s);
    State().CommOnline = true;
    EXPECT_TRUE(link.IsMultiDrop());
    EXPECT_TRUE(link.InterfaceTextContains(QStringLiteral("rs485")));
    EXPECT_FALSE(link.InterfaceTextContains(QStringLiteral("ethernet")));

    s.Medium = 1;
    link.setSettings(s);
    EXPECT_FALSE(link.IsMultiDrop());
    EXPECT_TRUE(link.IsModbusTcp());
    EXPECT_TRUE(link.InterfaceTextContains(QStringLiteral("Ethernet")));
}

TEST_F(DriveLinkStore, LinkThatCannotOpenSaysWhyAndStaysOffline) {
    struct Case {
        const char *name;
        int medium;
        const char *text;
    } cases[] = {
        // Port 1 on the loopback: nothing listens there.
        {"TCP", 1, "Unable to open communication with the selected IP address on the selected port."},
        {"serial", 0, "Unable to open the selected communication port."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompts().clear();
        DriveLink link;
        DriveLinkSettings s;
        s.Medium = c.medium;
        s.PortName = QStringLiteral("/nonexistent/kln2-tty");
        s.TcpHost = QStringLiteral("127.0.0.1");
        s.TcpPort = 1;
        link.setSettings(s);
        int changes = 0;
        QObject::connect(&link, &DriveLink::stateChanged, [&changes] { ++changes; });
        prompts().then(pbOk);
        link.open_communications();
        EXPECT_EQ(prompts().shownTexts(), QStringList{QString::fromLatin1(c.text)});
        EXPECT_FALSE(link.IsOnline());
        EXPECT_FALSE(CommStateData().PortOpen);
        EXPECT_EQ(changes, 1);
    }
}

// --- the master's error event --------------------------------------------------------------------

TEST_F(DriveLinkStore, ErrorEventAsksTheInstalledErrorWindow) {
    struct RetryingWindow : CommErrorPrompt {
        QStringList asked;
        void ShowError(const QString &message, bool allowIgnore) override {
            asked << message + (allowIgnore ? QStringLiteral(" +ignore") : QString());
            CommStateData().ErrRetry = true;
        }
    } window;
    setCommErrorPrompt(&window);
    DriveLink link;
    TZanModbus_ErrorEventAction action = meaAbort;
    link.ModbusError(zmeSlaveDeviceFailure_Fatal, QStringLiteral("Device failure."), true, action);
    setCommErrorPrompt(nullptr);
    EXPECT_EQ(window.asked, QStringList{"KLN2 failure. +ignore"});
    EXPECT_EQ(action, meaRetry);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(DriveLinkStore, ErrorEventWithoutAWindowAsksThePromptService) {
    DriveLink link;
    prompts().then(pbIgnore);
    TZanModbus_ErrorEventAction action = meaAbort;
    link.ModbusError(zmeReceiveResponse_Transient, QStringLiteral("No response received."), true, action);
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown()[0].title, "Error Detected");
    EXPECT_EQ(prompts().shown()[0].buttons, pbRetry | pbAbort | pbIgnore);
    EXPECT_EQ(action, meaIgnore);
}

}  // namespace
}  // namespace kln2
