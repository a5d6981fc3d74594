#pragma once

#include "support/testprogram.h"
#include "trend/trendcontroller.h"
#include "trend/trendfile.h"

namespace kln2::test {

// The recorder's working state and sample ring as a test without a window holds them: in a
// controller of its own, at their start values.
class TrendStateHolder {
protected:
    TrendState &trend() { return m_recorder.trendState(); }
    SampleRing &sampleRing() { return m_recorder.sampleRing(); }
    // Start values and an empty ring again; whoever was handed them keeps working on them.
    void resetTrend() {
        trend() = TrendState();
        sampleRing().clear();
    }

    // Scan and load as the playback does; false when either failed.
    bool load(const QString &path, TrendPlotSink *sink = nullptr) {
        int records = 0;
        if (!scanTrendFile(trend(), programState(), fileState(), path, 0, records))
            return false;
        trend().playbackRecordCount = records;
        return loadWholeTrendFile(trend(), sampleRing(), programState(), fileState(), path, sink);
    }

    TestProgram m_program;
    TrendController m_recorder{m_program};
};

}  // namespace kln2::test
