/*
 * Builds and runs a modal monitor dialog with a menu, a row of command buttons, a tab page of
 * meters, an export/e-mail page and a two-panel status line. Each meter keeps a signal selector, a
 * node selector and a stack of five display kinds. Monitoring itself is run by m_controller, which
 * receives the panel through run(*this) and is ended with requestStop. A 100 ms demo timer instead
 * feeds one meter per tick from demo signals. Readings land in the controller's currentReading,
 * and PaintPace calls drawWaitingReadings just before each paced repaint. The m_loadingSetup flag
 * makes start, save, demo and network scan return at once while a setup file loads, and every
 * closing path ends in requestStop and cleanUpOnClose.
 */
#include "foundation/fixedpoint.h"
#include "monitor/monitorpanel.h"

#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/commhost.h"
#include "comm/program.h"
#include "comm/driveservices.h"
#include "widgets/parameterbinding.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "widgets/uihelper.h"
#include "monitor/monitorreport.h"
#include "monitor/monitorsetupfile.h"
#include "monitor/signalscalingdialog.h"
#include "monitor/meterselectiondialog.h"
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
#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTabWidgetFrame>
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
    // Takes the label over as a child and fixes the holder's height to at least 30 px.
    ValueHolder(QLabel *label, QWidget *parent) : QWidget(parent), m_label(label) {
        label->setParent(this);
        // For example, a label whose hint is 24 px tall gets a 30 px holder, and a 36 px hint gets
        // 36 px.
        setFixedHeight(std::max(30, label->sizeHint().height()));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // The width comes from a sample text rather than the current text, so the holder does not
        // grow or shrink as readings change; 16 px is added for margins and frame.
        return {m_label->fontMetrics().horizontalAdvance(QStringLiteral("0000.00 AA")) + 16, height()};
    }
    // The layout cannot squeeze the holder below the width of the sample text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // Of a fixed size, the label's new texts no longer ask the holder to lay it out again.
        m_label->setFixedSize(size());
        // The label sits at the holder's origin, so it covers the holder exactly.
        m_label->move(0, 0);
    }

private:
    // Reparented to the holder in the constructor, so Qt deletes it together with the holder.
    QLabel *m_label;
};

// The only item of a node selector whenever no scanned node list is shown.
const QString kNoNetwork = QStringLiteral("No Network");

}  // namespace

