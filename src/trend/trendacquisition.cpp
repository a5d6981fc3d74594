#include "trend/trendacquisition.h"

#include "comm/busowner.h"
#include "comm/drivelink.h"
#include "comm/eventwait.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "platform/promptservice.h"
#include "trend/trendtime.h"

#include <QCoreApplication>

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

void selectScalingColumnOf(int n) {
    State().ScalingCache.Selector = quint8(n);
    SelectScalingColumn();
}

}  // namespace

void TrendLoopHost::TurnRecordOff(TrendState &t) {
    t.TrendRecording = false;
    CloseTrendFile(t);
}

TrendAcquisition::TrendAcquisition(TrendState &t, TSampleRing &Ring, TrendPlotSink *Chart, TrendLoopHost *Host)
    : m_trend(t), m_ring(Ring), m_chart(Chart), m_host(Host ? Host : &m_noHost) {}

bool TrendAcquisition::SignalIsSelected(int n) const {
    if (n < 1 || n > kTrendChannels)
        return false;
    const qint32 slot = m_setup.Slots[size_t(n - 1)];
    return IsSignalSlot(slot) && !IsPlainSignal(slot);
}

bool TrendAcquisition::StopRequested() const {
    return m_trend.TrendStop || busOwner().stopRequested(BusUser::Trend);
}

void TrendAcquisition::RequestStop() {
    m_trend.TrendStop = true;
    State().TrendRunning = false;
    busOwner().requestStop(BusUser::Trend);
}

FixedPoint TrendAcquisition::TriggerSignalValue(int n) {
    if (n < 1 || n > kTrendChannels)
        return 0;
    const TSignalChannel &c = m_channels[size_t(n - 1)];
    if (!IsSignalSlot(c.SignalSlot))
        return 0;
    SetSignalValue(c.SignalSlot, c.Value);
    return SignalValue(c.SignalSlot, false);
}

TrendAcquisition::Outcome TrendAcquisition::Run(const TrendAcquisitionSetup &Setup) {
    ProgramState &s = State();
    TrendState &t = m_trend;
    if (s.TrendRunning)
        return Outcome::Ignored;
    if (!s.CommOnline) {
        ask(PromptKind::Confirmation, kOfflineText, pbOk);
        return Outcome::Offline;
    }
    if (Setup.MultiDrop && !s.NetworkScanned) {
        showInformation(QStringLiteral("Please scan network first!"));
        return Outcome::NotScanned;
    }
    m_host->StopPlayback();
    t.SweepsSinceStore = 0;
    if (t.TrendOffline) {
        showInformation(QStringLiteral("Option not active, playback mode only!"));
        return Outcome::PlaybackOnly;
    }
    // The previous run may still be unwinding after a Stop, or another loop, a transfer or a
    // scan holds the bus: then this start is ignored.
    LoopHold hold(BusUser::Trend);
    if (!hold.began())
        return Outcome::Ignored;
    m_setup = Setup;
    const Outcome prepared = setUp();
    if (prepared != Outcome::Ran)
        return prepared;
    loop();
    return Outcome::Ran;
}

