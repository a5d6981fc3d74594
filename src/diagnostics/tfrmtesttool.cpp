/*
 * Builds and runs the modal end-of-line test dialog: a vertical list of pages for setup, four
 * measurements, the bypass/current-limit/fan test, the starter settings and the report, with Back,
 * Next and Close below. Each start button goes through runStep, which hands the chosen port names
 * to Meters, locks the window, runs one Sequence call to its end and unlocks again. Sequence's
 * Changed callback drives showSequence, which copies status texts, progress, OK/NG marks, LCD
 * values and settings into the widgets. The setup and current-limit marks are worked out here from
 * the fields instead. Port choices, technician and control voltage are read on first show and
 * written back whenever the window closes while no step runs.
 */
#include "diagnostics/tfrmtesttool.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSerialPortInfo>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kln2 {

namespace {

// Section name under which every setup value is read and written in the stored settings.
const QString kSection = QStringLiteral("TESTTOOL");
const QString kNotAllTests = QStringLiteral("Please perform all tests before generating test report.");
// Caption shared by every measurement page's start button and the current-limit start button.
const QString kStart = QStringLiteral("&START MEASURMENT");
const QString kPleaseWaitReport = QStringLiteral("Please wait preparing report....");

// The edits' key filters by their tag class: 1 printable ASCII, 4 digits and ".".
QValidator *keyFilter(int tag, QObject *parent) {
    // Only the last two digits of the tag count: 101 % 100 is 1, so the serial field gets the
    // printable-ASCII filter, and 4 gets digits and dots. Both patterns end in "*", so an empty
    // field is always accepted.
    const QString pattern = tag % 100 == 4 ? QStringLiteral("[0-9.]*") : QStringLiteral("[ -~]*");
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// Gives a label an object name so it can be found by name, as the status, mark and wait labels
// are.
QLabel *named(const QString &name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The meter port a stored number "Com n" stood for on the old program.
QString legacyPortPath(int number) { return QStringLiteral("/dev/ttyS%1").arg(number - 1); }

// Object-name stems for each step's OK/NG pair, indexed by step value; markPair appends "OK" or
// "NG", so step 0 gets "Step00OK" and "Step00NG".
const char *const kMarkNames[kTestSteps] = {"Step00", "Step01", "Step01A", "Step02", "Step02A", "Step03", "Step04"};

// The steps as a list down the left side, each caption on one line and whole: eight long
// captions side by side do not fit even a wide window.
class StepTabBar final : public QTabBar {
public:
    // No eliding and no scroll buttons, so every caption must fit in full; tabSizeHint sizes each
    // tab for that.
    explicit StepTabBar(QWidget *parent = nullptr) : QTabBar(parent) {
        setElideMode(Qt::ElideNone);
        setUsesScrollButtons(false);
    }

protected:
    // Every tab is sized for bold text, so the current tab never grows when it turns bold. With a
    // caption 200×16 px this gives 228×30: width plus twice the padding, and height plus padding
    // but at least 30.
    QSize tabSizeHint(int index) const override {
        // Room for the caption as the current step shows it (bold).
        QFont bold = font();
        bold.setBold(true);
        // Trimmed to match what paintEvent draws, so the leading and trailing blanks in the
        // captions take no room.
        const QSize text = QFontMetrics(bold).size(Qt::TextShowMnemonic, tabText(index).trimmed());
        return QSize(text.width() + 2 * kPadding, std::max(text.height() + kPadding, 30));
    }

    // Draws the tab shape through the style, but draws the text itself, so it can be left-aligned
    // and bold only on the current tab.
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            QFont font = painter.font();
            // Only the current tab is bold; the font is reset on each pass, so the bold does not
            // carry over to later tabs.
            font.setBold(i == currentIndex());
            painter.setFont(font);
            // The captions' own blanks would set them unevenly in a column.
            painter.drawItemText(tabRect(i).adjusted(kPadding, 0, -kPadding / 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 palette(), isEnabled() && isTabEnabled(i), tabText(i).trimmed(), QPalette::WindowText);
        }
    }

private:
    // Horizontal and vertical padding around a caption; the paint side uses the full padding on
    // the left and half of it on the right.
    static constexpr int kPadding = 14;
};

class StepTabWidget final : public QTabWidget {
public:
    // The custom bar must be set before any tab is added; setTabBar takes effect only while the
    // widget has no tabs.
    explicit StepTabWidget(QWidget *parent) : QTabWidget(parent) {
        setTabBar(new StepTabBar(this));
        setTabPosition(QTabWidget::West);
    }
};

}  // namespace

// The pages are built in tab order, and that order matters: buildSettingsPage connects the four
// measurement start buttons, which the earlier buildMeasurementPage calls have only then created.
TfrmtestTool::TfrmtestTool(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTestTool"));
    setWindowTitle(QStringLiteral("Test Tool"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    MeasurementTabs = new StepTabWidget(this);
    MeasurementTabs->setObjectName(QStringLiteral("MeasurementTabs"));
    MeasurementTabs->addTab(buildSetupPage(), QStringLiteral(" Main Test Setup "));
    // The button pointer is passed by reference, so buildMeasurementPage fills
    // btnCurrentMeasurement and the other start buttons.
    MeasurementTabs->addTab(buildMeasurementPage(tsCurrent, QStringLiteral("Phase Current Test"),
                                                 btnCurrentMeasurement),
                            QStringLiteral(" Step 1: Phase Current Test "));
    MeasurementTabs->addTab(buildMeasurementPage(tsLoad, QStringLiteral("Motor Load Test"), btnLoadMeasurement),
                            QStringLiteral(" Step 2: Motor Load Test "));
    MeasurementTabs->addTab(buildMeasurementPage(tsVoltage, QStringLiteral("Phase Voltage Test"),
                                                 btnVoltageMeasurement),
                            QStringLiteral("Step 3: Phase Voltage Test "));
    MeasurementTabs->addTab(buildMeasurementPage(tsVoltageDrop, QStringLiteral("Voltage Drop Test"), btnVoltageDrop),
                            QStringLiteral("Step 4: Voltage Drop Test "));
    MeasurementTabs->addTab(buildCurrentLimitPage(), QStringLiteral("Step 5: Bypass, Current Limit, Fan Test "));
    MeasurementTabs->addTab(buildSettingsPage(), QStringLiteral(" Step 6: KLN2 Parameters "));
    MeasurementTabs->addTab(buildReportPage(), QStringLiteral(" Final Result / Report "));
    layout->addWidget(MeasurementTabs, 1);

    ButtonMenu = new QWidget(this);
    ButtonMenu->setObjectName(QStringLiteral("ButtonMenu"));
    auto *buttons = new QHBoxLayout(ButtonMenu);
    buttons->setContentsMargins(0, 0, 0, 0);
    BackStepButton = new QPushButton(QStringLiteral("&Back Step"), ButtonMenu);
    BackStepButton->setObjectName(QStringLiteral("BackStepButton"));
    NextStepButton = new QPushButton(QStringLiteral("&Next Step"), ButtonMenu);
    NextStepButton->setObjectName(QStringLiteral("NextStepButton"));
    F3OK = new QPushButton(QStringLiteral("&Close"), ButtonMenu);
    F3OK->setObjectName(QStringLiteral("F3OK"));
    buttons->addStretch(1);
    buttons->addWidget(BackStepButton);
    buttons->addWidget(NextStepButton);
    buttons->addWidget(F3OK);
    layout->addWidget(ButtonMenu);

    // Every page change runs MeasurementTabsChange, which updates Back/Next and rechecks the
    // current-limit mark.
    connect(MeasurementTabs, &QTabWidget::currentChanged, this, &TfrmtestTool::MeasurementTabsChange);
    connect(NextStepButton, &QPushButton::clicked, this, &TfrmtestTool::NextStepButtonClick);
    connect(BackStepButton, &QPushButton::clicked, this, &TfrmtestTool::BackStepButtonClick);
    connect(F3OK, &QPushButton::clicked, this, &TfrmtestTool::F3OKClick);

    // It has no part in the test; the old window scrolled a caption with it.
    m_scrollTimer = new QTimer(this);
    // The timer is started in FormShow and stopped on close; nothing is connected to its timeout
    // here.
    m_scrollTimer->setObjectName(QStringLiteral("tmrScrl"));
    m_scrollTimer->setInterval(100);

    // Every change Sequence reports is copied to the widgets straight away, including changes made
    // while a step is running.
    Sequence.Changed = [this] { showSequence(); };
    // The default report handler: it builds the report data once from the current widget state and
    // sends it to view, print or save by command name. Any other command does nothing.
    // ShowTestTool's prepare callback may replace this handler before the window is shown.
    ReportRequested = [this](const QString &command) {
        const TestReportData report = ReportData();
        if (command == QStringLiteral("View"))
            ViewTestReport(report, this);
        else if (command == QStringLiteral("Print"))
            PrintTestReport(report);
        else if (command == QStringLiteral("Save"))
            SaveTestReport(report);
    };
    // On a small screen the window starts as large as the screen allows.
    QSize size(1280, 640);
    // The target size is cut down to the screen's available area, then grown to the layout's
    // minimum. A 1024×600 screen gives 1024×600 unless the pages need more.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    resize(size.expandedTo(minimumSizeHint()));
}

TfrmtestTool::~TfrmtestTool() = default;

// Builds a step's OK/NG pair and records both labels by step. Only the OK label is hidden, so a
// new page shows NG until setMark is called.
QWidget *TfrmtestTool::markPair(TestStep step) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    m_ok[size_t(step)] = named(QStringLiteral("%1OK").arg(QLatin1String(kMarkNames[step])),
                               QStringLiteral("<span style='color:#1a8f1a;font-size:20pt'>&#10004;</span> OK"), box);
    m_ng[size_t(step)] = named(QStringLiteral("%1NG").arg(QLatin1String(kMarkNames[step])),
                               QStringLiteral("<span style='color:#c81e1e;font-size:20pt'>&#10008;</span> NG"), box);
    row->addWidget(m_ok[size_t(step)]);
    row->addWidget(m_ng[size_t(step)]);
    row->addStretch(1);
    m_ok[size_t(step)]->hide();
    return box;
}

// Every display is recorded under its object name in m_displays. Display(), showSequence and
// ReportData all look values up by that name, so two displays with the same name would leave only
// the later one in the map.
QLCDNumber *TfrmtestTool::addDisplay(const QString &name) {
    auto *display = new QLCDNumber(8);
    display->setObjectName(name);
    display->setSegmentStyle(QLCDNumber::Flat);
    display->setSmallDecimalPoint(true);
    display->setMinimumSize(150, 44);
    display->setStyleSheet(QStringLiteral("QLCDNumber { background: #101010; color: #40ff40; }"));
    display->display(0);
    m_displays[name] = display;
    return display;
}

QWidget *TfrmtestTool::buildSetupPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *unit = new QGroupBox(QStringLiteral("Unit Information"), page);
    auto *form = new QGridLayout(unit);
    ModelField = new QComboBox(unit);
    ModelField->setObjectName(QStringLiteral("ModelField"));
    ModelField->setEditable(true);
    // Model names come from the program state's inverter table from index 2 up to kMaxDriveModels.
    // The " Soft Starter" suffix is dropped, and entries left empty are skipped.
    const ProgramState &s = State();
    for (int model = 2; model <= kMaxDriveModels; ++model) {
        QString name = s.InverterTable[size_t(model)].InvStr;
        name.remove(QStringLiteral(" Soft Starter"));
        if (!name.isEmpty())
            ModelField->addItem(name);
    }
    SerialField = new QLineEdit(unit);
    SerialField->setObjectName(QStringLiteral("SerialField"));
    SerialField->setMaxLength(25);
    // Tag 101 reduces to class 1, so the serial number accepts any printable ASCII.
    SerialField->setValidator(keyFilter(101, SerialField));
    TechField = new QLineEdit(unit);
    TechField->setObjectName(QStringLiteral("TechField"));
    TechField->setMaxLength(20);
    TechField->setValidator(keyFilter(1, TechField));
    // Defaults to a CT ratio of 50, shown as "50 : 1"; CTFieldExit clamps the value when editing
    // finishes.
    CTField = new QLineEdit(QStringLiteral("50"), unit);
    CTField->setObjectName(QStringLiteral("CTField"));
    CTField->setMaxLength(4);
    CTField->setValidator(keyFilter(4, CTField));
    ControlVoltageField = new QComboBox(unit);
    ControlVoltageField->setObjectName(QStringLiteral("ControlVoltageField"));
    ControlVoltageField->setEditable(true);
    ControlVoltageField->addItems({QStringLiteral("120"), QStringLiteral("240")});
    int row = 0;
    form->addWidget(new QLabel(QStringLiteral("Model:")), row, 0);
    form->addWidget(ModelField, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Serial Number:")), row, 0);
    form->addWidget(SerialField, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Technician:")), row, 0);
    form->addWidget(TechField, row++, 1);
    auto *ct = new QHBoxLayout;
    ct->addWidget(CTField);
    ct->addWidget(new QLabel(QStringLiteral(": 1")));
    ct->addStretch(1);
    form->addWidget(new QLabel(QStringLiteral("CT Ratio:")), row, 0);
    form->addLayout(ct, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Control Voltage:")), row, 0);
    form->addWidget(ControlVoltageField, row++, 1);
    form->setColumnStretch(1, 1);
    layout->addWidget(unit);

    auto *meters = new QGroupBox(QStringLiteral("BK Precision Meter Setup (2831E)"), page);
    auto *grid = new QGridLayout(meters);
    // Index 0 is an empty string, so the caption array can be indexed directly by meter number
    // 1..kMeters, like ComPort.
    const char *phases[] = {"", "Meter #1 (Phase A):", "Meter #2 (Phase B):", "Meter #3 (Phase C):"};
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n) {
        // ComPort is indexed from 1, and slot 0 stays null; every loop over it runs 1..kMeters.
        ComPort[size_t(n)] = new QComboBox(meters);
        ComPort[size_t(n)]->setObjectName(QStringLiteral("ComPort%1").arg(n));
        ComPort[size_t(n)]->setEditable(true);
        ComPort[size_t(n)]->setMinimumWidth(260);
        grid->addWidget(new QLabel(QString::fromLatin1(phases[n])), n, 0);
        grid->addWidget(ComPort[size_t(n)], n, 1);
    }
    btnRST = new QPushButton(QStringLiteral("&RESET METERS"), meters);
    btnRST->setObjectName(QStringLiteral("btnRST"));
    // Empty and hidden until a meter reset runs; showSequence fills it from Sequence.ResetText.
    lblPleaseWait = named(QStringLiteral("lblPleaseWait"), QString(), meters);
    lblPleaseWait->hide();
    grid->addWidget(btnRST, 1, 2);
    grid->addWidget(lblPleaseWait, 2, 2, 2, 1);
    // A hidden command line and Send button for meter 1. Button1Click sends the text as typed.
    Edit1 = new QLineEdit(meters);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();
    Button1 = new QPushButton(QStringLiteral("Send"), meters);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->hide();
    grid->addWidget(Edit1, 4, 1);
    grid->addWidget(Button1, 4, 2);
    connect(Button1, &QPushButton::clicked, this, &TfrmtestTool::Button1Click);
    grid->setColumnStretch(3, 1);
    layout->addWidget(meters);
    layout->addWidget(markPair(tsSetup));
    layout->addStretch(1);

    connect(SerialField, &QLineEdit::editingFinished, this, &TfrmtestTool::SerialFieldExit);
    connect(TechField, &QLineEdit::editingFinished, this, &TfrmtestTool::TechFieldExit);
    connect(CTField, &QLineEdit::editingFinished, this, &TfrmtestTool::CTFieldExit);
    connect(btnRST, &QPushButton::clicked, this, &TfrmtestTool::btnRSTClick);
    return page;
}

// Lays out one measurement page from Sequence's value names for the step. Names 0–2 are the meter
// readings. When there are more than three, names 3–5 form the unit column. Current steps also use
// names 6 and 7 for power factor and ground fault, so their lists need at least eight names.
QWidget *TfrmtestTool::buildMeasurementPage(TestStep step, const QString &title, QPushButton *&start) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *heading = new QLabel(QStringLiteral("<b>%1</b>").arg(title), page);
    layout->addWidget(heading);

    const QStringList names = TestSequence::ValueNames(step);
    auto *grid = new QGridLayout;
    // The two current steps show amperes and the extra power-factor and ground-fault rows. Voltage
    // and voltage-drop steps show volts.
    const bool current = step == tsCurrent || step == tsLoad;
    const QStringList rows = step == tsVoltage       ? QStringList{"Voltage A-B", "Voltage B-C", "Voltage A-C"}
                             : step == tsVoltageDrop ? QStringList{"L1-T1", "L2-T2", "L3-T3"}
                                                     : QStringList{"Phase A", "Phase B", "Phase C"};
    const QString unit = current ? QStringLiteral("A") : QStringLiteral("V");
    grid->addWidget(new QLabel(QStringLiteral("METER DISPLAY (%1)").arg(unit)), 0, 1, Qt::AlignCenter);
    if (names.size() > 3)
        grid->addWidget(new QLabel(QStringLiteral("UNIT DISPLAY (%1)").arg(unit)), 0, 2, Qt::AlignCenter);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(rows[i]), i + 1, 0);
        grid->addWidget(addDisplay(names[i]), i + 1, 1);
        if (names.size() > 3)
            grid->addWidget(addDisplay(names[i + 3]), i + 1, 2);
    }
    if (current) {
        grid->addWidget(new QLabel(QStringLiteral("Power Factor")), 4, 0);
        // Power factor and ground fault go in the unit-display column, column 2, not the meter
        // column.
        grid->addWidget(addDisplay(names[6]), 4, 2);
        grid->addWidget(new QLabel(QStringLiteral("Ground Fault Current (A)")), 5, 0);
        grid->addWidget(addDisplay(names[7]), 5, 2);
    }
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    start = new QPushButton(kStart, page);
    auto *progress = new QProgressBar(page);
    // Bar and status names are indexed by step value with an empty entry at 0, so this page may
    // only be built for the steps valued 1 to 4.
    const char *bars[] = {"", "PB1", "PB2", "PB3", "PB3A"};
    progress->setObjectName(QString::fromLatin1(bars[step]));
    progress->setRange(0, 100);
    progress->setValue(0);
    m_progress[size_t(step)] = progress;
    const char *labels[] = {"", "lblStep1Status", "lblStep1AStatus", "lblStep2Status", "lblStep2AStatus"};
    m_status[size_t(step)] = named(QString::fromLatin1(labels[step]), QString(), page);
    auto *row = new QHBoxLayout;
    row->addWidget(start);
    row->addWidget(progress, 1);
    layout->addLayout(row);
    layout->addWidget(m_status[size_t(step)]);
    layout->addWidget(markPair(step));
    layout->addStretch(1);
    return page;
}

