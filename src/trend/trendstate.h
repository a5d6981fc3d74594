#pragma once

// The trend recorder's working state: trigger, sample rate, the values of the last plotted
// sweep, the chart's time base, the recording file and what the last trend file read gave.
// The recorder's controller (trendcontroller.h) owns it together with the sample ring and hands
// it to the loop, the recording, the file reader and writer and the chart; a tool that reads
// files keeps its own. A new instance holds the start values. TrendRunning and CustomSampleRate
// live with the other program flags in State().

#include "drivemodel/modeltypes.h"
#include "trend/samplering.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace kln2 {

class TrendLoadProgress;

using TTrendValues = std::array<qint64, kTrendChannels>;  // index 0 is channel 1

struct TrendState {
    // --- Trigger and capture
    quint16 TriggerChannel = 0;  // 0 Auto, 1..6
    quint8 TriggerEdge = 0;      // 0 rise, 1 fall
    qint64 TriggerLevel = 0;     // fixed point
    bool TriggerArmed = false;
    bool TriggerFired = false;
    bool TriggerFileLatch = true;
    bool PassCaptured = false;

    // --- Sweeps and storing
    int TrendChartIndex = 0;
    quint16 TrendSampleRate = 1;
    quint16 SweepsSinceStore = 0;
    quint16 SampleRateValue = 10;  // the custom sample-rate dialog's value

    // --- Values of the last plotted sweep and the channels' limits (fixed point)
    TTrendValues TrendRecordValues{};
    TTrendValues TrendScaleMin{};
    TTrendValues TrendScaleMax{};
    TTrendValues TrendChannelMaximum{};
    TTrendValues TrendChannelMinimum{};

    // --- Recording window and time base (days)
    double m_datRecordingStartTime = -657434.0;
    double m_datRecordingStopTime = 2958465.99999;
    double TrendTimeSpan = 0.00023148 * 50 / 100;
    double TrendStartXMin = 0;
    double TrendStartXMax = 0;

    // --- Loop flags
    bool TrendStop = false;
    bool TrendOffline = false;
    bool TrendPanelTrigger = false;
    bool TrendDemoActive = false;
    bool TrendFileShown = false;
    // Reads of the running loop fail while the link stays online: nothing is drawn or recorded.
    bool TrendReadsFailing = false;

    // --- What the window's selectors and hidden scaling controls hold, as the files see them
    std::array<QString, kTrendChannels> SignalTexts;  // text of Signal<n>
    std::array<int, kTrendChannels> SignalSlots{-1, -1, -1, -1, -1, -1};
    std::array<QString, kTrendChannels> UnitTexts;    // SIG<n>UNIT
    std::array<bool, kTrendChannels> CustomScaling{}; // CB<n>

    // --- Recording file
    bool TrendRecording = false;
    bool TrendFileOpen = false;
    bool TrendDataRecorded = false;
    bool RecordingFilePresent = false;
    int TrendFileRecordCount = 0;
    double m_datOscTempFileTime = 0;
    QString m_strOscTempFile;
    double m_datOscTempFileFrequency = 0;  // long-term file interval; 0 none
    bool LongTerm = false;                 // "Enable long-term trending"
    bool LongTermTriggerRule = false;      // "Signal is triggered" selected
    std::function<QString()> MakeLongTermFileName;

    // --- The last trend file read
    bool TrendMinValuesLegacy = false;
    bool TrendMaxValuesLegacy = false;
    bool TrendMsTimeFormat = false;
    QString TrendRecordTimeText;
    TTrendValues TrendFileValues{};
    std::array<int, kTrendChannels> PlaybackSignalSlots{};
    std::array<QString, kTrendChannels> PlaybackUnits;
    std::array<bool, kTrendChannels> TrendScaleActive{};
    bool TrendUnitsRead = false;
    bool TrendScaleActiveRead = false;
    int PlaybackRecordCount = 0;
    double PlaybackEndTime = 0;
    double PlaybackStartTime = 0;      // time of the first record loaded
    int TrendMidnightWraps = 0;        // times the record time went back past midnight
    QStringList TrendInfoLines;        // an "[INFO]" section of a legacy file
    // The loading window the reader drives while a file is loaded (not owned); none: nullptr.
    TrendLoadProgress *LoadProgress = nullptr;
};

}  // namespace kln2
