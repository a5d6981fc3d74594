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

namespace {

const QString kCaption = QStringLiteral("Trend Recorder Quenderstall KLN2 Series Dalto Software");
const QString kNoNetwork = QStringLiteral("No Network");
const QString kFooter = QStringLiteral("Quenderstall KLN2 Series Dalto Software");
const QString kTrendFilter = QStringLiteral("QS Trend Recorder Files (*.KLN2O)");
// A long-term date edit at this value has no date (a negative day number).
const QDateTime kNoDate(QDate(1899, 12, 29), QTime(0, 0));
constexpr double kFastStep = 1.0 / 86400.0;
constexpr double kNormalStep = 1.0 / 864000.0;

const QColor kDefaultColors[kTrendChannels] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 0),
                                                QColor(0, 128, 0), QColor(128, 0, 128), QColor(0, 255, 255)};
// The stored colours are Windows colour numbers: red in the low byte.
int colorNumber(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
QColor colorOfNumber(int v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

const char *const kExportNames[8] = {"PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"};
const report::ExportFormat kExportFormats[8] = {
    report::ExportFormat::Pdf,  report::ExportFormat::Xlsx, report::ExportFormat::Rtf, report::ExportFormat::Html,
    report::ExportFormat::Jpeg, report::ExportFormat::Gif,  report::ExportFormat::Bmp, report::ExportFormat::Tiff};

void setSwatch(QToolButton *b, const QColor &c) {
    b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:1px solid #444;}").arg(c.name()));
    b->setProperty("color", c);
}

QPushButton *button(const QString &text, const QString &hint, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TTrender::TTrender(QWidget *parent) : QDialog(parent), m_acquisition(nullptr, this) {
    setObjectName(QStringLiteral("Trender"));
    setWindowTitle(kCaption + QStringLiteral(" : "));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setMouseTracking(true);
    m_regist = new TReg(this);
    m_regist->setPath(kRegOscPath);
    m_loadWindow = new TLoadTrendWindow(this);

    OSC1 = new TrendChart(this);
    m_acquisition.SetChart(OSC1);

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

    m_recording.StopPlayback = [this] { HOME(); };
    m_recording.Changed = [this] { RecordingButtons(); };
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
    if (trendLoadProgress() == m_loadWindow)
        setTrendLoadProgress(nullptr);
}

// --- layout ---------------------------------------------------------------------------------------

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
            Trend().TriggerChannel = 0;
        if ((item == 0 && State().TrendRunning) || (item > 0 && !SignalIsSelected(item)))
            Trend().TriggerArmed = false;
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
        connect(c.CB, &QCheckBox::toggled, this, [n](bool on) { Trend().CustomScaling[size_t(n - 1)] = on; });
        connect(c.UNIT, &QLineEdit::textChanged, this,
                [n](const QString &text) { Trend().UnitTexts[size_t(n - 1)] = text; });
    }
    return panel;
}

// A trend file read may have set units and custom scaling: the hidden controls show them.
void TTrender::ShowScalingFromState() {
    const TrendState &t = Trend();
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        c.CB->setChecked(t.CustomScaling[size_t(n - 1)]);
        SetTextIfChanged(c.UNIT, t.UnitTexts[size_t(n - 1)]);
    }
}

// --- long-term start and stop ----------------------------------------------------------------

bool TTrender::IsDateEmpty(const QDateTimeEdit *Edit) { return Edit->dateTime() <= kNoDate; }

void TTrender::ClearDate(QDateTimeEdit *Edit) { Edit->setDateTime(kNoDate); }

double TTrender::DateDays(const QDateTimeEdit *Edit) {
    return IsDateEmpty(Edit) ? -1.0 : DateTimeToDays(Edit->dateTime());
}

void TTrender::optLongTermStatStop_DisaClick() {
    ClearDate(cdeLongTermStat);
    ClearDate(cdeLongTermStop);
    cdeLongTermStat->setEnabled(false);
    cdeLongTermStop->setEnabled(false);
}

void TTrender::optLongTermStatStop_StatClick() {
    cdeLongTermStat->setEnabled(true);
    cdeLongTermStop->setEnabled(true);
    if (IsDateEmpty(cdeLongTermStat) && IsDateEmpty(cdeLongTermStop))
        cdeLongTermStat->setDateTime(DaysToDateTime(TrendNow()));
}

void TTrender::cdeLongTermStatPropertiesEditValueChanged() {
    if (IsDateEmpty(cdeLongTermStat)) {
        ClearDate(cdeLongTermStop);
        return;
    }
    const QDateTime start = cdeLongTermStat->dateTime();
    if (IsDateEmpty(cdeLongTermStop) || cdeLongTermStop->dateTime() < start)
        cdeLongTermStop->setDateTime(start.addSecs(60));
}

void TTrender::cdeLongTermStopPropertiesEditValueChanged() {
    if (IsDateEmpty(cdeLongTermStop)) {
        ClearDate(cdeLongTermStat);
        return;
    }
    if (!IsDateEmpty(cdeLongTermStat) && cdeLongTermStop->dateTime() < cdeLongTermStat->dateTime())
        cdeLongTermStop->setDateTime(cdeLongTermStat->dateTime().addSecs(60));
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

// --- queries --------------------------------------------------------------------------------------

bool TTrender::isMultiDrop() const { return hasDriveLink() && driveLink().IsMultiDrop(); }

bool TTrender::SignalIsSelected(int n) const {
    if (n < 1 || n > kTrendChannels)
        return false;
    return m_channels[size_t(n - 1)].Signal->currentIndex() > 0;
}

int TTrender::SignalSlot(int n) const {
    if (n < 1 || n > kTrendChannels)
        return -1;
    return CxComboSelectedValue(m_channels[size_t(n - 1)].Signal, -1);
}

quint16 TTrender::SignalNode(int n) const {
    if (!isMultiDrop())
        return quint16(State().DeviceAddress);
    return NodeOfSelectorText(m_channels[size_t(n - 1)].Node->currentText());
}

QString TTrender::SignalUnitsText(int n) const {
    if (Trend().TrendFileShown)
        return Trend().PlaybackUnits[size_t(n - 1)];
    const TTrendChannelControls &c = m_channels[size_t(n - 1)];
    return c.CB->isChecked() ? c.UNIT->text() : SignalUnits(SignalSlot(n), false);
}

// --- showing ----------------------------------------------------------------------------------------

void TTrender::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        FormActivate();
    }
}

void TTrender::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        // Coming back from another window of the program is an activation; coming back from
        // a message box, a file or colour dialog or the loading window is not (they belong to
        // the command that opened them, which is still at work).
        QWidget *other = QApplication::activeWindow();
        m_activateOnReturn = other && other != this && other != m_loadWindow && !qobject_cast<QMessageBox *>(other) &&
                             !qobject_cast<QFileDialog *>(other) && !qobject_cast<QColorDialog *>(other);
        return;
    }
    if (isVisible() && (m_activateOnReturn || !m_strFileToLoad.isEmpty())) {
        m_activateOnReturn = false;
        FormActivate();
    }
}

void TTrender::mouseMoveEvent(QMouseEvent *event) {
    unsetCursor();
    QDialog::mouseMoveEvent(event);
}