QWidget *TfrmtestTool::buildCurrentLimitPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Bypass, Current Limit, Fan Test</b>"), page));
    auto *grid = new QGridLayout;
    // Ramp time starts at "0" and takes digits and dots. RTBPCLOSEExit clamps it, and the
    // current-limit mark depends on it.
    RTBPCLOSE = new QLineEdit(QStringLiteral("0"), page);
    RTBPCLOSE->setObjectName(QStringLiteral("RTBPCLOSE"));
    RTBPCLOSE->setValidator(keyFilter(4, RTBPCLOSE));
    RTBPCLOSE->setMaximumWidth(120);
    grid->addWidget(new QLabel(QStringLiteral("Ramp Time until Bypass Close (sec.):")), 0, 0);
    grid->addWidget(RTBPCLOSE, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current Limit (A):")), 1, 0);
    grid->addWidget(addDisplay(QStringLiteral("CLTest")), 1, 1);
    FAN_CB = new QCheckBox(QStringLiteral("Fans Operational:"), page);
    FAN_CB->setObjectName(QStringLiteral("FAN_CB"));
    // Right-to-left puts each check box after its caption, so the captions line up with the labels
    // above.
    FAN_CB->setLayoutDirection(Qt::RightToLeft);
    EB_CB = new QCheckBox(QStringLiteral("Emergency Bypass Operation:"), page);
    EB_CB->setObjectName(QStringLiteral("EB_CB"));
    EB_CB->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(FAN_CB, 2, 0, Qt::AlignLeft);
    grid->addWidget(EB_CB, 3, 0, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    btnStartCL = new QPushButton(kStart, page);
    btnStartCL->setObjectName(QStringLiteral("btnStartCL"));
    btnCancelCL = new QPushButton(QStringLiteral("&CANCEL"), page);
    btnCancelCL->setObjectName(QStringLiteral("btnCancelCL"));
    // Cancel is enabled only while the current-limit step runs; runStep switches it on and off.
    btnCancelCL->setEnabled(false);
    auto *row = new QHBoxLayout;
    row->addWidget(btnStartCL);
    row->addWidget(btnCancelCL);
    row->addStretch(1);
    layout->addLayout(row);
    // The current-limit page has a status label but no progress bar. That is why showSequence
    // checks for null progress bars.
    m_status[tsCurrentLimit] = named(QStringLiteral("lblStep3Status"), QString(), page);
    layout->addWidget(m_status[tsCurrentLimit]);
    layout->addWidget(markPair(tsCurrentLimit));
    layout->addStretch(1);

    connect(RTBPCLOSE, &QLineEdit::editingFinished, this, &TfrmtestTool::RTBPCLOSEExit);
    connect(btnStartCL, &QPushButton::clicked, this, &TfrmtestTool::btnStartCLClick);
    connect(btnCancelCL, &QPushButton::clicked, this, &TfrmtestTool::btnCancelCLClick);
    return page;
}

QWidget *TfrmtestTool::buildSettingsPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // One row per entry in TestSettingRows. Every row gets a "Setting" item here, so later code
    // may call item(r, 2) for any row without checking for null.
    ParameterGrid = new QTableWidget(int(TestSettingRows().size()), 3, page);
    ParameterGrid->setObjectName(QStringLiteral("ParameterGrid"));
    ParameterGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter"), QStringLiteral("Description"), QStringLiteral("Setting")});
    ParameterGrid->verticalHeader()->hide();
    ParameterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ParameterGrid->setSelectionMode(QAbstractItemView::NoSelection);
    ParameterGrid->setColumnWidth(0, 100);
    ParameterGrid->setColumnWidth(1, 420);
    ParameterGrid->horizontalHeader()->setStretchLastSection(true);
    const QList<TestSettingRow> &rows = TestSettingRows();
    for (int r = 0; r < rows.size(); ++r) {
        ParameterGrid->setRowHeight(r, 24);
        ParameterGrid->setItem(r, 0, new QTableWidgetItem(rows[r].Number));
        ParameterGrid->setItem(r, 1, new QTableWidgetItem(rows[r].Description));
        ParameterGrid->setItem(r, 2, new QTableWidgetItem(QString()));
    }
    layout->addWidget(ParameterGrid, 1);
    btnReadSetting = new QPushButton(QStringLiteral("&READ SETTINGS FROM KLN2"), page);
    btnReadSetting->setObjectName(QStringLiteral("btnReadSetting"));
    auto *row = new QHBoxLayout;
    row->addWidget(btnReadSetting);
    m_status[tsSettings] = named(QStringLiteral("lblStep4Status"), QString(), page);
    row->addWidget(m_status[tsSettings], 1);
    row->addWidget(markPair(tsSettings));
    layout->addLayout(row);
    connect(btnReadSetting, &QPushButton::clicked, this, &TfrmtestTool::btnReadSettingClick);
    // The measurement start buttons exist by now because the measurement pages were built earlier
    // in the constructor; their object names are also set here.
    connect(btnCurrentMeasurement, &QPushButton::clicked, this, &TfrmtestTool::btnCurrentMeasurementClick);
    connect(btnLoadMeasurement, &QPushButton::clicked, this, &TfrmtestTool::btnLoadMeasurementClick);
    connect(btnVoltageMeasurement, &QPushButton::clicked, this, &TfrmtestTool::btnVoltageMeasurementClick);
    connect(btnVoltageDrop, &QPushButton::clicked, this, &TfrmtestTool::btnVoltageDropClick);
    btnCurrentMeasurement->setObjectName(QStringLiteral("btnCurrentMeasurement"));
    btnLoadMeasurement->setObjectName(QStringLiteral("btnLoadMeasurement"));
    btnVoltageMeasurement->setObjectName(QStringLiteral("btnVoltageMeasurement"));
    btnVoltageDrop->setObjectName(QStringLiteral("btnVoltageDrop"));
    return page;
}

