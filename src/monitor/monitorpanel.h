#pragma once

#include "monitor/monitorcontroller.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPointF>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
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
class PaintPace;
class Program;
class SevenSegmentNumber;
class SlidingScale;
class SmoothGauge;
class StripChart;
class SettingsSection;
class SignalScalingDialog;
class MeterSelectionDialog;

// The controls of one meter: the five displays (one visible at a time), the value display,
// the selectors and buttons below them, and the hidden units caption.
struct MeterControls {
    QGroupBox *frame = nullptr;  // "Meter n"
    QStackedWidget *displays = nullptr;
    SmoothGauge *gauge = nullptr;
    QPushButton *resetMaxButton = nullptr;
    SlidingScale *slidingScale = nullptr;
    QWidget *digitalPanel = nullptr;
    SevenSegmentNumber *digitalDisplay = nullptr;
    LedBar *digitalBar = nullptr;
    StripChart *chart = nullptr;
    LinearGauge *linearGauge = nullptr;
    QLabel *valueLabel = nullptr;          // the value with its units
    QLabel *unitsLabel = nullptr; // LN1Label1.., hidden
    QComboBox *signalSelector = nullptr;
    QComboBox *node = nullptr;
    QPushButton *setScale = nullptr;
    QPushButton *meterTypeButton = nullptr;
};

// What a meter's value display shows: the value with its decimals, and its units text (which
// begins with a blank).
struct MeterValueShown {
    double value = 0;
    int decimals = 0;
    QString units;
};

// The monitor panel: up to four live signals of one starter, or of up to four starters of a
// multi-drop network, on four meters of five kinds. "Monitor On" runs the polling loop of its
// controller inside its click handler through the bus owner; each pass pumps events, so Stop,
// Close, the dialogs and the setup-file buttons act in its middle through the loop's stop flag.
// The loop's readings are kept as they come and drawn at the pace the window is painted, all
// that came since the last repaint at once (the charts get every point, the maximum needles and
// pointers every peak). The window is created once and keeps its selections (held by its
// controller) from one showing to the next.
class MonitorPanel : public QDialog, private MonitorView {
    Q_OBJECT
public:
    explicit MonitorPanel(Program &program, QWidget *parent = nullptr);
    ~MonitorPanel() override;

    // The main window's network scan (the Network menu and the question after showing on an
    // unscanned network). Nothing happens without one.
    std::function<void()> scanNetwork;
    // Shows the network tree for viewing. Nothing happens without one.
    std::function<void()> showNetworkTree;

    // --- Components that the report, the setup file and tests read by their names
    QTabWidget *monitorSelection = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *helpButton = nullptr;
    QPushButton *openFile = nullptr;
    QPushButton *saveFile = nullptr;
    QPushButton *demoButton = nullptr;
    QPushButton *preview = nullptr;
    QPushButton *print = nullptr;
    QLabel *linkPanel = nullptr;
    QLabel *activityPanel = nullptr;
    QAction *startAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *previewAction = nullptr;
    QAction *printAction = nullptr;
    QAction *demoMode = nullptr;
    QAction *exitAction = nullptr;
    QMenu *controlMenu = nullptr;
    QAction *scanNetworkAction = nullptr;
    QAction *networkTreeAction = nullptr;
    QAction *helpAction = nullptr;
    QTimer *statusLineTimer = nullptr;
    QTimer *demoTimer = nullptr;
    // Export page.
    QMap<QString, QPushButton *> exportButtons;  // "PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"
    QPushButton *createMailButton = nullptr;
    QLabel *mailStatusLabel = nullptr;
    QLineEdit *emailFormAddr = nullptr;
    QLineEdit *emailSubject = nullptr;
    QLineEdit *emailBody = nullptr;

    // Meter n (1..4).
    MeterControls &meter(int n) { return m_meters[size_t(qBound(1, n, kMonitorMeters) - 1)]; }
    QComboBox *signalSelector(int n) { return meter(n).signalSelector; }
    QComboBox *node(int n) { return meter(n).node; }

    // The settings store of the panel ("SOFTWARE\QUENDERSTALL\KLN2\MON\SETTINGS").
    SettingsSection &settings() { return m_controller.settings(); }
    // The panel's working state, its setup-file reads and its polling loop.
    MonitorController &controller() { return m_controller; }
    const MonitorController &controller() const { return m_controller; }
    MeterSelectionDialog &meterSelectionDialog() { return *m_meterSelectionDialog; }
    SignalScalingDialog &signalScalingDialog() { return *m_signalScalingDialog; }

    // --- Queries
    int getNum(int signalIndex) const;
    bool signalIsSelected(int signalIndex) const;
    quint16 monitorSignalNode(int n) const;
    bool isMultiDropLink() const { return isMultiDrop(); }