MonitorPanel::MonitorPanel(Program &program, QWidget *parent)
    : QDialog(parent), m_program(program), m_controller(program),
      m_meterSelectionDialog(new MeterSelectionDialog(this)), m_signalScalingDialog(new SignalScalingDialog(this)) {
    setObjectName(QStringLiteral("Moni"));
    // The monotonic timer and the calendar offset are taken back to back, so both refer to nearly
    // the same instant.
    m_monotonic.start();
    m_calendarOffsetMs = QDateTime::currentMSecsSinceEpoch();
    setWindowTitle(QStringLiteral("Monitor Panel"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(4);
    buildMenu();
    // Puts the menu bar above the layout's contents rather than inside the column of widgets.
    layout->setMenuBar(menuBar());
    layout->addWidget(buildTopBar());
    monitorSelection = new QTabWidget(this);
    monitorSelection->setObjectName(QStringLiteral("MonitorSelection"));
    monitorSelection->addTab(buildMeterPage(), QStringLiteral("Monitor"));
    monitorSelection->addTab(buildExportPage(), QStringLiteral("Export / E-Mail"));
    layout->addWidget(monitorSelection, 1);
    layout->addWidget(buildStatusBar());
    // Must follow building the meters: it reads monitorSelection, the first meter's frame and the
    // displays collected in m_opaqueDisplays.
    matchDisplayBackgrounds();

    statusLineTimer = new QTimer(this);
    statusLineTimer->setObjectName(QStringLiteral("Timer1"));
    // Refreshes the status line twice a second, besides the refreshes on link changes.
    statusLineTimer->setInterval(500);
    connect(statusLineTimer, &QTimer::timeout, this, &MonitorPanel::updateStatusLine);
    statusLineTimer->start();
    // The caption and the status line say what the link is, the moment it changes.
    connect(&m_program.events(), &ProgramEvents::linkStateChanged, this, [this] {
        // A hidden panel ignores link changes; prepareToShow sets the caption again each time the
        // panel is shown.
        if (!isVisible())
            return;
        setWindowTitle(m_program.state().commOnline ? QStringLiteral("KLN2 Monitor Panel : ONLINE")
                                          : QStringLiteral("KLN2 Monitor Panel : OFFLINE"));
        updateStatusLine();
    });
    demoTimer = new QTimer(this);
    demoTimer->setObjectName(QStringLiteral("DemoTimer"));
    // Each tick feeds at most one meter, so a full pass over all meters takes kMonitorMeters
    // ticks, plus the time the drawing takes.
    demoTimer->setInterval(100);
    connect(demoTimer, &QTimer::timeout, this, &MonitorPanel::onDemoTimer);
    // Every report command (Preview, Print, each export format name and Mail) goes through this
    // one signal to runMonitorReport.
    connect(this, &MonitorPanel::reportRequested, this,
            [this](const QString &command) { runMonitorReport(m_program.state(), *this, command); });

    // setUpWindow
    controlMenu->menuAction()->setVisible(false);
    // The reading is reset to its defaults with the text "0", and every meter is updated from it
    // once, so the meters start from that reading rather than from whatever their widgets hold.
    CurrentReading &r = m_controller.state().currentReading;
    r = CurrentReading{};
    r.text = QStringLiteral("0");
    for (int n = 1; n <= kMonitorMeters; ++n)
        updateMeters(n);
    updateStatusLine();
    resize(1240, 640);
    // The meters change with every reading: the panel is repainted at most 25 times a second,
    // and the readings are put into the meters right before it is.
    m_paintPace = new PaintPace(this, 40);
    // Before each repaint allowed by the pace (every 40 ms, 1000 / 40 = 25 a second), the waiting
    // readings are put into the meters.
    m_paintPace->setBeforePaint([this] { drawWaitingReadings(); });
}

MonitorPanel::~MonitorPanel() = default;

// --- building ----------------------------------------------------------------------------------

QMenuBar *MonitorPanel::menuBar() {
    // Created on first use, so buildMenu and the constructor's setMenuBar get the same bar.
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->setObjectName(QStringLiteral("MainMenu1"));
    }
    return m_menuBar;
}

void MonitorPanel::buildMenu() {
    QMenuBar *bar = menuBar();
    // Window shortcut context: F6, F7, Ctrl+P, Alt+D and F1 work wherever the focus is inside this
    // dialog.
    const auto item = [](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    startAction = item(file, "StartB", QStringLiteral("Monitor On"), QKeySequence(Qt::Key_F6));
    connect(startAction, &QAction::triggered, this, &MonitorPanel::start);
    stopAction = item(file, "StopB", QStringLiteral("Monitor Off"), QKeySequence(Qt::Key_F7));
    connect(stopAction, &QAction::triggered, this, &MonitorPanel::stop);
    // An empty key sequence gives the action no shortcut.
    previewAction = item(file, "Printpreview1", QStringLiteral("Print preview"), {});
    connect(previewAction, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    printAction = item(file, "Print1", QStringLiteral("Print..."), QKeySequence(QStringLiteral("Ctrl+P")));
    connect(printAction, &QAction::triggered, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    demoMode = item(file, "DemoMode", QStringLiteral("Demo Mode"), QKeySequence(QStringLiteral("Alt+D")));
    connect(demoMode, &QAction::triggered, this, &MonitorPanel::toggleDemo);
    file->addSeparator();
    exitAction = item(file, "Exit1", QStringLiteral("E&xit"), {});
    connect(exitAction, &QAction::triggered, this, &MonitorPanel::stopAndClose);

    // The constructor hides this whole menu.
    controlMenu = bar->addMenu(QStringLiteral("&Control"));
    controlMenu->setObjectName(QStringLiteral("Control1"));
    item(controlMenu, "Keypad1", QStringLiteral("&Keypad"), {});

    QMenu *network = bar->addMenu(QStringLiteral("&Network"));
    scanNetworkAction = item(network, "ScanNetw", QStringLiteral("&Scan Network"), {});
    connect(scanNetworkAction, &QAction::triggered, this, &MonitorPanel::startNetworkScan);
    networkTreeAction = item(network, "ShowNW", QStringLiteral("Network &Tree"), {});
    connect(networkTreeAction, &QAction::triggered, this, &MonitorPanel::openNetworkTree);

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    helpAction = item(help, "GetHelp1", QStringLiteral("Help"), QKeySequence(Qt::Key_F1));
    connect(helpAction, &QAction::triggered, this, &MonitorPanel::showHelp);
}

QWidget *MonitorPanel::buildTopBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 0, 0);
    // autoDefault is switched off, so focusing a button does not make it the dialog's default
    // button, and Enter does not press it.
    const auto button = [bar, row](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QPushButton(caption, bar);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    startButton = button("Start1", QStringLiteral("Monitor On"), QStringLiteral("Start monitoring"));
    stopButton = button("Stop1", QStringLiteral("Monitor Off"), QStringLiteral("Stop monitoring"));
    openFile = button("OpenFile", QStringLiteral("Open..."), QStringLiteral("Open Configuration File"));
    saveFile = button("SaveFile", QStringLiteral("Save..."), QStringLiteral("Save Signal Selection"));
    demoButton = button("DemoButton", QStringLiteral("Demo On/Off"), QString());
    preview = button("Preview", QStringLiteral("Preview"), QStringLiteral("Monitor Report Preview"));
    print = button("Print", QStringLiteral("Print"), QStringLiteral("Print Monitor Report"));
    // The stretch pushes Help and Close to the far right.
    row->addStretch(1);
    helpButton = button("HelpButton", QStringLiteral("Help"), QString());
    closeButton = button("CloseButton", QStringLiteral("Close"), QString());
    // Buttons and menu actions are connected to the same slots, so both paths share the guards
    // inside those slots.
    connect(startButton, &QPushButton::clicked, this, &MonitorPanel::start);
    connect(stopButton, &QPushButton::clicked, this, &MonitorPanel::stop);
    connect(openFile, &QPushButton::clicked, this, &MonitorPanel::loadSetup);
    connect(saveFile, &QPushButton::clicked, this, &MonitorPanel::saveSetup);
    connect(demoButton, &QPushButton::clicked, this, &MonitorPanel::toggleDemo);
    connect(preview, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Preview")); });
    connect(print, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Print")); });
    connect(helpButton, &QPushButton::clicked, this, &MonitorPanel::showHelp);
    connect(closeButton, &QPushButton::clicked, this, &MonitorPanel::stopAndClose);
    return bar;
}

QWidget *MonitorPanel::buildMeterPage() {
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
    // Stretch factor 1 for each meter gives all meters equal shares of the row's width.
    for (int n = 1; n <= kMonitorMeters; ++n)
        row->addWidget(buildMeter(n), 1);
    column->addLayout(row, 1);
    return page;
}

QWidget *MonitorPanel::buildMeter(int n) {
    // Fills the controls kept for meter n; meter(n) is expected to hold n in the range 1 to
    // kMonitorMeters.
    MeterControls &m = meter(n);
    auto *box = new QGroupBox(QStringLiteral("Meter %1").arg(n), this);
    m.frame = box;
    auto *column = new QVBoxLayout(box);
    // Builds object names from prefix, meter number and suffix: for meter 2, "DIG" and "B" give
    // "DIG2B".
    const auto named = [n](QWidget *w, const char *prefix, const char *suffix = "") {
        w->setObjectName(QLatin1String(prefix) + QString::number(n) + QLatin1String(suffix));
        return w;
    };

    m.displays = new QStackedWidget(box);
    m.displays->setMinimumSize(180, 180);

    auto *gaugePage = new QWidget(m.displays);
    auto *gaugeLayout = new QVBoxLayout(gaugePage);
    gaugeLayout->setContentsMargins(0, 0, 0, 0);
    m.gauge = new SmoothGauge(gaugePage);
    named(m.gauge, "L");
    m.gauge->setDecimals(1);
    m.resetMaxButton = new QPushButton(QStringLiteral("Reset Max"), gaugePage);
    named(m.resetMaxButton, "btnResetMax");
    m.resetMaxButton->setToolTip(QStringLiteral("Reset Max"));
    m.resetMaxButton->setAutoDefault(false);
    gaugeLayout->addWidget(m.gauge, 1);
    gaugeLayout->addWidget(m.resetMaxButton, 0, Qt::AlignRight);

    m.slidingScale = new SlidingScale(m.displays);
    named(m.slidingScale, "LS");

    m.digitalPanel = new QWidget(m.displays);
    named(m.digitalPanel, "DIG", "P");
    auto *digLayout = new QVBoxLayout(m.digitalPanel);
    digLayout->addStretch(1);
    m.digitalDisplay = new SevenSegmentNumber(m.digitalPanel);
    named(m.digitalDisplay, "DIG");
    m.digitalDisplay->setMinimumHeight(70);
    m.digitalBar = new LedBar(m.digitalPanel);
    named(m.digitalBar, "DIG", "B");
    digLayout->addWidget(m.digitalDisplay);
    digLayout->addWidget(m.digitalBar);
    digLayout->addStretch(1);

    m.chart = new StripChart(m.displays);
    // Here the number follows a fixed "0": meter 3's chart is named "CHART03".
    m.chart->setObjectName(QStringLiteral("CHART0%1").arg(n));

    m.linearGauge = new LinearGauge(m.displays);
    named(m.linearGauge, "LN");
    // The linear gauge is placed on its own page with stretches above and below it, so it stays
    // vertically centred; the page, not the gauge, fills its background.
    auto *lnPage = new QWidget(m.displays);
    auto *lnLayout = new QVBoxLayout(lnPage);
    lnLayout->setContentsMargins(0, 0, 0, 0);
    lnLayout->addStretch(1);
    lnLayout->addWidget(m.linearGauge);
    m.linearGauge->setMinimumHeight(120);
    lnLayout->addStretch(1);

    // Each display fills its own background: a needle or a number that moves repaints that
    // display alone, not the meter's frame, the page, the tab and the window beneath it as well.
    for (QWidget *display : {static_cast<QWidget *>(m.gauge), static_cast<QWidget *>(m.slidingScale), m.digitalPanel,
                             static_cast<QWidget *>(m.chart), lnPage}) {
        display->setAutoFillBackground(true);
        // Collected so that matchDisplayBackgrounds can give each display the colour of the frame
        // it stands on.
        m_opaqueDisplays << display;
    }
    // The gauge covers every pixel of itself with its own picture: filling its background first
    // for each repaint would only be painted over.
    m.gauge->setAttribute(Qt::WA_OpaquePaintEvent);
    // Page order of the stack: 0 gauge with Reset Max, 1 sliding scale, 2 digital panel, 3 chart,
    // 4 linear gauge page.
    m.displays->addWidget(gaugePage);
    m.displays->addWidget(m.slidingScale);
    m.displays->addWidget(m.digitalPanel);
    m.displays->addWidget(m.chart);
    m.displays->addWidget(lnPage);
    column->addWidget(m.displays, 1);

    m.valueLabel = new QLabel(box);
    named(m.valueLabel, "V");
    m.valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m.valueLabel->setFrameShape(QFrame::StyledPanel);
    // Its background fills it (onSignalChanged colours it): the panel beneath is not painted for
    // each new value.
    m.valueLabel->setAutoFillBackground(true);
    m.valueLabel->setContentsMargins(6, 2, 6, 2);
    m.valueLabel->setMinimumHeight(30);
    QFont vFont = m.valueLabel->font();
    // The value font is 1.4 times the label's size: a 9 pt font becomes 12.6 pt, and bold.
    vFont.setPointSizeF(vFont.pointSizeF() * 1.4);
    vFont.setBold(true);
    m.valueLabel->setFont(vFont);
    // The holder becomes the label's parent and takes its place in the column.
    column->addWidget(new ValueHolder(m.valueLabel, box));
    m.unitsLabel = new QLabel(box);
    // The case of the object name differs by meter: meter 1 gives "LN1Label1" and meter 3 gives
    // "LN3LABEL1".
    m.unitsLabel->setObjectName(n <= 2 ? QStringLiteral("LN%1Label1").arg(n) : QStringLiteral("LN%1LABEL1").arg(n));
    m.unitsLabel->hide();

    auto *selectors = new QGridLayout;
    m.signalSelector = new QComboBox(box);
    named(m.signalSelector, "MonSig");
    // Item 0 is the placeholder; signalIsSelected counts only indexes above 0, and getNum finds no
    // data on it and gives -1.
    m.signalSelector->addItem(QStringLiteral("No Signal Selected"));
    m.node = new QComboBox(box);
    named(m.node, "Node");
    // A narrow window must not cut the names: the meter keeps the width of its longest item.
    m.signalSelector->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m.node->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Without AdjustToContents a narrow layout could shorten the combo and cut long names.
    m.node->addItem(kNoNetwork);
    selectors->addWidget(new QLabel(QStringLiteral("Signal:"), box), 0, 0);
    selectors->addWidget(m.signalSelector, 0, 1, 1, 2);
    selectors->addWidget(new QLabel(QStringLiteral("Node:"), box), 1, 0);
    selectors->addWidget(m.node, 1, 1, 1, 2);
    m.setScale = new QPushButton(QStringLiteral("Set Scale"), box);
    named(m.setScale, "SetScale");
    m.meterTypeButton = new QPushButton(QStringLiteral("Type"), box);
    m.meterTypeButton->setObjectName(QStringLiteral("btnMeterType0%1").arg(n));
    m.setScale->setAutoDefault(false);
    m.meterTypeButton->setAutoDefault(false);
    selectors->addWidget(m.setScale, 2, 1);
    selectors->addWidget(m.meterTypeButton, 2, 2);
    column->addLayout(selectors);

    // Each lambda captures its own meter number, so one slot serves every meter.
    connect(m.signalSelector, &QComboBox::currentIndexChanged, this, [this, n] { onSignalChanged(n); });
    connect(m.resetMaxButton, &QPushButton::clicked, this, [this, n] { resetMeterMaxHold(n); });
    connect(m.meterTypeButton, &QPushButton::clicked, this, [this, n] { openMeterSelection(n); });
    connect(m.setScale, &QPushButton::clicked, this, [this, n] { openSignalScaling(n); });
    // Puts the new meter into the state for its current selection, the placeholder, before the
    // panel is shown.
    onSignalChanged(n);
    return box;
}

QWidget *MonitorPanel::buildExportPage() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(QStringLiteral("Select format to export monitor status."), page));
    auto *row = new QHBoxLayout;
    // Eight export buttons; each one's object name, map key and report command are its format
    // text.
    for (const char *format : {"PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"}) {
        auto *b = new QPushButton(QLatin1String(format), page);
        b->setObjectName(QLatin1String(format));
        b->setAutoDefault(false);
        row->addWidget(b);
        exportButtons.insert(QLatin1String(format), b);
        // A copy of the format text is captured by value, so each button keeps its own command.
        const QString command = QLatin1String(format);
        connect(b, &QPushButton::clicked, this, [this, command] { emit reportRequested(command); });
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(20);
    column->addWidget(
        new QLabel(QStringLiteral("Click on create e-mail to send the report as a PDF attachment to recipient."), page));
    auto *mailRow = new QHBoxLayout;
    createMailButton = new QPushButton(QStringLiteral("Create &E-Mail"), page);
    createMailButton->setObjectName(QStringLiteral("CreateMail"));
    createMailButton->setAutoDefault(false);
    connect(createMailButton, &QPushButton::clicked, this, [this] { emit reportRequested(QStringLiteral("Mail")); });
    mailRow->addWidget(createMailButton);
    mailRow->addWidget(new QLabel(QStringLiteral("Status:"), page));
    mailStatusLabel = new QLabel(QStringLiteral("-"), page);
    mailStatusLabel->setObjectName(QStringLiteral("MAILSTAT"));
    mailRow->addWidget(mailStatusLabel, 1);
    column->addLayout(mailRow);
    emailFormAddr = new QLineEdit(page);
    emailSubject = new QLineEdit(page);
    emailBody = new QLineEdit(page);
    emailFormAddr->setObjectName(QStringLiteral("EmailFormAddr"));
    emailSubject->setObjectName(QStringLiteral("EmailSubject"));
    emailBody->setObjectName(QStringLiteral("EmailBody"));
    // The three e-mail fields are created hidden, and nothing here shows them.
    emailFormAddr->hide();
    emailSubject->hide();
    emailBody->hide();
    column->addStretch(1);
    return page;
}

QWidget *MonitorPanel::buildStatusBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 2, 0, 4);
    // Starts as OFFLINE; updateStatusLine sets the real state right after construction.
    linkPanel = new QLabel(QStringLiteral("OFFLINE"), bar);
    linkPanel->setObjectName(QStringLiteral("StatusPanel1"));
    linkPanel->setFrameShape(QFrame::StyledPanel);
    linkPanel->setMinimumWidth(90);
    activityPanel = new QLabel(QStringLiteral("STATUS: -"), bar);
    activityPanel->setObjectName(QStringLiteral("StatusPanel2"));
    activityPanel->setFrameShape(QFrame::StyledPanel);
    row->addWidget(linkPanel);
    row->addWidget(activityPanel, 1);
    return bar;
}

// --- queries -----------------------------------------------------------------------------------

int MonitorPanel::getNum(int signalIndex) const {
    // The index is clamped to the meters: 0 or less reads meter 1, anything above kMonitorMeters
    // reads the last meter. The result is the current item's data as an int, or -1 when nothing is
    // current or the item carries no data.
    const QComboBox *box = m_meters[size_t(qBound(1, signalIndex, kMonitorMeters) - 1)].signalSelector;
    if (box->currentIndex() < 0)
        return -1;
    const QVariant item = box->currentData();
    return item.isValid() ? item.toInt() : -1;
}

bool MonitorPanel::signalIsSelected(int signalIndex) const {
    // Uses the same clamping as getNum; index 0, the placeholder, counts as not selected.
    return m_meters[size_t(qBound(1, signalIndex, kMonitorMeters) - 1)].signalSelector->currentIndex() > 0;
}

quint16 MonitorPanel::monitorSignalNode(int n) const {
    // An out-of-range meter gets node 0.
    if (n < 1 || n > kMonitorMeters)
        return 0;
    // On a link without multi-drop, every meter reads the one device address, whatever its node
    // selector shows.
    if (!isMultiDrop())
        return quint16(m_program.state().deviceAddress);
    // A selector without an address ("No Network", nothing selected) makes the channel inactive.
    return nodeOfSelectorText(m_meters[size_t(n - 1)].node->currentText());
}

bool MonitorPanel::isMultiDrop() const { return m_controller.isMultiDropLink(); }

void MonitorPanel::requestStop() { m_controller.requestStop(); }

// --- showing ------------------------------------------------------------------------------------

void MonitorPanel::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // The frame's colour depends on the style and the palette, so the display backgrounds are
    // matched again when either changes.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        matchDisplayBackgrounds();
}

// Paints the tab page frame on a 120 by 120 image filled with the window colour, paints a group
// box inset 10 px on each side over it, and takes the colour at the centre (60, 60). That point
// lies well inside the 100 by 100 box, away from its border and title, so it is the colour a
// meter's displays stand on. That colour becomes the Window role of every collected display, which
// then fills its background with it.
void MonitorPanel::matchDisplayBackgrounds() {
    // The style's tab page with a meter's frame on it, drawn on the window's background; the
    // middle of the frame is what the displays stand on.
    constexpr int kSide = 120;
    QImage beneath(kSide, kSide, QImage::Format_RGB32);
    beneath.fill(palette().color(QPalette::Window));
    QPainter painter(&beneath);
    QStyleOptionTabWidgetFrame page;
    page.initFrom(monitorSelection);
    page.rect = beneath.rect();
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &page, &painter, monitorSelection);
    QGroupBox *frame = meter(1).frame;
    QStyleOptionGroupBox box;
    box.initFrom(frame);
    box.rect = beneath.rect().adjusted(10, 10, -10, -10);
    box.text = frame->title();
    box.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    style()->drawComplexControl(QStyle::CC_GroupBox, &box, &painter, frame);
    // The painter is ended before any pixel is read from the image.
    painter.end();
    const QColor colour = beneath.pixelColor(kSide / 2, kSide / 2);
    for (QWidget *display : std::as_const(m_opaqueDisplays)) {
        QPalette colours = display->palette();
        colours.setColor(QPalette::Window, colour);
        display->setPalette(colours);
    }
}