TrendAcquisition::Outcome TrendAcquisition::setUp() {
    ProgramState &s = State();
    TrendState &t = m_trend;
    t.TriggerChannel = m_setup.TriggerChannel <= kTrendChannels ? m_setup.TriggerChannel : 0;
    t.TriggerEdge = m_setup.TriggerEdge;
    t.TriggerLevel = m_setup.TriggerLevel;
    m_host->LockControls();
    t.TrendStop = false;

    t.TriggerArmed = false;
    t.TriggerFired = false;
    t.TriggerFileLatch = true;
    if (t.TriggerChannel > 0) {
        if (SignalIsSelected(t.TriggerChannel)) {
            t.TriggerArmed = true;
        } else {
            m_host->ResetTriggerSelector();
            t.TriggerChannel = 0;
            showInformation(QStringLiteral("Trigger channel selected is not activated!"));
        }
    }

    resetRecordingWindow(t);
    if (m_setup.LongTerm) {
        if (m_setup.LongTermWindow == TrendAcquisitionSetup::Window::Start) {
            t.m_datRecordingStartTime = m_setup.LongTermStart;
        } else if (m_setup.LongTermWindow == TrendAcquisitionSetup::Window::StartStop &&
                   m_setup.LongTermStop > m_setup.LongTermStart) {
            t.m_datRecordingStartTime = m_setup.LongTermStart;
            t.m_datRecordingStopTime = m_setup.LongTermStop;
        }
    }

    for (int n = 1; n <= kTrendChannels; ++n) {
        const size_t i = size_t(n - 1);
        SetupSignalChannel(m_channels, n, m_setup.Nodes[i], m_setup.Slots[i]);
        // The loop's own rule: a "NOT USED" selection is inactive whatever its node.
        if (!SignalIsSelected(n))
            m_channels[i].Active = false;
    }
    if (m_chart)
        m_chart->Osc1_ClearData();
    t.TrendChartIndex = 0;

    bool any = false;
    for (int n = 1; n <= kTrendChannels; ++n)
        any = any || SignalIsSelected(n);
    if (!any) {
        showInformation(
            QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
        t.TrendStop = true;
        t.TriggerArmed = false;
        resetRecordingWindow(t);
        m_host->UnlockControls();
        return Outcome::NoSignals;
    }

    const double now = TrendNow();
    t.TrendStartXMin = now;
    t.TrendStartXMax = now + t.TrendTimeSpan;
    if (m_chart)
        m_chart->SetTimeRange(t.TrendStartXMin, t.TrendStartXMax);
    s.TrendRunning = true;

    for (int n = 1; n <= kTrendChannels; ++n) {
        if (kln2::ReadSignalScaling(driveLink(), m_channels, n, m_setup.MultiDrop, busOwner().cancelFlag(BusUser::Trend)))
            continue;
        // The user's own Stop or Close cancelled the read: nothing to report.
        const bool cancelled = StopRequested();
        t.TrendStop = true;
        t.TriggerArmed = false;
        resetRecordingWindow(t);
        m_host->UnlockControls();
        if (!cancelled)
            showWarning(QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry."));
        s.TrendRunning = false;
        return Outcome::ScalingFailed;
    }

    // Each channel's limits come from its own starter's scaling column.
    for (int n = 1; n <= kTrendChannels; ++n) {
        const size_t i = size_t(n - 1);
        t.TrendChannelMaximum[i] = 0;
        t.TrendChannelMinimum[i] = 0;
        if (!SignalIsSelected(n))
            continue;
        selectScalingColumnOf(n);
        t.TrendChannelMaximum[i] = SignalMaximum(m_setup.Slots[i]);
        t.TrendChannelMinimum[i] = SignalMinimum(m_setup.Slots[i]);
    }
    m_host->SetupChannels();
    t.TrendFileShown = false;

    if (t.TriggerArmed && m_chart) {
        m_chart->Osc1_BeginUpdate();
        t.TrendChartIndex = m_chart->AddIndex(now);
        m_chart->Osc1_EndUpdate();
    }
    m_ring.Clear();
    // The live chart moves on with the recording.
    if (m_chart)
        m_chart->FollowNewest(true);
    return Outcome::Ran;
}

bool TrendAcquisition::readForTrigger(TSweepNodeSet &NodeSet) {
    for (int k = 1; k <= kTrendChannels; ++k)
        if (SignalIsSelected(k) && !ReadNodeSignals(driveLink(), m_channels, k, NodeSet, busOwner().cancelFlag(BusUser::Trend)))
            return false;
    return true;
}

void TrendAcquisition::communicationLost() {
    m_linkLost = true;
    if (!StopRequested())
        showInformation(QStringLiteral("Communication has been lost."));
    RequestStop();
}

void TrendAcquisition::loop() {
    ProgramState &s = State();
    TrendState &t = m_trend;
    TSweepNodeSet nodeSet;
    int sigSel = 0;
    bool pointOpen = false;  // the current sweep's chart point
    bool sweepRead = false;  // some request went out in the current sweep
    // A value that was not read is never stored as if it had been: a pass whose read failed
    // buffers no sample, and neither does any pass while a channel's last read failed (its
    // value would be an old one); a sweep with a failed read writes no record.
    bool sweepFailed = false;
    std::array<bool, kTrendChannels> &unread = m_unread;
    unread = {};
    m_linkLost = false;
    const auto anyUnread = [&] {
        for (int n = 1; n <= kTrendChannels; ++n)
            if (unread[size_t(n - 1)] && SignalIsSelected(n))
                return true;
        return false;
    };
    t.TrendReadsFailing = false;
    for (;;) {
        ++sigSel;
        if (sigSel > kTrendChannels) {
            nodeSet.Clear();
            sigSel = 1;
            pointOpen = false;
            sweepRead = false;
            sweepFailed = false;
        }
        bool passFailed = false;
        QCoreApplication::processEvents();
        bool captured = true;
        const bool busFree = busOwner().busState() == 1;
        const size_t i = size_t(sigSel - 1);

        if (t.TriggerArmed && busFree) {
            const bool wasEmpty = nodeSet.IsEmpty();
            if (!readForTrigger(nodeSet)) {
                captured = false;
                passFailed = true;
                if (!s.CommOnline)
                    communicationLost();
            } else {
                const FixedPoint v = TriggerSignalValue(t.TriggerChannel);
                const bool holds = t.TriggerEdge == 1 ? v <= t.TriggerLevel : v >= t.TriggerLevel;
                if (!holds) {
                    captured = false;
                    t.TriggerFired = false;
                    t.TriggerFileLatch = false;
                } else {
                    t.TriggerArmed = !m_setup.SingleShot;
                    t.TriggerFired = true;
                }
            }
            sweepRead = sweepRead || (wasEmpty && !nodeSet.IsEmpty());
        }

        if (m_setup.LongTerm) {
            const double now = TrendNow();
            if (!(t.m_datRecordingStartTime <= now && now < t.m_datRecordingStopTime)) {
                captured = false;
                t.TriggerFired = false;
                t.TriggerFileLatch = false;
            }
        }

        // A pass without the bus reads nothing, so it neither draws nor buffers nor counts.
        if (!busFree)
            captured = false;

        if (captured && !pointOpen && m_chart) {
            m_chart->Osc1_BeginUpdate();
            if (t.TrendChartIndex + 1 >= kChartPoints) {
                m_chart->Osc1_ClearData();
                t.SweepsSinceStore = 0;
            }
            t.TrendChartIndex = m_chart->AddIndex(TrendNow());
            pointOpen = true;
        }

        if (captured) {
            m_host->PassCaptured();
            if (!SignalIsSelected(sigSel)) {
                t.TrendRecordValues[i] = 0;
            } else {
                const bool wasEmpty = !nodeSet.Contains(m_channels[i].Node);
                // A channel that shares its starter with an earlier one reads nothing itself: its
                // value comes with the earlier channel's read, and when that read failed it has
                // no value either.
                const bool follower = m_channels[i].Active && m_channels[i].Group != sigSel;
                if ((!follower || !wasEmpty)
                    && ReadNodeSignals(driveLink(), m_channels, sigSel, nodeSet, busOwner().cancelFlag(BusUser::Trend))) {
                    unread[i] = false;
                    sweepRead = sweepRead || (wasEmpty && m_channels[i].Active);
                    if (StopRequested()) {
                        if (pointOpen && m_chart)
                            m_chart->Osc1_EndUpdate();
                        restoreAfterLoop(sigSel);
                        return;
                    }
                    const qint32 slot = m_channels[i].SignalSlot;
                    const FixedPoint yMin = SignalMinimum(slot);
                    const FixedPoint yMax = SignalMaximum(slot);
                    const FixedPoint v = TriggerSignalValue(sigSel);
                    t.TrendScaleMin[i] = yMin;
                    t.TrendScaleMax[i] = yMax;
                    t.TrendRecordValues[i] = v;
                    if (pointOpen && m_chart)
                        m_chart->Plot_Array(1, yMin, yMax, v, sigSel);
                } else {
                    unread[i] = true;
                    passFailed = true;
                    sweepRead = true;
                    if (!s.CommOnline)
                        communicationLost();
                }
            }
        } else if (!busFree && SignalIsSelected(sigSel)) {
            // The keypad has the bus: the same channel is tried at the next pass.
            sigSel = sigSel > 1 ? sigSel - 1 : kTrendChannels;
        }

        if (passFailed) {
            sweepFailed = true;
            t.TrendReadsFailing = true;
        }
        const bool valuesRead = !passFailed && !anyUnread();
        if (captured && valuesRead) {
            BufferTrendRecord(m_ring, t.TrendRecordValues, TrendNow());
            if (t.TrendRecording && sigSel == kTrendChannels && !sweepFailed) {
                ++t.SweepsSinceStore;
                if (t.SweepsSinceStore >= t.TrendSampleRate) {
                    WriteTrendRecord(t, t.TrendRecordValues, t.TriggerFired);
                    t.SweepsSinceStore = 0;
                }
            }
        }

        if (sigSel == kTrendChannels) {
            // A whole sweep read without a failure: the reads work again.
            if (!sweepFailed && busFree)
                t.TrendReadsFailing = false;
            if (pointOpen && m_chart)
                m_chart->Osc1_EndUpdate();
            m_host->SweepDone();
            busOwner().SynchronizeWithKeypad(t.TrendPanelTrigger);
        }

        if (StopRequested()) {
            if (pointOpen && m_chart && sigSel != kTrendChannels)
                m_chart->Osc1_EndUpdate();
            restoreAfterLoop(1);
            return;
        }
        // A sweep that sent nothing (waiting for the recording window) waits for events
        // instead of spinning.
        if (sigSel == kTrendChannels && !sweepRead)
            waitProcessingEvents([this] { return StopRequested(); }, kIdleSweepMs);
    }
}

void TrendAcquisition::restoreAfterLoop(int FirstRepeated) {
    ProgramState &s = State();
    TrendState &t = m_trend;
    if (m_chart)
        m_chart->FollowNewest(false);
    // The open point repeats the last value instead of dropping to 0, but never one that was
    // not read: after a lost link, or for a channel whose read failed, it stays empty.
    if (m_chart && t.TrendChartIndex > 0 && !m_linkLost)
        for (int n = FirstRepeated; n <= kTrendChannels; ++n)
            if (SignalIsSelected(n) && !m_unread[size_t(n - 1)] && SignalDivisor(m_setup.Slots[size_t(n - 1)]) > 0)
                m_chart->RepeatPreviousPoint(n);
    t.TrendPanelTrigger = false;
    t.TrendReadsFailing = false;
    if (s.KeypadActive)
        busOwner().setBusState(2);
    t.TriggerArmed = false;
    resetRecordingWindow(t);
    m_host->UnlockControls();
    // What the stop request restores; it is run here whichever way the loop was stopped.
    t.TrendStop = true;
    s.TrendRunning = false;
    if (t.TrendRecording)
        m_host->TurnRecordOff(t);
    m_host->RunEnded();
}

}  // namespace kln2
