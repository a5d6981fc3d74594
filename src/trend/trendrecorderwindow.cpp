/*
 * Drives the trend recorder window: it reads the channel, node and trigger controls, switches
 * controls on and off to match the recorder's state, and passes commands to acquisition(),
 * recording() and m_controller. A program-made show runs prepareToShow and then onActivated, which
 * refills the signal selectors and loads any file waiting in m_strFileToLoad. Start hands a
 * snapshot of the controls (currentSetup) to acquisition().run, while lockControls, unlockControls
 * and recordingButtons keep the buttons in line with it. The shared flags are the program state's
 * trendRunning and the trend state's trendRecording, trendOffline, trendFileShown and
 * trendDemoActive. tickTimer drives the clock, the lamps and automatic playback, and demoTimer
 * drives the demo sweeps.
 */
#include "trend/trendrecorderwindow.h"


#include "drivemodel/programevents.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/driveservices.h"
#include "comm/program.h"
#include "commwindows/keypadwindow.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "foundation/settingsstore.h"
#include "foundation/textroutines.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "report/exportcommands.h"
#include "report/report.h"
#include "trend/trendchart.h"
#include "trend/trenddialogs.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"
#include "trend/trendwindowparts.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "widgets/parameterbinding.h"
#include "widgets/reportinfodialog.h"
#include "widgets/sevensegmentnumber.h"
#include "widgets/uihelper.h"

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

bool TrendRecorderWindow::isMultiDrop() const { return m_program.link().isMultiDrop(); }

// Channel n counts from 1 to kTrendChannels, and any other n is not selected. Entry 0 of a signal
// combo stands for no signal, so only a later entry counts as a selection.
bool TrendRecorderWindow::signalIsSelected(int n) const {
    if (n < 1 || n > kTrendChannels)
        return false;
    return m_channels[size_t(n - 1)].signal->currentIndex() > 0;
}

// Returns the value carried by the combo's chosen entry, with -1 passed to comboSelectedValue as
// the fallback. It also returns -1 when n is out of range.
int TrendRecorderWindow::signalSlot(int n) const {
    if (n < 1 || n > kTrendChannels)
        return -1;
    return comboSelectedValue(m_channels[size_t(n - 1)].signal, -1);
}

// On a single-drop link every channel reads the program's device address. On a multi-drop link the
// node is parsed from the channel's node selector text. Here n must lie in 1..kTrendChannels,
// because it indexes m_channels without a check.
quint16 TrendRecorderWindow::signalNode(int n) const {
    if (!isMultiDrop())
        return quint16(m_program.state().deviceAddress);
    return nodeOfSelectorText(m_channels[size_t(n - 1)].node->currentText());
}

// While a played-back file is shown, its units come from the file (playbackUnits) and not from the
// controls. Otherwise the unit edit is used when custom scaling is ticked, and the signal's own
// units when it is not.
QString TrendRecorderWindow::signalUnitsText(int n) const {
    if (trend().trendFileShown)
        return trend().playbackUnits[size_t(n - 1)];
    const TrendChannelControls &c = m_channels[size_t(n - 1)];
    return c.customScaleBox->isChecked() ? c.unitEdit->text() : signalUnits(signalSlot(n), false);
}

// --- showing -------------------------------------------------------------------------------------

void TrendRecorderWindow::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Only a show made by the program resets the window and activates it.
    if (!event->spontaneous()) {
        prepareToShow();
        onActivated();
    }
}

void TrendRecorderWindow::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // Only activation changes matter here; every other change event just reaches the base class.
    if (event->type() != QEvent::ActivationChange)
        return;
    if (!isActiveWindow()) {
        // Coming back from another window of the program is an activation; coming back from
        // a message box, a file or colour dialog or the loading window is not (they belong to
        // the command that opened them, which is still at work).
        QWidget *other = QApplication::activeWindow();
        m_activateOnReturn = other && other != this && other != m_loadWindow && !qobject_cast<QMessageBox *>(other) &&
                             !qobject_cast<QFileDialog *>(other) && !qobject_cast<QColorDialog *>(other);
        return;
    }
    // On regaining activation, onActivated runs when the window was left for another program
    // window or when a file is waiting to be loaded. The flag is cleared first, so one return
    // triggers one activation.
    if (isVisible() && (m_activateOnReturn || !m_strFileToLoad.isEmpty())) {
        m_activateOnReturn = false;
        onActivated();
    }
}

void TrendRecorderWindow::mouseMoveEvent(QMouseEvent *event) {
    // Removes the hand pointer that prepareToShow set, on every mouse move, and the base handler
    // still runs afterwards.
    unsetCursor();
    QDialog::mouseMoveEvent(event);
}