void MonitorPanel::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Only shows the program asked for prepare the panel; a spontaneous show from the window
    // system, such as restoring a minimised window, leaves the selections as they are.
    if (!event->spontaneous())
        prepareToShow();
}

// Readies the panel for display: demo flag off, Monitor tab, caption, node lists rebuilt, then
// signal lists and meter settings when monitoring is not running, and finally every meter redrawn
// for its selection.
void MonitorPanel::prepareToShow() {
    ProgramState &s = m_program.state();
    MonitorStateData &m = m_controller.state();
    m.monitorDemoRunning = false;
    monitorSelection->setCurrentIndex(0);
    setWindowTitle(s.commOnline ? QStringLiteral("KLN2 Monitor Panel : ONLINE")
                                : QStringLiteral("KLN2 Monitor Panel : OFFLINE"));
    for (int n = 1; n <= kMonitorMeters; ++n) {
        QComboBox *selector = node(n);
        // The blocker keeps clear and addItem from firing the selector's change signals while it
        // is reset to "No Network".
        const QSignalBlocker block(selector);
        selector->clear();
        selector->addItem(kNoNetwork);
        selector->setCurrentIndex(0);
    }
    if (isMultiDrop()) {
        scanNetworkAction->setEnabled(true);
        networkTreeAction->setEnabled(true);
        // An earlier scan is reused; with false the previous picks stay, unless the device address
        // is found again, which sets the picks to it.
        if (s.networkScanned) {
            fillNodeSelectors(false);
        } else if (s.commOnline &&
                   ask(PromptKind::Confirmation,
                       QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
                       pbYes | pbNo) == pbYes) {
            if (scanNetwork)
                scanNetwork();
            if (s.networkScanned) {
                fillNodeSelectors(false);
            } else {
                // The scan did not mark the network scanned: each node selector is reset to "No
                // Network", this time without blocking its signals.
                for (int n = 1; n <= kMonitorMeters; ++n) {
                    node(n)->clear();
                    node(n)->addItem(kNoNetwork);
                    node(n)->setCurrentIndex(0);
                }
            }
        }
    } else {
        scanNetworkAction->setEnabled(false);
        networkTreeAction->setEnabled(false);
    }
    for (int n = 1; n <= kMonitorMeters; ++n)
        meter(n).resetMaxButton->hide();
    // While monitoring runs, meter settings and signal lists are left untouched so the running
    // loop keeps its selections.
    if (!s.monitorRunning) {
        readMeterSettingsAndApply();
        if (s.programStarted) {
            fillSignalSelectors();
            // An empty, disabled first selector means the fill found no signals: chart axes, raise
            // and the per-meter redraw are skipped.
            if (!signalSelector(1)->isEnabled() && signalSelector(1)->count() == 0)
                return;  // no signal for this firmware: the rest of the showing does not run
        }
        // The demo is offered only for an offline view; a live view instead resets the current
        // channel's scaling.
        if (s.offlineView) {
            demoMode->setEnabled(true);
        } else {
            demoMode->setEnabled(false);
            resetCurrentChannelScaling();
        }
    }
    resetChartTimeAxes();
    raise();
    for (int n = 1; n <= kMonitorMeters; ++n)
        onSignalChanged(n);
}

