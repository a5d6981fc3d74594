#pragma once

#include "comm/drivegateway.h"
#include "foundation/settingsstore.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <span>

namespace kln2 {

// The stored communication settings, with their defaults and limits (the setup window's edits
// keep to the same limits). The four delays are kept in units of 10 ms.
namespace linkkeys {
inline const QString kSection = QStringLiteral("SETUP");
inline const BooleanSetting kEchoBack{false, QStringLiteral("ECHOBACK")};
inline const BooleanSetting kRts{true, QStringLiteral("RTS")};
inline const IntegerSetting kAddress{1, 1, 254, QStringLiteral("ADDRESS")};
inline const IntegerSetting kMedium{0, 0, 1, QStringLiteral("MEDIUM")};
inline const IntegerSetting kBaudRate{1, 0, 3, QStringLiteral("BAUDRATE")};
inline const IntegerSetting kType{1, 1, 13, QStringLiteral("TYPE")};
inline const IntegerSetting kParity{0, 0, 2, QStringLiteral("PARITY")};
inline const IntegerSetting kPort{0, 0, 15, QStringLiteral("PORT")};
inline const IntegerSetting kTransmissionDelay{10, 10, 10000, QStringLiteral("TRANSMISSION_DELAY2A")};
inline const IntegerSetting kResponseDelay{50, 10, 10000, QStringLiteral("RESPONSE_DELAY2A")};
inline const IntegerSetting kStopBits{0, 0, 1, QStringLiteral("STOPBITS")};
inline const IntegerSetting kTcpInterface{4, 4, 14, QStringLiteral("ModbusTcp_Interface")};
inline const IntegerSetting kTcpMedium{0, 0, 1, QStringLiteral("ModbusTcp_Medium")};
inline const IntegerSetting kTcpPort{502, 0, 65535, QStringLiteral("ModbusTcp_Port")};
inline const IntegerSetting kTcpRequestDelay{10, 10, 10000, QStringLiteral("ModbusTcp_RequestDelay2A")};
inline const IntegerSetting kTcpResponseTimeout{100, 10, 10000,
                                                           QStringLiteral("ModbusTcp_ResponseTimeout2A")};
// A starter is never on this machine; the loopback address only fills an empty entry harmlessly.
inline const StringSetting kTcpHost{QStringLiteral("127.0.0.1"), QStringLiteral("ModbusTcp_Host")};
// The serial device as a path; "PORT" keeps the list position that older settings stored.
inline const StringSetting kPortName{QString(), QStringLiteral("PORT_NAME")};
inline const QString kFallbackPortName = QStringLiteral("/dev/ttyUSB0");
}  // namespace linkkeys

// What the communication setup stores and opens the link with. Numbers are as stored: the list
// positions of baud rate, parity, stop bits and medium, the interface identifiers of the two
// pages' connection types, and the four delays in units of 10 ms.
struct DriveLinkSettings {
    // 0: the serial page, 1: the Ethernet page.
    int medium = 0;
    // Serial connection type: 3 a single starter, 13 a multi-drop network.
    int serialInterface = 3;
    // Ethernet connection type: 4 a single starter, 14 a multi-drop network.
    int tcpInterface = 4;

    // Serial page
    QString portName;
    int baudIndex = 1;     // 4800, 9600, 19200, 38400
    int parityIndex = 0;   // none, odd, even
    int stopBitsIndex = 0; // one, two
    bool echoSuppression = false;
    bool rtsControl = true;
    int transmitDelay = 10;
    int responseDelay = 50;

    // Ethernet page
    QString tcpHost = QStringLiteral("127.0.0.1");
    int tcpPort = 502;
    int tcpMediumIndex = 0; // Modbus TCP, Modbus over TCP
    int tcpRequestDelay = 10;
    int tcpResponseTimeout = 100;

    // The node address the program talks to.
    int address = 1;

    bool isModbusTcp() const { return medium == 1; }
    // The connection type of the medium in use.
    int interfaceIdentifier() const { return isModbusTcp() ? tcpInterface : serialInterface; }

    static const QStringList &baudTexts();
    static const QStringList &parityTexts();
    static const QStringList &stopBitsTexts();
    static const QStringList &tcpMediumTexts();

