/*
 * Runs the trend recorder dialog: showing and activating it, filling each channel's node and
 * signal selectors, starting and stopping acquisition, recording, file playback, the offline demo,
 * the periodic timers and the window commands. Channels are numbered 1 to kTrendChannels and
 * reached through Channel(n) or m_channels[n - 1]. The flags in State() and trend() (TrendRunning,
 * TrendRecording, TrendFileShown, TrendOffline, AutoPlaybackActive) decide which controls are
 * enabled. The real work goes to other objects: Acquisition() samples, Recording() writes the
 * recording file, m_controller scans, loads and steps through files and feeds the demo, and OSC1
 * draws. A program show runs FormShow and then FormActivate; later activations run FormActivate
 * again only when coming back from another program window or when a file is waiting to load.
 */
#include "trend/ttrender.h"


#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "commwindows/operatorpanel.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "widgets/prmbinding.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/ureg.h"
#include "foundation/zanshared.h"
#include "widgets/zanuihelper.h"
#include "platform/filedialogservice.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"
#include "trend/trendwindowparts.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/userinformation2.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace kln2 {

using namespace trendwindow;

// --- queries -------------------------------------------------------------------------------------

bool TTrender::isMultiDrop() const { return hasDriveLink() && driveLink().IsMultiDrop(); }

// Out-of-range channels are never selected. Entry 0 of a signal combo counts as no signal, so only
// a later entry is a selection.
bool TTrender::SignalIsSelected(int n) const {
    if (n < 1 || n > kTrendChannels)
        return false;
    return m_channels[size_t(n - 1)].Signal->currentIndex() > 0;
}

// Out-of-range channels give -1; otherwise the value kept with the chosen combo entry, with -1
// passed as the fallback.
int TTrender::SignalSlot(int n) const {
    if (n < 1 || n > kTrendChannels)
        return -1;
    return CxComboSelectedValue(m_channels[size_t(n - 1)].Signal, -1);
}

// Single-drop links read every channel from the program's own device address. Multi-drop links
// parse the node from the channel's selector text, so n must already be in range here.
quint16 TTrender::SignalNode(int n) const {
    if (!isMultiDrop())
        return quint16(State().DeviceAddress);
    return NodeOfSelectorText(m_channels[size_t(n - 1)].Node->currentText());
}

// A shown file supplies its own units. Live, a checked CB means the user's text in UNIT replaces
// the units of the selected signal.
QString TTrender::SignalUnitsText(int n) const {
    if (trend().TrendFileShown)
        return trend().PlaybackUnits[size_t(n - 1)];
    const TTrendChannelControls &c = m_channels[size_t(n - 1)];
    return c.CB->isChecked() ? c.UNIT->text() : SignalUnits(SignalSlot(n), false);
}

// --- showing -------------------------------------------------------------------------------------

void TTrender::showEvent(QShowEvent *event) {
    // Only program-made shows rebuild the window; spontaneous ones from the window system, such as
    // restoring from minimised, leave it as it was.
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
        FormActivate();
    }
}

void TTrender::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        // Coming back from another window of the program is an activation; coming back from
        // a message box, a file or colour dialog or the loading window is not (they belong to
        // the command that opened them, which is still at work).
        QWidget *other = QApplication::activeWindow();
        // A null active window, which is focus going to another application, clears the flag, so
        // that return does not reactivate.
        m_activateOnReturn = other && other != this && other != m_loadWindow && !qobject_cast<QMessageBox *>(other) &&
                             !qobject_cast<QFileDialog *>(other) && !qobject_cast<QColorDialog *>(other);
        return;
    }
    // A queued file (m_strFileToLoad) forces FormActivate even without the flag, because
    // FormActivate is where it gets loaded.
    if (isVisible() && (m_activateOnReturn || !m_strFileToLoad.isEmpty())) {
        m_activateOnReturn = false;
        FormActivate();
    }
}

void TTrender::mouseMoveEvent(QMouseEvent *event) {
    // Drops the hand cursor that FormShow set, at the first mouse move.
    unsetCursor();
    QDialog::mouseMoveEvent(event);
}