void TrendRecorderWindow::prepareToShow() {
    ProgramState &s = m_program.state();
    TrendState &t = trend();
    // The hand pointer greets the user until the mouse moves over the window or the recorder reads.
    setCursor(Qt::PointingHandCursor);
    // The elapsed time restarts on every show, and both timers start even while a run is in
    // progress.
    m_elapsedStart = trendNow();
    m_settingsLoaded = false;
    mainPageControl->setCurrentIndex(0);
    tickTimer->start();
    elapsedtime->start();
    keypadAction->setEnabled(false);
    // With no run in progress the window goes back to its idle view: demo off, no file shown,
    // settings read again. During a run these are left alone, so the run's chart and channels stay
    // as they are.
    if (!s.trendRunning) {
        t.trendDemoActive = false;
        demoTimer->stop();
        t.trendFileShown = false;
        readSettings();
        // m_settingsLoaded becomes true only after readSettings has finished, and stays false for
        // a show made during a run.
        m_settingsLoaded = true;
        positionReadout->setValue(t.trendFileRecordCount);
        setWindowTitle(kCaption);
        chart->clearData();
        // Offline there is nothing to save or copy, while the playback bar stays usable for files.
        saveRecordingButton->setEnabled(!t.trendOffline);
        copyAction->setEnabled(!t.trendOffline);
        if (t.trendOffline) {
            playbackBar->setEnabled(true);
            autoPlaybackActive = false;
        }
        // A recording temp file left from before counts as recorded data, even though nothing has
        // been recorded since this show.
        t.recordingFilePresent = trendTempFilePresent(m_program.state());
        if (t.recordingFilePresent)
            t.trendDataRecorded = true;
        for (int n = 1; n <= kTrendChannels; ++n) {
            channel(n).scaleLabel->setText(QStringLiteral("-"));
            channel(n).valueLabel->setText(QStringLiteral("%1:").arg(n));
        }
        timedisplay->setText(QStringLiteral("-"));
    }
    // These steps run on every show: node selectors, Y axis, time base, and a time range that
    // starts now and is trendTimeSpan wide.
    fillNodeSelectors();
    chart->updateYAxis(true);
    onTimeBaseChanged();
    const double now = trendNow();
    chart->setTimeRange(now, now + t.trendTimeSpan);
}

void TrendRecorderWindow::fillNodeSelectors() {
    ProgramState &s = m_program.state();
    const auto fillNoNetwork = [this](bool enabled) {
        for (int n = 1; n <= kTrendChannels; ++n) {
            QComboBox *node = channel(n).node;
            // Clearing and refilling the combo would otherwise fire its change signals once for
            // each item.
            const QSignalBlocker block(node);
            node->clear();
            node->addItem(kNoNetwork);
            node->setCurrentIndex(0);
            node->setEnabled(enabled);
        }
    };
    const auto fillNodes = [this, &s] {
        for (int n = 1; n <= kTrendChannels; ++n) {
            QComboBox *node = channel(n).node;
            const QSignalBlocker block(node);
            node->clear();
            node->setEnabled(true);
            int pick = -1;
            // Node addresses run from 1 to kMaxNetworkNodes, and addresses whose nodeId is 0 are
            // skipped.
            for (int address = 1; address <= kMaxNetworkNodes; ++address) {
                if (!s.networkNodes[size_t(address)].nodeId)
                    continue;
                node->addItem(nodeSelectorText(address));
                if (address == s.deviceAddress)
                    pick = node->count() - 1;
            }
            // When the device address is not among the listed nodes, pick stays -1 and the combo
            // shows no selection.
            node->setCurrentIndex(pick);
        }
    };
    // A single-drop link has no network: both network actions are switched off and each selector
    // shows kNoNetwork and is disabled.
    if (!isMultiDrop()) {
        scanNetworkAction->setEnabled(false);
        networkTreeAction->setEnabled(false);
        fillNoNetwork(false);
        return;
    }
    // This re-evaluates the network actions, which also depend on a recording being in progress.
    recordingHoldsDialogs();
    // The question is asked only when the link is online and the network is unscanned. scanNetwork
    // is a callable that may be unset, in which case nothing is scanned.
    if (!s.networkScanned && s.commOnline &&
        ask(PromptKind::Confirmation, QStringLiteral("Network has not been scanned!, would you like to scan it now?"),
            pbYes | pbNo) == pbYes && scanNetwork)
        scanNetwork();
    // An unscanned network leaves kNoNetwork in the selectors but keeps them enabled.
    if (s.networkScanned)
        fillNodes();
    else
        fillNoNetwork(true);
}

int TrendRecorderWindow::fillSignalSelectors(bool keepSelection) {
    QList<QComboBox *> combos;
    // The chosen indices are remembered before the refill, so that keepSelection can restore them
    // afterwards.
    std::array<int, kTrendChannels> previous{};
    for (int n = 1; n <= kTrendChannels; ++n) {
        combos << channel(n).signal;
        previous[size_t(n - 1)] = channel(n).signal->currentIndex();
    }
    for (QComboBox *c : combos)
        c->blockSignals(true);
    // Change signals stay blocked during the refill, so signalChange is called explicitly below,
    // once per channel.
    const int available = fillSignalCombos(combos, kTrendChannels - 1, true);
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = channel(n).signal;
        // An index is kept only when keepSelection is set and the index still fits the new list.
        // For example, a previous index of 7 with 5 entries now falls back to 0. qMax maps a
        // previous -1, from an empty combo, to 0.
        c->setCurrentIndex(keepSelection && previous[size_t(n - 1)] < c->count() ? qMax(0, previous[size_t(n - 1)]) : 0);
        c->blockSignals(false);
        // The combos stay disabled when the firmware has no trend signals (available is 0) or the
        // recorder is offline.
        c->setEnabled(available > 0 && !trend().trendOffline);
        signalChange(n);
    }
    return available;
}

