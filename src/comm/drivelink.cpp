/*
 * Keeps the drive's communication settings in the settings store, turns them into master settings,
 * and holds the program's one DriveLink around a DriveGateway. Settings flow from the store
 * through loadDriveLinkSettings into m_settings, and from there through buildModbusSettings into
 * the gateway when communications open. The online state lives in programState().commOnline and
 * commStateData().portOpen. The open, close, lost, gone and restored paths keep these two in step
 * and announce each change through announceLinkState. The master's error event comes back through
 * modbusError, which words the failure, marks a lost link offline before asking, and turns the
 * user's answer from commStateData() into the action.
 */
#include "comm/drivelink.h"

#include "comm/commerrorprompt.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "platform/fatal.h"
#include "platform/promptservice.h"

#include <QSerialPortInfo>

namespace kln2 {

namespace {

// Set by the constructor and cleared by the destructor only while it still points at that object,
// so the most recently constructed link is the one driveLink() returns.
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
// Each network type is its single type plus 10, which getInterfaceDescription relies on when it
// subtracts 10.
constexpr int kSerialNetwork = 13;
constexpr int kTcpSingle = 4;
constexpr int kTcpNetwork = 14;

SettingsSection &store() {
    // Load and save share this one section; its path is set again on every call.
    static SettingsSection reg;
    reg.setPath(kRegComPath);
    return reg;
}

}  // namespace

// A stored index is a position in these lists; buildModbusSettings passes on the text at that
// position.
const QStringList &DriveLinkSettings::baudTexts() {
    static const QStringList texts{QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                                   QStringLiteral("38400")};
    return texts;
}

const QStringList &DriveLinkSettings::parityTexts() {
    static const QStringList texts{QStringLiteral("No Parity"), QStringLiteral("Odd Parity"),
                                   QStringLiteral("Even Parity")};
    return texts;
}

const QStringList &DriveLinkSettings::stopBitsTexts() {
    static const QStringList texts{QStringLiteral("1 Stop Bit"), QStringLiteral("2 Stop Bits")};
    return texts;
}

const QStringList &DriveLinkSettings::tcpMediumTexts() {
    static const QStringList texts{QStringLiteral("Modbus TCP"), QStringLiteral("Modbus over TCP")};
    return texts;
}

QStringList serialDevicePaths() {
    QStringList paths;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    // Sorted so that a stored list position names the same device when the settings are read back
    // on an unchanged system.
    paths.sort();
    return paths;
}

DriveLinkSettings loadDriveLinkSettings(const DriveLinkSettings &current) {
    const SettingsSection &reg = store();
    // Starting from current lets a rejected connection type keep the value the caller already had.
    DriveLinkSettings s = current;
    s.echoSuppression = reg.readBoolean(kSection, kEchoBack);
    s.rtsControl = reg.readBoolean(kSection, kRts);
    s.address = reg.readInteger(kSection, kAddress);
    s.medium = reg.readInteger(kSection, kMedium);
    s.baudIndex = reg.readInteger(kSection, kBaudRate);
    if (const int type = reg.readInteger(kSection, kType); type == kSerialSingle || type == kSerialNetwork)
        s.serialInterface = type;
    s.parityIndex = reg.readInteger(kSection, kParity);

    // A stored path wins; settings from before paths give the device at the stored position.
    QString portName = reg.readString(kSection, kPortName).trimmed();
    // For example, with no stored path, a stored position of 2 and the devices {/dev/ttyS0,
    // /dev/ttyUSB0}, position 2 is past the list, so /dev/ttyS0 is taken. With no devices at all,
    // kFallbackPortName is used.
    if (portName.isEmpty()) {
        const QStringList devices = serialDevicePaths();
        const int position = reg.readInteger(kSection, kPort);
        portName = position < devices.size() ? devices.at(position)
                                             : (devices.isEmpty() ? kFallbackPortName : devices.first());
    }
    s.portName = portName;

    s.transmitDelay = reg.readInteger(kSection, kTransmissionDelay);
    s.responseDelay = reg.readInteger(kSection, kResponseDelay);
    s.stopBitsIndex = reg.readInteger(kSection, kStopBits);
    if (const int type = reg.readInteger(kSection, kTcpInterface); type == kTcpSingle || type == kTcpNetwork)
        s.tcpInterface = type;
    s.tcpMediumIndex = reg.readInteger(kSection, kTcpMedium);
    s.tcpPort = reg.readInteger(kSection, kTcpPort);
    s.tcpRequestDelay = reg.readInteger(kSection, kTcpRequestDelay);
    s.tcpResponseTimeout = reg.readInteger(kSection, kTcpResponseTimeout);
    s.tcpHost = reg.readString(kSection, kTcpHost);
    return s;
}

void saveDriveLinkSettings(const DriveLinkSettings &s) {
    // The batch object lives until every key below has been written.
    const SettingsBatch batch;
    SettingsSection &reg = store();
    reg.writeBoolean(kSection, kEchoBack, s.echoSuppression);
    reg.writeBoolean(kSection, kRts, s.rtsControl);
    reg.writeInteger(kSection, kAddress, s.address);
    reg.writeInteger(kSection, kMedium, s.medium);
    reg.writeInteger(kSection, kBaudRate, s.baudIndex);
    reg.writeInteger(kSection, kType, s.serialInterface);
    reg.writeInteger(kSection, kParity, s.parityIndex);
    const QString portName = s.portName.trimmed();
    reg.writeString(kSection, kPortName, portName);
    // The position is stored only when the path is listed and fits the key's limit. A device at
    // position 16, or one that has vanished, leaves the earlier PORT value untouched while
    // PORT_NAME still records the path.
    const int listed = int(serialDevicePaths().indexOf(portName));
    if (listed >= 0 && listed <= kPort.maxValue)
        reg.writeInteger(kSection, kPort, listed);
    reg.writeInteger(kSection, kTransmissionDelay, s.transmitDelay);
    reg.writeInteger(kSection, kResponseDelay, s.responseDelay);
    reg.writeInteger(kSection, kStopBits, s.stopBitsIndex);
    reg.writeInteger(kSection, kTcpInterface, s.tcpInterface);
    reg.writeInteger(kSection, kTcpMedium, s.tcpMediumIndex);
    reg.writeInteger(kSection, kTcpPort, s.tcpPort);
    reg.writeInteger(kSection, kTcpRequestDelay, s.tcpRequestDelay);
    reg.writeInteger(kSection, kTcpResponseTimeout, s.tcpResponseTimeout);
    reg.writeString(kSection, kTcpHost, s.tcpHost);
}

ModbusSettings buildModbusSettings(const DriveLinkSettings &s) {
    ModbusSettings settings;
    settings.clear();
    // Negative numbers are no setting at all: the master keeps its own default for them.
    const auto units = [](int value, quint32 fallback) { return value >= 0 ? quint32(value) : fallback; };
    if (s.isModbusTcp()) {
        settings.delay.betweenCommands = units(s.tcpRequestDelay, settings.delay.betweenCommands);
        settings.tcpHost = s.tcpHost;
        // A port outside 0 to 65535 leaves the master's port as clear() set it.
        if (s.tcpPort >= 0 && s.tcpPort <= 0xFFFF)
            settings.tcpPort = quint16(s.tcpPort);
        settings.timeout.response = units(s.tcpResponseTimeout, settings.timeout.response);
        // Index 1 picks zmmTcpIp, and any other index picks zmmModbusTcp.
        settings.medium = s.tcpMediumIndex == 1 ? zmmTcpIp : zmmModbusTcp;
    } else {
        settings.delay.betweenCommands = units(s.transmitDelay, settings.delay.betweenCommands);
        settings.medium = zmmModbusRtu;
        // An index outside the list gives an empty text through QStringList::value.
        settings.setSerialBaudFromText(DriveLinkSettings::baudTexts().value(s.baudIndex));
        settings.serialEcho = s.echoSuppression;
        settings.setSerialParityFromText(DriveLinkSettings::parityTexts().value(s.parityIndex));
        settings.serialPortName = s.portName.trimmed();
        settings.setSerialStopBitsFromText(DriveLinkSettings::stopBitsTexts().value(s.stopBitsIndex));
        settings.timeout.response = units(s.responseDelay, settings.timeout.response);
        // RTS control selects RS-485, and no RTS control selects RS-232.
        settings.serialInterface = s.rtsControl ? msiRs485 : msiRs232;
    }
    // The stored values count 10 ms each; the master works in milliseconds.
    const quint32 responseUnits = settings.timeout.response;
    settings.delay.betweenCommands *= 10;
    settings.timeout.response = responseUnits * 10;
    settings.delay.transientError = responseUnits * 20;
    return settings;
}

// ---------------------------------------------------------------------------------------------

DriveLink &driveLink() {
    // Reaching the link before one is constructed, or after it is destroyed, ends the program
    // through fatalProgramError.
    if (!g_driveLink)
        fatalProgramError(QStringLiteral("The drive link does not exist."));
    return *g_driveLink;
}

bool hasDriveLink() { return g_driveLink != nullptr; }

DriveLink::DriveLink(QObject *parent) : QObject(parent) {
    // The gateway's three master events are routed into this object's members, which is why the
    // handlers capture this.
    m_gateway.setErrorHandler([this](ModbusResult error, const QString &description,
                                     bool allowIgnore, ModbusErrorAction &action) {
        modbusError(error, description, allowIgnore, action);
    });
    m_gateway.setLinkLostHandler([this] { linkLost(); });
    m_gateway.setLinkRestoredHandler([this] { linkRestored(); });
    g_driveLink = this;
}

DriveLink::~DriveLink() {
    // Closing here comes before the global is cleared, and the global is cleared only if no later
    // link has replaced it.
    m_gateway.close();
    if (g_driveLink == this)
        g_driveLink = nullptr;
}

void DriveLink::setSettings(const DriveLinkSettings &settings) {
    // Relies on the defaulted comparison, so stateChanged fires only on a real change in some
    // field.
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit stateChanged();
}

bool DriveLink::loadBaud() {
    // Passing the current settings keeps them for any stored value the load rejects. The stored
    // address then replaces the address in force.
    setSettings(loadDriveLinkSettings(m_settings));
    programState().deviceAddress = quint16(m_settings.address);
    return true;
}

bool DriveLink::saveBaud() {
    // The address in force may have come from elsewhere (a node picked in the network tree).
    m_settings.address = programState().deviceAddress;
    saveDriveLinkSettings(m_settings);
    return true;
}

ModbusSettings DriveLink::buildModbusSettings() const { return kln2::buildModbusSettings(m_settings); }

// --- queries ---------------------------------------------------------------------------------

void DriveLink::getInterfaceDescription(int interfaceIdentifier, QString &interfaceText, QString &connectionTypeText) {
    // For example, 13 gives base 3, "RS485" and "Network", while 4 gives "Ethernet" and no
    // connection type. An unknown base leaves the interface text empty.
    const int base = interfaceIdentifier > 10 ? interfaceIdentifier - 10 : interfaceIdentifier;
    switch (base) {
    case 1: interfaceText = QStringLiteral("RS232"); break;
    case 2: interfaceText = QStringLiteral("RS422"); break;
    case 3: interfaceText = QStringLiteral("RS485"); break;
    case 4: interfaceText = QStringLiteral("Ethernet"); break;
    default: interfaceText.clear(); break;
    }
    connectionTypeText = interfaceIdentifier > 10 ? QStringLiteral("Network") : QString();
}

void DriveLink::getInterfaceDescription(QString &interfaceText, QString &connectionTypeText) const {
    getInterfaceDescription(m_settings.interfaceIdentifier(), interfaceText, connectionTypeText);
}

bool DriveLink::isMultiDrop() const {
    // Network settings alone do not count as multi-drop: offline always gives false.
    if (!programState().commOnline)
        return false;
    QString interfaceText, connectionText;
    getInterfaceDescription(interfaceText, connectionText);
    return connectionText == QStringLiteral("Network");
}

bool DriveLink::isConnected() const { return m_gateway.isConnected(); }

bool DriveLink::interfaceTextContains(const QString &text) const {
    QString interfaceText, connectionText;
    getInterfaceDescription(interfaceText, connectionText);
    // The match ignores case, so "rs485" finds "RS485".
    return interfaceText.contains(text, Qt::CaseInsensitive);
}

bool DriveLink::isOnline() const { return programState().commOnline; }

// --- link control ----------------------------------------------------------------------------

void DriveLink::openCommunications() {
    auto &state = programState();
    auto &comm = commStateData();
    // portOpen reads false while the open is under way and stays false if it fails.
    comm.portOpen = false;
    comm.portOpen = m_gateway.open(buildModbusSettings());
    state.commOnline = comm.portOpen;
    // Listeners hear about the attempt whether or not the open succeeded, before any warning is
    // shown.
    announceLinkState();
    if (!comm.portOpen)
        showMessage(PromptKind::Warning,
                    isModbusTcp()
                        ? QStringLiteral("Unable to open communication with the selected IP address on the selected port.")
                        : QStringLiteral("Unable to open the selected communication port."));
}

void DriveLink::closeCommunications() {
    auto &state = programState();
    // The scanned network is forgotten on every close, so it must be scanned again after the next
    // open.
    state.networkScanned = false;
    m_gateway.close();
    commStateData().portOpen = false;
    state.commOnline = false;
    announceLinkState();
}

void DriveLink::prepareToShow() {
    loadBaud();
    // Records whether the program was online when the setup window was about to show.
    commStateData().wasOnline = programState().commOnline;
}

void DriveLink::linkLost() {
    auto &state = programState();
    auto &comm = commStateData();
    // Nothing to do when the program is offline and the master already closed, which keeps a
    // second notice from doing anything.
    if (!state.commOnline && !comm.portOpen && !m_gateway.master().isOpen())
        return;
    // The error dialog may already have said so; then the link only closes.
    const bool shown = !state.commOnline && !comm.portOpen;
    // Unlike showLinkGone, this closes the master, so no Retry can make the link anew afterwards.
    state.networkScanned = false;
    m_gateway.close();
    comm.portOpen = false;
    state.commOnline = false;
    if (!shown)
        announceLinkState();
}

void DriveLink::showLinkGone() {
    auto &state = programState();
    auto &comm = commStateData();
    // Runs only while the program still shows a link, so repeated errors on a lost link announce
    // once.
    if (!state.commOnline && !comm.portOpen)
        return;
    // The master is left open here so that a Retry in the error dialog can make the link anew.
    comm.portOpen = false;
    state.commOnline = false;
    announceLinkState();
}

void DriveLink::linkRestored() {
    auto &state = programState();
    auto &comm = commStateData();
    // Acts only when the program is offline and the master is both open and connected.
    if (state.commOnline || !m_gateway.master().isOpen() || !m_gateway.isConnected())
        return;
    comm.portOpen = true;
    state.commOnline = true;
    announceLinkState();
}

void DriveLink::announceLinkState() {
    // Both the link's own listeners and the program-wide event hear every change.
    emit stateChanged();
    emit programEvents().linkStateChanged();
}

// --- gateway ---------------------------------------------------------------------------------

bool DriveLink::readHoldingRegister(quint8 deviceAddress, quint16 firstRegister, quint16 &value,
                                    ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored) {
    // A straight pass-through; the block walk and the record of the last result belong to the
    // gateway.
    return m_gateway.readHoldingRegister(deviceAddress, firstRegister, value, options, cancelFlag, errorWasIgnored);
}

bool DriveLink::readHoldingRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<quint16> values,
                                     ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored,
                                     QList<bool> *failedElements) {
    return m_gateway.readHoldingRegisters(deviceAddress, firstRegister, values, options, cancelFlag, errorWasIgnored,
                                          failedElements);
}