// Always resets the elapsed-time base, shows the first page and starts the clock timers. The full
// reset (demo off, settings read, chart cleared, channel labels reset) happens only when no
// acquisition is running, so reopening during a run keeps its data.
void TTrender::FormShow() {
    ProgramState &s = State();
    TrendState &t = trend();
    // The hand pointer greets the user until the mouse moves over the window or the recorder reads.
    setCursor(Qt::PointingHandCursor);
    m_elapsedStart = TrendNow();
    m_settingsLoaded = false;
    MainPageControl->setCurrentIndex(0);
    Timer1->start();
    Elapsedtime->start();
    DigitalOperator1->setEnabled(false);
    if (!s.TrendRunning) {
        t.TrendDemoActive = false;
        DemoTimer->stop();
        t.TrendFileShown = false;
        ReadSettings();
        m_settingsLoaded = true;
        POSREADOUT->setValue(t.TrendFileRecordCount);
        setWindowTitle(kCaption);
        OSC1->Osc1_ClearData();
        SaveRecord1->setEnabled(!t.TrendOffline);
        Copy1->setEnabled(!t.TrendOffline);
        if (t.TrendOffline) {
            PLAYBACKBAR->setEnabled(true);
            AutoPlaybackActive = false;
        }
        // A temporary recording file left on disk counts as recorded data, even though nothing was
        // recorded in this session.
        t.RecordingFilePresent = QFileInfo::exists(TrendTempFile());
        if (t.RecordingFilePresent)
            t.TrendDataRecorded = true;
        for (int n = 1; n <= kTrendChannels; ++n) {
            Channel(n).SCALE->setText(QStringLiteral("-"));
            Channel(n).C->setText(QStringLiteral("%1:").arg(n));
        }
        Timedisplay->setText(QStringLiteral("-"));
    }
    // Whether or not a run is active, the view is rebuilt: node selectors, y axis, time base, and
    // a window from now to now plus TrendTimeSpan, in the same day units as TrendNow.
    FillNodeSelectors();
    OSC1->UpdateYAxis(true);
    TIMEBASEChange();
    const double now = TrendNow();
    OSC1->SetTimeRange(now, now + t.TrendTimeSpan);
}

void TTrender::FillNodeSelectors() {
    ProgramState &s = State();
    const auto fillNoNetwork = [this](bool enabled) {
        for (int n = 1; n <= kTrendChannels; ++n) {
            QComboBox *node = Channel(n).Node;
            // Blocked so that clearing and refilling does not fire the selection handlers part-way
            // through.
            const QSignalBlocker block(node);
            node->clear();
            node->addItem(kNoNetwork);
            node->setCurrentIndex(0);
            node->setEnabled(enabled);
        }
    };
    const auto fillNodes = [this, &s] {
        for (int n = 1; n <= kTrendChannels; ++n) {
            QComboBox *node = Channel(n).Node;
            const QSignalBlocker block(node);
            node->clear();
            node->setEnabled(true);
            int pick = -1;
            // Lists only addresses 1..kMaxNetworkNodes that have a non-zero NODE_ID. The program's
            // own address is preselected; if it is not listed, pick stays -1 and the combo shows
            // no selection.
            for (int address = 1; address <= kMaxNetworkNodes; ++address) {
                if (!s.NetworkNodes[size_t(address)].NODE_ID)
                    continue;
                node->addItem(NodeSelectorText(address));
                if (address == s.DeviceAddress)
                    pick = node->count() - 1;
            }
            node->setCurrentIndex(pick);
        }
    };
    // Without multi-drop there is nothing to scan: the scan and show buttons are off and the
    // disabled "No Network" entry is shown.
    if (!isMultiDrop()) {
        ScanNetw->setEnabled(false);
        ShowNW->setEnabled(false);
        fillNoNetwork(false);
        return;
    }
    ScanNetw->setEnabled(true);
    ShowNW->setEnabled(true);
    // An unscanned network prompts only while online. ScanNetwork is a callback that may be unset,
    // so it is checked before the call.
    if (!s.NetworkScanned && s.CommOnline &&
        ask(PromptKind::Confirmation, QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
            pbYes | pbNo) == pbYes && ScanNetwork)
        ScanNetwork();
    // If the network is still unscanned after the prompt, each channel gets an enabled "No
    // Network" entry.
    if (s.NetworkScanned)
        fillNodes();
    else
        fillNoNetwork(true);
}

// Remembers each channel's index, refills all combos with signals blocked, and then restores the
// index if keepSelection holds and it is still in range, else 0. For example, a previous index 7
// with only 5 entries falls back to 0, and -1 becomes 0 through qMax. SignalChange then runs for
// each channel, because the blocked signals fired no handler. Returns the available count from
// FillSignalCombos, and the combos stay disabled when it is zero or the recorder is offline.
int TTrender::FillSignalSelectors(bool keepSelection) {
    QList<QComboBox *> combos;
    std::array<int, kTrendChannels> previous{};
    for (int n = 1; n <= kTrendChannels; ++n) {
        combos << Channel(n).Signal;
        previous[size_t(n - 1)] = Channel(n).Signal->currentIndex();
    }
    for (QComboBox *c : combos)
        c->blockSignals(true);
    const int available = FillSignalCombos(combos, kTrendChannels - 1, true);
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = Channel(n).Signal;
        c->setCurrentIndex(keepSelection && previous[size_t(n - 1)] < c->count() ? qMax(0, previous[size_t(n - 1)]) : 0);
        c->blockSignals(false);
        c->setEnabled(available > 0 && !trend().TrendOffline);
        SignalChange(n);
    }
    return available;
}