QWidget *TfrmtestTool::buildReportPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Final Result / Report</b>"), page));
    const QString texts[] = {QStringLiteral("View KLN2 Test Report"), QStringLiteral("Print KLN2 Test Report"),
                             QStringLiteral("Save KLN2 Test Report")};
    const QString names[] = {QStringLiteral("Url"), QStringLiteral("Link1"), QStringLiteral("Link2")};
    // Pointers to slots, matched by index with the texts and names, so link i calls
    // requestReport(i, …) for View, Print and Save.
    void (TfrmtestTool::*handlers[])() = {&TfrmtestTool::UrlClick, &TfrmtestTool::Link1Click,
                                          &TfrmtestTool::Link2Click};
    for (int i = 0; i < 3; ++i) {
        auto *row = new QHBoxLayout;
        auto *link = new QPushButton(texts[i], page);
        link->setObjectName(names[i]);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { color: #0645ad; text-decoration: underline; "
                                           "text-align: left; font-size: 12pt; }"));
        connect(link, &QPushButton::clicked, this, handlers[i]);
        m_reportLinks[size_t(i)] = link;
        // Wait label i sits beside link i. requestReport shows it by the same index, and any page
        // change hides it.
        WaitLabels[size_t(i)] = named(QStringLiteral("WaitLabel0%1").arg(i + 1), kPleaseWaitReport, page);
        WaitLabels[size_t(i)]->hide();
        row->addWidget(link);
        row->addWidget(WaitLabels[size_t(i)]);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return page;
}

