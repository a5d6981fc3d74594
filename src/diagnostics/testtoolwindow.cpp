/*
 * Builds and runs the modal test tool dialog: eight pages in a list down the left (setup, four
 * meter measurements, the current-limit step, the settings read and the report), each start button
 * tied to one TestSequence call. Every start goes through runStep, which copies the meter port
 * names from the combos, locks the navigation, runs the step to its end and then unlocks. The
 * sequence's onChanged callback has showSequence copy its texts, progress, marks, values and
 * settings into the widgets. Port choices, technician and control voltage are loaded from the
 * settings store on first show and saved on close; a close requested while a step runs sets the
 * abort flags and is carried out once runStep returns.
 */
#include "diagnostics/testtoolwindow.h"

#include "drivemodel/drivemodels.h"
#include "comm/program.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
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

// Settings section under which the meter ports, the technician and the control voltage are stored.
const QString kSection = QStringLiteral("TESTTOOL");
const QString kNotAllTests = QStringLiteral("Please perform all tests before generating test report.");
const QString kStart = QStringLiteral("&START MEASURMENT");
const QString kPleaseWaitReport = QStringLiteral("Please wait preparing report....");

// The edits' key filters by their tag class: 1 printable ASCII, 4 digits and ".".
QValidator *keyFilter(int tag, QObject *parent) {
    // Only the last two digits pick the class, so the serial field's tag 101 gets the
    // printable-ASCII filter like tag 1. Both patterns accept an empty text, so an edit can always
    // be cleared.
    const QString pattern = tag % 100 == 4 ? QStringLiteral("[0-9.]*") : QStringLiteral("[ -~]*");
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

// Labels made here carry a fixed object name, such as "Step01OK" for a mark or "lblStep2Status"
// for a status line.
QLabel *named(const QString &name, const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The meter port a stored number "Com n" stood for on the old program.
QString legacyPortPath(int number) { return QStringLiteral("/dev/ttyS%1").arg(number - 1); }

// Indexed by TestStep; each entry is the prefix of that step's mark labels, so tsLoad gives
// "Step01AOK" and "Step01ANG".
const char *const kMarkNames[kTestSteps] = {"Step00", "Step01", "Step01A", "Step02", "Step02A", "Step03", "Step04"};

// The steps as a list down the left side, each caption on one line and whole: eight long
// captions side by side do not fit even a wide window.
class StepTabBar final : public QTabBar {
public:
    // With eliding and scroll buttons off, every caption is shown whole and the bar takes the room
    // it needs.
    explicit StepTabBar(QWidget *parent = nullptr) : QTabBar(parent) {
        setElideMode(Qt::ElideNone);
        setUsesScrollButtons(false);
    }

protected:
    // Width is the trimmed caption plus 2 × 14 of padding; height is the caption height plus 14,
    // but at least 30, so a caption 15 pixels high gets a 30-pixel tab.
    QSize tabSizeHint(int index) const override {
        // Room for the caption as the current step shows it (bold).
        QFont bold = font();
        bold.setBold(true);
        // Measured with mnemonic handling, so an "&" in a caption is not counted as a character.
        const QSize text = QFontMetrics(bold).size(Qt::TextShowMnemonic, tabText(index).trimmed());
        return QSize(text.width() + 2 * kPadding, std::max(text.height() + kPadding, 30));
    }

    // The style draws only each tab's shape; the caption is drawn here instead, left-aligned, and
    // bold on the current tab. It is greyed when either the bar or that tab is disabled, so a
    // locked bar shows all captions greyed.
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            QStyleOptionTab option;
            initStyleOption(&option, i);
            painter.drawControl(QStyle::CE_TabBarTabShape, option);
            QFont font = painter.font();
            font.setBold(i == currentIndex());
            painter.setFont(font);
            // The captions' own blanks would set them unevenly in a column.
            painter.drawItemText(tabRect(i).adjusted(kPadding, 0, -kPadding / 2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 palette(), isEnabled() && isTabEnabled(i), tabText(i).trimmed(), QPalette::WindowText);
        }
    }

private:
    // Used by both the size hint and the painting: a caption starts 14 pixels in and keeps 7 at
    // its right, inside the 28 extra pixels the hint reserves.
    static constexpr int kPadding = 14;
};

// A tab widget using StepTabBar with its tabs on the West side, which gives the step list down the
// left.
class StepTabWidget final : public QTabWidget {
public:
    explicit StepTabWidget(QWidget *parent) : QTabWidget(parent) {
        // Replaced in the constructor, before any page is added, as QTabWidget requires of
        // setTabBar.
        setTabBar(new StepTabBar(this));
        setTabPosition(QTabWidget::West);
    }
};

}  // namespace

