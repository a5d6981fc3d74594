// The trend recorder window's construction: its menu, tool row, pages, the hidden scaling
// panel and status bar, and how their controls are wired to the handlers.

#include "trend/trendrecorderwindow.h"


#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "comm/program.h"
#include "commwindows/keypadwindow.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "foundation/settingsstore.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"
#include "trend/trendwindowparts.h"
#include "widgets/arrangementswitch.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "widgets/parameterbinding.h"
#include "widgets/reportinfodialog.h"
#include "widgets/scrollpanel.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/uihelper.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace kln2 {

using namespace trendwindow;

namespace {

// Keeps a menu command available exactly when its button is: where the button rests (the loop
// runs, a recording would be held by the command's window), the command and its key rest too.
class CommandFollowsButton final : public QObject {
public:
    // Parented to the button, so the filter goes away with it. The action takes the button's state
    // at once, since only later changes arrive as EnabledChange events.
    CommandFollowsButton(QAction *command, QWidget *button) : QObject(button), m_command(command) {
        command->setEnabled(button->isEnabled());
        button->installEventFilter(this);
    }

protected:
    // Returns false so the button still handles every event itself. The QPointer check skips the
    // update once the action has been deleted.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange && m_command)
            m_command->setEnabled(static_cast<QWidget *>(watched)->isEnabled());
        return false;
    }

private:
    QPointer<QAction> m_command;
};

}  // namespace

// Order matters here. The chart must exist before the pages are built, because the Trender page
// places it and the signals page sets its colors and line widths. The menu and top bar must exist
// before the CommandFollowsButton pairs, and every ArrangementSwitch part must be added before the
// switch is started.
TrendRecorderWindow::TrendRecorderWindow(Program &program, QWidget *parent)
    : QDialog(parent), m_program(program), m_controller(program, this) {
    setObjectName(QStringLiteral("Trender"));
    setWindowTitle(kCaption + QStringLiteral(" : "));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setMouseTracking(true);
    m_settings = new SettingsSection(this);
    m_settings->setPath(kRegOscPath);
    m_loadWindow = new TrendLoadingWindow(program.files(), this);

    chart = new TrendChart(m_controller.trendState(), this);
    // The chart is built on the controller's trend state and then handed back to the controller.
    m_controller.setChart(chart);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildMenu();
    layout->setMenuBar(m_menuBar);
    layout->addWidget(buildTopBar());
    // The tab order fixes the indexes used elsewhere: 0 is Trender, 1 is Setup and 2 is Export /
    // E-Mail. The Export command and the Setup page's Trender button switch tabs by these indexes.
    mainPageControl = new QTabWidget(this);
    mainPageControl->addTab(buildTrenderPage(), QStringLiteral("Trender"));
    mainPageControl->addTab(buildSetupPage(), QStringLiteral("Setup"));
    mainPageControl->addTab(buildExportPage(), QStringLiteral("Export / E-Mail"));
    layout->addWidget(mainPageControl, 1);
    layout->addWidget(buildStatusBar());
    // Each pair keeps a File or Edit command's enabled state equal to its button's from now on,
    // including its shortcut.
    new CommandFollowsButton(previewAction, preview);
    new CommandFollowsButton(printAction, printButton);
    new CommandFollowsButton(demoAction, demoMode);
    // The export page's commands rest together while a recording runs.
    new CommandFollowsButton(exportAction, csvButton);

    // The tick, demo and elapsed-time timers are only created and connected here. Of the four
    // timers, only the status-line timer is started in the constructor.
    tickTimer = new QTimer(this);
    tickTimer->setInterval(250);
    connect(tickTimer, &QTimer::timeout, this, &TrendRecorderWindow::onTickTimer);
    statusLineTimer = new QTimer(this);
    statusLineTimer->setInterval(500);
    connect(statusLineTimer, &QTimer::timeout, this, &TrendRecorderWindow::updateStatusLine);
    // The status line says what the link is the moment it changes.
    connect(&m_program.events(), &ProgramEvents::linkStateChanged, this, &TrendRecorderWindow::updateStatusLine);
    statusLineTimer->start();
    demoTimer = new QTimer(this);
    demoTimer->setInterval(100);
    connect(demoTimer, &QTimer::timeout, this, &TrendRecorderWindow::onDemoTimer);
    // Once a second the status bar shows the elapsed time. While the loop is not running, the
    // start is reset to now, so the label stays at 00:00:00. The added day moves only the date,
    // which the format drops, so the clock wraps after 24 hours. Example: 90 s after the start the
    // difference is 0.00104167 days, shown as 00:01:30.
    elapsedtime = new QTimer(this);
    elapsedtime->setInterval(1000);
    connect(elapsedtime, &QTimer::timeout, this, [this] {
        if (!m_program.state().trendRunning)
            m_elapsedStart = trendNow();
        timelabel->setText(daysToDateTime(trendNow() - m_elapsedStart + 1).toString(QStringLiteral("hh:mm:ss")));
    });

    // The recording control stops playback through the window's rewind. It reports each change of
    // its flags through recordingButtons, which brings the buttons in line with them.
    recording().stopPlayback = [this] { rewind(); };
    recording().onChanged = [this] { recordingButtons(); };
    // Each value the chart plots is shown in the legend of its channel.
    chart->valuePlotted = [this](int mode, FixedPoint yMax, FixedPoint vl, int sigSel) {
        showChannelLegend(sigSel, yMax, vl, mode);
    };
    // The chart asks for automatic scaling. The three boxes are checked with their signals
    // blocked, so updateYAxisFromOptions, which is connected to their toggled signal, is not run
    // from inside the chart's request. The blockers release at the end of the lambda.
    chart->autoScaleNeeded = [this] {
        const QSignalBlocker a(autoScaleCheckBox), b(maxScaleAdjust), c(minScaleAdjust);
        autoScaleCheckBox->setChecked(true);
        maxScaleAdjust->setChecked(true);
        minScaleAdjust->setChecked(true);
    };
    // The press is left to the chart (false) while the measure page is shown, in zoom or scroll
    // mode, or while the loop runs. A left press outside cursor mode switches to cursor mode and
    // still returns false. A right press returns to plot mode and refreshes the values; it is the
    // only case that answers true.
    chart->mousePressFilter = [this](QMouseEvent *event) {
        if (lowerPages->currentIndex() == 1 || chart->mode() == TrendChart::Mode::Zoom ||
            chart->mode() == TrendChart::Mode::Scroll || m_program.state().trendRunning)
            return false;
        if (event->button() == Qt::LeftButton && chart->mode() != TrendChart::Mode::Cursor) {
            chart->setMode(TrendChart::Mode::Cursor);
            return false;
        }
        if (event->button() == Qt::RightButton) {
            chart->setMode(TrendChart::Mode::Plot);
            showCursorValues();
            return true;
        }
        return false;
    };
    // A cursor move updates the measure cursors while the measure page (lowerPages index 1) is
    // shown; otherwise it updates the cursor values.
    connect(chart, &TrendChart::cursorChanged, this, [this] {
        if (lowerPages->currentIndex() == 1)
            updateMeasureCursors();
        else
            showCursorValues();
    });
    // Started only after the build functions above have added every part (the top bar and the
    // signals grid).
    ArrangementSwitch::of(*this).start();
    // Wide enough for the top row of buttons, lamps and readout in one line.
    resize(std::max(1300, ArrangementSwitch::of(*this).wideFrom(0)), 860);
}

