#pragma once

// The trend recorder without its window: the working state and the sample ring, the
// acquisition loop and the recording commands that work on them, and what playback, the demo
// and the CSV export do with them. The window owns one and shows what it holds; a test runs
// one with a chart of its own, or with none.

#include "trend/samplering.h"
#include "trend/trendacquisition.h"
#include "trend/trendfile.h"
#include "trend/trendrecording.h"
#include "trend/trendstate.h"

#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace kln2 {

class Program;

class TrendController {
public:
    // Program is the one whose link, bus owner, state and files the recorder uses; Host is the
    // window as the loop sees it (nullptr: none).
    explicit TrendController(Program &program, TrendLoopHost *host = nullptr);
    TrendController(const TrendController &) = delete;
    TrendController &operator=(const TrendController &) = delete;

    TrendState &trendState() { return m_state; }
    const TrendState &trendState() const { return m_state; }
    SampleRing &sampleRing() { return m_ring; }
    const SampleRing &sampleRing() const { return m_ring; }
    TrendAcquisition &acquisition() { return m_acquisition; }
    TrendRecordingControl &recording() { return m_recording; }
    // The chart the loop draws into (not owned).
    void setChart(TrendPlotSink *chart) { m_acquisition.setChart(chart); }

    // --- Playback of a trend file
    // Checks the file and counts its records (playbackRecordCount); false when it holds none
    // or a failure was shown.
    bool scanFile(const QString &fileName);
    // After a scan: this program switched to the file's firmware and starter type when they are
    // not the selected ones. Unsupported ones are reported and give false. Before a switch,
    // Proceed is asked with the firmware's index (the window's save question); false from it
    // cancels. *Switched tells whether the selection changed.
    bool activateFileFirmware(const std::function<bool(int flash)> &proceed, bool *switched);
    // The file's records into Chart (may be nullptr) and the ring, at most kMaxLoadedRecords;
    // when the file holds more the user is told how many of them were loaded.
    bool loadFile(const QString &fileName, TrendPlotSink *chart);
    // Records a load of the scanned file takes: the first kMaxLoadedRecords at most.
    int loadedRecordCount() const { return std::min(m_state.playbackRecordCount, kMaxLoadedRecords); }

    struct TimeRange {
        double xMin = 0;
        double xMax = 0;
    };
    enum class Step { Home, FastReverse, Reverse, Forward, FastForward };
    // Where a playback button takes the chart now showing XMin..XMax; nothing without a file
    // shown, before its start going back or with its end in view going forward.
    std::optional<TimeRange> step(Step kind, double xMin, double xMax) const;
    // Whether the shown file's last record is at or left of XMax.
    bool fileEndVisible(double xMax) const;
    // The range the playback bar shows at Position (1..records loaded): from that record's time
    // on; nothing without records.
    std::optional<TimeRange> barRange(int position) const;

    // --- Demo (offline): simulated values of the first four signals
    // Starts a demo chart at Now: selected[n-1] tells whether channel n shows its signal signalSlots[n-1].
    void startDemo(double now, const std::array<bool, kTrendChannels> &selected,
                   const std::array<int, kTrendChannels> &signalSlots);
    // One demo sweep into Chart, stamped with the model's clock; Selected as above.
    void demoSweep(TrendPlotSink &chart, const std::array<bool, kTrendChannels> &selected);

    // --- Samples
    void clearSamples() { m_ring.clear(); }
    // "CSV": the ring into a file chosen in the save dialog (warnings while the recorder runs or
    // without samples, the extension put right, the replace question).
    void exportCsv();

    // The window closes: a running recording may be saved first and is switched off.
    void closeRecording();

    // Steps of the playback buttons (days).
    static constexpr double kFastStep = 1.0 / 86400.0;
    static constexpr double kNormalStep = 1.0 / 864000.0;

private:
    Program &m_program;
    TrendState m_state;
    SampleRing m_ring;
    TrendAcquisition m_acquisition;
    TrendRecordingControl m_recording;
};

}  // namespace kln2
