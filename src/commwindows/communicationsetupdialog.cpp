/*
 * Builds the communication setup window and moves the drive link's settings between the link and
 * the window's controls. showSettings fills the controls from a DriveLinkSettings.
 * settingsFromControls starts from the link's current settings and overwrites only the fields that
 * have controls. Accept and Test hand the on-screen settings to the link, then close it, wait 250
 * ms and open it again; Accept then saves them. Cancel reloads the stored settings and reopens the
 * link only if it was online. While shown, the window holds one count in the program's
 * transferBusyCount, and communicationSetupDialog() reaches the most recently built instance.
 */
#include "commwindows/communicationsetupdialog.h"

#include "comm/commerrorprompt.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/program.h"
#include "commwindows/busycursor.h"
#include "drivemodel/programstate.h"
#include "foundation/delay.h"
#include "foundation/integertext.h"
#include "platform/fatal.h"
#include "platform/promptservice.h"
#include "widgets/ledbar.h"
#include "widgets/uihelper.h"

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
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// The most recently built window. Its destructor clears this only while it is still the registered
// one.
CommunicationSetupDialog *g_serialSetup = nullptr;

using namespace linkkeys;

// Name of the dynamic property that holds each radio's interface identifier, read through tagOf.
const char *const kTagProperty = "Tag";

// Numbers in the edits are written without grouping, as they are stored.
constexpr quint8 kInvariantText = 1;

// A null radio, or one without the property, gives 0; getInterfaceIdentifier skips 0.
int tagOf(const QRadioButton *radio) { return radio ? radio->property(kTagProperty).toInt() : 0; }

// Checks the first radio whose tag equals the given one. With no match the current selection stays
// as it is.
void selectRadioWithTag(const QList<QRadioButton *> &radios, int tag) {
    for (QRadioButton *radio : radios)
        if (tagOf(radio) == tag) {
            radio->setChecked(true);
            return;
        }
}

// The caption comes from the link's description of the identifier. An empty interface text gives
// an empty caption, which hides the radio, and a non-empty connection text marks a multi-drop
// link. For example, interface text "X" with no connection text on the serial page gives "Direct
// Link (X Single KLN2)".
QString radioCaption(int tag, bool ethernetPage) {
    QString interfaceText, connectionText;
    DriveLink::getInterfaceDescription(tag, interfaceText, connectionText);
    if (interfaceText.isEmpty())
        return QString();
    const bool network = !connectionText.isEmpty();
    QString caption = network ? QStringLiteral("Multi-Drop")
                              : (ethernetPage ? QStringLiteral("Direct IP") : QStringLiteral("Direct Link"));
    caption += QStringLiteral(" (") + interfaceText;
    caption += network ? QStringLiteral(" ") + connectionText : QStringLiteral(" Single ") + QStringLiteral("KLN2");
    caption += QStringLiteral(")");
    return caption;
}

// A right-aligned, narrow edit for a number of at most maxLength characters. The key filter and
// the editingFinished normalizers keep its contents to digits and in range.
QLineEdit *numberEdit(QWidget *parent, int maxLength) {
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(90);
    return edit;
}

// The key filter of the numeric edits: of the typed characters only the allowed ones get
// through; keys that type nothing (Backspace, Return, Tab, arrows, shortcuts) pass.
bool dropsKey(const QKeyEvent *key, const QString &allowed) {
    // Ctrl and Alt combinations pass so shortcuts such as paste still work. Pasted text therefore
    // skips this filter and is dealt with when editing finishes.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    for (QChar c : key->text())
        if (c.isPrint() && !allowed.contains(c))
            return true;
    return false;
}

}  // namespace

// Calls fatalProgramError when no window exists. hasCommunicationSetupDialog lets a caller check
// first.
CommunicationSetupDialog &communicationSetupDialog() {
    if (!g_serialSetup)
        fatalProgramError(QStringLiteral("The communication setup window does not exist."));
    return *g_serialSetup;
}

