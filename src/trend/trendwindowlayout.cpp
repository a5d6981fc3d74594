// The trend recorder window's construction: its menu, tool row, pages, the hidden scaling
// panel and status bar, and how their controls are wired to the handlers.

#include "trend/ttrender.h"


#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "commwindows/operatorpanel.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "widgets/prmbinding.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/ureg.h"
#include "foundation/zanshared.h"
#include "widgets/zanuihelper.h"
#include "platform/filedialogservice.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"
#include "trend/trendwindowparts.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/userinformation2.h"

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
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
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

TTrender::TTrender(QWidget *parent) : QDialog(parent), m_controller(this) {
    setObjectName(QStringLiteral("Trender"));
    setWindowTitle(kCaption + QStringLiteral(" : "));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setMouseTracking(true);
    m_regist = new TReg(this);
    m_regist->setPath(kRegOscPath);
    m_loadWindow = new TLoadTrendWindow(this);

    OSC1 = new TrendChart(m_controller.trendState(), this);
    m_controller.setChart(OSC1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    buildMenu();
    layout->setMenuBar(m_menuBar);
    layout->addWidget(buildTopBar());
    MainPageControl = new QTabWidget(this);
    MainPageControl->addTab(buildTrenderPage(), QStringLiteral("Trender"));
    MainPageControl->addTab(buildSetupPage(), QStringLiteral("Setup"));
    MainPageControl->addTab(buildExportPage(), QStringLiteral("Export / E-Mail"));
    layout->addWidget(MainPageControl, 1);
    layout->addWidget(buildStatusBar());

    Timer1 = new QTimer(this);
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TTrender::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &TTrender::Timer2Timer);
    // The status line says what the link is the moment it changes.
    connect(&programEvents(), &ProgramEvents::linkStateChanged, this, &TTrender::Timer2Timer);
    Timer2->start();
    DemoTimer = new QTimer(this);
    DemoTimer->setInterval(100);
    connect(DemoTimer, &QTimer::timeout, this, &TTrender::DemoTimerTimer);
    Elapsedtime = new QTimer(this);
    Elapsedtime->setInterval(1000);
    connect(Elapsedtime, &QTimer::timeout, this, [this] {
        if (!State().TrendRunning)
            m_elapsedStart = TrendNow();
        Timelabel->setText(DaysToDateTime(TrendNow() - m_elapsedStart + 1).toString(QStringLiteral("hh:mm:ss")));
    });

    Recording().StopPlayback = [this] { HOME(); };
    Recording().Changed = [this] { RecordingButtons(); };
    OSC1->ValuePlotted = [this](int Mode, FixedPoint YMax, FixedPoint Vl, int SigSel) {
        ShowChannelLegend(SigSel, YMax, Vl, Mode);
    };
    OSC1->AutoScaleNeeded = [this] {
        const QSignalBlocker a(AutoScaleCheckBox), b(MaxScaleAdjust), c(MinScaleAdjust);
        AutoScaleCheckBox->setChecked(true);
        MaxScaleAdjust->setChecked(true);
        MinScaleAdjust->setChecked(true);
    };
    OSC1->MousePressFilter = [this](QMouseEvent *event) {
        if (LowerPages->currentIndex() == 1 || OSC1->mode() == TrendChart::Mode::Zoom ||
            OSC1->mode() == TrendChart::Mode::Scroll || State().TrendRunning)
            return false;
        if (event->button() == Qt::LeftButton && OSC1->mode() != TrendChart::Mode::Cursor) {
            OSC1->SetMode(TrendChart::Mode::Cursor);
            return false;
        }
        if (event->button() == Qt::RightButton) {
            OSC1->SetMode(TrendChart::Mode::Plot);
            ShowCursorValues();
            return true;
        }
        return false;
    };
    connect(OSC1, &TrendChart::cursorChanged, this, [this] {
        if (LowerPages->currentIndex() == 1)
            UpdateMeasureCursors();
        else
            ShowCursorValues();
    });
    // Wide enough for the top row of buttons, lamps and readout.
    resize(std::max(1300, minimumSizeHint().width()), 860);
}

TTrender::~TTrender() {
    // Its focus leaves while the children go: nothing of this window may run then.
    TRIGGERLEV->removeEventFilter(this);
}

// --- layout --------------------------------------------------------------------------------------