void TTrender::FormShow() {
    ProgramState &s = State();
    TrendState &t = Trend();
    // The hand pointer greets the user until the mouse moves over the window or the recorder reads.
    setCursor(Qt::PointingHandCursor);
    m_elapsedStart = TrendNow();
    m_settingsLoaded = false;
    MainPageControl->setCurrentIndex(0);
    Timer1->start();
    Elapsedtime->start();
    DigitalOperator1->setEnabled(false);
    if (!s.TrendRunning) {
        t.TrendDemoActive = false;
        DemoTimer->stop();
        t.TrendFileShown = false;
        ReadSettings();
        m_settingsLoaded = true;
        POSREADOUT->setValue(t.TrendFileRecordCount);
        setWindowTitle(kCaption);
        OSC1->Osc1_ClearData();
        SaveRecord1->setEnabled(!t.TrendOffline);
        Copy1->setEnabled(!t.TrendOffline);
        if (t.TrendOffline) {
            PLAYBACKBAR->setEnabled(true);
            AutoPlaybackActive = false;
        }
        t.RecordingFilePresent = QFileInfo::exists(TrendTempFile());
        if (t.RecordingFilePresent)
            t.TrendDataRecorded = true;
        for (int n = 1; n <= kTrendChannels; ++n) {
            Channel(n).SCALE->setText(QStringLiteral("-"));
            Channel(n).C->setText(QStringLiteral("%1:").arg(n));
        }
        Timedisplay->setText(QStringLiteral("-"));
    }
    FillNodeSelectors();
    OSC1->UpdateYAxis(true);
    TIMEBASEChange();
    const double now = TrendNow();
    OSC1->SetTimeRange(now, now + t.TrendTimeSpan);
}

void TTrender::FillNodeSelectors() {
    ProgramState &s = State();
    const auto fillNoNetwork = [this](bool enabled) {
        for (int n = 1; n <= kTrendChannels; ++n) {
            QComboBox *node = Channel(n).Node;
            const QSignalBlocker block(node);
            node->clear();
            node->addItem(kNoNetwork);
            node->setCurrentIndex(0);
            node->setEnabled(enabled);
        }
    };
    const auto fillNodes = [this, &s] {
        for (int n = 1; n <= kTrendChannels; ++n) {
            QComboBox *node = Channel(n).Node;
            const QSignalBlocker block(node);
            node->clear();
            node->setEnabled(true);
            int pick = -1;
            for (int address = 1; address <= kMaxNetworkNodes; ++address) {
                if (!s.NetworkNodes[size_t(address)].NODE_ID)
                    continue;
                node->addItem(NodeSelectorText(address));
                if (address == s.DeviceAddress)
                    pick = node->count() - 1;
            }
            node->setCurrentIndex(pick);
        }
    };
    if (!isMultiDrop()) {
        ScanNetw->setEnabled(false);
        ShowNW->setEnabled(false);
        fillNoNetwork(false);
        return;
    }
    ScanNetw->setEnabled(true);
    ShowNW->setEnabled(true);
    if (!s.NetworkScanned && s.CommOnline &&
        ask(PromptKind::Confirmation, QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
            pbYes | pbNo) == pbYes && ScanNetwork)
        ScanNetwork();
    if (s.NetworkScanned)
        fillNodes();
    else
        fillNoNetwork(true);
}

int TTrender::FillSignalSelectors(bool keepSelection) {
    QList<QComboBox *> combos;
    std::array<int, kTrendChannels> previous{};
    for (int n = 1; n <= kTrendChannels; ++n) {
        combos << Channel(n).Signal;
        previous[size_t(n - 1)] = Channel(n).Signal->currentIndex();
    }
    for (QComboBox *c : combos)
        c->blockSignals(true);
    const int available = FillSignalCombos(combos, kTrendChannels - 1, true);
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = Channel(n).Signal;
        c->setCurrentIndex(keepSelection && previous[size_t(n - 1)] < c->count() ? qMax(0, previous[size_t(n - 1)]) : 0);
        c->blockSignals(false);
        c->setEnabled(available > 0 && !Trend().TrendOffline);
        SignalChange(n);
    }
    return available;
}

void TTrender::FormActivate() {
    ProgramState &s = State();
    TrendState &t = Trend();
    if (s.TrendRunning)
        return;
    DigitalOperator1->setEnabled(false);
    Trigger1->setEnabled(!t.TrendOffline);
    SampleBox->setEnabled(!t.TrendOffline);
    CustRate->setEnabled(!t.TrendOffline && SampleBox->currentIndex() == 5);
    if (m_flashIndex == s.SelectedFlashIndex) {
        FillSignalSelectors(true);
    } else {
        m_flashIndex = s.SelectedFlashIndex;
        for (int n = 1; n <= kTrendChannels; ++n) {
            Channel(n).SCALE->setText(QStringLiteral("-"));
            Channel(n).C->setText(QStringLiteral("-"));
            Channel(n).CC->setChecked(false);
        }
        // A firmware without trend signals leaves nothing to print or clear.
        if (FillSignalSelectors(false) == 0) {
            Print1->setEnabled(false);
            CLEAR1->setEnabled(false);
            if (t.TrendRecording)
                m_recording.Turn_record_off();
            RecordingButtons();
            return;
        }
    }
    CLEAR1->setEnabled(!t.TrendOffline);
    Print1->setEnabled(true);
    // The file is closed whenever recording is switched off.
    if (t.TrendRecording)
        m_recording.Turn_record_off();
    RecordingButtons();
    if (!m_strFileToLoad.isEmpty()) {
        const QString file = m_strFileToLoad;
        m_strFileToLoad.clear();
        LoadPlaybackFile(file, false);
    }
}

void TTrender::SignalChange(int n) {
    TTrendChannelControls &c = Channel(n);
    const bool selected = SignalIsSelected(n);
    c.C->setEnabled(selected);
    c.CC->setEnabled(selected);
    c.CC->setChecked(selected);
    c.Signal->setStyleSheet(selected ? QStringLiteral("QComboBox{background:#ffff80;}")
                                     : QStringLiteral("QComboBox{background:rgb(217,235,251);}"));
    Trend().SignalTexts[size_t(n - 1)] = c.Signal->currentText();
    Trend().SignalSlots[size_t(n - 1)] = selected ? SignalSlot(n) : (c.Signal->count() > 0 ? SignalSlot(n) : -1);
    OSC1->SetupChannel(n, selected, c.Signal->currentText());
}

// --- settings -------------------------------------------------------------------------------------