bool hasCommunicationSetupDialog() { return g_serialSetup != nullptr; }

CommunicationSetupDialog::CommunicationSetupDialog(Program &program, QWidget *parent)
    : QDialog(parent), m_program(program), m_link(program.link()) {
    setWindowTitle(QStringLiteral("Communication Setup"));
    setObjectName(QStringLiteral("SerialSetup"));
    buildControls();
    // Registered only after buildControls, so communicationSetupDialog() never hands out a window
    // whose controls are still missing.
    g_serialSetup = this;
}

CommunicationSetupDialog::~CommunicationSetupDialog() {
    if (g_serialSetup == this)
        g_serialSetup = nullptr;
}

void CommunicationSetupDialog::buildControls() {
    pages = new QTabWidget(this);
    serialPage = new QWidget;
    ethernetPage = new QWidget;
    pages->addTab(serialPage, QStringLiteral("Serial"));
    pages->addTab(ethernetPage, QStringLiteral("Ethernet"));

    // Serial page
    auto *serialType = new QGroupBox(QStringLiteral("Connection Type"), serialPage);
    rs232Radio = new QRadioButton(serialType);
    rs485Radio = new QRadioButton(serialType);
    rs422Radio = new QRadioButton(serialType);
    // Each tag is the interface identifier stored in the settings. It is also what
    // DriveLink::getInterfaceDescription receives to build the radio's caption.
    rs232Radio->setProperty(kTagProperty, 3);
    rs485Radio->setProperty(kTagProperty, 13);
    rs422Radio->setProperty(kTagProperty, 0);
    auto *serialTypeLayout = new QVBoxLayout(serialType);
    serialTypeLayout->addWidget(rs232Radio);
    serialTypeLayout->addWidget(rs485Radio);
    serialTypeLayout->addWidget(rs422Radio);
    rs232Radio->setChecked(true);

    auto *portGroup = new QGroupBox(QStringLiteral("Port Settings"), serialPage);
    comPort = new QComboBox(portGroup);
    // Editable so a device path missing from the list can be typed. NoInsert keeps typed paths out
    // of the list, which fillSerialDevices rebuilds in any case.
    comPort->setEditable(true);
    comPort->setInsertPolicy(QComboBox::NoInsert);
    comPort->setMinimumContentsLength(16);
    comPort->setToolTip(QStringLiteral("Serial device; choose one of the system's ports or type its path"));
    baudRateBox = new QComboBox(portGroup);
    // The baud, parity and stop-bit lists come from DriveLinkSettings, so each combo index is
    // stored directly as the matching settings index.
    baudRateBox->addItems(DriveLinkSettings::baudTexts());
    parity = new QComboBox(portGroup);
    parity->addItems(DriveLinkSettings::parityTexts());
    stopBits = new QComboBox(portGroup);
    stopBits->addItems(DriveLinkSettings::stopBitsTexts());
    echoSuppressionBox = new QCheckBox(QStringLiteral("Echo Back Suppression"), portGroup);
    rtsControlBox = new QCheckBox(QStringLiteral("RTS Control"), portGroup);
    auto *portForm = new QFormLayout(portGroup);
    portForm->addRow(QStringLiteral("Port:"), comPort);
    portForm->addRow(QStringLiteral("Baud Rate:"), baudRateBox);
    portForm->addRow(QStringLiteral("Parity:"), parity);
    portForm->addRow(QStringLiteral("Stop Bits:"), stopBits);
    portForm->addRow(echoSuppressionBox);
    portForm->addRow(rtsControlBox);

    auto *serialTiming = new QGroupBox(QStringLiteral("Timing"), serialPage);
    transmitDelay = numberEdit(serialTiming, 5);
    response = numberEdit(serialTiming, 5);
    auto *serialTimingLayout = new QGridLayout(serialTiming);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("Transmit Delay:"), serialTiming), 0, 0);
    serialTimingLayout->addWidget(transmitDelay, 0, 1);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), serialTiming), 0, 2);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("Response Time:"), serialTiming), 1, 0);
    serialTimingLayout->addWidget(response, 1, 1);
    serialTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), serialTiming), 1, 2);
    serialTimingLayout->setColumnStretch(3, 1);

    auto *serialLayout = new QGridLayout(serialPage);
    serialLayout->addWidget(serialType, 0, 0);
    serialLayout->addWidget(serialTiming, 1, 0);
    serialLayout->addWidget(portGroup, 0, 1, 2, 1);
    serialLayout->setRowStretch(2, 1);

    // Ethernet page
    auto *ipType = new QGroupBox(QStringLiteral("Connection Type"), ethernetPage);
    modbusTcpRadio = new QRadioButton(ipType);
    modbusTcpMultiDropRadio = new QRadioButton(ipType);
    // The TCP radios carry interface identifiers in the same way as the serial ones and are stored
    // as tcpInterface.
    modbusTcpRadio->setProperty(kTagProperty, 4);
    modbusTcpMultiDropRadio->setProperty(kTagProperty, 14);
    auto *ipTypeLayout = new QVBoxLayout(ipType);
    ipTypeLayout->addWidget(modbusTcpRadio);
    ipTypeLayout->addWidget(modbusTcpMultiDropRadio);
    modbusTcpRadio->setChecked(true);

    auto *ipGroup = new QGroupBox(QStringLiteral("Network Settings"), ethernetPage);
    tcpMediumBox = new QComboBox(ipGroup);
    tcpMediumBox->addItems(DriveLinkSettings::tcpMediumTexts());
    ipAddressEdit = new QLineEdit(ipGroup);
    ipAddressEdit->setMaxLength(20);
    portEdit = numberEdit(ipGroup, 5);
    auto *ipForm = new QFormLayout(ipGroup);
    ipForm->addRow(QStringLiteral("Protocol:"), tcpMediumBox);
    ipForm->addRow(QStringLiteral("IP Address:"), ipAddressEdit);
    ipForm->addRow(QStringLiteral("Port:"), portEdit);

    auto *ipTiming = new QGroupBox(QStringLiteral("Timing"), ethernetPage);
    transmitDelayIp = numberEdit(ipTiming, 5);
    responseDelayIp = numberEdit(ipTiming, 5);
    auto *ipTimingLayout = new QGridLayout(ipTiming);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("Transmit Delay:"), ipTiming), 0, 0);
    ipTimingLayout->addWidget(transmitDelayIp, 0, 1);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), ipTiming), 0, 2);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("Response Time:"), ipTiming), 1, 0);
    ipTimingLayout->addWidget(responseDelayIp, 1, 1);
    ipTimingLayout->addWidget(new QLabel(QStringLiteral("ms."), ipTiming), 1, 2);
    ipTimingLayout->setColumnStretch(3, 1);

    auto *ethernetLayout = new QGridLayout(ethernetPage);
    ethernetLayout->addWidget(ipType, 0, 0);
    ethernetLayout->addWidget(ipTiming, 1, 0);
    ethernetLayout->addWidget(ipGroup, 0, 1, 2, 1);
    ethernetLayout->setRowStretch(2, 1);

    for (QRadioButton *radio : serialRadios()) {
        const QString caption = radioCaption(tagOf(radio), false);
        radio->setText(caption);
        // A radio whose identifier has no description stays hidden, so only the interfaces the
        // link knows are offered.
        radio->setVisible(!caption.isEmpty());
    }
    for (QRadioButton *radio : ethernetRadios()) {
        const QString caption = radioCaption(tagOf(radio), true);
        radio->setText(caption);
        radio->setVisible(!caption.isEmpty());
    }

    // Node address and the communication test
    auto *nodeGroup = new QGroupBox(QStringLiteral("KLN2 Address and Communication Test"), this);
    address = numberEdit(nodeGroup, 3);
    address->setMaximumWidth(60);
    testProgressBar = new LedBar(nodeGroup);
    testProgressBar->setSegmentCount(20);
    testPercentLabel = new QLabel(QStringLiteral("0 %"), nodeGroup);
    testPercentLabel->setMinimumWidth(testPercentLabel->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
    testPercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    testButton = new QPushButton(QStringLiteral("&Test"), nodeGroup);
    auto *nodeLayout = new QHBoxLayout(nodeGroup);
    nodeLayout->addWidget(new QLabel(QStringLiteral("Address:"), nodeGroup));
    nodeLayout->addWidget(address);
    nodeLayout->addSpacing(16);
    nodeLayout->addWidget(testProgressBar, 1);
    nodeLayout->addWidget(testPercentLabel);
    nodeLayout->addWidget(testButton);

    okButton = new QPushButton(QStringLiteral("&Accept - Open Comm."), this);
    cancelButton = new QPushButton(QStringLiteral("&Cancel - Close Comm."), this);
    helpButton = new QPushButton(QStringLiteral("&Help"), this);
    okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(nodeGroup);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &CommunicationSetupDialog::acceptSettings);
    connect(cancelButton, &QPushButton::clicked, this, &CommunicationSetupDialog::cancel);
    connect(helpButton, &QPushButton::clicked, this, &CommunicationSetupDialog::showHelp);
    connect(testButton, &QPushButton::clicked, this, &CommunicationSetupDialog::testCommunication);

    // The numeric edits get the digit-only key filter and their range check when editing finishes.
    // The IP edit takes digits and dots and is normalized against the default host.
    for (QLineEdit *edit : {address, transmitDelay, response, transmitDelayIp, responseDelayIp, portEdit}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { normalizeIntEditOf(edit); });
    }
    ipAddressEdit->installEventFilter(this);
    connect(ipAddressEdit, &QLineEdit::editingFinished, this, [this] { normalizeIpEdit(ipAddressEdit, kTcpHost.defaultValue); });

    // Two stop bits go only without parity, and a parity only with one stop bit.
    connect(stopBits, &QComboBox::activated, this, [this](int index) {
        // activated fires only for the user's own choice, not for setCurrentIndex, so showSettings
        // can load any stored pair without this rule changing it. Index 1 of the stop-bit list and
        // index 0 of the parity list are the positions this rule treats as two stop bits and no
        // parity.
        if (index == 1)
            parity->setCurrentIndex(0);
    });
    connect(parity, &QComboBox::activated, this, [this](int index) {
        if (index != 0)
            stopBits->setCurrentIndex(0);
    });
    // Starts with the system's ports listed and the fallback name as edit text until showSettings
    // loads the stored path.
    fillSerialDevices(kFallbackPortName);
}

