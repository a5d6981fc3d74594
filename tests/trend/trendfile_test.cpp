/*
 * Tests for the trend recorder's file functions: writing a recording, scanning and loading it
 * back, exporting the sample ring as CSV, and formatting a value field. The writer is used as
 * writeTrendFileHeader, then any number of writeTrendRecord calls, then closeTrendFile. The reader
 * is used as scanTrendFile, which checks the file and counts its records, then loadWholeTrendFile,
 * which the tests call only after copying that count into playbackRecordCount. The load passes
 * each record to a TrendPlotSink and buffers it in the sample ring. CountingSink stands in for the
 * chart, and TrendFileTest builds recordings from the header and scaling sections of the recorded
 * fixture.
 */
#include "foundation/fixedpoint.h"
#include "trendfixture.h"

#include "drivemodel/parametervalues.h"
#include "drivemodel/sharedtextfile.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <limits>
#include <vector>

#include <sys/stat.h>

namespace kln2::test {
namespace {

// The fixed-point value of 1.00, with four decimals: 123400 is 12.34 and 8500 is 0.85, as the CSV
// heading test prints them.
constexpr qint64 kOne = 10000;

// Counts what the loader hands to the chart.
class CountingSink final : public TrendPlotSink {
public:
    // Only counted; no test below checks it.
    void clearData() override { ++clears; }
    void beginUpdate() override {}
    void endUpdate() override {}
    // A break asked for by breakLines is charged to the index being added now, so breaks holds the
    // index of the first point of each new line. For example, eleven points, then a break, then a
    // twelfth point records 11. The return value is that new point's index.
    int addIndex(double time) override {
        if (breakPending)
            breaks.push_back(int(times.size()));
        breakPending = false;
        times.push_back(time);
        return int(times.size()) - 1;
    }
    // Only marks the break; nothing is recorded unless another addIndex follows.
    void breakLines() override { breakPending = true; }
    void setTimeRange(double, double) override {}
    // sigSel counts channels from 1, so channel 1's value lands in lastValue[0].
    void plotArray(int, FixedPoint, FixedPoint, FixedPoint value, int sigSel) override {
        ++plots;
        lastValue[size_t(sigSel - 1)] = value;
    }
    void checkLoadedValue(FixedPoint) override {}

