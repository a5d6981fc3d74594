#include "comm/drivelink.h"

#include "comm/commerrorprompt.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
#include "platform/fatal.h"
#include "platform/promptservice.h"

#include <QSerialPortInfo>

namespace kln2 {

namespace {

DriveLink *g_driveLink = nullptr;

using namespace linkkeys;

// What the error dialog adds when the link itself has gone, and says when a Retry could not
// make it anew.
const QString kConnectionClosed = QStringLiteral("The connection to the KLN2 was closed.");
const QString kPortGone = QStringLiteral("The serial port is no longer available.");
const QString kConnectionNotReopened = QStringLiteral("The connection to the KLN2 could not be opened again.");
const QString kPortNotReopened = QStringLiteral("The serial port could not be opened again.");

// The connection types each page offers.
constexpr int kSerialSingle = 3;
constexpr int kSerialNetwork = 13;
constexpr int kTcpSingle = 4;
constexpr int kTcpNetwork = 14;

TReg &store() {
    static TReg reg;
    reg.setPath(kRegComPath);
    return reg;
}

}  // namespace

const QStringList &DriveLinkSettings::BaudTexts() {
    static const QStringList texts{QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                                   QStringLiteral("38400")};
    return texts;
}

const QStringList &DriveLinkSettings::ParityTexts() {
    static const QStringList texts{QStringLiteral("No Parity"), QStringLiteral("Odd Parity"),
                                   QStringLiteral("Even Parity")};
    return texts;
}

const QStringList &DriveLinkSettings::StopBitsTexts() {
    static const QStringList texts{QStringLiteral("1 Stop Bit"), QStringLiteral("2 Stop Bits")};
    return texts;
}

const QStringList &DriveLinkSettings::TcpMediumTexts() {
    static const QStringList texts{QStringLiteral("Modbus TCP"), QStringLiteral("Modbus over TCP")};
    return texts;
}

QStringList SerialDevicePaths() {
    QStringList paths;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    paths.sort();
    return paths;
}

DriveLinkSettings LoadDriveLinkSettings(const DriveLinkSettings &current) {
    const TReg &reg = store();
    DriveLinkSettings s = current;
    s.EchoSuppression = reg.ReadBoolean(kSection, kEchoBack);
    s.RtsControl = reg.ReadBoolean(kSection, kRts);
    s.Address = reg.ReadInteger(kSection, kAddress);
    s.Medium = reg.ReadInteger(kSection, kMedium);
    s.BaudIndex = reg.ReadInteger(kSection, kBaudRate);
    if (const int type = reg.ReadInteger(kSection, kType); type == kSerialSingle || type == kSerialNetwork)
        s.SerialInterface = type;
    s.ParityIndex = reg.ReadInteger(kSection, kParity);

    // A stored path wins; settings from before paths give the device at the stored position.
    QString portName = reg.ReadString(kSection, kPortName).trimmed();
    if (portName.isEmpty()) {
        const QStringList devices = SerialDevicePaths();
        const int position = reg.ReadInteger(kSection, kPort);
        portName = position < devices.size() ? devices.at(position)
                                             : (devices.isEmpty() ? kFallbackPortName : devices.first());
    }
    s.PortName = portName;

    s.TransmitDelay = reg.ReadInteger(kSection, kTransmissionDelay);
    s.ResponseDelay = reg.ReadInteger(kSection, kResponseDelay);
    s.StopBitsIndex = reg.ReadInteger(kSection, kStopBits);
    if (const int type = reg.ReadInteger(kSection, kTcpInterface); type == kTcpSingle || type == kTcpNetwork)
        s.TcpInterface = type;
    s.TcpMediumIndex = reg.ReadInteger(kSection, kTcpMedium);
    s.TcpPort = reg.ReadInteger(kSection, kTcpPort);
    s.TcpRequestDelay = reg.ReadInteger(kSection, kTcpRequestDelay);
    s.TcpResponseTimeout = reg.ReadInteger(kSection, kTcpResponseTimeout);
    s.TcpHost = reg.ReadString(kSection, kTcpHost);
    return s;
}

void SaveDriveLinkSettings(const DriveLinkSettings &s) {
    TReg &reg = store();
    reg.WriteBoolean(kSection, kEchoBack, s.EchoSuppression);
    reg.WriteBoolean(kSection, kRts, s.RtsControl);
    reg.WriteInteger(kSection, kAddress, s.Address);
    reg.WriteInteger(kSection, kMedium, s.Medium);
    reg.WriteInteger(kSection, kBaudRate, s.BaudIndex);
    reg.WriteInteger(kSection, kType, s.SerialInterface);
    reg.WriteInteger(kSection, kParity, s.ParityIndex);
    const QString portName = s.PortName.trimmed();
    reg.WriteString(kSection, kPortName, portName);
    const int listed = int(SerialDevicePaths().indexOf(portName));
    if (listed >= 0 && listed <= kPort.MaxValue)
        reg.WriteInteger(kSection, kPort, listed);
    reg.WriteInteger(kSection, kTransmissionDelay, s.TransmitDelay);
    reg.WriteInteger(kSection, kResponseDelay, s.ResponseDelay);
    reg.WriteInteger(kSection, kStopBits, s.StopBitsIndex);
    reg.WriteInteger(kSection, kTcpInterface, s.TcpInterface);
    reg.WriteInteger(kSection, kTcpMedium, s.TcpMediumIndex);
    reg.WriteInteger(kSection, kTcpPort, s.TcpPort);
    reg.WriteInteger(kSection, kTcpRequestDelay, s.TcpRequestDelay);
    reg.WriteInteger(kSection, kTcpResponseTimeout, s.TcpResponseTimeout);
    reg.WriteString(kSection, kTcpHost, s.TcpHost);
}

TZanModbus_Settings BuildModbusSettings(const DriveLinkSettings &s) {
    TZanModbus_Settings settings;
    settings.Clear();
    // Negative numbers are no setting at all: the master keeps its own default for them.
    const auto units = [](int value, quint32 fallback) { return value >= 0 ? quint32(value) : fallback; };
    if (s.IsModbusTcp()) {
        settings.Delay.BetweenCommands = units(s.TcpRequestDelay, settings.Delay.BetweenCommands);
        settings.TcpHost = s.TcpHost;
        if (s.TcpPort >= 0 && s.TcpPort <= 0xFFFF)
            settings.TcpPort = quint16(s.TcpPort);
        settings.Timeout.Response = units(s.TcpResponseTimeout, settings.Timeout.Response);
        settings.Medium = s.TcpMediumIndex == 1 ? zmmTcpIp : zmmModbusTcp;
    } else {
        settings.Delay.BetweenCommands = units(s.TransmitDelay, settings.Delay.BetweenCommands);
        settings.Medium = zmmModbusRtu;
        settings.SetSerialBaudFromText(DriveLinkSettings::BaudTexts().value(s.BaudIndex));
        settings.SerialEcho = s.EchoSuppression;
        settings.SetSerialParityFromText(DriveLinkSettings::ParityTexts().value(s.ParityIndex));
        settings.SerialPortName = s.PortName.trimmed();
        settings.SetSerialStopBitsFromText(DriveLinkSettings::StopBitsTexts().value(s.StopBitsIndex));
        settings.Timeout.Response = units(s.ResponseDelay, settings.Timeout.Response);
        settings.SerialInterface = s.RtsControl ? msiRs485 : msiRs232;
    }
    // The stored values count 10 ms each; the master works in milliseconds.
    const quint32 responseUnits = settings.Timeout.Response;
    settings.Delay.BetweenCommands *= 10;
    settings.Timeout.Response = responseUnits * 10;
    settings.Delay.TransientError = responseUnits * 20;
    return settings;
}

// ---------------------------------------------------------------------------------------------

DriveLink &driveLink() {
    if (!g_driveLink)
        fatalProgramError(QStringLiteral("The drive link does not exist."));
    return *g_driveLink;
}

bool hasDriveLink() { return g_driveLink != nullptr; }

DriveLink::DriveLink(QObject *parent) : QObject(parent) {
    m_gateway.setErrorHandler([this](TZanModbus_CheckResponseError error, const QString &description,
                                     bool allowIgnore, TZanModbus_ErrorEventAction &action) {
        ModbusError(error, description, allowIgnore, action);
    });
    m_gateway.setLinkLostHandler([this] { LinkLost(); });
    g_driveLink = this;
}

DriveLink::~DriveLink() {
    m_gateway.Close();
    if (g_driveLink == this)
        g_driveLink = nullptr;
}

void DriveLink::setSettings(const DriveLinkSettings &settings) {
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit stateChanged();
}

bool DriveLink::Load_Baud() {
    setSettings(LoadDriveLinkSettings(m_settings));
    State().DeviceAddress = quint16(m_settings.Address);
    return true;
}

bool DriveLink::Save_Baud() {
    // The address in force may have come from elsewhere (a node picked in the network tree).
    m_settings.Address = State().DeviceAddress;
    SaveDriveLinkSettings(m_settings);
    return true;
}

TZanModbus_Settings DriveLink::BuildModbusSettings() const { return kln2::BuildModbusSettings(m_settings); }

// --- queries ---------------------------------------------------------------------------------

void DriveLink::GetInterfaceDescription(int InterfaceIdentifier, QString &InterfaceText, QString &ConnectionTypeText) {
    const int base = InterfaceIdentifier > 10 ? InterfaceIdentifier - 10 : InterfaceIdentifier;
    switch (base) {
    case 1: InterfaceText = QStringLiteral("RS232"); break;
    case 2: InterfaceText = QStringLiteral("RS422"); break;
    case 3: InterfaceText = QStringLiteral("RS485"); break;
    case 4: InterfaceText = QStringLiteral("Ethernet"); break;
    default: InterfaceText.clear(); break;
    }
    ConnectionTypeText = InterfaceIdentifier > 10 ? QStringLiteral("Network") : QString();
}

void DriveLink::GetInterfaceDescription(QString &InterfaceText, QString &ConnectionTypeText) const {
    GetInterfaceDescription(m_settings.InterfaceIdentifier(), InterfaceText, ConnectionTypeText);
}

bool DriveLink::IsMultiDrop() const {
    if (!State().CommOnline)
        return false;
    QString interfaceText, connectionText;
    GetInterfaceDescription(interfaceText, connectionText);
    return connectionText == QStringLiteral("Network");
}

bool DriveLink::IsConnected() const { return m_gateway.IsConnected(); }

bool DriveLink::InterfaceTextContains(const QString &Text) const {
    QString interfaceText, connectionText;
    GetInterfaceDescription(interfaceText, connectionText);
    return interfaceText.contains(Text, Qt::CaseInsensitive);
}

bool DriveLink::IsOnline() const { return State().CommOnline; }

// --- link control ----------------------------------------------------------------------------

void DriveLink::open_communications() {
    auto &state = State();
    auto &comm = CommStateData();
    comm.PortOpen = false;
    comm.PortOpen = m_gateway.Open(BuildModbusSettings());
    state.CommOnline = comm.PortOpen;
    announceLinkState();
    if (!comm.PortOpen)
        showMessage(PromptKind::Warning,
                    IsModbusTcp()
                        ? QStringLiteral("Unable to open communication with the selected IP address on the selected port.")
                        : QStringLiteral("Unable to open the selected communication port."));
}

void DriveLink::Close_Communications() {
    auto &state = State();
    state.NetworkScanned = false;
    m_gateway.Close();
    CommStateData().PortOpen = false;
    state.CommOnline = false;
    announceLinkState();
}

void DriveLink::FormShow() {
    Load_Baud();
    CommStateData().WasOnline = State().CommOnline;
}

void DriveLink::LinkLost() {
    if (!State().CommOnline && !CommStateData().PortOpen && !m_gateway.Master().IsOpen())
        return;
    Close_Communications();
}

void DriveLink::announceLinkState() {
    emit stateChanged();
    emit programEvents().linkStateChanged();
}

// --- gateway ---------------------------------------------------------------------------------

bool DriveLink::ReadHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value,
                                    TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored) {
    return m_gateway.ReadHoldingRegister(DeviceAddress, FirstRegister, Value, Options, CancelFlag, ErrorWasIgnored);
}