QList<QRadioButton *> CommunicationSetupDialog::serialRadios() const { return {rs232Radio, rs485Radio, rs422Radio}; }

QList<QRadioButton *> CommunicationSetupDialog::ethernetRadios() const { return {modbusTcpRadio, modbusTcpMultiDropRadio}; }

// The tab on show decides which radio group counts as active.
QList<QRadioButton *> CommunicationSetupDialog::activePageRadios() const {
    return isModbusTcp() ? ethernetRadios() : serialRadios();
}

// The edit text is set after refilling because clearing and refilling the combo replaces it.
void CommunicationSetupDialog::fillSerialDevices(const QString &keepText) {
    comPort->clear();
    comPort->addItems(serialDevicePaths());
    comPort->setEditText(keepText);
}

// --- queries ---------------------------------------------------------------------------------

bool CommunicationSetupDialog::isModbusTcp() const { return pages->currentWidget() == ethernetPage; }

int CommunicationSetupDialog::getInterfaceIdentifier(const QList<QRadioButton *> &controls) {
    for (const QRadioButton *radio : controls)
        if (radio && radio->isChecked() && tagOf(radio) != 0)
            return tagOf(radio);
    return 0;
}

// --- settings --------------------------------------------------------------------------------

DriveLinkSettings CommunicationSetupDialog::settingsFromControls() const {
    // Starting from the link's current settings keeps every field without a control at its present
    // value.
    DriveLinkSettings s = m_link.settings();
    // An edit whose text does not parse leaves its field as it was instead of storing 0.
    const auto number = [](const QLineEdit *edit, int &value) {
        if (const auto typed = parseIntegerText(edit->text()))
            value = *typed;
    };
    // The tab index is the medium: 0 for the serial page and 1 for the Ethernet page, in the order
    // the tabs were added.
    s.medium = pages->currentIndex();
    // The interfaces of both pages are stored, whichever page is shown.
    s.serialInterface = getInterfaceIdentifier(serialRadios());
    s.tcpInterface = getInterfaceIdentifier(ethernetRadios());
    s.portName = comPort->currentText().trimmed();
    s.baudIndex = baudRateBox->currentIndex();
    s.parityIndex = parity->currentIndex();
    s.stopBitsIndex = stopBits->currentIndex();
    s.echoSuppression = echoSuppressionBox->isChecked();
    s.rtsControl = rtsControlBox->isChecked();
    number(transmitDelay, s.transmitDelay);
    number(response, s.responseDelay);
    s.tcpHost = ipAddressEdit->text();
    number(portEdit, s.tcpPort);
    s.tcpMediumIndex = tcpMediumBox->currentIndex();
    number(transmitDelayIp, s.tcpRequestDelay);
    number(responseDelayIp, s.tcpResponseTimeout);
    // The address comes from the program state, not from the address edit; applyAddressAndReopen
    // copies the typed value there before it calls this.
    s.address = m_program.state().deviceAddress;
    return s;
}