void TTrender::ReadSettings() {
    TReg &r = *m_regist;
    r.setPath(kRegOscPath);
    const auto boolean = [&r](const char *section, const char *name, bool def) {
        return r.ReadBoolean(QLatin1String(section), QLatin1String(name), def);
    };
    const auto integer = [&r](const char *section, const char *name, int def, int low, int high, bool writeBack) {
        const QString text = r.ReadString(QLatin1String(section), QLatin1String(name), QString());
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (ok && v >= low && v <= high)
            return v;
        if (writeBack)
            r.WriteInteger(QLatin1String(section), QLatin1String(name), def);
        return def;
    };
    Showlegend1->setChecked(boolean("OSC", "LEGEND", false));
    AMPM->setChecked(boolean("OSC", "AMPM", true));
    GridSelect->setCurrentIndex(integer("OSC", "Grid", 0, 0, 5, false));
    YAXISRANGING->setCurrentIndex(integer("OSC", "YSCALE", 0, 0, 1, true));
    int timeBase = integer("OSC", "TIMEBASE", 1, 0, kTimeBaseCount - 1, true);
    bool knobOk = false;
    const int storedKnob =
        r.ReadString(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB"), QString()).trimmed().toInt(&knobOk);
    const int knob = integer("OSC", "TIMEBASE_KNB", 50, 1, 100, true);
    // A knob position that is no position also takes the time base back to its default.
    if (!knobOk || storedKnob < 1 || storedKnob > 100)
        timeBase = 1;
    {
        const QSignalBlocker a(TimeBase), b(PKNOB);
        TimeBase->setCurrentIndex(timeBase);
        PKNOB->setValue(knob);
    }
    {
        const QSignalBlocker a(AutoScaleCheckBox), b(MaxScaleAdjust), c(MinScaleAdjust), d(RealVal);
        AutoScaleCheckBox->setChecked(boolean("OSC", "AUTOY", true));
        MaxScaleAdjust->setChecked(boolean("OSC", "MAXY", true));
        MinScaleAdjust->setChecked(boolean("OSC", "MINY1", false));
        RealVal->setChecked(boolean("OSC", "REALVAL", false));
    }
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        const QByteArray section = QStringLiteral("SIGNAL%1").arg(n).toLatin1();
        const QByteArray name = QStringLiteral("CHANNELLW%1").arg(n).toLatin1();
        const int width = integer(section.constData(), name.constData(), 1, 0, 3, false);
        c.W->setCurrentIndex(width);
        OSC1->SetChannelLineWidth(n, width);
        const QString color = r.ReadString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n), QString());
        bool ok = false;
        const int number = color.trimmed().toInt(&ok);
        const QColor chosen = ok && number >= 0 && number <= 0xFFFFFF ? colorOfNumber(number) : kDefaultColors[n - 1];
        setSwatch(c.SIGCOLOR, chosen);
        OSC1->SetChannelColor(n, chosen);
        const auto scale = [&r](const QString &key, const char *def) {
            const FixedPoint v = StrToFixedDef(r.ReadString(QStringLiteral("SCALE"), key, QLatin1String(def)), 1,
                                               StrToFixed(QLatin1String(def), 1));
            return FixedToStr(2, 1, std::max<FixedPoint>(v, -2000 * kFixedOne));
        };
        c.ScaleMin->setText(scale(QStringLiteral("OSCALE%1MIN").arg(n), "0.00"));
        c.ScaleMax->setText(scale(QStringLiteral("OSCALE%1MAX").arg(n), "100.00"));
        c.CB->setChecked(r.ReadBoolean(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE%1").arg(n), false));
        c.UNIT->setText(r.ReadString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT%1").arg(n), QString()));
        Trend().CustomScaling[size_t(n - 1)] = c.CB->isChecked();
        Trend().UnitTexts[size_t(n - 1)] = c.UNIT->text();
    }
    chkLongTerm->setChecked(r.ReadBoolean(QStringLiteral("Osc"), QStringLiteral("LongTerm"), false));
    QString base = r.ReadString(QStringLiteral("Osc"), QStringLiteral("LongTermFile"), QString());
    if (!base.isEmpty() && !QFileInfo(QFileInfo(base).absolutePath()).isDir())
        base.clear();
    lblLongTermFile_Valu->setText(base);
    const int freq = integer("Osc", "LongTermFrequency", 0, 0, kLongTermEntries - 1, false);
    cboLongTermFreq->setCurrentIndex(std::max(0, cboLongTermFreq->findData(freq)));

    OSC1->SetRealValues(RealVal->isChecked());
    OSC1->SetAmPm(AMPM->isChecked());
    OSC1->SetLegendVisible(Showlegend1->isChecked());
    OSC1->SetGridStyle(GridSelect->currentIndex());
    UpdateYAxisFromOptions();
}

void TTrender::WriteSettings() {
    TReg &r = *m_regist;
    r.setPath(kRegOscPath);
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("LEGEND"), Showlegend1->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("AMPM"), AMPM->isChecked());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("Grid"), GridSelect->currentIndex());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("YSCALE"), YAXISRANGING->currentIndex());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("TIMEBASE"), TimeBase->currentIndex());
    r.WriteInteger(QStringLiteral("OSC"), QStringLiteral("TIMEBASE_KNB"), PKNOB->value());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("AUTOY"), AutoScaleCheckBox->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("MAXY"), MaxScaleAdjust->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("MINY1"), MinScaleAdjust->isChecked());
    r.WriteBoolean(QStringLiteral("OSC"), QStringLiteral("REALVAL"), RealVal->isChecked());
    for (int n = 1; n <= kTrendChannels; ++n) {
        const TTrendChannelControls &c = Channel(n);
        r.WriteInteger(QStringLiteral("SIGNAL%1").arg(n), QStringLiteral("CHANNELLW%1").arg(n), c.W->currentIndex());
        r.WriteString(QStringLiteral("SCALE"), QStringLiteral("OSCALE%1MIN").arg(n), c.ScaleMin->text());
        r.WriteString(QStringLiteral("SCALE"), QStringLiteral("OSCALE%1MAX").arg(n), c.ScaleMax->text());
        r.WriteBoolean(QStringLiteral("SCALE"), QStringLiteral("OSCALE_ACTIVE%1").arg(n), c.CB->isChecked());
        r.WriteString(QStringLiteral("SCALE"), QStringLiteral("OSCALE_UNIT%1").arg(n), c.UNIT->text());
    }
    r.WriteBoolean(QStringLiteral("Osc"), QStringLiteral("LongTerm"), chkLongTerm->isChecked());
    r.WriteString(QStringLiteral("Osc"), QStringLiteral("LongTermFile"), lblLongTermFile_Valu->text());
    r.WriteInteger(QStringLiteral("Osc"), QStringLiteral("LongTermFrequency"), cboLongTermFreq->currentData().toInt());
}

void TTrender::SigColorxMouseDown(int n) {
    const QColor color = QColorDialog::getColor(OSC1->ChannelColor(n), this);
    if (!color.isValid())
        return;
    setSwatch(Channel(n).SIGCOLOR, color);
    OSC1->SetChannelColor(n, color);
    m_regist->setPath(kRegOscPath);
    m_regist->WriteString(QStringLiteral("COLORS"), QStringLiteral("COLORSIG%1").arg(n),
                          QString::number(colorNumber(color)));
}

// --- chart options ----------------------------------------------------------------------------

void TTrender::UpdateYAxisFromOptions() {
    OSC1->SetScaleOptions({AutoScaleCheckBox->isChecked(), MaxScaleAdjust->isChecked(), MinScaleAdjust->isChecked(),
                           YAXISRANGING->currentIndex() == 1});
    if (m_settingsLoaded)
        OSC1->UpdateYAxis(false);
}

void TTrender::TIMEBASEChange() {
    const QLocale locale = State().NumberFormat.Locale;
    Trend().TrendTimeSpan = TrendTimeSpanOf(TimeBase->currentIndex(), PKNOB->value());
    Timebase_label->setText(TimebaseLabelText(TimeBase->currentIndex(), PKNOB->value(), locale));
    MinTime_Label->setText(MinTimeLabelText(TimeBase->currentIndex(), locale));
    if (m_settingsLoaded)
        OSC1->ApplyTimeSpan(Trend().TrendTimeSpan);
}

