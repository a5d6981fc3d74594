/*
 * Runs the communication setup dialog, a serial tab and an Ethernet tab whose controls are loaded
 * from and saved to the SETUP section through Regist and turned into TZanModbus_Settings for the
 * dialog's own m_gateway. Each non-spontaneous show reloads the stored values; Accept checks the
 * address, reopens the link and only then saves, while Cancel reloads the stored values and brings
 * back the online state the dialog was shown with. The constructed instance is published in
 * g_serialSetup, so other code reaches it through SerialSetup() and sends register reads and
 * writes through its gateway wrappers, whose errors ModbusError turns into prompts or automatic
 * actions.
 */
#include "comm/serialsetup.h"

#include "comm/commerrorprompt.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "drivemodel/programstate.h"
#include "foundation/integertext.h"
#include "foundation/zanshared.h"
#include "widgets/zanuihelper.h"
#include "platform/fatal.h"
#include "widgets/ledbar.h"
#include "platform/promptservice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// Set by the constructor and cleared by the destructor only if it still points at that instance,
// so SerialSetup() and HasSerialSetup() track the live dialog.
TSerialSetup *g_serialSetup = nullptr;

// Every setting of this file is read and written under this one section.
const QString kSection = QStringLiteral("SETUP");

// The stored communication settings. The four delays are kept in units of 10 ms.
const TKeyValueSettings_Boolean kEchoBack{false, QStringLiteral("ECHOBACK")};
// The Boolean settings take the default first, then the key.
const TKeyValueSettings_Boolean kRts{true, QStringLiteral("RTS")};
// The integer settings take the default, lowest and highest allowed value, then the key; for
// example ADDRESS defaults to 1 within 1 to 254, the same range applyAddressAndReopen enforces.
const TKeyValueSettings_Integer kAddress{1, 1, 254, QStringLiteral("ADDRESS")};
// The index of the current tab: 0 is the serial page and 1 the Ethernet page, as Load_Baud and
// Save_Baud pass it straight to Pages.
const TKeyValueSettings_Integer kMedium{0, 0, 1, QStringLiteral("MEDIUM")};
// An index into BaudR's four rates, 0 for 4800 up to 3 for 38400.
const TKeyValueSettings_Integer kBaudRate{1, 0, 3, QStringLiteral("BAUDRATE")};
// The tag of the checked serial radio, as returned by GetInterfaceIdentifier.
const TKeyValueSettings_Integer kType{1, 1, 13, QStringLiteral("TYPE")};
// An index into Parity's items, in the order No, Odd, Even.
const TKeyValueSettings_Integer kParity{0, 0, 2, QStringLiteral("PARITY")};
// A position in the sorted device list; Save_Baud writes it only while it fits this 0 to 15 range.
const TKeyValueSettings_Integer kPort{0, 0, 15, QStringLiteral("PORT")};
// In 10 ms units, so the allowed 10 to 10000 becomes 100 ms to 100 s in BuildModbusSettings.
const TKeyValueSettings_Integer kTransmissionDelay{10, 10, 10000, QStringLiteral("TRANSMISSION_DELAY2A")};
// Also in 10 ms units: the default 50 gives a 500 ms response timeout.
const TKeyValueSettings_Integer kResponseDelay{50, 10, 10000, QStringLiteral("RESPONSE_DELAY2A")};
// An index into StopBits, 0 for one stop bit and 1 for two.
const TKeyValueSettings_Integer kStopBits{0, 0, 1, QStringLiteral("STOPBITS")};
// The tag of the checked Ethernet radio, 4 or 14 as set in buildControls.
const TKeyValueSettings_Integer kTcpInterface{4, 4, 14, QStringLiteral("ModbusTcp_Interface")};
// An index into cboModbTcp_Medm; BuildModbusSettings maps 1 to zmmTcpIp and anything else to
// zmmModbusTcp.
const TKeyValueSettings_Integer kTcpMedium{0, 0, 1, QStringLiteral("ModbusTcp_Medium")};
// The TCP port number itself, not an index.
const TKeyValueSettings_Integer kTcpPort{502, 0, 65535, QStringLiteral("ModbusTcp_Port")};
// Request delay in 10 ms units, like the serial transmit delay.
const TKeyValueSettings_Integer kTcpRequestDelay{10, 10, 10000, QStringLiteral("ModbusTcp_RequestDelay2A")};
// Response timeout in 10 ms units: the default 100 becomes 1000 ms.
const TKeyValueSettings_Integer kTcpResponseTimeout{100, 10, 10000, QStringLiteral("ModbusTcp_ResponseTimeout2A")};
// A starter is never on this machine; the loopback address only fills an empty entry harmlessly.
const TKeyValueSettings_String kTcpHost{QStringLiteral("127.0.0.1"), QStringLiteral("ModbusTcp_Host")};
// The serial device as a path; "PORT" keeps the list position that older settings stored.
const TKeyValueSettings_String kPortName{QString(), QStringLiteral("PORT_NAME")};
// Shown when the system lists no serial device and nothing was stored.
const QString kFallbackPortName = QStringLiteral("/dev/ttyUSB0");

