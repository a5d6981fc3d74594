/*
 * Runs the monitor panel's meters without widgets. It keeps their settings and full scales in
 * m_state, reads and writes meter settings through a settings section, and asks for setup files to
 * save or load. run refuses to start when offline or on an unscanned multi-drop network. Otherwise
 * it takes the bus, sets up a channel per meter, reads each channel's scaling and hands over to
 * loop. loop reads the meters one per pass and passes readings to the view until the bus owner
 * reports a stop for the monitor. Both the load and the loop pump events, so requestStop and
 * cancelSetupLoad are reached from handlers while they run.
 */
#include "monitor/monitorcontroller.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/eventwait.h"
#include "comm/program.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "foundation/settingsstore.h"
#include "monitor/signalchannel.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopedValueRollback>

namespace kln2 {

namespace {

const QString kOfflineText = QStringLiteral(
    "You are currently OFFLINE, in order to use the monitor panel real-time you must first establish communication "
    "with the unit.\rSelect the \"Go Online\" option from the main window to establish communication.");
// Both spellings of the extension are listed, so the filter matches either on a case-sensitive
// file system.
const QString kSetupFilter = QStringLiteral("KLN2 Monitor Files (*.KLN2M *.kln2m)");

// A sweep of passes without any read waits this long for events, so an idle loop does not spin.
constexpr int kIdleSweepMs = 10;

}  // namespace

MonitorController::MonitorController(Program &program)
    : m_program(program), m_settings(std::make_unique<SettingsSection>()) {
    m_settings->setPath(kRegMonPath);
    // The manual full scales are kept by the scaling dialog under their own area.
    SettingsSection scales;
    scales.setPath(kRegSclPath);
    // The full scales are read once, at construction; the section used for them is dropped
    // afterwards.
    readFullScales(scales, m_state);
}

MonitorController::~MonitorController() = default;

// --- meter settings ------------------------------------------------------------------------------

void MonitorController::readMeterSettings(int n) { kln2::readMeterSettings(*m_settings, m_state, n); }

void MonitorController::writeMeterSettings(int n) { kln2::writeMeterSettings(*m_settings, m_state, n); }

MeterSettings MonitorController::meterSettings(int n) const {
    // n is clamped to 1..kMonitorMeters before it becomes an index: n = 0 gives index 0, and an n
    // beyond the last meter gives the last one.
    const size_t i = size_t(qBound(1, n, kMonitorMeters) - 1);
    return {m_state.meterType[i], m_state.ledColor[i], m_state.timeSpan[i], m_state.trendColor[i]};
}

void MonitorController::setMeterSettings(int n, const MeterSettings &settings) {
    const size_t i = size_t(qBound(1, n, kMonitorMeters) - 1);
    m_state.meterType[i] = settings.meterType;
    m_state.ledColor[i] = settings.ledColor;
    m_state.timeSpan[i] = settings.timeSpan;
    m_state.trendColor[i] = settings.trendColor;
}

// --- setup file ----------------------------------------------------------------------------------

std::optional<QString> MonitorController::chooseSetupFileToSave() const {
    const ProgramState &s = m_program.state();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 Monitor Files");
    request.filters = {kSetupFilter};
    // The proposed name is the project file name, else the current project name, else a fixed
    // default.
    request.fileName = !s.projectFileName.isEmpty()     ? s.projectFileName
                       : !s.currentProjectName.isEmpty() ? s.currentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.KLN2M");
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return std::nullopt;
    QString name = *chosen;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    // suffix() is the text after the last dot, compared with case. "setup.txt" warns, loses ".txt"
    // and becomes "setup.KLN2M". "setup.kln2m" also warns and is rewritten the same way. "setup"
    // gets the extension with no warning.
    if (!suffix.isEmpty() && suffix != QLatin1String("KLN2M"))
        showWarning(QStringLiteral("The Extension specified does not match the monitor panel's file extension, the "
                                   "program will automatically update the specified extension to the correct "
                                   "extension."));
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    name += QStringLiteral(".KLN2M");
    // The existence check comes after the rename, so the question is about the name actually
    // written; any answer but Yes gives nothing.
    if (QFileInfo::exists(name) &&
        ask(PromptKind::Warning, name + QStringLiteral(" already exists!\rDo you want to replace it?"), pbYes | pbNo) !=
            pbYes)
        return std::nullopt;
    return name;
}

bool MonitorController::loadSetupFile() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open File");
    request.filters = {kSetupFilter};
    request.fileName = QStringLiteral("*.KLN2M");
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return false;
    ProgramState &state = m_program.state();
    TextFileState &files = m_program.files();
    // The flag is set for both passes and restored on every return, so cancelSetupLoad acts only
    // while a read is under way.
    const QScopedValueRollback<bool> loading(m_loadingSetup, true);
    // Pass 0 runs first, and pass 1 runs only if it succeeded.
    return readMonitorSetupFile(state, files, *chosen, 0, m_setupFile) &&
           readMonitorSetupFile(state, files, *chosen, 1, m_setupFile);
}