// Pages are added in tab order, so indexes 0..7 are setup, steps 1 to 6 and the report. Building
// them also fills the button, display, progress and status members the handlers use.
TestToolWindow::TestToolWindow(Program &program, QWidget *parent)
    : QDialog(parent), sequence(program, meters), m_program(program) {
    setObjectName(QStringLiteral("frmTestTool"));
    setWindowTitle(QStringLiteral("Test Tool"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    measurementTabs = new StepTabWidget(this);
    measurementTabs->setObjectName(QStringLiteral("MeasurementTabs"));
    measurementTabs->addTab(buildSetupPage(), QStringLiteral(" Main Test Setup "));
    // The start button member is passed by reference and filled by the page builder; it is
    // connected later, in buildSettingsPage.
    measurementTabs->addTab(buildMeasurementPage(tsCurrent, QStringLiteral("Phase Current Test"),
                                                 currentButton),
                            QStringLiteral(" Step 1: Phase Current Test "));
    measurementTabs->addTab(buildMeasurementPage(tsLoad, QStringLiteral("Motor Load Test"), loadCurrentButton),
                            QStringLiteral(" Step 2: Motor Load Test "));
    measurementTabs->addTab(buildMeasurementPage(tsVoltage, QStringLiteral("Phase Voltage Test"),
                                                 voltageButton),
                            QStringLiteral("Step 3: Phase Voltage Test "));
    measurementTabs->addTab(buildMeasurementPage(tsVoltageDrop, QStringLiteral("Voltage Drop Test"), voltageDropButton),
                            QStringLiteral("Step 4: Voltage Drop Test "));
    measurementTabs->addTab(buildCurrentLimitPage(), QStringLiteral("Step 5: Bypass, Current Limit, Fan Test "));
    // This page must be built after the four measurement pages, because buildSettingsPage connects
    // their start buttons and names them.
    measurementTabs->addTab(buildSettingsPage(), QStringLiteral(" Step 6: KLN2 Parameters "));
    measurementTabs->addTab(buildReportPage(), QStringLiteral(" Final Result / Report "));
    layout->addWidget(measurementTabs, 1);

    buttonMenu = new QWidget(this);
    buttonMenu->setObjectName(QStringLiteral("ButtonMenu"));
    auto *buttons = new QHBoxLayout(buttonMenu);
    buttons->setContentsMargins(0, 0, 0, 0);
    backStepButton = new QPushButton(QStringLiteral("&Back Step"), buttonMenu);
    backStepButton->setObjectName(QStringLiteral("BackStepButton"));
    nextStepButton = new QPushButton(QStringLiteral("&Next Step"), buttonMenu);
    nextStepButton->setObjectName(QStringLiteral("NextStepButton"));
    closeButton = new QPushButton(QStringLiteral("&Close"), buttonMenu);
    closeButton->setObjectName(QStringLiteral("F3OK"));
    buttons->addStretch(1);
    buttons->addWidget(backStepButton);
    buttons->addWidget(nextStepButton);
    buttons->addWidget(closeButton);
    layout->addWidget(buttonMenu);

    // Each page change updates Back and Next and recomputes the step 5 mark from the ramp time.
    connect(measurementTabs, &QTabWidget::currentChanged, this, &TestToolWindow::onStepPageChanged);
    connect(nextStepButton, &QPushButton::clicked, this, &TestToolWindow::nextPage);
    connect(backStepButton, &QPushButton::clicked, this, &TestToolWindow::previousPage);
    connect(closeButton, &QPushButton::clicked, this, &TestToolWindow::closeWindow);

    // It has no part in the test; the old window scrolled a caption with it.
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setObjectName(QStringLiteral("tmrScrl"));
    m_scrollTimer->setInterval(100);

    // Every change the sequence reports is copied into the widgets through showSequence.
    sequence.onChanged = [this] { showSequence(); };
    // The default handler takes a snapshot of the widgets with reportData and acts on the command
    // word; any other word does nothing. When this handler is empty, prepareToShow disables the
    // report links.
    reportRequested = [this](const QString &command) {
        const TestReportData report = reportData();
        if (command == QStringLiteral("View"))
            viewTestReport(report, this);
        else if (command == QStringLiteral("Print"))
            printTestReport(report);
        else if (command == QStringLiteral("Save"))
            saveTestReport(report);
    };
    // On a small screen the window starts as large as the screen allows.
    QSize size(1280, 640);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    // Bounded first, then expanded to the layout's minimum: a 1024×600 screen area gives 1024×600,
    // unless the pages need more room.
    resize(size.expandedTo(minimumSizeHint()));
}

TestToolWindow::~TestToolWindow() = default;

// Builds one step's OK/NG label pair and stores the two labels in m_ok and m_ng. setMark keeps
// exactly one of them visible, and markShown reads the state of the OK label.
QWidget *TestToolWindow::markPair(TestStep step) {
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
    // A step starts showing NG; hiding OK here is what markShown reads as "not passed".
    m_ok[size_t(step)]->hide();
    return box;
}

// Creates an 8-digit display registered in m_displays under the sequence's value name.
// showSequence and reportData reach the displays only through this map, so a value with no display
// is not shown.
QLCDNumber *TestToolWindow::addDisplay(const QString &name) {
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

QWidget *TestToolWindow::buildSetupPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);

    auto *unit = new QGroupBox(QStringLiteral("Unit Information"), page);
    auto *form = new QGridLayout(unit);
    modelField = new QComboBox(unit);
    modelField->setObjectName(QStringLiteral("ModelField"));
    modelField->setEditable(true);
    const ProgramState &s = m_program.state();
    // Entries 0 and 1 of the inverter table are skipped. Each name loses " Soft Starter" and empty
    // names are left out, so "NAME Soft Starter" is listed as "NAME".
    for (int model = 2; model <= kMaxDriveModels; ++model) {
        QString name = s.inverterTable[size_t(model)].invStr;
        name.remove(QStringLiteral(" Soft Starter"));
        if (!name.isEmpty())
            modelField->addItem(name);
    }
    serialField = new QLineEdit(unit);
    serialField->setObjectName(QStringLiteral("SerialField"));
    serialField->setMaxLength(25);
    // Tag 101 reduces to class 1: printable ASCII only.
    serialField->setValidator(keyFilter(101, serialField));
    techField = new QLineEdit(unit);
    techField->setObjectName(QStringLiteral("TechField"));
    techField->setMaxLength(20);
    techField->setValidator(keyFilter(1, techField));
    // Defaults to 50; the four-character limit and normalizeCtRatio's clamp to 3000 keep it a
    // whole number up to 3000.
    ctField = new QLineEdit(QStringLiteral("50"), unit);
    ctField->setObjectName(QStringLiteral("CTField"));
    ctField->setMaxLength(4);
    ctField->setValidator(keyFilter(4, ctField));
    controlVoltageField = new QComboBox(unit);
    controlVoltageField->setObjectName(QStringLiteral("ControlVoltageField"));
    controlVoltageField->setEditable(true);
    controlVoltageField->addItems({QStringLiteral("120"), QStringLiteral("240")});
    int row = 0;
    form->addWidget(new QLabel(QStringLiteral("Model:")), row, 0);
    form->addWidget(modelField, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Serial Number:")), row, 0);
    form->addWidget(serialField, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Technician:")), row, 0);
    form->addWidget(techField, row++, 1);
    auto *ct = new QHBoxLayout;
    ct->addWidget(ctField);
    ct->addWidget(new QLabel(QStringLiteral(": 1")));
    ct->addStretch(1);
    form->addWidget(new QLabel(QStringLiteral("CT Ratio:")), row, 0);
    form->addLayout(ct, row++, 1);
    form->addWidget(new QLabel(QStringLiteral("Control Voltage:")), row, 0);
    form->addWidget(controlVoltageField, row++, 1);
    form->setColumnStretch(1, 1);
    layout->addWidget(unit);

    auto *meterBox = new QGroupBox(QStringLiteral("BK Precision Meter Setup (2831E)"), page);
    auto *grid = new QGridLayout(meterBox);
    // Indexed by meter number, with entry 0 unused, like comPort.
    const char *phases[] = {"", "Meter #1 (Phase A):", "Meter #2 (Phase B):", "Meter #3 (Phase C):"};
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n) {
        comPort[size_t(n)] = new QComboBox(meterBox);
        comPort[size_t(n)]->setObjectName(QStringLiteral("ComPort%1").arg(n));
        comPort[size_t(n)]->setEditable(true);
        comPort[size_t(n)]->setMinimumWidth(260);
        grid->addWidget(new QLabel(QString::fromLatin1(phases[n])), n, 0);
        grid->addWidget(comPort[size_t(n)], n, 1);
    }
    resetMetersButton = new QPushButton(QStringLiteral("&RESET METERS"), meterBox);
    resetMetersButton->setObjectName(QStringLiteral("btnRST"));
    pleaseWaitLabel = named(QStringLiteral("lblPleaseWait"), QString(), meterBox);
    pleaseWaitLabel->hide();
    grid->addWidget(resetMetersButton, 1, 2);
    // Spans rows 2 and 3 and shows sequence.resetText while the meters are being reset.
    grid->addWidget(pleaseWaitLabel, 2, 2, 2, 1);
    // The raw-command row is hidden; sendMeterCommand sends its text, as Latin-1, to meter 1 only.
    meterCommandEdit = new QLineEdit(meterBox);
    meterCommandEdit->setObjectName(QStringLiteral("Edit1"));
    meterCommandEdit->hide();
    sendCommandButton = new QPushButton(QStringLiteral("Send"), meterBox);
    sendCommandButton->setObjectName(QStringLiteral("Button1"));
    sendCommandButton->hide();
    grid->addWidget(meterCommandEdit, 4, 1);
    grid->addWidget(sendCommandButton, 4, 2);
    connect(sendCommandButton, &QPushButton::clicked, this, &TestToolWindow::sendMeterCommand);
    grid->setColumnStretch(3, 1);
    layout->addWidget(meterBox);
    layout->addWidget(markPair(tsSetup));
    layout->addStretch(1);

    // editingFinished fires on Return or loss of focus, and each of these refreshes the setup
    // mark.
    connect(serialField, &QLineEdit::editingFinished, this, &TestToolWindow::onSerialNumberEdited);
    connect(techField, &QLineEdit::editingFinished, this, &TestToolWindow::onTechnicianEdited);
    connect(ctField, &QLineEdit::editingFinished, this, &TestToolWindow::normalizeCtRatio);
    connect(resetMetersButton, &QPushButton::clicked, this, &TestToolWindow::runMeterReset);
    return page;
}

// The value names come from TestSequence::valueNames: the first three fill the meter column, the
// next three the unit column, and on the current steps the seventh and eighth fill power factor
// and ground fault, so those steps need at least eight names.
QWidget *TestToolWindow::buildMeasurementPage(TestStep step, const QString &title, QPushButton *&start) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *heading = new QLabel(QStringLiteral("<b>%1</b>").arg(title), page);
    layout->addWidget(heading);

    const QStringList names = TestSequence::valueNames(step);
    auto *grid = new QGridLayout;
    const bool current = step == tsCurrent || step == tsLoad;
    const QStringList rows = step == tsVoltage       ? QStringList{"Voltage A-B", "Voltage B-C", "Voltage A-C"}
                             : step == tsVoltageDrop ? QStringList{"L1-T1", "L2-T2", "L3-T3"}
                                                     : QStringList{"Phase A", "Phase B", "Phase C"};
    const QString unit = current ? QStringLiteral("A") : QStringLiteral("V");
    grid->addWidget(new QLabel(QStringLiteral("METER DISPLAY (%1)").arg(unit)), 0, 1, Qt::AlignCenter);
    // A second column appears only when the step has more than three values: names[3..5] sit
    // beside names[0..2].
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
        grid->addWidget(addDisplay(names[6]), 4, 2);
        grid->addWidget(new QLabel(QStringLiteral("Ground Fault Current (A)")), 5, 0);
        grid->addWidget(addDisplay(names[7]), 5, 2);
    }
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);

    start = new QPushButton(kStart, page);
    auto *progress = new QProgressBar(page);
    // Indexed by step, and valid only for steps 1 to 4, the only steps that call this builder;
    // entry 0 is unused, as in the labels array below.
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