bool DriveLink::writeMultipleRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<const quint16> values,
                                       ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored,
                                       QList<bool> *failedElements) {
    return m_gateway.writeMultipleRegisters(deviceAddress, firstRegister, values, options, cancelFlag, errorWasIgnored,
                                            failedElements);
}

bool DriveLink::writeSingleRegister(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                                    ModbusOptions options, const bool *cancelFlag, bool *errorWasIgnored) {
    return m_gateway.writeSingleRegister(deviceAddress, registerAddress, value, options, cancelFlag, errorWasIgnored);
}

ModbusResult DriveLink::handleRequest(quint8 deviceAddress, quint8 functionCode,
                                                       const QByteArray &request, int dataLength, QByteArray &data,
                                                       ModbusOptions options, const bool *cancelFlag) {
    return m_gateway.handleRequest(deviceAddress, functionCode, request, dataLength, data, options, cancelFlag);
}

// --- the master's error event ----------------------------------------------------------------

namespace {

// The drive's own words for four of the master's errors.
QString driveErrorText(ModbusResult error, const QString &description) {
    // Every other error keeps the description it was given.
    switch (error) {
    case zmeRtu_SlaveAddress_Fatal: return QStringLiteral("Incorrect KLN2 address in response.");
    case zmeSlaveDeviceFailure_Fatal: return QStringLiteral("KLN2 failure.");
    case zmeGatewayTargetDeviceFailedToRespond_Transient: return QStringLiteral("KLN2 failed to respond.");
    case zmeSlaveDeviceBusy_Transient: return QStringLiteral("KLN2 busy.");
    default: return description;
    }
}

// The error's text followed by what became of the link.
QString withLinkGone(const QString &text, bool tcp) {
    // TCP links get the closed-connection sentence and serial links get the vanished-port
    // sentence.
    return text + QLatin1Char('\n') + (tcp ? kConnectionClosed : kPortGone);
}

}  // namespace