void TTrender::SampleboxChange() {
    static const quint16 rates[5] = {1, 5, 10, 15, 20};
    const int item = SampleBox->currentIndex();
    Trend().TrendSampleRate = item >= 0 && item < 5 ? rates[item] : quint16(State().CustomSampleRate);
    CustRate->setEnabled(item == 5);
}

void TTrender::CustRateClick() {
    TSmp dialog(this);
    showModal(dialog);
    State().CustomSampleRate = Trend().SampleRateValue;
    if (SampleBox->currentIndex() == 5)
        Trend().TrendSampleRate = quint16(State().CustomSampleRate);
}

void TTrender::ShowChannelLegend(int n, FixedPoint YMax, FixedPoint Vl, int Mode) {
    if (n < 1 || n > kTrendChannels || !SignalIsSelected(n))
        return;
    TTrendChannelControls &c = Channel(n);
    const int slot = Trend().TrendFileShown ? Trend().PlaybackSignalSlots[size_t(n - 1)] : SignalSlot(n);
    const QString units = Trend().TrendFileShown ? Trend().PlaybackUnits[size_t(n - 1)]
                          : c.CB->isChecked()    ? c.UNIT->text()
                                                 : SignalUnits(slot, false);
    const int decimals = SignalDecimals(slot);
    if (Mode > 0) {
        QString text = FixedToStr(decimals, 0, Vl);
        text = SignalListText(slot, text, Vl);
        SetTextIfChanged(c.C, QStringLiteral("%1: %2 ").arg(n).arg(text) + units);
        // The units edit follows the signal unless custom scaling holds its own; the trend
        // file's units section is written from it.
        if (!c.CB->isChecked())
            SetTextIfChanged(c.UNIT, units);
    }
    SetTextIfChanged(c.SCALE, QStringLiteral("100% = ") + FixedToStr(decimals, 0, YMax) + QLatin1Char(' ') + units);
}

void TTrender::ShowCursorValues() {
    const bool cursor = OSC1->mode() == TrendChart::Mode::Cursor && OSC1->CursorIndex() >= 0;
    for (int n = 1; n <= kTrendChannels; ++n) {
        TTrendChannelControls &c = Channel(n);
        if (!cursor)
            continue;
        if (!c.CC->isChecked()) {
            c.C->setText(QStringLiteral("%1: -").arg(n));
            continue;
        }
        const int slot = Trend().TrendFileShown ? Trend().PlaybackSignalSlots[size_t(n - 1)] : SignalSlot(n);
        const double value = OSC1->ChannelValueAt(n, OSC1->CursorIndex());
        QString text = State().NumberFormat.Locale.toString(value, 'f', SignalDecimals(slot));
        text = SignalListText(slot, text, FixedPoint(std::llround(value * kFixedOne)));
        c.C->setText(QStringLiteral("%1: %2 %3").arg(n).arg(text, SignalUnitsText(n)));
    }
}

// --- measure mode -----------------------------------------------------------------------------

void TTrender::EnterMeasureMode() {
    bibMeasMode_Calc->setEnabled(false);
    for (QLineEdit *e : {edtMeasMode_Curs1, edtMeasMode_Curs2, edtMeasMode_TimePeriod})
        e->clear();
    for (int n = 1; n <= kTrendChannels; ++n) {
        edtMeasMode_Sgnl[size_t(n - 1)]->clear();
        const bool shown = Channel(n).CC->isChecked();
        edtMeasMode_Sgnl[size_t(n - 1)]->setVisible(shown);
        lblMeasMode_Sgnl[size_t(n - 1)]->setVisible(shown);
        lblMeasMode_Sgnl[size_t(n - 1)]->setText(Channel(n).Signal->currentText() + QLatin1Char(':'));
        lblMeasMode_Sgnl[size_t(n - 1)]->setStyleSheet(
            QStringLiteral("color:%1;").arg(OSC1->ChannelColor(n).name()));
    }
    m_savedCursor = OSC1->CursorIndex();
    m_measureCursor1 = m_measureCursor2 = -1;
    OSC1->SetMode(TrendChart::Mode::Cursor);
    setPlaybackControls(false);
    LowerPages->setCurrentIndex(1);
    SelectMeasureCursor(true);
}

void TTrender::SelectMeasureCursor(bool First) {
    m_measureFirst = First;
    spbMeasMode_Curs1->setChecked(First);
    spbMeasMode_Curs2->setChecked(!First);
    edtMeasMode_Curs1->setStyleSheet(First ? QStringLiteral("background:yellow;") : QString());
    edtMeasMode_Curs2->setStyleSheet(First ? QString() : QStringLiteral("background:yellow;"));
    const int active = First ? m_measureCursor1 : m_measureCursor2;
    const int other = First ? m_measureCursor2 : m_measureCursor1;
    if (active >= 0)
        OSC1->SetCursorIndex(active);
    OSC1->RemoveVerticalLines();
    if (other >= 0)
        OSC1->AddVerticalLine(other);
}

void TTrender::UpdateMeasureCursors() {
    const int index = OSC1->CursorIndex();
    const QString text =
        index >= 0 ? DaysToDateTime(OSC1->PointTime(index)).toString(OSC1->TimeFormat()) : QString();
    if (m_measureFirst) {
        m_measureCursor1 = index;
        edtMeasMode_Curs1->setText(text);
    } else {
        m_measureCursor2 = index;
        edtMeasMode_Curs2->setText(text);
    }
    if (m_measureCursor1 >= 0 && m_measureCursor2 >= 0) {
        const double period = std::fabs(OSC1->PointTime(m_measureCursor2) - OSC1->PointTime(m_measureCursor1));
        edtMeasMode_TimePeriod->setText(FormatTrendTime(period));
    }
    const bool same = m_measureCursor1 >= 0 && m_measureCursor1 == m_measureCursor2;
    for (QLineEdit *e : {edtMeasMode_Curs1, edtMeasMode_Curs2}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Text, same ? Qt::red : Qt::black);
        e->setPalette(p);
    }
    bibMeasMode_Calc->setEnabled(m_measureCursor1 >= 0 && m_measureCursor2 >= 0 && !same);
}

void TTrender::bibMeasMode_CalcClick() {
    const int from = std::min(m_measureCursor1, m_measureCursor2);
    const int to = std::max(m_measureCursor1, m_measureCursor2);
    if (from < 0 || to - from < 1)
        return;
    TMeasureKind kind = TMeasureKind::Mean;
    if (MeasureKind[1]->isChecked())
        kind = TMeasureKind::Minimum;
    else if (MeasureKind[2]->isChecked())
        kind = TMeasureKind::Maximum;
    else if (MeasureKind[3]->isChecked())
        kind = TMeasureKind::PeakToPeak;
    for (int n = 1; n <= kTrendChannels; ++n)
        edtMeasMode_Sgnl[size_t(n - 1)]->setText(
            State().NumberFormat.Locale.toString(OSC1->Measure(kind, n, from, to), 'f', 3) + QLatin1Char(' ') +
            SignalUnitsText(n));
}