QWidget *TestToolWindow::buildCurrentLimitPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Bypass, Current Limit, Fan Test</b>"), page));
    auto *grid = new QGridLayout;
    // Starts at "0", which keeps the step 5 mark at NG until a ramp time above 0 is entered and a
    // current limit is measured.
    rampTimeEdit = new QLineEdit(QStringLiteral("0"), page);
    rampTimeEdit->setObjectName(QStringLiteral("RTBPCLOSE"));
    rampTimeEdit->setValidator(keyFilter(4, rampTimeEdit));
    rampTimeEdit->setMaximumWidth(120);
    grid->addWidget(new QLabel(QStringLiteral("Ramp Time until Bypass Close (sec.):")), 0, 0);
    grid->addWidget(rampTimeEdit, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Current Limit (A):")), 1, 0);
    grid->addWidget(addDisplay(QStringLiteral("CLTest")), 1, 1);
    fansBox = new QCheckBox(QStringLiteral("Fans Operational:"), page);
    fansBox->setObjectName(QStringLiteral("FAN_CB"));
    // Right-to-left puts the box after its caption, in line with the label and edit rows above.
    fansBox->setLayoutDirection(Qt::RightToLeft);
    emergencyBypassBox = new QCheckBox(QStringLiteral("Emergency Bypass Operation:"), page);
    emergencyBypassBox->setObjectName(QStringLiteral("EB_CB"));
    emergencyBypassBox->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(fansBox, 2, 0, Qt::AlignLeft);
    grid->addWidget(emergencyBypassBox, 3, 0, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    startCurrentLimitButton = new QPushButton(kStart, page);
    startCurrentLimitButton->setObjectName(QStringLiteral("btnStartCL"));
    // Disabled except while runStep runs the current-limit step; it is then the only control on
    // the page left usable.
    cancelCurrentLimitButton = new QPushButton(QStringLiteral("&CANCEL"), page);
    cancelCurrentLimitButton->setObjectName(QStringLiteral("btnCancelCL"));
    cancelCurrentLimitButton->setEnabled(false);
    auto *row = new QHBoxLayout;
    row->addWidget(startCurrentLimitButton);
    row->addWidget(cancelCurrentLimitButton);
    row->addStretch(1);
    layout->addLayout(row);
    // This step has a status label but no progress bar, so m_progress stays null for it and
    // showSequence checks for that.
    m_status[tsCurrentLimit] = named(QStringLiteral("lblStep3Status"), QString(), page);
    layout->addWidget(m_status[tsCurrentLimit]);
    layout->addWidget(markPair(tsCurrentLimit));
    layout->addStretch(1);

    connect(rampTimeEdit, &QLineEdit::editingFinished, this, &TestToolWindow::normalizeRampTime);
    connect(startCurrentLimitButton, &QPushButton::clicked, this, &TestToolWindow::startCurrentLimitTest);
    connect(cancelCurrentLimitButton, &QPushButton::clicked, this, &TestToolWindow::cancelCurrentLimitTest);
    return page;
}

// The Setting column starts empty; showSequence fills it from sequence.settings, and reportData
// reads it back for the report.
QWidget *TestToolWindow::buildSettingsPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    // The row count is fixed here from testSettingRows; the parameter ids in those rows are not
    // shown in the table.
    parameterGrid = new QTableWidget(int(testSettingRows().size()), 3, page);
    parameterGrid->setObjectName(QStringLiteral("ParameterGrid"));
    parameterGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Parameter"), QStringLiteral("Description"), QStringLiteral("Setting")});
    parameterGrid->verticalHeader()->hide();
    parameterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    parameterGrid->setSelectionMode(QAbstractItemView::NoSelection);
    parameterGrid->setColumnWidth(0, 100);
    parameterGrid->setColumnWidth(1, 420);
    parameterGrid->horizontalHeader()->setStretchLastSection(true);
    const QList<TestSettingRow> &rows = testSettingRows();
    for (int r = 0; r < rows.size(); ++r) {
        parameterGrid->setRowHeight(r, 24);
        parameterGrid->setItem(r, 0, new QTableWidgetItem(rows[r].number));
        parameterGrid->setItem(r, 1, new QTableWidgetItem(rows[r].description));
        parameterGrid->setItem(r, 2, new QTableWidgetItem(QString()));
    }
    layout->addWidget(parameterGrid, 1);
    readSettingsButton = new QPushButton(QStringLiteral("&READ SETTINGS FROM KLN2"), page);
    readSettingsButton->setObjectName(QStringLiteral("btnReadSetting"));
    auto *row = new QHBoxLayout;
    row->addWidget(readSettingsButton);
    m_status[tsSettings] = named(QStringLiteral("lblStep4Status"), QString(), page);
    row->addWidget(m_status[tsSettings], 1);
    row->addWidget(markPair(tsSettings));
    layout->addLayout(row);
    connect(readSettingsButton, &QPushButton::clicked, this, &TestToolWindow::readStarterSettings);
    connect(currentButton, &QPushButton::clicked, this, &TestToolWindow::measureCurrent);
    connect(loadCurrentButton, &QPushButton::clicked, this, &TestToolWindow::measureLoadCurrent);
    connect(voltageButton, &QPushButton::clicked, this, &TestToolWindow::measureVoltage);
    connect(voltageDropButton, &QPushButton::clicked, this, &TestToolWindow::measureVoltageDrop);
    currentButton->setObjectName(QStringLiteral("btnCurrentMeasurement"));
    loadCurrentButton->setObjectName(QStringLiteral("btnLoadMeasurement"));
    voltageButton->setObjectName(QStringLiteral("btnVoltageMeasurement"));
    voltageDropButton->setObjectName(QStringLiteral("btnVoltageDrop"));
    return page;
}