void MonitorPanel::fillSignalSelectors() {
    ProgramState &s = m_program.state();
    MonitorStateData &m = m_controller.state();
    QList<QComboBox *> combos;
    for (int n = 1; n <= kMonitorMeters; ++n)
        combos << signalSelector(n);
    // The same firmware as the last successful fill: the lists are refilled and each meter's
    // previous signal is looked up again by slot.
    if (s.selectedFlashNumber == m.monitorSignalFirmware) {
        // The selections come back by signal, not by their place in the list: a list that
        // changed (factory access switched) keeps the signals the user chose.
        std::array<int, kMonitorMeters> chosen{};
        for (int n = 1; n <= kMonitorMeters; ++n)
            chosen[size_t(n - 1)] = getNum(n);
        const int added = fillSignalCombos(combos, kMonitorMeters - 1, true);
        // With nothing added, the reselection is skipped and the selectors are enabled as they
        // stand.
        if (added > 0)
            for (int n = 1; n <= kMonitorMeters; ++n)
                if (!selectComboValue(signalSelector(n), chosen[size_t(n - 1)]))
                    signalSelector(n)->setCurrentIndex(0);
    } else {
        // With no signals for this firmware, all selectors are disabled, and the firmware is not
        // recorded, so the next fill tries again.
        if (fillSignalCombos(combos, kMonitorMeters - 1, true) < 1) {
            setSignalSelectorsEnabled(false);
            return;
        }
        m.monitorSignalFirmware = s.selectedFlashNumber;
        for (QComboBox *box : combos)
            box->setCurrentIndex(0);
    }
    setSignalSelectorsEnabled(true);
    // A refill clears the current reading and every units caption, so no old value or unit is
    // shown against a new list.
    m.currentReading.text.clear();
    m.currentReading.value = 0;
    for (int n = 1; n <= kMonitorMeters; ++n)
        setUnitsCaption(n, QString());
}