void TTrender::bibMeasMode_CnclClick() {
    OSC1->RemoveVerticalLines();
    OSC1->SetCursorIndex(m_savedCursor);
    OSC1->SetMode(TrendChart::Mode::Plot);
    setPlaybackControls(true);
    LowerPages->setCurrentIndex(0);
}

// --- acquisition ------------------------------------------------------------------------------

TrendAcquisitionSetup TTrender::currentSetup() const {
    TrendAcquisitionSetup setup;
    setup.MultiDrop = isMultiDrop();
    for (int n = 1; n <= kTrendChannels; ++n) {
        setup.Slots[size_t(n - 1)] = SignalSlot(n);
        setup.Nodes[size_t(n - 1)] = SignalNode(n);
    }
    setup.TriggerChannel = quint16(std::max(0, Triggerchannel->currentIndex()));
    setup.TriggerEdge = Edge->currentIndex() == 1 ? 1 : 0;
    setup.TriggerLevel = StrToFixedDef(TRIGGERLEV->text(), 0, 0);
    setup.SingleShot = Singleshot->isChecked();
    setup.LongTerm = chkLongTerm->isChecked();
    setup.LongTermWindow = optLongTermStatStop_Stat->isChecked()       ? TrendAcquisitionSetup::Window::Start
                           : optLongTermStatStop_StatStop->isChecked() ? TrendAcquisitionSetup::Window::StartStop
                                                                       : TrendAcquisitionSetup::Window::None;
    setup.LongTermStart = DateDays(cdeLongTermStat);
    setup.LongTermStop = DateDays(cdeLongTermStop);
    return setup;
}

void TTrender::StartBClick() {
    if (State().TrendRunning)
        return;
    MainPageControl->setCurrentIndex(0);
    if (DemoTimer->isActive())
        StopBClick();
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).SCALE->setText(QStringLiteral("-"));
        Channel(n).C->setText(QStringLiteral("%1: ").arg(n));
    }
    m_elapsedStart = TrendNow();
    m_acquisition.Run(currentSetup());
}

void TTrender::StopBClick() {
    ProgramState &s = State();
    if (DemoTimer->isActive()) {
        DemoTimer->stop();
        s.TrendRunning = false;
        setPlaybackControls(true);
        return;
    }
    if (s.TrendRunning || busOwner().isLoopActive(BusUser::Trend))
        m_acquisition.RequestStop();
    s.TrendRunning = false;
}

void TTrender::ResetTriggerSelector() {
    const QSignalBlocker block(Triggerchannel);
    Triggerchannel->setCurrentIndex(0);
}

void TTrender::LockControls() {
    const bool off = false;
    for (QWidget *w : std::initializer_list<QWidget *>{SampleBox, CustRate, CLEAR1, PlayBack1, Trigger1, Speedbar, RealVal,
                                                       Print1, Recording1, Recording_Off1, SaveRecord1, chkLongTerm,
                                                       btnLongTermFile, cboLongTermFreq, DemoMode})
        w->setEnabled(off);
    Copy1->setEnabled(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(false);
    setPlaybackControls(false);
    if (Trend().TrendRecording)
        Recording_Off1->setEnabled(true);
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
    DigitalOperator1->setEnabled(true);
}

void TTrender::UnlockControls() {
    const bool offline = Trend().TrendOffline;
    SampleBox->setEnabled(!offline);
    CustRate->setEnabled(!offline && SampleBox->currentIndex() == 5);
    CLEAR1->setEnabled(!offline);
    PlayBack1->setEnabled(true);
    Trigger1->setEnabled(!offline);
    RealVal->setEnabled(true);
    Print1->setEnabled(true);
    DemoMode->setEnabled(true);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(!offline);
    setPlaybackControls(true);
    RecordingButtons();
    DigitalOperator1->setEnabled(false);
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
}

void TTrender::SetupChannels() {
    for (int n = 1; n <= kTrendChannels; ++n) {
        const bool selected = SignalIsSelected(n);
        Channel(n).CC->setEnabled(selected);
        Channel(n).C->setEnabled(selected);
        OSC1->SetupChannel(n, selected && Channel(n).CC->isChecked(), Channel(n).Signal->currentText());
    }
    OSC1->SetMode(TrendChart::Mode::Plot);
}

void TTrender::SweepDone() {
    if (Trend().TrendRecording)
        POSREADOUT->setValue(Trend().TrendFileRecordCount);
}

void TTrender::RunEnded() { UnlockControls(); }

void TTrender::RecordingButtons() {
    const TrendState &t = Trend();
    const bool running = State().TrendRunning;
    const bool on = t.TrendRecording;
    Recording1->setEnabled(!on && !t.TrendOffline);
    Recording_Off1->setEnabled(on);
    for (QWidget *w : std::initializer_list<QWidget *>{chkLongTerm, btnLongTermFile, cboLongTermFreq})
        w->setEnabled(!on && !t.TrendOffline);
    SaveRecord1->setEnabled(!on && !running && !t.TrendOffline);
    Copy1->setEnabled(!on);
    // While a file is played back the readout shows its records, not the recording's.
    if (on)
        POSREADOUT->setValue(t.TrendFileRecordCount);
    if (!on) {
        RECORDLED->setLit(false);
        for (int n = 1; n <= kTrendChannels; ++n)
            Channel(n).Signal->setEnabled(!running && !t.TrendOffline && Channel(n).Signal->count() > 0);
        PlayBack1->setEnabled(!running);
    } else {
        for (int n = 1; n <= kTrendChannels; ++n)
            Channel(n).Signal->setEnabled(false);
    }
}

TrendRecordingControl::Settings TTrender::recordingSettings() const {
    TrendRecordingControl::Settings s;
    s.LongTerm = chkLongTerm->isChecked();
    s.FrequencyIndex = cboLongTermFreq->currentData().toInt();
    s.BaseName = lblLongTermFile_Valu->text();
    for (int n = 1; n <= kTrendChannels; ++n)
        s.AnySignal = s.AnySignal || SignalIsSelected(n);
    return s;
}

void TTrender::RecordingClick() {
    // A load in progress owns the window (its loading window is modal): nothing else acts.
    if (m_loadWindow->isVisible())
        return;
    for (int n = 1; n <= kTrendChannels; ++n)
        Trend().SignalSlots[size_t(n - 1)] = SignalSlot(n);
    m_recording.RecordingClick(recordingSettings());
    RecordingButtons();
}

void TTrender::Turn_record_off() {
    m_recording.Turn_record_off();
    RecordingButtons();
}

void TTrender::SaveRecordClick() {
    m_recording.SaveRecordClick();
    RecordingButtons();
}

// --- playback -----------------------------------------------------------------------------------

void TTrender::PlaybackClick() {
    switch (AskTrendFileSource(this)) {
    case 1:
        if (QFileInfo::exists(TrendTempFile()))
            LoadPlaybackFile(TrendTempFile(), true);
        else
            showInformation(QStringLiteral("Data file does not exist."));
        break;
    case 2: {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Open;
        request.title = QStringLiteral("Open QS Trend Recorder Files");
        request.filters = {kTrendFilter};
        request.fileName = QStringLiteral("*.KLN2O");
        if (const auto chosen = chooseFile(request))
            LoadPlaybackFile(*chosen, true);
        break;
    }
    default:
        break;
    }
}

bool TTrender::ActivateTrendFlash() {
    ProgramState &s = State();
    ResetCurrentChannelScaling();
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).C->setText(QStringLiteral("%1:").arg(n));
        Channel(n).SCALE->setText(QStringLiteral("-"));
    }
    if (s.FileFrameRating == s.SelectedFrameRating && s.FileFlashNumber == s.SelectedFlashNumber)
        return true;
    int flash = -1;
    for (int i = 0; i < s.FlashCount; ++i)
        if (s.FlashTable[size_t(i)].FlashNum == s.FileFlashNumber) {
            flash = i;
            break;
        }
    if (flash < 0) {
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return false;
    }
    const int model = ModelIndexOf(s.FileFrameRating, 0);
    if (model == 0) {
        showWarning(QStringLiteral("KLN2 type not supported by program."));
        return false;
    }
    // The project of the old drive is about to be replaced: its save question first.
    if (SaveProjectFirst && !SaveProjectFirst())
        return false;
    m_flashIndex = flash;
    SelectionOptions selection;
    selection.flashNumber = s.FileFlashNumber;
    selection.frameRating = s.FileFrameRating;
    selection.beforeRebuild = [] { ResetCurrentChannelScaling(); };
    SelectFirmwareAndModel(flash, model, selection);
    // The project belongs to the drive left behind: a later Save asks for a name.
    s.ProjectFileName.clear();
    FillSignalSelectors(false);
    return true;
}