void MonitorController::cancelSetupLoad() {
    // The reader looks at its abort flag after each pass of events, before it goes on.
    if (m_loadingSetup)
        m_program.files().fileLoadAbort = true;
}

// --- polling -------------------------------------------------------------------------------------

bool MonitorController::isMultiDropLink() const { return m_program.link().isMultiDrop(); }

bool MonitorController::stopRequested() const { return m_program.bus().stopRequested(BusUser::Monitor); }

void MonitorController::requestStop() { m_program.bus().requestStop(BusUser::Monitor); }

void MonitorController::run(MonitorView &view) {
    ProgramState &s = m_program.state();
    // An already running loop, or being offline, ends run before anything is changed.
    if (s.monitorRunning)
        return;
    if (!s.commOnline) {
        ask(PromptKind::Confirmation, kOfflineText, pbOk);
        return;
    }
    // The chart axes are reset before the scan check, so they are reset even when an unscanned
    // network refuses the start.
    view.resetChartTimeAxes();
    if (isMultiDropLink() && !s.networkScanned) {
        showInformation(QStringLiteral("Please scan network first !"));
        return;
    }
    // The previous run may still be unwinding after a Stop, or another loop, a transfer or a
    // scan holds the bus: then this Start is ignored.
    LoopHold hold(BusUser::Monitor);
    // hold stays in scope until run returns, which is after loop has ended, so the bus is held for
    // the whole polling.
    if (!hold.began())
        return;

    view.setSignalSelectorsEnabled(false);
    s.monitorRunning = true;
    for (int n = 1; n <= kMonitorMeters; ++n)
        setupSignalChannel(s, m_state.monitorChannels, n, view.signalNode(n), view.signalSlot(n));
    if (s.keypadActive)
        m_program.bus().setBusState(2);
    // The first meter whose scaling cannot be read ends the run through commFailed, and the later
    // meters are not read.
    for (int n = 1; n <= kMonitorMeters; ++n)
        if (!readSignalScaling(view, n))
            return;
    loop(view);
}

bool MonitorController::readSignalScaling(MonitorView &view, int n) {
    // The monitor's cancel flag is passed, so a Stop during the read ends it early.
    if (kln2::readSignalScaling(m_program.link(), m_state.monitorChannels, n, isMultiDropLink(),
                                m_program.bus().cancelFlag(BusUser::Monitor)))
        return true;
    commFailed(view);
    return false;
}