// Lists every address from 1 to kMaxNetworkNodes whose node has a non-zero nodeId, in the same
// order in every node selector; networkNodes is indexed by the address itself. For example, nodes
// at 2, 5 and 9 with device address 5 give items 0 to 2, and each meter's pick becomes 1.
void MonitorPanel::fillNodeSelectors(bool selectDeviceAddressAtOnce) {
    const ProgramState &s = m_program.state();
    MonitorStateData &m = m_controller.state();
    bool deviceFound = false;
    for (int n = 1; n <= kMonitorMeters; ++n)
        node(n)->clear();
    for (int address = 1; address <= kMaxNetworkNodes; ++address) {
        if (!s.networkNodes[size_t(address)].nodeId)
            continue;
        for (int n = 1; n <= kMonitorMeters; ++n) {
            node(n)->addItem(nodeSelectorText(address));
            if (address == s.deviceAddress) {
                // Set whenever the device address is listed, whatever the flag, so the device's
                // item replaces an older pick.
                m.monitorNodePicks[size_t(n - 1)] = node(n)->count() - 1;
                deviceFound = true;
            }
        }
    }
    for (int n = 1; n <= kMonitorMeters; ++n) {
        // With the flag set, the device's item is chosen, or no item at all (-1) when the device
        // is not listed.
        if (selectDeviceAddressAtOnce)
            node(n)->setCurrentIndex(deviceFound ? m.monitorNodePicks[size_t(n - 1)] : -1);
        else
            node(n)->setCurrentIndex(m.monitorNodePicks[size_t(n - 1)] < node(n)->count()
                                         ? m.monitorNodePicks[size_t(n - 1)]
                                         : -1);
    }
}