void TTrender::FormActivate() {
    ProgramState &s = State();
    TrendState &t = trend();
    // Nothing is rebuilt during a run, so the channel setup cannot change under the acquisition.
    if (s.TrendRunning)
        return;
    DigitalOperator1->setEnabled(false);
    Trigger1->setEnabled(!t.TrendOffline);
    SampleBox->setEnabled(!t.TrendOffline);
    // The custom rate is usable only when entry 5 of the sample box is chosen and the recorder is
    // online.
    CustRate->setEnabled(!t.TrendOffline && SampleBox->currentIndex() == 5);
    // The same flash as last time keeps the user's selections. A different one clears labels and
    // checks and refills without keeping them, since the old indices name other signals.
    if (m_flashIndex == s.SelectedFlashIndex) {
        FillSignalSelectors(true);
    } else {
        m_flashIndex = s.SelectedFlashIndex;
        for (int n = 1; n <= kTrendChannels; ++n) {
            Channel(n).SCALE->setText(QStringLiteral("-"));
            Channel(n).C->setText(QStringLiteral("-"));
            Channel(n).CC->setChecked(false);
        }
        // A firmware without trend signals leaves nothing to print or clear.
        if (FillSignalSelectors(false) == 0) {
            Print1->setEnabled(false);
            CLEAR1->setEnabled(false);
            if (t.TrendRecording)
                Recording().Turn_record_off();
            RecordingButtons();
            return;
        }
    }
    CLEAR1->setEnabled(!t.TrendOffline);
    Print1->setEnabled(true);
    // The file is closed whenever recording is switched off.
    if (t.TrendRecording)
        Recording().Turn_record_off();
    RecordingButtons();
    // The queued name is cleared before loading, so an activation during the load, which
    // changeEvent would pass on while the name is set, cannot start it again.
    if (!m_strFileToLoad.isEmpty()) {
        const QString file = m_strFileToLoad;
        m_strFileToLoad.clear();
        LoadPlaybackFile(file, false);
    }
}

// Selecting a signal enables and checks the channel's label and check box and colours the combo.
// It also records the text and slot in trend state and sets up the chart channel.
void TTrender::SignalChange(int n) {
    TTrendChannelControls &c = Channel(n);
    const bool selected = SignalIsSelected(n);
    c.C->setEnabled(selected);
    c.CC->setEnabled(selected);
    c.CC->setChecked(selected);
    c.Signal->setStyleSheet(selected ? QStringLiteral("QComboBox{background:#ffff80;}")
                                     : QStringLiteral("QComboBox{background:rgb(217,235,251);}"));
    trend().SignalTexts[size_t(n - 1)] = c.Signal->currentText();
    // Both branches read SignalSlot(n); the slot is -1 only when the combo is empty. An unselected
    // channel with entries stores the value of its entry 0.
    trend().SignalSlots[size_t(n - 1)] = selected ? SignalSlot(n) : (c.Signal->count() > 0 ? SignalSlot(n) : -1);
    OSC1->SetupChannel(n, selected, c.Signal->currentText());
}

// --- acquisition ---------------------------------------------------------------------------------

TrendAcquisitionSetup TTrender::currentSetup() const {
    // Takes a snapshot of the window's settings for Acquisition().Run, so later edits do not reach
    // a run that has started.
    TrendAcquisitionSetup setup;
    setup.MultiDrop = isMultiDrop();
    for (int n = 1; n <= kTrendChannels; ++n) {
        setup.Slots[size_t(n - 1)] = SignalSlot(n);
        setup.Nodes[size_t(n - 1)] = SignalNode(n);
    }
    // No trigger selection (index -1) is sent as channel 0.
    setup.TriggerChannel = quint16(std::max(0, Triggerchannel->currentIndex()));
    // Edge entry 1 gives edge 1; any other entry, or none, gives 0.
    setup.TriggerEdge = Edge->currentIndex() == 1 ? 1 : 0;
    setup.TriggerLevel = StrToFixedDef(TRIGGERLEV->text(), 0, 0);
    setup.SingleShot = Singleshot->isChecked();
    setup.LongTerm = chkLongTerm->isChecked();
    // Start wins over StartStop if both were checked; neither checked gives Window::None.
    setup.LongTermWindow = optLongTermStatStop_Stat->isChecked()       ? TrendAcquisitionSetup::Window::Start
                           : optLongTermStatStop_StatStop->isChecked() ? TrendAcquisitionSetup::Window::StartStop
                                                                       : TrendAcquisitionSetup::Window::None;
    setup.LongTermStart = DateDays(cdeLongTermStat);
    setup.LongTermStop = DateDays(cdeLongTermStop);
    return setup;
}

void TTrender::StartBClick() {
    // A second start during a run is ignored. A running demo is stopped first, so the live run
    // starts with the demo timer off.
    if (State().TrendRunning)
        return;
    MainPageControl->setCurrentIndex(0);
    if (DemoTimer->isActive())
        StopBClick();
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).SCALE->setText(QStringLiteral("-"));
        Channel(n).C->setText(QStringLiteral("%1: ").arg(n));
    }
    m_elapsedStart = TrendNow();
    Acquisition().Run(currentSetup());
}