// Dynamic property on each connection radio holding its interface identifier.
const char *const kTagProperty = "Tag";

// Numbers in the edits are written without grouping, as they are stored.
constexpr quint8 kInvariantText = 1;

// A null radio reads as tag 0, the value GetInterfaceIdentifier skips.
int tagOf(const QRadioButton *radio) { return radio ? radio->property(kTagProperty).toInt() : 0; }

// Checks the first radio whose tag matches; with no match the previous choice stays checked.
void selectRadioWithTag(const QList<QRadioButton *> &radios, int tag) {
    for (QRadioButton *radio : radios)
        if (tagOf(radio) == tag) {
            // Radios in one group box are auto-exclusive, so checking one unchecks the others.
            radio->setChecked(true);
            return;
        }
}

// Builds a radio caption from the interface identifier; tag 14 on the Ethernet page gives
// "Multi-Drop (Ethernet Network)", tag 4 gives "Direct IP (Ethernet Single KLN2)".
QString radioCaption(int tag, bool ethernetPage) {
    QString interfaceText, connectionText;
    TSerialSetup::GetInterfaceDescription(tag, interfaceText, connectionText);
    // An identifier without a description gives an empty caption, which buildControls uses to hide
    // the radio.
    if (interfaceText.isEmpty())
        return QString();
    // Only identifiers above 10 get a connection text, so those are the multi-drop choices.
    const bool network = !connectionText.isEmpty();
    QString caption = network ? QStringLiteral("Multi-Drop")
                              : (ethernetPage ? QStringLiteral("Direct IP") : QStringLiteral("Direct Link"));
    caption += QStringLiteral(" (") + interfaceText;
    caption += network ? QStringLiteral(" ") + connectionText : QStringLiteral(" Single ") + QStringLiteral("KLN2");
    caption += QStringLiteral(")");
    return caption;
}

// Shared look of the numeric edits; the character filter and range checks are attached in
// buildControls.
QLineEdit *numberEdit(QWidget *parent, int maxLength) {
    auto *edit = new QLineEdit(parent);
    // Five digits hold the largest stored values, 10000 and 65535.
    edit->setMaxLength(maxLength);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(90);
    return edit;
}

// The key filter of the numeric edits: of the typed characters only the allowed ones get
// through; keys that type nothing (Backspace, Return, Tab, arrows, shortcuts) pass.
bool dropsKey(const QKeyEvent *key, const QString &allowed) {
    // Modifier combinations are never dropped, so shortcuts keep working in the edits.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // One printable character outside the allowed set drops the whole key event, even if it
    // carries several characters.
    for (QChar c : key->text())
        if (c.isPrint() && !allowed.contains(c))
            return true;
    return false;
}

}  // namespace

// Ends the program instead of returning a dangling reference when the dialog has not been built.
TSerialSetup &SerialSetup() {
    if (!g_serialSetup)
        fatalProgramError(QStringLiteral("The communication setup window does not exist."));
    return *g_serialSetup;
}

// Lets callers check for the dialog without triggering the fatal error of SerialSetup().
bool HasSerialSetup() { return g_serialSetup != nullptr; }

// The settings store is parented to the dialog and aimed at the communication path before any
// load.
TSerialSetup::TSerialSetup(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Communication Setup"));
    setObjectName(QStringLiteral("SerialSetup"));
    Regist = new TReg(this);
    Regist->setPath(kRegComPath);
    buildControls();
    // Gateway errors during any request are handed to ModbusError, which fills in the action the
    // gateway takes next.
    m_gateway.setErrorHandler([this](TZanModbus_CheckResponseError error, const QString &description,
                                     bool allowIgnore, TZanModbus_ErrorEventAction &action) {
        ModbusError(error, description, allowIgnore, action);
    });
    // Published last, so SerialSetup() never returns a dialog whose controls are not yet built.
    g_serialSetup = this;
}

// The link is closed before the dialog's members are torn down.
TSerialSetup::~TSerialSetup() {
    m_gateway.Close();
    // A newer instance may have replaced the pointer; only the instance it names clears it.
    if (g_serialSetup == this)
        g_serialSetup = nullptr;
}

