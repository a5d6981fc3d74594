/*
 * Edits the drive link's connection settings in a two-page dialog (serial and Ethernet), together
 * with the drive address and a communication test. On show, FormShow loads the link's settings
 * into the controls. SettingsFromControls turns the controls back into a DriveLinkSettings that
 * Accept, Cancel and Test hand to the link before closing and reopening it. While the dialog is
 * shown by the program it holds one count in State().TransferBusyCount. Numeric edits are filtered
 * per key and clamped to their setting's range when editing ends. The page selects the medium, and
 * the radios' tags select the interface.
 */
#include "commwindows/serialsetup.h"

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
#include <QTabWidget>
#include <QVBoxLayout>

namespace kln2 {

namespace {

TSerialSetup *g_serialSetup = nullptr;

using namespace linkkeys;

// Dynamic property holding each radio's interface identifier, which is passed to DriveLink and
// stored in the settings.
const char *const kTagProperty = "Tag";

// Numbers in the edits are written without grouping, as they are stored.
constexpr quint8 kInvariantText = 1;

// A null radio, or one without the property, gives 0, which GetInterfaceIdentifier treats as no
// selection.
int tagOf(const QRadioButton *radio) { return radio ? radio->property(kTagProperty).toInt() : 0; }

// Checks the first radio with a matching tag. With no match, the current check stays as it was.
void selectRadioWithTag(const QList<QRadioButton *> &radios, int tag) {
    for (QRadioButton *radio : radios)
        if (tagOf(radio) == tag) {
            radio->setChecked(true);
            return;
        }
}

// An empty interface text gives an empty caption, and buildControls then hides the radio. Example:
// interface "X" with no connection text on the serial page gives "Direct Link (X Single KLN2)". A
// connection text "Y" gives "Multi-Drop (X Y)" on either page.
QString radioCaption(int tag, bool ethernetPage) {
    QString interfaceText, connectionText;
    DriveLink::GetInterfaceDescription(tag, interfaceText, connectionText);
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
    // Key combinations with Ctrl or Alt always pass, so editing shortcuts keep working.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // One printable character outside the allowed set drops the whole key. Example: "a" in Address
    // is dropped, and "." passes only in IpAddr.
    for (QChar c : key->text())
        if (c.isPrint() && !allowed.contains(c))
            return true;
    return false;
}

}  // namespace

TSerialSetup &SerialSetup() {
    if (!g_serialSetup)
        fatalProgramError(QStringLiteral("The communication setup window does not exist."));
    return *g_serialSetup;
}

bool HasSerialSetup() { return g_serialSetup != nullptr; }

// The controls are built before the window registers itself, so SerialSetup never returns a
// half-built window.
TSerialSetup::TSerialSetup(DriveLink &link, QWidget *parent) : QDialog(parent), m_link(link) {
    setWindowTitle(QStringLiteral("Communication Setup"));
    setObjectName(QStringLiteral("SerialSetup"));
    buildControls();
    g_serialSetup = this;
}

TSerialSetup::~TSerialSetup() {
    if (g_serialSetup == this)
        g_serialSetup = nullptr;
}

void TSerialSetup::buildControls() {
    // Tab index 0 is the serial page and 1 is the Ethernet page. The same index is stored as
    // Medium and chooses the page again in ShowSettings.
    Pages = new QTabWidget(this);
    SerialPage = new QWidget;
    EthernetPage = new QWidget;
    Pages->addTab(SerialPage, QStringLiteral("Serial"));
    Pages->addTab(EthernetPage, QStringLiteral("Ethernet"));

    // Serial page
    auto *serialType = new QGroupBox(QStringLiteral("Connection Type"), SerialPage);
    // Tags 3, 13 and 0 go to the serial radios and are sent to DriveLink as they stand. A checked
    // radio with tag 0 reads back as interface 0.
    Rs232L = new QRadioButton(serialType);
    Rs485L = new QRadioButton(serialType);
    Rs422L = new QRadioButton(serialType);
    Rs232L->setProperty(kTagProperty, 3);
    Rs485L->setProperty(kTagProperty, 13);
    Rs422L->setProperty(kTagProperty, 0);
    auto *serialTypeLayout = new QVBoxLayout(serialType);
    serialTypeLayout->addWidget(Rs232L);
    serialTypeLayout->addWidget(Rs485L);
    serialTypeLayout->addWidget(Rs422L);
    Rs232L->setChecked(true);

    auto *portGroup = new QGroupBox(QStringLiteral("Port Settings"), SerialPage);
    ComPort = new QComboBox(portGroup);
    ComPort->setEditable(true);
    // A typed path stays in the edit text without being added to the list. SettingsFromControls
    // reads it from currentText.
    ComPort->setInsertPolicy(QComboBox::NoInsert);
    ComPort->setMinimumContentsLength(16);
    ComPort->setToolTip(QStringLiteral("Serial device; choose one of the system's ports or type its path"));
    BaudR = new QComboBox(portGroup);
    BaudR->addItems(DriveLinkSettings::BaudTexts());
    Parity = new QComboBox(portGroup);
    Parity->addItems(DriveLinkSettings::ParityTexts());
    StopBits = new QComboBox(portGroup);
    StopBits->addItems(DriveLinkSettings::StopBitsTexts());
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
    // The Ethernet radios carry tags 4 and 14, read by GetInterfaceIdentifier in the same way as
    // the serial ones.
    optModbTcp->setProperty(kTagProperty, 4);
    optModbTcp_Mult->setProperty(kTagProperty, 14);
    auto *ipTypeLayout = new QVBoxLayout(ipType);
    ipTypeLayout->addWidget(optModbTcp);
    ipTypeLayout->addWidget(optModbTcp_Mult);
    optModbTcp->setChecked(true);

    auto *ipGroup = new QGroupBox(QStringLiteral("Network Settings"), EthernetPage);
    cboModbTcp_Medm = new QComboBox(ipGroup);
    cboModbTcp_Medm->addItems(DriveLinkSettings::TcpMediumTexts());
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

    // Captions come from DriveLink per tag, and a radio whose interface it does not describe is
    // hidden instead of shown empty.
    for (QRadioButton *radio : serialRadios()) {
        const QString caption = radioCaption(tagOf(radio), false);
        radio->setText(caption);
        radio->setVisible(!caption.isEmpty());
    }
    for (QRadioButton *radio : ethernetRadios()) {
        const QString caption = radioCaption(tagOf(radio), true);
        radio->setText(caption);
        radio->setVisible(!caption.isEmpty());
    }

    // Node address and the communication test
    auto *nodeGroup = new QGroupBox(QStringLiteral("KLN2 Address and Communication Test"), this);
    Address = numberEdit(nodeGroup, 3);
    Address->setMaximumWidth(60);
    // The test writes positions 0 to 100 in steps of 10 into this bar.
    PBar1 = new LedBar(nodeGroup);
    PBar1->setSegmentCount(20);
    Perc = new QLabel(QStringLiteral("0 %"), nodeGroup);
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

    connect(OkBtn, &QPushButton::clicked, this, &TSerialSetup::OkBtnClick);
    connect(Cancel, &QPushButton::clicked, this, &TSerialSetup::CancelClick);
    connect(Help, &QPushButton::clicked, this, &TSerialSetup::HelpClick);
    connect(TestCom, &QPushButton::clicked, this, &TSerialSetup::TestComClick);

    // Every numeric edit gets the digit filter and is clamped to its own setting's range when
    // editing ends. The IP edit allows dots and falls back to the default host.
    for (QLineEdit *edit : {Address, Transmit_Delay, Response, Transmit_Delay_Ip, Response_Delay_Ip, FixedPort502}) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { normalizeIntEditOf(edit); });
    }
    IpAddr->installEventFilter(this);
    connect(IpAddr, &QLineEdit::editingFinished, this, [this] { NormalizeIpEdit(IpAddr, kTcpHost.DefaultValue); });

    // Two stop bits go only without parity, and a parity only with one stop bit.
    connect(StopBits, &QComboBox::activated, this, [this](int index) {
        if (index == 1)
            Parity->setCurrentIndex(0);
    });
    connect(Parity, &QComboBox::activated, this, [this](int index) {
        if (index != 0)
            StopBits->setCurrentIndex(0);
    });
    // Lists the system's serial devices and shows the fallback name until ShowSettings puts in the
    // stored one.
    fillSerialDevices(kFallbackPortName);
}