// Undoes the event filter that buildSetupPage installed on the trigger level edit. The children
// are deleted only after this body has run, by QObject's destructor.
TrendRecorderWindow::~TrendRecorderWindow() {
    // Its focus leaves while the children go: nothing of this window may run then.
    triggerLevelEdit->removeEventFilter(this);
}

// --- layout --------------------------------------------------------------------------------------

void TrendRecorderWindow::buildMenu() {
    m_menuBar = new QMenuBar(this);
    // Adds one command. An empty key sequence leaves it without a shortcut, the slot may be any
    // callable, and the action is returned for the callers that keep it.
    const auto add = [this](QMenu *menu, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = m_menuBar->addMenu(QStringLiteral("&File"));
    // F6 and F7 run start and stop, as the Trender On and Trender Off buttons do.
    add(file, QStringLiteral("Trender On"), QKeySequence(Qt::Key_F6), [this] { start(); });
    add(file, QStringLiteral("Trender Off"), QKeySequence(Qt::Key_F7), [this] { stop(); });
    // These items do what their buttons do, and are available when their buttons are.
    previewAction = add(file, QStringLiteral("Print preview"), QKeySequence(), [this] { previewTrendReport(); });
    printAction = add(file, QStringLiteral("Print..."), QKeySequence(QStringLiteral("Ctrl+P")), [this] { printTrendReport(); });
    demoAction = add(file, QStringLiteral("Demo Mode"), QKeySequence(QStringLiteral("Alt+D")), [this] { toggleDemo(); });
    // Information, network tree and help go through optional callbacks; when a callback is not
    // set, its command does nothing.
    informationAction = add(file, QStringLiteral("Trend Information"), QKeySequence(QStringLiteral("Alt+I")), [this] {
        if (showReportInfo)
            showReportInfo();
    });
    add(file, QStringLiteral("E&xit"), QKeySequence(), [this] { stopAndClose(); });
    QMenu *edit = m_menuBar->addMenu(QStringLiteral("&Edit"));
    copyAction = add(edit, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")), [this] { copyChartToClipboard(); });
    // Export only switches to the third tab, the export page.
    exportAction =
        add(edit, QStringLiteral("Export"), QKeySequence(QStringLiteral("Ctrl+E")), [this] { mainPageControl->setCurrentIndex(2); });
    controlMenu = m_menuBar->addMenu(QStringLiteral("&Control"));
    keypadAction =
        add(controlMenu, QStringLiteral("&Keypad"), QKeySequence(QStringLiteral("Alt+K")), [this] { showKeypad(); });
    keypadAction->setEnabled(false);
    // The program shows no keypad: the menu stays hidden, its item follows the loop all the same.
    controlMenu->menuAction()->setVisible(false);
    QMenu *network = m_menuBar->addMenu(QStringLiteral("&Network"));
    scanNetworkAction = add(network, QStringLiteral("&Scan Network"), QKeySequence(QStringLiteral("Alt+S")), [this] { startNetworkScan(); });
    networkTreeAction = add(network, QStringLiteral("Network &Tree"), QKeySequence(QStringLiteral("Alt+T")), [this] {
        if (showNetworkTree)
            showNetworkTree();
    });
    QMenu *help = m_menuBar->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("Help"), QKeySequence(Qt::Key_F1), [this] {
        if (showHelp)
            showHelp(QStringLiteral("Trend_Recorder"));
    });
}

QWidget *TrendRecorderWindow::buildTopBar() {
    auto *bar = new QWidget(this);
    // The recorder's own controls on the left, the window's on the right: in one line where the
    // window is wide enough, else the window's go to a second line.
    auto *lines = new QGridLayout(bar);
    lines->setContentsMargins(0, 0, 0, 0);
    // Two named groups share the grid. recorderTools stays in cell (0,0), and windowTools is moved
    // by the arrangement part below.
    auto *recorderTools = new QWidget(bar);
    recorderTools->setObjectName(QStringLiteral("RecorderTools"));
    auto *row = new QHBoxLayout(recorderTools);
    row->setContentsMargins(0, 0, 0, 0);
    auto *windowTools = new QWidget(bar);
    windowTools->setObjectName(QStringLiteral("WindowTools"));
    auto *windowRow = new QHBoxLayout(windowTools);
    windowRow->setContentsMargins(0, 0, 0, 0);
    startButton = button(QStringLiteral("Trender On"), QStringLiteral("Start Trend Recorder"), bar);
    stopButton = button(QStringLiteral("Trender Off"), QStringLiteral("Stop Trend Recorder"), bar);
    playbackButton = button(QStringLiteral("&Playback"), QStringLiteral("Open Trend File"), bar);
    recordOnButton = button(QStringLiteral("Rec.\nOn"), QStringLiteral("Recorder ON"), bar);
    recordOffButton = button(QStringLiteral("Rec.\nOff"), QStringLiteral("Recorder OFF"), bar);
    saveRecordingButton = button(QStringLiteral("&Save"), QStringLiteral("Save Trend Data"), bar);
    demoMode = button(QStringLiteral("Demo On/Off"), QStringLiteral("Demo Mode"), bar);
    helpButton = button(QStringLiteral("Help"), QStringLiteral("Help"), bar);
    preview = button(QStringLiteral("Preview"), QStringLiteral("Trend Report Preview"), bar);
    printButton = button(QStringLiteral("Print"), QStringLiteral("Print Trend Report"), bar);
    clearButton = button(QStringLiteral("C&lear"), QStringLiteral("Clear Trend"), bar);
    closeButton = button(QStringLiteral("Close"), QStringLiteral("Close Trend Recorder Panel"), bar);
    for (QPushButton *b : {startButton, stopButton, playbackButton, recordOnButton, recordOffButton, saveRecordingButton, demoMode})
        row->addWidget(b);
    // The trigger lamp is amber and the recording lamp red. The readout shows six whole digits in
    // a fixed 110 × 36 box.
    triggerLed = new LedIndicator(bar);
    triggerLed->setColor(QColor(255, 200, 0));
    triggerLed->setToolTip(QStringLiteral("Trigger"));
    recordingLed = new LedIndicator(bar);
    recordingLed->setColor(QColor(230, 0, 0));
    recordingLed->setToolTip(QStringLiteral("Recording"));
    positionReadout = new SevenSegmentNumber(bar);
    positionReadout->setDigitCount(6);
    positionReadout->setDecimals(0);
    positionReadout->setFixedSize(110, 36);
    row->addWidget(new QLabel(QStringLiteral("Trig."), bar));
    row->addWidget(triggerLed);
    row->addWidget(new QLabel(QStringLiteral("Rec."), bar));
    row->addWidget(recordingLed);
    row->addWidget(positionReadout);
    for (QPushButton *b : {helpButton, preview, printButton, clearButton, closeButton})
        windowRow->addWidget(b);
    lines->addWidget(recorderTools, 0, 0);
    // Column 1 is the stretch between the groups, so in the wide arrangement the window's buttons
    // sit at the right edge, in column 2.
    lines->setColumnStretch(1, 1);
    // Called with the arrangement's width choice. The group is first taken out of the grid so it
    // never holds two cells. It then goes into row 0 column 2, or into row 1 across all three
    // columns, right-aligned.
    ArrangementSwitch::of(*this).addPart([lines, windowTools](bool wide) {
        lines->removeWidget(windowTools);
        if (wide)
            lines->addWidget(windowTools, 0, 2);
        else
            lines->addWidget(windowTools, 1, 0, 1, 3, Qt::AlignRight);
    });
    // No button of the row is squeezed below its text: the window keeps them all in view.
    for (QPushButton *b : {startButton, stopButton, playbackButton, recordOnButton, recordOffButton, saveRecordingButton, demoMode, helpButton,
                           preview, printButton, clearButton, closeButton})
        b->setMinimumWidth(b->sizeHint().width());
    connect(startButton, &QPushButton::clicked, this, &TrendRecorderWindow::start);
    connect(stopButton, &QPushButton::clicked, this, &TrendRecorderWindow::stop);
    connect(playbackButton, &QPushButton::clicked, this, &TrendRecorderWindow::openPlayback);
    connect(recordOnButton, &QPushButton::clicked, this, &TrendRecorderWindow::recordOn);
    connect(recordOffButton, &QPushButton::clicked, this, [this] { turnRecordOff(); });
    connect(saveRecordingButton, &QPushButton::clicked, this, &TrendRecorderWindow::saveRecording);
    connect(demoMode, &QPushButton::clicked, this, &TrendRecorderWindow::toggleDemo);
    connect(helpButton, &QPushButton::clicked, this, [this] {
        if (showHelp)
            showHelp(QStringLiteral("Trend_Recorder"));
    });
    connect(preview, &QPushButton::clicked, this, &TrendRecorderWindow::previewTrendReport);
    connect(printButton, &QPushButton::clicked, this, &TrendRecorderWindow::printTrendReport);
    connect(clearButton, &QPushButton::clicked, this, &TrendRecorderWindow::clearTrend);
    connect(closeButton, &QPushButton::clicked, this, &TrendRecorderWindow::stopAndClose);
    // Of the top row, only Rec. Off starts disabled.
    recordOffButton->setEnabled(false);
    return bar;
}

QWidget *TrendRecorderWindow::buildTrenderPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // The chart takes all spare height (stretch 1) above the playback row.
    layout->addWidget(chart, 1);

    auto *playback = new QHBoxLayout;
    rewindButton = button(QStringLiteral("|<"), QStringLiteral("Rewind to starting point"), page);
    fastReverseButton = button(QStringLiteral("<<"), QStringLiteral("Fast reverse"), page);
    reverseButton = button(QStringLiteral("<"), QStringLiteral("Reverse"), page);
    forwardButton = button(QStringLiteral(">"), QStringLiteral("Forward"), page);
    fastForwardButton = button(QStringLiteral(">>"), QStringLiteral("Fast forward"), page);
    autoPlaybackButton = button(QStringLiteral("Auto"), QStringLiteral("Automatic Playback"), page);
    // The six playback buttons share a fixed width of 46 pixels; the slide bar (stretch 1) takes
    // the rest of the row.
    for (QPushButton *b : {rewindButton, fastReverseButton, reverseButton, forwardButton, fastForwardButton, autoPlaybackButton}) {
        b->setFixedWidth(46);
        playback->addWidget(b);
    }
    playbackBar = new QScrollBar(Qt::Horizontal, page);
    playbackBar->setToolTip(QStringLiteral("Playback slide bar"));
    // Starts with the empty range 0..0, so the bar cannot move.
    playbackBar->setRange(0, 0);
    playback->addWidget(playbackBar, 1);
    normalMode = button(QStringLiteral("Normal"), QString(), page);
    cursorMode = button(QStringLiteral("Cursor"), QString(), page);
    scrollMode = button(QStringLiteral("Scroll"), QString(), page);
    zoomMode = button(QStringLiteral("Zoom"), QString(), page);
    measureModeButton = button(QStringLiteral("Measure"), QString(), page);
    for (QPushButton *b : {normalMode, cursorMode, scrollMode, zoomMode, measureModeButton})
        playback->addWidget(b);
    layout->addLayout(playback);
    connect(rewindButton, &QPushButton::clicked, this, &TrendRecorderWindow::rewind);
    connect(fastReverseButton, &QPushButton::clicked, this, &TrendRecorderWindow::fastReverse);
    connect(reverseButton, &QPushButton::clicked, this, &TrendRecorderWindow::stepReverse);
    connect(forwardButton, &QPushButton::clicked, this, &TrendRecorderWindow::stepForward);
    connect(fastForwardButton, &QPushButton::clicked, this, &TrendRecorderWindow::fastForward);
    connect(autoPlaybackButton, &QPushButton::clicked, this, &TrendRecorderWindow::toggleAutoPlayback);
    connect(playbackBar, &QScrollBar::valueChanged, this, &TrendRecorderWindow::onPlaybackBarMoved);
    // The mode buttons do nothing while the demo timer runs. Otherwise the chart changes mode and
    // the cursor values are shown anew.
    const auto mode = [this](TrendChart::Mode m) {
        if (demoTimer->isActive())
            return;
        chart->setMode(m);
        showCursorValues();
    };
    connect(normalMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Plot); });
    connect(cursorMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Cursor); });
    connect(scrollMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Scroll); });
    connect(zoomMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Zoom); });
    connect(measureModeButton, &QPushButton::clicked, this, &TrendRecorderWindow::enterMeasureMode);

    // The signals (or the measure mode) and the time span below the chart scroll where the window
    // is too low for all of them: the chart keeps the height it is readable at.
    auto *lowerPanel = new QWidget(page);
    auto *lower = new QHBoxLayout(lowerPanel);
    lower->setContentsMargins(0, 0, 0, 0);
    // Page 0 holds the signals and page 1 the measure mode. The chart's mouse filter and cursor
    // handler test currentIndex() == 1.
    lowerPages = new QStackedWidget(lowerPanel);
    lowerPages->addWidget(buildSignalsPage());
    lowerPages->addWidget(buildMeasurePage());
    lower->addWidget(lowerPages, 1);
    auto *span = new QGroupBox(QStringLiteral("Time Span"), lowerPanel);
    auto *spanLayout = new QGridLayout(span);
    timeBase = new QComboBox(span);
    // Filled from the time-base table in order, so a combo index is also an item for timeBaseItem.
    for (int i = 0; i < kTimeBaseCount; ++i)
        timeBase->addItem(QLatin1String(timeBaseItem(i).text));
    // Item 1 ("20 s") at knob 50 gives trendTimeSpanOf(1, 50) = 0.00023148 × 50 / 100 = 0.00011574
    // days, the start value of TrendState::trendTimeSpan. Both values are set before the
    // connections at the end, so building the page does not call onTimeBaseChanged.
    timeBase->setCurrentIndex(1);
    timeBaseKnob = new QDial(span);
    // The knob's range, 1..100, is the knob position by which the span and label functions scale.
    timeBaseKnob->setRange(1, 100);
    timeBaseKnob->setValue(50);
    timeBaseKnob->setNotchesVisible(true);
    timeBaseKnob->setToolTip(QStringLiteral("Time Span"));
    timeBaseKnob->setFixedSize(90, 90);
    timebaseLabel = new QLabel(span);
    minTimeLabel = new QLabel(span);
    spanLayout->addWidget(timeBase, 0, 0, 1, 2);
    spanLayout->addWidget(timeBaseKnob, 1, 0, 1, 2, Qt::AlignHCenter);
    spanLayout->addWidget(new QLabel(QStringLiteral("Span:"), span), 2, 0);
    spanLayout->addWidget(timebaseLabel, 2, 1);
    spanLayout->addWidget(new QLabel(QStringLiteral("Min:"), span), 3, 0);
    spanLayout->addWidget(minTimeLabel, 3, 1);
    lower->addWidget(span);
    QScrollArea *lowerScroll = scrollPanel(lowerPanel, page, Qt::Vertical);
    // At its lowest it still shows a few signals, or the whole knob.
    lowerScroll->setMinimumHeight(timeBaseKnob->minimumHeight());
    layout->addWidget(lowerScroll);
    // The selector and the knob both run the same handler, which reads the two together.
    connect(timeBase, &QComboBox::currentIndexChanged, this, &TrendRecorderWindow::onTimeBaseChanged);
    connect(timeBaseKnob, &QDial::valueChanged, this, &TrendRecorderWindow::onTimeBaseChanged);
    return page;
}