void CommunicationSetupDialog::showSettings(const DriveLinkSettings &s) {
    echoSuppressionBox->setChecked(s.echoSuppression);
    rtsControlBox->setChecked(s.rtsControl);
    pages->setCurrentIndex(s.medium);
    baudRateBox->setCurrentIndex(s.baudIndex);
    selectRadioWithTag(serialRadios(), s.serialInterface);
    parity->setCurrentIndex(s.parityIndex);
    // The device list is rebuilt on every load, so ports that appeared since the last time are
    // listed.
    fillSerialDevices(QString());
    const int listed = comPort->findText(s.portName);
    if (listed >= 0)
        comPort->setCurrentIndex(listed);
    // The edit text is set even when the path is listed, so a stored path missing from the list
    // still shows as typed text.
    comPort->setEditText(s.portName);
    transmitDelay->setText(QString::number(s.transmitDelay));
    response->setText(QString::number(s.responseDelay));
    stopBits->setCurrentIndex(s.stopBitsIndex);
    selectRadioWithTag(ethernetRadios(), s.tcpInterface);
    tcpMediumBox->setCurrentIndex(s.tcpMediumIndex);
    portEdit->setText(QString::number(s.tcpPort));
    transmitDelayIp->setText(QString::number(s.tcpRequestDelay));
    responseDelayIp->setText(QString::number(s.tcpResponseTimeout));
    ipAddressEdit->setText(s.tcpHost);
}

