#pragma once

// The trend recorder window: six signals of one starter or of several starters of a network
// on the strip chart, the acquisition loop behind "Trender On", recording to trend files,
// playback of recordings and files, the settings kept between runs, and the trend report.
// The work is done by the plain TrendController the window owns (with the working state, the
// sample ring, the acquisition loop and the recording); the window holds the controls and
// passes their state on. Its pages are built in trendwindowlayout.cpp; its settings, chart
// options, measure mode and report are in trendwindowoptions.cpp.

#include "report/exportcommands.h"
#include "trend/trendcontroller.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDial;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;
class QAction;

namespace kln2 {

class LedIndicator;
class SevenSegmentNumber;
class TLoadTrendWindow;
class TReg;
class TrendChart;

namespace report {
class Report;
}

// The controls of one channel on the "Signals" page.
struct TTrendChannelControls {
    QToolButton *SIGCOLOR = nullptr;
    QCheckBox *CC = nullptr;       // S<n>CC, on/off
    QComboBox *Signal = nullptr;   // Signal<n>
    QComboBox *Node = nullptr;     // Node<n>
    QLabel *C = nullptr;           // S<n>C, value
    QComboBox *W = nullptr;        // W<n>, width
    QLabel *SCALE = nullptr;       // SIG<n>SCALE
    // The custom-scaling controls of the hidden panel "Scaling": CB<n> (custom scaling active)
    // and SIG<n>UNIT give the legend's units and the trend file's units section; the limits
    // are only kept and stored.
    QCheckBox *CB = nullptr;
    QLineEdit *UNIT = nullptr;
    QLineEdit *ScaleMin = nullptr;
    QLineEdit *ScaleMax = nullptr;
};

class TTrender : public QDialog, private TrendLoopHost {
    Q_OBJECT
public:
    explicit TTrender(QWidget *parent = nullptr);
    ~TTrender() override;

    // --- What the program around the window provides (nothing happens without them)
    std::function<void()> ScanNetwork;
    std::function<void()> ShowNetworkTree;
    std::function<void()> ShowReportInfo;
    std::function<void(const QString &)> ShowHelp;
    // The project's save question before the program switches to a file's drive; false cancels.
    std::function<bool()> SaveProjectFirst;