// A demo stop only halts DemoTimer and gives the playback controls back; the acquisition is not
// touched.
void TTrender::StopBClick() {
    ProgramState &s = State();
    if (DemoTimer->isActive()) {
        DemoTimer->stop();
        s.TrendRunning = false;
        setPlaybackControls(true);
        return;
    }
    // A stop is requested when the flag is set or the bus loop is still held for the trend. The
    // flag is cleared at once, without waiting for the acquisition to end.
    if (s.TrendRunning || busOwner().isLoopActive(BusUser::Trend))
        Acquisition().RequestStop();
    s.TrendRunning = false;
}

void TTrender::ResetTriggerSelector() {
    // Blocked so that resetting the index does not fire the trigger handler.
    const QSignalBlocker block(Triggerchannel);
    Triggerchannel->setCurrentIndex(0);
}

// Locks the window for a live run. The only exceptions are Recording_Off1 while a recording is
// open, so it can be stopped mid-run, and the digital operator, which is usable only while locked.
void TTrender::LockControls() {
    const bool off = false;
    for (QWidget *w : std::initializer_list<QWidget *>{SampleBox, CustRate, CLEAR1, PlayBack1, Trigger1, Speedbar, RealVal,
                                                       Print1, Recording1, Recording_Off1, SaveRecord1, chkLongTerm,
                                                       btnLongTermFile, cboLongTermFreq, DemoMode})
        w->setEnabled(off);
    Copy1->setEnabled(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(false);
    setPlaybackControls(false);
    if (trend().TrendRecording)
        Recording_Off1->setEnabled(true);
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
    DigitalOperator1->setEnabled(true);
}

// Undoes LockControls after a run. RecordingButtons comes after the general enables so that its
// recording-based states are the ones that stay.
void TTrender::UnlockControls() {
    const bool offline = trend().TrendOffline;
    SampleBox->setEnabled(!offline);
    CustRate->setEnabled(!offline && SampleBox->currentIndex() == 5);
    CLEAR1->setEnabled(!offline);
    PlayBack1->setEnabled(true);
    Trigger1->setEnabled(!offline);
    RealVal->setEnabled(true);
    Print1->setEnabled(true);
    DemoMode->setEnabled(true);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(!offline);
    setPlaybackControls(true);
    RecordingButtons();
    DigitalOperator1->setEnabled(false);
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
}

// A chart channel is drawn only when its signal is selected and its CC box is checked.
void TTrender::SetupChannels() {
    for (int n = 1; n <= kTrendChannels; ++n) {
        const bool selected = SignalIsSelected(n);
        Channel(n).CC->setEnabled(selected);
        Channel(n).C->setEnabled(selected);
        OSC1->SetupChannel(n, selected && Channel(n).CC->isChecked(), Channel(n).Signal->currentText());
    }
    OSC1->SetMode(TrendChart::Mode::Plot);
}

void TTrender::SweepDone() {
    // The readout follows the record count only while a recording file is open.
    if (trend().TrendRecording)
        POSREADOUT->setValue(trend().TrendFileRecordCount);
}

void TTrender::RunEnded() { UnlockControls(); }

// Recording on locks the signal selectors and the long-term controls and enables only the off
// button. Saving needs recording off, no run and an online recorder.
void TTrender::RecordingButtons() {
    const TrendState &t = trend();
    const bool running = State().TrendRunning;
    const bool on = t.TrendRecording;
    Recording1->setEnabled(!on && !t.TrendOffline);
    Recording_Off1->setEnabled(on);
    for (QWidget *w : std::initializer_list<QWidget *>{chkLongTerm, btnLongTermFile, cboLongTermFreq})
        w->setEnabled(!on && !t.TrendOffline);
    SaveRecord1->setEnabled(!on && !running && !t.TrendOffline);
    Copy1->setEnabled(!on);
    // While a file is played back the readout shows its records, not the recording's.
    if (on)
        POSREADOUT->setValue(t.TrendFileRecordCount);
    if (!on) {
        RECORDLED->setLit(false);
        for (int n = 1; n <= kTrendChannels; ++n)
            Channel(n).Signal->setEnabled(!running && !t.TrendOffline && Channel(n).Signal->count() > 0);
        PlayBack1->setEnabled(!running);
    } else {
        for (int n = 1; n <= kTrendChannels; ++n)
            Channel(n).Signal->setEnabled(false);
    }
}

// FrequencyIndex is the item data of the chosen entry, not its index; with no entry the invalid
// QVariant gives 0. AnySignal becomes true as soon as one channel is selected.
TrendRecordingControl::Settings TTrender::recordingSettings() const {
    TrendRecordingControl::Settings s;
    s.LongTerm = chkLongTerm->isChecked();
    s.FrequencyIndex = cboLongTermFreq->currentData().toInt();
    s.BaseName = lblLongTermFile_Valu->text();
    for (int n = 1; n <= kTrendChannels; ++n)
        s.AnySignal = s.AnySignal || SignalIsSelected(n);
    return s;
}

void TTrender::RecordingClick() {
    // A load in progress owns the window (its loading window is modal): nothing else acts.
    if (m_loadWindow->isVisible())
        return;
    for (int n = 1; n <= kTrendChannels; ++n) {
        // Stored before Recording() reads them, so the file header carries the current slots.
        trend().SignalSlots[size_t(n - 1)] = SignalSlot(n);
        // The file's units section is written from the units edits, which otherwise follow the
        // signals only as the legend is next drawn: a recording started right after a signal was
        // chosen would carry no units.
        TTrendChannelControls &c = Channel(n);
        // Only live channels with a selected signal and no user units (CB unchecked) get their
        // units refreshed.
        if (!trend().TrendFileShown && SignalIsSelected(n) && !c.CB->isChecked())
            SetTextIfChanged(c.UNIT, SignalUnits(SignalSlot(n), false));
    }
    // RecordingButtons follows each recording command, so the buttons show the state it left.
    Recording().RecordingClick(recordingSettings());
    RecordingButtons();
}

void TTrender::Turn_record_off() {
    Recording().Turn_record_off();
    RecordingButtons();
}

void TTrender::SaveRecordClick() {
    Recording().SaveRecordClick();
    RecordingButtons();
}

// --- playback ------------------------------------------------------------------------------------

void TTrender::PlaybackClick() {
    // AskTrendFileSource answer 1 plays the temporary recording file and 2 asks for a file. Any
    // other answer, such as a cancel, does nothing.
    switch (AskTrendFileSource(this)) {
    case 1:
        if (QFileInfo::exists(TrendTempFile()))
            LoadPlaybackFile(TrendTempFile(), true);
        else
            showInformation(QStringLiteral("Data file does not exist."));
        break;
    case 2: {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Open;
        request.title = QStringLiteral("Open QS Trend Recorder Files");
        request.filters = {kTrendFilter};
        request.fileName = QStringLiteral("*.KLN2O");
        // chooseFile gives an empty optional when the user cancels, and then nothing is loaded.
        if (const auto chosen = chooseFile(request))
            LoadPlaybackFile(*chosen, true);
        break;
    }
    default:
        break;
    }
}

bool TTrender::ActivateTrendFlash() {
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).C->setText(QStringLiteral("%1:").arg(n));
        Channel(n).SCALE->setText(QStringLiteral("-"));
    }
    bool switched = false;
    // The controller calls the lambda before it replaces the drive's firmware with the file's. A
    // false return, from a refused project save, stops the switch. m_flashIndex is updated first
    // so that a later FormActivate sees the same flash and keeps the selections.
    const bool ok = m_controller.activateFileFirmware(
        [this](int Flash) {
            // The project of the old drive is about to be replaced: its save question first.
            if (SaveProjectFirst && !SaveProjectFirst())
                return false;
            m_flashIndex = Flash;
            return true;
        },
        &switched);
    // A switch means new signal lists, so the combos are refilled without keeping the old indices.
    if (switched)
        FillSignalSelectors(false);
    return ok;
}