void TrendRecorderWindow::onActivated() {
    ProgramState &s = m_program.state();
    TrendState &t = trend();
    // During a run the controls are locked and the selections are fixed, so activation changes
    // nothing.
    if (s.trendRunning)
        return;
    keypadAction->setEnabled(false);
    triggerPanel->setEnabled(!t.trendOffline);
    sampleBox->setEnabled(!t.trendOffline);
    // The custom rate edit is enabled only when sampleBox is at entry 5 and the recorder is
    // online.
    custRate->setEnabled(!t.trendOffline && sampleBox->currentIndex() == 5);
    // Same flash as before: the selections are kept. A different flash: its index is remembered,
    // and the labels, enabled boxes and selections are reset, because the old signal lists no
    // longer apply.
    if (m_flashIndex == s.selectedFlashIndex) {
        fillSignalSelectors(true);
    } else {
        m_flashIndex = s.selectedFlashIndex;
        for (int n = 1; n <= kTrendChannels; ++n) {
            channel(n).scaleLabel->setText(QStringLiteral("-"));
            channel(n).valueLabel->setText(QStringLiteral("-"));
            channel(n).enabledBox->setChecked(false);
        }
        // A firmware without trend signals leaves nothing to print or clear.
        if (fillSignalSelectors(false) == 0) {
            printButton->setEnabled(false);
            clearButton->setEnabled(false);
            // Recording stops even on this early return, so no file stays open for signals that no
            // longer exist.
            if (t.trendRecording)
                recording().turnRecordOff();
            recordingButtons();
            return;
        }
    }
    clearButton->setEnabled(!t.trendOffline);
    printButton->setEnabled(true);
    // The file is closed whenever recording is switched off.
    if (t.trendRecording)
        recording().turnRecordOff();
    recordingButtons();
    // The pending name is copied and cleared before loading. Activation changes during the load
    // then find nothing left to load, so changeEvent does not start the same load again.
    if (!m_strFileToLoad.isEmpty()) {
        const QString file = m_strFileToLoad;
        m_strFileToLoad.clear();
        loadPlaybackFile(file, false);
    }
}

void TrendRecorderWindow::signalChange(int n) {
    TrendChannelControls &c = channel(n);
    const bool selected = signalIsSelected(n);
    c.valueLabel->setEnabled(selected);
    c.enabledBox->setEnabled(selected);
    // Choosing a signal also ticks its enabled box, and choosing none unticks it.
    c.enabledBox->setChecked(selected);
    c.signal->setStyleSheet(selected ? QStringLiteral("QComboBox{background:#ffff80;}")
                                     : QStringLiteral("QComboBox{background:rgb(217,235,251);}"));
    trend().signalTexts[size_t(n - 1)] = c.signal->currentText();
    // An unselected channel still stores the slot of the combo's current entry (entry 0) when the
    // combo has entries, and -1 when it is empty.
    trend().signalSlots[size_t(n - 1)] = selected ? signalSlot(n) : (c.signal->count() > 0 ? signalSlot(n) : -1);
    chart->setupChannel(n, selected, c.signal->currentText());
}

// --- acquisition ---------------------------------------------------------------------------------

TrendAcquisitionSetup TrendRecorderWindow::currentSetup() const {
    TrendAcquisitionSetup setup;
    setup.multiDrop = isMultiDrop();
    for (int n = 1; n <= kTrendChannels; ++n) {
        setup.signalSlots[size_t(n - 1)] = signalSlot(n);
        setup.nodes[size_t(n - 1)] = signalNode(n);
    }
    // With no entry chosen, currentIndex is -1, and it is clamped to trigger channel 0.
    setup.triggerChannel = quint16(std::max(0, triggerchannel->currentIndex()));
    // Edge entry 1 maps to 1, and any other entry to 0.
    setup.triggerEdge = edge->currentIndex() == 1 ? 1 : 0;
    // Text that does not parse gives a level of 0.
    setup.triggerLevel = strToFixedDef(triggerLevelEdit->text(), 0, 0);
    setup.singleShot = singleshot->isChecked();
    setup.longTerm = chkLongTerm->isChecked();
    // Start wins when checked, then StartStop; with neither checked the window is None.
    setup.longTermWindow = longTermStartRadio->isChecked()       ? TrendAcquisitionSetup::Window::Start
                           : longTermStartStopRadio->isChecked() ? TrendAcquisitionSetup::Window::StartStop
                                                                       : TrendAcquisitionSetup::Window::None;
    setup.longTermStart = dateDays(longTermStartEdit);
    setup.longTermStop = dateDays(longTermStopEdit);
    return setup;
}

void TrendRecorderWindow::start() {
    // A second start during a run is ignored.
    if (m_program.state().trendRunning)
        return;
    mainPageControl->setCurrentIndex(0);
    // A running demo is ended first, through stop()'s demo path, before acquisition takes over.
    if (demoTimer->isActive())
        stop();
    for (int n = 1; n <= kTrendChannels; ++n) {
        channel(n).scaleLabel->setText(QStringLiteral("-"));
        channel(n).valueLabel->setText(QStringLiteral("%1: ").arg(n));
    }
    m_elapsedStart = trendNow();
    acquisition().run(currentSetup());
}

void TrendRecorderWindow::stop() {
    ProgramState &s = m_program.state();
    // Demo path: only the demo timer and the running flag are touched, and acquisition is never
    // asked to stop.
    if (demoTimer->isActive()) {
        demoTimer->stop();
        s.trendRunning = false;
        setPlaybackControls(true);
        return;
    }
    // A stop is requested when the flag says running or when the bus still has the trend loop
    // active, so a loop that outlives the flag is still stopped.
    if (s.trendRunning || m_program.bus().isLoopActive(BusUser::Trend))
        acquisition().requestStop();
    // The flag is cleared whatever was running.
    s.trendRunning = false;
}