QWidget *TestToolWindow::buildReportPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("<b>Final Result / Report</b>"), page));
    const QString texts[] = {QStringLiteral("View KLN2 Test Report"), QStringLiteral("Print KLN2 Test Report"),
                             QStringLiteral("Save KLN2 Test Report")};
    const QString names[] = {QStringLiteral("Url"), QStringLiteral("Link1"), QStringLiteral("Link2")};
    // Member-function pointers paired by index with texts and names; the same index also selects
    // the link's wait label in requestReport.
    void (TestToolWindow::*handlers[])() = {&TestToolWindow::requestReportView, &TestToolWindow::requestReportPrint,
                                          &TestToolWindow::requestReportSave};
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
        waitLabels[size_t(i)] = named(QStringLiteral("WaitLabel0%1").arg(i + 1), kPleaseWaitReport, page);
        waitLabels[size_t(i)]->hide();
        row->addWidget(link);
        row->addWidget(waitLabels[size_t(i)]);
        row->addStretch(1);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return page;
}

// Reads everything from the widgets rather than from the sequence, so the report holds exactly
// what the window shows, including values typed or left over from earlier runs.
TestReportData TestToolWindow::reportData() const {
    TestReportData d;
    d.model = modelField->currentText();
    d.serial = serialField->text();
    d.tech = techField->text();
    d.ctRatio = ctField->text();
    d.controlVoltage = controlVoltageField->currentText();
    d.rampTime = rampTimeEdit->text();
    d.fans = fansBox->isChecked();
    d.emergencyBypass = emergencyBypassBox->isChecked();
    // Every row's Setting item was created in buildSettingsPage, so item(r, 2) is never null here.
    for (int r = 0; r < parameterGrid->rowCount(); ++r)
        d.settings << parameterGrid->item(r, 2)->text();
    // Each display contributes the last number it was given, under its value name.
    for (auto it = m_displays.cbegin(); it != m_displays.cend(); ++it)
        d.values[it.key()] = it.value()->value();
    return d;
}