// Builds both tabs, the shared address and test row, and the buttons, then wires the input
// filters; controls stay at defaults until Load_Baud runs on show.
void TSerialSetup::buildControls() {
    Pages = new QTabWidget(this);
    SerialPage = new QWidget;
    EthernetPage = new QWidget;
    Pages->addTab(SerialPage, QStringLiteral("Serial"));
    Pages->addTab(EthernetPage, QStringLiteral("Ethernet"));

    // Serial page
    auto *serialType = new QGroupBox(QStringLiteral("Connection Type"), SerialPage);
    Rs232L = new QRadioButton(serialType);
    Rs485L = new QRadioButton(serialType);
    Rs422L = new QRadioButton(serialType);
    // Tags are interface identifiers decoded by GetInterfaceDescription: 3 gives an RS485 single
    // link, 13 an RS485 network, and 0 has no description.
    Rs232L->setProperty(kTagProperty, 3);
    Rs485L->setProperty(kTagProperty, 13);
    Rs422L->setProperty(kTagProperty, 0);
    auto *serialTypeLayout = new QVBoxLayout(serialType);
    serialTypeLayout->addWidget(Rs232L);
    serialTypeLayout->addWidget(Rs485L);
    serialTypeLayout->addWidget(Rs422L);
    // A starting choice so a radio is checked before any stored tag is applied.
    Rs232L->setChecked(true);

    auto *portGroup = new QGroupBox(QStringLiteral("Port Settings"), SerialPage);
    ComPort = new QComboBox(portGroup);
    // Editable so a device path missing from the system list can still be typed.
    ComPort->setEditable(true);
    // Typed paths are not added as items, so the list shows only devices the system reports.
    ComPort->setInsertPolicy(QComboBox::NoInsert);
    ComPort->setMinimumContentsLength(16);
    ComPort->setToolTip(QStringLiteral("Serial device; choose one of the system's ports or type its path"));
    BaudR = new QComboBox(portGroup);
    // The item order must match the stored BAUDRATE index, and the texts are parsed by
    // SetSerialBaudFromText.
    BaudR->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")});
    Parity = new QComboBox(portGroup);
    // Order follows the stored PARITY index; the text is what SetSerialParityFromText receives.
    Parity->addItems({QStringLiteral("No Parity"), QStringLiteral("Odd Parity"), QStringLiteral("Even Parity")});
    StopBits = new QComboBox(portGroup);
    StopBits->addItems({QStringLiteral("1 Stop Bit"), QStringLiteral("2 Stop Bits")});
    EchoB = new QCheckBox(QStringLiteral("Echo Back Suppression"), portGroup);
    Usb = new QCheckBox(QStringLiteral("RTS Control"), portGroup);
    auto *portForm = new QFormLayout(portGroup);
    portForm->addRow(QStringLiteral("Port:"), ComPort);
    portForm->addRow(QStringLiteral("Baud Rate:"), BaudR);
    portForm->addRow(QStringLiteral("Parity:"), Parity);
    portForm->addRow(QStringLiteral("Stop Bits:"), StopBits);
    portForm->addRow(EchoB);
    portForm->addRow(Usb);

    auto *serialTiming = new QGroupBox(QStringLiteral("Timing"), SerialPage);
    Transmit_Delay = numberEdit(serialTiming, 5);
    Response = numberEdit(serialTiming, 5);
    auto *serialTimingLayout = new QGridLayout(serialTiming);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("Transmit Delay:"), serialTiming), 0, 0);
    serialTimingLayout->addWidget(Transmit_Delay, 0, 1);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), serialTiming), 0, 2);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("Response Time:"), serialTiming), 1, 0);
    serialTimingLayout->addWidget(Response, 1, 1);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), serialTiming), 1, 2);
    serialTimingLayout->setColumnStretch(3, 1);

    auto *serialLayout = new QGridLayout(SerialPage);
    serialLayout->addWidget(serialType, 0, 0);
    serialLayout->addWidget(serialTiming, 1, 0);
    serialLayout->addWidget(portGroup, 0, 1, 2, 1);
    serialLayout->setRowStretch(2, 1);

    // Ethernet page
    auto *ipType = new QGroupBox(QStringLiteral("Connection Type"), EthernetPage);
    optModbTcp = new QRadioButton(ipType);
    optModbTcp_Mult = new QRadioButton(ipType);
    // Identifiers 4 and 14 both decode to Ethernet; 14, being above 10, is the network variant.
    optModbTcp->setProperty(kTagProperty, 4);
    optModbTcp_Mult->setProperty(kTagProperty, 14);
    auto *ipTypeLayout = new QVBoxLayout(ipType);
    ipTypeLayout->addWidget(optModbTcp);
    ipTypeLayout->addWidget(optModbTcp_Mult);
    optModbTcp->setChecked(true);

    auto *ipGroup = new QGroupBox(QStringLiteral("Network Settings"), EthernetPage);
    cboModbTcp_Medm = new QComboBox(ipGroup);
    // Index 1 selects zmmTcpIp in BuildModbusSettings, index 0 zmmModbusTcp.
    cboModbTcp_Medm->addItems({QStringLiteral("Modbus TCP"), QStringLiteral("Modbus over TCP")});
    IpAddr = new QLineEdit(ipGroup);
    IpAddr->setMaxLength(20);
    FixedPort502 = numberEdit(ipGroup, 5);
    auto *ipForm = new QFormLayout(ipGroup);
    ipForm->addRow(QStringLiteral("Protocol:"), cboModbTcp_Medm);
    ipForm->addRow(QStringLiteral("IP Address:"), IpAddr);
    ipForm->addRow(QStringLiteral("Port:"), FixedPort502);

    auto *ipTiming = new QGroupBox(QStringLiteral("Timing"), EthernetPage);
    Transmit_Delay_Ip = numberEdit(ipTiming, 5);
    Response_Delay_Ip = numberEdit(ipTiming, 5);
    auto *ipTimingLayout = new QGridLayout(ipTiming);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("Transmit Delay:"), ipTiming), 0, 0);
    ipTimingLayout->addWidget(Transmit_Delay_Ip, 0, 1);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), ipTiming), 0, 2);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("Response Time:"), ipTiming), 1, 0);
    ipTimingLayout->addWidget(Response_Delay_Ip, 1, 1);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), ipTiming), 1, 2);
    ipTimingLayout->setColumnStretch(3, 1);

    auto *ethernetLayout = new QGridLayout(EthernetPage);
    ethernetLayout->addWidget(ipType, 0, 0);
    ethernetLayout->addWidget(ipTiming, 1, 0);
    ethernetLayout->addWidget(ipGroup, 0, 1, 2, 1);
    ethernetLayout->setRowStretch(2, 1);

    // Captions come from the tags, so a radio whose tag has no description, such as tag 0, gets no
    // text and is hidden.
    for (QRadioButton *radio : serialRadios()) {
        const QString caption = radioCaption(tagOf(radio), false);
        radio->setText(caption);
        radio->setVisible(!caption.isEmpty());
    }
    // The Ethernet captions use "Direct IP" rather than "Direct Link" for the single connection.
    for (QRadioButton *radio : ethernetRadios()) {
        const QString caption = radioCaption(tagOf(radio), true);
        radio->setText(caption);
        radio->setVisible(!caption.isEmpty());
    }

    // Node address and the communication test
    auto *nodeGroup = new QGroupBox(QStringLiteral("KLN2 Address and Communication Test"), this);
    Address = numberEdit(nodeGroup, 3);
    Address->setMaximumWidth(60);
    PBar1 = new LedBar(nodeGroup);
    // The test moves the bar in steps of 10 up to 100, one step per successful read.
    PBar1->setSegmentCount(20);
    Perc = new QLabel(QStringLiteral("0 %"), nodeGroup);
    // Wide enough for the longest text, "100 %", so the row does not shift during the test.
    Perc->setMinimumWidth(Perc->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    Perc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TestCom = new QPushButton(QStringLiteral("&Test"), nodeGroup);
    auto *nodeLayout = new QHBoxLayout(nodeGroup);
    nodeLayout->addWidget(new QLabel(QStringLiteral("Address:"), nodeGroup));
    nodeLayout->addWidget(Address);
    nodeLayout->addSpacing(16);
    nodeLayout->addWidget(PBar1, 1);
    nodeLayout->addWidget(Perc);
    nodeLayout->addWidget(TestCom);

    OkBtn = new QPushButton(QStringLiteral("&Accept - Open Comm."), this);
    Cancel = new QPushButton(QStringLiteral("&Cancel - Close Comm."), this);
    Help = new QPushButton(QStringLiteral("&Help"), this);
    OkBtn->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Help);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addWidget(nodeGroup);
    layout->addLayout(buttons);

    // Both buttons also check m_testRunning, so they do nothing while a test runs.
    connect(OkBtn, &QPushButton::clicked, this, &TSerialSetup::OkBtnClick);
    connect(Cancel, &QPushButton::clicked, this, &TSerialSetup::CancelClick);
    connect(Help, &QPushButton::clicked, this, &TSerialSetup::HelpClick);
    connect(TestCom, &QPushButton::clicked, this, &TSerialSetup::TestComClick);

    // Every numeric edit gets the digit-only key filter and is brought into its setting's range
    // when editing ends.
    for (QLineEdit *edit : {Address, Transmit_Delay, Response, Transmit_Delay_Ip, Response_Delay_Ip, FixedPort502}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { normalizeIntEditOf(edit); });
    }
    // The address edit also accepts dots; when editing ends it is normalized with the stored
    // host's default.
    IpAddr->installEventFilter(this);
    connect(IpAddr, &QLineEdit::editingFinished, this, [this] { NormalizeIpEdit(IpAddr, kTcpHost.DefaultValue); });

    // Two stop bits go only without parity, and a parity only with one stop bit.
    connect(StopBits, &QComboBox::activated, this, [this](int index) {
        // Connected to activated, which fires only on user choices, so Load_Baud setting both
        // indexes does not trigger these corrections.
        if (index == 1)
            Parity->setCurrentIndex(0);
    });
    // Choosing odd or even parity sets one stop bit; choosing no parity leaves the stop bits
    // alone.
    connect(Parity, &QComboBox::activated, this, [this](int index) {
        if (index != 0)
            StopBits->setCurrentIndex(0);
    });
    // Fills the device list at build time with the fallback path shown until settings are loaded.
    fillSerialDevices(kFallbackPortName);
}

