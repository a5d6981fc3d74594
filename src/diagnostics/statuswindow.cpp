/*
 * A modal dialog that polls a drive's status over the program's link and shows it. The status page
 * has LEDs for starter state, flags and relays, three seven-segment digits, thirteen measured
 * values and the active fault; the history page has three fault records. Start runs a loop on the
 * GUI thread that pumps events and holds the bus through LoopHold; each pass with bus state 1
 * reads through readStatus and readStatusOf, which fill faultWords and move the progress bar, then
 * paints with showStatus. Stop, close, scan and network tree only request a stop through the bus
 * owner, which the loop checks on its next pass. Demo mode instead calls showStatus from a 500 ms
 * timer with demo values, and every report button or menu item emits reportRequested, which
 * runStatusReport handles.
 */
#include "diagnostics/statuswindow.h"

#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/commhost.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/eventwait.h"
#include "comm/program.h"
#include "comm/drivelink.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/keypadwindow.h"
#include "widgets/sevensegmentcharacter.h"
#include "diagnostics/statuspoll.h"
#include "diagnostics/statusreport.h"
#include "drivemodel/programstate.h"
#include "widgets/uihelper.h"
#include "widgets/ledbar.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "widgets/paintpace.h"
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

// Shown by start() as a confirmation prompt when Start is pressed while the link is offline.
const QString kOfflineText = QStringLiteral(
    "You are currently OFFLINE, in order to view status real-time you must first establish communication with the "
    "unit.\rSelect the \"Go Online\" option from the main window to establish communication.");
// The only node box entry before a node list is filled. Its characters 5 to 7 are "etw", which do
// not parse as a number, so onNodeChanged and readStatus keep the current device address while it
// is selected.
const QString kNoNetwork = QStringLiteral("No Network");

// A pass that did no I/O waits this long for events, so an idle loop does not spin.
constexpr int kIdlePassMs = 10;

// Creates a label owned by parent and gives it an object name, so the label can be found by that
// name. The caller keeps the returned pointer as well.
QLabel *named(const QString &name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

}  // namespace

// The order of steps matters: buildMenu creates the start and stop actions and buildTopBar creates
// the start and stop buttons. setStartControls further down touches all four, so it must run after
// both.
StatusWindow::StatusWindow(Program &program, QWidget *parent) : QDialog(parent), m_program(program) {
    setObjectName(QStringLiteral("StatFault"));
    setWindowTitle(QStringLiteral("Status and Fault Diagnoses"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(4);
    buildMenu();
    // menuBar() returns the bar that buildMenu has just filled, because it creates the bar only
    // once.
    layout->setMenuBar(menuBar());
    layout->addWidget(buildTopBar());
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("PageControl"));
    pageControl->addTab(buildStatusPage(), QStringLiteral("Status"));
    pageControl->addTab(buildHistoryPage(), QStringLiteral("Fault History"));
    pageControl->addTab(buildExportPage(), QStringLiteral("Export / E-Mail"));
    layout->addWidget(pageControl, 1);
    layout->addWidget(buildStatusBar());

    // While this timer runs, the window is in demo mode: stop, readStatus, showStatus and
    // updateStatusLine all test isActive() rather than a separate flag. Each timeout repaints the
    // display with demo values.
    demoTimer = new QTimer(this);
    demoTimer->setObjectName(QStringLiteral("DemoTimer"));
    demoTimer->setInterval(500);
    connect(demoTimer, &QTimer::timeout, this, &StatusWindow::onDemoTimer);
    // All report commands, whether from menu items, top bar buttons, export buttons or the mail
    // button, arrive here as one string and go to runStatusReport.
    connect(this, &StatusWindow::reportRequested, this, [this](const QString &command) { runStatusReport(*this, command); });
    // Refreshes the ONLINE/OFFLINE panel and the activity text every 500 ms. This is how a change
    // of running or demo state reaches the status bar.
    statusLineTimer = new QTimer(this);
    statusLineTimer->setObjectName(QStringLiteral("Timer1"));
    statusLineTimer->setInterval(500);
    connect(statusLineTimer, &QTimer::timeout, this, &StatusWindow::updateStatusLine);
    statusLineTimer->start();
    // The caption and the status line say what the link is, the moment it changes: a link lost
    // during a poll shows here as it does in the main window's status bar.
    connect(&m_program.events(), &ProgramEvents::linkStateChanged, this, [this] {
        // A hidden window skips the update; prepareToShow sets the caption again when the window
        // is shown.
        if (!isVisible())
            return;
        setWindowTitle(m_program.state().commOnline ? QStringLiteral("KLN2 Status : ONLINE")
                                          : QStringLiteral("KLN2 Status : OFFLINE"));
        updateStatusLine();
    });

    // A poll changes the progress bar at every request and the values at every reading, far
    // more often than anyone can read them: the window is repainted at most 25 times a second.
    new PaintPace(this, kPaintIntervalMs);

    // The keypad is never shown by this program.
    controlMenu->menuAction()->setVisible(false);
    // At rest Start is enabled and Stop is disabled.
    setStartControls(true);
    updateStatusLine();
    resize(980, 660);
}

StatusWindow::~StatusWindow() = default;

// Creates the bar on the first call only; every later call returns the same bar.
QMenuBar *StatusWindow::menuBar() {
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    }
    return m_menuBar;
}