QWidget *TrendRecorderWindow::buildSignalsPage() {
    auto *page = new QGroupBox(QStringLiteral("Signals"), this);
    auto *grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    // Channels are numbered 1..kTrendChannels; the color table and the state arrays are indexed by
    // n - 1.
    for (int n = 1; n <= kTrendChannels; ++n) {
        TrendChannelControls &c = channel(n);
        c.colorButton = new QToolButton(page);
        c.colorButton->setFixedSize(22, 18);
        c.colorButton->setToolTip(QStringLiteral("Click here to change signal color"));
        setSwatch(c.colorButton, kDefaultColors[n - 1]);
        c.enabledBox = new QCheckBox(page);
        c.enabledBox->setToolTip(QStringLiteral("Turn signal On or Off"));
        // The on/off box starts disabled, and the node selector offers only kNoNetwork.
        c.enabledBox->setEnabled(false);
        c.signal = new QComboBox(page);
        c.signal->setMinimumWidth(220);
        c.node = new QComboBox(page);
        c.node->addItem(kNoNetwork);
        // The value and scale labels change while the recorder runs: at a fixed size they
        // never make the window lay itself out and repaint anew.
        c.valueLabel = new QLabel(QStringLiteral("%1: ").arg(n), page);
        c.valueLabel->setFixedSize(260, c.valueLabel->sizeHint().height());
        c.widthBox = new QComboBox(page);
        c.widthBox->addItems({QStringLiteral("1X"), QStringLiteral("2X"), QStringLiteral("3X"), QStringLiteral("4X")});
        // 2X is selected before the width connection below exists, so setChannelLineWidth(n, 1) is
        // called by hand at the end of the loop to match it.
        c.widthBox->setCurrentIndex(1);
        c.scaleLabel = new QLabel(QStringLiteral("-"), page);
        c.scaleLabel->setFixedSize(200, c.scaleLabel->sizeHint().height());
        // n is captured by value, so each lambda serves its own channel.
        connect(c.colorButton, &QToolButton::clicked, this, [this, n] { chooseSignalColor(n); });
        // Showing or hiding a channel changes which values the cursor can show, so in cursor mode
        // they are refreshed.
        connect(c.enabledBox, &QCheckBox::toggled, this, [this, n](bool on) {
            chart->showChannel(n, on);
            if (chart->mode() == TrendChart::Mode::Cursor)
                showCursorValues();
        });
        connect(c.widthBox, &QComboBox::currentIndexChanged, this, [this, n](int item) { chart->setChannelLineWidth(n, item); });
        connect(c.signal, &QComboBox::currentIndexChanged, this, [this, n] { signalChange(n); });
        chart->setChannelColor(n, kDefaultColors[n - 1]);
        chart->setChannelLineWidth(n, 1);
    }
    // The five controls take columns 0..4; column 5, which holds the value label, stretches.
    grid->setColumnStretch(5, 1);
    // Each signal has two grid rows: one holds the whole signal where the window is wide, the
    // second the scale under the value where it is narrow.
    const auto arrange = [this, grid](bool wide) {
        for (int n = 1; n <= kTrendChannels; ++n) {
            const TrendChannelControls &c = channel(n);
            const int row = 2 * (n - 1);
            const int rows = wide ? 1 : 2;
            int col = 0;
            for (QWidget *w : {static_cast<QWidget *>(c.colorButton), static_cast<QWidget *>(c.enabledBox),
                               static_cast<QWidget *>(c.signal), static_cast<QWidget *>(c.node),
                               static_cast<QWidget *>(c.widthBox)}) {
                grid->removeWidget(w);
                grid->addWidget(w, row, col++, rows, 1);
            }
            grid->removeWidget(c.valueLabel);
            grid->removeWidget(c.scaleLabel);
            grid->addWidget(c.valueLabel, row, col);
            if (wide)
                grid->addWidget(c.scaleLabel, row, col + 1);
            else
                grid->addWidget(c.scaleLabel, row + 1, col);
        }
    };
    // Laid out once in the wide form before the part is registered with the switch.
    arrange(true);
    ArrangementSwitch::of(*this).addPart(arrange);
    return page;
}