// The controls are refreshed from whatever the link holds after loading, and the result is true in
// every case.
bool CommunicationSetupDialog::loadBaud() {
    m_link.loadBaud();
    showSettings(m_link.settings());
    return true;
}

bool CommunicationSetupDialog::saveBaud() {
    // The controls go into the link before it saves, so the saved settings are the ones on screen.
    m_link.setSettings(settingsFromControls());
    return m_link.saveBaud();
}

ModbusSettings CommunicationSetupDialog::buildModbusSettings() const { return kln2::buildModbusSettings(settingsFromControls()); }

// --- dialog events ---------------------------------------------------------------------------

void CommunicationSetupDialog::prepareToShow() {
    // Fills every control from the link, takes the address from the program state and resets the
    // test progress to 0 %.
    m_link.prepareToShow();
    showSettings(m_link.settings());
    address->setText(QString::number(m_program.state().deviceAddress));
    testProgressBar->setPosition(0);
    testPercentLabel->setText(QStringLiteral("0 %"));
}

void CommunicationSetupDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only shows the program asks for go on. A spontaneous show, such as restoring a minimized
    // window, neither counts again nor overwrites what the user has entered.
    if (event->spontaneous())
        return;
    // m_counted pairs each increment with exactly one decrement in hideEvent, so transferBusyCount
    // cannot drift when shows or hides repeat.
    if (!m_counted) {
        ++m_program.state().transferBusyCount;
        m_counted = true;
    }
    prepareToShow();
}