QList<QRadioButton *> TSerialSetup::serialRadios() const { return {Rs232L, Rs485L, Rs422L}; }

QList<QRadioButton *> TSerialSetup::ethernetRadios() const { return {optModbTcp, optModbTcp_Mult}; }

QList<QRadioButton *> TSerialSetup::activePageRadios() const {
    // The visible page decides which radio group is meant.
    return IsModbusTcp() ? ethernetRadios() : serialRadios();
}

// clear() also empties the edit text, so keepText is put back after the list is refilled.
void TSerialSetup::fillSerialDevices(const QString &keepText) {
    ComPort->clear();
    ComPort->addItems(SerialDevicePaths());
    ComPort->setEditText(keepText);
}

// --- queries ---------------------------------------------------------------------------------

bool TSerialSetup::IsModbusTcp() const { return Pages->currentWidget() == EthernetPage; }

// Returns the tag of the first checked radio with a nonzero tag, or 0 when none qualifies.
int TSerialSetup::GetInterfaceIdentifier(const QList<QRadioButton *> &Controls) {
    for (const QRadioButton *radio : Controls)
        if (radio && radio->isChecked() && tagOf(radio) != 0)
            return tagOf(radio);
    return 0;
}

// --- settings --------------------------------------------------------------------------------

DriveLinkSettings TSerialSetup::SettingsFromControls() const {
    // Starts from the link's current settings, so fields the dialog does not show keep their
    // values.
    DriveLinkSettings s = m_link.settings();
    // An edit whose text does not parse leaves the previous value in place instead of writing 0.
    const auto number = [](const QLineEdit *edit, int &value) {
        if (const auto typed = parseIntegerText(edit->text()))
            value = *typed;
    };
    s.Medium = Pages->currentIndex();
    // Both interfaces are read whichever page is active, so switching pages does not lose the
    // other page's choice.
    s.SerialInterface = GetInterfaceIdentifier(serialRadios());
    s.TcpInterface = GetInterfaceIdentifier(ethernetRadios());
    s.PortName = ComPort->currentText().trimmed();
    s.BaudIndex = BaudR->currentIndex();
    s.ParityIndex = Parity->currentIndex();
    s.StopBitsIndex = StopBits->currentIndex();
    s.EchoSuppression = EchoB->isChecked();
    s.RtsControl = Usb->isChecked();
    number(Transmit_Delay, s.TransmitDelay);
    number(Response, s.ResponseDelay);
    s.TcpHost = IpAddr->text();
    number(FixedPort502, s.TcpPort);
    s.TcpMediumIndex = cboModbTcp_Medm->currentIndex();
    number(Transmit_Delay_Ip, s.TcpRequestDelay);
    number(Response_Delay_Ip, s.TcpResponseTimeout);
    // The address comes from State rather than the Address edit. The edit reaches State only
    // through applyAddressAndReopen.
    s.Address = State().DeviceAddress;
    return s;
}

