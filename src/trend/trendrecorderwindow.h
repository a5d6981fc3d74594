#pragma once

// The trend recorder window: six signals of one starter or of several starters of a network
// on the strip chart, the acquisition loop behind "Trender On", recording to trend files,
// playback of recordings and files, the settings kept between runs, and the trend report.
// The work is done by the plain TrendController the window owns (with the working state, the
// sample ring, the acquisition loop and the recording); the window holds the controls and
// passes their state on. Its pages are built in trendwindowlayout.cpp; its settings, chart
// options, measure mode and report are in trendwindowoptions.cpp.

#include "foundation/fixedpoint.h"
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
class Program;
class SevenSegmentNumber;
class TrendLoadingWindow;
class SettingsSection;
class TrendChart;

namespace report {
class Report;
}

// The controls of one channel on the "Signals" page.
struct TrendChannelControls {
    QToolButton *colorButton = nullptr;
    QCheckBox *enabledBox = nullptr;       // S<n>CC, on/off
    QComboBox *signal = nullptr;   // Signal<n>
    QComboBox *node = nullptr;     // Node<n>
    QLabel *valueLabel = nullptr;           // S<n>C, value
    QComboBox *widthBox = nullptr;        // W<n>, width
    QLabel *scaleLabel = nullptr;       // SIG<n>scaleLabel
    // The custom-scaling controls of the hidden panel "Scaling": CB<n> (custom scaling active)
    // and SIG<n>unitEdit give the legend's units and the trend file's units section; the limits
    // are only kept and stored.
    QCheckBox *customScaleBox = nullptr;
    QLineEdit *unitEdit = nullptr;
    QLineEdit *scaleMin = nullptr;
    QLineEdit *scaleMax = nullptr;
};

class TrendRecorderWindow : public QDialog, private TrendLoopHost {
    Q_OBJECT
public:
    // The recorder works with Program's link, bus owner, state and files.
    explicit TrendRecorderWindow(Program &program, QWidget *parent = nullptr);
    ~TrendRecorderWindow() override;

    // --- What the program around the window provides (nothing happens without them)
    std::function<void()> scanNetwork;
    std::function<void()> showNetworkTree;
    std::function<void()> showReportInfo;
    std::function<void(const QString &)> showHelp;
    // The project's save question before the program switches to a file's drive; false cancels.
    std::function<bool()> saveProjectFirst;