void MonitorPanel::setSignalSelectorsEnabled(bool enabled) {
    for (int n = 1; n <= kMonitorMeters; ++n)
        signalSelector(n)->setEnabled(enabled);
}

// --- the polling loop ---------------------------------------------------------------------------

void MonitorPanel::start() {
    // The loop would run inside the load's event passes, holding the file open until monitoring
    // stopped; the load is short, Monitor On comes back when it ends.
    if (m_loadingSetup)
        return;
    // A running demo is stopped first, so the demo and the loop never both feed the meters.
    if (demoTimer->isActive())
        stop();
    // The loop starts on the Monitor tab, where the meters are.
    if (monitorSelection->currentIndex() != 0)
        monitorSelection->setCurrentIndex(0);
    // Monitoring runs inside the controller's run, which receives the panel itself; requestStop
    // sets the flag that ends it.
    m_controller.run(*this);
}

void MonitorPanel::stop() {
    ProgramState &s = m_program.state();
    // The demo flag is cleared in either case, so a demo tick that is drawing does not restart its
    // timer.
    m_controller.state().monitorDemoRunning = false;
    // A stopped demo leaves the selectors disabled; only a stopped monitoring run gives them back
    // to the user. With neither running, nothing else changes.
    if (demoTimer->isActive()) {
        demoTimer->stop();
        setSignalSelectorsEnabled(false);
        resetAllGauges();
    } else if (s.monitorRunning) {
        // The running flag is cleared before the controller is asked to stop.
        s.monitorRunning = false;
        requestStop();
        setSignalSelectorsEnabled(true);
        resetAllGauges();
    }
}