// Each menu item gets an object name and a shortcut that works while this window is active.
// Preview and Print pass no slot and are connected to lambdas that emit reportRequested instead.
void StatusWindow::buildMenu() {
    QMenuBar *bar = menuBar();
    const auto item = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key,
                             void (StatusWindow::*slot)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    startAction = item(file, "StartB", QStringLiteral("Diagnostics On"), QKeySequence(Qt::Key_F6), &StatusWindow::start);
    stopAction = item(file, "StopB", QStringLiteral("Diagnostics Off"), QKeySequence(Qt::Key_F7), &StatusWindow::stop);
    previewAction = item(file, "Printpreview1", QStringLiteral("Print preview"), {}, nullptr);
    connect(previewAction, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    printAction = item(file, "Print1", QStringLiteral("Print..."), QKeySequence(QStringLiteral("Ctrl+P")), nullptr);
    connect(printAction, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    demoMode = item(file, "DemoMode", QStringLiteral("Demo Mode"), QKeySequence(QStringLiteral("Alt+D")),
                    &StatusWindow::toggleDemo);
    file->addSeparator();
    exitAction = item(file, "Exit1", QStringLiteral("E&xit"), {}, &StatusWindow::stopAndClose);

    // This menu holds only the keypad item, and the constructor hides it.
    controlMenu = bar->addMenu(QStringLiteral("&Control"));
    controlMenu->setObjectName(QStringLiteral("Control1"));
    keypadAction = item(controlMenu, "DigitalOperator1", QStringLiteral("&Panel (Keypad)"),
                            QKeySequence(QStringLiteral("Alt+K")), &StatusWindow::showKeypad);

    QMenu *network = bar->addMenu(QStringLiteral("&Network"));
    scanNetworkAction = item(network, "ScanNetw", QStringLiteral("&Scan Network"), {}, &StatusWindow::startNetworkScan);
    networkTreeAction = item(network, "ShowNW", QStringLiteral("Network &Tree"), {}, &StatusWindow::openNetworkTree);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    helpAction = item(help, "GetHelp1", QStringLiteral("Help"), QKeySequence(Qt::Key_F1), &StatusWindow::showHelp);
}

// These buttons repeat the File menu commands. autoDefault is switched off so that Enter in the
// dialog does not press one of them.
QWidget *StatusWindow::buildTopBar() {
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("TopBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 4);
    const auto button = [bar, row](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    startButton = button("StartB1", QStringLiteral("Diagnostics On"));
    stopButton = button("StopB1", QStringLiteral("Diagnostics Off"));
    preview = button("Preview", QStringLiteral("Preview"));
    print = button("Print", QStringLiteral("Print"));
    demoButton = button("DemoButton", QStringLiteral("Demo On/Off"));
    helpButton = button("HelpButton", QStringLiteral("Help"));
    closeButton = button("CloseButton", QStringLiteral("Close"));
    row->addStretch(1);
    row->addWidget(named(QStringLiteral("NetworkCaption"), QStringLiteral("Network:"), bar));
    nodeBox = new QComboBox(bar);
    nodeBox->setObjectName(QStringLiteral("Node1"));
    nodeBox->setMinimumWidth(130);
    row->addWidget(nodeBox);

    connect(startButton, &QPushButton::clicked, this, &StatusWindow::start);
    connect(stopButton, &QPushButton::clicked, this, &StatusWindow::stop);
    connect(preview, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    connect(print, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    connect(demoButton, &QPushButton::clicked, this, &StatusWindow::toggleDemo);
    connect(helpButton, &QPushButton::clicked, this, &StatusWindow::showHelp);
    connect(closeButton, &QPushButton::clicked, this, &StatusWindow::stopAndClose);
    // activated is emitted only for a user's choice and not for setCurrentIndex, which is why
    // selectStatusNode calls onNodeChanged itself.
    connect(nodeBox, &QComboBox::activated, this, &StatusWindow::onNodeChanged);
    return bar;
}

// Every indicator is registered in m_leds or m_segments under its object name. Every name in
// kStatusIndicators must be registered here, because showStatus uses the looked-up pointer without
// checking it.
QWidget *StatusWindow::buildStatusPage() {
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
    // The three seven-segment digits are registered by name in m_segments.
    for (const char *name : {"SCA", "SCB", "SCC"}) {
        auto *segment = new SevenSegmentCharacter(display);
        segment->setObjectName(QLatin1String(name));
        m_segments.insert(QLatin1String(name), segment);
        displayRow->addWidget(segment);
    }
    displayRow->addStretch(1);

    auto *values = new QGroupBox(QStringLiteral("Measured Values"), page);
    auto *valueGrid = new QGridLayout(values);
    // Captions follow the order of kStatusValues, so row i shows caption i, the value label and,
    // if the value has units, its unit label.
    static const char *const captions[kStatusValueCount] = {
        "Thermal Capacity", "Phase A Current", "Phase B Current", "Phase C Current", "Average Current",
        "RMS Phase Current", "Line AB Voltage", "Line BC Voltage", "Line CA Voltage", "Average Voltage",
        "Ground Fault Current", "Power Factor", "Kilo/Mega Watt"};
    for (int i = 0; i < kStatusValueCount; ++i) {
        const StatusValueDef &def = kStatusValues[size_t(i)];
        valueGrid->addWidget(new QLabel(QLatin1String(captions[i]) + QLatin1Char(':'), values), i, 0);
        // m_values holds value labels and unit labels alike, keyed by object name. showStatus
        // changes the power units through the unit label named lblKiloMegaWatt_Unit, so that name
        // must be one of the unitName entries.
        QLabel *value = named(QLatin1String(def.valueName), QStringLiteral("-"), values);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(90);
        value->setFrameShape(QFrame::StyledPanel);
        value->setFrameShadow(QFrame::Sunken);
        m_values.insert(QLatin1String(def.valueName), value);
        valueGrid->addWidget(value, i, 1);
        // A value without a unitName leaves column 2 of its row empty.
        if (def.unitName) {
            QLabel *units = named(QLatin1String(def.unitName), QLatin1String(def.units), values);
            units->setMinimumWidth(30);
            m_values.insert(QLatin1String(def.unitName), units);
            valueGrid->addWidget(units, i, 2);
        }
    }
    valueGrid->setColumnStretch(0, 1);

    auto *active = new QGroupBox(QStringLiteral("Active Fault:"), page);
    auto *activeRow = new QHBoxLayout(active);
    faultIdLabel = named(QStringLiteral("FAULT_ID"), QStringLiteral("---"), active);
    faultIdLabel->setMinimumWidth(60);
    faultIdLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    faultTextLabel = named(QStringLiteral("FLTDES"), QStringLiteral("<none>"), active);
    faultTextLabel->setTextFormat(Qt::PlainText);
    activeRow->addWidget(faultIdLabel);
    activeRow->addWidget(faultTextLabel, 1);

    // The values group spans rows 0 to 2 of column 2, and the active fault group spans columns 0
    // and 1 of row 2. The stretch on row 3 keeps the groups at the top.
    grid->addWidget(state, 0, 0);
    grid->addWidget(flags, 0, 1);
    grid->addWidget(values, 0, 2, 3, 1);
    grid->addWidget(relays, 1, 0);
    grid->addWidget(display, 1, 1);
    grid->addWidget(active, 2, 0, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

// The record label arrays are indexed 1 to 3 and slot 0 is unused; records[0] is empty for the
// same reason. Record n sits on grid row n below the header row, with object names FLTn, FLTnCODE,
// FLTn_DATE and FLTn_TIME.
QWidget *StatusWindow::buildHistoryPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("FaultHistoryPage"));
    auto *column = new QVBoxLayout(page);

    auto *top = new QGroupBox(QStringLiteral("Active/Last Fault:"), page);
    auto *topRow = new QHBoxLayout(top);
    // The fault LED is not in m_leds: led("ERRLED") returns it directly, and showStatus copies the
    // FAULT LED's state onto it.
    faultLed = new LedIndicator(QColor(235, 30, 30), top);
    faultLed->setObjectName(QStringLiteral("ERRLED"));
    faultLed->setFixedSize(22, 14);
    faultCodeLabel = named(QStringLiteral("FLTCODE"), QStringLiteral("<none>"), top);
    faultCodeLabel->setTextFormat(Qt::PlainText);
    topRow->addWidget(faultLed);
    topRow->addWidget(faultCodeLabel, 1);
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
    static const char *const records[] = {"", "Last fault", "Previous fault", "Oldest fault"};
    for (int n = 1; n <= 3; ++n) {
        const QString prefix = QStringLiteral("FLT%1").arg(n);
        grid->addWidget(new QLabel(QLatin1String(records[n]), history), n, 0);
        historyCodeLabels[size_t(n)] = named(prefix + QStringLiteral("CODE"), QStringLiteral("---"), history);
        historyTextLabels[size_t(n)] = named(prefix, QStringLiteral("<none>"), history);
        historyTextLabels[size_t(n)]->setTextFormat(Qt::PlainText);
        historyDateLabels[size_t(n)] = named(prefix + QStringLiteral("_DATE"), QStringLiteral("-"), history);
        historyTimeLabels[size_t(n)] = named(prefix + QStringLiteral("_TIME"), QStringLiteral("-"), history);
        grid->addWidget(historyCodeLabels[size_t(n)], n, 1);
        grid->addWidget(historyTextLabels[size_t(n)], n, 2);
        grid->addWidget(historyDateLabels[size_t(n)], n, 3);
        grid->addWidget(historyTimeLabels[size_t(n)], n, 4);
    }
    grid->setColumnStretch(2, 1);
    grid->setHorizontalSpacing(18);
    column->addWidget(history);
    column->addStretch(1);
    return page;
}

// The caption doubles as the report command, while the object name can differ; for example, the
// HTM button is named "HTML".
QWidget *StatusWindow::buildExportPage() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("ExportPage"));
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Select format to export status and diagnostics overview"), page));
    auto *formats = new QHBoxLayout;
    const std::pair<const char *, const char *> exports[] = {
        {"PDF", "PDF"}, {"XLS", "XLS"}, {"RTF", "RTF"}, {"HTM", "HTML"},
        {"JPG", "JPG"}, {"GIF", "GIF"}, {"BMP", "BMP"}, {"TIFF", "TIFF"},
    };
    for (const auto &[caption, name] : exports) {
        auto *b = new QPushButton(QLatin1String(caption), page);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setMinimumHeight(36);
        exportButtons.insert(QLatin1String(caption), b);
        formats->addWidget(b);
        // Each button captures its own copy of the command string.
        const QString command = QLatin1String(caption);
        connect(b, &QPushButton::clicked, this, [this, command] { emit reportRequested(command); });
    }
    formats->addStretch(1);
    column->addLayout(formats);

    auto *mail = new QGroupBox(QStringLiteral("E-Mail"), page);
    auto *form = new QGridLayout(mail);
    mailTo = new QLineEdit(mail);
    mailTo->setObjectName(QStringLiteral("MailTo"));
    mailSubject = new QLineEdit(mail);
    mailSubject->setObjectName(QStringLiteral("MailSubject"));
    mailMessage = new QPlainTextEdit(mail);
    mailMessage->setObjectName(QStringLiteral("MailMessage"));
    form->addWidget(new QLabel(QStringLiteral("To:"), mail), 0, 0);
    form->addWidget(mailTo, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Subject:"), mail), 1, 0);
    form->addWidget(mailSubject, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Message:"), mail), 2, 0, Qt::AlignTop);
    form->addWidget(mailMessage, 2, 1);
    // Create E-Mail sends the "Mail" command. The status label beside it starts as "-".
    createMailButton = new QPushButton(QStringLiteral("Create &E-Mail"), mail);
    createMailButton->setObjectName(QStringLiteral("CreateMail"));
    createMailButton->setAutoDefault(false);
    connect(createMailButton, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Mail")); });
    mailStatusLabel = named(QStringLiteral("MAILSTAT"), QStringLiteral("-"), mail);
    auto *mailRow = new QHBoxLayout;
    mailRow->addWidget(createMailButton);
    mailRow->addWidget(mailStatusLabel, 1);
    form->addLayout(mailRow, 3, 1);
    column->addWidget(mail, 1);
    return page;
}

// From left to right: the link panel (ONLINE/OFFLINE), the activity text and a 16-segment bar
// showing the progress of the current poll as a percentage.
QWidget *StatusWindow::buildStatusBar() {
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 4);
    linkPanel = named(QStringLiteral("StatusPanel1"), QStringLiteral("OFFLINE"), bar);
    linkPanel->setFrameShape(QFrame::StyledPanel);
    linkPanel->setMinimumWidth(90);
    activityPanel = named(QStringLiteral("StatusPanel2"), QString(), bar);
    activityPanel->setFrameShape(QFrame::StyledPanel);
    pollBar = new LedBar(bar);
    pollBar->setObjectName(QStringLiteral("Gauge1"));
    pollBar->setSegmentCount(16);
    pollBar->setFixedWidth(200);
    row->addWidget(linkPanel);
    row->addWidget(activityPanel, 1);
    row->addWidget(pollBar);
    return bar;
}

// --- lookups -----------------------------------------------------------------------------------

LedIndicator *StatusWindow::led(const QString &name) const {
    // ERRLED is checked first because it is not in m_leds. For any other unknown name, QMap::value
    // returns a null pointer.
    if (name == QLatin1String("ERRLED"))
        return faultLed;
    return m_leds.value(name);
}

SevenSegmentCharacter *StatusWindow::segment(const QString &name) const { return m_segments.value(name); }

QLabel *StatusWindow::valueLabel(const QString &name) const { return m_values.value(name); }

// An LED counts as on when lit, and a digit counts as on when it is not powered off. LEDs are
// looked up first, and a name found in neither map gives false.
bool StatusWindow::indicatorState(const QString &name) const {
    if (const LedIndicator *indicator = led(name))
        return indicator->isLit();
    if (const SevenSegmentCharacter *digit = segment(name))
        return !digit->powerOff();
    return false;
}

// --- state helpers -----------------------------------------------------------------------------

bool StatusWindow::isMultiDrop() const { return m_program.link().isMultiDrop(); }

// The stop flag is kept by the bus owner for the Status user. The loop in start() polls it, and
// requestStop sets it.
bool StatusWindow::stopRequested() const { return m_program.bus().stopRequested(BusUser::Status); }

void StatusWindow::requestStop() { m_program.bus().requestStop(BusUser::Status); }

void StatusWindow::setStartControls(bool startEnabled) {
    startAction->setEnabled(startEnabled);
    startButton->setEnabled(startEnabled);
    stopAction->setEnabled(!startEnabled);
    stopButton->setEnabled(!startEnabled);
}

// Scales the progress to a percentage of kStatusProgressMaximum; a progress of half the maximum
// gives 50. The multiplication comes before the integer division so that small steps are not lost.
void StatusWindow::setbar(quint16 progress) {
    pollBar->setPosition(int(progress) * 100 / kStatusProgressMaximum);
}

void StatusWindow::addEventToLog(const QString &s) { (void)s; }

// --- showing and the node list -----------------------------------------------------------------

void StatusWindow::showEvent(QShowEvent *event) {
    // Spontaneous show events come from the window system, such as a restore after minimizing.
    // Only a show made by the program resets the window.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        prepareToShow();
}

// Every show starts on the Status page with the single "No Network" entry, node index 0, an empty
// bar, bus state 1 (the state in which the loop reads) and demo mode off.
void StatusWindow::prepareToShow() {
    ProgramState &s = m_program.state();
    pageControl->setCurrentIndex(0);
    nodeBox->clear();
    nodeBox->addItem(kNoNetwork);
    m_status.statusNodeIndex = 0;
    setbar(0);
    m_program.bus().setBusState(1);
    demoTimer->stop();
    setWindowTitle(s.commOnline ? QStringLiteral("KLN2 Status : ONLINE") : QStringLiteral("KLN2 Status : OFFLINE"));

    // Without a multi-drop link the node box and the network items stay disabled and nothing more
    // is done.
    if (s.offlineView || !isMultiDrop()) {
        nodeBox->setEnabled(false);
        nodeBox->setCurrentIndex(0);
        scanNetworkAction->setEnabled(false);
        networkTreeAction->setEnabled(false);
        if (!isMultiDrop())
            return;
    }
    scanNetworkAction->setEnabled(true);
    networkTreeAction->setEnabled(true);
    nodeBox->setEnabled(true);
    // This first call selects index 0, the "No Network" entry, so the device address is left as it
    // is.
    selectStatusNode();
    // An unscanned network prompts the user. scanNetwork may be unset, and the list is filled only
    // if a scan has marked the network as scanned.
    if (s.networkScanned) {
        fillNodeList();
    } else if (ask(PromptKind::Confirmation,
                   QStringLiteral("Network has not been scanned !, would you like to scan it now ?"), pbYes | pbNo) ==
               pbYes) {
        if (scanNetwork)
            scanNetwork();
        if (s.networkScanned)
            fillNodeList();
    } else {
        nodeBox->setEnabled(true);
        nodeBox->clear();
        nodeBox->addItem(kNoNetwork);
        nodeBox->setCurrentIndex(0);
        m_status.statusNodeIndex = 0;
    }
    // Applies the index that fillNodeList may have set to the current device's row.
    selectStatusNode();
}

// Lists every address from 1 to kMaxNetworkNodes whose nodeId is nonzero as "Node" plus three
// zero-padded digits. For example, with nodes 3 and 7 and device address 7, the list is "Node 003"
// and "Node 007", and the index becomes 1. If the device is not listed, statusNodeIndex keeps its
// earlier value.
void StatusWindow::fillNodeList() {
    const ProgramState &s = m_program.state();
    nodeBox->clear();
    for (int address = 1; address <= kMaxNetworkNodes; ++address) {
        if (!s.networkNodes[size_t(address)].nodeId)
            continue;
        nodeBox->addItem(QStringLiteral("Node %1").arg(address, 3, 10, QLatin1Char('0')));
        if (address == s.deviceAddress)
            m_status.statusNodeIndex = nodeBox->count() - 1;
    }
}

void StatusWindow::selectStatusNode() {
    nodeBox->setCurrentIndex(m_status.statusNodeIndex);
    onNodeChanged();
}

// Reads the three digits after "Node ": "Node 007" gives 7. A text that does not parse, or an
// address outside 1 to kMaxNetworkNodes, leaves deviceAddress unchanged.
void StatusWindow::onNodeChanged() {
    if (nodeBox->count() == 0 || !isMultiDrop())
        return;
    bool ok = false;
    const int address = nodeBox->currentText().mid(5, 3).toInt(&ok);
    if (ok && address >= 1 && address <= kMaxNetworkNodes)
        m_program.state().deviceAddress = address;
}

// --- the polling loop --------------------------------------------------------------------------

void StatusWindow::start() {
    ProgramState &s = m_program.state();
    if (s.statusRunning)
        return;
    if (!s.commOnline) {
        ask(PromptKind::Confirmation, kOfflineText, pbOk);
        return;
    }
    if (demoTimer->isActive())
        stop();
    if (isMultiDrop() && !s.networkScanned) {
        showInformation(QStringLiteral("Please scan network first !"));
        return;
    }
    // The previous loop may still be unwinding after a Stop, or another loop, transfer or scan
    // holds the bus: then this Start is ignored.
    LoopHold hold(BusUser::Status);
    // The hold is a local, so it stays taken for the whole loop until start returns.
    if (!hold.began())
        return;

    setStartControls(false);
    s.statusRunning = true;
    // With the keypad active the bus state becomes 2, and passes do no reading until the state is
    // 1 again; they only sync the keypad and wait.
    if (s.keypadActive)
        m_program.bus().setBusState(2);
    // Clearing the fault words keeps records from an earlier run from showing before the first
    // reading.
    m_status.faultWords.fill(0);
    setbar(0);

    // Each pass first handles pending events, so a Stop click, a close or a timer is seen before
    // the stop flag is tested. A lost link requests a stop, so the next pass ends the loop.
    for (;;) {
        QCoreApplication::processEvents();
        if (stopRequested())
            break;
        bool didIo = false;
        if (m_program.bus().busState() == 1) {
            if (!s.commOnline) {
                showInformation(QStringLiteral("Communication has been lost."));
                requestStop();
                s.statusRunning = false;
            } else {
                didIo = true;
                // A failure after a stop was requested ends the loop on its next check without a
                // warning. Any other failure beeps, warns and ends the loop at once.
                if (!readStatus() && !stopRequested()) {
                    beep();
                    showWarning(QStringLiteral("Communication failed no Status Report Available"));
                    s.statusRunning = false;
                    break;
                }
                if (!stopRequested())
                    showStatus();
            }
        }
        // The keypad is synced on every pass, including passes that did no reading.
        KeypadWindow::synchronizeWithKeypad(m_program.bus(), m_status.statusPanelTrigger);
        // An idle pass waits up to kIdlePassMs but returns early once a stop is requested.
        if (!didIo)
            waitProcessingEvents([this] { return stopRequested(); }, kIdlePassMs);
    }
    // Reached on every exit from the loop; the keypad trigger is cleared and Start is enabled
    // again.
    m_status.statusPanelTrigger = false;
    keypadAction->setEnabled(false);
    setStartControls(true);
}

// On a multi-drop link the node comes from the selected entry, otherwise from the device address.
// The node read is stored in statusNode, and readStatusOf reports its progress to the bar through
// setbar.
bool StatusWindow::readStatus() {
    // A node text without an address keeps the device address.
    int node = m_program.state().deviceAddress;
    if (isMultiDrop()) {
        bool ok = false;
        const int address = nodeBox->currentText().mid(5, 3).toInt(&ok);
        if (ok && address >= 1 && address <= kMaxNetworkNodes)
            node = address;
    }
    m_status.statusNode = quint16(node);
    return readStatusOf(m_program.link(), m_program.state(), node, m_program.bus().cancelFlag(BusUser::Status),
                        m_status.faultWords, [this](int position) { setbar(quint16(position)); },
                        demoTimer->isActive());
}

// While demo mode is on, Stop ends only the demo and leaves any polling request untouched.
// Otherwise it sets the stop flag and enables Start before the loop has finished unwinding;
// LoopHold is what refuses a new Start during that time.
void StatusWindow::stop() {
    if (demoTimer->isActive()) {
        demoTimer->stop();
        return;
    }
    requestStop();
    m_program.state().statusRunning = false;
    setStartControls(true);
}

// --- the display -------------------------------------------------------------------------------

void StatusWindow::showStatus() {
    // In demo mode the scaling is reset and demo fault words replace the read ones.
    // m_showsDemoValues records which kind of values is on screen.
    const bool demo = demoTimer->isActive();
    if (demo) {
        resetCurrentChannelScaling();
        setDemoFaultWords(m_status.faultWords);
    }
    m_showsDemoValues = demo;
    for (const StatusIndicatorDef &def : kStatusIndicators) {
        const bool lit = indicatorLit(def, demo);
        const QString name = QLatin1String(def.name);
        if (def.kind == IndicatorKind::Segment)
            m_segments.value(name)->setPowerOff(!lit);
        else
            m_leds.value(name)->setLit(lit);
    }
    for (const StatusValueDef &def : kStatusValues)
        setTextIfChanged(m_values.value(QLatin1String(def.valueName)), statusValueText(def, demo));
    setTextIfChanged(m_values.value(QStringLiteral("lblKiloMegaWatt_Unit")), powerUnitsText(demo));
    // Records 1, 2 and 3 begin at fault word indexes 1, 4 and 7. They must be painted before the
    // active fault lines below copy record 1's texts.
    for (int n = 1; n <= 3; ++n)
        showFaultRecord(historyDateLabels[size_t(n)], historyTimeLabels[size_t(n)], historyCodeLabels[size_t(n)], 3 * n - 2, historyTextLabels[size_t(n)]);
    setTextIfChanged(faultIdLabel, historyCodeLabels[1]->text());
    setTextIfChanged(faultTextLabel, historyTextLabels[1]->text());
    // The fault LED follows the FAULT LED, which the indicator loop above has already set for this
    // pass.
    faultLed->setLit(m_leds.value(QStringLiteral("FAULT"))->isLit());
    // faultCodeLabel shows record 1's description text, the same text as FLTDES.
    setTextIfChanged(faultCodeLabel, historyTextLabels[1]->text());
}

// The record's code, date, description and time come from faultRecordOf, starting at word index
// first.
void StatusWindow::showFaultRecord(QLabel *dateLabel, QLabel *timeLabel, QLabel *codeLabel, int first,
                                 QLabel *textLabel) {
    const FaultRecordTexts r = faultRecordOf(m_status.faultWords, first);
    setTextIfChanged(codeLabel, r.code);
    setTextIfChanged(dateLabel, r.date);
    setTextIfChanged(textLabel, r.text);
    setTextIfChanged(timeLabel, r.time);
}

// --- demo, status texts, network, help and closing --------------------------------------------

void StatusWindow::toggleDemo() {
    // A second toggle ends the demo. Starting the demo stops any polling first, and the first demo
    // paint comes after one 500 ms interval.
    if (demoTimer->isActive()) {
        stop();
        return;
    }
    if (m_program.state().statusRunning)
        stop();
    demoTimer->start();
}

void StatusWindow::onDemoTimer() { showStatus(); }

// The activity text is chosen in order: demo running, then polling while online, then online but
// idle, then offline.
void StatusWindow::updateStatusLine() {
    const ProgramState &s = m_program.state();
    setTextIfChanged(linkPanel, s.commOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    QString activity;
    if (demoTimer && demoTimer->isActive())
        activity = QStringLiteral(" STATUS: DEMO RUNNING");
    else if (s.statusRunning && s.commOnline)
        activity = QStringLiteral(" STATUS: ACTIVE");
    else if (s.commOnline)
        activity = QStringLiteral(" STATUS: OFF (Click start button to activate real-time status and diagnostics)");
    else
        activity = QStringLiteral(" STATUS: OFF");
    setTextIfChanged(activityPanel, activity);
}

// The stop is requested at once, but the scan waits until the bus owner reports that loops have
// stopped, so it never runs inside the polling loop. A successful scan refills the list and
// applies the device's row.
void StatusWindow::startNetworkScan() {
    requestStop();
    m_program.state().statusRunning = false;
    setStartControls(true);
    // The scan runs once the loop has returned, never inside it.
    m_program.bus().whenLoopsStopped(this, [this] {
        if (scanNetwork)
            scanNetwork();
        if (m_program.state().networkScanned) {
            fillNodeList();
            selectStatusNode();
        }
    });
}

// Polling is stopped even when there is no node picker dialog to show. The picker is opened with
// nodePickerMode off.
void StatusWindow::openNetworkTree() {
    requestStop();
    m_program.state().statusRunning = false;
    setStartControls(true);
    if (!hasNodePickerDialog())
        return;
    m_program.comm().nodePickerMode = false;
    showModal(nodePickerDialog());
}

// The keypad shows only when a keypad window is set, and the menu item that calls this is hidden.
void StatusWindow::showKeypad() {
    if (keypadWindow)
        keypadWindow->showKeypad(m_program.state().statusRunning, m_status.statusPanelTrigger);
}

void StatusWindow::showHelp() { commHost().getHelp(QStringLiteral("Diagnostics_Panel")); }

// close() goes on to closeEvent, which requests the stop again and runs the full cleanup.
void StatusWindow::stopAndClose() {
    requestStop();
    m_status.statusPanelTrigger = false;
    close();
}

// Stops polling and the demo and hides the keypad before the dialog closes.
void StatusWindow::closeEvent(QCloseEvent *event) {
    requestStop();
    cleanUpOnClose();
    QDialog::closeEvent(event);
}

void StatusWindow::keyPressEvent(QKeyEvent *event) {
    // Esc closes through the same path as the close box, so the loop is stopped first.
    if (event->key() == Qt::Key_Escape) {
        stopAndClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Gives the same cleanup as closeEvent to a dialog ended through done(), accept() or reject().
void StatusWindow::done(int result) {
    cleanUpOnClose();
    QDialog::done(result);
}

// Ends polling and demo mode and hides the keypad; every step only stops or hides something.
void StatusWindow::cleanUpOnClose() {
    requestStop();
    m_program.state().statusRunning = false;
    demoTimer->stop();
    if (keypadWindow)
        keypadWindow->hideKeypad();
}

}  // namespace kln2
