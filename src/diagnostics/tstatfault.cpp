/*
 * Shows a starter's live status and fault diagnosis in a modal dialog with three tabs: LEDs,
 * seven-segment characters and measured values; the last three fault records; and export and
 * e-mail buttons that emit reportRequested with a command string. Start, from the menu or the top
 * bar, runs a polling loop inside StartStatClick. Each pass processes events, reads the selected
 * node's fault words through ReadStatus while holding the bus as BusUser::Status, and redraws
 * every widget through ShowStatus, which is driven by the kStatusIndicators and kStatusValues
 * tables. Stop, Close, Esc, Scan Network and Network Tree only ask busOwner for a stop, and the
 * loop ends at its next check. Demo mode draws instead from DemoTimer every 500 ms, and Timer1
 * refreshes the status bar texts. ProgramState is shared with the rest of the program, through
 * CommOnline, StatusRunning, DeviceAddress and NetworkScanned, and so is the bus state.
 */
#include "diagnostics/tstatfault.h"

#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/eventwait.h"
#include "comm/drivelink.h"
#include "commwindows/nodepicker.h"
#include "commwindows/operatorpanel.h"
#include "widgets/sevensegmentcharacter.h"
#include "diagnostics/statuspoll.h"
#include "diagnostics/statusreport.h"
#include "drivemodel/programstate.h"
#include "widgets/zanuihelper.h"
#include "widgets/ledbar.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// Shown by StartStatClick when Start is pressed while CommOnline is false; the \r separates its
// two sentences.
const QString kOfflineText = QStringLiteral(
    "You are currently OFFLINE, in order to view status real-time you must first establish communication with the "
    "unit.\rSelect the \"Go Online\" option from the main window to establish communication.");
// The only Node1 entry when there is no node list. FormShow starts from it and keeps it for a
// single-drop link or when the operator declines a scan.
const QString kNoNetwork = QStringLiteral("No Network");

// A pass that did no I/O waits this long for events, so an idle loop does not spin.
constexpr int kIdlePassMs = 10;