void TTrender::buildMenu() {
    m_menuBar = new QMenuBar(this);
    const auto add = [this](QMenu *menu, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = menu->addAction(text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = m_menuBar->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("Trender On"), QKeySequence(Qt::Key_F6), [this] { StartBClick(); });
    add(file, QStringLiteral("Trender Off"), QKeySequence(Qt::Key_F7), [this] { StopBClick(); });
    add(file, QStringLiteral("Print preview"), QKeySequence(), [this] { PreviewClick(); });
    add(file, QStringLiteral("Print..."), QKeySequence(QStringLiteral("Ctrl+P")), [this] { Print1Click(); });
    add(file, QStringLiteral("Demo Mode"), QKeySequence(QStringLiteral("Alt+D")), [this] { DemoModeClick(); });
    add(file, QStringLiteral("Trend Information"), QKeySequence(QStringLiteral("Alt+I")), [this] {
        if (ShowReportInfo)
            ShowReportInfo();
    });
    add(file, QStringLiteral("E&xit"), QKeySequence(), [this] { CloseBClick(); });
    QMenu *edit = m_menuBar->addMenu(QStringLiteral("&Edit"));
    Copy1 = add(edit, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C")), [this] { CopytoClipboard1Click(); });
    add(edit, QStringLiteral("Export"), QKeySequence(QStringLiteral("Ctrl+E")), [this] { MainPageControl->setCurrentIndex(2); });
    ControlMenu = m_menuBar->addMenu(QStringLiteral("&Control"));
    DigitalOperator1 =
        add(ControlMenu, QStringLiteral("&Keypad"), QKeySequence(QStringLiteral("Alt+K")), [this] { DigitalOperator1Click(); });
    DigitalOperator1->setEnabled(false);
    // The program shows no keypad: the menu stays hidden, its item follows the loop all the same.
    ControlMenu->menuAction()->setVisible(false);
    QMenu *network = m_menuBar->addMenu(QStringLiteral("&Network"));
    ScanNetw = add(network, QStringLiteral("&Scan Network"), QKeySequence(QStringLiteral("Alt+S")), [this] { ScanNetwClick(); });
    ShowNW = add(network, QStringLiteral("Network &Tree"), QKeySequence(QStringLiteral("Alt+T")), [this] {
        if (ShowNetworkTree)
            ShowNetworkTree();
    });
    QMenu *help = m_menuBar->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("Help"), QKeySequence(Qt::Key_F1), [this] {
        if (ShowHelp)
            ShowHelp(QStringLiteral("Trend_Recorder"));
    });
}

QWidget *TTrender::buildTopBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    START1 = button(QStringLiteral("Trender On"), QStringLiteral("Start Trend Recorder"), bar);
    STOP1 = button(QStringLiteral("Trender Off"), QStringLiteral("Stop Trend Recorder"), bar);
    PlayBack1 = button(QStringLiteral("&Playback"), QStringLiteral("Open Trend File"), bar);
    Recording1 = button(QStringLiteral("Rec.\nOn"), QStringLiteral("Recorder ON"), bar);
    Recording_Off1 = button(QStringLiteral("Rec.\nOff"), QStringLiteral("Recorder OFF"), bar);
    SaveRecord1 = button(QStringLiteral("&Save"), QStringLiteral("Save Trend Data"), bar);
    DemoMode = button(QStringLiteral("Demo On/Off"), QStringLiteral("Demo Mode"), bar);
    HelpButton = button(QStringLiteral("Help"), QStringLiteral("Help"), bar);
    Preview = button(QStringLiteral("Preview"), QStringLiteral("Trend Report Preview"), bar);
    Print1 = button(QStringLiteral("Print"), QStringLiteral("Print Trend Report"), bar);
    CLEAR1 = button(QStringLiteral("C&lear"), QStringLiteral("Clear Trend"), bar);
    CloseButton = button(QStringLiteral("Close"), QStringLiteral("Close Trend Recorder Panel"), bar);
    for (QPushButton *b : {START1, STOP1, PlayBack1, Recording1, Recording_Off1, SaveRecord1, DemoMode})
        row->addWidget(b);
    TRGLED = new LedIndicator(bar);
    TRGLED->setColor(QColor(255, 200, 0));
    TRGLED->setToolTip(QStringLiteral("Trigger"));
    RECORDLED = new LedIndicator(bar);
    RECORDLED->setColor(QColor(230, 0, 0));
    RECORDLED->setToolTip(QStringLiteral("Recording"));
    POSREADOUT = new SevenSegmentNumber(bar);
    POSREADOUT->setDigitCount(6);
    POSREADOUT->setDecimals(0);
    POSREADOUT->setFixedSize(110, 36);
    row->addWidget(new QLabel(QStringLiteral("Trig."), bar));
    row->addWidget(TRGLED);
    row->addWidget(new QLabel(QStringLiteral("Rec."), bar));
    row->addWidget(RECORDLED);
    row->addWidget(POSREADOUT);
    row->addStretch();
    for (QPushButton *b : {HelpButton, Preview, Print1, CLEAR1, CloseButton})
        row->addWidget(b);
    // No button of the row is squeezed below its text: the window keeps them all in view.
    for (QPushButton *b : {START1, STOP1, PlayBack1, Recording1, Recording_Off1, SaveRecord1, DemoMode, HelpButton,
                           Preview, Print1, CLEAR1, CloseButton})
        b->setMinimumWidth(b->sizeHint().width());
    connect(START1, &QPushButton::clicked, this, &TTrender::StartBClick);
    connect(STOP1, &QPushButton::clicked, this, &TTrender::StopBClick);
    connect(PlayBack1, &QPushButton::clicked, this, &TTrender::PlaybackClick);
    connect(Recording1, &QPushButton::clicked, this, &TTrender::RecordingClick);
    connect(Recording_Off1, &QPushButton::clicked, this, &TTrender::Turn_record_off);
    connect(SaveRecord1, &QPushButton::clicked, this, &TTrender::SaveRecordClick);
    connect(DemoMode, &QPushButton::clicked, this, &TTrender::DemoModeClick);
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        if (ShowHelp)
            ShowHelp(QStringLiteral("Trend_Recorder"));
    });
    connect(Preview, &QPushButton::clicked, this, &TTrender::PreviewClick);
    connect(Print1, &QPushButton::clicked, this, &TTrender::Print1Click);
    connect(CLEAR1, &QPushButton::clicked, this, &TTrender::ClearBClick);
    connect(CloseButton, &QPushButton::clicked, this, &TTrender::CloseBClick);
    Recording_Off1->setEnabled(false);
    return bar;
}