// Gathers the report input from the live widgets: identity fields, ramp time, both check boxes,
// every settings-grid value in row order, and every LCD value under its display name.
TestReportData TfrmtestTool::ReportData() const {
    TestReportData d;
    d.Model = ModelField->currentText();
    d.Serial = SerialField->text();
    d.Tech = TechField->text();
    d.CtRatio = CTField->text();
    d.ControlVoltage = ControlVoltageField->currentText();
    d.RampTime = RTBPCLOSE->text();
    d.Fans = FAN_CB->isChecked();
    d.EmergencyBypass = EB_CB->isChecked();
    for (int r = 0; r < ParameterGrid->rowCount(); ++r)
        d.Settings << ParameterGrid->item(r, 2)->text();
    for (auto it = m_displays.cbegin(); it != m_displays.cend(); ++it)
        d.Values[it.key()] = it.value()->value();
    return d;
}

// Returns null for an unknown name, since QMap::value default-constructs a pointer.
QLCDNumber *TfrmtestTool::Display(const QString &name) const { return m_displays.value(name); }

QLabel *TfrmtestTool::StatusLabel(TestStep step) const { return m_status[size_t(step)]; }

// isHidden rather than isVisible: it reflects the explicit show/hide state, so the answer is right
// even for marks on pages not on screen.
bool TfrmtestTool::MarkShown(TestStep step) const { return !m_ok[size_t(step)]->isHidden(); }