void CommunicationSetupDialog::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous() && m_counted) {
        --m_program.state().transferBusyCount;
        m_counted = false;
    }
}

bool CommunicationSetupDialog::event(QEvent *event) {
    // Coming back to the window shows the address in force, unless the user has typed one.
    if (event->type() == QEvent::WindowActivate && !address->isModified())
        address->setText(QString::number(m_program.state().deviceAddress));
    return QDialog::event(event);
}

bool CommunicationSetupDialog::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The IP edit also takes dots; every other watched edit takes digits only.
        const QString allowed = watched == ipAddressEdit ? QStringLiteral("0123456789.") : QStringLiteral("0123456789");
        // Returning true swallows the key press, so the edit never receives it.
        if (dropsKey(key, allowed))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CommunicationSetupDialog::normalizeIntEditOf(QLineEdit *edit) {
    // Each edit is passed to normalizeIntEdit with the default, minimum and maximum of its own
    // linkkeys entry. An edit not listed here is left as it is.
    if (edit == address)
        normalizeIntEdit(address, kAddress.defaultValue, kAddress.minValue, kAddress.maxValue, kInvariantText);
    else if (edit == transmitDelay)
        normalizeIntEdit(edit, kTransmissionDelay.defaultValue, kTransmissionDelay.minValue, kTransmissionDelay.maxValue, kInvariantText);
    else if (edit == response)
        normalizeIntEdit(edit, kResponseDelay.defaultValue, kResponseDelay.minValue, kResponseDelay.maxValue, kInvariantText);
    else if (edit == transmitDelayIp)
        normalizeIntEdit(edit, kTcpRequestDelay.defaultValue, kTcpRequestDelay.minValue, kTcpRequestDelay.maxValue, kInvariantText);
    else if (edit == responseDelayIp)
        normalizeIntEdit(edit, kTcpResponseTimeout.defaultValue, kTcpResponseTimeout.minValue,
                         kTcpResponseTimeout.maxValue, kInvariantText);
    else if (edit == portEdit)
        normalizeIntEdit(edit, kTcpPort.defaultValue, kTcpPort.minValue, kTcpPort.maxValue, kInvariantText);
}

bool CommunicationSetupDialog::applyAddressAndReopen() {
    // Text that does not parse becomes -1, so it fails the range check just as 0 or 255 would.
    const int typed = parseIntegerText(address->text()).value_or(-1);
    if (typed < 1 || typed > 254) {
        beep();
        showMessage(PromptKind::Warning, QStringLiteral("Address ranges from 1 - MAX_INVERTER_NETWORK"));
        address->setText(QString::number(m_program.state().deviceAddress));
        // On this path the edit shows the address in force again and the link is not reopened. The
        // result is still true, so acceptSettings goes on to save and close, and cancel goes on to
        // reject.
        return true;
    }
    // The address is stored before the link reopens, so the settings handed to the link carry it.
    m_program.state().deviceAddress = quint16(typed);
    // A connection that is not answered keeps the window waiting up to the connect time-out.
    const BusyCursor busy(windowsWaitingWith(this));
    m_link.setSettings(settingsFromControls());
    // The link is closed and, after a 250 ms pause, opened again with the on-screen settings; the
    // result is whether the port is open afterwards.
    m_link.closeCommunications();
    delayMs(250);
    m_link.openCommunications();
    return m_program.comm().portOpen;
}

