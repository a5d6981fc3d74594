#include "foundation/fixedpoint.h"
#include "trend/trendacquisition.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/eventwait.h"
#include "comm/modbusmaster.h"
#include "comm/program.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/promptservice.h"
#include "foundation/waitclock.h"
#include "trend/trendtime.h"

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cmath>

namespace kln2 {

namespace {

const QString kOfflineText = QStringLiteral(
    "You are currently OFFLINE, in order to use the trend recorder real-time you must first establish "
    "communication with the unit.\nSelect the \"Go Online\" option from the main window to establish "
    "communication.");

void resetRecordingWindow(TrendState &t) {
    t.m_datRecordingStartTime = kMinDateTime;
    t.m_datRecordingStopTime = kMaxDateTime;
}

void selectScalingColumnOf(ProgramState &s, int n) {
    s.scalingCache.selector = quint8(n);
    selectScalingColumn();
}

}  // namespace

void TrendLoopHost::turnRecordOff(TrendState &t, TextFileState &files) {
    t.trendRecording = false;
    closeTrendFile(t, files);
}

TrendAcquisition::TrendAcquisition(Program &program, TrendState &t, SampleRing &ring, TrendPlotSink *chart,
                                   TrendLoopHost *host)
    : m_program(program), m_trend(t), m_ring(ring), m_chart(chart), m_host(host ? host : &m_noHost) {}

bool TrendAcquisition::signalIsSelected(int n) const {
    if (n < 1 || n > kTrendChannels)
        return false;
    const qint32 slot = m_setup.signalSlots[size_t(n - 1)];
    return isSignalSlot(slot) && !isPlainSignal(slot);
}

bool TrendAcquisition::stopRequested() const {
    return m_trend.trendStop || m_program.bus().stopRequested(BusUser::Trend);
}

void TrendAcquisition::requestStop() {
    m_trend.trendStop = true;
    m_program.state().trendRunning = false;
    m_program.bus().requestStop(BusUser::Trend);
}

FixedPoint TrendAcquisition::triggerSignalValue(int n) {
    if (n < 1 || n > kTrendChannels)
        return 0;
    const SignalChannel &c = m_channels[size_t(n - 1)];
    if (!isSignalSlot(c.signalSlot))
        return 0;
    setSignalValue(c.signalSlot, c.value);
    return signalValue(c.signalSlot, false);
}

TrendAcquisition::Outcome TrendAcquisition::run(const TrendAcquisitionSetup &setup) {
    ProgramState &s = m_program.state();
    TrendState &t = m_trend;
    if (s.trendRunning)
        return Outcome::Ignored;
    if (!s.commOnline) {
        ask(PromptKind::Confirmation, kOfflineText, pbOk);
        return Outcome::Offline;
    }
    if (setup.multiDrop && !s.networkScanned) {
        showInformation(QStringLiteral("Please scan network first!"));
        return Outcome::NotScanned;
    }
    m_host->stopPlayback();
    t.sweepsSinceStore = 0;
    if (t.trendOffline) {
        showInformation(QStringLiteral("Option not active, playback mode only!"));
        return Outcome::PlaybackOnly;
    }
    // The previous run may still be unwinding after a Stop, or another loop, a transfer or a
    // scan holds the bus: then this start is ignored.
    LoopHold hold(BusUser::Trend);
    if (!hold.began())
        return Outcome::Ignored;
    m_setup = setup;
    const Outcome prepared = setUp();
    if (prepared != Outcome::Ran)
        return prepared;
    loop();
    return Outcome::Ran;
}

TrendAcquisition::Outcome TrendAcquisition::setUp() {
    ProgramState &s = m_program.state();
    TrendState &t = m_trend;
    t.triggerChannel = m_setup.triggerChannel <= kTrendChannels ? m_setup.triggerChannel : 0;
    t.triggerEdge = m_setup.triggerEdge;
    t.triggerLevel = m_setup.triggerLevel;
    m_host->lockControls();
    t.trendStop = false;

    t.triggerArmed = false;
    t.triggerFired = false;
    t.triggerFileLatch = true;
    if (t.triggerChannel > 0) {
        if (signalIsSelected(t.triggerChannel)) {
            t.triggerArmed = true;
        } else {
            m_host->resetTriggerSelector();
            t.triggerChannel = 0;
            showInformation(QStringLiteral("Trigger channel selected is not activated!"));
        }
    }

    resetRecordingWindow(t);
    if (m_setup.longTerm) {
        if (m_setup.longTermWindow == TrendAcquisitionSetup::Window::Start) {
            t.m_datRecordingStartTime = m_setup.longTermStart;
        } else if (m_setup.longTermWindow == TrendAcquisitionSetup::Window::StartStop &&
                   m_setup.longTermStop > m_setup.longTermStart) {
            t.m_datRecordingStartTime = m_setup.longTermStart;
            t.m_datRecordingStopTime = m_setup.longTermStop;
        }
    }

    for (int n = 1; n <= kTrendChannels; ++n) {
        const size_t i = size_t(n - 1);
        setupSignalChannel(m_program.state(), m_channels, n, m_setup.nodes[i], m_setup.signalSlots[i]);
        // The loop's own rule: a "NOT USED" selection is inactive whatever its node.
        if (!signalIsSelected(n))
            m_channels[i].active = false;
    }
    if (m_chart)
        m_chart->clearData();
    t.trendChartIndex = 0;

    bool any = false;
    for (int n = 1; n <= kTrendChannels; ++n)
        any = any || signalIsSelected(n);
    if (!any) {
        showInformation(
            QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
        t.trendStop = true;
        t.triggerArmed = false;
        resetRecordingWindow(t);
        m_host->unlockControls();
        return Outcome::NoSignals;
    }

    const double now = trendNow();
    t.trendStartXMin = now;
    t.trendStartXMax = now + t.trendTimeSpan;
    if (m_chart)
        m_chart->setTimeRange(t.trendStartXMin, t.trendStartXMax);
    s.trendRunning = true;

    for (int n = 1; n <= kTrendChannels; ++n) {
        if (kln2::readSignalScaling(m_program.link(), m_channels, n, m_setup.multiDrop, m_program.bus().cancelFlag(BusUser::Trend)))
            continue;
        // The user's own Stop or Close cancelled the read: nothing to report.
        const bool cancelled = stopRequested();
        t.trendStop = true;
        t.triggerArmed = false;
        resetRecordingWindow(t);
        m_host->unlockControls();
        if (!cancelled)
            showWarning(QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry."));
        s.trendRunning = false;
        return Outcome::ScalingFailed;
    }

    // Each channel's limits come from its own starter's scaling column.
    for (int n = 1; n <= kTrendChannels; ++n) {
        const size_t i = size_t(n - 1);
        t.trendChannelMaximum[i] = 0;
        t.trendChannelMinimum[i] = 0;
        if (!signalIsSelected(n))
            continue;
        selectScalingColumnOf(m_program.state(), n);
        t.trendChannelMaximum[i] = signalMaximum(m_setup.signalSlots[i]);
        t.trendChannelMinimum[i] = signalMinimum(m_setup.signalSlots[i]);
    }
    m_host->setupChannels();
    t.trendFileShown = false;

    if (t.triggerArmed && m_chart) {
        m_chart->beginUpdate();
        t.trendChartIndex = m_chart->addIndex(now);
        m_chart->endUpdate();
    }
    m_ring.clear();
    // The live chart moves on with the recording.
    if (m_chart)
        m_chart->followNewest(true);
    return Outcome::Ran;
}

qint64 TrendAcquisition::readAllowanceMs(int groups) const {
    const ModbusSettings &link = m_program.link().gateway().master().settings();
    return kStallSlackMs + qint64(groups) * (qint64(link.delay.betweenCommands) + qint64(link.timeout.response));
}

int TrendAcquisition::groupsToRead(int n, const SweepNodeSet &nodeSet) const {
    const SignalChannel &c = m_channels[size_t(n - 1)];
    if (!c.active || nodeSet.contains(c.node))
        return 0;
    const SignalChannel &leader = m_channels[size_t(std::clamp(int(c.group), 1, kTrendChannels) - 1)];
    return std::popcount(unsigned(leader.blockMask & (signalGroupBit(1) | signalGroupBit(2))));
}

bool TrendAcquisition::timedRead(int n, SweepNodeSet &nodeSet) {
    const qint64 allowance = readAllowanceMs(groupsToRead(n, nodeSet));
    const qint64 start = waitClock().nowMs();
    const bool ok = readNodeSignals(m_program.state(), m_program.link(), m_channels, n, nodeSet,
                                    m_program.bus().cancelFlag(BusUser::Trend));
    // A read that took longer than its requests can take answered at once (retries, a starter
    // that fell silent for a while): nothing was sampled meanwhile.
    if (waitClock().nowMs() - start > allowance)
        m_gapPending = true;
    return ok;
}

bool TrendAcquisition::readForTrigger(SweepNodeSet &nodeSet) {
    for (int k = 1; k <= kTrendChannels; ++k)
        if (signalIsSelected(k) && !timedRead(k, nodeSet))
            return false;
    return true;
}

void TrendAcquisition::communicationLost() {
    m_linkLost = true;
    if (!stopRequested())
        showInformation(QStringLiteral("Communication has been lost."));
    requestStop();
}

void TrendAcquisition::openPoint() {
    TrendState &t = m_trend;
    if (t.trendChartIndex + 1 >= kChartPoints) {
        m_chart->clearData();
        t.sweepsSinceStore = 0;
    } else if (m_gapPending) {
        m_chart->breakLines();
    }
    t.trendChartIndex = m_chart->addIndex(trendNow());
    m_gapPending = false;
}

void TrendAcquisition::loop() {
    ProgramState &s = m_program.state();
    TrendState &t = m_trend;
    const EventDrivenPauses pauses(m_program.link().gateway().master());
    SweepNodeSet nodeSet;
    int sigSel = 0;
    bool updateBegun = false;  // the chart holds its drawing for the sweep
    m_pointOpen = false;       // the current sweep's chart point
    bool sweepRead = false;    // some request went out in the current sweep
    // A value that was not read is never stored as if it had been: a pass whose read failed
    // buffers no sample, and neither does any pass while a channel's last read failed (its
    // value would be an old one); a sweep with a failed read writes no record.
    bool sweepFailed = false;
    std::array<bool, kTrendChannels> &unread = m_unread;
    unread = {};
    m_linkLost = false;
    m_gapPending = false;
    const auto anyUnread = [&] {
        for (int n = 1; n <= kTrendChannels; ++n)
            if (unread[size_t(n - 1)] && signalIsSelected(n))
                return true;
        return false;
    };
    t.trendReadsFailing = false;
    for (;;) {
        ++sigSel;
        if (sigSel > kTrendChannels) {
            nodeSet.clear();
            sigSel = 1;
            m_pointOpen = false;
            sweepRead = false;
            sweepFailed = false;
        }
        bool passFailed = false;
        const qint64 pumped = waitClock().nowMs();
        QCoreApplication::processEvents();
        // Held in the events (a window that waits for the user, a nested loop): a gap.
        if (waitClock().nowMs() - pumped > kStallSlackMs)
            m_gapPending = true;
        bool captured = true;
        const bool busFree = m_program.bus().busState() == 1;
        const size_t i = size_t(sigSel - 1);

        if (t.triggerArmed && busFree) {
            const bool wasEmpty = nodeSet.isEmpty();
            if (!readForTrigger(nodeSet)) {
                captured = false;
                passFailed = true;
                if (!s.commOnline)
                    communicationLost();
            } else {
                const FixedPoint v = triggerSignalValue(t.triggerChannel);
                const bool holds = t.triggerEdge == 1 ? v <= t.triggerLevel : v >= t.triggerLevel;
                if (!holds) {
                    captured = false;
                    t.triggerFired = false;
                    t.triggerFileLatch = false;
                } else {
                    t.triggerArmed = !m_setup.singleShot;
                    t.triggerFired = true;
                }
            }
            sweepRead = sweepRead || (wasEmpty && !nodeSet.isEmpty());
        }

        if (m_setup.longTerm) {
            const double now = trendNow();
            if (!(t.m_datRecordingStartTime <= now && now < t.m_datRecordingStopTime)) {
                captured = false;
                t.triggerFired = false;
                t.triggerFileLatch = false;
            }
        }

        // A pass without the bus reads nothing, so it neither draws nor buffers nor counts.
        if (!busFree)
            captured = false;
        // What was not captured was not sampled: the lines break before the next point.
        if (!captured)
            m_gapPending = true;

        if (captured && !updateBegun && m_chart) {
            m_chart->beginUpdate();
            updateBegun = true;
        }

        if (captured) {
            m_host->passCaptured();
            if (!signalIsSelected(sigSel)) {
                t.trendRecordValues[i] = 0;
            } else {
                const bool wasEmpty = !nodeSet.contains(m_channels[i].node);
                // A channel that shares its starter with an earlier one reads nothing itself: its
                // value comes with the earlier channel's read, and when that read failed it has
                // no value either.
                const bool follower = m_channels[i].active && m_channels[i].group != sigSel;
                if ((!follower || !wasEmpty) && timedRead(sigSel, nodeSet)) {
                    unread[i] = false;
                    sweepRead = sweepRead || (wasEmpty && m_channels[i].active);
                    if (stopRequested()) {
                        if (updateBegun)
                            m_chart->endUpdate();
                        restoreAfterLoop(sigSel);
                        return;
                    }
                    const qint32 slot = m_channels[i].signalSlot;
                    const FixedPoint yMin = signalMinimum(slot);
                    const FixedPoint yMax = signalMaximum(slot);
                    const FixedPoint v = triggerSignalValue(sigSel);
                    t.trendScaleMin[i] = yMin;
                    t.trendScaleMax[i] = yMax;
                    t.trendRecordValues[i] = v;
                    if (m_chart) {
                        // The sweep's point is stamped when its first value has come in; a value
                        // taken after a gap starts a point of its own.
                        if (!m_pointOpen || m_gapPending)
                            openPoint();
                        m_pointOpen = true;
                        m_chart->plotArray(1, yMin, yMax, v, sigSel);
                    }
                } else {
                    unread[i] = true;
                    passFailed = true;
                    sweepRead = true;
                    if (!s.commOnline)
                        communicationLost();
                }
            }
        } else if (!busFree && signalIsSelected(sigSel)) {
            // The keypad has the bus: the same channel is tried at the next pass.
            sigSel = sigSel > 1 ? sigSel - 1 : kTrendChannels;
        }

        if (passFailed) {
            sweepFailed = true;
            t.trendReadsFailing = true;
        }
        const bool valuesRead = !passFailed && !anyUnread();
        if (captured && valuesRead) {
            bufferTrendRecord(m_ring, t.trendRecordValues, trendNow());
            if (t.trendRecording && sigSel == kTrendChannels && !sweepFailed) {
                ++t.sweepsSinceStore;
                if (t.sweepsSinceStore >= t.trendSampleRate) {
                    writeTrendRecord(t, m_program.state(), m_program.files(), t.trendRecordValues, t.triggerFired);
                    t.sweepsSinceStore = 0;
                }
            }
        }

        if (sigSel == kTrendChannels) {
            // A whole sweep read without a failure: the reads work again.
            if (!sweepFailed && busFree)
                t.trendReadsFailing = false;
            if (updateBegun)
                m_chart->endUpdate();
            updateBegun = false;
            m_host->sweepDone();
            m_program.bus().synchronizeWithKeypad(t.trendPanelTrigger);
        }

        if (stopRequested()) {
            if (updateBegun)
                m_chart->endUpdate();
            restoreAfterLoop(1);
            return;
        }
        // A sweep that sent nothing (waiting for the recording window) waits for events
        // instead of spinning.
        if (sigSel == kTrendChannels && !sweepRead)
            waitProcessingEvents([this] { return stopRequested(); }, kIdleSweepMs);
    }
}

void TrendAcquisition::restoreAfterLoop(int firstRepeated) {
    ProgramState &s = m_program.state();
    TrendState &t = m_trend;
    if (m_chart)
        m_chart->followNewest(false);
    // The open point repeats the last value instead of dropping to 0, but never one that was
    // not read: after a lost link, or for a channel whose read failed, it stays empty.
    if (m_chart && m_pointOpen && t.trendChartIndex > 0 && !m_linkLost)
        for (int n = firstRepeated; n <= kTrendChannels; ++n)
            if (signalIsSelected(n) && !m_unread[size_t(n - 1)] && signalDivisor(m_setup.signalSlots[size_t(n - 1)]) > 0)
                m_chart->repeatPreviousPoint(n);
    t.trendPanelTrigger = false;
    t.trendReadsFailing = false;
    if (s.keypadActive)
        m_program.bus().setBusState(2);
    t.triggerArmed = false;
    resetRecordingWindow(t);
    m_host->unlockControls();
    // What the stop request restores; it is run here whichever way the loop was stopped.
    t.trendStop = true;
    s.trendRunning = false;
    if (t.trendRecording)
        m_host->turnRecordOff(t, m_program.files());
    m_host->runEnded();
}

}  // namespace kln2