void TTrender::ShowLoadedTrend(const QString &FileName) {
    TrendState &t = Trend();
    CLEAR1->setEnabled(false);
    OSC1->SetMode(TrendChart::Mode::Plot);
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = Channel(n).Signal;
        const QSignalBlocker block(c);
        if (!CxComboSelectValue(c, t.PlaybackSignalSlots[size_t(n - 1)]))
            c->setCurrentIndex(0);
        SignalChange(n);
    }
    Disable_control();
    {
        const QSignalBlocker block(PLAYBACKBAR);
        PLAYBACKBAR->setRange(1, std::max(1, t.PlaybackRecordCount));
        PLAYBACKBAR->setValue(1);
    }
    POSREADOUT->setValue(t.PlaybackRecordCount);
    LoadWholeTrendFile(FileName, OSC1);
    Enable_control();
    OSC1->UpdateYAxis(false);
    OSC1->SetTimeRange(t.TrendStartXMin, t.TrendStartXMax);
}

bool TTrender::LoadPlaybackFile(const QString &FileName, bool ShowProgress) {
    TrendState &t = Trend();
    if (t.TrendDemoActive) {
        DemoTimer->stop();
        t.TrendDemoActive = false;
        FormShow();
    }
    HOME();
    stopAutoPlayback();
    for (QWidget *w : std::initializer_list<QWidget *>{CustRate, PlayBack1, Print1, SampleBox, SaveRecord1, Speedbar,
                                                       Trigger1, RealVal})
        w->setEnabled(false);
    Copy1->setEnabled(false);
    setPlaybackControls(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).SCALE->setText(QStringLiteral("-"));
    if (t.TrendRecording)
        m_recording.Turn_record_off();
    if (ShowProgress) {
        setTrendLoadProgress(m_loadWindow);
        kln2::ShowLoadProgress();
    }
    t.TrendStop = false;
    bool result = false;
    int records = 0;
    const bool scanned = ScanTrendFile(FileName, 0, records);
    t.PlaybackRecordCount = records;
    ShowScalingFromState();
    if (!scanned || records < 1) {
        kln2::HideLoadProgress();
        showInformation(QStringLiteral("File contains no data."));
    } else {
        setWindowTitle(kCaption + QStringLiteral(" : ") + QFileInfo(FileName).fileName() + QStringLiteral(" : ") +
                       QFileInfo(FileName).lastModified().toString(QStringLiteral("MM/dd/yyyy")));
        kln2::HideLoadProgress();
        if (ActivateTrendFlash()) {
            if (ShowProgress)
                kln2::ShowLoadProgress();
            t.TrendFileShown = true;
            ShowLoadedTrend(FileName);
            result = true;
        }
    }
    kln2::HideLoadProgress();
    if (trendLoadProgress() == m_loadWindow)
        setTrendLoadProgress(nullptr);
    Copy1->setEnabled(true);
    PlayBack1->setEnabled(true);
    Print1->setEnabled(true);
    RealVal->setEnabled(true);
    setPlaybackControls(true);
    if (!t.TrendOffline) {
        CustRate->setEnabled(SampleBox->currentIndex() == 5);
        SampleBox->setEnabled(true);
        Trigger1->setEnabled(true);
    }
    RecordingButtons();
    MainPageControl->setCurrentIndex(0);
    return result;
}

void TTrender::Enable_control() {
    PlayBack1->setEnabled(true);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(!Trend().TrendOffline);
    Trigger1->setEnabled(!Trend().TrendOffline);
}

void TTrender::Disable_control() {
    PlayBack1->setEnabled(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(false);
}

void TTrender::setPlaybackControls(bool enabled) {
    for (QWidget *w : std::initializer_list<QWidget *>{HOMEStartPoint1, FASTREVERSE1, REVNORMAL1, FWDNORMAL1,
                                                       FASTFORWARD1, AUTOMATIC1, PLAYBACKBAR, NormalMode, CursorMode,
                                                       ScrollMode, ZoomMode, bibMeasMode})
        w->setEnabled(enabled);
}

void TTrender::scrollBy(double Days) {
    OSC1->SetTimeRange(OSC1->XMin() + Days, OSC1->XMax() + Days);
}

bool TTrender::fileEndVisible() const {
    const TrendState &t = Trend();
    return !(t.PlaybackEndTime >= OSC1->XMax() || t.PlaybackEndTime < 0);
}

void TTrender::stopAutoPlayback() {
    if (!AutoPlaybackActive)
        return;
    AutoPlaybackActive = false;
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).C->setEnabled(SignalIsSelected(n));
        Channel(n).CC->setEnabled(SignalIsSelected(n));
    }
    Speedbar->setEnabled(false);
    setPlaybackControls(true);
    Timer1->setInterval(250);
}

void TTrender::HOME() {
    // Automatic playback always stops here, shown file or not.
    if (AutoPlaybackActive) {
        stopAutoPlayback();
        return;
    }
    if (!Trend().TrendFileShown)
        return;
    OSC1->SetTimeRange(Trend().TrendStartXMin, Trend().TrendStartXMax);
}

void TTrender::FASTREVERSE() {
    if (Trend().TrendFileShown && OSC1->XMin() > Trend().TrendStartXMin)
        scrollBy(-kFastStep);
}

void TTrender::REVNORMAL() {
    if (Trend().TrendFileShown && OSC1->XMin() > Trend().TrendStartXMin)
        scrollBy(-kNormalStep);
}

void TTrender::FASTFORWARD() {
    if (Trend().TrendFileShown && !fileEndVisible())
        scrollBy(kFastStep);
}

void TTrender::FWDNORMAL() {
    if (Trend().TrendFileShown && !fileEndVisible())
        scrollBy(kNormalStep);
}

void TTrender::AUTOMATIC() {
    if (AutoPlaybackActive) {
        stopAutoPlayback();
        return;
    }
    // Nothing to play without a file shown.
    if (!Trend().TrendFileShown)
        return;
    AutoPlaybackActive = true;
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).C->setEnabled(false);
        Channel(n).CC->setEnabled(false);
    }
    Timer1->setInterval(525 - 25 * Speedbar->value());
    Speedbar->setEnabled(true);
    setPlaybackControls(false);
    HOMEStartPoint1->setEnabled(true);
}