bool DriveLink::ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                                     TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored,
                                     QList<bool> *FailedElements) {
    return m_gateway.ReadHoldingRegisters(DeviceAddress, FirstRegister, Values, Options, CancelFlag, ErrorWasIgnored,
                                          FailedElements);
}

bool DriveLink::WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                       TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored,
                                       QList<bool> *FailedElements) {
    return m_gateway.WriteMultipleRegisters(DeviceAddress, FirstRegister, Values, Options, CancelFlag, ErrorWasIgnored,
                                            FailedElements);
}

bool DriveLink::WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                    TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored) {
    return m_gateway.WriteSingleRegister(DeviceAddress, RegisterAddress, Value, Options, CancelFlag, ErrorWasIgnored);
}

TZanModbus_CheckResponseError DriveLink::HandleRequest(quint8 DeviceAddress, quint8 FunctionCode,
                                                       const QByteArray &Request, int DataLength, QByteArray &Data,
                                                       TZanModbus_Options Options, const bool *CancelFlag) {
    return m_gateway.HandleRequest(DeviceAddress, FunctionCode, Request, DataLength, Data, Options, CancelFlag);
}

// --- the master's error event ----------------------------------------------------------------

void DriveLink::ModbusError(TZanModbus_CheckResponseError Error, const QString &Description, bool AllowIgnore,
                            TZanModbus_ErrorEventAction &Action) {
    QString text = Description;
    switch (Error) {
    case zmeRtu_SlaveAddress_Fatal: text = QStringLiteral("Incorrect KLN2 address in response."); break;
    case zmeSlaveDeviceFailure_Fatal: text = QStringLiteral("KLN2 failure."); break;
    case zmeGatewayTargetDeviceFailedToRespond_Transient: text = QStringLiteral("KLN2 failed to respond."); break;
    case zmeSlaveDeviceBusy_Transient: text = QStringLiteral("KLN2 busy."); break;
    default: break;
    }
    const TZanModbus &master = m_gateway.Master();
    if (master.LinkLost()) {
        const bool tcp = master.Settings().IsTcpMedium();
        text = master.ReopenFailed() ? (tcp ? kConnectionNotReopened : kPortNotReopened)
                                     : text + QLatin1Char('\n') + (tcp ? kConnectionClosed : kPortGone);
    }
    auto &errors = CommStateData();
    errors.ErrIgnore = false;
    errors.ErrRetry = false;
    if (AllowIgnore && State().AutoIgnoreCommErrors) {
        Action = meaIgnore;
        return;
    }
    commErrorPrompt().ShowError(text, AllowIgnore);
    if (errors.ErrIgnore)
        Action = meaIgnore;
    else if (errors.ErrRetry)
        Action = meaRetry;
    else
        Action = meaAbort;
}

}  // namespace kln2