// The order here is the order GetInterfaceIdentifier checks in.
QList<QRadioButton *> TSerialSetup::serialRadios() const { return {Rs232L, Rs485L, Rs422L}; }

QList<QRadioButton *> TSerialSetup::ethernetRadios() const { return {optModbTcp, optModbTcp_Mult}; }

// The active page is the current tab, so switching tabs changes which radios decide the interface.
QList<QRadioButton *> TSerialSetup::activePageRadios() const {
    return IsModbusTcp() ? ethernetRadios() : serialRadios();
}

// Lists the system's serial devices sorted by path, so stored positions refer to this order.
void TSerialSetup::fillSerialDevices(const QString &keepText) {
    QStringList paths;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    paths.sort();
    // Clearing the list drops the edit text, so the wanted text is set again after the items are
    // added.
    ComPort->clear();
    ComPort->addItems(paths);
    ComPort->setEditText(keepText);
}

// --- queries ---------------------------------------------------------------------------------

bool TSerialSetup::IsModbusTcp() const { return Pages->currentWidget() == EthernetPage; }

// Identifiers above 10 are network versions of identifier minus 10; for example 13 gives "RS485"
// with "Network", 4 gives "Ethernet" with no connection text, and 0 or 5 give empty texts.
void TSerialSetup::GetInterfaceDescription(int InterfaceIdentifier, QString &InterfaceText,
                                           QString &ConnectionTypeText) {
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

// Returns the tag of the first checked radio with a nonzero tag, or 0 when none is checked or only
// the tag 0 radio is.
int TSerialSetup::GetInterfaceIdentifier(const QList<QRadioButton *> &Controls) {
    for (const QRadioButton *radio : Controls)
        if (radio && radio->isChecked() && tagOf(radio) != 0)
            return tagOf(radio);
    return 0;
}

// Describes the choice on the current tab only.
void TSerialSetup::GetInterfaceDescription(QString &InterfaceText, QString &ConnectionTypeText) const {
    GetInterfaceDescription(GetInterfaceIdentifier(activePageRadios()), InterfaceText, ConnectionTypeText);
}

// Reports false while offline whatever radio is checked, so multi-drop behaviour applies only to
// an open link.
bool TSerialSetup::IsMultiDrop() const {
    if (!State().CommOnline)
        return false;
    QString interfaceText, connectionText;
    GetInterfaceDescription(interfaceText, connectionText);
    return connectionText == QStringLiteral("Network");
}

// Asks the gateway, not the stored PortOpen flag.
bool TSerialSetup::IsConnected() const { return m_gateway.IsConnected(); }

// The match ignores case, so "rs485" finds "RS485".
bool TSerialSetup::InterfaceTextContains(const QString &Text) const {
    QString interfaceText, connectionText;
    GetInterfaceDescription(interfaceText, connectionText);
    return interfaceText.contains(Text, Qt::CaseInsensitive);
}

// --- settings --------------------------------------------------------------------------------

bool TSerialSetup::Load_Baud() {
    EchoB->setChecked(Regist->ReadBoolean(kSection, kEchoBack));
    Usb->setChecked(Regist->ReadBoolean(kSection, kRts));
    // The address goes into the program state, not the edit; FormShow copies it to the edit
    // afterwards.
    State().DeviceAddress = quint16(Regist->ReadInteger(kSection, kAddress));
    // Chooses the serial or Ethernet tab, which decides what BuildModbusSettings reads.
    Pages->setCurrentIndex(Regist->ReadInteger(kSection, kMedium));
    BaudR->setCurrentIndex(Regist->ReadInteger(kSection, kBaudRate));
    selectRadioWithTag(serialRadios(), Regist->ReadInteger(kSection, kType));
    Parity->setCurrentIndex(Regist->ReadInteger(kSection, kParity));

    // A stored path wins; settings from before paths give the device at the stored position.
    QString portName = Regist->ReadString(kSection, kPortName).trimmed();
    // The list is refilled with empty text so positions and matches use the current devices.
    fillSerialDevices(QString());
    // With no stored path, the stored position picks an entry: position 2 with three devices gives
    // the third, position 5 with three gives the first, and no devices gives the fallback path.
    if (portName.isEmpty()) {
        const int position = Regist->ReadInteger(kSection, kPort);
        portName = position < ComPort->count() ? ComPort->itemText(position)
                                               : (ComPort->count() > 0 ? ComPort->itemText(0) : kFallbackPortName);
    }
    // A listed path becomes the current item so the drop-down marks it.
    const int listed = ComPort->findText(portName);
    if (listed >= 0)
        ComPort->setCurrentIndex(listed);
    // The text is set either way, so an unlisted path stays shown and is used.
    ComPort->setEditText(portName);

    Transmit_Delay->setText(Regist->ReadIntegerAsString(kSection, kTransmissionDelay));
    Response->setText(Regist->ReadIntegerAsString(kSection, kResponseDelay));
    // Stop bits are set after parity without the user-only correction between them, so stored
    // values are applied as they are.
    StopBits->setCurrentIndex(Regist->ReadInteger(kSection, kStopBits));
    selectRadioWithTag(ethernetRadios(), Regist->ReadInteger(kSection, kTcpInterface));
    cboModbTcp_Medm->setCurrentIndex(Regist->ReadInteger(kSection, kTcpMedium));
    FixedPort502->setText(Regist->ReadIntegerAsString(kSection, kTcpPort));
    Transmit_Delay_Ip->setText(Regist->ReadIntegerAsString(kSection, kTcpRequestDelay));
    Response_Delay_Ip->setText(Regist->ReadIntegerAsString(kSection, kTcpResponseTimeout));
    IpAddr->setText(Regist->ReadString(kSection, kTcpHost));
    return true;
}

// Writes every control back under SETUP, including the page that is not in use, so both tabs keep
// their values.
bool TSerialSetup::Save_Baud() {
    Regist->WriteBoolean(kSection, kEchoBack, EchoB->isChecked());
    Regist->WriteBoolean(kSection, kRts, Usb->isChecked());
    // The address comes from the program state, which applyAddressAndReopen has already updated.
    Regist->WriteInteger(kSection, kAddress, State().DeviceAddress);
    Regist->WriteInteger(kSection, kMedium, Pages->currentIndex());
    Regist->WriteInteger(kSection, kBaudRate, BaudR->currentIndex());
    Regist->WriteInteger(kSection, kType, GetInterfaceIdentifier(serialRadios()));
    Regist->WriteInteger(kSection, kParity, Parity->currentIndex());
    // The path is stored trimmed, the same text BuildModbusSettings opens.
    const QString portName = ComPort->currentText().trimmed();
    Regist->WriteString(kSection, kPortName, portName);
    const int listed = ComPort->findText(portName);
    // The position is stored only for a listed path within kPort's 0 to 15 range; otherwise the
    // earlier PORT value stays.
    if (listed >= 0 && listed <= kPort.MaxValue)
        Regist->WriteInteger(kSection, kPort, listed);
    Regist->WriteIntegerAsString(kSection, kTransmissionDelay, Transmit_Delay->text());
    Regist->WriteIntegerAsString(kSection, kResponseDelay, Response->text());
    Regist->WriteInteger(kSection, kStopBits, StopBits->currentIndex());
    Regist->WriteInteger(kSection, kTcpInterface, GetInterfaceIdentifier(ethernetRadios()));
    Regist->WriteInteger(kSection, kTcpMedium, cboModbTcp_Medm->currentIndex());
    Regist->WriteIntegerAsString(kSection, kTcpPort, FixedPort502->text());
    Regist->WriteIntegerAsString(kSection, kTcpRequestDelay, Transmit_Delay_Ip->text());
    Regist->WriteIntegerAsString(kSection, kTcpResponseTimeout, Response_Delay_Ip->text());
    Regist->WriteString(kSection, kTcpHost, IpAddr->text());
    return true;
}

// Builds the gateway settings from the current tab only; the other tab's controls are ignored.
TZanModbus_Settings TSerialSetup::BuildModbusSettings() const {
    TZanModbus_Settings settings;
    // Starts from cleared settings so nothing from the unused medium carries over.
    settings.Clear();
    if (IsModbusTcp()) {
        settings.SetBetweenCommandsFromText(Transmit_Delay_Ip->text());
        settings.TcpHost = IpAddr->text();
        settings.SetTcpPortFromText(FixedPort502->text());
        settings.SetResponseTimeoutFromText(Response_Delay_Ip->text());
        settings.Medium = cboModbTcp_Medm->currentIndex() == 1 ? zmmTcpIp : zmmModbusTcp;
    } else {
        settings.SetBetweenCommandsFromText(Transmit_Delay->text());
        settings.Medium = zmmModbusRtu;
        settings.SetSerialBaudFromText(BaudR->currentText());
        settings.SerialEcho = EchoB->isChecked();
        settings.SetSerialParityFromText(Parity->currentText());
        settings.SerialPortName = ComPort->currentText().trimmed();
        settings.SetSerialStopBitsFromText(StopBits->currentText());
        settings.SetResponseTimeoutFromText(Response->text());
        // The RTS box alone decides between msiRs485 and msiRs232.
        settings.SerialInterface = Usb->isChecked() ? msiRs485 : msiRs232;
    }
    // The stored values count 10 ms each; the master works in milliseconds.
    const quint32 responseUnits = settings.Timeout.Response;
    // Traced: a transmit delay of 10 becomes 100 ms; a response of 50 becomes a 500 ms timeout and
    // a 1000 ms transient-error delay.
    settings.Delay.BetweenCommands *= 10;
    settings.Timeout.Response = responseUnits * 10;
    settings.Delay.TransientError = responseUnits * 20;
    return settings;
}

// --- link control ----------------------------------------------------------------------------

void TSerialSetup::open_communications() {
    // The result of Open sets both the port flag and the online state, and the status display
    // follows them.
    auto &state = State();
    auto &comm = CommStateData();
    comm.PortOpen = false;
    comm.PortOpen = m_gateway.Open(BuildModbusSettings());
    state.CommOnline = comm.PortOpen;
    showLinkState();
    // The warning names the IP address or the serial port, depending on the active tab.
    if (!comm.PortOpen)
        showMessage(PromptKind::Warning,
                    IsModbusTcp()
                        ? QStringLiteral("Unable to open communication with the selected IP address on the selected port.")
                        : QStringLiteral("Unable to open the selected communication port."));
}

// Always leaves the program offline and clears NetworkScanned, even if the link was already
// closed.
void TSerialSetup::Close_Communications() {
    auto &state = State();
    state.NetworkScanned = false;
    m_gateway.Close();
    CommStateData().PortOpen = false;
    state.CommOnline = false;
    showLinkState();
}

void TSerialSetup::showLinkState() {
    if (State().CommOnline)
        commHost().ShowLinkState(QStringLiteral("&ONLINE"), QStringLiteral("Click here to go Offline!"), 50);
    else
        commHost().ShowLinkState(QStringLiteral("&OFFLINE"), QStringLiteral("Click here to go Online!"), 49);
    // The status bar is refreshed after the link button so both show the new state.
    commHost().UpdateStatusBar();
}

// --- gateway ---------------------------------------------------------------------------------

bool TSerialSetup::ReadHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value,
                                       TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored) {
    // These wrappers pass straight to m_gateway; errors met during them come back through
    // ModbusError.
    return m_gateway.ReadHoldingRegister(DeviceAddress, FirstRegister, Value, Options, CancelFlag, ErrorWasIgnored);
}

