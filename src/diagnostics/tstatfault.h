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
class SevenSegmentCharacter;

// The status and fault diagnosis window: a live picture of one starter (running state, LED
// flags, display characters, relays, thirteen measured values, the active fault and the last
// three records of its fault history). "Diagnostics On" polls the starter in a loop that runs
// inside the click handler and pumps events between its requests; the demo shows made-up
// values without a starter. The main window creates it for one modal showing.
//
// The poll itself is plain code (statuspoll.h), the texts and indicator states come from
// statusdisplay.h; this window copies them onto its controls.
class TStatFault : public QDialog {
    Q_OBJECT
public:
    explicit TStatFault(QWidget *parent = nullptr);
    ~TStatFault() override;

    // The main window's network scan, run by the window's own scan command and by the question
    // after showing on an unscanned network. Nothing happens without one.
    std::function<void()> ScanNetwork;

    // --- Components the report, the test tool and tests read (by their names)
    QTabWidget *PageControl = nullptr;
    QPushButton *StartB1 = nullptr;
    QPushButton *StopB1 = nullptr;
    QPushButton *Preview = nullptr;
    QPushButton *Print = nullptr;
    QPushButton *DemoButton = nullptr;
    QPushButton *HelpButton = nullptr;
    QPushButton *CloseButton = nullptr;
    QComboBox *Node1 = nullptr;
    QLabel *StatusPanel1 = nullptr;
    QLabel *StatusPanel2 = nullptr;
    LedBar *Gauge1 = nullptr;
    QAction *StartB = nullptr;
    QAction *StopB = nullptr;
    QAction *Printpreview1 = nullptr;
    QAction *Print1 = nullptr;
    QAction *DemoMode = nullptr;
    QAction *Exit1 = nullptr;
    QMenu *ControlMenu = nullptr;
    QAction *DigitalOperator1 = nullptr;
    QAction *ScanNetw = nullptr;
    QAction *ShowNW = nullptr;
    QAction *GetHelp1 = nullptr;
    QTimer *DemoTimer = nullptr;
    QTimer *Timer1 = nullptr;

    // Fault labels.
    QLabel *FAULT_ID = nullptr;
    QLabel *FLTDES = nullptr;
    QLabel *FLTCODE = nullptr;
    LedIndicator *ERRLED = nullptr;
    std::array<QLabel *, 4> FLTCODEn{};  // FLT1CODE.. (index 1..3)
    std::array<QLabel *, 4> FLTn{};
    std::array<QLabel *, 4> FLTn_DATE{};
    std::array<QLabel *, 4> FLTn_TIME{};

    // Export page.
    QPushButton *CreateMail = nullptr;
    QLabel *MAILSTAT = nullptr;
    QLineEdit *MailTo = nullptr;
    QLineEdit *MailSubject = nullptr;
    QPlainTextEdit *MailMessage = nullptr;
    QMap<QString, QPushButton *> ExportButtons;  // "PDF", "XLS", ...

    // An indicator by its component name ("POWERON", "SCA", "R1"): lit or powered.
    bool IndicatorState(const QString &name) const;
    LedIndicator *Led(const QString &name) const;
    SevenSegmentCharacter *Segment(const QString &name) const;
    // A value or units label by its name ("lblPhasACurr_Valu", "lblKiloMegaWatt_Unit").
    QLabel *ValueLabel(const QString &name) const;

    // The shown values came from the demo, and no poll has replaced them since.
    bool ShowsDemoValues() const { return m_showsDemoValues; }
    // What the polls of this window have read so far (the fault words, the node).
    const StatusState &statusState() const { return m_status; }

    // One status poll of the selected node (True only when every read succeeded).
    bool ReadStatus();
    // Refreshes every indicator, value and fault label from the model and the fault words.
    void ShowStatus();
    void ShowFaultRecord(QLabel *DateLabel, QLabel *TimeLabel, QLabel *CodeLabel, int First, QLabel *TextLabel);
    void Setbar(quint16 Bar1);
    void AddEventToLog(const QString &S);

public slots:
    void FormShow();
    void StartStatClick();
    void STOPBClick();
    void CloseBClick();
    void DemoModeClick();
    void DemoTimerTimer();
    void Timer1Timer();
    void Node1Change();
    void ScanNetwClick();
    void SHOWNWClick();
    void DigitalOperator1Click();
    void HELPClick();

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
    void FormClose();
    void buildMenu();
    QWidget *buildTopBar();
    QWidget *buildStatusPage();
    QWidget *buildHistoryPage();
    QWidget *buildExportPage();
    QWidget *buildStatusBar();
    void setStartControls(bool startEnabled);
    // Fills Node1 from the scanned nodes; the item of DeviceAddress becomes StatusNodeIndex.
    void FillNodeList();
    void SelectStatusNode();
    bool isMultiDrop() const;
    bool stopRequested() const;
    void requestStop();

    QMap<QString, LedIndicator *> m_leds;
    QMap<QString, SevenSegmentCharacter *> m_segments;
    QMap<QString, QLabel *> m_values;
    QMenuBar *m_menuBar = nullptr;
    StatusState m_status;
    bool m_showsDemoValues = false;
};

}  // namespace kln2