    int clears = 0;
    // One call per plotted channel value: three records of six channels give 18.
    int plots = 0;
    std::vector<double> times;
    std::vector<int> breaks;  // indices whose line does not join the one before
    bool breakPending = false;
    // The last value plotted for each channel; it stays zero for a channel that is never plotted.
    std::array<FixedPoint, 6> lastValue{};
};

// The file functions on a state and ring of the test's own.
class TrendFileTest : public TrendTest, public TrendStateHolder {
protected:
    // A recording's file: the header and scaling of a recorded one, then one record with
    // channel 1 at 75.00 for each time (milliseconds from the first day's midnight; later days
    // pass midnight). Without milliseconds the records carry "hh:mm:ss" as older files do.
    QString recordedAt(const QString &name, const std::vector<double> &msTimes, bool withMs = true) {
        // Cutting at the first data record keeps the header and scaling sections and drops the
        // three recorded sweeps.
        QByteArray text = readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        text.truncate(text.indexOf("S1=   12.34"));
        for (const double ms : msTimes) {
            // Times go to the line builder in days, so milliseconds are divided by kTrendMsPerDay.
            QString line = trendDataLine({75 * kOne, 0, 0, 0, 0, 0}, ms / kTrendMsPerDay);
            // The six value fields take 12 characters each (72), and "TM=" brings the total to 75.
            // The old form appends "hh:mm:ss" and a separator where a millisecond line carries
            // "hh:mm:ss:zzz;" (75 + 13 = 88 characters).
            if (!withMs)
                line = line.left(75) + formatTrendTime(ms / kTrendMsPerDay).left(8) + QLatin1Char(';');
            // Lines end in CR LF, as in the recorded file.
            text += line.toLatin1() + "\r\n";
        }
        const QString path = m_env.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
};

// Times from a start and the spacings that follow it (all in ms).
std::vector<double> spacedFrom(double start, std::initializer_list<std::pair<int, double>> runs) {
    // The start is always the first time, and each run adds count times. For example,
    // spacedFrom(0, {{2, 100}, {1, 500}}) gives 0, 100, 200, 700.
    std::vector<double> times{start};
    for (const auto &[count, spacing] : runs)
        for (int i = 0; i < count; ++i)
            times.push_back(times.back() + spacing);
    return times;
}

using TrendFileWriter = TrendFileTest;

// The recorder's writer against a file typed from the format: header, scaling sections before
// the first record, three data lines of 88 characters.
TEST_F(TrendFileWriter, WritesTheFormatByteForByte) {
    TrendState &t = trend();
    const char *titles[] = {"Phase A Current", "Line AB Voltage", "Power Factor", "NOT USED", "NOT USED",
                            "Thermal Capacity"};
    // Channel 5's -1 is written as the recorded file has it; that file reads back with slot 1 on
    // both channels 4 and 5.
    const int channelSlots[] = {slotOf("PhsACur"), slotOf("LneAbVlt"), slotOf("PowFct"), 1, -1, slotOf("ThmCap")};
    for (size_t k = 0; k < 6; ++k) {
        t.signalTexts[k] = QLatin1String(titles[k]);
        t.signalSlots[k] = channelSlots[k];
    }
    // Scales are fixed-point: channel 6 runs from -10.00 to 100.00 and channel 3 from 0 to 1.00.
    t.trendScaleMin = {0, 0, 0, 0, 0, -10 * kOne};
    t.trendScaleMax = {150 * kOne, 600 * kOne, kOne, 0, 0, 100 * kOne};
    t.unitTexts = {QStringLiteral("A"), QStringLiteral("V"), QString(), QString(), QString(), QStringLiteral("%")};
    t.trendRecording = true;

    const QString path = m_env.file(QStringLiteral("out.KLN2O"));
    // The header opens the file, but no record has been written yet, so trendDataRecorded is still
    // false.
    ASSERT_TRUE(writeTrendFileHeader(trend(), programState(), fileState(), path));
    EXPECT_TRUE(t.trendFileOpen);
    EXPECT_FALSE(t.trendDataRecorded);
    // 123400, 4800000 and 8500 appear in the file as 12.34, 480.00 and 0.85.
    writeTrendRecord(trend(), programState(), fileState(), {123400, 4800000, 8500, 0, 0, -55000}, false);
    // Each record takes the clock's time when it is written; this one becomes "13:45:08:001".
    m_clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(13, 45, 8, 1)));
    writeTrendRecord(trend(), programState(), fileState(), {1234500, 5999900, 10000, 0, 0, 1000000}, false);
    // The last millisecond of the day, which the reader later gives back as 23:59:59.999.
    m_clock.setTime(QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59, 999)));
    // -1234.56, a negative value filling the whole field.
    writeTrendRecord(trend(), programState(), fileState(), {-12345600, 0, 0, 0, 0, 0}, false);
    EXPECT_EQ(t.trendFileRecordCount, 3);
    EXPECT_TRUE(t.trendDataRecorded);
    EXPECT_TRUE(closeTrendFile(trend(), fileState()));
    EXPECT_FALSE(t.trendFileOpen);

    // Every byte, including line ends and padding, must match the recorded file.
    EXPECT_EQ(readAll(path), readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O"))));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// /dev/full opens, but each write fails for lack of space, so the header already fails. The record
// and close that follow add no second message: one prompt in all, recording off, stop set, shared
// file closed.
TEST_F(TrendFileWriter, RecordingToAFullDeviceIsReportedOnceAndClosesTheFile) {
    trend().trendRecording = true;
    // Exactly one OK is queued, for the single expected message.
    prompts().then(pbOk);
    EXPECT_FALSE(writeTrendFileHeader(trend(), programState(), fileState(), QStringLiteral("/dev/full")));
    writeTrendRecord(trend(), programState(), fileState(), {1, 2, 3, 4, 5, 6}, false);
    closeTrendFile(trend(), fileState());
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("TREND RECORDER DATA FILE ERROR!")});
    EXPECT_FALSE(trend().trendFileOpen);
    EXPECT_FALSE(trend().trendRecording);
    EXPECT_TRUE(trend().trendStop);
    EXPECT_FALSE(fileState().sharedTextFile.isOpen());
}

// The limit is 50,000 records. All of them are written with no prompt; the 50,001st is refused
// with one "full" message, sets trendStop and leaves the count at 50,000.
TEST_F(TrendFileWriter, APlainRecordingStopsAtFiftyThousandRecords) {
    const QString path = m_env.file(QStringLiteral("full.KLN2O"));
    trend().signalSlots[0] = slotOf("PhsACur");
    ASSERT_TRUE(writeTrendFileHeader(trend(), programState(), fileState(), path));
    for (int i = 0; i < 50000; ++i)
        writeTrendRecord(trend(), programState(), fileState(), {i, 0, 0, 0, 0, 0}, false);
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_FALSE(trend().trendStop);
    prompts().then(pbOk);
    writeTrendRecord(trend(), programState(), fileState(), {1, 0, 0, 0, 0, 0}, false);
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("Trend Recorder is full!")});
    EXPECT_TRUE(trend().trendStop);
    EXPECT_EQ(trend().trendFileRecordCount, 50000);
    closeTrendFile(trend(), fileState());
    int records = 0;
    // The scan of the closed file confirms that only 50,000 records reached the disk.
    ASSERT_TRUE(scanTrendFile(trend(), programState(), fileState(), path, 0, records));
    EXPECT_EQ(records, 50000);
}

using TrendFileReader = TrendFileTest;