bool TSerialSetup::ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                                        TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored,
                                        QList<bool> *FailedElements) {
    return m_gateway.ReadHoldingRegisters(DeviceAddress, FirstRegister, Values, Options, CancelFlag, ErrorWasIgnored,
                                          FailedElements);
}

bool TSerialSetup::WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                          TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored,
                                          QList<bool> *FailedElements) {
    return m_gateway.WriteMultipleRegisters(DeviceAddress, FirstRegister, Values, Options, CancelFlag, ErrorWasIgnored,
                                            FailedElements);
}

bool TSerialSetup::WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                       TZanModbus_Options Options, const bool *CancelFlag, bool *ErrorWasIgnored) {
    return m_gateway.WriteSingleRegister(DeviceAddress, RegisterAddress, Value, Options, CancelFlag, ErrorWasIgnored);
}

TZanModbus_CheckResponseError TSerialSetup::HandleRequest(quint8 DeviceAddress, quint8 FunctionCode,
                                                          const QByteArray &Request, int DataLength, QByteArray &Data,
                                                          TZanModbus_Options Options, const bool *CancelFlag) {
    return m_gateway.HandleRequest(DeviceAddress, FunctionCode, Request, DataLength, Data, Options, CancelFlag);
}

// Chooses the gateway's next action for an error, replacing the description with a device-specific
// text for four known errors.
void TSerialSetup::ModbusError(TZanModbus_CheckResponseError Error, const QString &Description, bool AllowIgnore,
                               TZanModbus_ErrorEventAction &Action) {
    QString text = Description;
    switch (Error) {
    case zmeRtu_SlaveAddress_Fatal: text = QStringLiteral("Incorrect KLN2 address in response."); break;
    case zmeSlaveDeviceFailure_Fatal: text = QStringLiteral("KLN2 failure."); break;
    case zmeGatewayTargetDeviceFailedToRespond_Transient: text = QStringLiteral("KLN2 failed to respond."); break;
    case zmeSlaveDeviceBusy_Transient: text = QStringLiteral("KLN2 busy."); break;
    default: break;
    }
    auto &errors = CommStateData();
    // Both flags are cleared before the prompt so only a choice made in this prompt counts.
    errors.ErrIgnore = false;
    errors.ErrRetry = false;
    // Automatic ignoring applies only when the gateway allows ignoring; otherwise the user is
    // asked.
    if (AllowIgnore && State().AutoIgnoreCommErrors) {
        Action = meaIgnore;
        return;
    }
    commErrorPrompt().ShowError(text, AllowIgnore);
    // Ignore takes precedence over Retry; with neither flag set the request is aborted.
    if (errors.ErrIgnore)
        Action = meaIgnore;
    else if (errors.ErrRetry)
        Action = meaRetry;
    else
        Action = meaAbort;
}