QLCDNumber *TestToolWindow::display(const QString &name) const { return m_displays.value(name); }

QLabel *TestToolWindow::statusLabel(TestStep step) const { return m_status[size_t(step)]; }

// isHidden tests the explicit hide flag, not whether the label is on screen, so a passed mark on a
// page not in view still counts.
bool TestToolWindow::markShown(TestStep step) const { return !m_ok[size_t(step)]->isHidden(); }

void TestToolWindow::setMark(TestStep step, bool ok) {
    m_ok[size_t(step)]->setVisible(ok);
    m_ng[size_t(step)]->setVisible(!ok);
}

// Covers steps 1 to 6 only; the setup mark is never set here. Progress bars exist only for steps 1
// to 4, hence the null checks. The step 5 mark is skipped because updateCurrentLimitMark derives
// it from the ramp time and the measured flag.
void TestToolWindow::showSequence() {
    const TestSequence &q = sequence;
    for (int step = tsCurrent; step <= tsSettings; ++step) {
        if (m_status[size_t(step)])
            m_status[size_t(step)]->setText(q.status[size_t(step)]);
        if (m_progress[size_t(step)])
            m_progress[size_t(step)]->setValue(q.progress[size_t(step)]);
        if (step != tsCurrentLimit)
            setMark(TestStep(step), q.marks[size_t(step)]);
    }
    // A value whose name has no display is ignored.
    for (auto it = q.values.cbegin(); it != q.values.cend(); ++it) {
        if (QLCDNumber *display = m_displays.value(it.key()))
            display->display(it.value());
    }
    // Copies only as many settings as both the list and the table hold, so a short list leaves the
    // remaining rows unchanged.
    for (int r = 0; r < q.settings.size() && r < parameterGrid->rowCount(); ++r)
        parameterGrid->item(r, 2)->setText(q.settings[r]);
    pleaseWaitLabel->setText(q.resetText);
}