QWidget *TTrender::buildTrenderPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(OSC1, 1);

    auto *playback = new QHBoxLayout;
    HOMEStartPoint1 = button(QStringLiteral("|<"), QStringLiteral("Rewind to starting point"), page);
    FASTREVERSE1 = button(QStringLiteral("<<"), QStringLiteral("Fast reverse"), page);
    REVNORMAL1 = button(QStringLiteral("<"), QStringLiteral("Reverse"), page);
    FWDNORMAL1 = button(QStringLiteral(">"), QStringLiteral("Forward"), page);
    FASTFORWARD1 = button(QStringLiteral(">>"), QStringLiteral("Fast forward"), page);
    AUTOMATIC1 = button(QStringLiteral("Auto"), QStringLiteral("Automatic Playback"), page);
    for (QPushButton *b : {HOMEStartPoint1, FASTREVERSE1, REVNORMAL1, FWDNORMAL1, FASTFORWARD1, AUTOMATIC1}) {
        b->setFixedWidth(46);
        playback->addWidget(b);
    }
    PLAYBACKBAR = new QScrollBar(Qt::Horizontal, page);
    PLAYBACKBAR->setToolTip(QStringLiteral("Playback slide bar"));
    PLAYBACKBAR->setRange(0, 0);
    playback->addWidget(PLAYBACKBAR, 1);
    NormalMode = button(QStringLiteral("Normal"), QString(), page);
    CursorMode = button(QStringLiteral("Cursor"), QString(), page);
    ScrollMode = button(QStringLiteral("Scroll"), QString(), page);
    ZoomMode = button(QStringLiteral("Zoom"), QString(), page);
    bibMeasMode = button(QStringLiteral("Measure"), QString(), page);
    for (QPushButton *b : {NormalMode, CursorMode, ScrollMode, ZoomMode, bibMeasMode})
        playback->addWidget(b);
    layout->addLayout(playback);
    connect(HOMEStartPoint1, &QPushButton::clicked, this, &TTrender::HOME);
    connect(FASTREVERSE1, &QPushButton::clicked, this, &TTrender::FASTREVERSE);
    connect(REVNORMAL1, &QPushButton::clicked, this, &TTrender::REVNORMAL);
    connect(FWDNORMAL1, &QPushButton::clicked, this, &TTrender::FWDNORMAL);
    connect(FASTFORWARD1, &QPushButton::clicked, this, &TTrender::FASTFORWARD);
    connect(AUTOMATIC1, &QPushButton::clicked, this, &TTrender::AUTOMATIC);
    connect(PLAYBACKBAR, &QScrollBar::valueChanged, this, &TTrender::PLAYBACKBARChange);
    const auto mode = [this](TrendChart::Mode m) {
        if (DemoTimer->isActive())
            return;
        OSC1->SetMode(m);
        ShowCursorValues();
    };
    connect(NormalMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Plot); });
    connect(CursorMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Cursor); });
    connect(ScrollMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Scroll); });
    connect(ZoomMode, &QPushButton::clicked, this, [mode] { mode(TrendChart::Mode::Zoom); });
    connect(bibMeasMode, &QPushButton::clicked, this, &TTrender::EnterMeasureMode);

    auto *lower = new QHBoxLayout;
    LowerPages = new QStackedWidget(page);
    LowerPages->addWidget(buildSignalsPage());
    LowerPages->addWidget(buildMeasurePage());
    lower->addWidget(LowerPages, 1);
    auto *span = new QGroupBox(QStringLiteral("Time Span"), page);
    auto *spanLayout = new QGridLayout(span);
    TimeBase = new QComboBox(span);
    for (int i = 0; i < kTimeBaseCount; ++i)
        TimeBase->addItem(QLatin1String(TimeBaseItem(i).Text));
    TimeBase->setCurrentIndex(1);
    PKNOB = new QDial(span);
    PKNOB->setRange(1, 100);
    PKNOB->setValue(50);
    PKNOB->setNotchesVisible(true);
    PKNOB->setToolTip(QStringLiteral("Time Span"));
    PKNOB->setFixedSize(90, 90);
    Timebase_label = new QLabel(span);
    MinTime_Label = new QLabel(span);
    spanLayout->addWidget(TimeBase, 0, 0, 1, 2);
    spanLayout->addWidget(PKNOB, 1, 0, 1, 2, Qt::AlignHCenter);
    spanLayout->addWidget(new QLabel(QStringLiteral("Span:"), span), 2, 0);
    spanLayout->addWidget(Timebase_label, 2, 1);
    spanLayout->addWidget(new QLabel(QStringLiteral("Min:"), span), 3, 0);
    spanLayout->addWidget(MinTime_Label, 3, 1);
    lower->addWidget(span);
    layout->addLayout(lower);
    connect(TimeBase, &QComboBox::currentIndexChanged, this, &TTrender::TIMEBASEChange);
    connect(PKNOB, &QDial::valueChanged, this, &TTrender::TIMEBASEChange);
    return page;
}