QWidget *TrendRecorderWindow::buildMeasurePage() {
    auto *page = new QGroupBox(QStringLiteral("Measure Mode"), this);
    auto *grid = new QGridLayout(page);
    // Both cursor buttons are checkable, and the cursor, period and result fields below are
    // read-only.
    firstCursorButton = button(QStringLiteral("1st Cursor:"), QString(), page);
    secondCursorButton = button(QStringLiteral("2nd Cursor:"), QString(), page);
    for (QPushButton *b : {firstCursorButton, secondCursorButton})
        b->setCheckable(true);
    firstCursorEdit = new QLineEdit(page);
    secondCursorEdit = new QLineEdit(page);
    timePeriodEdit = new QLineEdit(page);
    for (QLineEdit *e : {firstCursorEdit, secondCursorEdit, timePeriodEdit})
        e->setReadOnly(true);
    grid->addWidget(firstCursorButton, 0, 0);
    grid->addWidget(firstCursorEdit, 0, 1);
    grid->addWidget(secondCursorButton, 1, 0);
    grid->addWidget(secondCursorEdit, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time Period:"), page), 2, 0);
    grid->addWidget(timePeriodEdit, 2, 1);
    // Listed in the order of MeasureKind's values: Mean, Minimum, Maximum, PeakToPeak.
    const char *kinds[4] = {"Average Value (Mean)", "Minimum (Smallest) Value", "Maximum (Largest) Value",
                            "Peak to Peak Value (Range)"};
    for (int k = 0; k < 4; ++k) {
        measureKind[size_t(k)] = new QRadioButton(QLatin1String(kinds[k]), page);
        grid->addWidget(measureKind[size_t(k)], 3 + k, 0, 1, 2);
    }
    // Radio buttons with one parent are exclusive in Qt, so Mean is the only one selected at the
    // start.
    measureKind[0]->setChecked(true);
    // Signal results go in rows 0..5 of columns 2 and 3, beside the cursor fields and kinds.
    // Calculate and Cancel take row 6.
    for (int n = 1; n <= kTrendChannels; ++n) {
        signalResultLabels[size_t(n - 1)] = new QLabel(page);
        signalResultEdits[size_t(n - 1)] = new QLineEdit(page);
        signalResultEdits[size_t(n - 1)]->setReadOnly(true);
        grid->addWidget(signalResultLabels[size_t(n - 1)], n - 1, 2);
        grid->addWidget(signalResultEdits[size_t(n - 1)], n - 1, 3);
    }
    calculateButton = button(QStringLiteral("C&alculate"), QString(), page);
    leaveMeasureButton = button(QStringLiteral("&Cancel"), QString(), page);
    grid->addWidget(calculateButton, 6, 2);
    grid->addWidget(leaveMeasureButton, 6, 3);
    connect(firstCursorButton, &QPushButton::clicked, this, [this] { selectMeasureCursor(true); });
    connect(secondCursorButton, &QPushButton::clicked, this, [this] { selectMeasureCursor(false); });
    connect(calculateButton, &QPushButton::clicked, this, &TrendRecorderWindow::calculateMeasurement);
    connect(leaveMeasureButton, &QPushButton::clicked, this, &TrendRecorderWindow::leaveMeasureMode);
    return page;
}

QWidget *TrendRecorderWindow::buildSetupPage() {
    // The tallest page: on a small screen its settings scroll, rather than the window growing
    // past the screen, and the way back to the chart stays in sight below them.
    auto *page = new QWidget(this);
    auto *settings = new QWidget(page);
    auto *grid = new QGridLayout(settings);

    auto *trigger = new QGroupBox(QStringLiteral("Triggering"), page);
    triggerPanel = trigger;
    auto *t = new QGridLayout(trigger);
    triggerchannel = new QComboBox(trigger);
    // Index 0 is Auto and index n is signal n, the numbering that TrendState::triggerChannel uses.
    triggerchannel->addItem(QStringLiteral("Auto"));
    for (int n = 1; n <= kTrendChannels; ++n)
        triggerchannel->addItem(QStringLiteral("Signal %1").arg(n));
    edge = new QComboBox(trigger);
    edge->addItems({QStringLiteral("Rise"), QStringLiteral("Fall")});
    triggerLevelEdit = new QLineEdit(QStringLiteral("0.00"), trigger);
    singleshot = new QCheckBox(QStringLiteral("Single shot"), trigger);
    t->addWidget(new QLabel(QStringLiteral("Trigger channel:"), trigger), 0, 0);
    t->addWidget(triggerchannel, 0, 1);
    t->addWidget(new QLabel(QStringLiteral("Edge:"), trigger), 1, 0);
    t->addWidget(edge, 1, 1);
    t->addWidget(new QLabel(QStringLiteral("Level:"), trigger), 2, 0);
    t->addWidget(triggerLevelEdit, 2, 1);
    t->addWidget(singleshot, 3, 0, 1, 2);
    // This window filters the level edit's events; the destructor removes the filter again.
    triggerLevelEdit->installEventFilter(this);
    // Choosing Auto while stopped sets the trigger channel to 0 at once. The trigger is disarmed
    // when Auto is chosen while the loop runs, or when a signal is chosen that signalIsSelected
    // rejects. Choosing a signal that is selected changes no state here.
    connect(triggerchannel, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (item == 0 && !m_program.state().trendRunning)
            trend().triggerChannel = 0;
        if ((item == 0 && m_program.state().trendRunning) || (item > 0 && !signalIsSelected(item)))
            trend().triggerArmed = false;
    });
    grid->addWidget(trigger, 0, 0);

    auto *axis = new QGroupBox(QStringLiteral("Grid and Axis"), page);
    auto *a = new QGridLayout(axis);
    autoScaleCheckBox = new QCheckBox(QStringLiteral("Automatic Scaling"), axis);
    maxScaleAdjust = new QCheckBox(QStringLiteral("Maximum Adjust Enabled"), axis);
    minScaleAdjust = new QCheckBox(QStringLiteral("Minimum Adjust Enabled"), axis);
    realVal = new QCheckBox(QStringLiteral("Display Actual Values on Y-Axis"), axis);
    showLegendBox = new QCheckBox(QStringLiteral("Show legend"), axis);
    amPmBox = new QCheckBox(QStringLiteral("12 Hr am/pm X-axis"), axis);
    yAxisRangingBox = new QComboBox(axis);
    yAxisRangingBox->addItems({QStringLiteral("0 - 120%"), QStringLiteral("-120% to 120%")});
    gridSelect = new QComboBox(axis);
    gridSelect->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dots"),
                          QStringLiteral("Dot Dash Dot"), QStringLiteral("Dash Dot Dot"), QStringLiteral("None")});
    // The items read 1..6, but the 0-based index goes to setCursorChannel, so signal 1 is passed
    // as 0.
    timeSelect = new QComboBox(axis);
    for (int n = 1; n <= kTrendChannels; ++n)
        timeSelect->addItem(QString::number(n));
    // The six boxes fill rows 0..5, and the three selectors take rows 6..8.
    int row = 0;
    for (QCheckBox *c : {autoScaleCheckBox, maxScaleAdjust, minScaleAdjust, realVal, showLegendBox, amPmBox})
        a->addWidget(c, row++, 0, 1, 2);
    a->addWidget(new QLabel(QStringLiteral("Y-Axis ranging:"), axis), row, 0);
    a->addWidget(yAxisRangingBox, row++, 1);
    a->addWidget(new QLabel(QStringLiteral("Grid:"), axis), row, 0);
    a->addWidget(gridSelect, row++, 1);
    a->addWidget(new QLabel(QStringLiteral("Cursor Signal:"), axis), row, 0);
    a->addWidget(timeSelect, row++, 1);
    // A change to any of these recomputes the y axis from all the options.
    for (QCheckBox *c : {autoScaleCheckBox, maxScaleAdjust, minScaleAdjust})
        connect(c, &QCheckBox::toggled, this, &TrendRecorderWindow::updateYAxisFromOptions);
    connect(yAxisRangingBox, &QComboBox::currentIndexChanged, this, &TrendRecorderWindow::updateYAxisFromOptions);
    // Real values, legend and am/pm reach the chart only once m_settingsLoaded is set; a toggle
    // before that is dropped.
    connect(realVal, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_settingsLoaded)
            return;
        chart->setRealValues(on);
        updateYAxisFromOptions();
    });
    connect(showLegendBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settingsLoaded)
            chart->setLegendVisible(on);
    });
    connect(amPmBox, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settingsLoaded)
            chart->setAmPm(on);
    });
    connect(gridSelect, &QComboBox::currentIndexChanged, this, [this](int item) { chart->setGridStyle(item); });
    connect(timeSelect, &QComboBox::currentIndexChanged, this, [this](int item) { chart->setCursorChannel(item); });
    // The axis group spans rows 0 and 1 of column 1, beside the triggering and recording groups.
    grid->addWidget(axis, 0, 1, 2, 1);

    auto *rec = new QGroupBox(QStringLiteral("Recording"), page);
    auto *r = new QGridLayout(rec);
    sampleBox = new QComboBox(rec);
    // Five fixed rates and Custom. The Set Custom Rate button and the playback speed slider
    // (1..20, at 10) start disabled.
    sampleBox->addItems({QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                         QStringLiteral("20"), QStringLiteral("Custom")});
    custRate = button(QStringLiteral("Set Custom Rate"), QString(), rec);
    custRate->setEnabled(false);
    speedbar = new QSlider(Qt::Horizontal, rec);
    speedbar->setRange(1, 20);
    speedbar->setValue(10);
    speedbar->setToolTip(QStringLiteral("Playback Speed"));
    speedbar->setEnabled(false);
    r->addWidget(new QLabel(QStringLiteral("Sample rate:"), rec), 0, 0);
    r->addWidget(sampleBox, 0, 1);
    r->addWidget(custRate, 0, 2);
    r->addWidget(new QLabel(QStringLiteral("Playback speed:"), rec), 1, 0);
    r->addWidget(speedbar, 1, 1, 1, 2);
    connect(sampleBox, &QComboBox::currentIndexChanged, this, &TrendRecorderWindow::onSampleRateChanged);
    connect(custRate, &QPushButton::clicked, this, &TrendRecorderWindow::chooseCustomRate);
    grid->addWidget(rec, 1, 0);

    auto *lt = new QGroupBox(QStringLiteral("Long-Term Trending"), page);
    auto *l = new QGridLayout(lt);
    chkLongTerm = new QCheckBox(QStringLiteral("Enable long-term trending"), lt);
    longTermFileButton = button(QStringLiteral("..."), QStringLiteral("Select Base File Name"), lt);
    longTermFileButton->setFixedWidth(40);
    longTermFileLabel = new QLabel(lt);
    longTermFileLabel->setMinimumWidth(260);
    longTermFileLabel->setFrameShape(QFrame::StyledPanel);
    longTermFrequencyBox = new QComboBox(lt);
    // Each item carries its table index as data, and its text is the table's description.
    for (int i = 0; i < kLongTermEntries; ++i)
        longTermFrequencyBox->addItem(QLatin1String(longTermFrequencies()[size_t(i)].description), i);
    longTermUnscheduledRadio = new QRadioButton(QStringLiteral("Disabled"), lt);
    longTermStartRadio = new QRadioButton(QStringLiteral("Automatic Start"), lt);
    longTermStartStopRadio = new QRadioButton(QStringLiteral("Automatic Start and Stop"), lt);
    longTermUnscheduledRadio->setChecked(true);
    longTermStartEdit = new QDateTimeEdit(lt);
    longTermStopEdit = new QDateTimeEdit(lt);
    for (QDateTimeEdit *e : {longTermStartEdit, longTermStopEdit}) {
        e->setDisplayFormat(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
        e->setCalendarPopup(true);
        // The lowest value stands for "no date".
        e->setMinimumDateTime(kNoDate);
        // QDateTimeEdit shows the special text when its value equals the minimum, so the lowest
        // date reads Disabled. Both fields start disabled, with the Disabled option checked.
        e->setSpecialValueText(QStringLiteral("Disabled"));
        clearDate(e);
        e->setEnabled(false);
    }
    l->addWidget(chkLongTerm, 0, 0, 1, 3);
    l->addWidget(new QLabel(QStringLiteral("Base file:"), lt), 1, 0);
    l->addWidget(longTermFileLabel, 1, 1);
    l->addWidget(longTermFileButton, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Create next trend file when:"), lt), 2, 0);
    l->addWidget(longTermFrequencyBox, 2, 1, 1, 2);
    l->addWidget(longTermUnscheduledRadio, 3, 0);
    l->addWidget(longTermStartRadio, 3, 1);
    l->addWidget(longTermStartStopRadio, 3, 2);
    l->addWidget(new QLabel(QStringLiteral("Start:"), lt), 4, 0);
    l->addWidget(longTermStartEdit, 4, 1, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Stop:"), lt), 5, 0);
    l->addWidget(longTermStopEdit, 5, 1, 1, 2);
    auto *note = new QLabel(QStringLiteral(
        "Note: The trend file interval is automatically adjusted when the selected interval exceeds the time it "
        "takes to fill the internal buffer based on selected baud rate, communication delays and the number of "
        "signals selected."), lt);
    note->setWordWrap(true);
    l->addWidget(note, 6, 0, 1, 3);
    // The dialog proposes the project file's name, else the current project's name, else the
    // default name. A chosen name goes through longTermBaseName, so "plant.csv.bak" becomes
    // "plant.KLN2O". When chooseFile gives nothing, the label keeps its text.
    connect(longTermFileButton, &QPushButton::clicked, this, [this] {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Save;
        request.title = QStringLiteral("Select Base File Name");
        request.filters = {kTrendFilter};
        const ProgramState &s = m_program.state();
        request.fileName = !s.projectFileName.isEmpty()      ? s.projectFileName
                           : !s.currentProjectName.isEmpty() ? s.currentProjectName
                                                             : QStringLiteral("KLN2 PROJECT.KLN2O");
        if (const auto chosen = chooseFile(request))
            longTermFileLabel->setText(longTermBaseName(*chosen));
    });
    // toggled fires for the button turned off too. Only the button turned on runs a handler, so a
    // switch between options runs one handler.
    connect(longTermUnscheduledRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            onLongTermUnscheduled();
    });
    // Automatic Start and Automatic Start and Stop share one handler.
    for (QRadioButton *option : {longTermStartRadio, longTermStartStopRadio})
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                onLongTermScheduled();
        });
    connect(longTermStartEdit, &QDateTimeEdit::dateTimeChanged, this, &TrendRecorderWindow::onLongTermStartChanged);
    connect(longTermStopEdit, &QDateTimeEdit::dateTimeChanged, this, &TrendRecorderWindow::onLongTermStopChanged);
    // The long-term group spans both columns of row 2. Row 3 stays empty, and the scaling panel is
    // in row 4.
    grid->addWidget(lt, 2, 0, 1, 2);
    // Parented to the scrolled settings; while hidden it still keeps its values for the trend
    // state.
    scaling = buildScalingPanel(settings);
    grid->addWidget(scaling, 4, 0, 1, 2);
    // Custom scaling is not offered: the panel only keeps its values.
    scaling->setVisible(false);
    backToChartButton = button(QStringLiteral("Trender"), QStringLiteral("Trender"), page);
    connect(backToChartButton, &QPushButton::clicked, this, [this] { mainPageControl->setCurrentIndex(0); });
    // The grid's bottom margin is replaced by its vertical spacing, and the page layout puts the
    // bottom margin below the button row instead. The button row's right inset equals the grid's,
    // which lines the button up with the settings.
    const QMargins margins = grid->contentsMargins();
    grid->setContentsMargins(margins.left(), margins.top(), margins.right(), grid->verticalSpacing());
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, margins.bottom());
    layout->setSpacing(0);
    layout->addWidget(scrollPanel(settings, page));
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, margins.right(), 0);
    buttonRow->addStretch(1);
    buttonRow->addWidget(backToChartButton);
    layout->addLayout(buttonRow);
    // The final stretch takes whatever height the scroll area and the button row leave.
    layout->addStretch(1);
    return page;
}