// For each meter: a stored number outside 1..16 falls back to the meter's own number, which gives
// the default path. With COMPORT2 = 20 and no COMPORTNAME2, meter 2 gets "/dev/ttyS1".
bool TestToolWindow::loadComSetup() {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n) {
        // A stored number outside 1..16 gives the meter its own default port, not meter 1's.
        int number = reg.readInteger(kSection, QStringLiteral("COMPORT%1").arg(n), n);
        if (number < 1 || number > 16)
            number = n;
        const QString path =
            reg.readString(kSection, QStringLiteral("COMPORTNAME%1").arg(n), legacyPortPath(number));
        QComboBox *combo = comPort[size_t(n)];
        combo->clear();
        // Each combo is rebuilt from the ports present now.
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            combo->addItem(info.systemLocation());
        // A stored path that is not present now is added anyway, so the saved choice stays
        // selected.
        if (combo->findText(path) < 0)
            combo->addItem(path);
        combo->setCurrentIndex(combo->findText(path));
    }
    techField->setText(reg.readString(kSection, QStringLiteral("TECH"), QString()));
    controlVoltageField->setCurrentText(reg.readString(kSection, QStringLiteral("CTRLVOLT"), QString()));
    return true;
}

// Each meter's trimmed path is always written. A path of the form /dev/ttySn with n below 16 also
// writes n + 1 as the number: "/dev/ttyS2" stores 3. Any other path leaves the old number as it
// was.
bool TestToolWindow::saveComSetup() {
    const SettingsBatch batch;
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    static const QRegularExpression legacy(QStringLiteral("^/dev/ttyS(\\d+)$"));
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n) {
        const QString path = comPort[size_t(n)]->currentText().trimmed();
        reg.writeString(kSection, QStringLiteral("COMPORTNAME%1").arg(n), path);
        // The old number stays meaningful for a port that has one.
        const QRegularExpressionMatch m = legacy.match(path);
        if (m.hasMatch() && m.captured(1).toInt() < 16)
            reg.writeInteger(kSection, QStringLiteral("COMPORT%1").arg(n), m.captured(1).toInt() + 1);
    }
    reg.writeString(kSection, QStringLiteral("TECH"), techField->text());
    reg.writeString(kSection, QStringLiteral("CTRLVOLT"), controlVoltageField->currentText());
    return true;
}