// Shows exactly one label of the pair: OK when ok is true, NG otherwise.
void TfrmtestTool::setMark(TestStep step, bool ok) {
    m_ok[size_t(step)]->setVisible(ok);
    m_ng[size_t(step)]->setVisible(!ok);
}

void TfrmtestTool::showSequence() {
    const TestSequence &q = Sequence;
    // Steps from tsCurrent to tsSettings. Not every step has a status label or progress bar, hence
    // the null checks. The setup mark is left to updateSetupMark.
    for (int step = tsCurrent; step <= tsSettings; ++step) {
        if (m_status[size_t(step)])
            m_status[size_t(step)]->setText(q.Status[size_t(step)]);
        if (m_progress[size_t(step)])
            m_progress[size_t(step)]->setValue(q.Progress[size_t(step)]);
        // The current-limit mark is worked out by updateCurrentLimitMark from the ramp time and
        // the measured value, not taken from Sequence here.
        if (step != tsCurrentLimit)
            setMark(TestStep(step), q.Marks[size_t(step)]);
    }
    for (auto it = q.Values.cbegin(); it != q.Values.cend(); ++it) {
        // Values with no matching display are ignored.
        if (QLCDNumber *display = m_displays.value(it.key()))
            display->display(it.value());
    }
    // Stops at whichever is shorter, Sequence's settings list or the grid, so extra entries on
    // either side are skipped.
    for (int r = 0; r < q.Settings.size() && r < ParameterGrid->rowCount(); ++r)
        ParameterGrid->item(r, 2)->setText(q.Settings[r]);
    lblPleaseWait->setText(q.ResetText);
}