void TTrender::ShowLoadedTrend(const QString &FileName) {
    TrendState &t = trend();
    CLEAR1->setEnabled(false);
    OSC1->SetMode(TrendChart::Mode::Plot);
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = Channel(n).Signal;
        const QSignalBlocker block(c);
        // Each channel chooses the slot stored in the file, or entry 0 if this firmware lacks it.
        // SignalChange is called directly because the combo's signals are blocked.
        if (!CxComboSelectValue(c, t.PlaybackSignalSlots[size_t(n - 1)]))
            c->setCurrentIndex(0);
        SignalChange(n);
    }
    Disable_control();
    {
        const QSignalBlocker block(PLAYBACKBAR);
        // The range starts at 1; a file with 0 records still gets the range 1..1.
        PLAYBACKBAR->setRange(1, std::max(1, t.PlaybackRecordCount));
        PLAYBACKBAR->setValue(1);
    }
    POSREADOUT->setValue(t.PlaybackRecordCount);
    m_controller.loadFile(FileName, OSC1);
    Enable_control();
    // The y axis is kept as false asks, and the view is set to the file's start bounds.
    OSC1->UpdateYAxis(false);
    OSC1->SetTimeRange(t.TrendStartXMin, t.TrendStartXMax);
}

bool TTrender::LoadPlaybackFile(const QString &FileName, bool ShowProgress) {
    TrendState &t = trend();
    // A running demo is stopped and FormShow is rerun so the window is reset before the file
    // replaces it.
    if (t.TrendDemoActive) {
        DemoTimer->stop();
        t.TrendDemoActive = false;
        FormShow();
    }
    // HOME comes first: with automatic playback active it only stops it, and otherwise it rewinds.
    // stopAutoPlayback then covers the rewind case.
    HOME();
    stopAutoPlayback();
    for (QWidget *w : std::initializer_list<QWidget *>{CustRate, PlayBack1, Print1, SampleBox, SaveRecord1, Speedbar,
                                                       Trigger1, RealVal})
        w->setEnabled(false);
    Copy1->setEnabled(false);
    setPlaybackControls(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).SCALE->setText(QStringLiteral("-"));
    if (t.TrendRecording)
        Recording().Turn_record_off();
    if (ShowProgress) {
        // The loading window is attached to trend state so that Show/HideLoadProgress and the
        // controller can reach it; it is detached again at the end.
        trend().LoadProgress = m_loadWindow;
        kln2::ShowLoadProgress(trend());
    }
    bool result = false;
    const bool scanned = m_controller.scanFile(FileName);
    // Scaling is refreshed from trend state whether or not the scan found data.
    ShowScalingFromState();
    if (!scanned) {
        kln2::HideLoadProgress(trend());
        showInformation(QStringLiteral("File contains no data."));
    } else {
        setWindowTitle(kCaption + QStringLiteral(" : ") + QFileInfo(FileName).fileName() + QStringLiteral(" : ") +
                       QFileInfo(FileName).lastModified().toString(QStringLiteral("MM/dd/yyyy")));
        // The progress window is hidden while ActivateTrendFlash runs, which may ask the project
        // save question, and is shown again only for the load itself.
        kln2::HideLoadProgress(trend());
        if (ActivateTrendFlash()) {
            if (ShowProgress)
                kln2::ShowLoadProgress(trend());
            t.TrendFileShown = true;
            ShowLoadedTrend(FileName);
            result = true;
        }
    }
    // Whatever the outcome, the progress window is hidden and detached and the controls return.
    // The result is true only if the scan found data and the firmware switch was accepted.
    kln2::HideLoadProgress(trend());
    trend().LoadProgress = nullptr;
    Copy1->setEnabled(true);
    PlayBack1->setEnabled(true);
    Print1->setEnabled(true);
    RealVal->setEnabled(true);
    setPlaybackControls(true);
    if (!t.TrendOffline) {
        CustRate->setEnabled(SampleBox->currentIndex() == 5);
        SampleBox->setEnabled(true);
        Trigger1->setEnabled(true);
    }
    RecordingButtons();
    MainPageControl->setCurrentIndex(0);
    return result;
}

