#pragma once

#include "diagnostics/benchmeterlink.h"
#include "diagnostics/testreport.h"
#include "diagnostics/testsequence.h"

#include <QDialog>
#include <QMap>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLCDNumber;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QTimer;

namespace kln2 {

// The factory end-of-line test of a starter: the unit's identity and the three bench meters'
// ports on the first page, six measurement pages, each with its start button, status text and
// check mark, and the report page. The work is done by TestSequence; this window shows its state
// and keeps the operator from starting a second step, changing page or closing meanwhile.
class TestToolWindow : public QDialog {
    Q_OBJECT
public:
    explicit TestToolWindow(Program &program, QWidget *parent = nullptr);
    ~TestToolWindow() override;

    BenchMeterLink meters;
    TestSequence sequence;

    // The report page's commands ("View", "Print", "Save"), once every mark is OK; the test
    // report by default.
    std::function<void(const QString &command)> reportRequested;
    // What the report shows: the identity fields, the settings and every reading.
    TestReportData reportData() const;

    // --- Components tests and the report read (by their names)
    QTabWidget *measurementTabs = nullptr;
    QWidget *buttonMenu = nullptr;
    QPushButton *nextStepButton = nullptr;
    QPushButton *backStepButton = nullptr;
    QPushButton *closeButton = nullptr;
    QComboBox *modelField = nullptr;
    QLineEdit *serialField = nullptr;
    QLineEdit *techField = nullptr;
    QLineEdit *ctField = nullptr;
    QComboBox *controlVoltageField = nullptr;
    std::array<QComboBox *, 4> comPort{};  // 1..3
    QPushButton *resetMetersButton = nullptr;
    QLabel *pleaseWaitLabel = nullptr;
    QPushButton *currentButton = nullptr;
    QPushButton *loadCurrentButton = nullptr;
    QPushButton *voltageButton = nullptr;
    QPushButton *voltageDropButton = nullptr;
    QPushButton *startCurrentLimitButton = nullptr;
    QPushButton *cancelCurrentLimitButton = nullptr;
    QPushButton *readSettingsButton = nullptr;
    QLineEdit *rampTimeEdit = nullptr;
    QCheckBox *fansBox = nullptr;
    QCheckBox *emergencyBypassBox = nullptr;
    QTableWidget *parameterGrid = nullptr;
    std::array<QLabel *, 3> waitLabels{};
    // A command line typed for meter 1 by hand; hidden, for the factory's own fault finding.
    QLineEdit *meterCommandEdit = nullptr;
    QPushButton *sendCommandButton = nullptr;

    // A value display by its name ("IA", "VAB_UNIT", "CLTest").
    QLCDNumber *display(const QString &name) const;
    // The status label of a step (1..6 as TestStep).
    QLabel *statusLabel(TestStep step) const;
    // The check mark of a page: true when its OK image shows.
    bool markShown(TestStep step) const;
    // The step's progress bar (steps 1 to 4); null for the others.
    QProgressBar *progressBar(TestStep step) const { return m_progress[size_t(step)]; }
    // A step runs: pages and the button panel are locked.
    bool stepRunning() const { return m_running; }

    bool loadComSetup();
    bool saveComSetup();

public slots:
    void prepareToShow();
    void onStepPageChanged();
    void nextPage();
    void previousPage();
    void closeWindow();
    void onSerialNumberEdited();
    void onTechnicianEdited();
    void normalizeCtRatio();
    void normalizeRampTime();
    void runMeterReset();
    void measureCurrent();
    void measureLoadCurrent();
    void measureVoltage();
    void measureVoltageDrop();
    void startCurrentLimitTest();
    void cancelCurrentLimitTest();
    void readStarterSettings();
    void sendMeterCommand();
    void requestReportView();
    void requestReportPrint();
    void requestReportSave();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QWidget *buildSetupPage();
    QWidget *buildMeasurementPage(TestStep step, const QString &title, QPushButton *&start);
    QWidget *buildCurrentLimitPage();
    QWidget *buildSettingsPage();
    QWidget *buildReportPage();
    QWidget *markPair(TestStep step);
    QLCDNumber *addDisplay(const QString &name);
    void showSequence();
    void setMark(TestStep step, bool ok);
    void updateSetupMark();
    void updateCurrentLimitMark();
    // Runs one step with the window locked (for step 5 only Cancel stays usable); a close asked
    // meanwhile happens once the step has returned.
    void runStep(TestStep step, const std::function<void()> &work);
    void requestReport(int link, const QString &command);

    Program &m_program;
    QMap<QString, QLCDNumber *> m_displays;
    std::array<QLabel *, kTestSteps> m_status{};
    std::array<QLabel *, kTestSteps> m_ok{};
    std::array<QLabel *, kTestSteps> m_ng{};
    std::array<QProgressBar *, kTestSteps> m_progress{};
    std::array<QPushButton *, 3> m_reportLinks{};
    QTimer *m_scrollTimer = nullptr;
    bool m_running = false;
    bool m_closePending = false;
    bool m_shown = false;
};

// Creates the window, shows it modally and frees it.
void showTestTool(Program &program, QWidget *parent, const std::function<void(TestToolWindow &)> &prepare = {});

}  // namespace kln2