    // --- Controls that tests and the report read by their names
    QTabWidget *MainPageControl = nullptr;
    QPushButton *START1 = nullptr, *STOP1 = nullptr, *PlayBack1 = nullptr, *SaveRecord1 = nullptr,
                *Recording1 = nullptr, *Recording_Off1 = nullptr, *DemoMode = nullptr, *HelpButton = nullptr,
                *Preview = nullptr, *Print1 = nullptr, *CLEAR1 = nullptr, *CloseButton = nullptr;
    LedIndicator *TRGLED = nullptr, *RECORDLED = nullptr;
    SevenSegmentNumber *POSREADOUT = nullptr;
    TrendChart *OSC1 = nullptr;
    QPushButton *HOMEStartPoint1 = nullptr, *FASTREVERSE1 = nullptr, *REVNORMAL1 = nullptr, *FWDNORMAL1 = nullptr,
                *FASTFORWARD1 = nullptr, *AUTOMATIC1 = nullptr;
    QPushButton *NormalMode = nullptr, *CursorMode = nullptr, *ScrollMode = nullptr, *ZoomMode = nullptr,
                *bibMeasMode = nullptr;
    QScrollBar *PLAYBACKBAR = nullptr;
    QStackedWidget *LowerPages = nullptr;  // "Signals", "Measure Mode"
    QComboBox *TimeBase = nullptr;
    QDial *PKNOB = nullptr;
    QLabel *Timebase_label = nullptr, *MinTime_Label = nullptr;
    // Measure mode.
    QPushButton *spbMeasMode_Curs1 = nullptr, *spbMeasMode_Curs2 = nullptr, *bibMeasMode_Calc = nullptr,
                *bibMeasMode_Cncl = nullptr;
    QLineEdit *edtMeasMode_Curs1 = nullptr, *edtMeasMode_Curs2 = nullptr, *edtMeasMode_TimePeriod = nullptr;
    std::array<QRadioButton *, 4> MeasureKind{};  // mean, minimum, maximum, peak to peak
    std::array<QLineEdit *, kTrendChannels> edtMeasMode_Sgnl{};
    std::array<QLabel *, kTrendChannels> lblMeasMode_Sgnl{};
    // Setup tab.
    QWidget *Trigger1 = nullptr;
    QComboBox *Triggerchannel = nullptr, *Edge = nullptr;
    QLineEdit *TRIGGERLEV = nullptr;
    QCheckBox *Singleshot = nullptr;
    QCheckBox *AutoScaleCheckBox = nullptr, *MaxScaleAdjust = nullptr, *MinScaleAdjust = nullptr, *RealVal = nullptr,
              *Showlegend1 = nullptr, *AMPM = nullptr;
    QComboBox *YAXISRANGING = nullptr, *GridSelect = nullptr, *TimeSelect = nullptr, *SampleBox = nullptr;
    QPushButton *CustRate = nullptr;
    QPushButton *BitBtn2 = nullptr;  // "Trender": back to the chart
    QSlider *Speedbar = nullptr;
    QCheckBox *chkLongTerm = nullptr;
    QPushButton *btnLongTermFile = nullptr;
    QLabel *lblLongTermFile_Valu = nullptr;
    QComboBox *cboLongTermFreq = nullptr;
    QRadioButton *optLongTermStatStop_Disa = nullptr, *optLongTermStatStop_Stat = nullptr,
                 *optLongTermStatStop_StatStop = nullptr;
    QDateTimeEdit *cdeLongTermStat = nullptr, *cdeLongTermStop = nullptr;
    // The hidden custom-scaling panel.
    QWidget *Scaling = nullptr;
    // Export tab.
    QPushButton *CSV = nullptr, *CreateMail = nullptr;
    std::array<QPushButton *, 8> ExportButtons{};  // PDF, XLS, RTF, HTM, JPG, GIF, BMP, TIFF
    QLabel *MAILSTAT = nullptr;
    // Status bar.
    QLabel *StatusPanel1 = nullptr, *StatusPanel2 = nullptr, *Timedisplay = nullptr, *Datedisplay = nullptr,
           *Timelabel = nullptr;
    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *DemoTimer = nullptr, *Elapsedtime = nullptr;
    QAction *Copy1 = nullptr, *ScanNetw = nullptr, *ShowNW = nullptr;
    QMenu *ControlMenu = nullptr;  // "&Control", hidden
    QAction *DigitalOperator1 = nullptr;

    TTrendChannelControls &Channel(int n) { return m_channels[size_t(qBound(1, n, kTrendChannels) - 1)]; }
    TReg &Regist() { return *m_regist; }
    TrendRecordingControl &Recording() { return m_controller.recording(); }
    TrendAcquisition &Acquisition() { return m_controller.acquisition(); }
    // The recorder's working state, sample ring and commands.
    TrendController &controller() { return m_controller; }

    // A trend file to load at the next activation (the main window's Open commands).
    QString m_strFileToLoad;
    bool AutoPlaybackActive = false;

    // --- Queries
    bool SignalIsSelected(int n) const;
    int SignalSlot(int n) const;
    quint16 SignalNode(int n) const;