void TTrender::Enable_control() {
    PlayBack1->setEnabled(true);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(!trend().TrendOffline);
    Trigger1->setEnabled(!trend().TrendOffline);
}

void TTrender::Disable_control() {
    PlayBack1->setEnabled(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Signal->setEnabled(false);
}

void TTrender::setPlaybackControls(bool enabled) {
    for (QWidget *w : std::initializer_list<QWidget *>{HOMEStartPoint1, FASTREVERSE1, REVNORMAL1, FWDNORMAL1,
                                                       FASTFORWARD1, AUTOMATIC1, PLAYBACKBAR, NormalMode, CursorMode,
                                                       ScrollMode, ZoomMode, bibMeasMode})
        w->setEnabled(enabled);
}

void TTrender::scrollBy(double Days) {
    // Moves both ends by the same number of days, so the view width stays the same.
    OSC1->SetTimeRange(OSC1->XMin() + Days, OSC1->XMax() + Days);
}

void TTrender::playbackStep(TrendController::Step Kind) {
    // The controller gives no range when the step is not possible, and the view then stays where
    // it is.
    if (const auto range = m_controller.step(Kind, OSC1->XMin(), OSC1->XMax()))
        OSC1->SetTimeRange(range->XMin, range->XMax);
}

bool TTrender::fileEndVisible() const { return m_controller.fileEndVisible(OSC1->XMax()); }

// Gives back what AUTOMATIC took: channel labels by selection, the playback controls and the 250
// ms clock rate. The speed bar is disabled again.
void TTrender::stopAutoPlayback() {
    if (!AutoPlaybackActive)
        return;
    AutoPlaybackActive = false;
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).C->setEnabled(SignalIsSelected(n));
        Channel(n).CC->setEnabled(SignalIsSelected(n));
    }
    Speedbar->setEnabled(false);
    setPlaybackControls(true);
    Timer1->setInterval(250);
}

void TTrender::HOME() {
    // Automatic playback always stops here, shown file or not.
    if (AutoPlaybackActive) {
        stopAutoPlayback();
        return;
    }
    // While automatic playback runs, a HOME press does not move the view; only the next one
    // rewinds.
    playbackStep(TrendController::Step::Home);
}

void TTrender::FASTREVERSE() { playbackStep(TrendController::Step::FastReverse); }

void TTrender::REVNORMAL() { playbackStep(TrendController::Step::Reverse); }

void TTrender::FASTFORWARD() { playbackStep(TrendController::Step::FastForward); }

void TTrender::FWDNORMAL() { playbackStep(TrendController::Step::Forward); }

// Acts as a toggle. Starting locks the channel labels and all playback controls except
// HOMEStartPoint1, which is the way to stop.
void TTrender::AUTOMATIC() {
    if (AutoPlaybackActive) {
        stopAutoPlayback();
        return;
    }
    // Nothing to play without a file shown.
    if (!trend().TrendFileShown)
        return;
    AutoPlaybackActive = true;
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).C->setEnabled(false);
        Channel(n).CC->setEnabled(false);
    }
    // Higher speed values shorten the tick: 525 - 25 * 4 gives 425 ms for value 4, and value 20
    // gives 25 ms.
    Timer1->setInterval(525 - 25 * Speedbar->value());
    Speedbar->setEnabled(true);
    setPlaybackControls(false);
    HOMEStartPoint1->setEnabled(true);
}

