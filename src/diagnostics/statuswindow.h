#pragma once

#include "diagnostics/statusdisplay.h"
#include "diagnostics/statuspoll.h"

#include <QDialog>
#include <QMap>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kln2 {

class LedBar;
class LedIndicator;
class Program;
class SevenSegmentCharacter;

// The status and fault diagnosis window: a live picture of one starter (running state, LED
// flags, display characters, relays, thirteen measured values, the active fault and the last
// three records of its fault history). "Diagnostics On" polls the starter in a loop that runs
// inside the click handler and pumps events between its requests; the demo shows made-up
// values without a starter. The main window creates it for one modal showing.
//
// The poll itself is plain code (statuspoll.h), the texts and indicator states come from
// statusdisplay.h; this window copies them onto its controls.
class StatusWindow : public QDialog {
    Q_OBJECT
public:
    // Fewest milliseconds between two repaints of the window.
    static constexpr int kPaintIntervalMs = 40;

    explicit StatusWindow(Program &program, QWidget *parent = nullptr);
    ~StatusWindow() override;

    // The program whose starter the window watches; its report reads the same.
    Program &program() const { return m_program; }

    // The main window's network scan, run by the window's own scan command and by the question
    // after showing on an unscanned network. Nothing happens without one.
    std::function<void()> scanNetwork;

    // --- Components the report, the test tool and tests read (by their names)
    QTabWidget *pageControl = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *preview = nullptr;
    QPushButton *print = nullptr;
    QPushButton *demoButton = nullptr;
    QPushButton *helpButton = nullptr;
    QPushButton *closeButton = nullptr;
    QComboBox *nodeBox = nullptr;
    QLabel *linkPanel = nullptr;
    QLabel *activityPanel = nullptr;
    LedBar *pollBar = nullptr;
    QAction *startAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *previewAction = nullptr;
    QAction *printAction = nullptr;
    QAction *demoMode = nullptr;
    QAction *exitAction = nullptr;
    QMenu *controlMenu = nullptr;
    QAction *keypadAction = nullptr;
    QAction *scanNetworkAction = nullptr;
    QAction *networkTreeAction = nullptr;
    QAction *helpAction = nullptr;
    QTimer *demoTimer = nullptr;
    QTimer *statusLineTimer = nullptr;

    // Fault labels.
    QLabel *faultIdLabel = nullptr;
    QLabel *faultTextLabel = nullptr;
    QLabel *faultCodeLabel = nullptr;
    LedIndicator *faultLed = nullptr;
    std::array<QLabel *, 4> historyCodeLabels{};  // FLT1CODE.. (index 1..3)
    std::array<QLabel *, 4> historyTextLabels{};
    std::array<QLabel *, 4> historyDateLabels{};
    std::array<QLabel *, 4> historyTimeLabels{};

    // Export page.
    QPushButton *createMailButton = nullptr;
    QLabel *mailStatusLabel = nullptr;
    QLineEdit *mailTo = nullptr;
    QLineEdit *mailSubject = nullptr;
    QPlainTextEdit *mailMessage = nullptr;
    QMap<QString, QPushButton *> exportButtons;  // "PDF", "XLS", ...

    // An indicator by its component name ("POWERON", "SCA", "R1"): lit or powered.
    bool indicatorState(const QString &name) const;
    LedIndicator *led(const QString &name) const;
    SevenSegmentCharacter *segment(const QString &name) const;
    // A value or units label by its name ("lblPhasACurr_Valu", "lblKiloMegaWatt_Unit").
    QLabel *valueLabel(const QString &name) const;

    // The shown values came from the demo, and no poll has replaced them since.
    bool showsDemoValues() const { return m_showsDemoValues; }
    // What the polls of this window have read so far (the fault words, the node).
    const StatusState &statusState() const { return m_status; }

    // One status poll of the selected node (True only when every read succeeded).
    bool readStatus();
    // Refreshes every indicator, value and fault label from the model and the fault words.
    void showStatus();
    void showFaultRecord(QLabel *dateLabel, QLabel *timeLabel, QLabel *codeLabel, int first, QLabel *textLabel);
    void setbar(quint16 progress);
    void addEventToLog(const QString &s);

public slots:
    void prepareToShow();
    void start();
    void stop();
    void stopAndClose();
    void toggleDemo();
    void onDemoTimer();
    void updateStatusLine();
    void onNodeChanged();
    void startNetworkScan();
    void openNetworkTree();
    void showKeypad();
    void showHelp();

signals:
    // A report command was chosen ("Preview", "Print", "PDF", ..., "Mail").
    void reportRequested(const QString &command);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Every way the dialog ends (Esc, a script, accept) stops the loop and the demo first.
    void done(int result) override;

private:
    QMenuBar *menuBar();
    void cleanUpOnClose();
    void buildMenu();
    QWidget *buildTopBar();
    QWidget *buildStatusPage();
    QWidget *buildHistoryPage();
    QWidget *buildExportPage();
    QWidget *buildStatusBar();
    void setStartControls(bool startEnabled);
    // Fills nodeBox from the scanned nodes; the item of deviceAddress becomes statusNodeIndex.
    void fillNodeList();
    void selectStatusNode();
    bool isMultiDrop() const;
    bool stopRequested() const;
    void requestStop();

    Program &m_program;
    QMap<QString, LedIndicator *> m_leds;
    QMap<QString, SevenSegmentCharacter *> m_segments;
    QMap<QString, QLabel *> m_values;
    QMenuBar *m_menuBar = nullptr;
    StatusState m_status;
    bool m_showsDemoValues = false;
};

}  // namespace kln2