void MonitorController::commFailed(MonitorView &view) {
    // The user's own Stop or Close cancelled the read: nothing to report.
    const bool cancelled = stopRequested();
    m_state.monitorPanelTrigger = false;
    view.resetAllGauges();
    view.setSignalSelectorsEnabled(true);
    // cancelled must be read before this call: afterwards stopRequested is true whatever the
    // cause, and every failure would pass as a cancel.
    requestStop();
    m_program.state().monitorRunning = false;
    if (!cancelled)
        showWarning(QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry."));
}

void MonitorController::endOfRun(MonitorView &view) {
    m_state.monitorPanelTrigger = false;
    view.resetAllGauges();
    view.setSignalSelectorsEnabled(true);
    // Monitoring ends here whoever asked for the stop (the Stop button, a command that needs the
    // bus, a lost link); left set, it would make the next Start do nothing.
    m_program.state().monitorRunning = false;
}

void MonitorController::loop(MonitorView &view) {
    ProgramState &s = m_program.state();
    BusOwner &bus = m_program.bus();
    const EventDrivenPauses pauses(m_program.link().gateway().master());
    MonitorStateData &m = m_state;
    SweepNodeSet sweep;
    // p cycles through 1..kMonitorMeters, starting at 1 on the first pass. sweep collects the
    // nodes read during one round, so each node is read at most once per round.
    int p = 0;
    int idlePasses = 0;
    for (;;) {
        QCoreApplication::processEvents();
        for (int n = 1; n <= kMonitorMeters; ++n)
            view.showUnits(n, signalUnits(view.signalSlot(n), false));
        if (p < kMonitorMeters) {
            ++p;
        } else {
            p = 1;
            // A new round starts at meter 1 with an empty sweep, so every node may be read again.
            sweep.clear();
        }
        const int slot = view.signalSlot(p);
        if (stopRequested()) {
            endOfRun(view);
            return;
        }
        bool didIo = false;
        if (isSignalSlot(slot) && !isPlainSignal(slot)) {
            // A meter is read only in bus state 1. Otherwise p steps back one so that the next
            // pass's increment returns to it: p 3 becomes 2 and then 3 again. From p 1 it goes to
            // the last meter, and the wrap then starts a new round at 1.
            if (bus.busState() == 1) {
                const SignalChannel &channel = m.monitorChannels[size_t(p - 1)];
                didIo = channel.active && !sweep.contains(channel.node);
                if (readNodeSignals(s, m_program.link(), m.monitorChannels, p, sweep,
                                    bus.cancelFlag(BusUser::Monitor))) {
                    // Each meter shows the value read from its own starter, on the range its
                    // starter's scaling gives (the column selected for this read).
                    view.showReading(p, meterReadingOf(slot, m.monitorChannels[size_t(p - 1)].value));
                } else {
                    // The message appears only if the link went offline and nobody had asked to
                    // stop. The requested stop ends the run at the check after the keypad
                    // synchronisation.
                    if (!s.commOnline && !stopRequested())
                        showInformation(QStringLiteral("Communication has been lost."));
                    requestStop();
                }
            } else {
                // The keypad has the bus: the same channel is tried at the next pass.
                p = p > 1 ? p - 1 : kMonitorMeters;
            }
        }
        bus.synchronizeWithKeypad(m.monitorPanelTrigger);
        if (stopRequested()) {
            // A demo started from inside this pass keeps running.
            endOfRun(view);
            return;
        }
        // A pass counts as idle unless it read an active channel whose node was new in this round.
        // With four meters and no signal chosen, every fourth pass waits up to kIdleSweepMs while
        // handling events, and a stop ends the wait early.
        idlePasses = didIo ? 0 : idlePasses + 1;
        if (idlePasses >= kMonitorMeters) {
            idlePasses = 0;
            waitProcessingEvents([this] { return stopRequested(); }, kIdleSweepMs);
        }
    }
}

QString MonitorController::statusText() const {
    const ProgramState &s = m_program.state();
    // The demo wins over everything else. A run that has lost the link reports plain OFF, and the
    // start hint appears only when online and not running.
    if (m_state.monitorDemoRunning)
        return QStringLiteral(" STATUS: DEMO RUNNING");
    if (s.monitorRunning && s.commOnline)
        return QStringLiteral(" STATUS: ACTIVE");
    if (s.commOnline)
        return QStringLiteral(" STATUS: OFF (Click start button to activate monitor real-time)");
    return QStringLiteral(" STATUS: OFF");
}

}  // namespace kln2