void TTrender::PLAYBACKBARChange(int Position) {
    // The controller maps the bar position to a time range. With no range the bar is moved back to
    // its minimum with signals blocked, so this handler does not run again.
    const auto range = m_controller.barRange(Position);
    if (!range) {
        const QSignalBlocker block(PLAYBACKBAR);
        PLAYBACKBAR->setValue(0);
        return;
    }
    POSREADOUT->setValue(Position);
    OSC1->SetTimeRange(range->XMin, range->XMax);
}

// --- timers --------------------------------------------------------------------------------------

void TTrender::Timer1Timer() {
    const TrendState &t = trend();
    const QDateTime now = DaysToDateTime(TrendNow());
    Timedisplay->setText(now.toString(AMPM->isChecked() ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("hh:mm:ss")));
    Datedisplay->setText(now.toString(QStringLiteral("MM/dd/yyyy")));
    // The tooltip is set only when the hint changes, so it is not rebuilt on every tick.
    if (OSC1->toolTip() != ChartHint())
        OSC1->setToolTip(ChartHint());
    if (AutoPlaybackActive) {
        // The interval is read again on every tick so that speed bar moves take effect while
        // playing.
        Timer1->setInterval(525 - 25 * Speedbar->value());
        bool any = false;
        for (int n = 1; n <= kTrendChannels; ++n)
            any = any || (SignalIsSelected(n) && Channel(n).CC->isChecked());
        if (!any) {
            // The timer pauses while the modal warning is open, so ticks in its event loop cannot
            // show it again. After the warning, playback stops.
            Timer1->stop();
            showWarning(QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
            Timer1->start();
            stopAutoPlayback();
        } else if (!fileEndVisible()) {
            scrollBy(TrendController::kNormalStep);
        } else {
            HOME();
        }
    } else {
        Timer1->setInterval(250);
    }
    // Lamps.
    ++m_blink;
    if (t.TriggerArmed)
        TRGLED->setLit(m_blink % 2 == 0);
    else
        TRGLED->setLit(false);
    RECORDLED->setLit(t.TrendRecording && m_blink % 2 == 0);
}

void TTrender::Timer2Timer() {
    const ProgramState &s = State();
    // The first matching case wins: demo, failing reads, active, idle online, then idle offline.
    StatusPanel1->setText(s.CommOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    if (DemoTimer->isActive())
        StatusPanel2->setText(QStringLiteral(" STATUS: DEMO RUNNING"));
    else if (s.TrendRunning && s.CommOnline && trend().TrendReadsFailing)
        StatusPanel2->setText(QStringLiteral(" STATUS: READS FAILING (nothing is recorded)"));
    else if (s.TrendRunning && s.CommOnline)
        StatusPanel2->setText(QStringLiteral(" STATUS: ACTIVE"));
    else if (s.CommOnline)
        StatusPanel2->setText(QStringLiteral(" STATUS: OFF (Click start button to activate trend-recorder real-time)"));
    else
        StatusPanel2->setText(QStringLiteral(" STATUS: OFF"));
}

// --- demo ----------------------------------------------------------------------------------------

void TTrender::DemoModeClick() {
    ProgramState &s = State();
    TrendState &t = trend();
    // Offline with a file shown, the file view is dropped before the demo decides anything.
    if (!s.CommOnline && t.TrendFileShown) {
        stopAutoPlayback();
        t.TrendFileShown = false;
        StopBClick();
    }
    if (s.CommOnline) {
        showInformation(QStringLiteral("Demo mode can only be used offline."));
        return;
    }
    // A second click while the demo runs stops it.
    if (DemoTimer->isActive()) {
        StopBClick();
        return;
    }
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = Channel(n).Signal;
        // Channels 1 to 4 take DependencySlots[1..4] when that is a signal slot the combo holds;
        // all other channels are left at entry 0.
        const int slot = n <= 4 ? s.DependencySlots[size_t(n)] : -1;
        if (!(n <= 4 && IsSignalSlot(slot) && CxComboSelectValue(c, slot)))
            c->setCurrentIndex(0);
    }
    DemoTimer->start();
    // CB is unchecked so the demo shows each signal's own units, not user text.
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).CB->setChecked(false);
    OSC1->Osc1_ClearData();
    OSC1->SetMode(TrendChart::Mode::Plot);
    const double now = TrendNow();
    OSC1->SetTimeRange(now, now + t.TrendTimeSpan);
    std::array<int, kTrendChannels> signalSlots{};
    for (int n = 1; n <= kTrendChannels; ++n)
        signalSlots[size_t(n - 1)] = SignalSlot(n);
    m_controller.startDemo(now, selectedSignals(), signalSlots);
    for (int n = 1; n <= kTrendChannels; ++n) {
        Channel(n).CC->setChecked(SignalIsSelected(n));
        OSC1->SetupChannel(n, SignalIsSelected(n), Channel(n).Signal->currentText());
    }
    // Playback controls stay off during the demo; StopBClick gives them back.
    setPlaybackControls(false);
    MainPageControl->setCurrentIndex(0);
}