// Creates a label owned by parent and gives it an object name, so the widgets can be found by
// name.
QLabel *named(const QString &name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

TStatFault::TStatFault(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StatFault"));
    setWindowTitle(QStringLiteral("Status and Fault Diagnoses"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(4);
    // buildMenu must run before setStartControls and the ControlMenu line below, because both use
    // the actions it creates.
    buildMenu();
    // menuBar() returns the same bar that buildMenu just filled, and the layout places it above
    // the top bar.
    layout->setMenuBar(menuBar());
    layout->addWidget(buildTopBar());
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(buildStatusPage(), QStringLiteral("Status"));
    PageControl->addTab(buildHistoryPage(), QStringLiteral("Fault History"));
    PageControl->addTab(buildExportPage(), QStringLiteral("Export / E-Mail"));
    layout->addWidget(PageControl, 1);
    layout->addWidget(buildStatusBar());

    // Whether DemoTimer is active is what marks demo mode everywhere: ShowStatus, ReadStatus,
    // STOPBClick, DemoModeClick and Timer1Timer all test isActive().
    DemoTimer = new QTimer(this);
    DemoTimer->setObjectName(QStringLiteral("DemoTimer"));
    DemoTimer->setInterval(500);
    connect(DemoTimer, &QTimer::timeout, this, &TStatFault::DemoTimerTimer);
    // Every report command emitted in this window arrives here as its string ("Preview", "Print",
    // "Mail" or an export caption such as "PDF") and is handed with the dialog itself to
    // RunStatusReport.
    connect(this, &TStatFault::reportRequested, this, [this](const QString &command) { RunStatusReport(*this, command); });
    // Timer1 only rewrites the two status bar texts, twice a second, whether or not a polling loop
    // runs.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TStatFault::Timer1Timer);
    Timer1->start();
    // The caption and the status line say what the link is, the moment it changes: a link lost
    // during a poll shows here as it does in the main window's status bar.
    connect(&programEvents(), &ProgramEvents::linkStateChanged, this, [this] {
        // While the window is hidden the caption is left alone; FormShow sets it again on the next
        // show.
        if (!isVisible())
            return;
        setWindowTitle(State().CommOnline ? QStringLiteral("KLN2 Status : ONLINE")
                                          : QStringLiteral("KLN2 Status : OFFLINE"));
        // Refreshes the status bar at once instead of waiting up to 500 ms for the next tick.
        Timer1Timer();
    });

    // The keypad is never shown by this program.
    ControlMenu->menuAction()->setVisible(false);
    // No loop runs yet, so Start is enabled and Stop is disabled.
    setStartControls(true);
    Timer1Timer();
    resize(980, 660);
}

TStatFault::~TStatFault() = default;

// Creates the bar on the first call and returns that same bar on every later call, so buildMenu
// and the constructor share one instance.
QMenuBar *TStatFault::menuBar() {
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    }
    return m_menuBar;
}

void TStatFault::buildMenu() {
    QMenuBar *bar = menuBar();
    // Adds one action with its object name and a shortcut that works anywhere in this window. A
    // null slot leaves the action unconnected, for callers that connect a lambda themselves.
    const auto item = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key,
                             void (TStatFault::*slot)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    StartB = item(file, "StartB", QStringLiteral("Diagnostics On"), QKeySequence(Qt::Key_F6), &TStatFault::StartStatClick);
    StopB = item(file, "StopB", QStringLiteral("Diagnostics Off"), QKeySequence(Qt::Key_F7), &TStatFault::STOPBClick);
    // Print preview and Print have no member slot; they emit the same "Preview" and "Print"
    // commands as the top bar's buttons.
    Printpreview1 = item(file, "Printpreview1", QStringLiteral("Print preview"), {}, nullptr);
    connect(Printpreview1, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    Print1 = item(file, "Print1", QStringLiteral("Print..."), QKeySequence(QStringLiteral("Ctrl+P")), nullptr);
    connect(Print1, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    DemoMode = item(file, "DemoMode", QStringLiteral("Demo Mode"), QKeySequence(QStringLiteral("Alt+D")),
                    &TStatFault::DemoModeClick);
    file->addSeparator();
    // Exit goes through CloseBClick, so the loop is asked to stop before the window closes.
    Exit1 = item(file, "Exit1", QStringLiteral("E&xit"), {}, &TStatFault::CloseBClick);

    // Kept as a member so the constructor can hide the whole Control menu.
    ControlMenu = bar->addMenu(QStringLiteral("&Control"));
    ControlMenu->setObjectName(QStringLiteral("Control1"));
    DigitalOperator1 = item(ControlMenu, "DigitalOperator1", QStringLiteral("&Panel (Keypad)"),
                            QKeySequence(QStringLiteral("Alt+K")), &TStatFault::DigitalOperator1Click);

    QMenu *network = bar->addMenu(QStringLiteral("&Network"));
    ScanNetw = item(network, "ScanNetw", QStringLiteral("&Scan Network"), {}, &TStatFault::ScanNetwClick);
    ShowNW = item(network, "ShowNW", QStringLiteral("Network &Tree"), {}, &TStatFault::SHOWNWClick);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    GetHelp1 = item(help, "GetHelp1", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), &TStatFault::HELPClick);
}

QWidget *TStatFault::buildTopBar() {
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("TopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 4);
    // The top bar repeats the File menu's commands on the same slots; setStartControls keeps each
    // Start/Stop pair in step.
    const auto button = [bar, row](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        // Without auto-default, pressing Enter in the dialog does not press whichever of these
        // buttons has focus.
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    StartB1 = button("StartB1", QStringLiteral("Diagnostics On"));
    StopB1 = button("StopB1", QStringLiteral("Diagnostics Off"));
    Preview = button("Preview", QStringLiteral("Preview"));
    Print = button("Print", QStringLiteral("Print"));
    DemoButton = button("DemoButton", QStringLiteral("Demo On/Off"));
    HelpButton = button("HelpButton", QStringLiteral("Help"));
    CloseButton = button("CloseButton", QStringLiteral("Close"));
    row->addStretch(1);
    row->addWidget(named(QStringLiteral("NetworkCaption"), QStringLiteral("Network:"), bar));
    Node1 = new QComboBox(bar);
    Node1->setObjectName(QStringLiteral("Node1"));
    Node1->setMinimumWidth(130);
    row->addWidget(Node1);

    connect(StartB1, &QPushButton::clicked, this, &TStatFault::StartStatClick);
    connect(StopB1, &QPushButton::clicked, this, &TStatFault::STOPBClick);
    connect(Preview, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    connect(Print, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    connect(DemoButton, &QPushButton::clicked, this, &TStatFault::DemoModeClick);
    connect(HelpButton, &QPushButton::clicked, this, &TStatFault::HELPClick);
    connect(CloseButton, &QPushButton::clicked, this, &TStatFault::CloseBClick);
    // activated fires only when the user picks an entry. Index changes made in code reach
    // Node1Change through SelectStatusNode instead.
    connect(Node1, &QComboBox::activated, this, &TStatFault::Node1Change);
    return bar;
}

QWidget *TStatFault::buildStatusPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("StatusPage"));
    auto *grid = new QGridLayout(page);

    // One LED with its caption on a row of a group's grid.
    const auto led = [this](QGridLayout *g, int row, int column, const char *name, const QString &caption,
                            const QColor &color) {
        auto *indicator = new LedIndicator(color, g->parentWidget());
        indicator->setObjectName(QLatin1String(name));
        indicator->setFixedSize(22, 14);
        m_leds.insert(QLatin1String(name), indicator);
        g->addWidget(indicator, row, column);
        g->addWidget(new QLabel(caption, g->parentWidget()), row, column + 1);
        return indicator;
    };
    const QColor green(0, 210, 60), red(235, 30, 30), yellow(250, 200, 0);

    auto *state = new QGroupBox(QStringLiteral("Starter State"), page);
    auto *stateGrid = new QGridLayout(state);
    led(stateGrid, 0, 0, "STOP", QStringLiteral("Stop"), red);
    led(stateGrid, 1, 0, "STARTING", QStringLiteral("Starting"), yellow);
    led(stateGrid, 2, 0, "WAIT_TO_RUN", QStringLiteral("Wait to Run"), yellow);
    led(stateGrid, 3, 0, "RUNNING", QStringLiteral("Running"), green);
    led(stateGrid, 4, 0, "DECELERATION", QStringLiteral("Deceleration"), yellow);
    led(stateGrid, 5, 0, "FAULT", QStringLiteral("Fault"), red);
    led(stateGrid, 6, 0, "JOGLED", QStringLiteral("Jog"), green);
    led(stateGrid, 7, 0, "RAMPLED", QStringLiteral("Dual Ramp"), green);
    stateGrid->setColumnStretch(1, 1);

    auto *flags = new QGroupBox(QStringLiteral("LED Status"), page);
    auto *flagGrid = new QGridLayout(flags);
    led(flagGrid, 0, 0, "POWERON", QStringLiteral("Power On"), green);
    led(flagGrid, 1, 0, "OVERCURRENT", QStringLiteral("Over Current"), red);
    led(flagGrid, 2, 0, "PHASELOSS", QStringLiteral("Phase Loss"), red);
    led(flagGrid, 3, 0, "OVERTEMP", QStringLiteral("Over Temperature"), red);
    led(flagGrid, 4, 0, "OVERLOAD", QStringLiteral("Over Load"), red);
    led(flagGrid, 5, 0, "SHORTEDSCR", QStringLiteral("Shorted SCR"), red);
    led(flagGrid, 6, 0, "SHUNTTRIP", QStringLiteral("Shunt Trip"), red);
    led(flagGrid, 7, 0, "ATSPEED", QStringLiteral("At Speed"), green);
    flagGrid->setColumnStretch(1, 1);

    auto *relays = new QGroupBox(QStringLiteral("Relays"), page);
    auto *relayGrid = new QGridLayout(relays);
    led(relayGrid, 0, 0, "R1", QStringLiteral("Relay #1"), green);
    led(relayGrid, 1, 0, "R2", QStringLiteral("Relay #2"), green);
    led(relayGrid, 2, 0, "R3", QStringLiteral("Relay #3"), green);
    relayGrid->setColumnStretch(1, 1);

    auto *display = new QGroupBox(QStringLiteral("Display"), page);
    auto *displayRow = new QHBoxLayout(display);
    // SCA, SCB and SCC go into m_segments; ShowStatus switches them with setPowerOff, not setLit.
    for (const char *name : {"SCA", "SCB", "SCC"}) {
        auto *segment = new SevenSegmentCharacter(display);
        segment->setObjectName(QLatin1String(name));
        m_segments.insert(QLatin1String(name), segment);
        displayRow->addWidget(segment);
    }
    displayRow->addStretch(1);

    auto *values = new QGroupBox(QStringLiteral("Measured Values"), page);
    auto *valueGrid = new QGridLayout(values);
    // Runs parallel to kStatusValues: captions[i] labels kStatusValues[i], so both must keep the
    // same order and kStatusValueCount entries.
    static const char *const captions[kStatusValueCount] = {
        "Thermal Capacity", "Phase A Current", "Phase B Current", "Phase C Current", "Average Current",
        "RMS Phase Current", "Line AB Voltage", "Line BC Voltage", "Line CA Voltage", "Average Voltage",
        "Ground Fault Current", "Power Factor", "Kilo/Mega Watt"};
    for (int i = 0; i < kStatusValueCount; ++i) {
        const StatusValueDef &def = kStatusValues[size_t(i)];
        valueGrid->addWidget(new QLabel(QLatin1String(captions[i]) + QLatin1Char(':'), values), i, 0);
        // The value label is named after def.ValueName and entered in m_values; ShowStatus finds
        // it there by that name to write StatusValueText.
        QLabel *value = named(QLatin1String(def.ValueName), QStringLiteral("-"), values);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(90);
        value->setFrameShape(QFrame::StyledPanel);
        value->setFrameShadow(QFrame::Sunken);
        m_values.insert(QLatin1String(def.ValueName), value);
        valueGrid->addWidget(value, i, 1);
        // Only entries with a unit name get a third-column unit label. It is also kept in
        // m_values, because ShowStatus rewrites the one named "lblKiloMegaWatt_Unit" with
        // PowerUnitsText.
        if (def.UnitName) {
            QLabel *units = named(QLatin1String(def.UnitName), QLatin1String(def.Units), values);
            units->setMinimumWidth(30);
            m_values.insert(QLatin1String(def.UnitName), units);
            valueGrid->addWidget(units, i, 2);
        }
    }
    valueGrid->setColumnStretch(0, 1);

    auto *active = new QGroupBox(QStringLiteral("Active Fault:"), page);
    auto *activeRow = new QHBoxLayout(active);
    FAULT_ID = named(QStringLiteral("FAULT_ID"), QStringLiteral("---"), active);
    FAULT_ID->setMinimumWidth(60);
    FAULT_ID->setStyleSheet(QStringLiteral("font-weight: bold;"));
    FLTDES = named(QStringLiteral("FLTDES"), QStringLiteral("<none>"), active);
    // Plain text, so a fault description is never interpreted as rich text.
    FLTDES->setTextFormat(Qt::PlainText);
    activeRow->addWidget(FAULT_ID);
    activeRow->addWidget(FLTDES, 1);

    grid->addWidget(state, 0, 0);
    grid->addWidget(flags, 0, 1);
    // The measured values span rows 0 to 2 of column 2, beside the two left columns of groups.
    grid->addWidget(values, 0, 2, 3, 1);
    grid->addWidget(relays, 1, 0);
    grid->addWidget(display, 1, 1);
    grid->addWidget(active, 2, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TStatFault::buildHistoryPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("FaultHistoryPage"));
    auto *column = new QVBoxLayout(page);

    auto *top = new QGroupBox(QStringLiteral("Active/Last Fault:"), page);
    auto *topRow = new QHBoxLayout(top);
    // ERRLED is kept outside m_leds, which is why Led() checks its name separately.
    ERRLED = new LedIndicator(QColor(235, 30, 30), top);
    ERRLED->setObjectName(QStringLiteral("ERRLED"));
    ERRLED->setFixedSize(22, 14);
    FLTCODE = named(QStringLiteral("FLTCODE"), QStringLiteral("<none>"), top);
    FLTCODE->setTextFormat(Qt::PlainText);
    topRow->addWidget(ERRLED);
    topRow->addWidget(FLTCODE, 1);
    column->addWidget(top);

    auto *history = new QGroupBox(QStringLiteral("Fault History"), page);
    auto *grid = new QGridLayout(history);
    const QStringList heads = {QStringLiteral("Record"), QStringLiteral("Code"), QStringLiteral("Description"),
                               QStringLiteral("Date"), QStringLiteral("Time")};
    for (int c = 0; c < heads.size(); ++c) {
        auto *head = new QLabel(heads[c], history);
        head->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(head, 0, c);
    }
    // Index 0 is unused, so records[n] labels row n for n = 1..3.
    static const char *const records[] = {"", "Last fault", "Previous fault", "Oldest fault"};
    // Rows 1..3 fill slots 1..3 of the FLT arrays; slot 0 stays null, and ShowStatus only reads
    // 1..3. For n = 1 the labels are named FLT1CODE, FLT1, FLT1_DATE and FLT1_TIME.
    for (int n = 1; n <= 3; ++n) {
        const QString prefix = QStringLiteral("FLT%1").arg(n);
        grid->addWidget(new QLabel(QLatin1String(records[n]), history), n, 0);
        FLTCODEn[size_t(n)] = named(prefix + QStringLiteral("CODE"), QStringLiteral("---"), history);
        FLTn[size_t(n)] = named(prefix, QStringLiteral("<none>"), history);
        FLTn[size_t(n)]->setTextFormat(Qt::PlainText);
        FLTn_DATE[size_t(n)] = named(prefix + QStringLiteral("_DATE"), QStringLiteral("-"), history);
        FLTn_TIME[size_t(n)] = named(prefix + QStringLiteral("_TIME"), QStringLiteral("-"), history);
        grid->addWidget(FLTCODEn[size_t(n)], n, 1);
        grid->addWidget(FLTn[size_t(n)], n, 2);
        grid->addWidget(FLTn_DATE[size_t(n)], n, 3);
        grid->addWidget(FLTn_TIME[size_t(n)], n, 4);
    }
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(18);
    column->addWidget(history);
    column->addStretch(1);
    return page;
}

QWidget *TStatFault::buildExportPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("ExportPage"));
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Select format to export status and diagnostics overview"), page));
    auto *formats = new QHBoxLayout;
    // Each pair is a caption and an object name. The caption becomes both the ExportButtons key
    // and the emitted command, so the button named "HTML" emits "HTM".
    const std::pair<const char *, const char *> exports[] = {
        {"PDF", "PDF"}, {"XLS", "XLS"}, {"RTF", "RTF"}, {"HTM", "HTML"},
        {"JPG", "JPG"}, {"GIF", "GIF"}, {"BMP", "BMP"}, {"TIFF", "TIFF"},
    };
    for (const auto &[caption, name] : exports) {
        auto *b = new QPushButton(QLatin1String(caption), page);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        ExportButtons.insert(QLatin1String(caption), b);
        formats->addWidget(b);
        // The command is captured by value, so each button keeps its own string after the loop
        // ends.
        const QString command = QLatin1String(caption);
        connect(b, &QPushButton::clicked, this, [this, command] { emit reportRequested(command); });
    }
    formats->addStretch(1);
    column->addLayout(formats);

    auto *mail = new QGroupBox(QStringLiteral("E-Mail"), page);
    auto *form = new QGridLayout(mail);
    MailTo = new QLineEdit(mail);
    MailTo->setObjectName(QStringLiteral("MailTo"));
    MailSubject = new QLineEdit(mail);
    MailSubject->setObjectName(QStringLiteral("MailSubject"));
    MailMessage = new QPlainTextEdit(mail);
    MailMessage->setObjectName(QStringLiteral("MailMessage"));
    form->addWidget(new QLabel(QStringLiteral("To:"), mail), 0, 0);
    form->addWidget(MailTo, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Subject:"), mail), 1, 0);
    form->addWidget(MailSubject, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Message:"), mail), 2, 0, Qt::AlignTop);
    form->addWidget(MailMessage, 2, 1);
    CreateMail = new QPushButton(QStringLiteral("Create &E-Mail"), mail);
    CreateMail->setObjectName(QStringLiteral("CreateMail"));
    CreateMail->setAutoDefault(false);
    // Create E-Mail emits "Mail" through the same signal as the export buttons.
    connect(CreateMail, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Mail")); });
    MAILSTAT = named(QStringLiteral("MAILSTAT"), QStringLiteral("-"), mail);
    auto *mailRow = new QHBoxLayout;
    mailRow->addWidget(CreateMail);
    mailRow->addWidget(MAILSTAT, 1);
    form->addLayout(mailRow, 3, 1);
    column->addWidget(mail, 1);
    return page;
}

QWidget *TStatFault::buildStatusBar() {
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 4);
    StatusPanel1 = named(QStringLiteral("StatusPanel1"), QStringLiteral("OFFLINE"), bar);
    StatusPanel1->setFrameShape(QFrame::StyledPanel);
    StatusPanel1->setMinimumWidth(90);
    StatusPanel2 = named(QStringLiteral("StatusPanel2"), QString(), bar);
    StatusPanel2->setFrameShape(QFrame::StyledPanel);
    Gauge1 = new LedBar(bar);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // Setbar maps progress onto 0..100, which this 16-segment bar shows.
    Gauge1->setSegmentCount(16);
    Gauge1->setFixedWidth(200);
    row->addWidget(StatusPanel1);
    row->addWidget(StatusPanel2, 1);
    row->addWidget(Gauge1);
    return bar;
}

// --- lookups -----------------------------------------------------------------------------------

LedIndicator *TStatFault::Led(const QString &name) const {
    // ERRLED is not in m_leds, so it is matched by name first. Any other unknown name gets null
    // from QMap::value.
    if (name == QLatin1String("ERRLED"))
        return ERRLED;
    return m_leds.value(name);
}

// Returns null for a name that is not one of the three segments.
SevenSegmentCharacter *TStatFault::Segment(const QString &name) const { return m_segments.value(name); }

QLabel *TStatFault::ValueLabel(const QString &name) const { return m_values.value(name); }

// An LED reports whether it is lit, a segment reports whether it is powered. The LED lookup comes
// first, and a name matching neither gives false.
bool TStatFault::IndicatorState(const QString &name) const {
    if (const LedIndicator *led = Led(name))
        return led->isLit();
    if (const SevenSegmentCharacter *segment = Segment(name))
        return !segment->PowerOff();
    return false;
}

// --- state helpers -----------------------------------------------------------------------------

bool TStatFault::isMultiDrop() const { return hasDriveLink() && driveLink().IsMultiDrop(); }

// Asks only for the stop flag of the Status bus user, which requestStop sets for the same user.
bool TStatFault::stopRequested() const { return busOwner().stopRequested(BusUser::Status); }

void TStatFault::requestStop() { busOwner().requestStop(BusUser::Status); }

// The two Starts share one enabled state and the two Stops the opposite, so at any time either
// Start or Stop is usable, never both.
void TStatFault::setStartControls(bool startEnabled) {
    StartB->setEnabled(startEnabled);
    StartB1->setEnabled(startEnabled);
    StopB->setEnabled(!startEnabled);
    StopB1->setEnabled(!startEnabled);
}

// Scales a position of 0..kStatusProgressMaximum to percent: the maximum gives 100 and half of it
// gives 50. Multiplying before dividing keeps small positions from truncating to 0 first.
void TStatFault::Setbar(quint16 Bar1) {
    Gauge1->setPosition(int(Bar1) * 100 / kStatusProgressMaximum);
}

void TStatFault::AddEventToLog(const QString &S) { (void)S; }

// --- showing and the node list -----------------------------------------------------------------

void TStatFault::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a show requested by the program resets the form through FormShow.
    if (!event->spontaneous())
        FormShow();
}

void TStatFault::FormShow() {
    // Resets the window for a new session: Status tab, a Node1 list holding only "No Network", an
    // empty gauge and demo off. The caption is then set from CommOnline.
    ProgramState &s = State();
    PageControl->setCurrentIndex(0);
    Node1->clear();
    Node1->addItem(kNoNetwork);
    m_status.StatusNodeIndex = 0;
    Setbar(0);
    // The polling loop only reads in bus state 1; StartStatClick switches to 2 while the keypad is
    // active.
    busOwner().setBusState(1);
    DemoTimer->stop();
    setWindowTitle(s.CommOnline ? QStringLiteral("KLN2 Status : ONLINE") : QStringLiteral("KLN2 Status : OFFLINE"));

    // For an offline view or a single-drop link, the node controls and network actions are
    // disabled. Only a multi-drop link continues below, so an offline view of a multi-drop link
    // enables them again.
    if (s.OfflineView || !isMultiDrop()) {
        Node1->setEnabled(false);
        Node1->setCurrentIndex(0);
        ScanNetw->setEnabled(false);
        ShowNW->setEnabled(false);
        if (!isMultiDrop())
            return;
    }
    ScanNetw->setEnabled(true);
    ShowNW->setEnabled(true);
    Node1->setEnabled(true);
    // Applies index 0 for now: "No Network".mid(5, 3) is "etw", which is not a number, so
    // DeviceAddress stays unchanged.
    SelectStatusNode();
    if (s.NetworkScanned) {
        FillNodeList();
    } else if (ask(PromptKind::Confirmation,
                   QStringLiteral("Network has not been scanned !, would you like to scan it now ?"), pbYes | pbNo) ==
               pbYes) {
        // ScanNetwork is a callback that may be empty; then no scan happens and the list keeps "No
        // Network".
        if (ScanNetwork)
            ScanNetwork();
        if (s.NetworkScanned)
            FillNodeList();
    } else {
        Node1->setEnabled(true);
        Node1->clear();
        Node1->addItem(kNoNetwork);
        Node1->setCurrentIndex(0);
        m_status.StatusNodeIndex = 0;
    }
    // Applies the index FillNodeList chose for DeviceAddress, or 0 if no list was built.
    SelectStatusNode();
}

void TStatFault::FillNodeList() {
    // Lists each address 1..kMaxNetworkNodes with a non-zero NODE_ID as "Node NNN", zero-padded
    // (address 7 gives "Node 007"), and remembers the row of DeviceAddress. If that address is
    // absent, the previous StatusNodeIndex is kept.
    const ProgramState &s = State();
    Node1->clear();
    for (int address = 1; address <= kMaxNetworkNodes; ++address) {
        if (!s.NetworkNodes[size_t(address)].NODE_ID)
            continue;
        Node1->addItem(QStringLiteral("Node %1").arg(address, 3, 10, QLatin1Char('0')));
        if (address == s.DeviceAddress)
            m_status.StatusNodeIndex = Node1->count() - 1;
    }
}

void TStatFault::SelectStatusNode() {
    Node1->setCurrentIndex(m_status.StatusNodeIndex);
    Node1Change();
}

void TStatFault::Node1Change() {
    // An empty list or a single-drop link leaves DeviceAddress as it is.
    if (Node1->count() == 0 || !isMultiDrop())
        return;
    bool ok = false;
    // Reads the three digits after "Node ": "Node 007" gives 7. Text that is not a number, or an
    // address out of range, changes nothing.
    const int address = Node1->currentText().mid(5, 3).toInt(&ok);
    if (ok && address >= 1 && address <= kMaxNetworkNodes)
        State().DeviceAddress = address;
}

// --- the polling loop --------------------------------------------------------------------------

void TStatFault::StartStatClick() {
    ProgramState &s = State();
    // The loop runs nested inside this call and processes events, so a second Start while it runs
    // returns here at once.
    if (s.StatusRunning)
        return;
    if (!s.CommOnline) {
        ask(PromptKind::Confirmation, kOfflineText, pbOk);
        return;
    }
    // Demo and live polling exclude each other. While the demo runs, STOPBClick only stops its
    // timer.
    if (DemoTimer->isActive())
        STOPBClick();
    if (isMultiDrop() && !s.NetworkScanned) {
        showInformation(QStringLiteral("Please scan network first !"));
        return;
    }
    // The previous loop may still be unwinding after a Stop, or another loop, transfer or scan
    // holds the bus: then this Start is ignored.
    LoopHold hold(BusUser::Status);
    // The hold lives until this function returns, so it covers the whole loop.
    if (!hold.began())
        return;

    setStartControls(false);
    s.StatusRunning = true;
    // In keypad mode the bus goes to state 2, in which the passes below do not read.
    if (s.KeypadActive)
        busOwner().setBusState(2);
    // Each session starts from zeroed fault words and an empty gauge.
    m_status.FaultWords.fill(0);
    Setbar(0);

    for (;;) {
        // Handling events at the top of each pass lets Stop, Close and the node list act between
        // reads; a stop request ends the loop before the next read.
        QCoreApplication::processEvents();
        if (stopRequested())
            break;
        bool didIo = false;
        // Losing the link only asks for a stop and clears StatusRunning; the check on the next
        // pass ends the loop.
        if (busOwner().busState() == 1) {
            if (!s.CommOnline) {
                showInformation(QStringLiteral("Communication has been lost."));
                requestStop();
                s.StatusRunning = false;
            } else {
                didIo = true;
                // A failed read ends the loop with a warning, unless a stop was asked meanwhile;
                // then the next pass ends it without a message.
                if (!ReadStatus() && !stopRequested()) {
                    beep();
                    showWarning(QStringLiteral("Communication failed no Status Report Available"));
                    s.StatusRunning = false;
                    break;
                }
                // Data from a read interrupted by a stop is not drawn.
                if (!stopRequested())
                    ShowStatus();
            }
        }
        TOperatorPanel::SynchronizeWithKeypad(m_status.StatusPanelTrigger);
        // A pass that did not read (bus state 2 or link lost) waits kIdlePassMs while still
        // handling events.
        if (!didIo)
            waitProcessingEvents([this] { return stopRequested(); }, kIdlePassMs);
    }
    // However the loop ended, the keypad trigger is cleared, the keypad item disabled and Start
    // enabled again.
    m_status.StatusPanelTrigger = false;
    DigitalOperator1->setEnabled(false);
    setStartControls(true);
}

bool TStatFault::ReadStatus() {
    // A node text without an address keeps the device address.
    int node = State().DeviceAddress;
    // On a multi-drop link the node shown in Node1 is polled, even if DeviceAddress differs;
    // otherwise it is always DeviceAddress.
    if (isMultiDrop()) {
        bool ok = false;
        const int address = Node1->currentText().mid(5, 3).toInt(&ok);
        if (ok && address >= 1 && address <= kMaxNetworkNodes)
            node = address;
    }
    m_status.StatusNode = quint16(node);
    // ReadStatusOf fills FaultWords. It is given the Status cancel flag, a progress callback that
    // drives Setbar, and whether demo mode is on.
    return ReadStatusOf(driveLink(), node, busOwner().cancelFlag(BusUser::Status), m_status.FaultWords,
                        [this](int position) { Setbar(quint16(position)); }, DemoTimer->isActive());
}

void TStatFault::STOPBClick() {
    // In demo mode, Stop only halts the timer and leaves the live loop state untouched.
    if (DemoTimer->isActive()) {
        DemoTimer->stop();
        return;
    }
    // Asks the loop to stop and frees Start at once; the loop itself only leaves on its next stop
    // check.
    requestStop();
    State().StatusRunning = false;
    setStartControls(true);
}

// --- the display -------------------------------------------------------------------------------

void TStatFault::ShowStatus() {
    const bool demo = DemoTimer->isActive();
    // In demo mode the channel scaling is reset and the fault words are set by SetDemoFaultWords
    // before anything is drawn.
    if (demo) {
        ResetCurrentChannelScaling();
        SetDemoFaultWords(m_status.FaultWords);
    }
    // Records whether the values now on screen came from demo mode.
    m_showsDemoValues = demo;
    // Each table entry goes by Name either to a segment, which is powered when lit, or to an LED.
    for (const StatusIndicatorDef &def : kStatusIndicators) {
        const bool lit = IndicatorLit(def, demo);
        const QString name = QLatin1String(def.Name);
        if (def.Kind == IndicatorKind::Segment)
            m_segments.value(name)->setPowerOff(!lit);
        else
            m_leds.value(name)->setLit(lit);
    }
    for (const StatusValueDef &def : kStatusValues)
        SetTextIfChanged(m_values.value(QLatin1String(def.ValueName)), StatusValueText(def, demo));
    SetTextIfChanged(m_values.value(QStringLiteral("lblKiloMegaWatt_Unit")), PowerUnitsText(demo));
    // Record n starts at fault word 3n-2, so records 1 to 3 start at words 1, 4 and 7.
    for (int n = 1; n <= 3; ++n)
        ShowFaultRecord(FLTn_DATE[size_t(n)], FLTn_TIME[size_t(n)], FLTCODEn[size_t(n)], 3 * n - 2, FLTn[size_t(n)]);
    // The active fault on the Status tab and the top line of the history tab both copy record 1,
    // the last fault.
    SetTextIfChanged(FAULT_ID, FLTCODEn[1]->text());
    SetTextIfChanged(FLTDES, FLTn[1]->text());
    // ERRLED mirrors the FAULT LED that the indicator loop just set.
    ERRLED->setLit(m_leds.value(QStringLiteral("FAULT"))->isLit());
    SetTextIfChanged(FLTCODE, FLTn[1]->text());
}

void TStatFault::ShowFaultRecord(QLabel *DateLabel, QLabel *TimeLabel, QLabel *CodeLabel, int First,
                                 QLabel *TextLabel) {
    // FaultRecordOf decodes the record starting at word First into the code, date, time and text
    // of one history row.
    const FaultRecordTexts r = FaultRecordOf(m_status.FaultWords, First);
    SetTextIfChanged(CodeLabel, r.Code);
    SetTextIfChanged(DateLabel, r.Date);
    SetTextIfChanged(TextLabel, r.Text);
    SetTextIfChanged(TimeLabel, r.Time);
}

// --- demo, status texts, network, help and closing --------------------------------------------

void TStatFault::DemoModeClick() {
    // Toggles demo mode. Stopping it only halts the timer; starting it first asks a running live
    // loop to stop.
    if (DemoTimer->isActive()) {
        STOPBClick();
        return;
    }
    if (State().StatusRunning)
        STOPBClick();
    DemoTimer->start();
}

// Each 500 ms tick redraws all widgets from demo data.
void TStatFault::DemoTimerTimer() { ShowStatus(); }

void TStatFault::Timer1Timer() {
    const ProgramState &s = State();
    // The first panel shows the link state. The second shows the activity: demo takes precedence,
    // and a live loop counts as ACTIVE only while online.
    SetTextIfChanged(StatusPanel1, s.CommOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    QString activity;
    if (DemoTimer && DemoTimer->isActive())
        activity = QStringLiteral(" STATUS: DEMO RUNNING");
    else if (s.StatusRunning && s.CommOnline)
        activity = QStringLiteral(" STATUS: ACTIVE");
    else if (s.CommOnline)
        activity = QStringLiteral(" STATUS: OFF (Click start button to activate real-time status and diagnostics)");
    else
        activity = QStringLiteral(" STATUS: OFF");
    SetTextIfChanged(StatusPanel2, activity);
}

void TStatFault::ScanNetwClick() {
    // Stops the loop and frees the controls at once. After the scan, the node list is rebuilt and
    // applied only if NetworkScanned is set.
    requestStop();
    State().StatusRunning = false;
    setStartControls(true);
    // The scan runs once the loop has returned, never inside it.
    busOwner().whenLoopsStopped(this, [this] {
        if (ScanNetwork)
            ScanNetwork();
        if (State().NetworkScanned) {
            FillNodeList();
            SelectStatusNode();
        }
    });
}

void TStatFault::SHOWNWClick() {
    // Stops the loop before opening the network tree. The tree opens with NodePickerMode cleared,
    // and without a tree only the stop happens.
    requestStop();
    State().StatusRunning = false;
    setStartControls(true);
    if (!HasNwT())
        return;
    CommStateData().NodePickerMode = false;
    showModal(NwT());
}

void TStatFault::DigitalOperator1Click() {
    // Without an operator panel, the menu item does nothing.
    if (OperatorPanel)
        OperatorPanel->DigitalOperator1Click(State().StatusRunning, m_status.StatusPanelTrigger);
}

// Opens the help topic for this panel.
void TStatFault::HELPClick() { commHost().GetHelp(QStringLiteral("Diagnostics_Panel")); }

void TStatFault::CloseBClick() {
    // Stops the loop and clears the keypad trigger; close() then reaches closeEvent, which runs
    // FormClose.
    requestStop();
    m_status.StatusPanelTrigger = false;
    close();
}

void TStatFault::closeEvent(QCloseEvent *event) {
    requestStop();
    FormClose();
    QDialog::closeEvent(event);
}

void TStatFault::keyPressEvent(QKeyEvent *event) {
    // Esc closes through the same path as the close box, so the loop is stopped first.
    if (event->key() == Qt::Key_Escape) {
        // CloseBClick is used here instead of the default Esc handling, which would call reject().
        CloseBClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TStatFault::done(int result) {
    // Dialog endings through accept or reject also run FormClose, not only closing through the
    // close box.
    FormClose();
    QDialog::done(result);
}

void TStatFault::FormClose() {
    // Asks the loop to stop, clears StatusRunning, stops the demo and hides the keypad when a
    // panel is set. Both closeEvent and done call it.
    requestStop();
    State().StatusRunning = false;
    DemoTimer->stop();
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
}

}  // namespace kln2