void TTrender::PLAYBACKBARChange(int Position) {
    TrendState &t = Trend();
    if (t.PlaybackRecordCount <= 0) {
        const QSignalBlocker block(PLAYBACKBAR);
        PLAYBACKBAR->setValue(0);
        return;
    }
    POSREADOUT->setValue(Position);
    const double xMin = t.TrendStartXMin + (t.PlaybackEndTime - t.TrendStartXMin) / t.PlaybackRecordCount * Position;
    OSC1->SetTimeRange(xMin, xMin + t.TrendTimeSpan);
}

// --- timers -------------------------------------------------------------------------------------

void TTrender::Timer1Timer() {
    const TrendState &t = Trend();
    const QDateTime now = DaysToDateTime(TrendNow());
    Timedisplay->setText(now.toString(AMPM->isChecked() ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("hh:mm:ss")));
    Datedisplay->setText(now.toString(QStringLiteral("MM/dd/yyyy")));
    if (OSC1->toolTip() != ChartHint())
        OSC1->setToolTip(ChartHint());
    if (AutoPlaybackActive) {
        Timer1->setInterval(525 - 25 * Speedbar->value());
        bool any = false;
        for (int n = 1; n <= kTrendChannels; ++n)
            any = any || (SignalIsSelected(n) && Channel(n).CC->isChecked());
        if (!any) {
            Timer1->stop();
            showWarning(QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
            Timer1->start();
            stopAutoPlayback();
        } else if (!fileEndVisible()) {
            scrollBy(kNormalStep);
        } else {
            HOME();
        }
    } else {
        Timer1->setInterval(250);
    }
    // Lamps.
    ++m_blink;
    if (t.TriggerArmed)
        TRGLED->setLit(m_blink % 2 == 0);
    else
        TRGLED->setLit(false);
    RECORDLED->setLit(t.TrendRecording && m_blink % 2 == 0);
}

void TTrender::Timer2Timer() {
    const ProgramState &s = State();
    StatusPanel1->setText(s.CommOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    if (DemoTimer->isActive())
        StatusPanel2->setText(QStringLiteral(" STATUS: DEMO RUNNING"));
    else if (s.TrendRunning && s.CommOnline && Trend().TrendReadsFailing)
        StatusPanel2->setText(QStringLiteral(" STATUS: READS FAILING (nothing is recorded)"));
    else if (s.TrendRunning && s.CommOnline)
        StatusPanel2->setText(QStringLiteral(" STATUS: ACTIVE"));
    else if (s.CommOnline)
        StatusPanel2->setText(QStringLiteral(" STATUS: OFF (Click start button to activate trend-recorder real-time)"));
    else
        StatusPanel2->setText(QStringLiteral(" STATUS: OFF"));
}

// --- demo ---------------------------------------------------------------------------------------

void TTrender::DemoModeClick() {
    ProgramState &s = State();
    TrendState &t = Trend();
    if (!s.CommOnline && t.TrendFileShown) {
        stopAutoPlayback();
        t.TrendFileShown = false;
        StopBClick();
    }
    if (s.CommOnline) {
        showInformation(QStringLiteral("Demo mode can only be used offline."));
        return;
    }
    if (DemoTimer->isActive()) {
        StopBClick();
        return;
    }
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = Channel(n).Signal;
        const int slot = n <= 4 ? s.DependencySlots[size_t(n)] : -1;
        if (!(n <= 4 && IsSignalSlot(slot) && CxComboSelectValue(c, slot)))
            c->setCurrentIndex(0);
    }
    t.TrendDemoActive = true;
    DemoTimer->start();
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).CB->setChecked(false);
    OSC1->Osc1_ClearData();
    ResetCurrentChannelScaling();
    t.TrendChartIndex = 0;
    OSC1->SetMode(TrendChart::Mode::Plot);
    const double now = TrendNow();
    OSC1->SetTimeRange(now, now + t.TrendTimeSpan);
    t.TrendStartXMin = now;
    t.TrendStartXMax = now + t.TrendTimeSpan;
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).CC->setChecked(SignalIsSelected(n));
        OSC1->SetupChannel(n, SignalIsSelected(n), Channel(n).Signal->currentText());
        t.TrendChannelMaximum[size_t(n - 1)] = SignalIsSelected(n) ? SignalMaximum(SignalSlot(n)) : 0;
        t.TrendChannelMinimum[size_t(n - 1)] = SignalIsSelected(n) ? SignalMinimum(SignalSlot(n)) : 0;
    }
    setPlaybackControls(false);
    t.PlaybackRecordCount = 0;
    MainPageControl->setCurrentIndex(0);
}

void TTrender::DemoTimerTimer() {
    ProgramState &s = State();
    TrendState &t = Trend();
    s.TrendRunning = true;
    OSC1->Osc1_BeginUpdate();
    t.TrendChartIndex = OSC1->AddIndex(TrendNow());
    ResetCurrentChannelScaling();
    for (int n = 1; n <= 4; ++n) {
        const int slot = s.DependencySlots[size_t(n)];
        if (IsSignalSlot(slot) && SignalIsSelected(n))
            OSC1->Plot_Array(1, SignalMinimum(slot), SignalMaximum(slot), SignalValue(slot, true), n);
    }
    OSC1->Osc1_EndUpdate();
    const double now = TrendNow();
    if (now > OSC1->XMax())
        OSC1->SetTimeRange(now - t.TrendTimeSpan, now);
}

// --- window commands ----------------------------------------------------------------------------

void TTrender::ClearBClick() {
    OSC1->UpdateYAxis(true);
    stopAutoPlayback();
    OSC1->Osc1_ClearData();
    SampleRing().Clear();
}

void TTrender::CopytoClipboard1Click() { QApplication::clipboard()->setImage(OSC1->Picture(OSC1->size())); }

void TTrender::ScanNetwClick() {
    Timer1->stop();
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Node->setEnabled(false);
    if (ScanNetwork)
        ScanNetwork();
    FillNodeSelectors();
    Timer1->start();
}

void TTrender::CloseBClick() {
    HOME();
    State().TrendRunning = false;
    Timer1->setInterval(250);
    m_acquisition.RequestStop();
    if (Trend().TrendRecording)
        m_recording.CloseWhileRecording();
    Trend().TrendRecording = false;
    close();
}

void TTrender::closeEvent(QCloseEvent *event) {
    if (Trend().TrendRecording) {
        m_recording.CloseWhileRecording();
        Trend().TrendRecording = false;
    }
    StopBClick();
    if (LowerPages->currentIndex() == 1)
        bibMeasMode_CnclClick();
    m_acquisition.RequestStop();
    State().TrendRunning = false;
    OSC1->SetMode(TrendChart::Mode::Plot);
    Timer1->stop();
    DemoTimer->stop();
    Elapsedtime->stop();
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
    WriteSettings();
    QDialog::closeEvent(event);
}