// The min and max edits get no handler here; only the two controls connected below write into the
// trend state.
QWidget *TrendRecorderWindow::buildScalingPanel(QWidget *parent) {
    auto *panel = new QGroupBox(QStringLiteral("Scaling"), parent);
    auto *grid = new QGridLayout(panel);
    for (int n = 1; n <= kTrendChannels; ++n) {
        TrendChannelControls &c = channel(n);
        c.customScaleBox = new QCheckBox(QStringLiteral("%1:").arg(n), panel);
        c.scaleMin = new QLineEdit(QStringLiteral("0.00"), panel);
        c.scaleMax = new QLineEdit(QStringLiteral("100.00"), panel);
        c.unitEdit = new QLineEdit(panel);
        grid->addWidget(c.customScaleBox, n - 1, 0);
        grid->addWidget(c.scaleMin, n - 1, 1);
        grid->addWidget(c.scaleMax, n - 1, 2);
        grid->addWidget(c.unitEdit, n - 1, 3);
        // The files and the recorder's writer read these two through the trend state.
        connect(c.customScaleBox, &QCheckBox::toggled, this, [this, n](bool on) { trend().customScaling[size_t(n - 1)] = on; });
        connect(c.unitEdit, &QLineEdit::textChanged, this,
                [this, n](const QString &text) { trend().unitTexts[size_t(n - 1)] = text; });
    }
    return panel;
}