void TrendRecorderWindow::resetTriggerSelector() {
    // The blocker keeps the selector's change handler from running for this reset.
    const QSignalBlocker block(triggerchannel);
    triggerchannel->setCurrentIndex(0);
}

void TrendRecorderWindow::lockControls() {
    // Everything a run must not change is switched off: sampling, triggers, files, exports and the
    // signal combos.
    const bool off = false;
    for (QWidget *w : std::initializer_list<QWidget *>{sampleBox, custRate, clearButton, playbackButton, triggerPanel, speedbar, realVal,
                                                       printButton, recordOnButton, recordOffButton, saveRecordingButton, chkLongTerm,
                                                       longTermFileButton, longTermFrequencyBox, demoMode})
        w->setEnabled(off);
    copyAction->setEnabled(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).signal->setEnabled(false);
    setPlaybackControls(false);
    // While recording, Record Off stays usable, so a recording can be ended without stopping the
    // run.
    if (trend().trendRecording)
        recordOffButton->setEnabled(true);
    if (keypadWindow)
        keypadWindow->hideKeypad();
    // The keypad command is available only during a run; unlockControls switches it off again.
    keypadAction->setEnabled(true);
}

void TrendRecorderWindow::unlockControls() {
    // This mirrors lockControls, except that offline the acquisition controls and signal combos
    // stay off. The recording buttons are left to recordingButtons.
    const bool offline = trend().trendOffline;
    sampleBox->setEnabled(!offline);
    custRate->setEnabled(!offline && sampleBox->currentIndex() == 5);
    clearButton->setEnabled(!offline);
    playbackButton->setEnabled(true);
    triggerPanel->setEnabled(!offline);
    realVal->setEnabled(true);
    printButton->setEnabled(true);
    demoMode->setEnabled(true);
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).signal->setEnabled(!offline);
    setPlaybackControls(true);
    recordingButtons();
    keypadAction->setEnabled(false);
    if (keypadWindow)
        keypadWindow->hideKeypad();
}

void TrendRecorderWindow::setupChannels() {
    for (int n = 1; n <= kTrendChannels; ++n) {
        const bool selected = signalIsSelected(n);
        channel(n).enabledBox->setEnabled(selected);
        channel(n).valueLabel->setEnabled(selected);
        // A channel is drawn only when a signal is chosen and its enabled box is ticked.
        chart->setupChannel(n, selected && channel(n).enabledBox->isChecked(), channel(n).signal->currentText());
    }
    chart->setMode(TrendChart::Mode::Plot);
    // The loop is about to run.
    recordingHoldsDialogs();
}

void TrendRecorderWindow::sweepDone() {
    // The record count is shown at the chart's pace, not at every sweep.
    if (!trend().trendRecording)
        return;
    // The single-shot timer is made on first use and belongs to the window.
    if (!m_readoutTimer) {
        m_readoutTimer = new QTimer(this);
        m_readoutTimer->setSingleShot(true);
        connect(m_readoutTimer, &QTimer::timeout, this, [this] {
            // Recording may have ended before the timeout, so the flag is checked again and the
            // readout is not touched afterwards.
            if (trend().trendRecording)
                positionReadout->setValue(trend().trendFileRecordCount);
        });
    }
    // The timer starts only when none is pending, so any number of sweeps within one
    // kReplotIntervalMs interval give a single readout update.
    if (!m_readoutTimer->isActive())
        m_readoutTimer->start(TrendChart::kReplotIntervalMs);
}

void TrendRecorderWindow::runEnded() { unlockControls(); }

void TrendRecorderWindow::recordingHoldsDialogs() {
    // Dialogs are held only during a real run that records; a demo or a run without recording
    // leaves them free.
    const bool held = m_program.state().trendRunning && !demoTimer->isActive() && trend().trendRecording;
    for (QWidget *w : std::initializer_list<QWidget *>{preview, csvButton, createMailButton})
        w->setEnabled(!held);
    for (QPushButton *b : exportButtons)
        b->setEnabled(!held);
    informationAction->setEnabled(!held);
    // The network actions also need a multi-drop link.
    scanNetworkAction->setEnabled(isMultiDrop() && !held);
    networkTreeAction->setEnabled(isMultiDrop() && !held);
}

void TrendRecorderWindow::recordingButtons() {
    recordingHoldsDialogs();
    const TrendState &t = trend();
    const bool running = m_program.state().trendRunning;
    const bool on = t.trendRecording;
    // Record On and Record Off are never enabled together. Starting a recording and the long-term
    // file controls also need the recorder online.
    recordOnButton->setEnabled(!on && !t.trendOffline);
    recordOffButton->setEnabled(on);
    for (QWidget *w : std::initializer_list<QWidget *>{chkLongTerm, longTermFileButton, longTermFrequencyBox})
        w->setEnabled(!on && !t.trendOffline);
    // Saving the recording needs it to be neither recording nor running.
    saveRecordingButton->setEnabled(!on && !running && !t.trendOffline);
    copyAction->setEnabled(!on);
    // While a file is played back the readout shows its records, not the recording's.
    if (on)
        positionReadout->setValue(t.trendFileRecordCount);
    if (!on) {
        // The lamp is put out at once; otherwise it would stay lit until the next tick.
        recordingLed->setLit(false);
        for (int n = 1; n <= kTrendChannels; ++n)
            channel(n).signal->setEnabled(!running && !t.trendOffline && channel(n).signal->count() > 0);
        playbackButton->setEnabled(!running);
    } else {
        for (int n = 1; n <= kTrendChannels; ++n)
            channel(n).signal->setEnabled(false);
    }
}