    // --- Handlers (the program's names)
    void FormShow();
    void FormActivate();
    void StartBClick();
    void StopBClick();
    void RecordingClick();
    void Turn_record_off();
    void SaveRecordClick();
    void PlaybackClick();
    bool LoadPlaybackFile(const QString &FileName, bool ShowProgress);
    void HOME();
    void FASTREVERSE();
    void REVNORMAL();
    void FASTFORWARD();
    void FWDNORMAL();
    void AUTOMATIC();
    void PLAYBACKBARChange(int Position);
    void ClearBClick();
    void CloseBClick();
    void DemoModeClick();
    void DemoTimerTimer();
    void Timer1Timer();
    void Timer2Timer();
    void TIMEBASEChange();
    void CustRateClick();
    void SampleboxChange();
    void UpdateYAxisFromOptions();
    void EnterMeasureMode();
    void SelectMeasureCursor(bool First);
    void UpdateMeasureCursors();
    void bibMeasMode_CalcClick();
    void bibMeasMode_CnclClick();
    void ShowCursorValues();
    void SigColorxMouseDown(int n);
    void CopytoClipboard1Click();
    void ScanNetwClick();
    void DigitalOperator1Click();
    // The chart's hint for its tool-bar mode; none while the recorder runs.
    QString ChartHint() const;
    void TRIGGERLEVExit();
    void optLongTermStatStop_DisaClick();
    void optLongTermStatStop_StatClick();
    void cdeLongTermStatPropertiesEditValueChanged();
    void cdeLongTermStopPropertiesEditValueChanged();
    // A long-term date edit without a date (it shows "Disabled"); its day number is then -1.
    static bool IsDateEmpty(const QDateTimeEdit *Edit);
    static void ClearDate(QDateTimeEdit *Edit);
    static double DateDays(const QDateTimeEdit *Edit);

    // --- Report
    void BuildReport(report::Report &Report);
    void PreviewClick();
    void Print1Click();
    // "PDF", "XLS", ...: the report exported to a file chosen in the save dialog.
    void ExportClick(int Format);
    void CSVClick();
    void CreateMailClick();

    // Writes the settings now (the window writes them when it closes).
    void WriteSettings();
    void ReadSettings();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // TrendLoopHost
    void StopPlayback() override { HOME(); }
    void ResetTriggerSelector() override;
    void LockControls() override;
    void UnlockControls() override;
    void SetupChannels() override;
    void SweepDone() override;
    void PassCaptured() override {
        if (cursor().shape() != Qt::ArrowCursor)
            unsetCursor();
    }
    void RunEnded() override;
    void TurnRecordOff(TrendState &) override { Turn_record_off(); }

    QWidget *buildTopBar();
    QWidget *buildTrenderPage();
    QWidget *buildSignalsPage();
    QWidget *buildMeasurePage();
    QWidget *buildSetupPage();
    QWidget *buildExportPage();
    QWidget *buildStatusBar();
    void buildMenu();
    QWidget *buildScalingPanel(QWidget *parent);
    void ShowScalingFromState();
    void FillNodeSelectors();
    // Returns how many signals the selected firmware offers.
    int FillSignalSelectors(bool keepSelection);
    void SignalChange(int n);
    void ShowChannelLegend(int n, FixedPoint YMax, FixedPoint Vl, int Mode);
    void Enable_control();
    void Disable_control();
    void RecordingButtons();
    bool ActivateTrendFlash();
    void ShowLoadedTrend(const QString &FileName);
    void scrollBy(double Days);
    void playbackStep(TrendController::Step Kind);
    bool fileEndVisible() const;
    void setPlaybackControls(bool enabled);
    void stopAutoPlayback();
    TrendAcquisitionSetup currentSetup() const;
    TrendRecordingControl::Settings recordingSettings() const;
    QString SignalUnitsText(int n) const;
    report::ExportCommands exportCommands();
    bool isMultiDrop() const;
    TrendState &trend() { return m_controller.trendState(); }
    const TrendState &trend() const { return m_controller.trendState(); }
    std::array<bool, kTrendChannels> selectedSignals() const;

    std::array<TTrendChannelControls, kTrendChannels> m_channels{};
    QMenuBar *m_menuBar = nullptr;
    TReg *m_regist = nullptr;
    TLoadTrendWindow *m_loadWindow = nullptr;
    TrendController m_controller;
    bool m_settingsLoaded = false;
    int m_flashIndex = 9999;
    int m_measureCursor1 = -1;
    int m_measureCursor2 = -1;
    bool m_measureFirst = true;
    int m_savedCursor = -1;
    int m_blink = 0;
    double m_elapsedStart = 0;
    bool m_mailSent = false;
    bool m_activateOnReturn = false;
};

}  // namespace kln2