QWidget *TTrender::buildSignalsPage() {
    auto *page = new QGroupBox(QStringLiteral("Signals"), this);
    auto *grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        c.SIGCOLOR = new QToolButton(page);
        c.SIGCOLOR->setFixedSize(22, 18);
        c.SIGCOLOR->setToolTip(QStringLiteral("Click here to change signal color"));
        setSwatch(c.SIGCOLOR, kDefaultColors[n - 1]);
        c.CC = new QCheckBox(page);
        c.CC->setToolTip(QStringLiteral("Turn signal On or Off"));
        c.CC->setEnabled(false);
        c.Signal = new QComboBox(page);
        c.Signal->setMinimumWidth(220);
        c.Node = new QComboBox(page);
        c.Node->addItem(kNoNetwork);
        // The value and scale labels change while the recorder runs: at a fixed size they
        // never make the window lay itself out and repaint anew.
        c.C = new QLabel(QStringLiteral("%1: ").arg(n), page);
        c.C->setFixedSize(260, c.C->sizeHint().height());
        c.W = new QComboBox(page);
        c.W->addItems({QStringLiteral("1X"), QStringLiteral("2X"), QStringLiteral("3X"), QStringLiteral("4X")});
        c.W->setCurrentIndex(1);
        c.SCALE = new QLabel(QStringLiteral("-"), page);
        c.SCALE->setFixedSize(200, c.SCALE->sizeHint().height());
        int col = 0;
        grid->addWidget(c.SIGCOLOR, n - 1, col++);
        grid->addWidget(c.CC, n - 1, col++);
        grid->addWidget(c.Signal, n - 1, col++);
        grid->addWidget(c.Node, n - 1, col++);
        grid->addWidget(c.W, n - 1, col++);
        grid->addWidget(c.C, n - 1, col++);
        grid->addWidget(c.SCALE, n - 1, col++);
        connect(c.SIGCOLOR, &QToolButton::clicked, this, [this, n] { SigColorxMouseDown(n); });
        connect(c.CC, &QCheckBox::toggled, this, [this, n](bool on) {
            OSC1->ShowChannel(n, on);
            if (OSC1->mode() == TrendChart::Mode::Cursor)
                ShowCursorValues();
        });
        connect(c.W, &QComboBox::currentIndexChanged, this, [this, n](int item) { OSC1->SetChannelLineWidth(n, item); });
        connect(c.Signal, &QComboBox::currentIndexChanged, this, [this, n] { SignalChange(n); });
        OSC1->SetChannelColor(n, kDefaultColors[n - 1]);
        OSC1->SetChannelLineWidth(n, 1);
    }
    grid->setColumnStretch(5, 1);
    return page;
}