TrendRecordingControl::Settings TrendRecorderWindow::recordingSettings() const {
    TrendRecordingControl::Settings s;
    s.longTerm = chkLongTerm->isChecked();
    // The frequency comes from the long-term box's item data and the base name from the file
    // label's text.
    s.frequencyIndex = longTermFrequencyBox->currentData().toInt();
    s.baseName = longTermFileLabel->text();
    for (int n = 1; n <= kTrendChannels; ++n)
        s.anySignal = s.anySignal || signalIsSelected(n);
    return s;
}

void TrendRecorderWindow::recordOn() {
    // A load in progress owns the window (its loading window is modal): nothing else acts.
    if (m_loadWindow->isVisible())
        return;
    for (int n = 1; n <= kTrendChannels; ++n) {
        // The trend state's slots are refreshed from the combos just before recording starts, so
        // the file gets the current signals.
        trend().signalSlots[size_t(n - 1)] = signalSlot(n);
        // The file's units section is written from the units edits, which otherwise follow the
        // signals only as the legend is next drawn: a recording started right after a signal was
        // chosen would carry no units.
        TrendChannelControls &c = channel(n);
        if (!trend().trendFileShown && signalIsSelected(n) && !c.customScaleBox->isChecked())
            setTextIfChanged(c.unitEdit, signalUnits(signalSlot(n), false));
    }
    recording().recordOn(recordingSettings());
    recordingButtons();
}

void TrendRecorderWindow::turnRecordOff() {
    recording().turnRecordOff();
    recordingButtons();
}

void TrendRecorderWindow::saveRecording() {
    recording().saveRecording();
    recordingButtons();
}

// --- playback ------------------------------------------------------------------------------------

void TrendRecorderWindow::openPlayback() {
    // Choice 1 plays the recording's temp file, and choice 2 asks for a file. Any other answer,
    // such as a cancelled question, does nothing.
    switch (askTrendFileSource(this)) {
    case 1:
        if (trendTempFilePresent(m_program.state()))
            loadPlaybackFile(trendTempFile(m_program.state()), true);
        else
            showInformation(QStringLiteral("Data file does not exist."));
        break;
    case 2: {
        FileDialogRequest request;
        request.kind = FileDialogRequest::Open;
        request.title = QStringLiteral("Open QS Trend Recorder Files");
        request.filters = {kTrendFilter};
        request.fileName = QStringLiteral("*.KLN2O");
        if (const auto chosen = chooseFile(request))
            loadPlaybackFile(*chosen, true);
        break;
    }
    default:
        break;
    }
}

bool TrendRecorderWindow::activateTrendFlash() {
    // The readouts are reset, because the signals may be about to change with the firmware.
    for (int n = 1; n <= kTrendChannels; ++n) {
        channel(n).valueLabel->setText(QStringLiteral("%1:").arg(n));
        channel(n).scaleLabel->setText(QStringLiteral("-"));
    }
    bool switched = false;
    // The callback can refuse the switch: it returns false when the save question is declined.
    // When accepted, it records the file's flash, so that onActivated, which compares m_flashIndex
    // with the selected flash, finds it unchanged.
    const bool ok = m_controller.activateFileFirmware(
        [this](int flash) {
            // The project of the old drive is about to be replaced: its save question first.
            if (saveProjectFirst && !saveProjectFirst())
                return false;
            m_flashIndex = flash;
            return true;
        },
        &switched);
    // After a firmware switch the selector lists are rebuilt without keeping the old indices.
    if (switched)
        fillSignalSelectors(false);
    return ok;
}

void TrendRecorderWindow::showLoadedTrend(const QString &fileName) {
    TrendState &t = trend();
    clearButton->setEnabled(false);
    chart->setMode(TrendChart::Mode::Plot);
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = channel(n).signal;
        const QSignalBlocker block(c);
        // Each channel takes the file's signal slot, and a slot missing from the list leaves it at
        // no signal. The blocker delays the change handling, which signalChange then does once.
        if (!selectComboValue(c, t.playbackSignalSlots[size_t(n - 1)]))
            c->setCurrentIndex(0);
        signalChange(n);
    }
    disableControl();
    {
        const QSignalBlocker block(playbackBar);
        // The bar covers the loaded records 1..count, with an upper bound of at least 1 so that a
        // count of 0 still gives a valid range.
        playbackBar->setRange(1, std::max(1, m_controller.loadedRecordCount()));
        playbackBar->setValue(1);
    }
    positionReadout->setValue(m_controller.loadedRecordCount());
    // Signal combos and the playback button stay disabled while the controller loads the file into
    // the chart.
    m_controller.loadFile(fileName, chart);
    enableControl();
    chart->updateYAxis(false);
    // The view opens on the range that the load left in trendStartXMin and trendStartXMax.
    chart->setTimeRange(t.trendStartXMin, t.trendStartXMax);
}

