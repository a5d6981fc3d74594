/*
 * Runs the monitor panel, a modal window of four meters that each show one starter signal on one
 * of five stacked displays. The polling loop belongs to m_controller: StartBClick hands it this
 * window, STOPBClick, closing and Exit ask it to stop, and MonitorRunning in the program state
 * tells whether it runs. Each reading arrives in the controller's shared CurrentReading, which
 * UpdateMeters draws into one meter at a time, ranged by the meter's manual scale or by the
 * reading's own limits. Demo mode draws prepared demo signals from DemoTimer instead of the link,
 * and setup files save and restore the meters' signals, nodes and types.
 */
#include "monitor/tmoni.h"

#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/commhost.h"
#include "comm/driveservices.h"
#include "widgets/prmbinding.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "widgets/zanuihelper.h"
#include "monitor/monitorreport.h"
#include "monitor/monitorsetupfile.h"
#include "monitor/tscale.h"
#include "monitor/tsetmoni.h"
#include "widgets/ledbar.h"
#include "widgets/modalrunner.h"
#include "widgets/paintpace.h"
#include "platform/promptservice.h"
#include "widgets/lineargauge.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/slidingscale.h"
#include "widgets/smoothgauge.h"
#include "widgets/stripchart.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kln2 {

namespace {

// Holds a label whose text changes with every reading. A label laid out by a layout makes the
// window lay itself out anew at each new text (which repaints all of it); held here it only
// fills the holder, whose size the layout gives.
class ValueHolder : public QWidget {
public:
    // The holder takes ownership of the label and is at least 30 px high.
    ValueHolder(QLabel *Label, QWidget *Parent) : QWidget(Parent), m_label(Label) {
        Label->setParent(this);
        setFixedHeight(std::max(30, Label->sizeHint().height()));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Wide enough for a reading like "0000.00 AA" plus 16 px, so common readings fit without
        // the holder asking for more width.
        return {m_label->fontMetrics().horizontalAdvance(QStringLiteral("0000.00 AA")) + 16, height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // Of a fixed size, the label's new texts no longer ask the holder to lay it out again.
        m_label->setFixedSize(size());
        m_label->move(0, 0);
    }

private:
    QLabel *m_label;
};

const QString kNoNetwork = QStringLiteral("No Network");

// MonSigChange paints a meter's signal selector and value label yellow when a signal is selected
// and light blue otherwise.
const QColor kSelectedBack(255, 255, 0);
const QColor kUnselectedBack(217, 233, 251);

}  // namespace

TMoni::TMoni(QWidget *parent)
    : QDialog(parent), m_setMoni(new TSetMoni(this)), m_scale(new TScale(this)) {
    setObjectName(QStringLiteral("Moni"));
    setWindowTitle(QStringLiteral("Monitor Panel"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(4);
    buildMenu();
    layout->setMenuBar(menuBar());
    layout->addWidget(buildTopBar());
    MonitorSelection = new QTabWidget(this);
    MonitorSelection->setObjectName(QStringLiteral("MonitorSelection"));
    MonitorSelection->addTab(buildMeterPage(), QStringLiteral("Monitor"));
    MonitorSelection->addTab(buildExportPage(), QStringLiteral("Export / E-Mail"));
    layout->addWidget(MonitorSelection, 1);
    layout->addWidget(buildStatusBar());

    // Every 500 ms the status line is refreshed from the link state and the controller's status
    // text.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TMoni::Timer1Timer);
    Timer1->start();
    // The caption and the status line say what the link is, the moment it changes.
    connect(&programEvents(), &ProgramEvents::linkStateChanged, this, [this] {
        // A hidden panel gets its caption from FormShow at the next showing.
        if (!isVisible())
            return;
        setWindowTitle(State().CommOnline ? QStringLiteral("KLN2 Monitor Panel : ONLINE")
                                          : QStringLiteral("KLN2 Monitor Panel : OFFLINE"));
        Timer1Timer();
    });
    // Each 100 ms tick serves one meter, so with four meters each demo meter is redrawn about
    // every fourth tick.
    DemoTimer = new QTimer(this);
    DemoTimer->setObjectName(QStringLiteral("DemoTimer"));
    DemoTimer->setInterval(100);
    connect(DemoTimer, &QTimer::timeout, this, &TMoni::DemoTimerTimer);
    // All print, preview, export and mail requests pass through one signal, whose text names the
    // report command.
    connect(this, &TMoni::reportRequested, this,
            [this](const QString &command) { RunMonitorReport(*this, command); });

    // FormCreate
    ControlMenu->menuAction()->setVisible(false);
    TCurrentReading &r = m_controller.state().CurrentReading;
    r = TCurrentReading{};
    // A non-empty Text makes UpdateMeters draw each meter instead of disabling its value label.
    r.Text = QStringLiteral("0");
    for (int n = 1; n <= kMonitorMeters; ++n)
        UpdateMeters(n);
    Timer1Timer();
    resize(1240, 640);
    // The meters change with every reading: the panel is repainted at most 25 times a second.
    new PaintPace(this, 40);
}

TMoni::~TMoni() = default;

// --- building ----------------------------------------------------------------------------------

QMenuBar *TMoni::menuBar() {
    // Created on first use, so buildMenu and the layout's menu bar are the same widget.
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    }
    return m_menuBar;
}

void TMoni::buildMenu() {
    QMenuBar *bar = menuBar();
    // Window-wide shortcuts make F6, F7 and the others work from any control of the panel.
    const auto item = [](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    StartB = item(file, "StartB", QStringLiteral("Monitor On"), QKeySequence(Qt::Key_F6));
    connect(StartB, &QAction::triggered, this, &TMoni::StartBClick);
    StopB = item(file, "StopB", QStringLiteral("Monitor Off"), QKeySequence(Qt::Key_F7));
    connect(StopB, &QAction::triggered, this, &TMoni::STOPBClick);
    Printpreview1 = item(file, "Printpreview1", QStringLiteral("Print preview"), {});
    connect(Printpreview1, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    Print1 = item(file, "Print1", QStringLiteral("Print..."), QKeySequence(QStringLiteral("Ctrl+P")));
    connect(Print1, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    DemoMode = item(file, "DemoMode", QStringLiteral("Demo Mode"), QKeySequence(QStringLiteral("Alt+D")));
    connect(DemoMode, &QAction::triggered, this, &TMoni::DemoModeClick);
    file->addSeparator();
    Exit1 = item(file, "Exit1", QStringLiteral("E&xit"), {});
    connect(Exit1, &QAction::triggered, this, &TMoni::ExitButtonClick);

    ControlMenu = bar->addMenu(QStringLiteral("&Control"));
    ControlMenu->setObjectName(QStringLiteral("Control1"));
    // The Keypad action is not connected to anything.
    item(ControlMenu, "Keypad1", QStringLiteral("&Keypad"), {});

    QMenu *network = bar->addMenu(QStringLiteral("&Network"));
    ScanNetw = item(network, "ScanNetw", QStringLiteral("&Scan Network"), {});
    connect(ScanNetw, &QAction::triggered, this, &TMoni::ScanNetwClick);
    ShowNW = item(network, "ShowNW", QStringLiteral("Network &Tree"), {});
    connect(ShowNW, &QAction::triggered, this, &TMoni::SHOWNWClick);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    GetHelp1 = item(help, "GetHelp1", QStringLiteral("Help"), QKeySequence(Qt::Key_F1));
    connect(GetHelp1, &QAction::triggered, this, &TMoni::HELPClick);
}

QWidget *TMoni::buildTopBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 0);
    // No top-bar button is auto-default, so Enter in a selector does not press one.
    const auto button = [bar, row](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    Start1 = button("Start1", QStringLiteral("Monitor On"), QStringLiteral("Start monitoring"));
    Stop1 = button("Stop1", QStringLiteral("Monitor Off"), QStringLiteral("Stop monitoring"));
    OpenFile = button("OpenFile", QStringLiteral("Open..."), QStringLiteral("Open Configuration File"));
    SaveFile = button("SaveFile", QStringLiteral("Save..."), QStringLiteral("Save Signal Selection"));
    DemoButton = button("DemoButton", QStringLiteral("Demo On/Off"), QString());
    Preview = button("Preview", QStringLiteral("Preview"), QStringLiteral("Monitor Report Preview"));
    Print = button("Print", QStringLiteral("Print"), QStringLiteral("Print Monitor Report"));
    row->addStretch(1);
    HelpButton = button("HelpButton", QStringLiteral("Help"), QString());
    CloseButton = button("CloseButton", QStringLiteral("Close"), QString());
    connect(Start1, &QPushButton::clicked, this, &TMoni::StartBClick);
    connect(Stop1, &QPushButton::clicked, this, &TMoni::STOPBClick);
    connect(OpenFile, &QPushButton::clicked, this, &TMoni::Loadsetup1Click);
    connect(SaveFile, &QPushButton::clicked, this, &TMoni::Savesetup1Click);
    connect(DemoButton, &QPushButton::clicked, this, &TMoni::DemoModeClick);
    connect(Preview, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    connect(Print, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    connect(HelpButton, &QPushButton::clicked, this, &TMoni::HELPClick);
    connect(CloseButton, &QPushButton::clicked, this, &TMoni::ExitButtonClick);
    return bar;
}

QWidget *TMoni::buildMeterPage() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(4);
    // Above the meters rather than beside the buttons, so that a narrow window keeps it whole.
    auto *hint = new QLabel(QStringLiteral("Select monitor signals below then press Monitor On"), page);
    hint->setStyleSheet(QStringLiteral("color: #1f4e96; font-weight: bold;"));
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    for (int n = 1; n <= kMonitorMeters; ++n)
        row->addWidget(buildMeter(n), 1);
    column->addLayout(row, 1);
    return page;
}

QWidget *TMoni::buildMeter(int n) {
    TMeterControls &m = Meter(n);
    auto *box = new QGroupBox(QStringLiteral("Meter %1").arg(n), this);
    auto *column = new QVBoxLayout(box);
    const auto named = [n](QWidget *w, const char *prefix, const char *suffix = "") {
        w->setObjectName(QLatin1String(prefix) + QString::number(n) + QLatin1String(suffix));
        return w;
    };

    // The pages' order fixes the meter types: 0 round gauge with Reset Max, 1 sliding scale, 2
    // digits with LED bar, 3 strip chart, 4 linear gauge; ApplyMeterType selects the page by that
    // index.
    m.Displays = new QStackedWidget(box);
    m.Displays->setMinimumSize(180, 180);

    auto *gaugePage = new QWidget(m.Displays);
    auto *gaugeLayout = new QVBoxLayout(gaugePage);
    gaugeLayout->setContentsMargins(0, 0, 0, 0);
    m.L = new SmoothGauge(gaugePage);
    named(m.L, "L");
    m.L->setDecimals(1);
    m.btnResetMax = new QPushButton(QStringLiteral("Reset Max"), gaugePage);
    named(m.btnResetMax, "btnResetMax");
    m.btnResetMax->setToolTip(QStringLiteral("Reset Max"));
    m.btnResetMax->setAutoDefault(false);
    gaugeLayout->addWidget(m.L, 1);
    gaugeLayout->addWidget(m.btnResetMax, 0, Qt::AlignRight);

    m.LS = new SlidingScale(m.Displays);
    named(m.LS, "LS");

    m.DIGP = new QWidget(m.Displays);
    named(m.DIGP, "DIG", "P");
    auto *digLayout = new QVBoxLayout(m.DIGP);
    digLayout->addStretch(1);
    m.DIG = new SevenSegmentNumber(m.DIGP);
    named(m.DIG, "DIG");
    m.DIG->setMinimumHeight(70);
    m.DIGB = new LedBar(m.DIGP);
    named(m.DIGB, "DIG", "B");
    digLayout->addWidget(m.DIG);
    digLayout->addWidget(m.DIGB);
    digLayout->addStretch(1);

    m.CHART = new StripChart(m.Displays);
    m.CHART->setObjectName(QStringLiteral("CHART0%1").arg(n));

    m.LN = new LinearGauge(m.Displays);
    named(m.LN, "LN");
    auto *lnPage = new QWidget(m.Displays);
    auto *lnLayout = new QVBoxLayout(lnPage);
    lnLayout->setContentsMargins(0, 0, 0, 0);
    lnLayout->addStretch(1);
    lnLayout->addWidget(m.LN);
    m.LN->setMinimumHeight(120);
    lnLayout->addStretch(1);

    // Adding in this order gives each page the index of its meter type.
    m.Displays->addWidget(gaugePage);
    m.Displays->addWidget(m.LS);
    m.Displays->addWidget(m.DIGP);
    m.Displays->addWidget(m.CHART);
    m.Displays->addWidget(lnPage);
    column->addWidget(m.Displays, 1);

    m.V = new QLabel(box);
    named(m.V, "V");
    m.V->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m.V->setFrameShape(QFrame::StyledPanel);
    // Its background fills it (MonSigChange colours it): the panel beneath is not painted for
    // each new value.
    m.V->setAutoFillBackground(true);
    m.V->setContentsMargins(6, 2, 6, 2);
    m.V->setMinimumHeight(30);
    QFont vFont = m.V->font();
    vFont.setPointSizeF(vFont.pointSizeF() * 1.4);
    vFont.setBold(true);
    m.V->setFont(vFont);
    // Laid out through the holder so that new value texts do not lay the window out again.
    column->addWidget(new ValueHolder(m.V, box));
    m.UnitsLabel = new QLabel(box);
    // Kept hidden: it only holds the signal's units, which UpdateMeters reads back for every
    // display.
    m.UnitsLabel->setObjectName(n <= 2 ? QStringLiteral("LN%1Label1").arg(n) : QStringLiteral("LN%1LABEL1").arg(n));
    m.UnitsLabel->hide();

    auto *selectors = new QGridLayout;
    m.MonSig = new QComboBox(box);
    named(m.MonSig, "MonSig");
    // Entry 0 stands for no signal: SignalIsSelected counts only indexes above 0, and it carries
    // no slot, so GetNum gives -1 for it.
    m.MonSig->addItem(QStringLiteral("No Signal Selected"));
    m.Node = new QComboBox(box);
    named(m.Node, "Node");
    // A narrow window must not cut the names: the meter keeps the width of its longest item.
    m.MonSig->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m.Node->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m.Node->addItem(kNoNetwork);
    selectors->addWidget(new QLabel(QStringLiteral("Signal:"), box), 0, 0);
    selectors->addWidget(m.MonSig, 0, 1, 1, 2);
    selectors->addWidget(new QLabel(QStringLiteral("Node:"), box), 1, 0);
    selectors->addWidget(m.Node, 1, 1, 1, 2);
    m.SetScale = new QPushButton(QStringLiteral("Set Scale"), box);
    named(m.SetScale, "SetScale");
    m.btnMeterType = new QPushButton(QStringLiteral("Type"), box);
    m.btnMeterType->setObjectName(QStringLiteral("btnMeterType0%1").arg(n));
    m.SetScale->setAutoDefault(false);
    m.btnMeterType->setAutoDefault(false);
    selectors->addWidget(m.SetScale, 2, 1);
    selectors->addWidget(m.btnMeterType, 2, 2);
    column->addLayout(selectors);

    // Each meter's handlers capture its number, so one set of slots serves all the meters.
    connect(m.MonSig, &QComboBox::currentIndexChanged, this, [this, n] { MonSigChange(n); });
    connect(m.btnResetMax, &QPushButton::clicked, this, [this, n] { btnResetMaxClick(n); });
    connect(m.btnMeterType, &QPushButton::clicked, this, [this, n] { SelectMeterClick(n); });
    connect(m.SetScale, &QPushButton::clicked, this, [this, n] { ScaleClick(n); });
    // Colours the new meter as unselected before any signal list is filled.
    MonSigChange(n);
    return box;
}

QWidget *TMoni::buildExportPage() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Select format to export monitor status."), page));
    auto *row = new QHBoxLayout;
    // Each export button requests the report with its own format name as the command.
    for (const char *format : {"PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"}) {
        auto *b = new QPushButton(QLatin1String(format), page);
        b->setObjectName(QLatin1String(format));
        b->setAutoDefault(false);
        row->addWidget(b);
        ExportButtons.insert(QLatin1String(format), b);
        const QString command = QLatin1String(format);
        connect(b, &QPushButton::clicked, this, [this, command] { emit reportRequested(command); });
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(20);
    column->addWidget(
        new QLabel(QStringLiteral("Click on create e-mail to send the report as a PDF attachment to recipient."), page));
    auto *mailRow = new QHBoxLayout;
    CreateMail = new QPushButton(QStringLiteral("Create &E-Mail"), page);
    CreateMail->setObjectName(QStringLiteral("CreateMail"));
    CreateMail->setAutoDefault(false);
    connect(CreateMail, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Mail")); });
    mailRow->addWidget(CreateMail);
    mailRow->addWidget(new QLabel(QStringLiteral("Status:"), page));
    MAILSTAT = new QLabel(QStringLiteral("-"), page);
    MAILSTAT->setObjectName(QStringLiteral("MAILSTAT"));
    mailRow->addWidget(MAILSTAT, 1);
    column->addLayout(mailRow);
    EmailFormAddr = new QLineEdit(page);
    EmailSubject = new QLineEdit(page);
    EmailBody = new QLineEdit(page);
    EmailFormAddr->setObjectName(QStringLiteral("EmailFormAddr"));
    EmailSubject->setObjectName(QStringLiteral("EmailSubject"));
    EmailBody->setObjectName(QStringLiteral("EmailBody"));
    // The e-mail fields are kept hidden and are not placed in the page's layout.
    EmailFormAddr->hide();
    EmailSubject->hide();
    EmailBody->hide();
    column->addStretch(1);
    return page;
}

QWidget *TMoni::buildStatusBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 4);
    StatusPanel1 = new QLabel(QStringLiteral("OFFLINE"), bar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFrameShape(QFrame::StyledPanel);
    StatusPanel1->setMinimumWidth(90);
    StatusPanel2 = new QLabel(QStringLiteral("STATUS: -"), bar);
    StatusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    StatusPanel2->setFrameShape(QFrame::StyledPanel);
    row->addWidget(StatusPanel1);
    row->addWidget(StatusPanel2, 1);
    return bar;
}

// --- queries -----------------------------------------------------------------------------------

int TMoni::GetNum(int SignalIndex) const {
    // An out-of-range meter number is clamped to 1..kMonitorMeters; no current item, or an item
    // without data, gives -1.
    const QComboBox *box = m_meters[size_t(qBound(1, SignalIndex, kMonitorMeters) - 1)].MonSig;
    if (box->currentIndex() < 0)
        return -1;
    const QVariant item = box->currentData();
    return item.isValid() ? item.toInt() : -1;
}

bool TMoni::SignalIsSelected(int SignalIndex) const {
    return m_meters[size_t(qBound(1, SignalIndex, kMonitorMeters) - 1)].MonSig->currentIndex() > 0;
}

quint16 TMoni::MonitorSignalNode(int n) const {
    if (n < 1 || n > kMonitorMeters)
        return 0;
    // On a single-drop link every meter reads the configured device, whatever its node selector
    // shows.
    if (!isMultiDrop())
        return quint16(State().DeviceAddress);
    // A selector without an address ("No Network", nothing selected) makes the channel inactive.
    return NodeOfSelectorText(m_meters[size_t(n - 1)].Node->currentText());
}

bool TMoni::isMultiDrop() const { return MonitorController::isMultiDropLink(); }

void TMoni::requestStop() { m_controller.requestStop(); }

// --- showing ------------------------------------------------------------------------------------

void TMoni::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only a showing made by the program runs FormShow; restoring a minimized panel keeps its
    // selections.
    if (!event->spontaneous())
        FormShow();
}

void TMoni::FormShow() {
    ProgramState &s = State();
    MonitorStateData &m = m_controller.state();
    // A panel shown anew never starts in demo mode.
    m.MonitorDemoRunning = false;
    MonitorSelection->setCurrentIndex(0);
    setWindowTitle(s.CommOnline ? QStringLiteral("KLN2 Monitor Panel : ONLINE")
                                : QStringLiteral("KLN2 Monitor Panel : OFFLINE"));
    for (int n = 1; n <= kMonitorMeters; ++n) {
        QComboBox *node = Node(n);
        // The node lists are reset to the single "No Network" entry with their signals blocked.
        const QSignalBlocker block(node);
        node->clear();
        node->addItem(kNoNetwork);
        node->setCurrentIndex(0);
    }
    if (isMultiDrop()) {
        ScanNetw->setEnabled(true);
        ShowNW->setEnabled(true);
        if (s.NetworkScanned) {
            // An already scanned network refills the lists and restores each meter's stored pick.
            FillNodeSelectors(false);
        } else if (s.CommOnline &&
                   ask(PromptKind::Confirmation,
                       QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
                       pbYes | pbNo) == pbYes) {
            // ScanNetwork may be unset; then the network stays unscanned and the lists fall back
            // to "No Network".
            if (ScanNetwork)
                ScanNetwork();
            if (s.NetworkScanned) {
                FillNodeSelectors(false);
            } else {
                for (int n = 1; n <= kMonitorMeters; ++n) {
                    Node(n)->clear();
                    Node(n)->addItem(kNoNetwork);
                    Node(n)->setCurrentIndex(0);
                }
            }
        }
    } else {
        ScanNetw->setEnabled(false);
        ShowNW->setEnabled(false);
    }
    // ApplyMeterType shows a Reset Max button again only for a round-gauge meter.
    for (int n = 1; n <= kMonitorMeters; ++n)
        Meter(n).btnResetMax->hide();
    // While the loop runs, settings and signal lists are left as they are, so the running
    // selections are not disturbed.
    if (!s.MonitorRunning) {
        ReadMeterSettingsAndApply();
        if (s.ProgramStarted) {
            FillSignalSelectors();
            if (!MonSig(1)->isEnabled() && MonSig(1)->count() == 0)
                return;  // no signal for this firmware: the rest of the showing does not run
        }
        if (s.OfflineView) {
            DemoMode->setEnabled(true);
        } else {
            DemoMode->setEnabled(false);
            // Live monitoring: demo mode is unavailable and the channel scaling cache is reset.
            ResetCurrentChannelScaling();
        }
    }
    resetChartTimeAxes();
    raise();
    for (int n = 1; n <= kMonitorMeters; ++n)
        MonSigChange(n);
}

void TMoni::FillSignalSelectors() {
    ProgramState &s = State();
    MonitorStateData &m = m_controller.state();
    QList<QComboBox *> combos;
    for (int n = 1; n <= kMonitorMeters; ++n)
        combos << MonSig(n);
    // Same firmware as at the last fill: each meter's signal is reselected by its slot after the
    // lists are refilled.
    if (s.SelectedFlashNumber == m.MonitorSignalFirmware) {
        // The selections come back by signal, not by their place in the list: a list that
        // changed (factory access switched) keeps the signals the user chose.
        std::array<int, kMonitorMeters> chosen{};
        for (int n = 1; n <= kMonitorMeters; ++n)
            chosen[size_t(n - 1)] = GetNum(n);
        // With no item added the old selections stay as they were.
        const int added = FillSignalCombos(combos, kMonitorMeters - 1, true);
        if (added > 0)
            for (int n = 1; n <= kMonitorMeters; ++n)
                if (!CxComboSelectValue(MonSig(n), chosen[size_t(n - 1)]))
                    MonSig(n)->setCurrentIndex(0);
    } else {
        // A new firmware without monitor signals disables the selectors and is not recorded, so
        // the next showing tries again.
        if (FillSignalCombos(combos, kMonitorMeters - 1, true) < 1) {
            setSignalSelectorsEnabled(false);
            return;
        }
        // Recording the firmware makes the next fill for it keep the user's choices.
        m.MonitorSignalFirmware = s.SelectedFlashNumber;
        for (QComboBox *box : combos)
            box->setCurrentIndex(0);
    }
    setSignalSelectorsEnabled(true);
    // An empty reading text makes UpdateMeters disable the value labels until a fresh reading
    // arrives.
    m.CurrentReading.Text.clear();
    m.CurrentReading.Value = 0;
    for (int n = 1; n <= kMonitorMeters; ++n) {
        Meter(n).L->setDialText(QString());
        Meter(n).UnitsLabel->clear();
    }
}

// Every selector gets one entry per node with a NODE_ID from 1 to kMaxNetworkNodes, in address
// order. With nodes 3, 7 and 12 and device address 7, each selector lists "Node 003", "Node 007",
// "Node 012" and every meter's pick becomes 1.
void TMoni::FillNodeSelectors(bool selectDeviceAddressAtOnce) {
    const ProgramState &s = State();
    MonitorStateData &m = m_controller.state();
    bool deviceFound = false;
    for (int n = 1; n <= kMonitorMeters; ++n)
        Node(n)->clear();
    for (int address = 1; address <= kMaxNetworkNodes; ++address) {
        if (!s.NetworkNodes[size_t(address)].NODE_ID)
            continue;
        for (int n = 1; n <= kMonitorMeters; ++n) {
            Node(n)->addItem(NodeSelectorText(address));
            if (address == s.DeviceAddress) {
                m.MonitorNodePicks[size_t(n - 1)] = Node(n)->count() - 1;
                deviceFound = true;
            }
        }
    }
    for (int n = 1; n <= kMonitorMeters; ++n) {
        // Because the loop has already replaced every pick with the device's entry whenever the
        // device is listed, an older pick survives only when it is not; a pick beyond the list, or
        // a device that is missing when one is wanted at once, leaves the selector with no current
        // item.
        if (selectDeviceAddressAtOnce)
            Node(n)->setCurrentIndex(deviceFound ? m.MonitorNodePicks[size_t(n - 1)] : -1);
        else
            Node(n)->setCurrentIndex(m.MonitorNodePicks[size_t(n - 1)] < Node(n)->count()
                                         ? m.MonitorNodePicks[size_t(n - 1)]
                                         : -1);
    }
}

void TMoni::setSignalSelectorsEnabled(bool enabled) {
    for (int n = 1; n <= kMonitorMeters; ++n)
        MonSig(n)->setEnabled(enabled);
}

// --- the polling loop ---------------------------------------------------------------------------

void TMoni::StartBClick() {
    // A running demo is stopped before the loop starts.
    if (DemoTimer->isActive())
        STOPBClick();
    if (MonitorSelection->currentIndex() != 0)
        MonitorSelection->setCurrentIndex(0);
    // The controller runs the polling loop with this window for the meters' controls and drawing.
    m_controller.run(*this);
}

void TMoni::showUnits(int n, const QString &Units) {
    Meter(n).L->setDialText(Units);
    SetTextIfChanged(Meter(n).UnitsLabel, Units);
}

void TMoni::STOPBClick() {
    ProgramState &s = State();
    m_controller.state().MonitorDemoRunning = false;
    // Ending a demo leaves the selectors disabled; stopping the loop enables them again. With
    // neither running, only the demo flag is cleared.
    if (DemoTimer->isActive()) {
        DemoTimer->stop();
        setSignalSelectorsEnabled(false);
        resetAllGauges();
    } else if (s.MonitorRunning) {
        s.MonitorRunning = false;
        requestStop();
        setSignalSelectorsEnabled(true);
        resetAllGauges();
    }
}

// --- meters --------------------------------------------------------------------------------------

void TMoni::UpdateMeters(int n) {
    if (n < 1 || n > kMonitorMeters)
        return;
    TMeterControls &c = Meter(n);
    MonitorStateData &m = m_controller.state();
    // Pending events, such as clicks, ticks and closing, run here before anything is drawn.
    QCoreApplication::processEvents();
    // The drawing goes on with the reading and settings as they are after the events.
    TCurrentReading &r = m.CurrentReading;
    // Without a reading only the value label, linear gauge and sliding scale are disabled; the
    // round gauge and the chart keep what they show.
    if (r.Text.isEmpty()) {
        c.V->setEnabled(false);
        c.LN->setEnabled(false);
        c.LS->setEnabled(false);
        return;
    }
    const size_t i = size_t(n - 1);
    // Fixed point to double with kFixedOne as 1.0: a Value of 25 * kFixedOne gives 25.0.
    const double value = double(r.Value) / double(kFixedOne);
    const QString units = c.UnitsLabel->text();
    c.V->setEnabled(true);
    c.L->setReadingShown(true);
    // Decimals are clamped to 0..6 for the text: value 12.345 with 1 decimal and units "A" shows
    // "12.3 A".
    SetTextIfChanged(c.V, QString::number(value, 'f', qBound(0, r.Decimals, 6)) + QStringLiteral(" ") + units);
    // Kept on the label so resetAllGauges can rebuild a zero text with the same decimals and
    // units.
    c.V->setProperty("decimals", r.Decimals);
    c.V->setProperty("units", QStringLiteral(" ") + units);
    c.V->setProperty("value", value);
    c.L->setDialText(units);
    c.DIG->setValue(value);
    c.L->setValue(value);
    // The maximum hold only rises; Reset Max and a change of signal clear it.
    if (value > c.L->maxHoldValue())
        c.L->setMaxHoldValue(value);
    c.LN->setEnabled(true);
    c.LS->setEnabled(true);
    c.LN->setValue(value);
    c.LS->setValue(value);
    c.LS->setUnits(units);
    c.LN->setUnits(units);
    c.CHART->addPoint(QDateTime::currentDateTimeUtc(), value);
    c.CHART->setUnits(units);

    const double fullScale = double(m.MonitorFullScale[i]) / double(kFixedOne);
    double gaugeMin = c.L->minimum();
    double gaugeMax = c.L->maximum();
    // A manual scale tops the range at the full scale and mirrors it below zero only when the
    // gauge already starts below zero: full scale 50 gives -50..50 from a minimum of -100, and
    // 0..50 from 0.
    if (m.MonitorScaleActive[i]) {
        gaugeMax = fullScale;
        if (gaugeMin < 0)
            gaugeMin = -fullScale;
    } else {
        // Without a manual scale the reading's own limits range the gauge.
        gaugeMax = r.Maximum;
        gaugeMin = r.Minimum;
    }
    c.L->setRange(gaugeMin, gaugeMax);
    c.CHART->setValueRange(gaugeMin, gaugeMax);
    double linearMin = c.LN->minimum();
    double linearMax = c.LN->maximum();
    if (m.MonitorScaleActive[i]) {
        linearMax = fullScale;
        if (linearMin < 0)
            linearMin = -fullScale;
    } else {
        linearMax = r.Maximum;
        linearMin = r.Minimum;
    }
    c.LN->setRange(linearMin, linearMax);
    // The sliding scale spans twice the maximum: full scale 50 gives a span of 100.
    c.LS->setSpan(m.MonitorScaleActive[i] ? 2 * fullScale : 2 * r.Maximum);
    // The reading takes the gauge's range, so the colour sections and the LED bar below are built
    // from it.
    r.Minimum = gaugeMin;
    r.Maximum = gaugeMax;
    c.DIG->setDecimals(r.Decimals);
    c.L->setDecimals(r.Decimals);
    c.LS->setDecimals(r.Decimals);
    const double span = r.Maximum - r.Minimum;
    // Bounds are taken from the span: 0..100 gives green up to 80, yellow up to 90 and red up to
    // 100.
    if (r.Minimum >= 0) {
        c.LN->setSections({{0.8 * span, QColor(0, 128, 0)}, {0.9 * span, QColor(255, 255, 0)}, {r.Maximum, QColor(255, 0, 0)}});
    } else {
        // A range below zero gets mirrored bands: -100..100 gives bounds -90, -80, 80, 90 and 100.
        c.LN->setSections({{0.9 * r.Minimum, QColor(255, 0, 0)},
                           {0.8 * r.Minimum, QColor(255, 255, 0)},
                           {0.8 * r.Maximum, QColor(0, 128, 0)},
                           {0.9 * r.Maximum, QColor(255, 255, 0)},
                           {r.Maximum, QColor(255, 0, 0)}});
    }
    // Percent of the maximum: a value of 75 with maximum 100 gives 75; a maximum of 0 or below
    // gives 0, and values above the maximum are not capped.
    c.DIGB->setPosition(r.Maximum > 0 ? int(double(r.Value) / r.Maximum * 100 / double(kFixedOne)) : 0);
}

void TMoni::resetAllGauges() {
    for (int n = 1; n <= kMonitorMeters; ++n) {
        TMeterControls &c = Meter(n);
        c.L->setValue(0);
        c.LS->setValue(0);
        c.DIG->setValue(0);
        // A meter without a signal has no value to show, not even 0.
        if (!SignalIsSelected(n)) {
            ClearMeterReading(n);
            continue;
        }
        const int decimals = c.V->property("decimals").toInt();
        // With 2 decimals and units " A" the label shows "0.00 A".
        SetTextIfChanged(c.V, QString::number(0.0, 'f', qBound(0, decimals, 6)) + c.V->property("units").toString());
        c.V->setProperty("value", 0.0);
    }
}

void TMoni::resetChartTimeAxes() {
    const QDateTime now = QDateTime::currentDateTime();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        // A stored span outside the name list is clamped to its first or last entry; the days
        // become seconds for the chart's window.
        const int span = qBound(0, m_controller.state().TimeSpan[size_t(n - 1)], kTimeSpanCount - 1);
        Meter(n).CHART->setTimeWindow(now, TimeSpanDays(span) * 86400.0,
                                      QStringLiteral("Time Span: ") + TimeSpanNames()[span]);
    }
}

void TMoni::ApplyMeterColors(int n) {
    const size_t i = size_t(n - 1);
    Meter(n).DIG->setSegmentColor(QColor::fromRgb(LedColorOf(m_controller.state().LedColor[i])));
    Meter(n).CHART->setLineColor(QColor::fromRgb(TrendColorOf(m_controller.state().TrendColor[i])));
}

void TMoni::ApplyMeterType(int n) {
    const int type = m_controller.state().MeterType[size_t(n - 1)];
    Meter(n).btnResetMax->hide();
    // The type is a display page index and also decides whether Reset Max shows.
    if (type < 0 || type >= kMeterTypeCount)
        return;  // only a setup file brings such a type; no display changes
    Meter(n).Displays->setCurrentIndex(type);
    Meter(n).btnResetMax->setVisible(type == 0);
}

void TMoni::ReadMeterSettingsAndApply() {
    for (int n = 1; n <= kMonitorMeters; ++n) {
        m_controller.readMeterSettings(n);
        ApplyMeterType(n);
        ApplyMeterColors(n);
    }
}

// When ShowMeterDialog is off, as while a setup file is applied, the settings are written and
// applied without asking.
void TMoni::MonitorSetup(int n) {
    if (m_controller.state().ShowMeterDialog) {
        m_setMoni->setSettings(m_controller.meterSettings(n));
        if (showModal(*m_setMoni) == QDialog::Accepted)
            m_controller.setMeterSettings(n, m_setMoni->settings());
    }
    m_controller.writeMeterSettings(n);
    ApplyMeterColors(n);
    resetChartTimeAxes();
    ApplyMeterType(n);
}

void TMoni::ClearMeterReading(int n) {
    TMeterControls &c = Meter(n);
    c.V->clear();
    c.V->setEnabled(false);
    c.V->setProperty("decimals", 0);
    c.V->setProperty("units", QString());
    c.V->setProperty("value", 0.0);
    c.UnitsLabel->clear();
    c.L->setDialText(QString());
    c.L->setReadingShown(false);
    c.LS->setUnits(QString());
    c.LN->setUnits(QString());
    c.CHART->setUnits(QString());
}

void TMoni::MonSigChange(int n) {
    TMeterControls &c = Meter(n);
    // Any change of signal clears the maximum hold, so it never mixes two signals.
    c.L->resetMaxHold();
    const bool selected = SignalIsSelected(n);
    if (selected)
        c.L->setReadingShown(true);
    else
        ClearMeterReading(n);
    const QColor back = selected ? kSelectedBack : kUnselectedBack;
    const QColor text = selected ? QColor(0, 0, 0) : QColor(128, 128, 128);
    // The colour is set for the disabled state too, so a selector locked during a demo or a run
    // keeps its colour.
    c.MonSig->setStyleSheet(QStringLiteral("QComboBox, QComboBox:disabled { background-color: %1; }").arg(back.name()));
    QPalette colours = c.V->palette();
    colours.setColor(QPalette::Window, back);
    colours.setColor(QPalette::WindowText, text);
    c.V->setPalette(colours);
}

void TMoni::btnResetMaxClick(int n) { Meter(n).L->resetMaxHold(); }

void TMoni::SelectMeterClick(int n) { MonitorSetup(n); }

void TMoni::ScaleClick(int n) {
    MonitorStateData &m = m_controller.state();
    const size_t i = size_t(qBound(1, n, kMonitorMeters) - 1);
    m_scale->setScale(int(i) + 1, m.MonitorFullScale[i], m.MonitorScaleActive[i]);
    // Cancel leaves the meter's scale as it was; an accepted one is used from the next drawing on.
    if (showModal(*m_scale) != QDialog::Accepted)
        return;
    m.MonitorFullScale[i] = m_scale->fullScale();
    m.MonitorScaleActive[i] = m_scale->scalingActive();
}

// --- setup file ----------------------------------------------------------------------------------

void TMoni::WriteMonitorSetupFile(const QString &FileName) {
    TMonitorSetupContent content;
    for (int n = 1; n <= kMonitorMeters; ++n) {
        const size_t i = size_t(n - 1);
        content.SignalTexts[i] = MonSig(n)->currentText();
        content.NodeTexts[i] = Node(n)->currentText();
        content.NodeIndexes[i] = Node(n)->currentIndex();
        // The slot is -1 for a meter without a signal.
        content.SignalSlots[i] = GetNum(n);
        content.MeterTypes[i] = m_controller.state().MeterType[i];
    }
    kln2::WriteMonitorSetupFile(FileName, content);
}

void TMoni::Savesetup1Click() {
    // Saving first stops any demo or loop, so the saved selections are not changing while they are
    // written.
    STOPBClick();
    if (const std::optional<QString> name = m_controller.chooseSetupFileToSave())
        WriteMonitorSetupFile(*name);
}

void TMoni::Loadsetup1Click() {
    // The reader lets the window's events run while it reads: a second Open then would take the
    // shared file and the reader's state from under the first load. One load at a time.
    if (m_loadingSetup)
        return;
    const QScopedValueRollback<bool> loading(m_loadingSetup, true);
    OpenFile->setEnabled(false);
    // Re-enables Open on every way out of the load, including an early return.
    const auto enableOpen = qScopeGuard([this] { OpenFile->setEnabled(true); });
    // Offline, a running demo is not stopped by a load.
    if (State().CommOnline)
        STOPBClick();
    if (m_controller.loadSetupFile())
        ApplySetupFile();
}

void TMoni::ApplySetupFile() {
    const TFileSectionFlags &flags = FileState().FileSectionFlags;
    MonitorStateData &m = m_controller.state();
    const TMonitorFileState &file = m_controller.setupFile();
    // Only sections the file contained are applied; others keep the panel's current selections.
    if (flags.SignalsSeen)
        for (int n = 1; n <= kMonitorMeters; ++n)
            CxComboSelectValue(MonSig(n), file.MonitorSignalSlots[size_t(n - 1)]);
    if (flags.MeterTypesSeen) {
        // Applying each meter's type writes and applies its settings without opening the type
        // dialog for every meter; the dialog is allowed again afterwards.
        m.ShowMeterDialog = false;
        for (int n = 1; n <= kMonitorMeters; ++n) {
            // A stored 2.7 * kFixedOne gives type 2, and anything above -kFixedOne truncates to 0
            // or more; types above 1000 are held at 1000.
            const qint64 t = file.MeterTypesFromFile[size_t(n - 1)] / kFixedOne;  // truncated
            if (t >= 0) {
                m.MeterType[size_t(n - 1)] = int(std::min<qint64>(t, 1000));
                MonitorSetup(n);
            }
        }
        m.ShowMeterDialog = true;
    }
}

bool TMoni::SelectDemoSignal(QComboBox *Selector, int Index) {
    // A demo signal missing from this firmware's list leaves the meter on "No Signal Selected";
    // the result is false only when the list has no entry at all.
    const int slot = DependencySlotOf(Index);
    if (slot >= 0 && CxComboSelectValue(Selector, slot))
        return true;
    Selector->setCurrentIndex(0);
    return Selector->currentIndex() == 0;
}

// --- demo ----------------------------------------------------------------------------------------

void TMoni::DemoModeClick() {
    MonitorStateData &m = m_controller.state();
    // The scaling cache selector is set to 1 before the channel scaling is reset for the demo.
    State().ScalingCache.Selector = 1;
    ResetCurrentChannelScaling();
    for (int n = 1; n <= kMonitorMeters; ++n) {
        Meter(n).L->setDialText(QString());
        Meter(n).UnitsLabel->clear();
    }
    m.DemoMeter = 1;
    // A second click while the demo runs ends it and leaves the selectors disabled.
    if (DemoTimer->isActive()) {
        STOPBClick();
        setSignalSelectorsEnabled(false);
        return;
    }
    if (State().MonitorRunning)
        STOPBClick();
    DemoTimer->start();
    m.MonitorDemoRunning = true;
    for (int n = 1; n <= kMonitorMeters; ++n)
        SelectDemoSignal(MonSig(n), deiDemoMode1 + n - 1);
}

void TMoni::DemoTimerTimer() {
    MonitorStateData &m = m_controller.state();
    setSignalSelectorsEnabled(false);
    // A minimum of 0 and a non-empty text make UpdateMeters draw the demo value.
    m.CurrentReading.Minimum = 0;
    m.CurrentReading.Text = QStringLiteral("0");
    const int meter = qBound(1, m.DemoMeter, kMonitorMeters);
    if (SignalIsSelected(meter)) {
        const int slot = DependencySlotOf(deiDemoMode1 + meter - 1);
        Meter(meter).UnitsLabel->setText(SignalUnits(slot, true));
        LoadSignalValue(m.CurrentReading, slot, true);
        // The drawing pumps events: no second tick may start inside it.
        DemoTimer->stop();
        UpdateMeters(meter);
        // The meters are served in turn and wrap: with four meters, meter 4 is followed by meter
        // 1.
        m.DemoMeter = meter < kMonitorMeters ? meter + 1 : 1;
        // A stop clicked while the meter was drawn has cleared the flag, so the timer stays
        // stopped.
        if (m.MonitorDemoRunning)
            DemoTimer->start();
        return;
    }
    // A meter without a signal is skipped until the next tick.
    m.DemoMeter = meter < kMonitorMeters ? meter + 1 : 1;
}

// --- status line, network, help, closing -----------------------------------------------------------

void TMoni::Timer1Timer() {
    SetTextIfChanged(StatusPanel1, State().CommOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    SetTextIfChanged(StatusPanel2, m_controller.statusText());
}

void TMoni::ScanNetwClick() {
    // A scan never runs inside the loop: the loop stops first and the scan follows once it returned.
    STOPBClick();
    for (int n = 1; n <= kMonitorMeters; ++n)
        Node(n)->setEnabled(false);
    // The scan runs only once the bus owner reports every loop stopped; the node selectors come
    // back whether or not it found a network, and after a successful scan they select the device.
    busOwner().whenLoopsStopped(this, [this] {
        if (ScanNetwork)
            ScanNetwork();
        if (State().NetworkScanned)
            FillNodeSelectors(true);
        for (int n = 1; n <= kMonitorMeters; ++n)
            Node(n)->setEnabled(true);
    });
}

void TMoni::SHOWNWClick() {
    if (ShowNetworkTree)
        ShowNetworkTree();
}

void TMoni::HELPClick() { commHost().GetHelp(QStringLiteral("Monitor_Panel")); }

void TMoni::ExitButtonClick() {
    // Stopping before closing means the loop sees the stop flag before the window goes away.
    requestStop();
    State().MonitorRunning = false;
    close();
}

void TMoni::closeEvent(QCloseEvent *event) {
    // FormCloseQuery: closing is always allowed; the loop sees the stop flag and returns.
    requestStop();
    FormClose();
    QDialog::closeEvent(event);
}

void TMoni::keyPressEvent(QKeyEvent *event) {
    // Escape takes the same path as the Close button.
    if (event->key() == Qt::Key_Escape) {
        ExitButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMoni::done(int result) {
    // accept and reject pass through here, so every way of closing ends the demo and the loop.
    FormClose();
    QDialog::done(result);
}

// Closing runs this more than once (closeEvent and done); each step can simply repeat.
void TMoni::FormClose() {
    m_controller.state().MonitorDemoRunning = false;
    DemoTimer->stop();
    State().MonitorRunning = false;
    requestStop();
}

}  // namespace kln2