QString DriveLink::lastFailureText() const {
    const ModbusResult result = m_gateway.lastResult();
    // zmeNone covers both a success and a cancel, so neither yields a text.
    if (result == zmeNone)
        return QString();
    const QString text = driveErrorText(result, modbusErrorText(result));
    // The gateway's own record decides whether the lost-link sentence is appended, using the
    // medium of the master's current settings.
    return m_gateway.lastLinkGone() ? withLinkGone(text, m_gateway.master().settings().isTcpMedium()) : text;
}

void DriveLink::modbusError(ModbusResult error, const QString &description, bool allowIgnore,
                            ModbusErrorAction &action) {
    QString text = driveErrorText(error, description);
    const ModbusMaster &master = m_gateway.master();
    if (master.linkLost()) {
        const bool tcp = master.settings().isTcpMedium();
        // After a failed reopen the whole text is replaced, since the original error no longer
        // matters; otherwise the lost-link sentence is appended to it.
        text = master.reopenFailed() ? (tcp ? kConnectionNotReopened : kPortNotReopened) : withLinkGone(text, tcp);
        // Whatever the user answers, the link is gone now: nothing may go on saying ONLINE
        // while the dialog says otherwise. A Retry that makes it anew brings the program back.
        showLinkGone();
    }
    auto &errors = commStateData();
    // Both answers are cleared before asking, so a leftover answer from an earlier dialog cannot
    // decide this one.
    errors.errIgnore = false;
    errors.errRetry = false;
    // Automatic ignoring applies only where the caller allows ignoring. Otherwise the dialog is
    // still shown, and no Ignore is offered there.
    if (allowIgnore && programState().autoIgnoreCommErrors) {
        action = meaIgnore;
        return;
    }
    commErrorPrompt().showError(text, allowIgnore);
    // Ignore wins over Retry if the prompt set both, and neither set means Abort.
    if (errors.errIgnore)
        action = meaIgnore;
    else if (errors.errRetry)
        action = meaRetry;
    else
        action = meaAbort;
}

}  // namespace kln2