QString TTrender::ChartHint() const {
    if (State().TrendRunning && !DemoTimer->isActive())
        return QString();
    switch (OSC1->mode()) {
    case TrendChart::Mode::Zoom:
        return QStringLiteral("ZOOM MODE: Hold right mouse button down to draw zoom box");
    case TrendChart::Mode::Cursor:
        return QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor");
    case TrendChart::Mode::Scroll:
        return QStringLiteral("Hold left mouse button down to scroll");
    default:
        return QStringLiteral("DRAW MODE: Click here to activate the measurement cursor");
    }
}

void TTrender::DigitalOperator1Click() {
    if (OperatorPanel)
        OperatorPanel->DigitalOperator1Click(State().TrendRunning, Trend().TrendPanelTrigger);
}

void TTrender::TRIGGERLEVExit() {
    const FixedPoint level = StrToFixedDef(TRIGGERLEV->text(), 0, 0);
    Trend().TriggerLevel = level;
    TRIGGERLEV->setText(FixedToStr(2, 0, level));
}

bool TTrender::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TRIGGERLEV) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                TRIGGERLEVExit();
                return true;
            }
            // Typed characters: digits, "-" and the decimal separator; keys that only move or
            // delete pass.
            const QString text = key->text();
            if (key->key() != Qt::Key_Backspace && text.size() == 1 && text.at(0).isPrint()) {
                QChar typed = text.at(0);
                const ZanCharSet allowed =
                    makeCharSet(QStringLiteral("0123456789-") + State().NumberFormat.DecimalSeparator);
                if (!KeyFilter(typed, allowed))
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            TRIGGERLEVExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTrender::keyPressEvent(QKeyEvent *event) {
    // Esc is not a way out of a running recorder: Close is.
    if (event->key() == Qt::Key_Escape) {
        CloseBClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- report -------------------------------------------------------------------------------------

void TTrender::BuildReport(report::Report &Report) {
    const ProgramState &s = State();
    Report.documentTitle = QStringLiteral("Trend Report");
    Report.addLine({{QStringLiteral("ReportTitle"), QStringLiteral("Trend Report"), report::ItemStyle::Heading}});
    // When the report was made, as the program's other reports print it.
    const QDateTime now = DaysToDateTime(TrendNow());
    const QLocale &locale = s.NumberFormat.Locale;
    Report.addLine({{QStringLiteral("Memo6"), QStringLiteral("[%1] [%2]").arg(locale.toString(now.date(), QLocale::ShortFormat),
                                                                           locale.toString(now.time(), QLocale::ShortFormat))}});
    Report.addLine({{QStringLiteral("InformationLabel"), QStringLiteral("Information"), report::ItemStyle::Label}});
    Report.addLine({{QStringLiteral("UserInfo"), ReportInformationLines().join(QLatin1Char('\r'))}});
    Report.addLine({{QStringLiteral("ProjectLabel"), QStringLiteral("Project:"), report::ItemStyle::Label},
                    {QStringLiteral("ProjectName"), s.CurrentProjectName},
                    {QStringLiteral("UserLabel"), QStringLiteral("User:"), report::ItemStyle::Label},
                    {QStringLiteral("UserName"), s.CurrentUserName}});
    Report.addLine({{QStringLiteral("ONLINE_Label"), !s.CommOnline && DemoTimer->isActive() ? QStringLiteral("DEMO MODE")
                                                     : s.CommOnline ? QStringLiteral("ONLINE")
                                                                    : QStringLiteral("OFFLINE")}});
    Report.addLine({{QStringLiteral("ChartLabel"), QStringLiteral("Trend Chart"), report::ItemStyle::Label}});
    // The chart as the report shows it, at its own size.
    Report.addPicture(QStringLiteral("CHART01"), OSC1->Picture(QSize(750, 275)));
    Report.addLine({{QStringLiteral("SignalsLabel"), QStringLiteral("Signals"), report::ItemStyle::Label}});
    const bool cursor = OSC1->mode() == TrendChart::Mode::Cursor;
    for (int n = 1; n <= kTrendChannels; ++n) {
        const QColor color = OSC1->ChannelColor(n);
        Report.addLine({report::markupItem(QStringLiteral("SIG%1COLOR").arg(n),
                                           QStringLiteral("<font color=\"%1\"><b>\u25A0</b></font>").arg(color.name())),
                        {QStringLiteral("Label%1").arg(n), QStringLiteral("%1:").arg(n), report::ItemStyle::Label},
                        {QStringLiteral("SIGNAL%1").arg(n), Channel(n).Signal->currentText()},
                        {QStringLiteral("fmvSgnl%1_CursValu").arg(n), cursor ? Channel(n).C->text() : QString()}});
    }
    Report.footer.append({QStringLiteral("PrintFooter"), kFooter});
}

void TTrender::PreviewClick() {
    report::Report r;
    BuildReport(r);
    report::previewReport(r, this);
}

void TTrender::Print1Click() {
    report::Report r;
    BuildReport(r);
    report::printReport(r, this);
}

report::ExportCommands TTrender::exportCommands() {
    return report::windowExportCommands(this, ExportButtons, CreateMail, MAILSTAT, QStringLiteral("KLN2 PROJECT Trend"),
                                        State().TempFolder);
}

void TTrender::ExportClick(int Format) {
    if (Format < 0 || Format >= 8)
        return;
    // Errors are not reported, as for every report export.
    const auto result = report::runReportCommand(exportCommands(), QLatin1String(kExportNames[Format]), [this] {
        report::Report r;
        BuildReport(r);
        return r;
    });
    // Once a mail was made, the PDFs written are opened as well.
    if (m_mailSent && kExportFormats[Format] == report::ExportFormat::Pdf && result && result->ok &&
        !result->files.isEmpty())
        QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(result->files.first()).toString()});
}

void TTrender::CSVClick() {
    if (State().TrendRunning) {
        showWarning(QStringLiteral("Stop Trend Recorder first to save data."));
        return;
    }
    if (SampleRing().SampleCount == 0) {
        showWarning(QStringLiteral("No data available."));
        return;
    }
    const ProgramState &s = State();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save CSV ");
    request.filters = {QStringLiteral("QS Trend Recorder Files (*.CSV)")};
    request.fileName = !s.ProjectFileName.isEmpty()      ? s.ProjectFileName
                       : !s.CurrentProjectName.isEmpty() ? s.CurrentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.CSV");
    const auto chosen = chooseFile(request);
    if (!chosen)
        return;
    QString file = *chosen;
    const QFileInfo info(file);
    if (info.suffix() != QStringLiteral("CSV")) {
        showWarning(QStringLiteral("The Extension specified does not match the trend recorder's file extension, the "
                                   "program will automatically update the specified extension to the correct "
                                   "extension."));
        if (!info.suffix().isEmpty())
            file.chop(info.suffix().size() + 1);
        file += QStringLiteral(".CSV");
    }
    if (QFileInfo::exists(file) &&
        ask(PromptKind::Warning, QFileInfo(file).fileName() + QStringLiteral(" already exists!\rDo you want to replace it?"),
            pbYes | pbNo) != pbYes)
        return;
    WriteTrendCsvFile(file);
}

void TTrender::CreateMailClick() {
    const auto result = report::runReportCommand(exportCommands(), QStringLiteral("Mail"), [this] {
        report::Report r;
        BuildReport(r);
        return r;
    });
    if (result && result->ok)
        m_mailSent = true;
}

}  // namespace kln2
