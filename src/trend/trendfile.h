#pragma once

// Trend files (".KLN2O") and the CSV export of the sample ring.
//
// A trend file is a header (file info, starter type, firmware number, the six channels' signal
// ids), then, written just before the first data record, the channels' scaling and units, then
// one fixed-width data line per stored sweep:
//
//     S1=   12.34;S2=    0.00;S3=...;S6=    1.00;TM=13:45:07:123;
//
// Recordings go through the shared text-file variable (the sharedTextFile of the file state the
// caller hands over) and stay open from their header until they are closed; the CSV export uses a
// file of its own. Every function works on the trend state (and sample ring) it is handed: the
// recorder's own, or a tool's; and on the program's state and file state its caller hands it.
//
// The reader is two passes: scanTrendFile checks the whole file and counts its records, then
// loadTrendRecords plots them into the chart and the sample ring. Both classify every line with
// parseTrendFileLine. Messages go through the prompt service.

#include "foundation/fixedpoint.h"
#include "trend/trendstate.h"

#include <QString>

namespace kln2 {

struct ProgramState;
struct TextFileState;

// Where the loader draws a file's records: the trend chart. The loader also runs without one
// (command-line tools), then only the ring and the state are filled. The index it draws at is
// the trendChartIndex of the state the chart was made with.
class TrendPlotSink {
public:
    virtual ~TrendPlotSink() = default;
    virtual void clearData() = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    // A new chart index stamped with Time (days); the index is returned.
    virtual int addIndex(double time) = 0;
    virtual void setTimeRange(double xMin, double xMax) = 0;
    // Draws Vl of channel SigSel (1..6) at the state's trendChartIndex in both banks.
    virtual void plotArray(int mode, FixedPoint yMin, FixedPoint yMax, FixedPoint vl, int sigSel) = 0;
    // A loaded value: the chart may have to switch its automatic scaling on to show it.
    virtual void checkLoadedValue(FixedPoint vl) = 0;
    // The point at the state's trendChartIndex of channel SigSel takes the previous point's value
    // in both banks (a run that ends mid-sweep does not leave a drop to 0).
    virtual void repeatPreviousPoint(int sigSel) { Q_UNUSED(sigSel); }
    // While on, the time range moves on with every new index so that the newest one stays in
    // view (a live recording); its width stays what it is.
    virtual void followNewest(bool on) { Q_UNUSED(on); }
    // Nothing was sampled between the newest index and the next one: no line joins them.
    virtual void breakLines() {}
};

// The loading window as the loader drives it.
class TrendLoadProgress {
public:
    virtual ~TrendLoadProgress() = default;
    virtual void showLoadProgress() = 0;
    virtual void hideLoadProgress() = 0;
    virtual void setLoadPosition(int percent) = 0;
};
// The loading window the state names (its loadProgress), when there is one.
void showLoadProgress(const TrendState &t);
void hideLoadProgress(const TrendState &t);

// ---- Writing

// When Code is not 0: "TREND RECORDER DATA FILE ERROR!" (with the system's reason under it,
// when there is one) and True.
bool trendFileError(int code, const QString &reason = QString());
QString formatTrendKey(QChar letter, int channel);
// A value as the data lines and the CSV carry it: 2 decimals, "." , right-aligned in 8.
QString trendValueField(qint64 value);
void appendTrendValueField(QString &line, qint64 value);
// The data line of one stored sweep at a time of day.
QString trendDataLine(const TrendValues &values, double time);

// Creates fileName (closing an open recording first) and writes the header; the file stays
// open. False when it failed (reported; the recording is stopped).
bool writeTrendFileHeader(TrendState &t, const ProgramState &state, TextFileState &files, const QString &fileName);
// Stores one sweep: the scaling sections before the first record, the file rules (full at
// 50,000 records, long-term files), the data line. Failures are reported and stop the loop.
void writeTrendRecord(TrendState &t, const ProgramState &state, TextFileState &files, const TrendValues &values,
                      bool trigger);
// Closes the recording; a failed final flush is reported. The file counts as closed either way.
bool closeTrendFile(TrendState &t, TextFileState &files);
void trendRecorderFull(TrendState &t);

// ---- Sample ring

void bufferTrendRecord(SampleRing &ring, const TrendValues &values, double time);

// ---- Reading

enum class TrendLineKind {
    Other,
    DataRecord,           // the state's trendFileValues and trendRecordTimeText hold the line's values
    DataError,
    SignalError,
    MinScalingError,
    MaxScalingError,
    UnitsError,
    ScaleActiveError,
    // Lines of the blocks whose content is otherwise ignored; only a line too long for the
    // reader is an error there.
    FileInfoError,        // "[FILE INFO]", or before the first header
    InfoError,            // "[INFO]"
    ControlModeError,     // "[CONTROL MODE]"
    FirmwareError,
    StarterTypeError,
    MisplacedSignals,     // "[TREND RECORDER SIGNALS KLN2]" before firmware number and starter type
    MisplacedData,        // "[TREND RECORDER DATA]" before firmware number, starter type and signals
};

TrendLineKind parseTrendFileLine(TrendState &t, const ProgramState &state, TextFileState &files, const QString &line);

// Where a played-back file's lines break. A recording stores its sweeps at a pace that depends
// on the link and the sample rate in force, neither of which the file names, so the file's own
// typical spacing of its records (the median, which gaps do not move) is the measure: records
// further apart than twice that plus the half second a live pass may lose to events and redraws
// had nothing sampled between them (a silent starter, a paused or windowed recording). A record
// held back by one slow or retried sweep still joins. Files without milliseconds are drawn
// evenly spaced and never break.
inline constexpr double kPlaybackGapSlackMs = 500;
// The time (days) beyond which two records of a file with the given typical spacing are apart.
double playbackGapAfter(double recordSpacing);

// Checks the whole file and counts its data records. True when firmware number, starter type
// and signals were found and nothing stopped the read; every failure has been shown. The file's
// firmware number and starter type go to State, the typical spacing of the records a load takes
// to the trend state's playbackRecordSpacing.
bool scanTrendFile(TrendState &t, ProgramState &state, TextFileState &files, const QString &fileName, int mode,
                   int &recordCount);
// Plots records First..Last (1-based) into the sink and the ring, and keeps their times in the
// state's playbackRecordTimes; the lines break before a record that came after a gap (see
// playbackGapAfter). True when Last or the end of the file was reached without an error or abort.
bool loadTrendRecords(TrendState &t, SampleRing &ring, const ProgramState &state, TextFileState &files,
                      const QString &fileName, int first, int last, TrendPlotSink *sink);
// Clears the chart and the ring and loads every record (at most 50,001; the ring keeps the
// newest 50,000). "DATA FILE CONTAINS NO INFORMATION!" for a file without records.
bool loadWholeTrendFile(TrendState &t, SampleRing &ring, const ProgramState &state, TextFileState &files,
                        const QString &fileName, TrendPlotSink *sink);
inline constexpr int kMaxLoadedRecords = 50001;

// ---- CSV

// The ring, oldest sample first, under a heading of the six signal texts. False when it could
// not be written (reported).
bool writeTrendCsvFile(const TrendState &t, const SampleRing &ring, const QString &fileName);

}  // namespace kln2
