#include "monitor/monitorcontroller.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/eventwait.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "foundation/ureg.h"
#include "monitor/signalchannel.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kln2 {

namespace {

const QString kOfflineText = QStringLiteral(
    "You are currently OFFLINE, in order to use the monitor panel real-time you must first establish communication "
    "with the unit.\rSelect the \"Go Online\" option from the main window to establish communication.");
const QString kSetupFilter = QStringLiteral("KLN2 Monitor Files (*.KLN2M *.kln2m)");

// A sweep of passes without any read waits this long for events, so an idle loop does not spin.
constexpr int kIdleSweepMs = 10;

}  // namespace

MonitorController::MonitorController() : m_settings(std::make_unique<TReg>()) {
    m_settings->setPath(kRegMonPath);
    // The manual full scales are kept by the scaling dialog under their own area.
    TReg scales;
    scales.setPath(kRegSclPath);
    ReadFullScales(scales, m_state);
}

MonitorController::~MonitorController() = default;

// --- meter settings ------------------------------------------------------------------------------

void MonitorController::readMeterSettings(int n) { ReadMeterSettings(*m_settings, m_state, n); }

void MonitorController::writeMeterSettings(int n) { WriteMeterSettings(*m_settings, m_state, n); }

MeterSettings MonitorController::meterSettings(int n) const {
    const size_t i = size_t(qBound(1, n, kMonitorMeters) - 1);
    return {m_state.MeterType[i], m_state.LedColor[i], m_state.TimeSpan[i], m_state.TrendColor[i]};
}

void MonitorController::setMeterSettings(int n, const MeterSettings &Settings) {
    const size_t i = size_t(qBound(1, n, kMonitorMeters) - 1);
    m_state.MeterType[i] = Settings.MeterType;
    m_state.LedColor[i] = Settings.LedColor;
    m_state.TimeSpan[i] = Settings.TimeSpan;
    m_state.TrendColor[i] = Settings.TrendColor;
}

// --- setup file ----------------------------------------------------------------------------------

std::optional<QString> MonitorController::chooseSetupFileToSave() const {
    const ProgramState &s = State();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 Monitor Files");
    request.filters = {kSetupFilter};
    request.fileName = !s.ProjectFileName.isEmpty()     ? s.ProjectFileName
                       : !s.CurrentProjectName.isEmpty() ? s.CurrentProjectName
                                                         : QStringLiteral("KLN2 PROJECT.KLN2M");
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return std::nullopt;
    QString name = *chosen;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    if (!suffix.isEmpty() && suffix != QLatin1String("KLN2M"))
        showWarning(QStringLiteral("The Extension specified does not match the monitor panel's file extension, the "
                                   "program will automatically update the specified extension to the correct "
                                   "extension."));
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    name += QStringLiteral(".KLN2M");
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
    return ReadMonitorSetupFile(*chosen, 0, m_setupFile) && ReadMonitorSetupFile(*chosen, 1, m_setupFile);
}

// --- polling -------------------------------------------------------------------------------------

bool MonitorController::isMultiDropLink() { return hasDriveLink() && driveLink().IsMultiDrop(); }

bool MonitorController::stopRequested() const { return busOwner().stopRequested(BusUser::Monitor); }

void MonitorController::requestStop() { busOwner().requestStop(BusUser::Monitor); }

void MonitorController::run(MonitorView &View) {
    ProgramState &s = State();
    if (s.MonitorRunning)
        return;
    if (!s.CommOnline) {
        ask(PromptKind::Confirmation, kOfflineText, pbOk);
        return;
    }
    View.resetChartTimeAxes();
    if (isMultiDropLink() && !s.NetworkScanned) {
        showInformation(QStringLiteral("Please scan network first !"));
        return;
    }
    // The previous run may still be unwinding after a Stop, or another loop, a transfer or a
    // scan holds the bus: then this Start is ignored.
    LoopHold hold(BusUser::Monitor);
    if (!hold.began())
        return;

    View.setSignalSelectorsEnabled(false);
    s.MonitorRunning = true;
    for (int n = 1; n <= kMonitorMeters; ++n)
        SetupSignalChannel(m_state.MonitorChannels, n, View.signalNode(n), View.signalSlot(n));
    if (s.KeypadActive)
        busOwner().setBusState(2);
    for (int n = 1; n <= kMonitorMeters; ++n)
        if (!readSignalScaling(View, n))
            return;
    loop(View);
}