void TSerialSetup::ShowSettings(const DriveLinkSettings &s) {
    EchoB->setChecked(s.EchoSuppression);
    Usb->setChecked(s.RtsControl);
    Pages->setCurrentIndex(s.Medium);
    BaudR->setCurrentIndex(s.BaudIndex);
    selectRadioWithTag(serialRadios(), s.SerialInterface);
    Parity->setCurrentIndex(s.ParityIndex);
    // Refreshes the device list first, then selects the stored name when it is listed. The edit
    // text is set in any case, so an unlisted path still shows.
    fillSerialDevices(QString());
    const int listed = ComPort->findText(s.PortName);
    if (listed >= 0)
        ComPort->setCurrentIndex(listed);
    ComPort->setEditText(s.PortName);
    Transmit_Delay->setText(QString::number(s.TransmitDelay));
    Response->setText(QString::number(s.ResponseDelay));
    StopBits->setCurrentIndex(s.StopBitsIndex);
    selectRadioWithTag(ethernetRadios(), s.TcpInterface);
    cboModbTcp_Medm->setCurrentIndex(s.TcpMediumIndex);
    FixedPort502->setText(QString::number(s.TcpPort));
    Transmit_Delay_Ip->setText(QString::number(s.TcpRequestDelay));
    Response_Delay_Ip->setText(QString::number(s.TcpResponseTimeout));
    IpAddr->setText(s.TcpHost);
}