void CommunicationSetupDialog::acceptSettings() {
    // The buttons are disabled during a test, but a click queued earlier can still arrive through
    // the test's processEvents call.
    if (m_testRunning)
        return;
    // When the reopen fails the window stays open and nothing is saved.
    if (!applyAddressAndReopen())
        return;
    saveBaud();
    QDialog::accept();
}

void CommunicationSetupDialog::cancel() {
    if (m_testRunning)
        return;
    // Reloads the stored settings into the link and the controls, dropping any unsaved edits.
    loadBaud();
    address->setText(QString::number(m_program.state().deviceAddress));
    // If the link was online before, it is reopened with the reloaded settings, and a failed
    // reopen keeps the window open. If it was not online, a port left open is closed.
    if (m_program.comm().wasOnline) {
        if (!applyAddressAndReopen())
            return;
    } else if (m_program.comm().portOpen) {
        m_link.closeCommunications();
    }
    QDialog::reject();
}

// Escape and the title bar's close button reach reject(), so they take the same path as the Cancel
// button, including being ignored while a test runs.
void CommunicationSetupDialog::reject() { cancel(); }

void CommunicationSetupDialog::showHelp() { commHost().getHelp(QStringLiteral("Establish_Communication")); }

void CommunicationSetupDialog::setTestControlsEnabled(bool enabled) {
    // Disabling pages disables the controls on both tabs. The address group stays enabled.
    for (QWidget *control : {static_cast<QWidget *>(cancelButton), static_cast<QWidget *>(helpButton),
                             static_cast<QWidget *>(okButton), static_cast<QWidget *>(testButton),
                             static_cast<QWidget *>(pages)})
        control->setEnabled(enabled);
}

void CommunicationSetupDialog::testCommunication() {
    if (m_testRunning)
        return;
    m_testRunning = true;
    // Ten reads of a silent starter keep the window waiting for many seconds.
    const BusyCursor busy(windowsWaitingWith(this));
    // The test polls the address shown, so it is brought into range first, as leaving the edit would.
    normalizeIntEditOf(address);
    testProgressBar->setPosition(0);
    testPercentLabel->setText(QStringLiteral("0 %"));
    setTestControlsEnabled(false);
    // Lets the disabled controls, the reset bar and the busy cursor paint before the blocking
    // reopen and reads begin.
    QCoreApplication::processEvents();

    m_link.setSettings(settingsFromControls());
    m_link.closeCommunications();
    delayMs(250);
    m_link.openCommunications();
    if (m_program.comm().portOpen) {
        // The edit was normalized above; text that still does not parse falls back to node 1.
        const int node = parseIntegerText(address->text()).value_or(1);
        // Ten reads of the first special register, each worth 10 %. The first failed read stops
        // the loop and leaves the bar at the last success, for example 60 % after six answers.
        for (int n = 1; n <= 10; ++n) {
            quint16 value = 0;
            if (!m_link.readHoldingRegister(quint8(node), m_program.state().specialRegisters[0], value, {}, nullptr))
                break;
            testPercentLabel->setText(QString::number(n * 10) + QStringLiteral(" %"));
            testProgressBar->setPosition(n * 10);
        }
    }
    // The controls come back and m_testRunning is cleared on every path, including when the port
    // did not open. The busy cursor ends when the method returns.
    setTestControlsEnabled(true);
    m_testRunning = false;
}

}  // namespace kln2