// For each meter, the stored path is used if there is one. Otherwise the old stored number is
// turned into a path: number 3 gives "/dev/ttyS2". The list offered is the ports the system
// reports now, with the stored path appended if it is missing, so the selection always finds it.
bool TfrmtestTool::Load_ComSetup() {
    TReg reg;
    reg.setPath(kRegSetupPath);
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n) {
        // A stored number outside 1..16 gives the meter its own default port, not meter 1's.
        int number = reg.ReadInteger(kSection, QStringLiteral("COMPORT%1").arg(n), n);
        // Example: meter 2 with a stored 0 or 20 falls back to 2, which means "/dev/ttyS1".
        if (number < 1 || number > 16)
            number = n;
        const QString path =
            reg.ReadString(kSection, QStringLiteral("COMPORTNAME%1").arg(n), legacyPortPath(number));
        QComboBox *combo = ComPort[size_t(n)];
        combo->clear();
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            combo->addItem(info.systemLocation());
        if (combo->findText(path) < 0)
            combo->addItem(path);
        combo->setCurrentIndex(combo->findText(path));
    }
    TechField->setText(reg.ReadString(kSection, QStringLiteral("TECH"), QString()));
    ControlVoltageField->setCurrentText(reg.ReadString(kSection, QStringLiteral("CTRLVOLT"), QString()));
    return true;
}