TEST_F(TrendFileReader, ARecordedFileReadsBack) {
    CountingSink sink;
    const QString path = copyWithTime(QStringLiteral("recorded-three-sweeps.KLN2O"), QStringLiteral("2024-03-14 23:59:59"));
    ASSERT_TRUE(load(path, &sink));
    const TrendState &t = trend();
    // The file's firmware number and frame rating go to the program state's file fields.
    EXPECT_EQ(programState().fileFlashNumber, 401);
    EXPECT_EQ(programState().fileFrameRating, 150);
    EXPECT_EQ(t.playbackRecordCount, 3);
    // Channels 4 and 5 read back with slot 1.
    const std::array<int, 6> channelSlots{slotOf("PhsACur"), slotOf("LneAbVlt"), slotOf("PowFct"), 1, 1, slotOf("ThmCap")};
    EXPECT_EQ(t.playbackSignalSlots, channelSlots);
    EXPECT_EQ(t.trendChannelMinimum, (TrendValues{0, 0, 0, 0, 0, -10 * kOne}));
    EXPECT_EQ(t.trendChannelMaximum, (TrendValues{150 * kOne, 600 * kOne, kOne, 0, 0, 100 * kOne}));
    EXPECT_EQ(t.playbackUnits[0], QStringLiteral("A"));
    EXPECT_EQ(t.playbackUnits[5], QStringLiteral("%"));
    // The played units are also copied into the live unit texts.
    EXPECT_EQ(t.unitTexts, t.playbackUnits);
    ASSERT_EQ(sink.times.size(), 3u);
    EXPECT_EQ(timeText(sink.times[0]), QStringLiteral("2024-03-14 13:45:07.123"));
    EXPECT_EQ(timeText(sink.times[2]), QStringLiteral("2024-03-14 23:59:59.999"));
    // Three records times six channels.
    EXPECT_EQ(sink.plots, 18);
    // The third written record's channel 1 value, -1234.56.
    EXPECT_EQ(sink.lastValue[0], -12345600);
    EXPECT_EQ(sampleRing().sampleCount, 3);
    // at(1) holds the first record written, so ring positions count from 1 here; at(3) below is
    // the third record.
    EXPECT_EQ(sampleRing().at(1).values, (TrendValues{123400, 4800000, 8500, 0, 0, -55000}));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The second record's time of day is earlier than the first's, so it is dated on the next day, and
// so is the playback end time.
TEST_F(TrendFileReader, ARecordingPastMidnightEndsOnTheNextDay) {
    const QString path = copyWithTime(QStringLiteral("past-midnight.KLN2O"), QStringLiteral("2024-03-15 00:00:05"));
    CountingSink sink;
    ASSERT_TRUE(load(path, &sink));
    ASSERT_EQ(sink.times.size(), 2u);
    EXPECT_EQ(timeText(sink.times[0]), QStringLiteral("2024-03-14 23:59:59.900"));
    EXPECT_EQ(timeText(sink.times[1]), QStringLiteral("2024-03-15 00:00:00.100"));
    EXPECT_EQ(timeText(trend().playbackEndTime), QStringLiteral("2024-03-15 00:00:00.100"));
}

TEST_F(TrendFileReader, AnOldFormatFileAfterANewOnePlaysWithSpacedTimes) {
    // A millisecond file loaded first sets trendMsTimeFormat; the old file has to clear it again.
    ASSERT_TRUE(load(copyWithTime(QStringLiteral("recorded-three-sweeps.KLN2O"), QStringLiteral("2024-03-14 23:59:59"))));
    EXPECT_TRUE(trend().trendMsTimeFormat);
    CountingSink sink;
    ASSERT_TRUE(load(copyWithTime(QStringLiteral("old-format-84-characters.KLN2O"), QStringLiteral("2024-02-01 09:00")),
                     &sink));
    EXPECT_FALSE(trend().trendMsTimeFormat);
    ASSERT_EQ(sink.times.size(), 3u);
    // Without milliseconds the records are spaced a millionth of a day apart (86,400,000 ms /
    // 1,000,000 = 86.4 ms), so the third is at 2 × 86.4 = 172.8 ms, shown as .173.
    EXPECT_EQ(timeText(sink.times[0]), QStringLiteral("2024-02-01 08:30:00.000"));
    EXPECT_EQ(timeText(sink.times[1]), QStringLiteral("2024-02-01 08:30:00.086"));
    EXPECT_EQ(timeText(sink.times[2]), QStringLiteral("2024-02-01 08:30:00.173"));
    // The ring carries the same spaced times, so an export shows distinct times.
    EXPECT_EQ(timeText(sampleRing().at(3).time), QStringLiteral("2024-02-01 08:30:00.173"));
}

TEST_F(TrendFileReader, ALegacyFileTakesTheSignalsOwnLimitsAndUnits) {
    // A line set before the load shows whether the legacy file overwrote the project's own
    // information.
    programState().projectInfoLines[0][0].line = QStringLiteral("the project's own line");
    ASSERT_TRUE(load(copyWithTime(QStringLiteral("old-format-84-characters.KLN2O"), QStringLiteral("2024-02-01 09:00"))));
    const TrendState &t = trend();
    EXPECT_EQ(t.playbackSignalSlots[0], slotOf("PhsACur"));
    EXPECT_EQ(t.playbackSignalSlots[1], slotOf("LneAbVlt"));
    EXPECT_EQ(t.playbackSignalSlots[2], slotOf("PowFct"));
    EXPECT_EQ(t.playbackSignalSlots[3], slotOf("NotUsd"));
    // With no scaling in the file, each channel's limits are the signal's own minimum and maximum.
    EXPECT_EQ(t.trendChannelMaximum[0], signalMaximum(slotOf("PhsACur")));
    EXPECT_EQ(t.trendChannelMaximum[2], signalMaximum(slotOf("PowFct")));
    EXPECT_EQ(t.trendChannelMinimum[0], signalMinimum(slotOf("PhsACur")));
    EXPECT_EQ(t.playbackUnits[0], QStringLiteral("A"));
    EXPECT_EQ(t.playbackUnits[1], QStringLiteral("V"));
    // A legacy "[INFO]" stays with the trend reader.
    EXPECT_EQ(programState().projectInfoLines[0][0].line, QStringLiteral("the project's own line"));
    EXPECT_EQ(t.trendInfoLines, (QStringList{QStringLiteral("Pump station 4"), QStringLiteral("Commissioning run")}));
}

TEST_F(TrendFileReader, AnUnknownSignalIdLeavesThatChannelOff) {
    // A first file puts Line AB Voltage on channel 2; the next file's unknown id must not keep it.
    ASSERT_TRUE(load(copyWithTime(QStringLiteral("recorded-three-sweeps.KLN2O"), QStringLiteral("2024-03-14 23:59:59"))));
    CountingSink sink;
    ASSERT_TRUE(load(dataFile(QStringLiteral("unknown-signal-id.KLN2O")), &sink));
    // The unknown id gives channel 2 slot 0, not the Line AB Voltage slot that the first file left
    // there.
    const std::array<int, 6> channelSlots{slotOf("PhsACur"), 0, slotOf("PowFct"), 1, 1, slotOf("ThmCap")};
    EXPECT_EQ(trend().playbackSignalSlots, channelSlots);
    // Five plot calls, and channel 2's last value is still zero.
    EXPECT_EQ(sink.plots, 5);
    EXPECT_EQ(sink.lastValue[1], 0);
}

// Each case presets every customScaling flag to true, so the result shows what the scan stored. A
// yes takes the file's flags (channels 1 and 6), a no clears them all, and a file whose scaling is
// all off asks nothing and clears them.
TEST_F(TrendFileReader, SpecialScalingIsOfferedOnce) {
    struct Case {
        const char *file;
        PromptButton answer;
        bool asked;
        std::array<bool, 6> scaling;
    };
    const Case cases[] = {
        {"special-scaling.KLN2O", pbYes, true, {true, false, false, false, false, true}},
        {"special-scaling.KLN2O", pbNo, true, {}},
        {"scale-active-all-off.KLN2O", pbYes, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        prompts().clear();
        trend().customScaling.fill(true);
        // An answer is queued only when the question is expected; in the third case an unexpected
        // prompt would show in the count below.
        if (c.asked)
            prompts().then(c.answer, QStringLiteral("special scaling"));
        int records = 0;
        EXPECT_TRUE(scanTrendFile(trend(), programState(), fileState(), dataFile(QLatin1String(c.file)), 0, records));
        EXPECT_EQ(prompts().shown().size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(prompts().shownTexts().value(0),
                      QStringLiteral("This trend file contains special scaling, would you like to activate the "
                                     "special scaling?"));
        }
        EXPECT_EQ(trend().customScaling, c.scaling);
    }
}

// Four empty unit values read as empty strings and do not fail the scan.
TEST_F(TrendFileReader, UnitsWithEmptyValuesAreRead) {
    int records = 0;
    ASSERT_TRUE(scanTrendFile(trend(), programState(), fileState(), dataFile(QStringLiteral("units-four-empty.KLN2O")), 0, records));
    const std::array<QString, 6> units{QStringLiteral("A"), QString(), QString(), QString(), QString(), QStringLiteral("%")};
    EXPECT_EQ(trend().playbackUnits, units);
}

// Each fixture's scan (and, when the scan passes, its load): the result, the records counted
// and every message shown, in order. Line-error questions are answered OK.
TEST_F(TrendFileReader, FixturesGiveTheirMessages) {
    struct Case {
        const char *file;
        bool scanOk;
        int records;
        bool loadOk;
        QStringList messages;
    };
    const Case cases[] = {
        {"data-line-of-71-characters.KLN2O", true, 2, true, {}},
        {"data-line-with-misplaced-separator.KLN2O", false, 1, false,
         {QStringLiteral("Error Trend Recorder data , line : 40!")}},
        {"bad-time-field.KLN2O", true, 2, false, {QStringLiteral("Error Trend Recorder data , line : 40!")}},
        // The load does not date a record by the time the scan saw last.
        {"first-record-without-time.KLN2O", true, 3, false, {QStringLiteral("Error Trend Recorder data , line : 39!")}},
        {"min-scaling-with-five-values.KLN2O", false, 0, false,
         {QStringLiteral("Error Trend Recorder Minimum Scaling Value line : 28!")}},
        {"max-key-without-equals-sign.KLN2O", false, 0, false,
         {QStringLiteral("Error Trend Recorder Maximum Scaling Value line : 32!")}},
        {"units-with-five-keys.KLN2O", false, 0, false, {QStringLiteral("Error Trend Recorder Unit Value line : 36!")}},
        {"signal-key-not-starting-with-s.KLN2O", false, 0, false,
         {QStringLiteral("Error Trend Recorder signal data , line : 24!")}},
        {"signal-channel-seven.KLN2O", false, 0, false, {QStringLiteral("Error Trend Recorder signal data , line : 24!")}},
        {"no-starter-type.KLN2O", false, 0, false, {QStringLiteral("KLN2 TYPE Information Missing!")}},
        {"no-firmware-number.KLN2O", false, 0, false, {QStringLiteral("Firmware Version missing!")}},
        {"no-signal-section.KLN2O", false, 0, false, {QStringLiteral("Signal information missing!")}},
        {"data-before-signals.KLN2O", false, 0, false, {QStringLiteral(" Signal Information must be before osc. data!")}},
        {"signals-before-starter-type.KLN2O", false, 0, false,
         {QStringLiteral("Flash number Information must be set before parameter section!, file transfer aborted!"),
          QStringLiteral("KLN2 TYPE Information must be set before parameter section!, file transfer aborted!")}},
        {"no-data-records.KLN2O", true, 0, false, {QStringLiteral("DATA FILE CONTAINS NO INFORMATION!")}},
        {"no-such-file.KLN2O", false, 0, false, {QStringLiteral("TREND RECORDER DATA FILE ERROR!")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Each fixture starts from a reset trend state, so nothing one file loaded carries into
        // the next case.
        resetTrend();
        prompts().clear();
        // One OK for each expected message answers the line-error questions.
        for (int i = 0; i < c.messages.size(); ++i)
            prompts().then(pbOk);
        // Starting at -1 shows that the scan writes the count even when it fails; the failing
        // cases expect 0.
        int records = -1;
        const QString path = dataFile(QLatin1String(c.file));
        const bool scanned = scanTrendFile(trend(), programState(), fileState(), path, 0, records);
        EXPECT_EQ(scanned, c.scanOk);
        EXPECT_EQ(records, c.records);
        bool loaded = false;
        if (scanned) {
            // The load takes its record count from the scan, as the caller does.
            trend().playbackRecordCount = records;
            // A null sink loads without a chart.
            loaded = loadWholeTrendFile(trend(), sampleRing(), programState(), fileState(), path, nullptr);
        }
        EXPECT_EQ(loaded, c.loadOk);
        EXPECT_EQ(prompts().shownTexts(), c.messages);
        // Whether the scan or load passes or fails, the shared file must be closed again.
        EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    }
}

// Cancel on a line error sets fileLoadAbort and makes the scan return false.
TEST_F(TrendFileReader, CancelOnALineErrorAbortsTheRead) {
    prompts().then(pbCancel, QStringLiteral("Minimum Scaling"));
    int records = 0;
    EXPECT_FALSE(scanTrendFile(trend(), programState(), fileState(), dataFile(QStringLiteral("min-scaling-with-five-values.KLN2O")), 0, records));
    EXPECT_TRUE(fileState().fileLoadAbort);
}

// A line of 110 KB whose first 64 KiB read as a good line of their own is the line error of its
// section, not a cut line taken for whole: the file is not played. The blocks whose lines are
// otherwise ignored name themselves.
TEST_F(TrendFileReader, ALineTooLongForTheReaderIsItsSectionsLineError) {
    const QByteArray recorded = readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
    const QByteArray signalLine = "S1=PhsACur;S2=LneAbVlt;S3=PowFct;S4=NotUsd;S5=NotUsd;S6=ThmCap;";
    const QByteArray dataLine = "S1=  123.45;S2=  599.99;S3=    1.00;S4=    0.00;S5=    0.00;S6=  100.00;TM=13:45:08:001;";
    const QByteArray infoSignal = "Signal 1 : Phase A Current";
    const QByteArray dateLine = "DATE       : 3/14/24";
    // 110 KiB of spaces, well past the 64 KiB that the reader takes as one line.
    const QByteArray padding(110 * 1024, ' ');
    // Each replaced text must occur in the recorded file, or the case would test an unchanged
    // file.
    ASSERT_TRUE(recorded.contains(signalLine));
    ASSERT_TRUE(recorded.contains(dataLine));
    ASSERT_TRUE(recorded.contains(infoSignal));
    ASSERT_TRUE(recorded.contains(dateLine));
    struct Case {
        const char *what;
        QByteArray line;
        QByteArray longLine;
        int linesBefore;  // lines the replacement puts before the long one
        const char *message;
    } cases[] = {
        {"signal line", signalLine, signalLine + padding + "S1=Rly1;", 0, "Error Trend Recorder signal data , line : %1!"},
        {"data record", dataLine, dataLine + padding + "S1=  999.99;", 0, "Error Trend Recorder data , line : %1!"},
        {"file information", infoSignal, infoSignal + padding + "x", 0,
         "Error Trend Recorder file information , line : %1!"},
        {"legacy information", dateLine, dateLine + "\r\n[INFO]\r\n" + padding + "x", 2,
         "Error Trend Recorder information , line : %1!"},
        {"legacy control mode", dateLine, dateLine + "\r\n[CONTROL MODE]\r\n" + padding + "x", 2,
         "Error Trend Recorder control mode , line : %1!"},
    };
    const QString path = m_env.file(QStringLiteral("long-line.KLN2O"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int lineNumber = int(recorded.left(recorded.indexOf(c.line)).count('\n')) + 1 + c.linesBefore;
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The copy keeps recorded unchanged for the next case, and the block's end closes the
            // file before the scan opens it.
            f.write(QByteArray(recorded).replace(c.line, c.longLine));
        }
        resetTrend();
        prompts().clear();
        // One OK for the single expected line error.
        prompts().then(pbOk);
        int records = -1;
        EXPECT_FALSE(scanTrendFile(trend(), programState(), fileState(), path, 0, records));
        EXPECT_EQ(prompts().shownTexts(), QStringList({QString::fromLatin1(c.message).arg(lineNumber)}));
        EXPECT_FALSE(fileState().sharedTextFile.isOpen());
    }
}

// Where a played-back recording's lines break: after a time much longer than the file's usual
// spacing of its records, whatever that spacing is; never for the spread of a busy link's sweeps
// or a record held back by a retry; never in a file without milliseconds, whose records are drawn
// evenly spaced.
TEST_F(TrendFileReader, LinesBreakWhereTheFileHasNoRecords) {
    constexpr double kTen = 10 * 3600 * 1000.0;  // 10:00 in ms
    constexpr double kSecond = 1000, kHour = 3600 * kSecond;
    struct Case {
        const char *what;
        std::vector<double> times;
        std::vector<int> breaks;  // records (from 0) whose line starts anew
        bool withMs = true;
    };
    // In "a silent starter", records 1 to 10 follow at 100 ms and record 11 comes after 20 s, so
    // the break is at 11. A 13 s retry among 10 s spacings does not break, but an hour does
    // (record 6). With only one spacing there is nothing usual to compare, so two records an hour
    // apart never break, while 1 s then 60 s breaks at record 2.
    const Case cases[] = {
        {"evenly spaced", spacedFrom(kTen, {{20, 100}}), {}},
        {"a busy link's sweeps, one held by a redraw",
         spacedFrom(kTen, {{1, 40}, {1, 90}, {1, 35}, {1, 60}, {1, 45}, {1, 300}, {1, 50}, {1, 40}, {1, 55}, {1, 480}}), {}},
        {"a silent starter for twenty seconds", spacedFrom(kTen, {{10, 100}, {1, 20 * kSecond}, {10, 100}}), {11}},
        {"every tenth second, one record late by a retry", spacedFrom(kTen, {{5, 10 * kSecond}, {1, 13 * kSecond}, {4, 10 * kSecond}}),
         {}},
        {"every tenth second, paused for an hour", spacedFrom(kTen, {{5, 10 * kSecond}, {1, kHour}, {4, 10 * kSecond}}), {6}},
        {"a recording window each night, past midnight",
         spacedFrom(24 * kHour - 1000, {{5, 200}, {1, 8 * kHour}, {5, 200}}), {6}},
        {"two silent spells", spacedFrom(kTen, {{4, 100}, {1, 5 * kSecond}, {4, 100}, {1, 5 * kSecond}, {4, 100}}), {5, 10}},
        {"two records an hour apart", spacedFrom(kTen, {{1, kHour}}), {}},
        {"three records, the last a minute later", spacedFrom(kTen, {{1, kSecond}, {1, 60 * kSecond}}), {2}},
        {"no milliseconds, a clock that jumps an hour",
         spacedFrom(kTen, {{5, kSecond}, {1, kHour}, {5, kSecond}}), {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetTrend();
        CountingSink sink;
        // One file name serves every case, because recordedAt rewrites it each time.
        ASSERT_TRUE(load(recordedAt(QStringLiteral("spaced.KLN2O"), c.times, c.withMs), &sink));
        ASSERT_EQ(sink.times.size(), c.times.size());
        EXPECT_EQ(sink.breaks, c.breaks);
        // The records keep their times: a gap is no record. Without milliseconds they are
        // spaced evenly from the first one's time.
        EXPECT_EQ(trend().playbackRecordTimes, sink.times);
        for (size_t i = 1; i < c.times.size(); ++i) {
            // Days between neighbouring points, turned back into milliseconds.
            const double spacing = (sink.times[i] - sink.times[i - 1]) * kTrendMsPerDay;
            // Millisecond files keep their own spacing; files without milliseconds use 86.4 ms, a
            // millionth of a day. The tolerance is 0.01 ms.
            EXPECT_NEAR(spacing, c.withMs ? c.times[i] - c.times[i - 1] : 86.4, 0.01) << i;
        }
        EXPECT_TRUE(prompts().shown().isEmpty());
    }
}

// 50,001 records: the chart takes every one, the ring keeps the newest 50,000.
TEST_F(TrendFileReader, AFileOfFiftyThousandAndOneRecords) {
    const QString path = m_env.file(QStringLiteral("long.KLN2O"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray head = readAll(dataFile(QStringLiteral("recorded-three-sweeps.KLN2O")));
        head.truncate(head.indexOf("S1=   12.34"));
        f.write(head);
        for (int r = 1; r <= 50001; ++r) {
            // Record r is at 10:00 plus r × 100 ms, and its channel 1 value is r × 100.
            const double time = (10 * 3600 * 1000.0 + r * 100) / kTrendMsPerDay;
            f.write((trendDataLine({qint64(r) * 100, 0, 0, 0, 0, 0}, time) + QStringLiteral("\r\n")).toLatin1());
        }
    }
    CountingSink sink;
    ASSERT_TRUE(load(path, &sink));
    EXPECT_EQ(trend().playbackRecordCount, 50001);
    EXPECT_EQ(sink.times.size(), 50001u);
    // The ring keeps 50,000 samples, so the first record is dropped.
    EXPECT_EQ(sampleRing().sampleCount, 50000);
    // The oldest kept sample is record 2, value 200.
    EXPECT_EQ(sampleRing().at(sampleRing().m_intXlsDataStart).values[0], 200);
    // Record 50,001's value: 50001 × 100 = 5000100.
    EXPECT_EQ(sink.lastValue[0], 5000100);
    // 10:00 plus 50001 × 100 ms = 5,000,100 ms, which is 1 h 23 min 20.1 s, so the end is
    // 11:23:20.100.
    EXPECT_EQ(timeText(trend().playbackEndTime).right(12), QStringLiteral("11:23:20.100"));
}

using TrendCsv = TrendFileTest;

// Rings of 3, 50,000 and 50,003 samples: two heading lines, then the kept samples oldest first.
TEST_F(TrendCsv, ExportsTheKeptSamplesOldestFirst) {
    struct Case {
        int pushed;
        int lines;
        int firstValue;
    };
    // Lines are two headings plus the kept samples: 3 + 2 = 5, and 50,000 + 2 = 50,002 for both
    // large rings. Pushing 50,003 drops samples 1 to 3, so the first exported value is sample 4's.
    const Case cases[] = {{3, 5, 1}, {50000, 50002, 1}, {50003, 50002, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pushed);
        sampleRing().clear();
        for (int i = 1; i <= c.pushed; ++i)
            bufferTrendRecord(sampleRing(), {qint64(i) * 100, 0, 0, 0, 0, -qint64(i)}, (36000000.0 + i) / kTrendMsPerDay);
        const QString path = m_env.file(QStringLiteral("ring.CSV"));
        ASSERT_TRUE(writeTrendCsvFile(trend(), sampleRing(), path));
        const QList<QByteArray> lines = readAll(path).split('\n');
        ASSERT_EQ(lines.size(), c.lines + 1);  // the last line end leaves an empty piece
        // The second heading line is empty apart from its CR.
        EXPECT_TRUE(lines[1] == "\r");
        // The second comma-separated field is channel 1.
        const auto valueOf = [](const QByteArray &line) { return line.split(',').value(1).trimmed().toDouble(); };
        EXPECT_DOUBLE_EQ(valueOf(lines[2]), c.firstValue / 100.0);
        EXPECT_DOUBLE_EQ(valueOf(lines[c.lines - 1]), c.pushed / 100.0);
        bool ascending = true;
        for (int i = 3; i < c.lines; ++i)
            ascending = ascending && valueOf(lines[i]) > valueOf(lines[i - 1]);
        EXPECT_TRUE(ascending);
    }
}

// A played-back file with a silent spell exports its records as they are: the times jump over
// the spell, and nothing is made up inside it.
TEST_F(TrendCsv, AFileWithAGapExportsItsRecordsAsTheyAre) {
    // Three records 500 ms apart, then a 20 s silence, then three more records 500 ms apart.
    const std::vector<double> times = spacedFrom(10 * 3600 * 1000.0, {{3, 500}, {1, 20000}, {3, 500}});
    ASSERT_TRUE(load(recordedAt(QStringLiteral("gap.KLN2O"), times)));
    const QString path = m_env.file(QStringLiteral("gap.CSV"));
    ASSERT_TRUE(writeTrendCsvFile(trend(), sampleRing(), path));
    QStringList stamps;
    const QList<QByteArray> lines = readAll(path).split('\n');
    for (int i = 2; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            stamps << QString::fromLatin1(lines[i].left(12));
    EXPECT_EQ(stamps, (QStringList{"10:00:00:000", "10:00:00:500", "10:00:01:000", "10:00:01:500", "10:00:21:500",
                                   "10:00:22:000", "10:00:22:500", "10:00:23:000"}));
}

TEST_F(TrendCsv, HeadingAndLineFormat) {
    TrendState &t = trend();
    const char *titles[] = {"Phase A Current", "Line AB Voltage", "Power Factor", "NOT USED", "NOT USED", "LED Status"};
    for (size_t k = 0; k < 6; ++k)
        t.signalTexts[k] = QLatin1String(titles[k]);
    bufferTrendRecord(sampleRing(), {123400, 4800000, 8500, 0, 0, -12345600}, dateTimeToDays(QDateTime(QDate(2024, 3, 14), QTime(13, 45, 7, 123))));
    const QString path = m_env.file(QStringLiteral("one.CSV"));
    ASSERT_TRUE(writeTrendCsvFile(trend(), sampleRing(), path));
    // Each value is right-aligned in 8 characters, and the time shows no date, with a colon before
    // the milliseconds. The heading names each channel "Sn : title" and is followed by an empty
    // line.
    EXPECT_EQ(readAll(path), QByteArray("Time,S1 : Phase A Current,S2 : Line AB Voltage,S3 : Power Factor,S4 : NOT USED,"
                                        "S5 : NOT USED,S6 : LED Status\r\n\r\n"
                                        "13:45:07:123,   12.34,  480.00,    0.85,    0.00,    0.00,-1234.56\r\n"));
}

TEST_F(TrendCsv, AnUnwritableTargetIsReported) {
    bufferTrendRecord(sampleRing(), {1, 2, 3, 4, 5, 6}, 1.0);
    prompts().then(pbOk);
    EXPECT_FALSE(writeTrendCsvFile(trend(), sampleRing(), QStringLiteral("/dev/full")));
    // The reason follows two CRs: /dev/full is refused as not a regular file before anything is
    // written.
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("TREND RECORDER DATA FILE ERROR!\r\rNot a regular file")});
}

// Whatever keeps the export from being written, the message says why, once; the CSV the user had
// is left byte for byte, and nothing is left beside it. A named pipe nobody reads is refused, not
// waited on.
TEST_F(TrendCsv, AFailedExportSaysWhyAndKeepsTheOldFile) {
    // 500 records give about 34,000 bytes of CSV (68-byte lines), far over the 4096-byte limit
    // used below.
    for (int i = 1; i <= 500; ++i)
        bufferTrendRecord(sampleRing(), {qint64(i), 2, 3, 4, 5, 6}, (36000000.0 + i) / kTrendMsPerDay);
    enum class Condition { ReadOnlyFolder, ReadOnlyFile, Pipe, DiskFullHalfWay };
    const struct {
        Condition condition;
        const char *what;
        const char *reason;
    } cases[] = {
        {Condition::ReadOnlyFolder, "folder takes no new file", "Permission denied"},
        {Condition::ReadOnlyFile, "the old CSV is read-only", "Permission denied"},
        {Condition::Pipe, "target is a named pipe", "Not a regular file"},
        {Condition::DiskFullHalfWay, "no room half-way", "File too large"},
    };
    const QByteArray old = "Time,S1 : the user's own export\r\n\r\n10:00:00:001,    0.01\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each condition gets its own folder, so one case's permissions or pipe cannot affect
        // another.
        const QString folder = m_env.file(QStringLiteral("exports-%1").arg(int(c.condition)));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/old.CSV");
        if (c.condition == Condition::Pipe) {
            // No process opens the pipe for reading, so an export that opened it to write would
            // wait; the test expects a refusal instead.
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        if (c.condition == Condition::ReadOnlyFile) {
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        }
        // lstat records the target itself, not what a link points to, so mode and inode can be
        // compared after the failed export.
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);
        prompts().then(pbOk);
        // Only the messages this case adds are compared.
        const qsizetype shownBefore = prompts().shown().size();
        bool written = true;
        if (c.condition == Condition::ReadOnlyFolder) {
            // The folder is made read-only only after the old CSV is in it.
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
            ObeyFilePermissions obey;
            written = writeTrendCsvFile(trend(), sampleRing(), path);
        } else if (c.condition == Condition::DiskFullHalfWay) {
            FileSizeLimit limit(4096);
            written = writeTrendCsvFile(trend(), sampleRing(), path);
        } else {
            ObeyFilePermissions obey;
            written = writeTrendCsvFile(trend(), sampleRing(), path);
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        EXPECT_FALSE(written);
        EXPECT_EQ(prompts().shownTexts().mid(shownBefore),
                  QStringList{QStringLiteral("TREND RECORDER DATA FILE ERROR!\r\r") + QLatin1String(c.reason)});
        // Only old.CSV remains, so a failed export leaves no partly written file beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("old.CSV")});
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the old file's kind and mode";
        // The same inode shows that the old file was not replaced.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the old file was replaced";
        // A pipe has no content to compare.
        if (c.condition != Condition::Pipe) {
            EXPECT_EQ(readAll(path), old);
        }
    }
}

// A CSV that cannot be written whole leaves the old one as it was, and nothing beside it.
TEST_F(TrendCsv, AFailedWriteKeepsTheOldFile) {
    for (int i = 1; i <= 2000; ++i)
        bufferTrendRecord(sampleRing(), {qint64(i), 2, 3, 4, 5, 6}, (36000000.0 + i) / kTrendMsPerDay);
    const QString folder = m_env.file(QStringLiteral("csv"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/old.CSV");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old export\r\n");
    }
    prompts().then(pbOk);
    {
        // The limit ends with this block, so the later export runs without it.
        FileSizeLimit limit(4096);
        EXPECT_FALSE(writeTrendCsvFile(trend(), sampleRing(), path));
    }
    EXPECT_EQ(prompts().shownTexts(), QStringList{QStringLiteral("TREND RECORDER DATA FILE ERROR!\r\rFile too large")});
    EXPECT_EQ(readAll(path), QByteArray("the old export\r\n"));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("old.CSV")});
    // With no limit the same export succeeds: 2 heading lines and 2000 samples give 2002 line
    // ends.
    ASSERT_TRUE(writeTrendCsvFile(trend(), sampleRing(), path));
    EXPECT_EQ(readAll(path).count('\n'), 2002);
}

}  // namespace
}  // namespace kln2::test

namespace kln2::test {
namespace {

// The data lines' and the CSV's value field against the program's general number formatter.
TEST(TrendValueField, MatchesTheNumberFormatter) {
    // 49, 50 and 51 sit around the half of 0.01 (with four decimals, 0.0049 to 0.0051), and 99949
    // and 99950 sit around the carry to 10.00. The rest cover sign, wide values and the qint64
    // extremes.
    const qint64 values[] = {0, 1, 49, 50, 51, -1, -49, -50, -51, 99, 100, 12345, -12345, 99949, 99950, -99950,
                             1234500, -12345600, 999999999, 123456789012345, std::numeric_limits<qint64>::max(),
                             std::numeric_limits<qint64>::min()};
    for (qint64 v : values) {
        QString expected = fixedToStr(2, 1, v);
        // The formatter's text is left-padded to 8 characters; longer texts, such as the qint64
        // extremes, are compared as they are.
        if (expected.size() < 8)
            expected = QString(8 - expected.size(), QLatin1Char(' ')) + expected;
        EXPECT_EQ(trendValueField(v), expected) << v;
    }
}

}  // namespace
}  // namespace kln2::test