// --- dialog events ---------------------------------------------------------------------------

void TSerialSetup::FormShow() {
    // The store is pointed at the communication path again before loading.
    Regist->setPath(kRegComPath);
    Load_Baud();
    // The edit shows the address in force, which also clears its modified flag.
    Address->setText(QString::number(State().DeviceAddress));
    PBar1->setPosition(0);
    Perc->setText(QStringLiteral("0 %"));
    // Records whether the link was up so Cancel can restore that state.
    CommStateData().WasOnline = State().CommOnline;
}

// Spontaneous shows, such as a restore from minimized, neither reload the settings nor change the
// busy count.
void TSerialSetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // m_counted keeps TransferBusyCount raised exactly once while the dialog is visible; hideEvent
    // lowers it.
    if (!m_counted) {
        ++State().TransferBusyCount;
        m_counted = true;
    }
    FormShow();
}

// Lowers the count only if this dialog raised it, so repeated hides cannot unbalance it.
void TSerialSetup::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous() && m_counted) {
        --State().TransferBusyCount;
        m_counted = false;
    }
}

// setText clears the modified flag, so after this refresh later activations keep refreshing until
// the user types.
bool TSerialSetup::event(QEvent *event) {
    // Coming back to the window shows the address in force, unless the user has typed one.
    if (event->type() == QEvent::WindowActivate && !Address->isModified())
        Address->setText(QString::number(State().DeviceAddress));
    return QDialog::event(event);
}