// Writes each meter's trimmed path, the technician and the control voltage. The old number is also
// written for paths of the form /dev/ttySn with n below 16, as n + 1: "/dev/ttyS4" stores 5. For
// any other path the number is left untouched.
bool TfrmtestTool::Save_ComSetup() {
    TReg reg;
    reg.setPath(kRegSetupPath);
    static const QRegularExpression legacy(QStringLiteral("^/dev/ttyS(\\d+)$"));
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n) {
        const QString path = ComPort[size_t(n)]->currentText().trimmed();
        reg.WriteString(kSection, QStringLiteral("COMPORTNAME%1").arg(n), path);
        // The old number stays meaningful for a port that has one.
        const QRegularExpressionMatch m = legacy.match(path);
        if (m.hasMatch() && m.captured(1).toInt() < 16)
            reg.WriteInteger(kSection, QStringLiteral("COMPORT%1").arg(n), m.captured(1).toInt() + 1);
    }
    reg.WriteString(kSection, QStringLiteral("TECH"), TechField->text());
    reg.WriteString(kSection, QStringLiteral("CTRLVOLT"), ControlVoltageField->currentText());
    return true;
}

// FormShow runs only on the first show, so hiding and showing again does not reset the test.
void TfrmtestTool::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmtestTool::FormShow() {
    m_shown = true;
    // setCurrentIndex(0) emits no signal if page 0 is already current, so the button state is
    // refreshed by hand.
    MeasurementTabs->setCurrentIndex(0);
    MeasurementTabsChange();
    Load_ComSetup();
    m_scrollTimer->start();
    // The sequence is reset before the marks are set. Setup and current-limit start at NG because
    // showSequence never sets them.
    Sequence.Reset();
    setMark(tsSetup, false);
    setMark(tsCurrentLimit, false);
    RTBPCLOSE->setText(QStringLiteral("0"));
    ControlVoltageField->setCurrentText(QStringLiteral("110"));
    ModelField->setCurrentText(ModelNamePart(State().SelectedFrameRating, false));
    for (QPushButton *link : m_reportLinks)
        link->setEnabled(bool(ReportRequested));
}

// While a step runs, closing only asks the step to stop, through both Abort and
// CurrentLimitCancel, and remembers the request. runStep then calls reject once the work has
// returned.
void TfrmtestTool::closeEvent(QCloseEvent *event) {
    if (m_running) {
        // The step ends first; the window closes once it has returned.
        Sequence.Abort = true;
        Sequence.CurrentLimitCancel = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    // The port and technician setup is saved on every close that is not deferred.
    Save_ComSetup();
    m_scrollTimer->stop();
    QDialog::closeEvent(event);
}

// Esc and Close come here; this works the same way as closeEvent, deferring while a step runs and
// otherwise saving before closing.
void TfrmtestTool::reject() {
    if (m_running) {
        Sequence.Abort = true;
        Sequence.CurrentLimitCancel = true;
        m_closePending = true;
        return;
    }
    Save_ComSetup();
    m_scrollTimer->stop();
    QDialog::reject();
}

// Any page change hides the report wait labels and sets Back and Next for the first and last
// pages. It also rechecks the current-limit mark, so a ramp time edited elsewhere is taken into
// account.
void TfrmtestTool::MeasurementTabsChange() {
    for (QLabel *label : WaitLabels)
        label->hide();
    const int page = MeasurementTabs->currentIndex();
    BackStepButton->setEnabled(page > 0);
    NextStepButton->setEnabled(page < MeasurementTabs->count() - 1);
    updateCurrentLimitMark();
}

void TfrmtestTool::NextStepButtonClick() {
    if (m_running)
        return;
    // Clamped to the last page; on the report page the index stays the same.
    MeasurementTabs->setCurrentIndex(std::min(MeasurementTabs->currentIndex() + 1, MeasurementTabs->count() - 1));
}

void TfrmtestTool::BackStepButtonClick() {
    if (m_running)
        return;
    MeasurementTabs->setCurrentIndex(std::max(MeasurementTabs->currentIndex() - 1, 0));
}

void TfrmtestTool::F3OKClick() {
    if (!m_running)
        reject();
}

// Setup counts as done once both serial number and technician are non-empty. The CT ratio and
// ports play no part.
void TfrmtestTool::updateSetupMark() {
    setMark(tsSetup, !SerialField->text().isEmpty() && !TechField->text().isEmpty());
}

void TfrmtestTool::updateCurrentLimitMark() {
    // Decided by CurrentLimitMark from the ramp time text and Sequence's measured value. It is
    // also written into Sequence.Marks, so both hold the same answer.
    const bool ok = CurrentLimitMark(RTBPCLOSE->text(), Sequence.CurrentLimitMeasured);
    Sequence.Marks[tsCurrentLimit] = ok;
    setMark(tsCurrentLimit, ok);
}

void TfrmtestTool::SerialFieldExit() { updateSetupMark(); }

void TfrmtestTool::TechFieldExit() { updateSetupMark(); }

void TfrmtestTool::CTFieldExit() {
    // The clamp limit for the CT ratio is 3000. The setup mark is rechecked although it does not
    // depend on this field.
    CTField->setText(ClampWholeNumberText(CTField->text(), 3000));
    updateSetupMark();
}

void TfrmtestTool::RTBPCLOSEExit() {
    // The clamp limit for the ramp time is 1000. The mark is rechecked because it depends on this
    // value.
    RTBPCLOSE->setText(ClampWholeNumberText(RTBPCLOSE->text(), 1000));
    updateCurrentLimitMark();
}

// A second request while a step runs is dropped. The port names are copied into Meters on every
// run, so a port changed on the setup page takes effect at the next step.
void TfrmtestTool::runStep(TestStep step, const std::function<void()> &work) {
    if (m_running)
        return;
    m_running = true;
    Sequence.Abort = false;
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n)
        Meters.setPortName(n, ComPort[size_t(n)]->currentText().trimmed());
    // Locked before anything is sent; on the current-limit page only Cancel stays usable.
    ButtonMenu->setEnabled(false);
    // For the current-limit step only the tab bar, start button and ramp time are disabled, so the
    // page and its Cancel button stay enabled. Every other step disables the whole tab widget.
    if (step == tsCurrentLimit) {
        MeasurementTabs->tabBar()->setEnabled(false);
        btnStartCL->setEnabled(false);
        RTBPCLOSE->setEnabled(false);
        btnCancelCL->setEnabled(true);
    } else {
        MeasurementTabs->setEnabled(false);
    }
    // Runs to its end before anything below; the widgets are re-enabled here whichever branch
    // locked them.
    work();
    MeasurementTabs->setEnabled(true);
    MeasurementTabs->tabBar()->setEnabled(true);
    btnStartCL->setEnabled(true);
    RTBPCLOSE->setEnabled(true);
    btnCancelCL->setEnabled(false);
    ButtonMenu->setEnabled(true);
    m_running = false;
    // A close asked for during the step is carried out only now, after m_running has been cleared,
    // so reject goes on to save and close.
    if (m_closePending) {
        m_closePending = false;
        reject();
    }
}

