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
class TfrmtestTool : public QDialog {
    Q_OBJECT
public:
    explicit TfrmtestTool(QWidget *parent = nullptr);
    ~TfrmtestTool() override;

    BenchMeterLink Meters;
    TestSequence Sequence{Meters};

    // The report page's commands ("View", "Print", "Save"), once every mark is OK; the test
    // report by default.
    std::function<void(const QString &command)> ReportRequested;
    // What the report shows: the identity fields, the settings and every reading.
    TestReportData ReportData() const;

    // --- Components tests and the report read (by their names)
    QTabWidget *MeasurementTabs = nullptr;
    QWidget *ButtonMenu = nullptr;
    QPushButton *NextStepButton = nullptr;
    QPushButton *BackStepButton = nullptr;
    QPushButton *F3OK = nullptr;
    QComboBox *ModelField = nullptr;
    QLineEdit *SerialField = nullptr;
    QLineEdit *TechField = nullptr;
    QLineEdit *CTField = nullptr;
    QComboBox *ControlVoltageField = nullptr;
    std::array<QComboBox *, 4> ComPort{};  // 1..3
    QPushButton *btnRST = nullptr;
    QLabel *lblPleaseWait = nullptr;
    QPushButton *btnCurrentMeasurement = nullptr;
    QPushButton *btnLoadMeasurement = nullptr;
    QPushButton *btnVoltageMeasurement = nullptr;
    QPushButton *btnVoltageDrop = nullptr;
    QPushButton *btnStartCL = nullptr;
    QPushButton *btnCancelCL = nullptr;
    QPushButton *btnReadSetting = nullptr;
    QLineEdit *RTBPCLOSE = nullptr;
    QCheckBox *FAN_CB = nullptr;
    QCheckBox *EB_CB = nullptr;
    QTableWidget *ParameterGrid = nullptr;
    std::array<QLabel *, 3> WaitLabels{};
    // A command line typed for meter 1 by hand; hidden, for the factory's own fault finding.
    QLineEdit *Edit1 = nullptr;
    QPushButton *Button1 = nullptr;

    // A value display by its name ("IA", "VAB_UNIT", "CLTest").
    QLCDNumber *Display(const QString &name) const;
    // The status label of a step (1..6 as TestStep).
    QLabel *StatusLabel(TestStep step) const;
    // The check mark of a page: true when its OK image shows.
    bool MarkShown(TestStep step) const;
    // The step's progress bar (steps 1 to 4); null for the others.
    QProgressBar *ProgressBar(TestStep step) const { return m_progress[size_t(step)]; }
    // A step runs: pages and the button panel are locked.
    bool StepRunning() const { return m_running; }

    bool Load_ComSetup();
    bool Save_ComSetup();

public slots:
    void FormShow();
    void MeasurementTabsChange();
    void NextStepButtonClick();
    void BackStepButtonClick();
    void F3OKClick();
    void SerialFieldExit();
    void TechFieldExit();
    void CTFieldExit();
    void RTBPCLOSEExit();
    void btnRSTClick();
    void btnCurrentMeasurementClick();
    void btnLoadMeasurementClick();
    void btnVoltageMeasurementClick();
    void btnVoltageDropClick();
    void btnStartCLClick();
    void btnCancelCLClick();
    void btnReadSettingClick();
    void Button1Click();
    void UrlClick();
    void Link1Click();
    void Link2Click();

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
void ShowTestTool(QWidget *parent, const std::function<void(TfrmtestTool &)> &prepare = {});

}  // namespace kln2