QWidget *TTrender::buildMeasurePage() {
    auto *page = new QGroupBox(QStringLiteral("Measure Mode"), this);
    auto *grid = new QGridLayout(page);
    spbMeasMode_Curs1 = button(QStringLiteral("1st Cursor:"), QString(), page);
    spbMeasMode_Curs2 = button(QStringLiteral("2nd Cursor:"), QString(), page);
    for (QPushButton *b : {spbMeasMode_Curs1, spbMeasMode_Curs2})
        b->setCheckable(true);
    edtMeasMode_Curs1 = new QLineEdit(page);
    edtMeasMode_Curs2 = new QLineEdit(page);
    edtMeasMode_TimePeriod = new QLineEdit(page);
    for (QLineEdit *e : {edtMeasMode_Curs1, edtMeasMode_Curs2, edtMeasMode_TimePeriod})
        e->setReadOnly(true);
    grid->addWidget(spbMeasMode_Curs1, 0, 0);
    grid->addWidget(edtMeasMode_Curs1, 0, 1);
    grid->addWidget(spbMeasMode_Curs2, 1, 0);
    grid->addWidget(edtMeasMode_Curs2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Time Period:"), page), 2, 0);
    grid->addWidget(edtMeasMode_TimePeriod, 2, 1);
    const char *kinds[4] = {"Average Value (Mean)", "Minimum (Smallest) Value", "Maximum (Largest) Value",
                            "Peak to Peak Value (Range)"};
    for (int k = 0; k < 4; ++k) {
        MeasureKind[size_t(k)] = new QRadioButton(QLatin1String(kinds[k]), page);
        grid->addWidget(MeasureKind[size_t(k)], 3 + k, 0, 1, 2);
    }
    MeasureKind[0]->setChecked(true);
    for (int n = 1; n <= kTrendChannels; ++n) {
        lblMeasMode_Sgnl[size_t(n - 1)] = new QLabel(page);
        edtMeasMode_Sgnl[size_t(n - 1)] = new QLineEdit(page);
        edtMeasMode_Sgnl[size_t(n - 1)]->setReadOnly(true);
        grid->addWidget(lblMeasMode_Sgnl[size_t(n - 1)], n - 1, 2);
        grid->addWidget(edtMeasMode_Sgnl[size_t(n - 1)], n - 1, 3);
    }
    bibMeasMode_Calc = button(QStringLiteral("C&alculate"), QString(), page);
    bibMeasMode_Cncl = button(QStringLiteral("&Cancel"), QString(), page);
    grid->addWidget(bibMeasMode_Calc, 6, 2);
    grid->addWidget(bibMeasMode_Cncl, 6, 3);
    connect(spbMeasMode_Curs1, &QPushButton::clicked, this, [this] { SelectMeasureCursor(true); });
    connect(spbMeasMode_Curs2, &QPushButton::clicked, this, [this] { SelectMeasureCursor(false); });
    connect(bibMeasMode_Calc, &QPushButton::clicked, this, &TTrender::bibMeasMode_CalcClick);
    connect(bibMeasMode_Cncl, &QPushButton::clicked, this, &TTrender::bibMeasMode_CnclClick);
    return page;
}

QWidget *TTrender::buildSetupPage() {
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);

    auto *trigger = new QGroupBox(QStringLiteral("Triggering"), page);
    Trigger1 = trigger;
    auto *t = new QGridLayout(trigger);
    Triggerchannel = new QComboBox(trigger);
    Triggerchannel->addItem(QStringLiteral("Auto"));
    for (int n = 1; n <= kTrendChannels; ++n)
        Triggerchannel->addItem(QStringLiteral("Signal %1").arg(n));
    Edge = new QComboBox(trigger);
    Edge->addItems({QStringLiteral("Rise"), QStringLiteral("Fall")});
    TRIGGERLEV = new QLineEdit(QStringLiteral("0.00"), trigger);
    Singleshot = new QCheckBox(QStringLiteral("Single shot"), trigger);
    t->addWidget(new QLabel(QStringLiteral("Trigger channel:"), trigger), 0, 0);
    t->addWidget(Triggerchannel, 0, 1);
    t->addWidget(new QLabel(QStringLiteral("Edge:"), trigger), 1, 0);
    t->addWidget(Edge, 1, 1);
    t->addWidget(new QLabel(QStringLiteral("Level:"), trigger), 2, 0);
    t->addWidget(TRIGGERLEV, 2, 1);
    t->addWidget(Singleshot, 3, 0, 1, 2);
    TRIGGERLEV->installEventFilter(this);
    connect(Triggerchannel, &QComboBox::currentIndexChanged, this, [this](int item) {
        if (item == 0 && !State().TrendRunning)
            trend().TriggerChannel = 0;
        if ((item == 0 && State().TrendRunning) || (item > 0 && !SignalIsSelected(item)))
            trend().TriggerArmed = false;
    });
    grid->addWidget(trigger, 0, 0);

    auto *axis = new QGroupBox(QStringLiteral("Grid and Axis"), page);
    auto *a = new QGridLayout(axis);
    AutoScaleCheckBox = new QCheckBox(QStringLiteral("Automatic Scaling"), axis);
    MaxScaleAdjust = new QCheckBox(QStringLiteral("Maximum Adjust Enabled"), axis);
    MinScaleAdjust = new QCheckBox(QStringLiteral("Minimum Adjust Enabled"), axis);
    RealVal = new QCheckBox(QStringLiteral("Display Actual Values on Y-Axis"), axis);
    Showlegend1 = new QCheckBox(QStringLiteral("Show legend"), axis);
    AMPM = new QCheckBox(QStringLiteral("12 Hr am/pm X-axis"), axis);
    YAXISRANGING = new QComboBox(axis);
    YAXISRANGING->addItems({QStringLiteral("0 - 120%"), QStringLiteral("-120% to 120%")});
    GridSelect = new QComboBox(axis);
    GridSelect->addItems({QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dots"),
                          QStringLiteral("Dot Dash Dot"), QStringLiteral("Dash Dot Dot"), QStringLiteral("None")});
    TimeSelect = new QComboBox(axis);
    for (int n = 1; n <= kTrendChannels; ++n)
        TimeSelect->addItem(QString::number(n));
    int row = 0;
    for (QCheckBox *c : {AutoScaleCheckBox, MaxScaleAdjust, MinScaleAdjust, RealVal, Showlegend1, AMPM})
        a->addWidget(c, row++, 0, 1, 2);
    a->addWidget(new QLabel(QStringLiteral("Y-Axis ranging:"), axis), row, 0);
    a->addWidget(YAXISRANGING, row++, 1);
    a->addWidget(new QLabel(QStringLiteral("Grid:"), axis), row, 0);
    a->addWidget(GridSelect, row++, 1);
    a->addWidget(new QLabel(QStringLiteral("Cursor Signal:"), axis), row, 0);
    a->addWidget(TimeSelect, row++, 1);
    for (QCheckBox *c : {AutoScaleCheckBox, MaxScaleAdjust, MinScaleAdjust})
        connect(c, &QCheckBox::toggled, this, &TTrender::UpdateYAxisFromOptions);
    connect(YAXISRANGING, &QComboBox::currentIndexChanged, this, &TTrender::UpdateYAxisFromOptions);
    connect(RealVal, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_settingsLoaded)
            return;
        OSC1->SetRealValues(on);
        UpdateYAxisFromOptions();
    });
    connect(Showlegend1, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settingsLoaded)
            OSC1->SetLegendVisible(on);
    });
    connect(AMPM, &QCheckBox::toggled, this, [this](bool on) {
        if (m_settingsLoaded)
            OSC1->SetAmPm(on);
    });
    connect(GridSelect, &QComboBox::currentIndexChanged, this, [this](int item) { OSC1->SetGridStyle(item); });
    connect(TimeSelect, &QComboBox::currentIndexChanged, this, [this](int item) { OSC1->SetCursorChannel(item); });
    grid->addWidget(axis, 0, 1, 2, 1);

    auto *rec = new QGroupBox(QStringLiteral("Recording"), page);
    auto *r = new QGridLayout(rec);
    SampleBox = new QComboBox(rec);
    SampleBox->addItems({QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
                         QStringLiteral("20"), QStringLiteral("Custom")});
    CustRate = button(QStringLiteral("Set Custom Rate"), QString(), rec);
    CustRate->setEnabled(false);
    Speedbar = new QSlider(Qt::Horizontal, rec);
    Speedbar->setRange(1, 20);
    Speedbar->setValue(10);
    Speedbar->setToolTip(QStringLiteral("Playback Speed"));
    Speedbar->setEnabled(false);
    r->addWidget(new QLabel(QStringLiteral("Sample rate:"), rec), 0, 0);
    r->addWidget(SampleBox, 0, 1);
    r->addWidget(CustRate, 0, 2);
    r->addWidget(new QLabel(QStringLiteral("Playback speed:"), rec), 1, 0);
    r->addWidget(Speedbar, 1, 1, 1, 2);
    connect(SampleBox, &QComboBox::currentIndexChanged, this, &TTrender::SampleboxChange);
    connect(CustRate, &QPushButton::clicked, this, &TTrender::CustRateClick);
    grid->addWidget(rec, 1, 0);

    auto *lt = new QGroupBox(QStringLiteral("Long-Term Trending"), page);
    auto *l = new QGridLayout(lt);
    chkLongTerm = new QCheckBox(QStringLiteral("Enable long-term trending"), lt);
    btnLongTermFile = button(QStringLiteral("..."), QStringLiteral("Select Base File Name"), lt);
    btnLongTermFile->setFixedWidth(40);
    lblLongTermFile_Valu = new QLabel(lt);
    lblLongTermFile_Valu->setMinimumWidth(260);
    lblLongTermFile_Valu->setFrameShape(QFrame::StyledPanel);
    cboLongTermFreq = new QComboBox(lt);
    for (int i = 0; i < kLongTermEntries; ++i)
        cboLongTermFreq->addItem(QLatin1String(LongTermFrequencies()[size_t(i)].Description), i);
    optLongTermStatStop_Disa = new QRadioButton(QStringLiteral("Disabled"), lt);
    optLongTermStatStop_Stat = new QRadioButton(QStringLiteral("Automatic Start"), lt);
    optLongTermStatStop_StatStop = new QRadioButton(QStringLiteral("Automatic Start and Stop"), lt);
    optLongTermStatStop_Disa->setChecked(true);
    cdeLongTermStat = new QDateTimeEdit(lt);
    cdeLongTermStop = new QDateTimeEdit(lt);
    for (QDateTimeEdit *e : {cdeLongTermStat, cdeLongTermStop}) {
        e->setDisplayFormat(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
        e->setCalendarPopup(true);
        // The lowest value stands for "no date".
        e->setMinimumDateTime(kNoDate);
        e->setSpecialValueText(QStringLiteral("Disabled"));
        ClearDate(e);
        e->setEnabled(false);
    }
    l->addWidget(chkLongTerm, 0, 0, 1, 3);
    l->addWidget(new QLabel(QStringLiteral("Base file:"), lt), 1, 0);
    l->addWidget(lblLongTermFile_Valu, 1, 1);
    l->addWidget(btnLongTermFile, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Create next trend file when:"), lt), 2, 0);
    l->addWidget(cboLongTermFreq, 2, 1, 1, 2);
    l->addWidget(optLongTermStatStop_Disa, 3, 0);
    l->addWidget(optLongTermStatStop_Stat, 3, 1);
    l->addWidget(optLongTermStatStop_StatStop, 3, 2);
    l->addWidget(new QLabel(QStringLiteral("Start:"), lt), 4, 0);
    l->addWidget(cdeLongTermStat, 4, 1, 1, 2);
    l->addWidget(new QLabel(QStringLiteral("Stop:"), lt), 5, 0);
    l->addWidget(cdeLongTermStop, 5, 1, 1, 2);
    auto *note = new QLabel(QStringLiteral(
        "Note: The trend file interval is automatically adjusted when the selected interval exceeds the time it "
        "takes to fill the internal buffer based on selected baud rate, communication delays and the number of "
        "signals selected."), lt);
    note->setWordWrap(true);
    l->addWidget(note, 6, 0, 1, 3);
    connect(btnLongTermFile, &QPushButton::clicked, this, [this] {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Save;
        request.title = QStringLiteral("Select Base File Name");
        request.filters = {kTrendFilter};
        const ProgramState &s = State();
        request.fileName = !s.ProjectFileName.isEmpty()      ? s.ProjectFileName
                           : !s.CurrentProjectName.isEmpty() ? s.CurrentProjectName
                                                             : QStringLiteral("KLN2 PROJECT.KLN2O");
        if (const auto chosen = chooseFile(request))
            lblLongTermFile_Valu->setText(LongTermBaseName(*chosen));
    });
    connect(optLongTermStatStop_Disa, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optLongTermStatStop_DisaClick();
    });
    for (QRadioButton *option : {optLongTermStatStop_Stat, optLongTermStatStop_StatStop})
        connect(option, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                optLongTermStatStop_StatClick();
        });
    connect(cdeLongTermStat, &QDateTimeEdit::dateTimeChanged, this, &TTrender::cdeLongTermStatPropertiesEditValueChanged);
    connect(cdeLongTermStop, &QDateTimeEdit::dateTimeChanged, this, &TTrender::cdeLongTermStopPropertiesEditValueChanged);
    grid->addWidget(lt, 2, 0, 1, 2);
    BitBtn2 = button(QStringLiteral("Trender"), QStringLiteral("Trender"), page);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { MainPageControl->setCurrentIndex(0); });
    grid->addWidget(BitBtn2, 3, 1, Qt::AlignRight);
    Scaling = buildScalingPanel(page);
    grid->addWidget(Scaling, 4, 0, 1, 2);
    // Custom scaling is not offered: the panel only keeps its values.
    Scaling->setVisible(false);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget *TTrender::buildScalingPanel(QWidget *parent) {
    auto *panel = new QGroupBox(QStringLiteral("Scaling"), parent);
    auto *grid = new QGridLayout(panel);
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        c.CB = new QCheckBox(QStringLiteral("%1:").arg(n), panel);
        c.ScaleMin = new QLineEdit(QStringLiteral("0.00"), panel);
        c.ScaleMax = new QLineEdit(QStringLiteral("100.00"), panel);
        c.UNIT = new QLineEdit(panel);
        grid->addWidget(c.CB, n - 1, 0);
        grid->addWidget(c.ScaleMin, n - 1, 1);
        grid->addWidget(c.ScaleMax, n - 1, 2);
        grid->addWidget(c.UNIT, n - 1, 3);
        // The files and the recorder's writer read these two through the trend state.
        connect(c.CB, &QCheckBox::toggled, this, [this, n](bool on) { trend().CustomScaling[size_t(n - 1)] = on; });
        connect(c.UNIT, &QLineEdit::textChanged, this,
                [this, n](const QString &text) { trend().UnitTexts[size_t(n - 1)] = text; });
    }
    return panel;
}