// A trend file read may have set units and custom scaling: the hidden controls show them.
void TrendRecorderWindow::showScalingFromState() {
    // setChecked emits toggled only on a change, and that handler writes the same value back into
    // customScaling.
    const TrendState &t = trend();
    for (int n = 1; n <= kTrendChannels; ++n) {
        TrendChannelControls &c = channel(n);
        c.customScaleBox->setChecked(t.customScaling[size_t(n - 1)]);
        setTextIfChanged(c.unitEdit, t.unitTexts[size_t(n - 1)]);
    }
}

QWidget *TrendRecorderWindow::buildExportPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Select format to export trends."), page));
    auto *row = new QHBoxLayout;
    // Eight export buttons, named from kExportNames, pass their index to exportAs; CSV has its own
    // handler.
    for (int i = 0; i < 8; ++i) {
        exportButtons[size_t(i)] = button(QLatin1String(kExportNames[i]), QString(), page);
        row->addWidget(exportButtons[size_t(i)]);
        connect(exportButtons[size_t(i)], &QPushButton::clicked, this, [this, i] { exportAs(i); });
    }
    // The Edit menu's Export command follows this button's enabled state.
    csvButton = button(QStringLiteral("CSV"), QString(), page);
    row->addWidget(csvButton);
    row->addStretch();
    layout->addLayout(row);
    createMailButton = button(QStringLiteral("Create &E-Mail"), QString(), page);
    mailStatusLabel = new QLabel(QStringLiteral("-"), page);
    auto *mail = new QHBoxLayout;
    mail->addWidget(createMailButton);
    mail->addWidget(mailStatusLabel, 1);
    layout->addLayout(mail);
    layout->addStretch();
    connect(csvButton, &QPushButton::clicked, this, &TrendRecorderWindow::exportCsv);
    connect(createMailButton, &QPushButton::clicked, this, &TrendRecorderWindow::createMail);
    return page;
}

QWidget *TrendRecorderWindow::buildStatusBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 0, 2, 0);
    // The activity panel takes the spare width, and the link panel is at least 80 pixels wide.
    linkPanel = new QLabel(bar);
    activityPanel = new QLabel(bar);
    timedisplay = new QLabel(QStringLiteral("-"), bar);
    datedisplay = new QLabel(bar);
    timelabel = new QLabel(QStringLiteral("00:00:00"), bar);
    linkPanel->setMinimumWidth(80);
    row->addWidget(linkPanel);
    row->addWidget(activityPanel, 1);
    row->addWidget(timedisplay);
    row->addWidget(datedisplay);
    row->addWidget(timelabel);
    for (QLabel *l : {linkPanel, activityPanel, timedisplay, datedisplay, timelabel})
        l->setFrameShape(QFrame::StyledPanel);
    // The clocks tick every second: fixed widths keep the bar from being laid out anew.
    for (QLabel *l : {timedisplay, datedisplay, timelabel}) {
        // Sized for the widest text, "00:00:00 PM", plus 16 pixels.
        const int width = l->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 PM")) + 16;
        l->setFixedSize(width, l->sizeHint().height());
    }
    return bar;
}

}  // namespace kln2