    // --- Meters
    // Draws the current reading on meter n after letting pending events run (the demo's drawing).
    void updateMeters(int n);
    // What meter n's value display shows.
    const MeterValueShown &valueShown(int n) const { return m_valueShown[size_t(qBound(1, n, kMonitorMeters) - 1)]; }
    // A reading of the loop for meter n: kept until the panel is next repainted.
    void showReading(int n, const MeterReading &reading) override;
    // Draws the readings the loop handed on since the last repaint; the repaint does it by itself.
    void drawWaitingReadings();
    // Also what the controller's loop calls.
    void resetAllGauges() override;
    void resetChartTimeAxes() override;
    void monitorSetup(int n);  // Monitor1Setup..Monitor4Setup
    void applyMeterType(int n);
    void applyMeterColors(int n);
    // Reads the stored meter settings of all four meters and shows their displays.
    void readMeterSettingsAndApply();
    void onSignalChanged(int n);
    // Meter n without a signal ("NOT USED"): no value, no units anywhere on it.
    void clearMeterReading(int n);
    void resetMeterMaxHold(int n);
    void openMeterSelection(int n);
    void openSignalScaling(int n);

    // --- Setup file
    // Unavailable while a setup file loads: the file is held by the load until it ends.
    void saveSetup();
    void loadSetup();
    void writeMonitorSetupFile(const QString &fileName);
    // Applies what the last file read left (signals and meter types).
    void applySetupFile();
    bool selectDemoSignal(QComboBox *selector, int index);

    // The channel of meter n as the loop set it up.
    const SignalChannel &channel(int n) const { return m_controller.state().monitorChannels[size_t(n - 1)]; }

public slots:
    void prepareToShow();
    void start();
    void stop();
    void stopAndClose();
    void showHelp();
    void startNetworkScan();
    void openNetworkTree();
    void updateStatusLine();
    void toggleDemo();
    void onDemoTimer();

signals:
    // A report command was chosen ("Preview", "Print", "PDF", ..., "Mail").
    void reportRequested(const QString &command);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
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
    void cleanUpOnClose();
    // The displays fill their own background with what the page and the meter's frame beneath
    // them show, as the style draws those.
    void matchDisplayBackgrounds();
    void fillSignalSelectors();
    void fillNodeSelectors(bool selectDeviceAddressAtOnce);
    bool isMultiDrop() const;
    void requestStop();

    // What the controller's loop shows here.
    int signalSlot(int n) const override { return getNum(n); }
    quint16 signalNode(int n) const override { return monitorSignalNode(n); }
    void showUnits(int n, const QString &units) override;
    void setSignalSelectorsEnabled(bool enabled) override;

    // Draws a reading on meter n; Lowest, Highest and Points are what the readings since the
    // last drawing bring for the maximum needle, the pointers and the chart.
    void drawMeter(int n, CurrentReading &r, double lowest, double highest, const QList<QPointF> &points);
    // The value display of meter n shows Value with Decimals and Units (with its leading blank).
    void showValue(int n, double value, int decimals, const QString &units);
    // The units caption of meter n and the dial text of its gauge.
    void setUnitsCaption(int n, const QString &units);
    // Milliseconds since the epoch, from a monotonic clock set against the calendar whenever the
    // charts' time axes are reset.
    qint64 chartTimeMs() const { return m_calendarOffsetMs + m_monotonic.elapsed(); }

    // What the loop handed on for a meter since it was last drawn.
    struct WaitingReading {
        bool waiting = false;
        MeterReading latest;
        double lowest = 0;
        double highest = 0;
        QList<QPointF> points;  // milliseconds since the epoch, value
    };
    struct WaitingUnits {
        bool waiting = false;
        QString units;
    };

    Program &m_program;
    MonitorController m_controller;
    std::array<MeterControls, kMonitorMeters> m_meters{};
    QMenuBar *m_menuBar = nullptr;
    MeterSelectionDialog *m_meterSelectionDialog = nullptr;
    SignalScalingDialog *m_signalScalingDialog = nullptr;
    PaintPace *m_paintPace = nullptr;
    std::array<WaitingReading, kMonitorMeters> m_waitingReadings{};
    std::array<WaitingUnits, kMonitorMeters> m_waitingUnits{};
    std::array<QString, kMonitorMeters> m_unitsCaptions{};
    std::array<MeterValueShown, kMonitorMeters> m_valueShown{};
    QList<QWidget *> m_opaqueDisplays;
    QElapsedTimer m_monotonic;
    qint64 m_calendarOffsetMs = 0;
    bool m_loadingSetup = false;
};

}  // namespace kln2