    bool operator==(const DriveLinkSettings &) const = default;
};

// The settings as stored, read with their defaults and limits. Values that fit no choice keep
// what `current` holds (a connection type no page offers changes nothing).
DriveLinkSettings loadDriveLinkSettings(const DriveLinkSettings &current = DriveLinkSettings());
// Stores every setting under the keys loadDriveLinkSettings reads.
void saveDriveLinkSettings(const DriveLinkSettings &settings);
// The master settings a link with these settings opens with.
ModbusSettings buildModbusSettings(const DriveLinkSettings &settings);
// The serial devices of the system, sorted by path.
QStringList serialDevicePaths();

// The program's connection to the drive: the link settings, the one Modbus master behind the
// gateway, the online state and every register read and write of the program. The program
// body creates one and hands it to those that talk to the drive; the communication setup
// window is its view. It shows no window of its own: failures go through the prompt service,
// the master's errors through the error prompt in force.
class DriveLink : public QObject {
    Q_OBJECT
public:
    explicit DriveLink(QObject *parent = nullptr);
    ~DriveLink() override;
    DriveLink(const DriveLink &) = delete;
    DriveLink &operator=(const DriveLink &) = delete;

    // --- Settings
    const DriveLinkSettings &settings() const { return m_settings; }
    void setSettings(const DriveLinkSettings &settings);
    // Reads the stored settings; the stored address becomes the address in force.
    bool loadBaud();
    // Stores the settings with the address in force.
    bool saveBaud();
    ModbusSettings buildModbusSettings() const;

    // --- Queries
    bool isModbusTcp() const { return m_settings.isModbusTcp(); }
    void getInterfaceDescription(QString &interfaceText, QString &connectionTypeText) const;
    static void getInterfaceDescription(int interfaceIdentifier, QString &interfaceText, QString &connectionTypeText);
    // A network of starters, and only while online.
    bool isMultiDrop() const;
    bool isConnected() const;
    bool interfaceTextContains(const QString &text) const;
    bool isOnline() const;

    // --- Link control
    void openCommunications();
    void closeCommunications();
    // The show handler of the setup window without its window: reads the stored settings and
    // remembers whether the program was online.
    void prepareToShow();

    // --- Gateway (see DriveGateway for the block fallback)
    DriveGateway &gateway() { return m_gateway; }
    bool readHoldingRegister(quint8 deviceAddress, quint16 firstRegister, quint16 &value,
                             ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored = nullptr);
    bool readHoldingRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<quint16> values,
                              ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored = nullptr,
                              QList<bool> *failedElements = nullptr);
    bool writeMultipleRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<const quint16> values,
                                ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored = nullptr,
                                QList<bool> *failedElements = nullptr);
    bool writeSingleRegister(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                             ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored = nullptr);
    ModbusResult handleRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                                                int dataLength, QByteArray &data, ModbusOptions options,
                                                const bool *cancelFlag);

    // --- The master's error event: the drive's own words for four errors, asked through the
    // error prompt in force (commErrorPrompt()); the user's choice becomes the action. When the
    // link has gone away the text says so, and after a Retry that could not make it anew it
    // says that instead.
    void modbusError(ModbusResult error, const QString &description, bool allowIgnore,
                     ModbusErrorAction &action);
    // Why the last request through the gateway failed, in the words the error dialog uses (empty
    // when it did not fail): for those that report a failure the user was not asked about.
    QString lastFailureText() const;

    // A request ended on a link that has gone away (the TCP connection closed or refused, the
    // serial port vanished), whoever sent it: the program goes offline, once. Going online
    // again is the user's decision.
    void linkLost();
    // The user's Retry made the lost link anew: the program is online again.
    void linkRestored();

signals:
    // The link went online or offline, or its settings changed.
    void stateChanged();

private:
    // Online or offline now: this link's listeners and the program's hear it.
    void announceLinkState();
    // The program knows the link is gone while the master still holds it open for a Retry:
    // offline, as everybody shows at once.
    void showLinkGone();

    DriveLinkSettings m_settings;
    DriveGateway m_gateway;
};

// The program's link, for the places that cannot be handed one; fatal when none exists.
DriveLink &driveLink();
bool hasDriveLink();

}  // namespace kln2