// Returning true swallows the key, so a dropped character never reaches the edit.
bool TSerialSetup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only the IP edit allows dots; all others accept digits only.
        const QString allowed = watched == IpAddr ? QStringLiteral("0123456789.") : QStringLiteral("0123456789");
        if (dropsKey(key, allowed))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Each edit is bounded by the default and limits of the setting it is stored under; an unknown
// edit is left alone.
void TSerialSetup::normalizeIntEditOf(QLineEdit *edit) {
    if (edit == Address)
        NormalizeIntEdit(Address, kAddress.DefaultValue, kAddress.MinValue, kAddress.MaxValue, kInvariantText);
    else if (edit == Transmit_Delay)
        NormalizeIntEdit(edit, kTransmissionDelay.DefaultValue, kTransmissionDelay.MinValue, kTransmissionDelay.MaxValue, kInvariantText);
    else if (edit == Response)
        NormalizeIntEdit(edit, kResponseDelay.DefaultValue, kResponseDelay.MinValue, kResponseDelay.MaxValue, kInvariantText);
    else if (edit == Transmit_Delay_Ip)
        NormalizeIntEdit(edit, kTcpRequestDelay.DefaultValue, kTcpRequestDelay.MinValue, kTcpRequestDelay.MaxValue, kInvariantText);
    else if (edit == Response_Delay_Ip)
        NormalizeIntEdit(edit, kTcpResponseTimeout.DefaultValue, kTcpResponseTimeout.MinValue,
                         kTcpResponseTimeout.MaxValue, kInvariantText);
    else if (edit == FixedPort502)
        NormalizeIntEdit(edit, kTcpPort.DefaultValue, kTcpPort.MinValue, kTcpPort.MaxValue, kInvariantText);
}