// --- setup file ----------------------------------------------------------------------------------

void MonitorPanel::writeMonitorSetupFile(const QString &fileName) {
    // Gathers, for each meter, the selector texts, the node index, the signal slot from getNum and
    // the meter type.
    MonitorSetupContent content;
    for (int n = 1; n <= kMonitorMeters; ++n) {
        const size_t i = size_t(n - 1);
        content.signalTexts[i] = signalSelector(n)->currentText();
        content.nodeTexts[i] = node(n)->currentText();
        content.nodeIndexes[i] = node(n)->currentIndex();
        content.signalSlots[i] = getNum(n);
        content.meterTypes[i] = m_controller.state().meterType[i];
    }
    // The kln2:: qualification calls the namespace's writer, not this member of the same name.
    kln2::writeMonitorSetupFile(m_program.state(), m_program.files(), fileName, content);
}

void MonitorPanel::saveSetup() {
    // The file being loaded is the program's one text file until the load ends: nothing could
    // be written now.
    if (m_loadingSetup)
        return;
    // Monitoring or a demo is stopped before the file dialog opens.
    stop();
    // An empty optional, such as a cancelled file dialog, writes nothing.
    if (const std::optional<QString> name = m_controller.chooseSetupFileToSave())
        writeMonitorSetupFile(*name);
}

void MonitorPanel::loadSetup() {
    // The reader lets the window's events run while it reads: a second Open then would take the
    // shared file and the reader's state from under the first load. One load at a time.
    if (m_loadingSetup)
        return;
    // The flag falls back to false on every way out of the load, including an early return.
    const QScopedValueRollback<bool> loading(m_loadingSetup, true);
    // The demo too: started in the middle, it would go on after the load, drawing its own
    // signals on meters that show the file's.
    const bool demoItemAvailable = demoMode->isEnabled();
    const auto enableWhatTheLoadHolds = [this, demoItemAvailable](bool enabled) {
        openFile->setEnabled(enabled);
        saveFile->setEnabled(enabled);
        startButton->setEnabled(enabled);
        startAction->setEnabled(enabled);
        demoButton->setEnabled(enabled);
        demoMode->setEnabled(enabled && demoItemAvailable);
    };
    enableWhatTheLoadHolds(false);
    // The guard enables the held controls again on every exit, whether or not the load succeeded.
    const auto enableAfterTheLoad = qScopeGuard([enableWhatTheLoadHolds] { enableWhatTheLoadHolds(true); });
    // A demo that runs is stopped as monitoring is: the meters are to show the file's signals
    // in their own units, not the demo's values in the demo's units.
    if (m_program.state().commOnline || demoTimer->isActive())
        stop();
    // The file is applied only when the controller reports that the load succeeded.
    if (m_controller.loadSetupFile())
        applySetupFile();
}

void MonitorPanel::applySetupFile() {
    const FileSectionFlags &flags = m_program.files().fileSectionFlags;
    MonitorStateData &m = m_controller.state();
    const MonitorFileState &file = m_controller.setupFile();
    // Each section is applied only if the reader saw it; a slot not in a selector's list leaves
    // that selector as it was.
    if (flags.signalsSeen)
        for (int n = 1; n <= kMonitorMeters; ++n)
            selectComboValue(signalSelector(n), file.monitorSignalSlots[size_t(n - 1)]);
    if (flags.meterTypesSeen) {
        // monitorSetup runs for each meter with showMeterDialog false, and the flag is set back to
        // true once all meters are done.
        m.showMeterDialog = false;
        for (int n = 1; n <= kMonitorMeters; ++n) {
            // The fixed-point type is divided by kFixedOne with integer truncation toward zero:
            // 2.75 gives 2, and -0.5 gives 0, which passes the check below.
            const qint64 t = file.meterTypesFromFile[size_t(n - 1)] / kFixedOne;  // truncated
            if (t >= 0) {
                // Types above 1000 are cut to 1000; negative types leave the meter's type as it
                // was.
                m.meterType[size_t(n - 1)] = int(std::min<qint64>(t, 1000));
                monitorSetup(n);
            }
        }
        m.showMeterDialog = true;
    }
}

bool MonitorPanel::selectDemoSignal(QComboBox *selector, int index) {
    // Maps the demo entry to its slot and selects that slot; otherwise the selector falls back to
    // the placeholder, and the result is true only if index 0 exists.
    const int slot = dependencySlotOf(index);
    if (slot >= 0 && selectComboValue(selector, slot))
        return true;
    selector->setCurrentIndex(0);
    return selector->currentIndex() == 0;
}

