#pragma once

// The trend recorder's working state: trigger, sample rate, the values of the last plotted
// sweep, the chart's time base, the recording file and what the last trend file read gave.
// The recorder's controller (trendcontroller.h) owns it together with the sample ring and hands
// it to the loop, the recording, the file reader and writer and the chart; a tool that reads
// files keeps its own. A new instance holds the start values. trendRunning and customSampleRate
// live with the other program flags in the program's state.

#include "drivemodel/modeltypes.h"
#include "trend/samplering.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace kln2 {

class TrendLoadProgress;

using TrendValues = std::array<qint64, kTrendChannels>;  // index 0 is channel 1

struct TrendState {
    // --- Trigger and capture
    quint16 triggerChannel = 0;  // 0 Auto, 1..6
    quint8 triggerEdge = 0;      // 0 rise, 1 fall
    qint64 triggerLevel = 0;     // fixed point
    bool triggerArmed = false;
    bool triggerFired = false;
    bool triggerFileLatch = true;
    bool passCaptured = false;

    // --- Sweeps and storing
    int trendChartIndex = 0;
    quint16 trendSampleRate = 1;
    quint16 sweepsSinceStore = 0;
    quint16 sampleRateValue = 10;  // the custom sample-rate dialog's value

    // --- Values of the last plotted sweep and the channels' limits (fixed point)
    TrendValues trendRecordValues{};
    TrendValues trendScaleMin{};
    TrendValues trendScaleMax{};
    TrendValues trendChannelMaximum{};
    TrendValues trendChannelMinimum{};

    // --- Recording window and time base (days)
    double m_datRecordingStartTime = -657434.0;
    double m_datRecordingStopTime = 2958465.99999;
    double trendTimeSpan = 0.00023148 * 50 / 100;
    double trendStartXMin = 0;
    double trendStartXMax = 0;

    // --- Loop flags
    bool trendStop = false;
    bool trendOffline = false;
    bool trendPanelTrigger = false;
    bool trendDemoActive = false;
    bool trendFileShown = false;
    // Reads of the running loop fail while the link stays online: nothing is drawn or recorded.
    bool trendReadsFailing = false;

    // --- What the window's selectors and hidden scaling controls hold, as the files see them
    std::array<QString, kTrendChannels> signalTexts;  // text of Signal<n>
    std::array<int, kTrendChannels> signalSlots{-1, -1, -1, -1, -1, -1};
    std::array<QString, kTrendChannels> unitTexts;    // SIG<n>UNIT
    std::array<bool, kTrendChannels> customScaling{}; // CB<n>

    // --- Recording file
    bool trendRecording = false;
    bool trendFileOpen = false;
    bool trendDataRecorded = false;
    bool recordingFilePresent = false;
    int trendFileRecordCount = 0;
    double m_datOscTempFileTime = 0;
    QString m_strOscTempFile;
    double m_datOscTempFileFrequency = 0;  // long-term file interval; 0 none
    bool longTerm = false;                 // "Enable long-term trending"
    bool longTermTriggerRule = false;      // "Signal is triggered" selected
    std::function<QString()> makeLongTermFileName;

    // --- The last trend file read
    bool trendMinValuesLegacy = false;
    bool trendMaxValuesLegacy = false;
    bool trendMsTimeFormat = false;
    QString trendRecordTimeText;
    TrendValues trendFileValues{};
    std::array<int, kTrendChannels> playbackSignalSlots{};
    std::array<QString, kTrendChannels> playbackUnits;
    std::array<bool, kTrendChannels> trendScaleActive{};
    bool trendUnitsRead = false;
    bool trendScaleActiveRead = false;
    int playbackRecordCount = 0;
    double playbackEndTime = 0;
    double playbackStartTime = 0;      // time of the first record loaded
    // The times of the records loaded, in the file's order: the slide bar's positions.
    std::vector<double> playbackRecordTimes;
    // The typical time (days) from one record of the file to the next, as the scan found it
    // between records that carry milliseconds; 0 when it found none.
    double playbackRecordSpacing = 0;
    int trendMidnightWraps = 0;        // times the record time went back past midnight
    QStringList trendInfoLines;        // an "[INFO]" section of a legacy file
    // The loading window the reader drives while a file is loaded (not owned); none: nullptr.
    TrendLoadProgress *loadProgress = nullptr;
};

}  // namespace kln2