bool TrendRecorderWindow::loadPlaybackFile(const QString &fileName, bool showProgress) {
    TrendState &t = trend();
    // A running demo is ended and the window reset to its idle view before the file replaces the
    // chart.
    if (t.trendDemoActive) {
        demoTimer->stop();
        t.trendDemoActive = false;
        prepareToShow();
    }
    // rewind stops automatic playback when it is on and otherwise steps home; the explicit stop
    // that follows is then a no-op.
    rewind();
    stopAutoPlayback();
    for (QWidget *w : std::initializer_list<QWidget *>{custRate, playbackButton, printButton, sampleBox, saveRecordingButton, speedbar,
                                                       triggerPanel, realVal})
        w->setEnabled(false);
    copyAction->setEnabled(false);
    setPlaybackControls(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).scaleLabel->setText(QStringLiteral("-"));
    // A recording in progress is switched off, and so closed, before the file is read.
    if (t.trendRecording)
        recording().turnRecordOff();
    if (showProgress) {
        // The loading window is attached to the trend state only when progress is wanted; the
        // shared show and hide functions act on whatever the state names.
        trend().loadProgress = m_loadWindow;
        kln2::showLoadProgress(trend());
    }
    bool result = false;
    const bool scanned = m_controller.scanFile(fileName);
    // The scaling readouts are refreshed from the state after the scan, whether or not it
    // succeeded.
    showScalingFromState();
    if (!scanned) {
        kln2::hideLoadProgress(trend());
        showInformation(QStringLiteral("File contains no data."));
    } else {
        setWindowTitle(kCaption + QStringLiteral(" : ") + QFileInfo(fileName).fileName() + QStringLiteral(" : ") +
                       QFileInfo(fileName).lastModified().toString(QStringLiteral("MM/dd/yyyy")));
        // The loading window is hidden before the firmware switch, which may ask to save the
        // project, and is shown again for the load itself.
        kln2::hideLoadProgress(trend());
        if (activateTrendFlash()) {
            if (showProgress)
                kln2::showLoadProgress(trend());
            t.trendFileShown = true;
            showLoadedTrend(fileName);
            result = true;
        }
    }
    // Whatever the outcome, the loading window is hidden and detached, and the controls are
    // restored. The result is true only when the scan succeeded and the firmware was activated.
    kln2::hideLoadProgress(trend());
    trend().loadProgress = nullptr;
    copyAction->setEnabled(true);
    playbackButton->setEnabled(true);
    printButton->setEnabled(true);
    realVal->setEnabled(true);
    setPlaybackControls(true);
    if (!t.trendOffline) {
        // Offline, the sampling and trigger controls stay off after a load, as they were.
        custRate->setEnabled(sampleBox->currentIndex() == 5);
        sampleBox->setEnabled(true);
        triggerPanel->setEnabled(true);
    }
    recordingButtons();
    mainPageControl->setCurrentIndex(0);
    return result;
}

void TrendRecorderWindow::enableControl() {
    playbackButton->setEnabled(true);
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).signal->setEnabled(!trend().trendOffline);
    triggerPanel->setEnabled(!trend().trendOffline);
}

void TrendRecorderWindow::disableControl() {
    playbackButton->setEnabled(false);
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).signal->setEnabled(false);
}

void TrendRecorderWindow::setPlaybackControls(bool enabled) {
    // These are the controls for moving through a shown file and for the chart's modes.
    for (QWidget *w : std::initializer_list<QWidget *>{rewindButton, fastReverseButton, reverseButton, forwardButton,
                                                       fastForwardButton, autoPlaybackButton, playbackBar, normalMode, cursorMode,
                                                       scrollMode, zoomMode, measureModeButton})
        w->setEnabled(enabled);
}

void TrendRecorderWindow::scrollBy(double days) {
    // Both edges shift by the same number of days, so the width stays the same. For example, one
    // second is 1/86400 days.
    chart->setTimeRange(chart->xMin() + days, chart->xMax() + days);
}

void TrendRecorderWindow::playbackStep(TrendController::Step kind) {
    // The controller works out the new range from the visible one; when it gives none, the chart
    // stays where it is.
    if (const auto range = m_controller.step(kind, chart->xMin(), chart->xMax()))
        chart->setTimeRange(range->xMin, range->xMax);
}

bool TrendRecorderWindow::fileEndVisible() const { return m_controller.fileEndVisible(chart->xMax()); }

void TrendRecorderWindow::stopAutoPlayback() {
    if (!autoPlaybackActive)
        return;
    autoPlaybackActive = false;
    // The channel controls come back according to the selection, because automatic playback had
    // locked them.
    for (int n = 1; n <= kTrendChannels; ++n) {
        channel(n).valueLabel->setEnabled(signalIsSelected(n));
        channel(n).enabledBox->setEnabled(signalIsSelected(n));
    }
    speedbar->setEnabled(false);
    setPlaybackControls(true);
    // The tick goes back to its normal 250 ms once automatic playback ends.
    tickTimer->setInterval(250);
}

void TrendRecorderWindow::rewind() {
    // Automatic playback always stops here, shown file or not.
    if (autoPlaybackActive) {
        stopAutoPlayback();
        return;
    }
    playbackStep(TrendController::Step::Home);
}

void TrendRecorderWindow::fastReverse() { playbackStep(TrendController::Step::FastReverse); }