// prepareToShow runs on the first show only; later shows keep the state as it was.
void TestToolWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        prepareToShow();
    }
}

// Returns to the first page and calls onStepPageChanged directly: setCurrentIndex(0) emits no
// signal when page 0 is already current, and Back and Next would otherwise keep their old state.
void TestToolWindow::prepareToShow() {
    // Setting the flag here as well means a call made before the window is shown keeps showEvent
    // from running it a second time.
    m_shown = true;
    measurementTabs->setCurrentIndex(0);
    onStepPageChanged();
    loadComSetup();
    m_scrollTimer->start();
    sequence.reset();
    // The setup and step 5 marks are set here because showSequence never sets them.
    setMark(tsSetup, false);
    setMark(tsCurrentLimit, false);
    rampTimeEdit->setText(QStringLiteral("0"));
    controlVoltageField->setCurrentText(QStringLiteral("110"));
    modelField->setCurrentText(modelNamePart(m_program.state().selectedFrameRating, false));
    for (QPushButton *link : m_reportLinks)
        link->setEnabled(bool(reportRequested));
}

// While a step runs, the close is refused: both abort flags are set so the step's waits and the
// current-limit watch end, and runStep calls reject once the step returns. The setup is saved only
// when the window actually closes.
void TestToolWindow::closeEvent(QCloseEvent *event) {
    if (m_running) {
        // The step ends first; the window closes once it has returned.
        sequence.abort = true;
        sequence.currentLimitCancel = true;
        m_closePending = true;
        event->ignore();
        return;
    }
    saveComSetup();
    m_scrollTimer->stop();
    QDialog::closeEvent(event);
}

// Escape and the Close button reach this path; it behaves like closeEvent, deferring the close
// while a step runs.
void TestToolWindow::reject() {
    if (m_running) {
        sequence.abort = true;
        sequence.currentLimitCancel = true;
        m_closePending = true;
        return;
    }
    saveComSetup();
    m_scrollTimer->stop();
    QDialog::reject();
}

// The report wait labels are hidden on every page change; Back is disabled on the first page and
// Next on the last.
void TestToolWindow::onStepPageChanged() {
    for (QLabel *label : waitLabels)
        label->hide();
    const int page = measurementTabs->currentIndex();
    backStepButton->setEnabled(page > 0);
    nextStepButton->setEnabled(page < measurementTabs->count() - 1);
    updateCurrentLimitMark();
}

// Page moves are ignored during a step; the index is clamped to the last page.
void TestToolWindow::nextPage() {
    if (m_running)
        return;
    measurementTabs->setCurrentIndex(std::min(measurementTabs->currentIndex() + 1, measurementTabs->count() - 1));
}

void TestToolWindow::previousPage() {
    if (m_running)
        return;
    measurementTabs->setCurrentIndex(std::max(measurementTabs->currentIndex() - 1, 0));
}

void TestToolWindow::closeWindow() {
    if (!m_running)
        reject();
}

// OK only when both serial number and technician are non-empty; the CT ratio and control voltage
// do not affect it.
void TestToolWindow::updateSetupMark() {
    setMark(tsSetup, !serialField->text().isEmpty() && !techField->text().isEmpty());
}

// The result goes into the sequence's marks as well as the labels, so both agree. Ramp "0" gives
// NG even after a measurement; ramp "12" with a measured limit gives OK.
void TestToolWindow::updateCurrentLimitMark() {
    const bool ok = currentLimitMark(rampTimeEdit->text(), sequence.currentLimitMeasured);
    sequence.marks[tsCurrentLimit] = ok;
    setMark(tsCurrentLimit, ok);
}

void TestToolWindow::onSerialNumberEdited() { updateSetupMark(); }

void TestToolWindow::onTechnicianEdited() { updateSetupMark(); }

// Clamped to 3000, so "4000" becomes "3000"; the setup mark is refreshed afterwards.
void TestToolWindow::normalizeCtRatio() {
    ctField->setText(clampWholeNumberText(ctField->text(), 3000));
    updateSetupMark();
}

