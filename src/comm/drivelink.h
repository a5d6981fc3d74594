#pragma once

#include "comm/drivegateway.h"
#include "foundation/ureg.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <span>

namespace kln2 {

// The stored communication settings, with their defaults and limits (the setup window's edits
// keep to the same limits). The four delays are kept in units of 10 ms.
namespace linkkeys {
inline const QString kSection = QStringLiteral("SETUP");
inline const TKeyValueSettings_Boolean kEchoBack{false, QStringLiteral("ECHOBACK")};
inline const TKeyValueSettings_Boolean kRts{true, QStringLiteral("RTS")};
inline const TKeyValueSettings_Integer kAddress{1, 1, 254, QStringLiteral("ADDRESS")};
inline const TKeyValueSettings_Integer kMedium{0, 0, 1, QStringLiteral("MEDIUM")};
inline const TKeyValueSettings_Integer kBaudRate{1, 0, 3, QStringLiteral("BAUDRATE")};
inline const TKeyValueSettings_Integer kType{1, 1, 13, QStringLiteral("TYPE")};
inline const TKeyValueSettings_Integer kParity{0, 0, 2, QStringLiteral("PARITY")};
inline const TKeyValueSettings_Integer kPort{0, 0, 15, QStringLiteral("PORT")};
inline const TKeyValueSettings_Integer kTransmissionDelay{10, 10, 10000, QStringLiteral("TRANSMISSION_DELAY2A")};
inline const TKeyValueSettings_Integer kResponseDelay{50, 10, 10000, QStringLiteral("RESPONSE_DELAY2A")};
inline const TKeyValueSettings_Integer kStopBits{0, 0, 1, QStringLiteral("STOPBITS")};
inline const TKeyValueSettings_Integer kTcpInterface{4, 4, 14, QStringLiteral("ModbusTcp_Interface")};
inline const TKeyValueSettings_Integer kTcpMedium{0, 0, 1, QStringLiteral("ModbusTcp_Medium")};
inline const TKeyValueSettings_Integer kTcpPort{502, 0, 65535, QStringLiteral("ModbusTcp_Port")};
inline const TKeyValueSettings_Integer kTcpRequestDelay{10, 10, 10000, QStringLiteral("ModbusTcp_RequestDelay2A")};
inline const TKeyValueSettings_Integer kTcpResponseTimeout{100, 10, 10000,
                                                           QStringLiteral("ModbusTcp_ResponseTimeout2A")};
// A starter is never on this machine; the loopback address only fills an empty entry harmlessly.
inline const TKeyValueSettings_String kTcpHost{QStringLiteral("127.0.0.1"), QStringLiteral("ModbusTcp_Host")};
// The serial device as a path; "PORT" keeps the list position that older settings stored.
inline const TKeyValueSettings_String kPortName{QString(), QStringLiteral("PORT_NAME")};
inline const QString kFallbackPortName = QStringLiteral("/dev/ttyUSB0");
}  // namespace linkkeys

// What the communication setup stores and opens the link with. Numbers are as stored: the list
// positions of baud rate, parity, stop bits and medium, the interface identifiers of the two
// pages' connection types, and the four delays in units of 10 ms.
struct DriveLinkSettings {
    // 0: the serial page, 1: the Ethernet page.
    int Medium = 0;
    // Serial connection type: 3 a single starter, 13 a multi-drop network.
    int SerialInterface = 3;
    // Ethernet connection type: 4 a single starter, 14 a multi-drop network.
    int TcpInterface = 4;

    // Serial page
    QString PortName;
    int BaudIndex = 1;     // 4800, 9600, 19200, 38400
    int ParityIndex = 0;   // none, odd, even
    int StopBitsIndex = 0; // one, two
    bool EchoSuppression = false;
    bool RtsControl = true;
    int TransmitDelay = 10;
    int ResponseDelay = 50;

    // Ethernet page
    QString TcpHost = QStringLiteral("127.0.0.1");
    int TcpPort = 502;
    int TcpMediumIndex = 0; // Modbus TCP, Modbus over TCP
    int TcpRequestDelay = 10;
    int TcpResponseTimeout = 100;

    // The node address the program talks to.
    int Address = 1;

    bool IsModbusTcp() const { return Medium == 1; }
    // The connection type of the medium in use.
    int InterfaceIdentifier() const { return IsModbusTcp() ? TcpInterface : SerialInterface; }

    static const QStringList &BaudTexts();
    static const QStringList &ParityTexts();
    static const QStringList &StopBitsTexts();
    static const QStringList &TcpMediumTexts();

    bool operator==(const DriveLinkSettings &) const = default;
};

// The settings as stored, read with their defaults and limits. Values that fit no choice keep
// what `current` holds (a connection type no page offers changes nothing).
DriveLinkSettings LoadDriveLinkSettings(const DriveLinkSettings &current = DriveLinkSettings());
// Stores every setting under the keys LoadDriveLinkSettings reads.
void SaveDriveLinkSettings(const DriveLinkSettings &settings);
// The master settings a link with these settings opens with.
TZanModbus_Settings BuildModbusSettings(const DriveLinkSettings &settings);
// The serial devices of the system, sorted by path.
QStringList SerialDevicePaths();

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
    bool Load_Baud();
    // Stores the settings with the address in force.
    bool Save_Baud();
    TZanModbus_Settings BuildModbusSettings() const;

    // --- Queries
    bool IsModbusTcp() const { return m_settings.IsModbusTcp(); }
    void GetInterfaceDescription(QString &InterfaceText, QString &ConnectionTypeText) const;
    static void GetInterfaceDescription(int InterfaceIdentifier, QString &InterfaceText, QString &ConnectionTypeText);
    // A network of starters, and only while online.
    bool IsMultiDrop() const;
    bool IsConnected() const;
    bool InterfaceTextContains(const QString &Text) const;
    bool IsOnline() const;

    // --- Link control
    void open_communications();
    void Close_Communications();
    // The show handler of the setup window without its window: reads the stored settings and
    // remembers whether the program was online.
    void FormShow();

    // --- Gateway (see DriveGateway for the block fallback)
    DriveGateway &Gateway() { return m_gateway; }
    bool ReadHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value,
                             TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr);
    bool ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                              TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr,
                              QList<bool> *FailedElements = nullptr);
    bool WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr,
                                QList<bool> *FailedElements = nullptr);
    bool WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                             TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored = nullptr);
    TZanModbus_CheckResponseError HandleRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                                                int DataLength, QByteArray &Data, TZanModbus_Options Options,
                                                const bool *CancelFlag);

    // --- The master's error event: the drive's own words for four errors, asked through the
    // error prompt in force (commErrorPrompt()); the user's choice becomes the action. When the
    // link has gone away the text says so, and after a Retry that could not make it anew it
    // says that instead.
    void ModbusError(TZanModbus_CheckResponseError Error, const QString &Description, bool AllowIgnore,
                     TZanModbus_ErrorEventAction &Action);

    // A request ended on a link that has gone away (the TCP connection closed or refused, the
    // serial port vanished), whoever sent it: the program goes offline, once. Going online
    // again is the user's decision.
    void LinkLost();

signals:
    // The link went online or offline, or its settings changed.
    void stateChanged();

private:
    // Online or offline now: this link's listeners and the program's hear it.
    void announceLinkState();

    DriveLinkSettings m_settings;
    DriveGateway m_gateway;
};

// The program's link, for the places that cannot be handed one; fatal when none exists.
DriveLink &driveLink();
bool hasDriveLink();

}  // namespace kln2
