#pragma once

// The trend recorder's acquisition: the start checks, the set-up of the six channels, and the
// polling loop that serves one channel per pass on the UI thread until it is asked to stop.
// Each pass pumps events, so Stop, Close and the window's other handlers run nested inside
// it and reach the loop only through requestStop. The loop knows the window through two small
// interfaces: the chart it draws into (TrendPlotSink) and the host that owns the controls.
// Times come from the model's clock (trendNow), which tests replace.

#include "foundation/fixedpoint.h"
#include "monitor/signalchannel.h"
#include "trend/trendfile.h"
#include "trend/trendstate.h"

#include <array>
#include <functional>

namespace kln2 {

class Program;
struct TextFileState;

// What the window's controls say when "Trender On" is pressed.
struct TrendAcquisitionSetup {
    std::array<quint16, kTrendChannels> nodes{};  // the channel's starter (0: none)
    std::array<qint32, kTrendChannels> signalSlots{-1, -1, -1, -1, -1, -1};
    bool multiDrop = false;
    quint16 triggerChannel = 0;  // 0 Auto, 1..6
    quint8 triggerEdge = 0;      // 0 rise, 1 fall
    qint64 triggerLevel = 0;     // fixed point
    bool singleShot = false;
    // Long-term window: off, automatic start, or automatic start and stop.
    enum class Window { None, Start, StartStop };
    bool longTerm = false;
    Window longTermWindow = Window::None;
    double longTermStart = 0;  // days
    double longTermStop = 0;
};

// The window as the loop needs it. Every operation does nothing by default except
// turnRecordOff, which closes the recording file of the state and the file state it is given.
class TrendLoopHost {
public:
    virtual ~TrendLoopHost() = default;
    // The automatic playback is stopped before a start.
    virtual void stopPlayback() {}
    // The trigger channel selected has no signal: the selector goes back to "Auto".
    virtual void resetTriggerSelector() {}
    // Controls locked for the run, and unlocked again at every way out.
    virtual void lockControls() {}
    virtual void unlockControls() {}
    // The channels' limits are known: legends, check boxes and visibility.
    virtual void setupChannels() {}
    // One sweep was drawn (the chart is repainted, lamps follow).
    virtual void sweepDone() {}
    // A pass goes on to read its channel (the window drops its start-up pointer).
    virtual void passCaptured() {}
    // The stop request's restore after the loop: the window re-enables what a stopped
    // recorder offers. A running recording is switched off through turnRecordOff first.
    virtual void runEnded() {}
    virtual void turnRecordOff(TrendState &t, TextFileState &files);
};

class TrendAcquisition {
public:
    enum class Outcome {
        Ignored,        // already running, or the bus is not free
        Offline,        // not online
        NotScanned,     // multi-drop link without a network scan
        PlaybackOnly,   // the window was opened offline
        NoSignals,      // nothing selected
        ScalingFailed,  // the scaling read at start failed
        Ran,            // the loop ran and has ended
    };

    // The loop works on t and fills Ring; both outlive it, as does the program whose link, bus
    // owner and state it uses.
    TrendAcquisition(Program &program, TrendState &t, SampleRing &ring, TrendPlotSink *chart, TrendLoopHost *host);
    TrendAcquisition(const TrendAcquisition &) = delete;
    TrendAcquisition &operator=(const TrendAcquisition &) = delete;
    void setChart(TrendPlotSink *chart) { m_chart = chart; }

    // Start checks, set-up and the loop; returns when the loop has ended.
    Outcome run(const TrendAcquisitionSetup &setup);
    // The stop request: the loop ends after its current pass, a read in flight is cancelled.
    void requestStop();
    bool stopRequested() const;

    const SignalChannel &channel(int n) const { return m_channels[size_t(n - 1)]; }
    // Whether channel n's selector shows a real signal (not the "NOT USED" entry, not empty).
    bool signalIsSelected(int n) const;

    // Points the chart holds before it starts over.
    static constexpr int kChartPoints = 50000;
    // Pause of a sweep that read nothing (trigger waiting for a window), so an idle loop
    // does not spin.
    static constexpr int kIdleSweepMs = 20;
    // What a pass may spend beyond its requests (events, a redraw, the file) before the time
    // counts as a gap in the sampling, after which the chart's lines break.
    static constexpr qint64 kStallSlackMs = 500;

private:
    Outcome setUp();
    void loop();
    // Channel n's read, timed: one that took longer than its requests can take answered at
    // once leaves a gap.
    bool timedRead(int n, SweepNodeSet &nodeSet);
    // Signal groups that channel n's read asks for (none when its starter was read already).
    int groupsToRead(int n, const SweepNodeSet &nodeSet) const;
    qint64 readAllowanceMs(int groups) const;
    // The sweep's point on the chart, after a break when a gap came before it.
    void openPoint();
    bool readForTrigger(SweepNodeSet &nodeSet);
    void communicationLost();
    void restoreAfterLoop(int firstRepeated);
    FixedPoint triggerSignalValue(int n);

    Program &m_program;
    TrendState &m_trend;
    SampleRing &m_ring;
    TrendPlotSink *m_chart;
    TrendLoopHost *m_host;
    TrendLoopHost m_noHost;
    TrendAcquisitionSetup m_setup;
    std::array<SignalChannel, kTrendChannels> m_channels{};
    // Channels whose last read failed, and whether the loop ends because the link was lost:
    // then no point repeats a value that was not read.
    std::array<bool, kTrendChannels> m_unread{};
    bool m_linkLost = false;
    // Nothing was sampled for a while (a pass not captured, a read or the events held the
    // loop): the next point starts the lines anew.
    bool m_gapPending = false;
    bool m_pointOpen = false;
};

}  // namespace kln2