// Clamped to 1000 seconds; the step 5 mark is recomputed at once, so clearing the edit turns it
// NG.
void TestToolWindow::normalizeRampTime() {
    rampTimeEdit->setText(clampWholeNumberText(rampTimeEdit->text(), 1000));
    updateCurrentLimitMark();
}

// The only way any step starts. A second start while one runs is ignored. abort is cleared, and
// the port names are read from the combos on every run, so an edited port applies from the next
// start.
void TestToolWindow::runStep(TestStep step, const std::function<void()> &work) {
    if (m_running)
        return;
    m_running = true;
    sequence.abort = false;
    for (int n = 1; n <= BenchMeterLink::kMeters; ++n)
        meters.setPortName(n, comPort[size_t(n)]->currentText().trimmed());
    // Locked before anything is sent; on the current-limit page only Cancel stays usable.
    buttonMenu->setEnabled(false);
    if (step == tsCurrentLimit) {
        measurementTabs->tabBar()->setEnabled(false);
        startCurrentLimitButton->setEnabled(false);
        rampTimeEdit->setEnabled(false);
        cancelCurrentLimitButton->setEnabled(true);
    } else {
        measurementTabs->setEnabled(false);
    }
    // Runs the whole step before returning; the window stays locked for its duration.
    work();
    // Both lock variants are undone whichever branch was taken.
    measurementTabs->setEnabled(true);
    measurementTabs->tabBar()->setEnabled(true);
    startCurrentLimitButton->setEnabled(true);
    rampTimeEdit->setEnabled(true);
    cancelCurrentLimitButton->setEnabled(false);
    buttonMenu->setEnabled(true);
    m_running = false;
    // A close requested during the step is carried out here, after the controls are unlocked.
    if (m_closePending) {
        m_closePending = false;
        reject();
    }
}

void TestToolWindow::runMeterReset() {
    runStep(tsSetup, [this] {
        pleaseWaitLabel->show();
        sequence.resetMeters();
        pleaseWaitLabel->hide();
    });
}

void TestToolWindow::measureCurrent() {
    runStep(tsCurrent, [this] { sequence.runCurrentStep(false); });
}

void TestToolWindow::measureLoadCurrent() {
    runStep(tsLoad, [this] { sequence.runCurrentStep(true); });
}

void TestToolWindow::measureVoltage() {
    runStep(tsVoltage, [this] { sequence.runVoltageStep(); });
}

void TestToolWindow::measureVoltageDrop() {
    runStep(tsVoltageDrop, [this] { sequence.runVoltageDropStep(); });
}

// The mark is recomputed after the step, from the measured flag the step left and the ramp time
// entered.
void TestToolWindow::startCurrentLimitTest() {
    runStep(tsCurrentLimit, [this] {
        sequence.runCurrentLimitStep();
        updateCurrentLimitMark();
    });
}

// Only sets the flag; the running step reads it and ends the watch. runStep leaves this button
// enabled while the step runs.
void TestToolWindow::cancelCurrentLimitTest() { sequence.currentLimitCancel = true; }

void TestToolWindow::readStarterSettings() {
    runStep(tsSettings, [this] { sequence.runSettingsStep(); });
}

// Sends to meter 1 only, and only when its port opens; nothing is read back.
void TestToolWindow::sendMeterCommand() {
    runStep(tsSetup, [this] {
        meters.setPortName(1, comPort[1]->currentText().trimmed());
        if (meters.openCommPort(1))
            meters.sendOnly(1, meterCommandEdit->text().toLatin1());
    });
}

// Refused during a step, and while any of the seven marks, setup included, shows NG. Otherwise the
// link's wait label is shown while the handler runs.
void TestToolWindow::requestReport(int link, const QString &command) {
    if (m_running)
        return;
    for (int step = tsSetup; step < kTestSteps; ++step) {
        if (!markShown(TestStep(step))) {
            showWarning(kNotAllTests);
            return;
        }
    }
    waitLabels[size_t(link)]->show();
    if (reportRequested)
        reportRequested(command);
    waitLabels[size_t(link)]->hide();
}

void TestToolWindow::requestReportView() { requestReport(0, QStringLiteral("View")); }

void TestToolWindow::requestReportPrint() { requestReport(1, QStringLiteral("Print")); }

void TestToolWindow::requestReportSave() { requestReport(2, QStringLiteral("Save")); }

// The window lives on the stack for the modal run. prepare runs before the first show, so anything
// it sets that prepareToShow also sets (page, ramp time, control voltage, model, setup and step 5
// marks) is overwritten then, unless prepare has already run prepareToShow itself.
void showTestTool(Program &program, QWidget *parent, const std::function<void(TestToolWindow &)> &prepare) {
    TestToolWindow window(program, parent);
    if (prepare)
        prepare(window);
    showModal(window);
}

}  // namespace kln2