bool TSerialSetup::Load_Baud() {
    m_link.Load_Baud();
    ShowSettings(m_link.settings());
    // Always reports success, whatever the link's load did.
    return true;
}

bool TSerialSetup::Save_Baud() {
    // The controls are pushed into the link first, so Save_Baud stores what the dialog shows.
    m_link.setSettings(SettingsFromControls());
    return m_link.Save_Baud();
}

TZanModbus_Settings TSerialSetup::BuildModbusSettings() const { return kln2::BuildModbusSettings(SettingsFromControls()); }

// --- dialog events ---------------------------------------------------------------------------

void TSerialSetup::FormShow() {
    m_link.FormShow();
    ShowSettings(m_link.settings());
    Address->setText(QString::number(State().DeviceAddress));
    // Each showing starts the test display at 0 %.
    PBar1->setPosition(0);
    Perc->setText(QStringLiteral("0 %"));
}

void TSerialSetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Shows from the window system, such as a restore, are skipped. m_counted keeps the busy count
    // at one per visible period, and hideEvent undoes it.
    if (event->spontaneous())
        return;
    // Guarded so a second non-spontaneous show without a hide in between does not count twice.
    if (!m_counted) {
        ++State().TransferBusyCount;
        m_counted = true;
    }
    FormShow();
}

void TSerialSetup::hideEvent(QHideEvent *event) {
    QDialog::hideEvent(event);
    // Decrements only a count this window added, so the busy count stays balanced.
    if (!event->spontaneous() && m_counted) {
        --State().TransferBusyCount;
        m_counted = false;
    }
}

bool TSerialSetup::event(QEvent *event) {
    // Coming back to the window shows the address in force, unless the user has typed one.
    if (event->type() == QEvent::WindowActivate && !Address->isModified())
        Address->setText(QString::number(State().DeviceAddress));
    // QLineEdit::setText clears the modified flag, so after any programmatic reset the next
    // activation refreshes the edit again.
    return QDialog::event(event);
}