// --- demo ----------------------------------------------------------------------------------------

void MonitorPanel::toggleDemo() {
    // A setup file loads: its signals are about to be applied (the Demo button rests meanwhile).
    if (m_loadingSetup)
        return;
    MonitorStateData &m = m_controller.state();
    // Every demo toggle, on or off, resets the scaling to selector 1, clears the units captions
    // and starts the rotation again at meter 1.
    m_program.state().scalingCache.selector = 1;
    resetCurrentChannelScaling();
    for (int n = 1; n <= kMonitorMeters; ++n)
        setUnitsCaption(n, QString());
    m.demoMeter = 1;
    // A second toggle stops the demo and leaves the selectors disabled.
    if (demoTimer->isActive()) {
        stop();
        setSignalSelectorsEnabled(false);
        return;
    }
    if (m_program.state().monitorRunning)
        stop();
    demoTimer->start();
    m.monitorDemoRunning = true;
    // Meter n gets the demo entry deiDemoMode1 + n - 1: meter 3 gets deiDemoMode1 + 2.
    for (int n = 1; n <= kMonitorMeters; ++n)
        selectDemoSignal(signalSelector(n), deiDemoMode1 + n - 1);
}

void MonitorPanel::onDemoTimer() {
    MonitorStateData &m = m_controller.state();
    setSignalSelectorsEnabled(false);
    m.currentReading.minimum = 0;
    m.currentReading.text = QStringLiteral("0");
    // One meter per tick, clamped to 1 to kMonitorMeters; after the last meter the rotation wraps
    // to meter 1.
    const int shown = qBound(1, m.demoMeter, kMonitorMeters);
    if (signalIsSelected(shown)) {
        const int slot = dependencySlotOf(deiDemoMode1 + shown - 1);
        setUnitsCaption(shown, signalUnits(slot, true));
        // The reading is loaded from the demo slot of the meter being shown, with its units as the
        // caption.
        loadSignalValue(m.currentReading, slot, true);
        // The drawing pumps events: no second tick may start inside it.
        demoTimer->stop();
        updateMeters(shown);
        m.demoMeter = shown < kMonitorMeters ? shown + 1 : 1;
        // stop or a close during the drawing clears this flag, and then the timer stays stopped.
        if (m.monitorDemoRunning)
            demoTimer->start();
        return;
    }
    // A meter without a signal is skipped but still uses up its tick.
    m.demoMeter = shown < kMonitorMeters ? shown + 1 : 1;
}

// --- status line, network, help, closing -----------------------------------------------------------

void MonitorPanel::updateStatusLine() {
    setTextIfChanged(linkPanel, m_program.state().commOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    // Called every 500 ms by the status timer and on each link change while the panel is visible.
    setTextIfChanged(activityPanel, m_controller.statusText());
}

void MonitorPanel::startNetworkScan() {
    // Neither inside a setup file's load (which would wait for the whole scan) ...
    if (m_loadingSetup)
        return;
    // ... nor inside the loop: the loop stops first and the scan follows once it returned.
    stop();
    for (int n = 1; n <= kMonitorMeters; ++n)
        node(n)->setEnabled(false);
    // The scan waits until the bus reports its loops stopped; the selectors are enabled again
    // whether or not the scan succeeded.
    m_program.bus().whenLoopsStopped(this, [this] {
        if (scanNetwork)
            scanNetwork();
        if (m_program.state().networkScanned)
            fillNodeSelectors(true);
        for (int n = 1; n <= kMonitorMeters; ++n)
            node(n)->setEnabled(true);
    });
}

void MonitorPanel::openNetworkTree() {
    // The network tree and the scan are optional callbacks, each called only if set.
    if (showNetworkTree)
        showNetworkTree();
}

void MonitorPanel::showHelp() { commHost().getHelp(QStringLiteral("Monitor_Panel")); }

void MonitorPanel::stopAndClose() {
    requestStop();
    // The flag is cleared directly instead of through stop, so selectors and gauges are not reset
    // before the window closes.
    m_program.state().monitorRunning = false;
    // close sends a close event, so closeEvent runs the cleanup.
    close();
}

void MonitorPanel::closeEvent(QCloseEvent *event) {
    // queryClose: closing is always allowed; the loop sees the stop flag and returns.
    requestStop();
    // Together with done, cleanUpOnClose may run twice on one closing; its steps set flags, stop
    // the demo timer and ask the controller to stop.
    cleanUpOnClose();
    QDialog::closeEvent(event);
}

void MonitorPanel::keyPressEvent(QKeyEvent *event) {
    // Escape goes through stopAndClose, which stops monitoring and closes the window, instead of
    // the dialog's own Escape handling.
    if (event->key() == Qt::Key_Escape) {
        stopAndClose();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MonitorPanel::done(int result) {
    // Accept and reject go through done, so they get the same cleanup as a close.
    cleanUpOnClose();
    QDialog::done(result);
}

void MonitorPanel::cleanUpOnClose() {
    // The demo flag is cleared before the timer stops, so a tick still drawing does not start the
    // timer again.
    m_controller.state().monitorDemoRunning = false;
    demoTimer->stop();
    m_program.state().monitorRunning = false;
    requestStop();
    // A load left running behind the closed panel would hold the program's text file, so that
    // a project could not be opened meanwhile: it ends at once, and nothing of it is applied.
    m_controller.cancelSetupLoad();
}

}  // namespace kln2