void TrendRecorderWindow::stepReverse() { playbackStep(TrendController::Step::Reverse); }

void TrendRecorderWindow::fastForward() { playbackStep(TrendController::Step::FastForward); }

void TrendRecorderWindow::stepForward() { playbackStep(TrendController::Step::Forward); }

void TrendRecorderWindow::toggleAutoPlayback() {
    if (autoPlaybackActive) {
        stopAutoPlayback();
        return;
    }
    // Nothing to play without a file shown.
    if (!trend().trendFileShown)
        return;
    autoPlaybackActive = true;
    for (int n = 1; n <= kTrendChannels; ++n) {
        channel(n).valueLabel->setEnabled(false);
        channel(n).enabledBox->setEnabled(false);
    }
    // A higher speed gives a shorter tick: speed 1 gives 500 ms, and speed 10 gives 275 ms.
    tickTimer->setInterval(525 - 25 * speedbar->value());
    speedbar->setEnabled(true);
    setPlaybackControls(false);
    // Rewind stays available, because rewind is what stops automatic playback.
    rewindButton->setEnabled(true);
}

void TrendRecorderWindow::onPlaybackBarMoved(int position) {
    const auto range = m_controller.barRange(position);
    // For a position with no range, the bar is put back to 0 without running this handler again.
    if (!range) {
        const QSignalBlocker block(playbackBar);
        playbackBar->setValue(0);
        return;
    }
    positionReadout->setValue(position);
    chart->setTimeRange(range->xMin, range->xMax);
}

// --- timers --------------------------------------------------------------------------------------