    // --- Controls that tests and the report read by their names
    QTabWidget *mainPageControl = nullptr;
    QPushButton *startButton = nullptr, *stopButton = nullptr, *playbackButton = nullptr, *saveRecordingButton = nullptr,
                *recordOnButton = nullptr, *recordOffButton = nullptr, *demoMode = nullptr, *helpButton = nullptr,
                *preview = nullptr, *printButton = nullptr, *clearButton = nullptr, *closeButton = nullptr;
    LedIndicator *triggerLed = nullptr, *recordingLed = nullptr;
    SevenSegmentNumber *positionReadout = nullptr;
    TrendChart *chart = nullptr;
    QPushButton *rewindButton = nullptr, *fastReverseButton = nullptr, *reverseButton = nullptr, *forwardButton = nullptr,
                *fastForwardButton = nullptr, *autoPlaybackButton = nullptr;
    QPushButton *normalMode = nullptr, *cursorMode = nullptr, *scrollMode = nullptr, *zoomMode = nullptr,
                *measureModeButton = nullptr;
    QScrollBar *playbackBar = nullptr;
    QStackedWidget *lowerPages = nullptr;  // "Signals", "Measure Mode"
    QComboBox *timeBase = nullptr;
    QDial *timeBaseKnob = nullptr;
    QLabel *timebaseLabel = nullptr, *minTimeLabel = nullptr;
    // Measure mode.
    QPushButton *firstCursorButton = nullptr, *secondCursorButton = nullptr, *calculateButton = nullptr,
                *leaveMeasureButton = nullptr;
    QLineEdit *firstCursorEdit = nullptr, *secondCursorEdit = nullptr, *timePeriodEdit = nullptr;
    std::array<QRadioButton *, 4> measureKind{};  // mean, minimum, maximum, peak to peak
    std::array<QLineEdit *, kTrendChannels> signalResultEdits{};
    std::array<QLabel *, kTrendChannels> signalResultLabels{};
    // Setup tab.
    QWidget *triggerPanel = nullptr;
    QComboBox *triggerchannel = nullptr, *edge = nullptr;
    QLineEdit *triggerLevelEdit = nullptr;
    QCheckBox *singleshot = nullptr;
    QCheckBox *autoScaleCheckBox = nullptr, *maxScaleAdjust = nullptr, *minScaleAdjust = nullptr, *realVal = nullptr,
              *showLegendBox = nullptr, *amPmBox = nullptr;
    QComboBox *yAxisRangingBox = nullptr, *gridSelect = nullptr, *timeSelect = nullptr, *sampleBox = nullptr;
    QPushButton *custRate = nullptr;
    QPushButton *backToChartButton = nullptr;  // "Trender": back to the chart
    QSlider *speedbar = nullptr;
    QCheckBox *chkLongTerm = nullptr;
    QPushButton *longTermFileButton = nullptr;
    QLabel *longTermFileLabel = nullptr;
    QComboBox *longTermFrequencyBox = nullptr;
    QRadioButton *longTermUnscheduledRadio = nullptr, *longTermStartRadio = nullptr,
                 *longTermStartStopRadio = nullptr;
    QDateTimeEdit *longTermStartEdit = nullptr, *longTermStopEdit = nullptr;
    // The hidden custom-scaling panel.
    QWidget *scaling = nullptr;
    // Export tab.
    QPushButton *csvButton = nullptr, *createMailButton = nullptr;
    std::array<QPushButton *, 8> exportButtons{};  // PDF, XLS, RTF, HTM, JPG, GIF, BMP, TIFF
    QLabel *mailStatusLabel = nullptr;
    // Status bar.
    QLabel *linkPanel = nullptr, *activityPanel = nullptr, *timedisplay = nullptr, *datedisplay = nullptr,
           *timelabel = nullptr;
    QTimer *tickTimer = nullptr, *statusLineTimer = nullptr, *demoTimer = nullptr, *elapsedtime = nullptr;
    QAction *copyAction = nullptr, *scanNetworkAction = nullptr, *networkTreeAction = nullptr,
            *informationAction = nullptr;
    // "Print preview", "Print...", "Demo Mode", "Export": available when their buttons are.
    QAction *previewAction = nullptr, *printAction = nullptr, *demoAction = nullptr, *exportAction = nullptr;
    QMenu *controlMenu = nullptr;  // "&Control", hidden
    QAction *keypadAction = nullptr;

    TrendChannelControls &channel(int n) { return m_channels[size_t(qBound(1, n, kTrendChannels) - 1)]; }
    SettingsSection &settings() { return *m_settings; }
    TrendRecordingControl &recording() { return m_controller.recording(); }
    TrendAcquisition &acquisition() { return m_controller.acquisition(); }
    // The recorder's working state, sample ring and commands.
    TrendController &controller() { return m_controller; }

    // A trend file to load at the next activation (the main window's Open commands).
    QString m_strFileToLoad;
    bool autoPlaybackActive = false;

    // --- Queries
    bool signalIsSelected(int n) const;
    int signalSlot(int n) const;
    quint16 signalNode(int n) const;

