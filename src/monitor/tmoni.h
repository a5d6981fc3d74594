#pragma once

#include "monitor/monitorcontroller.h"

#include <QDialog>
#include <QMap>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace kln2 {

class LedBar;
class LinearGauge;
class SevenSegmentNumber;
class SlidingScale;
class SmoothGauge;
class StripChart;
class TReg;
class TScale;
class TSetMoni;

// The controls of one meter: the five displays (one visible at a time), the value display,
// the selectors and buttons below them, and the hidden units caption.
struct TMeterControls {
    QStackedWidget *Displays = nullptr;
    SmoothGauge *L = nullptr;
    QPushButton *btnResetMax = nullptr;
    SlidingScale *LS = nullptr;
    QWidget *DIGP = nullptr;
    SevenSegmentNumber *DIG = nullptr;
    LedBar *DIGB = nullptr;
    StripChart *CHART = nullptr;
    LinearGauge *LN = nullptr;
    QLabel *V = nullptr;          // the value with its units
    QLabel *UnitsLabel = nullptr; // LN1Label1.., hidden
    QComboBox *MonSig = nullptr;
    QComboBox *Node = nullptr;
    QPushButton *SetScale = nullptr;
    QPushButton *btnMeterType = nullptr;
};

// The monitor panel: up to four live signals of one starter, or of up to four starters of a
// multi-drop network, on four meters of five kinds. "Monitor On" runs the polling loop of its
// controller inside its click handler through the bus owner; each pass pumps events, so Stop,
// Close, the dialogs and the setup-file buttons act in its middle through the loop's stop flag.
// The window is created once and keeps its selections (held by its controller) from one
// showing to the next.
class TMoni : public QDialog, private MonitorView {
    Q_OBJECT
public:
    explicit TMoni(QWidget *parent = nullptr);
    ~TMoni() override;

    // The main window's network scan (the Network menu and the question after showing on an
    // unscanned network). Nothing happens without one.
    std::function<void()> ScanNetwork;
    // Shows the network tree for viewing. Nothing happens without one.
    std::function<void()> ShowNetworkTree;

    // --- Components that the report, the setup file and tests read by their names
    QTabWidget *MonitorSelection = nullptr;
    QPushButton *Start1 = nullptr;
    QPushButton *Stop1 = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *OpenFile = nullptr;
    QPushButton *SaveFile = nullptr;
    QPushButton *DemoButton = nullptr;
    QPushButton *Preview = nullptr;
    QPushButton *Print = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;
    QAction *StartB = nullptr;
    QAction *StopB = nullptr;
    QAction *Printpreview1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *DemoMode = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *ControlMenu = nullptr;
    QAction *ScanNetw = nullptr;
    QAction *ShowNW = nullptr;
    QAction *GetHelp1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *DemoTimer = nullptr;
    // Export page.
    QMap<QString, QPushButton *> ExportButtons;  // "PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"
    QPushButton *CreateMail = nullptr;
    QLabel *MAILSTAT = nullptr;
    QLineEdit *EmailFormAddr = nullptr;
    QLineEdit *EmailSubject = nullptr;
    QLineEdit *EmailBody = nullptr;

    // Meter n (1..4).
    TMeterControls &Meter(int n) { return m_meters[size_t(qBound(1, n, kMonitorMeters) - 1)]; }
    QComboBox *MonSig(int n) { return Meter(n).MonSig; }
    QComboBox *Node(int n) { return Meter(n).Node; }

    // The settings store of the panel ("SOFTWARE\QUENDERSTALL\KLN2\MON\SETTINGS").
    TReg &Regist() { return m_controller.settings(); }
    // The panel's working state, its setup-file reads and its polling loop.
    MonitorController &controller() { return m_controller; }
    const MonitorController &controller() const { return m_controller; }
    TSetMoni &SetMoni() { return *m_setMoni; }
    TScale &Scale() { return *m_scale; }

    // --- Queries
    int GetNum(int SignalIndex) const;
    bool SignalIsSelected(int SignalIndex) const;
    quint16 MonitorSignalNode(int n) const;
    bool IsMultiDropLink() const { return isMultiDrop(); }

    // --- Meters
    void UpdateMeters(int n);
    // Also what the controller's loop calls.
    void resetAllGauges() override;
    void resetChartTimeAxes() override;
    void MonitorSetup(int n);  // Monitor1Setup..Monitor4Setup
    void ApplyMeterType(int n);
    void ApplyMeterColors(int n);
    // Reads the stored meter settings of all four meters and shows their displays.
    void ReadMeterSettingsAndApply();
    void MonSigChange(int n);
    // Meter n without a signal ("NOT USED"): no value, no units anywhere on it.
    void ClearMeterReading(int n);
    void btnResetMaxClick(int n);
    void SelectMeterClick(int n);
    void ScaleClick(int n);

    // --- Setup file
    void Savesetup1Click();
    void Loadsetup1Click();
    void WriteMonitorSetupFile(const QString &FileName);
    // Applies what the last file read left (signals and meter types).
    void ApplySetupFile();
    bool SelectDemoSignal(QComboBox *Selector, int Index);

    // The channel of meter n as the loop set it up.
    const TSignalChannel &Channel(int n) const { return m_controller.state().MonitorChannels[size_t(n - 1)]; }

public slots:
    void FormShow();
    void StartBClick();
    void STOPBClick();
    void ExitButtonClick();
    void HELPClick();
    void ScanNetwClick();
    void SHOWNWClick();
    void Timer1Timer();
    void DemoModeClick();
    void DemoTimerTimer();

signals:
    // A report command was chosen ("Preview", "Print", "PDF", ..., "Mail").
    void reportRequested(const QString &command);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    QMenuBar *menuBar();
    void buildMenu();
    QWidget *buildTopBar();
    QWidget *buildMeterPage();
    QWidget *buildMeter(int n);
    QWidget *buildExportPage();
    QWidget *buildStatusBar();
    void FormClose();
    void FillSignalSelectors();
    void FillNodeSelectors(bool selectDeviceAddressAtOnce);
    bool isMultiDrop() const;
    void requestStop();

    // What the controller's loop shows here.
    int signalSlot(int n) const override { return GetNum(n); }
    quint16 signalNode(int n) const override { return MonitorSignalNode(n); }
    void showUnits(int n, const QString &Units) override;
    void showReading(int n) override { UpdateMeters(n); }
    void setSignalSelectorsEnabled(bool enabled) override;

    MonitorController m_controller;
    std::array<TMeterControls, kMonitorMeters> m_meters{};
    QMenuBar *m_menuBar = nullptr;
    TSetMoni *m_setMoni = nullptr;
    TScale *m_scale = nullptr;
    bool m_loadingSetup = false;
};

}  // namespace kln2