// Installed only on the numeric edits and IpAddr. Returning true swallows a rejected key before
// the edit sees it.
bool TSerialSetup::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString allowed = watched == IpAddr ? QStringLiteral("0123456789.") : QStringLiteral("0123456789");
        if (dropsKey(key, allowed))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSerialSetup::normalizeIntEditOf(QLineEdit *edit) {
    // Each edit is clamped to its own setting's default, minimum and maximum. Any other edit
    // passed in is left alone.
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

bool TSerialSetup::applyAddressAndReopen() {
    // Unparsable text becomes -1, so it fails the range check in the same way as 0 or 300 would.
    // "12" passes and becomes the new address.
    const int typed = parseIntegerText(Address->text()).value_or(-1);
    if (typed < 1 || typed > 254) {
        beep();
        showMessage(PromptKind::Warning, QStringLiteral("Address ranges from 1 - MAX_INVERTER_NETWORK"));
        Address->setText(QString::number(State().DeviceAddress));
        // A rejected address is not applied: the edit shows the address in force again, the link
        // is not touched, and true is returned.
        return true;
    }
    // Set before SettingsFromControls, which copies State().DeviceAddress into the settings'
    // Address.
    State().DeviceAddress = quint16(typed);
    m_link.setSettings(SettingsFromControls());
    m_link.Close_Communications();
    // The 250 ms pause lies between closing and reopening the link, the same order the test uses.
    DelayMs(250);
    m_link.open_communications();
    // The result is whether the port is open after the reopen, as CommStateData reports it.
    return CommStateData().PortOpen;
}

void TSerialSetup::OkBtnClick() {
    if (m_testRunning)
        return;
    // The settings are saved only after the reopen succeeded. On failure the dialog stays open
    // with its controls as typed.
    if (!applyAddressAndReopen())
        return;
    Save_Baud();
    QDialog::accept();
}

void TSerialSetup::CancelClick() {
    if (m_testRunning)
        return;
    // Restores the stored settings into the link and the controls, and discards what was typed.
    Load_Baud();
    Address->setText(QString::number(State().DeviceAddress));
    if (CommStateData().WasOnline) {
        // A link that was online before is reopened with the restored settings. If that fails, the
        // dialog stays open.
        if (!applyAddressAndReopen())
            return;
    } else if (CommStateData().PortOpen) {
        m_link.Close_Communications();
    }
    QDialog::reject();
}

// Escape and the window's close end up in CancelClick as well, which in turn calls QDialog::reject
// directly and so does not loop.
void TSerialSetup::reject() { CancelClick(); }

void TSerialSetup::HelpClick() { commHost().GetHelp(QStringLiteral("Establish_Communication")); }

void TSerialSetup::setTestControlsEnabled(bool enabled) {
    // The pages are disabled too, so no setting can change while the test runs.
    for (QWidget *control : {static_cast<QWidget *>(Cancel), static_cast<QWidget *>(Help),
                             static_cast<QWidget *>(OkBtn), static_cast<QWidget *>(TestCom),
                             static_cast<QWidget *>(Pages)})
        control->setEnabled(enabled);
}

void TSerialSetup::TestComClick() {
    if (m_testRunning)
        return;
    // Also guards against a second start through the processEvents call below.
    m_testRunning = true;
    // The test polls the address shown, so it is brought into range first, as leaving the edit would.
    normalizeIntEditOf(Address);
    PBar1->setPosition(0);
    Perc->setText(QStringLiteral("0 %"));
    setTestControlsEnabled(false);
    // Lets the disabled buttons and the 0 % display paint before the test blocks the event loop.
    QCoreApplication::processEvents();

    // The typed settings go to the link for the test without being saved. The link stays open with
    // them afterwards.
    m_link.setSettings(SettingsFromControls());
    m_link.Close_Communications();
    DelayMs(250);
    m_link.open_communications();
    if (CommStateData().PortOpen) {
        // The edit was normalized above, so the fallback 1 applies only if normalization left no
        // number.
        const int node = parseIntegerText(Address->text()).value_or(1);
        // Up to ten reads of the first special register at that node, each success adding 10 %,
        // and the first failure stops the run. Example: three good reads leave "30 %".
        for (int n = 1; n <= 10; ++n) {
            quint16 value = 0;
            if (!m_link.ReadHoldingRegister(quint8(node), State().SpecialRegisters[0], value, {}, nullptr))
                break;
            Perc->setText(QString::number(n * 10) + QStringLiteral(" %"));
            PBar1->setPosition(n * 10);
        }
    }
    setTestControlsEnabled(true);
    m_testRunning = false;
}

}  // namespace kln2
