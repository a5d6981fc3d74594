// The drive link without any window: its settings in the store, its queries, its error event
// and its state signal.

#include "comm/commerrorprompt.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "platform/inistore.h"
#include "support/testsupport.h"

#include <QFile>

namespace kln2 {
namespace {

const QString kSection = QStringLiteral("SETUP");

class DriveLinkStore : public test::IsolatedTest {
protected:
    void SetUp() override {
        initProgramState();
        initCommState();
    }

    static void store(const QString &key, const QString &text) {
        SettingsSection reg;
        reg.setPath(kRegComPath);
        reg.writeString(kSection, key, text);
    }
    // "<missing>" is the fallback, so an absent key is told apart from an empty one.
    static QString stored(const QString &key) {
        SettingsSection reg;
        reg.setPath(kRegComPath);
        return reg.readString(kSection, key, QStringLiteral("<missing>"));
    }
    // The raw bytes of the user settings file; empty if it cannot be opened.
    static QByteArray storeFile() {
        QFile file(IniStore::user().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// Serial, interface 3 (RS485 on its own, per the interface table below). The TCP-side interface 14
// is kept too, to show that both sides are stored whatever the medium.
DriveLinkSettings serialSingle() {
    DriveLinkSettings s;
    s.medium = 0;
    s.serialInterface = 3;
    s.tcpInterface = 14;
    s.portName = QStringLiteral("/tmp/kln2-ptyA");
    s.baudIndex = 3;
    s.parityIndex = 2;
    s.stopBitsIndex = 0;
    s.echoSuppression = true;
    s.rtsControl = false;
    s.transmitDelay = 25;
    s.responseDelay = 10000;
    s.address = 37;
    return s;
}

// Serial interface 13 is RS485 on a network, so the link counts as multi-drop while online; every
// field not set here keeps its default.
DriveLinkSettings serialNetwork() {
    DriveLinkSettings s;
    s.serialInterface = 13;
    s.portName = QStringLiteral("/tmp/kln2-ptyB");
    s.stopBitsIndex = 1;
    s.baudIndex = 0;
    s.address = 254;
    return s;
}

DriveLinkSettings tcpSingle() {
    DriveLinkSettings s;
    s.medium = 1;
    s.tcpInterface = 4;
    s.serialInterface = 13;
    s.tcpHost = QStringLiteral("127.0.0.9");
    s.tcpPort = 1502;
    s.tcpRequestDelay = 30;
    s.tcpResponseTimeout = 400;
    s.portName = QStringLiteral("/tmp/kln2-ptyA");
    return s;
}

// Interface 14 is Ethernet on a network and TCP medium 1. Port 0 and delays of 10000 and 10 are
// extremes that must still come back unchanged.
DriveLinkSettings tcpNetwork() {
    DriveLinkSettings s = tcpSingle();
    s.tcpInterface = 14;
    s.tcpMediumIndex = 1;
    s.tcpPort = 0;
    s.tcpRequestDelay = 10000;
    s.tcpResponseTimeout = 10;
    s.address = 2;
    return s;
}

// For each kind of link, saving writes the expected MEDIUM, TYPE and TCP keys, and a fresh link
// loads back equal settings. Multi-drop follows the interface of the medium in use: tcpSingle
// keeps serial interface 13 but uses TCP interface 4, so it is not multi-drop.
TEST_F(DriveLinkStore, EveryKindOfLinkSurvivesSaveAndLoad) {
    struct Case {
        const char *name;
        DriveLinkSettings settings;
        const char *medium, *type, *tcpInterface, *tcpMedium;
        bool multiDrop;
        ModbusMedium opensAs;
    } cases[] = {
        {"serial", serialSingle(), "0", "3", "14", "0", false, zmmModbusRtu},
        {"serial multi-drop", serialNetwork(), "0", "13", "4", "0", true, zmmModbusRtu},
        {"TCP", tcpSingle(), "1", "13", "4", "0", false, zmmModbusTcp},
        {"TCP multi-drop over TCP", tcpNetwork(), "1", "13", "14", "1", true, zmmTcpIp},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        saveDriveLinkSettings(c.settings);
        EXPECT_EQ(stored(QStringLiteral("MEDIUM")), c.medium);
        EXPECT_EQ(stored(QStringLiteral("TYPE")), c.type);
        EXPECT_EQ(stored(QStringLiteral("ModbusTcp_Interface")), c.tcpInterface);
        EXPECT_EQ(stored(QStringLiteral("ModbusTcp_Medium")), c.tcpMedium);

        // A fresh link, as at the next start of the program.
        initProgramState();
        DriveLink link;
        ASSERT_TRUE(link.loadBaud());
        EXPECT_TRUE(link.settings() == c.settings);
        EXPECT_EQ(programState().deviceAddress, c.settings.address);
        programState().commOnline = true;
        EXPECT_EQ(link.isMultiDrop(), c.multiDrop);
        EXPECT_EQ(link.buildModbusSettings().medium, c.opensAs);
        programState().commOnline = false;
        EXPECT_FALSE(link.isMultiDrop()) << "a network only counts while online";
    }
}

// The keys are written straight into the store, then a load followed by a save must leave the file
// byte for byte as it was.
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
    link.loadBaud();
    link.saveBaud();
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
        {"ADDRESS", "300", &DriveLinkSettings::address, 254},
        {"ADDRESS", "abc", &DriveLinkSettings::address, 1},
        {"ADDRESS", "0", &DriveLinkSettings::address, 1},
        {"BAUDRATE", "7", &DriveLinkSettings::baudIndex, 3},
        {"BAUDRATE", "", &DriveLinkSettings::baudIndex, 1},
        {"PARITY", "x", &DriveLinkSettings::parityIndex, 0},
        {"STOPBITS", "9", &DriveLinkSettings::stopBitsIndex, 1},
        {"MEDIUM", "-3", &DriveLinkSettings::medium, 0},
        {"MEDIUM", "5", &DriveLinkSettings::medium, 1},
        {"TYPE", "2", &DriveLinkSettings::serialInterface, 3},   // no such connection type
        {"TYPE", "99", &DriveLinkSettings::serialInterface, 13}, // brought to the limit, a network
        {"ModbusTcp_Interface", "9", &DriveLinkSettings::tcpInterface, 4},
        {"TRANSMISSION_DELAY2A", "5", &DriveLinkSettings::transmitDelay, 10},
        {"RESPONSE_DELAY2A", "fast", &DriveLinkSettings::responseDelay, 50},
        {"ModbusTcp_Port", "70000", &DriveLinkSettings::tcpPort, 65535},
        {"ModbusTcp_Port", "1.5", &DriveLinkSettings::tcpPort, 502},
        {"ModbusTcp_ResponseTimeout2A", "3", &DriveLinkSettings::tcpResponseTimeout, 10},
        {"ModbusTcp_Medium", "4", &DriveLinkSettings::tcpMediumIndex, 1},
    };
    for (const auto &c : cases) {
        // Each stored value is cleared again with an empty string after its check; BAUDRATE stored
        // as "" loading as 1 shows that an empty entry gives the default.
        store(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        DriveLink link;
        link.loadBaud();
        EXPECT_EQ(link.settings().*c.field, c.expected) << c.key << " stored as \"" << c.stored << "\"";
        store(QString::fromLatin1(c.key), QString());
    }
}

TEST_F(DriveLinkStore, PortNameWinsOverTheOldPortPosition) {
    store(QStringLiteral("PORT"), QStringLiteral("3"));
    // The path name is trimmed and takes precedence over the old numeric PORT entry.
    store(QStringLiteral("PORT_NAME"), QStringLiteral("  /dev/ttyUSB7 "));
    DriveLink link;
    link.loadBaud();
    EXPECT_EQ(link.settings().portName, "/dev/ttyUSB7");
    EXPECT_EQ(link.buildModbusSettings().serialPortName, "/dev/ttyUSB7");

    // Without a path the stored position names a device of the system, or the usual adapter.
    store(QStringLiteral("PORT_NAME"), QString());
    link.loadBaud();
    const QStringList devices = serialDevicePaths();
    // Position 3 is used only when the system lists more than three devices; otherwise the first
    // device, or /dev/ttyUSB0 when there is none.
    EXPECT_EQ(link.settings().portName,
              devices.size() > 3 ? devices[3] : (devices.isEmpty() ? QStringLiteral("/dev/ttyUSB0") : devices[0]));
}

TEST_F(DriveLinkStore, SaveStoresTheAddressInForce) {
    DriveLink link;
    link.loadBaud();
    // The save stores the address in force in the program state, not the one loaded, and copies it
    // into the link's settings.
    programState().deviceAddress = 12;  // a node picked in the network tree
    link.saveBaud();
    EXPECT_EQ(stored(QStringLiteral("ADDRESS")), "12");
    EXPECT_EQ(link.settings().address, 12);
}

TEST_F(DriveLinkStore, SettingsChangesAreSignalled) {
    DriveLink link;
    int changes = 0;
    QObject::connect(&link, &DriveLink::stateChanged, [&changes] { ++changes; });
    // setSettings signals only when the new settings differ from the current ones.
    link.setSettings(link.settings());
    EXPECT_EQ(changes, 0) << "the same settings change nothing";
    DriveLinkSettings other = link.settings();
    other.medium = 1;
    link.setSettings(other);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(link.isModbusTcp());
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
        // Both outputs start as "x", so the empty results prove the call overwrote them.
        QString interfaceText = QStringLiteral("x"), connection = QStringLiteral("x");
        DriveLink::getInterfaceDescription(c.id, interfaceText, connection);
        EXPECT_EQ(interfaceText, QString::fromLatin1(c.interfaceText)) << c.id;
        EXPECT_EQ(connection, QString::fromLatin1(c.connection)) << c.id;
    }
}

TEST_F(DriveLinkStore, QueriesFollowTheMediumInUse) {
    DriveLink link;
    DriveLinkSettings s;
    s.serialInterface = 13;
    s.tcpInterface = 4;
    link.setSettings(s);
    programState().commOnline = true;
    EXPECT_TRUE(link.isMultiDrop());
    // Matching ignores case ("rs485" matches RS485), and it checks the interface of the medium in
    // use: serial 13 here, TCP 4 after the switch.
    EXPECT_TRUE(link.interfaceTextContains(QStringLiteral("rs485")));
    EXPECT_FALSE(link.interfaceTextContains(QStringLiteral("ethernet")));

    s.medium = 1;
    link.setSettings(s);
    EXPECT_FALSE(link.isMultiDrop());
    EXPECT_TRUE(link.isModbusTcp());
    EXPECT_TRUE(link.interfaceTextContains(QStringLiteral("Ethernet")));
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
        s.medium = c.medium;
        s.portName = QStringLiteral("/nonexistent/kln2-tty");
        s.tcpHost = QStringLiteral("127.0.0.1");
        // Port 1 on the loopback for TCP, and a path that cannot exist for serial.
        s.tcpPort = 1;
        link.setSettings(s);
        int changes = 0;
        QObject::connect(&link, &DriveLink::stateChanged, [&changes] { ++changes; });
        prompts().then(pbOk);
        link.openCommunications();
        EXPECT_EQ(prompts().shownTexts(), QStringList{QString::fromLatin1(c.text)});
        EXPECT_FALSE(link.isOnline());
        EXPECT_FALSE(commStateData().portOpen);
        // A failed open still shows one prompt saying why, leaves the port closed and emits
        // exactly one state signal.
        EXPECT_EQ(changes, 1);
    }
}

// --- the master's error event --------------------------------------------------------------------

TEST_F(DriveLinkStore, ErrorEventAsksTheInstalledErrorWindow) {
    // An installed error window receives the reworded message and the leave to ignore; setting
    // errRetry turns its answer into meaRetry, and the prompt service is never asked.
    struct RetryingWindow : CommErrorPrompt {
        QStringList asked;
        void showError(const QString &message, bool allowIgnore) override {
            asked << message + (allowIgnore ? QStringLiteral(" +ignore") : QString());
            commStateData().errRetry = true;
        }
    } window;
    setCommErrorPrompt(&window);
    DriveLink link;
    ModbusErrorAction action = meaAbort;
    link.modbusError(zmeSlaveDeviceFailure_Fatal, QStringLiteral("Device failure."), true, action);
    // The window is uninstalled before the checks so that no later code reaches this stack object.
    setCommErrorPrompt(nullptr);
    EXPECT_EQ(window.asked, QStringList{"KLN2 failure. +ignore"});
    EXPECT_EQ(action, meaRetry);
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(DriveLinkStore, ErrorEventWithoutAWindowAsksThePromptService) {
    DriveLink link;
    prompts().then(pbIgnore);
    ModbusErrorAction action = meaAbort;
    link.modbusError(zmeReceiveResponse_Transient, QStringLiteral("No response received."), true, action);
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_EQ(prompts().shown()[0].title, "Error Detected");
    // Without an installed window the prompt service shows Retry, Abort and Ignore (Ignore because
    // it is allowed), and its Ignore answer becomes meaIgnore.
    EXPECT_EQ(prompts().shown()[0].buttons, pbRetry | pbAbort | pbIgnore);
    EXPECT_EQ(action, meaIgnore);
}

}  // namespace
}  // namespace kln2