// A trend file read may have set units and custom scaling: the hidden controls show them.
void TTrender::ShowScalingFromState() {
    const TrendState &t = trend();
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        c.CB->setChecked(t.CustomScaling[size_t(n - 1)]);
        SetTextIfChanged(c.UNIT, t.UnitTexts[size_t(n - 1)]);
    }
}

QWidget *TTrender::buildExportPage() {
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Select format to export trends."), page));
    auto *row = new QHBoxLayout;
    for (int i = 0; i < 8; ++i) {
        ExportButtons[size_t(i)] = button(QLatin1String(kExportNames[i]), QString(), page);
        row->addWidget(ExportButtons[size_t(i)]);
        connect(ExportButtons[size_t(i)], &QPushButton::clicked, this, [this, i] { ExportClick(i); });
    }
    CSV = button(QStringLiteral("CSV"), QString(), page);
    row->addWidget(CSV);
    row->addStretch();
    layout->addLayout(row);
    CreateMail = button(QStringLiteral("Create &E-Mail"), QString(), page);
    MAILSTAT = new QLabel(QStringLiteral("-"), page);
    auto *mail = new QHBoxLayout;
    mail->addWidget(CreateMail);
    mail->addWidget(MAILSTAT, 1);
    layout->addLayout(mail);
    layout->addStretch();
    connect(CSV, &QPushButton::clicked, this, &TTrender::CSVClick);
    connect(CreateMail, &QPushButton::clicked, this, &TTrender::CreateMailClick);
    return page;
}

QWidget *TTrender::buildStatusBar() {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 0, 2, 0);
    StatusPanel1 = new QLabel(bar);
    StatusPanel2 = new QLabel(bar);
    Timedisplay = new QLabel(QStringLiteral("-"), bar);
    Datedisplay = new QLabel(bar);
    Timelabel = new QLabel(QStringLiteral("00:00:00"), bar);
    StatusPanel1->setMinimumWidth(80);
    row->addWidget(StatusPanel1);
    row->addWidget(StatusPanel2, 1);
    row->addWidget(Timedisplay);
    row->addWidget(Datedisplay);
    row->addWidget(Timelabel);
    for (QLabel *l : {StatusPanel1, StatusPanel2, Timedisplay, Datedisplay, Timelabel})
        l->setFrameShape(QFrame::StyledPanel);
    // The clocks tick every second: fixed widths keep the bar from being laid out anew.
    for (QLabel *l : {Timedisplay, Datedisplay, Timelabel}) {
        const int width = l->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 PM")) + 16;
        l->setFixedSize(width, l->sizeHint().height());
    }
    return bar;
}

}  // namespace kln2