void TrendRecorderWindow::onTickTimer() {
    const TrendState &t = trend();
    const QDateTime now = daysToDateTime(trendNow());
    timedisplay->setText(now.toString(amPmBox->isChecked() ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("hh:mm:ss")));
    datedisplay->setText(now.toString(QStringLiteral("MM/dd/yyyy")));
    // The tooltip is set only when its text has changed, so an unchanged hint is not re-applied
    // every tick.
    if (chart->toolTip() != chartHint())
        chart->setToolTip(chartHint());
    if (autoPlaybackActive) {
        // The interval is re-read on every tick, so a moved speed bar takes effect at the next
        // tick.
        tickTimer->setInterval(525 - 25 * speedbar->value());
        bool any = false;
        for (int n = 1; n <= kTrendChannels; ++n)
            any = any || (signalIsSelected(n) && channel(n).enabledBox->isChecked());
        // With no channel both selected and ticked there is nothing to show. The tick is paused
        // while the modal warning is up, so no ticks arrive during it, and automatic playback then
        // ends.
        if (!any) {
            tickTimer->stop();
            showWarning(QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
            tickTimer->start();
            stopAutoPlayback();
        } else if (!fileEndVisible()) {
            scrollBy(TrendController::kNormalStep);
        } else {
            // Once the file's end is in view, rewind finds automatic playback on and stops it, so
            // playback runs once through and does not loop.
            rewind();
        }
    } else {
        tickTimer->setInterval(250);
    }
    // Lamps.
    ++m_blink;
    if (t.triggerArmed)
        triggerLed->setLit(m_blink % 2 == 0);
    else
        triggerLed->setLit(false);
    recordingLed->setLit(t.trendRecording && m_blink % 2 == 0);
}

void TrendRecorderWindow::updateStatusLine() {
    const ProgramState &s = m_program.state();
    // The link text and activity text are set on their own. The first matching case wins: demo,
    // then failing reads during a run, then active, then off.
    linkPanel->setText(s.commOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    if (demoTimer->isActive())
        activityPanel->setText(QStringLiteral(" STATUS: DEMO RUNNING"));
    else if (s.trendRunning && s.commOnline && trend().trendReadsFailing)
        activityPanel->setText(QStringLiteral(" STATUS: READS FAILING (nothing is recorded)"));
    else if (s.trendRunning && s.commOnline)
        activityPanel->setText(QStringLiteral(" STATUS: ACTIVE"));
    else if (s.commOnline)
        activityPanel->setText(QStringLiteral(" STATUS: OFF (Click start button to activate trend-recorder real-time)"));
    else
        activityPanel->setText(QStringLiteral(" STATUS: OFF"));
}

// --- demo ----------------------------------------------------------------------------------------

void TrendRecorderWindow::toggleDemo() {
    ProgramState &s = m_program.state();
    TrendState &t = trend();
    // Offline with a file shown, the file view is dropped before the demo starts.
    if (!s.commOnline && t.trendFileShown) {
        stopAutoPlayback();
        t.trendFileShown = false;
        stop();
    }
    // The demo is refused online, and a running demo is switched off instead of restarted.
    if (s.commOnline) {
        showInformation(QStringLiteral("Demo mode can only be used offline."));
        return;
    }
    if (demoTimer->isActive()) {
        stop();
        return;
    }
    for (int n = 1; n <= kTrendChannels; ++n) {
        QComboBox *c = channel(n).signal;
        // Channels 1 to 4 take dependencySlots[n] (n counting from 1) when that is a signal slot
        // present in the list; every other channel gets no signal.
        const int slot = n <= 4 ? s.dependencySlots[size_t(n)] : -1;
        if (!(n <= 4 && isSignalSlot(slot) && selectComboValue(c, slot)))
            c->setCurrentIndex(0);
    }
    demoTimer->start();
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).customScaleBox->setChecked(false);
    chart->clearData();
    chart->setMode(TrendChart::Mode::Plot);
    const double now = trendNow();
    chart->setTimeRange(now, now + t.trendTimeSpan);
    std::array<int, kTrendChannels> signalSlots{};
    for (int n = 1; n <= kTrendChannels; ++n)
        signalSlots[size_t(n - 1)] = signalSlot(n);
    // The demo is started with the current time, the channel selection and each channel's slot.
    m_controller.startDemo(now, selectedSignals(), signalSlots);
    for (int n = 1; n <= kTrendChannels; ++n) {
        channel(n).enabledBox->setChecked(signalIsSelected(n));
        chart->setupChannel(n, signalIsSelected(n), channel(n).signal->currentText());
    }
    setPlaybackControls(false);
    mainPageControl->setCurrentIndex(0);
}

void TrendRecorderWindow::onDemoTimer() {
    m_controller.demoSweep(*chart, selectedSignals());
    const double now = trendNow();
    // Once the current time passes the right edge, the view jumps a whole span so that now is the
    // right edge.
    if (now > chart->xMax())
        chart->setTimeRange(now - trend().trendTimeSpan, now);
}

std::array<bool, kTrendChannels> TrendRecorderWindow::selectedSignals() const {
    std::array<bool, kTrendChannels> selected{};
    for (int n = 1; n <= kTrendChannels; ++n)
        selected[size_t(n - 1)] = signalIsSelected(n);
    return selected;
}

// --- window commands -----------------------------------------------------------------------------

void TrendRecorderWindow::clearTrend() {
    // The Y axis, the chart and the controller's samples are cleared together, and automatic
    // playback stops.
    chart->updateYAxis(true);
    stopAutoPlayback();
    chart->clearData();
    m_controller.clearSamples();
}

// The picture is taken at the chart's current size.
void TrendRecorderWindow::copyChartToClipboard() { QApplication::clipboard()->setImage(chart->picture(chart->size())); }

void TrendRecorderWindow::startNetworkScan() {
    // The tick is paused and the node selectors disabled during the scan; they are refilled and
    // the tick restarted after it.
    tickTimer->stop();
    for (int n = 1; n <= kTrendChannels; ++n)
        channel(n).node->setEnabled(false);
    if (scanNetwork)
        scanNetwork();
    fillNodeSelectors();
    tickTimer->start();
}

void TrendRecorderWindow::stopAndClose() {
    // A run is stopped and the recording closed before close(), whose closeEvent then repeats most
    // of these steps.
    rewind();
    m_program.state().trendRunning = false;
    tickTimer->setInterval(250);
    acquisition().requestStop();
    m_controller.closeRecording();
    close();
}

void TrendRecorderWindow::closeEvent(QCloseEvent *event) {
    // The recording file is closed first, before the run stops, and then the measure page (lower
    // page 1) is left.
    m_controller.closeRecording();
    stop();
    if (lowerPages->currentIndex() == 1)
        leaveMeasureMode();
    acquisition().requestStop();
    m_program.state().trendRunning = false;
    chart->setMode(TrendChart::Mode::Plot);
    tickTimer->stop();
    demoTimer->stop();
    elapsedtime->stop();
    if (keypadWindow)
        keypadWindow->hideKeypad();
    // Settings are written after every timer has stopped, just before the base class closes the
    // window.
    writeSettings();
    QDialog::closeEvent(event);
}

QString TrendRecorderWindow::chartHint() const {
    // A real run shows no hint, while a demo still shows the hint for the chart's mode.
    if (m_program.state().trendRunning && !demoTimer->isActive())
        return QString();
    switch (chart->mode()) {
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

void TrendRecorderWindow::showKeypad() {
    // The keypad is told whether a run is in progress and whether the panel trigger is set.
    if (keypadWindow)
        keypadWindow->showKeypad(m_program.state().trendRunning, trend().trendPanelTrigger);
}

void TrendRecorderWindow::applyTriggerLevel() {
    // Text that does not parse gives 0. The stored level is written back as fixedToStr(2, 0, …)
    // formats it, so the edit shows the value actually stored.
    const FixedPoint level = strToFixedDef(triggerLevelEdit->text(), 0, 0);
    trend().triggerLevel = level;
    triggerLevelEdit->setText(fixedToStr(2, 0, level));
}

bool TrendRecorderWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == triggerLevelEdit) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Return or Enter applies the level and is consumed, so it does not reach the dialog's
            // default button.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                applyTriggerLevel();
                return true;
            }
            // Typed characters: digits, "-" and the decimal separator; keys that only move or
            // delete pass.
            const QString text = key->text();
            if (key->key() != Qt::Key_Backspace && text.size() == 1 && text.at(0).isPrint()) {
                QChar typed = text.at(0);
                // The decimal separator comes from the program's number format, so the allowed set
                // follows the program's number settings.
                const CharSet allowed =
                    makeCharSet(QStringLiteral("0123456789-") + m_program.state().numberFormat.decimalSeparator);
                if (!keyFilter(typed, allowed))
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the edit applies the level as well, so typed text never stays unapplied.
            applyTriggerLevel();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TrendRecorderWindow::keyPressEvent(QKeyEvent *event) {
    // Esc does nothing here, whatever the recorder is doing: a stray key must not end a
    // recording of hours, and the window is left by Close, E&xit or its close box, which ask
    // about a running recording first.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace kln2