void TfrmtestTool::btnRSTClick() {
    // Tagged as the setup step so the whole window is locked. The wait label shows only for the
    // length of ResetMeters.
    runStep(tsSetup, [this] {
        lblPleaseWait->show();
        Sequence.ResetMeters();
        lblPleaseWait->hide();
    });
}

void TfrmtestTool::btnCurrentMeasurementClick() {
    // One routine serves both current pages; the flag picks the load measurement.
    runStep(tsCurrent, [this] { Sequence.RunCurrentStep(false); });
}

void TfrmtestTool::btnLoadMeasurementClick() {
    runStep(tsLoad, [this] { Sequence.RunCurrentStep(true); });
}

void TfrmtestTool::btnVoltageMeasurementClick() {
    runStep(tsVoltage, [this] { Sequence.RunVoltageStep(); });
}

void TfrmtestTool::btnVoltageDropClick() {
    runStep(tsVoltageDrop, [this] { Sequence.RunVoltageDropStep(); });
}

void TfrmtestTool::btnStartCLClick() {
    runStep(tsCurrentLimit, [this] {
        // The mark is decided inside the locked run, straight after the measurement, from its
        // result and the ramp time.
        Sequence.RunCurrentLimitStep();
        updateCurrentLimitMark();
    });
}

// Only raises the flag; the running current-limit step reads it and stops.
void TfrmtestTool::btnCancelCLClick() { Sequence.CurrentLimitCancel = true; }

void TfrmtestTool::btnReadSettingClick() {
    runStep(tsSettings, [this] { Sequence.RunSettingsStep(); });
}

// Locks the window like a step. Sends the text as Latin-1 bytes to meter 1, and only if its port
// opens.
void TfrmtestTool::Button1Click() {
    runStep(tsSetup, [this] {
        Meters.setPortName(1, ComPort[1]->currentText().trimmed());
        if (Meters.Open_CommPort(1))
            Meters.SendOnly(1, Edit1->text().toLatin1());
    });
}

void TfrmtestTool::requestReport(int link, const QString &command) {
    if (m_running)
        return;
    // Every step from tsSetup on must show its OK mark. The first one missing raises the warning
    // and nothing is produced.
    for (int step = tsSetup; step < kTestSteps; ++step) {
        if (!MarkShown(TestStep(step))) {
            showWarning(kNotAllTests);
            return;
        }
    }
    // The wait label is shown only while the handler runs.
    WaitLabels[size_t(link)]->show();
    if (ReportRequested)
        ReportRequested(command);
    WaitLabels[size_t(link)]->hide();
}

void TfrmtestTool::UrlClick() { requestReport(0, QStringLiteral("View")); }

void TfrmtestTool::Link1Click() { requestReport(1, QStringLiteral("Print")); }

void TfrmtestTool::Link2Click() { requestReport(2, QStringLiteral("Save")); }

// The window lives on the stack. prepare can change it, for example its ReportRequested, before it
// is shown modally; it is destroyed on return.
void ShowTestTool(QWidget *parent, const std::function<void(TfrmtestTool &)> &prepare) {
    TfrmtestTool window(parent);
    if (prepare)
        prepare(window);
    showModal(window);
}

}  // namespace kln2