bool MonitorController::readSignalScaling(MonitorView &View, int n) {
    if (ReadSignalScaling(driveLink(), m_state.MonitorChannels, n, isMultiDropLink(),
                          busOwner().cancelFlag(BusUser::Monitor)))
        return true;
    commFailed(View);
    return false;
}

void MonitorController::commFailed(MonitorView &View) {
    // The user's own Stop or Close cancelled the read: nothing to report.
    const bool cancelled = stopRequested();
    m_state.MonitorPanelTrigger = false;
    View.resetAllGauges();
    View.setSignalSelectorsEnabled(true);
    requestStop();
    State().MonitorRunning = false;
    if (!cancelled)
        showWarning(QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry."));
}

void MonitorController::endOfRun(MonitorView &View) {
    m_state.MonitorPanelTrigger = false;
    View.resetAllGauges();
    View.setSignalSelectorsEnabled(true);
    // Monitoring ends here whoever asked for the stop (the Stop button, a command that needs the
    // bus, a lost link); left set, it would make the next Start do nothing.
    State().MonitorRunning = false;
}

void MonitorController::loop(MonitorView &View) {
    ProgramState &s = State();
    MonitorStateData &m = m_state;
    TSweepNodeSet sweep;
    int p = 0;
    int idlePasses = 0;
    for (;;) {
        QCoreApplication::processEvents();
        for (int n = 1; n <= kMonitorMeters; ++n)
            View.showUnits(n, SignalUnits(View.signalSlot(n), false));
        if (p < kMonitorMeters) {
            ++p;
        } else {
            p = 1;
            sweep.Clear();
        }
        const int slot = View.signalSlot(p);
        if (stopRequested()) {
            endOfRun(View);
            return;
        }
        bool didIo = false;
        if (IsSignalSlot(slot) && !IsPlainSignal(slot)) {
            if (busOwner().busState() == 1) {
                const TSignalChannel &channel = m.MonitorChannels[size_t(p - 1)];
                didIo = channel.Active && !sweep.Contains(channel.Node);
                if (ReadNodeSignals(driveLink(), m.MonitorChannels, p, sweep, busOwner().cancelFlag(BusUser::Monitor))) {
                    // Each meter shows the value read from its own starter.
                    LoadChannelValue(m.CurrentReading, slot, m.MonitorChannels[size_t(p - 1)].Value);
                    View.showReading(p);
                } else {
                    if (!s.CommOnline && !stopRequested())
                        showInformation(QStringLiteral("Communication has been lost."));
                    requestStop();
                }
            } else {
                // The keypad has the bus: the same channel is tried at the next pass.
                p = p > 1 ? p - 1 : kMonitorMeters;
            }
        }
        busOwner().SynchronizeWithKeypad(m.MonitorPanelTrigger);
        if (stopRequested()) {
            // A demo started from inside this pass keeps running.
            endOfRun(View);
            return;
        }
        idlePasses = didIo ? 0 : idlePasses + 1;
        if (idlePasses >= kMonitorMeters) {
            idlePasses = 0;
            waitProcessingEvents([this] { return stopRequested(); }, kIdleSweepMs);
        }
    }
}

QString MonitorController::statusText() const {
    const ProgramState &s = State();
    if (m_state.MonitorDemoRunning)
        return QStringLiteral(" STATUS: DEMO RUNNING");
    if (s.MonitorRunning && s.CommOnline)
        return QStringLiteral(" STATUS: ACTIVE");
    if (s.CommOnline)
        return QStringLiteral(" STATUS: OFF (Click start button to activate monitor real-time)");
    return QStringLiteral(" STATUS: OFF");
}

}  // namespace kln2