    // --- Handlers (the program's names)
    void prepareToShow();
    void onActivated();
    void start();
    void stop();
    void recordOn();
    void turnRecordOff();
    void saveRecording();
    void openPlayback();
    bool loadPlaybackFile(const QString &fileName, bool showProgress);
    void rewind();
    void fastReverse();
    void stepReverse();
    void fastForward();
    void stepForward();
    void toggleAutoPlayback();
    void onPlaybackBarMoved(int position);
    void clearTrend();
    void stopAndClose();
    void toggleDemo();
    void onDemoTimer();
    void onTickTimer();
    void updateStatusLine();
    void onTimeBaseChanged();
    void chooseCustomRate();
    void onSampleRateChanged();
    void updateYAxisFromOptions();
    void enterMeasureMode();
    void selectMeasureCursor(bool first);
    void updateMeasureCursors();
    void calculateMeasurement();
    void leaveMeasureMode();
    void showCursorValues();
    void chooseSignalColor(int n);
    void copyChartToClipboard();
    void startNetworkScan();
    void showKeypad();
    // The chart's hint for its tool-bar mode; none while the recorder runs.
    QString chartHint() const;
    void applyTriggerLevel();
    void onLongTermUnscheduled();
    void onLongTermScheduled();
    void onLongTermStartChanged();
    void onLongTermStopChanged();
    // A long-term date edit without a date (it shows "Disabled"); its day number is then -1.
    static bool isDateEmpty(const QDateTimeEdit *edit);
    static void clearDate(QDateTimeEdit *edit);
    static double dateDays(const QDateTimeEdit *edit);

    // --- Report
    void buildReport(report::Report &report);
    void previewTrendReport();
    void printTrendReport();
    // "PDF", "XLS", ...: the report exported to a file chosen in the save dialog.
    void exportAs(int format);
    void exportCsv();
    void createMail();

    // Writes the settings now (the window writes them when it closes).
    void writeSettings();
    void readSettings();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // TrendLoopHost
    void stopPlayback() override { rewind(); }
    void resetTriggerSelector() override;
    void lockControls() override;
    void unlockControls() override;
    void setupChannels() override;
    void sweepDone() override;
    void passCaptured() override {
        if (cursor().shape() != Qt::ArrowCursor)
            unsetCursor();
    }
    void runEnded() override;
    void turnRecordOff(TrendState &, TextFileState &) override { turnRecordOff(); }

    QWidget *buildTopBar();
    QWidget *buildTrenderPage();
    QWidget *buildSignalsPage();
    QWidget *buildMeasurePage();
    QWidget *buildSetupPage();
    QWidget *buildExportPage();
    QWidget *buildStatusBar();
    void buildMenu();
    QWidget *buildScalingPanel(QWidget *parent);
    void showScalingFromState();
    void fillNodeSelectors();
    // Returns how many signals the selected firmware offers.
    int fillSignalSelectors(bool keepSelection);
    void signalChange(int n);
    void showChannelLegend(int n, FixedPoint yMax, FixedPoint vl, int mode);
    void enableControl();
    void disableControl();
    void recordingButtons();
    // While a recording runs, the commands that would hold the loop in a window of their own
    // (report preview, exports, mail, "Trend Information", the network's windows) are
    // unavailable; the colour squares open theirs beside the running loop.
    void recordingHoldsDialogs();
    // Channel n takes Color (both banks, the square, the stored setting).
    void applySignalColor(int n, const QColor &color);
    bool activateTrendFlash();
    void showLoadedTrend(const QString &fileName);
    void scrollBy(double days);
    void playbackStep(TrendController::Step kind);
    bool fileEndVisible() const;
    void setPlaybackControls(bool enabled);
    void stopAutoPlayback();
    TrendAcquisitionSetup currentSetup() const;
    TrendRecordingControl::Settings recordingSettings() const;
    QString signalUnitsText(int n) const;
    report::ExportCommands exportCommands();
    bool isMultiDrop() const;
    TrendState &trend() { return m_controller.trendState(); }
    const TrendState &trend() const { return m_controller.trendState(); }
    std::array<bool, kTrendChannels> selectedSignals() const;

    std::array<TrendChannelControls, kTrendChannels> m_channels{};
    QMenuBar *m_menuBar = nullptr;
    SettingsSection *m_settings = nullptr;
    TrendLoadingWindow *m_loadWindow = nullptr;
    Program &m_program;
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
    QTimer *m_readoutTimer = nullptr;  // the record count's next showing
};

}  // namespace kln2