void TTrender::DemoTimerTimer() {
    m_controller.demoSweep(*OSC1, selectedSignals());
    const double now = TrendNow();
    // The view jumps once now passes its right edge, so it ends at now and spans TrendTimeSpan.
    if (now > OSC1->XMax())
        OSC1->SetTimeRange(now - trend().TrendTimeSpan, now);
}

std::array<bool, kTrendChannels> TTrender::selectedSignals() const {
    std::array<bool, kTrendChannels> selected{};
    for (int n = 1; n <= kTrendChannels; ++n)
        selected[size_t(n - 1)] = SignalIsSelected(n);
    return selected;
}

// --- window commands -----------------------------------------------------------------------------

void TTrender::ClearBClick() {
    // Resets the y axis, stops automatic playback and clears both the chart and the controller's
    // stored samples.
    OSC1->UpdateYAxis(true);
    stopAutoPlayback();
    OSC1->Osc1_ClearData();
    m_controller.clearSamples();
}

// Copies an image of the chart at its current size.
void TTrender::CopytoClipboard1Click() { QApplication::clipboard()->setImage(OSC1->Picture(OSC1->size())); }

void TTrender::ScanNetwClick() {
    // The clock timer pauses during the scan, and the node selectors stay disabled until
    // FillNodeSelectors sets them from the result.
    Timer1->stop();
    for (int n = 1; n <= kTrendChannels; ++n)
        Channel(n).Node->setEnabled(false);
    if (ScanNetwork)
        ScanNetwork();
    FillNodeSelectors();
    Timer1->start();
}

void TTrender::CloseBClick() {
    // Stops automatic playback, the run and the recording file before closing. close() then runs
    // closeEvent, which repeats the stops and writes the settings.
    HOME();
    State().TrendRunning = false;
    Timer1->setInterval(250);
    Acquisition().RequestStop();
    m_controller.closeRecording();
    close();
}

void TTrender::closeEvent(QCloseEvent *event) {
    m_controller.closeRecording();
    StopBClick();
    // An open measurement page (index 1) is cancelled before the chart is put back in Plot mode.
    if (LowerPages->currentIndex() == 1)
        bibMeasMode_CnclClick();
    Acquisition().RequestStop();
    State().TrendRunning = false;
    OSC1->SetMode(TrendChart::Mode::Plot);
    Timer1->stop();
    DemoTimer->stop();
    Elapsedtime->stop();
    if (OperatorPanel)
        OperatorPanel->HideKeypad();
    // Settings are written after everything has stopped. The event is passed on unchanged, so the
    // close always goes ahead.
    WriteSettings();
    QDialog::closeEvent(event);
}

QString TTrender::ChartHint() const {
    // A live run shows no hint; a running demo still shows the mode hint.
    if (State().TrendRunning && !DemoTimer->isActive())
        return QString();
    switch (OSC1->mode()) {
    case TrendChart::Mode::Zoom:
        return QStringLiteral("ZOOM MODE: Hold right mouse button down to draw zoom box");
    case TrendChart::Mode::Cursor:
        return QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor");
    case TrendChart::Mode::Scroll:
        return QStringLiteral("Hold left mouse button down to scroll");
    default:
        return QStringLiteral("DRAW MODE: Click here to activate the measurement cursor");
    }
}

void TTrender::DigitalOperator1Click() {
    if (OperatorPanel)
        OperatorPanel->DigitalOperator1Click(State().TrendRunning, trend().TrendPanelTrigger);
}

// The level is parsed, kept in trend state and written back in FixedToStr's format, so the edit
// always shows the stored value.
void TTrender::TRIGGERLEVExit() {
    const FixedPoint level = StrToFixedDef(TRIGGERLEV->text(), 0, 0);
    trend().TriggerLevel = level;
    TRIGGERLEV->setText(FixedToStr(2, 0, level));
}

bool TTrender::eventFilter(QObject *watched, QEvent *event) {
    if (watched == TRIGGERLEV) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Enter commits the level and is consumed, so the dialog never sees it.
                TRIGGERLEVExit();
                return true;
            }
            // Typed characters: digits, "-" and the decimal separator; keys that only move or
            // delete pass.
            const QString text = key->text();
            // A printable single character outside digits, "-" and the locale's decimal separator
            // is swallowed when KeyFilter rejects it. Backspace and keys without text pass.
            if (key->key() != Qt::Key_Backspace && text.size() == 1 && text.at(0).isPrint()) {
                QChar typed = text.at(0);
                const ZanCharSet allowed =
                    makeCharSet(QStringLiteral("0123456789-") + State().NumberFormat.DecimalSeparator);
                if (!KeyFilter(typed, allowed))
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the edit also commits, so a level is never left typed but unstored.
            TRIGGERLEVExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTrender::keyPressEvent(QKeyEvent *event) {
    // Esc is not a way out of a running recorder: Close is.
    if (event->key() == Qt::Key_Escape) {
        // Esc goes through CloseBClick, so the run and the recording stop as with the Close button
        // instead of the dialog's plain reject.
        CloseBClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kln2