// Returns whether the link is open afterwards; an address outside 1 to 254 brings back the address
// in force and returns true without reopening.
bool TSerialSetup::applyAddressAndReopen() {
    const int typed = parseIntegerText(Address->text()).value_or(-1);
    if (typed < 1 || typed > 254) {
        beep();
        showMessage(PromptKind::Warning, QStringLiteral("Address ranges from 1 - MAX_INVERTER_NETWORK"));
        Address->setText(QString::number(State().DeviceAddress));
        return true;
    }
    State().DeviceAddress = quint16(typed);
    // The link is closed and reopened so the new address and any changed settings take effect.
    Close_Communications();
    // A pause between closing and opening the port.
    DelayMs(250);
    open_communications();
    return CommStateData().PortOpen;
}

// The dialog saves and closes only when the link opened; on failure the warning was shown and the
// dialog stays.
void TSerialSetup::OkBtnClick() {
    if (m_testRunning)
        return;
    if (!applyAddressAndReopen())
        return;
    Save_Baud();
    QDialog::accept();
}

// Discards unsaved edits by reloading the stored settings and address.
void TSerialSetup::CancelClick() {
    if (m_testRunning)
        return;
    Load_Baud();
    Address->setText(QString::number(State().DeviceAddress));
    // A link that was online at show time is reopened with the stored settings; if that fails the
    // dialog stays open.
    if (CommStateData().WasOnline) {
        if (!applyAddressAndReopen())
            return;
    } else if (CommStateData().PortOpen) {
        Close_Communications();
    }
    QDialog::reject();
}

// Routes Escape and the window's close button through CancelClick, so they obey the same rules.
void TSerialSetup::reject() { CancelClick(); }

void TSerialSetup::HelpClick() { commHost().GetHelp(QStringLiteral("Establish_Communication")); }

void TSerialSetup::setTestControlsEnabled(bool enabled) {
    // Pages is disabled too, so the tab and its settings cannot change during a test.
    for (QWidget *control : {static_cast<QWidget *>(Cancel), static_cast<QWidget *>(Help),
                             static_cast<QWidget *>(OkBtn), static_cast<QWidget *>(TestCom),
                             static_cast<QWidget *>(Pages)})
        control->setEnabled(enabled);
}

// Reopens the link with the shown settings and reads the first special register up to ten times,
// moving the bar 10 % per success.
void TSerialSetup::TestComClick() {
    if (m_testRunning)
        return;
    // The flag keeps Accept, Cancel and further Test clicks out while events are processed during
    // the test.
    m_testRunning = true;
    // The test polls the address shown, so it is brought into range first, as leaving the edit would.
    normalizeIntEditOf(Address);
    PBar1->setPosition(0);
    Perc->setText(QStringLiteral("0 %"));
    setTestControlsEnabled(false);
    // Lets the reset bar and disabled buttons paint before the blocking reopen.
    QCoreApplication::processEvents();

    Close_Communications();
    DelayMs(250);
    open_communications();
    if (CommStateData().PortOpen) {
        // Falls back to address 1 if the text cannot be parsed; after normalizing it lies within 1
        // to 254 and fits quint8.
        const int node = parseIntegerText(Address->text()).value_or(1);
        for (int n = 1; n <= 10; ++n) {
            quint16 value = 0;
            // The first failed read stops the test, so failing on the fourth read leaves the bar
            // at 30 %.
            if (!ReadHoldingRegister(quint8(node), State().SpecialRegisters[0], value, {}, nullptr))
                break;
            Perc->setText(QString::number(n * 10) + QStringLiteral(" %"));
            PBar1->setPosition(n * 10);
        }
    }
    // The link is left open after the test; Cancel closes it if it was offline at show time.
    setTestControlsEnabled(true);
    m_testRunning = false;
}

}  // namespace kln2
