/*
 * Reads and writes the trend recorder's text file format and writes its CSV export. A file is made
 * of sections under bracketed headers: file info, starter type, flash number, the signal ids, min
 * and max scaling, units, and fixed-width data lines of the form "S1=value;...;TM=time;". A read
 * makes two passes over the one shared TextFile. scanTrendFile checks every line, counts the
 * records and measures their spacing and midnight wraps. loadTrendRecords then reads the records
 * again into the chart and the sample ring, using what the scan stored in TrendState. Writing
 * starts with writeTrendFileHeader, after which writeTrendRecord appends lines and opens the next
 * file of a long-term recording when one is due.
 */
#include "trend/trendfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/textfile.h"
#include "drivemodel/windows1252.h"
#include "platform/atomicfile.h"
#include "platform/promptservice.h"
#include "trend/trendtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kln2 {

namespace {

// A recording that is not long-term is full at this many records. A long-term one opens a new file
// instead.
constexpr int kMaxRecordsPerFile = 50000;
// The [INFO] section keeps at most this many lines, each cut to kInfoLineWidth characters.
constexpr int kMaxTrendInfoLines = 20;
constexpr int kInfoLineWidth = 200;
// Each channel field ("Sk=", eight value characters and ";") is 12 characters wide, and six of
// them take 72. A shorter line is not a record at all.
constexpr int kDataLineMinimum = 72;
constexpr int kValueWidth = 8;

// Keeps the window alive during a long read without paying for an event pass per line.
void pumpEvents() {
    // The timer is static, so every read shares it. Events are processed at most once every 15 ms.
    static QElapsedTimer last;
    // Without an application object, as in a test that makes none, there are no events to process.
    if (!QCoreApplication::instance())
        return;
    if (last.isValid() && last.elapsed() < 15)
        return;
    QCoreApplication::processEvents();
    last.start();
}

int openErrorOf(const TextFile &file) {
    // A failed open that left no error code of its own is still reported, as
    // QFileDevice::OpenError.
    return file.errorCode() != 0 ? file.errorCode() : int(QFileDevice::OpenError);
}

QString signalSaveId(int slot) {
    // A slot that is not a signal slot is written with slot 1's id. A missing record gives an
    // empty id.
    if (!isSignalSlot(slot))
        slot = 1;
    const ParameterRecord *rec = signalRecord(slot);
    return rec ? rec->saveId : QString();
}

// The first signal row whose saveId equals Id, letter case ignored; 0 when none.
int signalSlotOfSaveId(const ProgramState &s, const QString &id) {
    for (int slot = 1; slot <= s.signalCount; ++slot)
        if (const ParameterRecord *rec = signalRecord(slot); rec && rec->saveId.compare(id, Qt::CaseInsensitive) == 0)
            return slot;
    return 0;
}

// An id of a legacy file: the display position of a signal instead of its name.
QString legacySaveId(const ProgramState &s, const QString &id) {
    bool ok = false;
    const int position = id.toInt(&ok);
    if (!ok)
        return QString();
    for (int slot = 1; slot <= s.signalCount; ++slot)
        if (const ParameterRecord *rec = signalRecord(slot); rec && rec->legacyIndex == position)
            return rec->saveId;
    return QString();
}

// "S1=PhsACur;S2=NotUsd;..." into playbackSignalSlots; false for a line error.
bool readSignalLine(TrendState &t, const ProgramState &s, FileSectionFlags &flags, const QString &trimmed) {
    // Only the text before the last ';' is split, so a line without any ';' is an error, and text
    // after the last ';' is ignored.
    const qsizetype lastSeparator = trimmed.lastIndexOf(QLatin1Char(';'));
    if (lastSeparator < 0)
        return false;
    bool anyPart = false;
    for (QString part : trimmed.left(lastSeparator).split(QLatin1Char(';'))) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        anyPart = true;
        // The last piece is the id, so "S1=a=b" gives key "S1" and id "b".
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() < 2)
            return false;
        QString key = pieces.first().trimmed();
        QString id = pieces.last().trimmed();
        if (key.isEmpty() || id.isEmpty())
            return false;
        if (key[0] != QLatin1Char('S') && key[0] != QLatin1Char('s'))
            return false;
        // Every 'S' and 's' is removed, so "S1" and "s1" both give channel 1.
        key.remove(QLatin1Char('S')).remove(QLatin1Char('s'));
        bool ok = false;
        const int channel = key.toInt(&ok);
        if (!ok || channel < 1 || channel > kTrendChannels)
            return false;
        // A short id that does not start with a letter, such as "7" or "12", is read as a legacy
        // display position and mapped to that signal's saveId. A position that matches no signal
        // gives an empty id, which leaves the channel unused.
        if (id.size() < 3 && !id[0].isLetter())
            id = legacySaveId(s, id);
        // An id that names no signal leaves the channel unused: its values would be
        // drawn under another signal's name otherwise.
        t.playbackSignalSlots[size_t(channel - 1)] = id.isEmpty() ? 0 : signalSlotOfSaveId(s, id);
    }
    // A line with no part at all is an error. One good part is enough to mark the signals as seen.
    if (!anyPart)
        return false;
    flags.signalsSeen = true;
    return true;
}

enum class KeyedList { Min, Max, Units, ScaleActive };

// "V1=0.00;V2=...;" and its kin; the k-th value goes to channel k. False for a line error.
bool readKeyedList(TrendState &t, FileSectionFlags &flags, KeyedList kind, const QString &text) {
    QChar keyA, keyB;
    // tail is the fewest characters the line must still hold from the channel digit on. For
    // example, "1=0.00;" is 7 for the scaling lists, "1=;" is 3 for units (an empty unit is
    // allowed) and "1=0;" is 4.
    int tail = 7;
    switch (kind) {
    case KeyedList::Min:
        // Each list accepts two key letters: Min takes M or V, and Max takes A or Z.
        // writeFirstRecordSections writes V, Z and U.
        keyA = QLatin1Char('M'), keyB = QLatin1Char('V');
        break;
    case KeyedList::Max:
        keyA = QLatin1Char('A'), keyB = QLatin1Char('Z');
        break;
    case KeyedList::Units:
        keyA = keyB = QLatin1Char('U'), tail = 3;
        break;
    case KeyedList::ScaleActive:
        keyA = keyB = QLatin1Char('C'), tail = 4;
        break;
    }
    const qsizetype n = text.size();
    int count = 0;
    bool inValue = false;
    QString value;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Inside a value every character up to ';' belongs to the value, so a unit "V" in "U1=V;"
        // is not taken as a key.
        if (inValue) {
            if (c != QLatin1Char(';')) {
                value += c;
                continue;
            }
            inValue = false;
            ++count;
            // Values past kTrendChannels are counted but not stored.
            if (count > kTrendChannels)
                continue;
            const size_t k = size_t(count - 1);
            const int slot = t.playbackSignalSlots[k];
            switch (kind) {
            // A legacy "VALUES" section takes the signal's own limits, for the slot that the
            // signals line set (0 if that line has not been read yet).
            case KeyedList::Min:
                t.trendChannelMinimum[k] =
                    t.trendMinValuesLegacy ? signalMinimum(slot) : strToFixedDef(value.trimmed(), 1, 0);
                break;
            case KeyedList::Max:
                t.trendChannelMaximum[k] =
                    t.trendMaxValuesLegacy ? signalMaximum(slot) : strToFixedDef(value.trimmed(), 1, 0);
                break;
            case KeyedList::Units:
                // Units fall back to the signal's own units when either scaling section was
                // legacy.
                t.playbackUnits[k] =
                    (t.trendMinValuesLegacy || t.trendMaxValuesLegacy) ? signalUnits(slot, false) : value;
                break;
            case KeyedList::ScaleActive:
                t.trendScaleActive[k] = strToFixedDef(value.trimmed(), 1, 0) > 0;
                break;
            }
            continue;
        }
        // Outside a value, characters that are not key letters, such as spaces, are skipped.
        if (c != keyA && c != keyB)
            continue;
        // A key letter must be followed by a digit from 1 to 6 and then '='. "V7=" or "V1:" makes
        // the whole line an error.
        if (i + 2 >= n || text[i + 1] < QLatin1Char('1') || text[i + 1] > QLatin1Char('6') ||
            text[i + 2] != QLatin1Char('=') || n - (i + 1) < tail)
            return false;
        i += 2;
        inValue = true;
        value.clear();
    }
    // Fewer values than channels make the line an error; more values do not.
    if (count < kTrendChannels)
        return false;
    switch (kind) {
    case KeyedList::Min:
        flags.minScalingSeen = true;
        break;
    case KeyedList::Max:
        flags.maxScalingSeen = true;
        break;
    case KeyedList::Units:
        flags.unitsSeen = true;
        break;
    case KeyedList::ScaleActive:
        flags.scaleActiveSeen = true;
        break;
    }
    return true;
}

// Checks the fixed layout: field k must hold 'S' at 12k, the digit k+1 at 12k+1 and ';' at 12k+11.
// Each value is the eight characters after "Sk=". The time is taken only from lines of exactly 88
// characters (with milliseconds) or 84 characters (without) that end in ';'. Other lengths keep
// the time text of the record before.
TrendLineKind readDataLine(TrendState &t, const QString &copy) {
    if (copy.size() < kDataLineMinimum)
        return TrendLineKind::Other;
    for (int k = 0; k < kTrendChannels; ++k) {
        const int at = k * 12;
        if (copy[at] != QLatin1Char('S') || copy[at + 1] != QChar(u'1' + k) || copy[at + 11] != QLatin1Char(';'))
            return TrendLineKind::DataError;
    }
    if (copy.size() == 88 && copy[87] == QLatin1Char(';')) {
        // Once one 88-character record has been seen, the file counts as millisecond format until
        // the next scan clears the flag.
        t.trendMsTimeFormat = true;
        t.trendRecordTimeText = copy.mid(75, 12);
    } else if (copy.size() == 84 && copy[83] == QLatin1Char(';')) {
        t.trendRecordTimeText = copy.mid(75, 8);
    }
    for (int k = 0; k < kTrendChannels; ++k)
        t.trendFileValues[size_t(k)] = strToFixed(copy.mid(k * 12 + 3, kValueWidth).trimmed(), 1);
    return TrendLineKind::DataRecord;
}

// The time of day of a record's time text ("hh:mm:ss:zzz" or "hh:mm:ss"); false when it is none.
bool parseRecordTime(const QString &text, double &days) {
    if (text.size() != 12 && text.size() != 8)
        return false;
    const auto number = [&text](int at, int width, int &value) {
        bool ok = false;
        value = text.mid(at, width).toInt(&ok);
        return ok && text[at].isDigit();
    };
    int h = 0, m = 0, s = 0, ms = 0;
    if (!number(0, 2, h) || !number(3, 2, m) || !number(6, 2, s))
        return false;
    if (text.size() == 12 && !number(9, 3, ms))
        return false;
    return encodeTimeOfDay(h, m, s, ms, days);
}

struct Header {
    const char *text;
    FileSection section;
};
// Headers are compared exactly against the classify copy. The VALUES and SCALING spellings lead to
// the same section, and VALUES marks the legacy format. The signals and data headers are handled
// separately because they require earlier sections.
constexpr Header kHeaders[] = {
    {"[CONTROL MODE]", FileSection::ControlMode},
    {"[STARTER TYPE]", FileSection::StarterType},
    {"[TREND RECORDER MIN VALUES]", FileSection::MinScaling},
    {"[TREND RECORDER MIN SCALING]", FileSection::MinScaling},
    {"[TREND RECORDER MAX VALUES]", FileSection::MaxScaling},
    {"[TREND RECORDER MAX SCALING]", FileSection::MaxScaling},
    {"[TREND RECORDER SCALE ACTIVE]", FileSection::ScaleActive},
    {"[TREND RECORDER UNITS]", FileSection::Units},
    {"[FLASH NO.]", FileSection::FirmwareNumber},
    {"[FILE INFO]", FileSection::FileInfo},
    {"[INFO]", FileSection::Info},
};

// Shows the message of a line the scanner cannot take; true when the read must stop.
void reportLineError(const TrendState &t, TextFileState &fs, TrendLineKind kind, int lineNumber) {
    const QString n = QString::number(lineNumber);
    QString text;
    // Firmware, starter-type and misplaced-section errors abort at once by setting fileLoadAbort.
    // Every other error kind asks OK/Cancel and sets the flag only on Cancel.
    switch (kind) {
    case TrendLineKind::DataError:
        text = QStringLiteral("Error Trend Recorder data , line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::SignalError:
        text = QStringLiteral("Error Trend Recorder signal data , line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::MinScalingError:
        text = QStringLiteral("Error Trend Recorder Minimum Scaling Value line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::MaxScalingError:
        text = QStringLiteral("Error Trend Recorder Maximum Scaling Value line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::UnitsError:
        text = QStringLiteral("Error Trend Recorder Unit Value line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::ScaleActiveError:
        text = QStringLiteral("Error Trend Recorder Active Scaling line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::FileInfoError:
        text = QStringLiteral("Error Trend Recorder file information , line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::InfoError:
        text = QStringLiteral("Error Trend Recorder information , line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::ControlModeError:
        text = QStringLiteral("Error Trend Recorder control mode , line : ") + n + QLatin1Char('!');
        break;
    case TrendLineKind::FirmwareError:
        hideLoadProgress(t);
        showError(QStringLiteral("FLASH NO. line Error, file transfer aborted!"));
        fs.fileLoadAbort = true;
        return;
    case TrendLineKind::StarterTypeError:
        hideLoadProgress(t);
        showError(QStringLiteral("KLN2 TYPE line Error, file transfer aborted!"));
        fs.fileLoadAbort = true;
        return;
    case TrendLineKind::MisplacedSignals:
    case TrendLineKind::MisplacedData: {
        hideLoadProgress(t);
        const FileSectionFlags &flags = fs.fileSectionFlags;
        // A misplaced section shows one message for each missing earlier section, so up to three
        // messages.
        if (!flags.firmwareNumberSeen)
            showError(QStringLiteral(
                "Flash number Information must be set before parameter section!, file transfer aborted!"));
        if (!flags.starterTypeSeen)
            showError(
                QStringLiteral("KLN2 TYPE Information must be set before parameter section!, file transfer aborted!"));
        if (kind == TrendLineKind::MisplacedData && !flags.signalsSeen)
            showError(QStringLiteral(" Signal Information must be before osc. data!"));
        fs.fileLoadAbort = true;
        return;
    }
    case TrendLineKind::Other:
    case TrendLineKind::DataRecord:
        return;
    }
    // Only the kinds that set a text above reach this point.
    hideLoadProgress(t);
    if (ask(PromptKind::Confirmation, text, pbOk | pbCancel) == pbCancel)
        fs.fileLoadAbort = true;
}

bool isLineError(TrendLineKind kind) {
    return kind != TrendLineKind::Other && kind != TrendLineKind::DataRecord;
}

// A line too long for the reader is not read in part: it is the line error of the section it
// stands in.
TrendLineKind overlongLineKind(const FileSectionFlags &flags) {
    switch (flags.current) {
    case FileSection::StarterType: return TrendLineKind::StarterTypeError;
    case FileSection::FirmwareNumber: return TrendLineKind::FirmwareError;
    case FileSection::TrendSignals: return TrendLineKind::SignalError;
    case FileSection::MinScaling: return TrendLineKind::MinScalingError;
    case FileSection::MaxScaling: return TrendLineKind::MaxScalingError;
    case FileSection::Units: return TrendLineKind::UnitsError;
    case FileSection::ScaleActive: return TrendLineKind::ScaleActiveError;
    case FileSection::Data: return TrendLineKind::DataError;
    case FileSection::Info: return TrendLineKind::InfoError;
    case FileSection::ControlMode: return TrendLineKind::ControlModeError;
    default: return TrendLineKind::FileInfoError;
    }
}

TrendLineKind classifyLine(TrendState &t, const ProgramState &s, TextFileState &fs, const QString &line) {
    return fs.sharedTextFile.lineTooLong() ? overlongLineKind(fs.fileSectionFlags) : parseTrendFileLine(t, s, fs, line);
}

// The loop's stop after a recording failure: the file is gone, recording is off.
void stopRecording(TrendState &t) {
    t.trendStop = true;
    t.trendRecording = false;
}

// Any error code left on the file after a write ends the recording: discard() is called, the error
// is shown and the loop is told to stop. True tells the caller to return at once.
bool writeFailed(TrendState &t, TextFile &file) {
    if (file.errorCode() == 0)
        return false;
    const int code = file.errorCode();
    file.discard();
    t.trendFileOpen = false;
    trendFileError(code);
    stopRecording(t);
    return true;
}

// Written before the first data line of each file, so every file of a long-term recording carries
// its own scaling and units. The data header ends the sections.
void writeFirstRecordSections(const TrendState &t, TextFile &file) {
    QString minLine, maxLine, unitLine;
    for (int k = 1; k <= kTrendChannels; ++k) {
        minLine += formatTrendKey(QLatin1Char('V'), k) + fixedToStr(2, 1, t.trendScaleMin[size_t(k - 1)]) +
                   QLatin1Char(';');
        maxLine += formatTrendKey(QLatin1Char('Z'), k) + fixedToStr(2, 1, t.trendScaleMax[size_t(k - 1)]) +
                   QLatin1Char(';');
        unitLine += formatTrendKey(QLatin1Char('U'), k) + t.unitTexts[size_t(k - 1)] + QLatin1Char(';');
    }
    file.writeLine(u"[TREND RECORDER MIN SCALING]");
    file.writeLine();
    file.writeLine(minLine);
    file.writeLine();
    file.writeLine(u"[TREND RECORDER MAX SCALING]");
    file.writeLine();
    file.writeLine(maxLine);
    file.writeLine();
    file.writeLine(u"[TREND RECORDER UNITS]");
    file.writeLine();
    file.writeLine(unitLine);
    file.writeLine();
    file.writeLine(u"[TREND RECORDER DATA]");
}

// The next file of a long-term recording; false when it could not be created (reported).
bool startNextFile(TrendState &t, const ProgramState &s, TextFileState &fs) {
    // Without a name maker, the current temporary name is opened again.
    const QString name = t.makeLongTermFileName ? t.makeLongTermFileName() : t.m_strOscTempFile;
    t.m_strOscTempFile = name;
    return writeTrendFileHeader(t, s, fs, name);
}

}  // namespace

// ---- Loading window

void showLoadProgress(const TrendState &t) {
    // loadProgress can be null, for example when there is no window, and then nothing is shown.
    if (t.loadProgress)
        t.loadProgress->showLoadProgress();
}

void hideLoadProgress(const TrendState &t) {
    if (t.loadProgress)
        t.loadProgress->hideLoadProgress();
}

// ---- Writing

bool trendFileError(int code, const QString &reason) {
    // Code 0 means no error: nothing is shown and false is returned.
    if (code == 0)
        return false;
    QString text = QStringLiteral("TREND RECORDER DATA FILE ERROR!");
    // A reason follows the main text after a blank line.
    if (!reason.isEmpty())
        text += QStringLiteral("\r\r") + reason;
    showWarning(text);
    return true;
}

QString formatTrendKey(QChar letter, int channel) {
    return letter + QString::number(channel) + QLatin1Char('=');
}

QString trendValueField(qint64 value) {
    QString text;
    appendTrendValueField(text, value);
    return text;
}

void appendTrendValueField(QString &line, qint64 value) {
    // Two decimals, halves away from zero, "." and no grouping; a value that rounds to zero has
    // no sign; right-aligned in the field. Written out by hand: a full ring's CSV is 300,000 of them.
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic, so even the most negative qint64 has a
    // magnitude. Then 12345 becomes 1.23 (45 rounds down), -50 becomes -0.01 (a half rounds away
    // from zero), and -49 becomes 0.00 with no sign.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    const quint64 remainder = magnitude % 100;
    magnitude = magnitude / 100 + (remainder * 2 >= 100 ? 1 : 0);
    char digits[32];
    int n = 0;
    const quint64 cents = magnitude % 100;
    digits[n++] = char('0' + cents % 10);
    digits[n++] = char('0' + cents / 10);
    digits[n++] = '.';
    quint64 whole = magnitude / 100;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (negative && magnitude > 0)
        digits[n++] = '-';
    // Left padding to kValueWidth characters keeps the value right-aligned in its field.
    for (int pad = n; pad < kValueWidth; ++pad)
        line += QLatin1Char(' ');
    while (n > 0)
        line += QLatin1Char(digits[--n]);
}

QString trendDataLine(const TrendValues &values, double time) {
    QString line;
    // 88 is the length of a data line with a millisecond time.
    line.reserve(88);
    for (int k = 1; k <= kTrendChannels; ++k)
        line += formatTrendKey(QLatin1Char('S'), k) + trendValueField(values[size_t(k - 1)]) + QLatin1Char(';');
    line += QStringLiteral("TM=") + formatTrendTime(time) + QLatin1Char(';');
    return line;
}

bool writeTrendFileHeader(TrendState &t, const ProgramState &s, TextFileState &fs, const QString &fileName) {
    // The shared TextFile is reused, so a file still open for writing is closed before the new one
    // is opened.
    if (t.trendFileOpen)
        closeTrendFile(t, fs);
    t.trendFileRecordCount = 0;
    TextFile &file = fs.sharedTextFile;
    // The recording's temporary file is made anew in the private folder; a long-term recording's
    // files are where the user chose.
    const bool temporary = QFileInfo(fileName).absolutePath() == QDir::cleanPath(s.tempFolder);
    if (!file.openForWrite(fileName, temporary ? TextFile::WriteMode::Private : TextFile::WriteMode::Direct)) {
        t.trendFileOpen = false;
        trendFileError(openErrorOf(file));
        stopRecording(t);
        return false;
    }
    file.writeLine(u"[FILE INFO]");
    file.writeLine();
    file.writeLine(u"FILE TYPE  : KLN2 Series DALTO FILE 1.2.0.3");
    file.writeLine(QStringLiteral("DATE       : ") +
                   s.numberFormat.locale.toString(daysToDateTime(trendNow()).date(), QLocale::ShortFormat));
    file.writeLine();
    for (int k = 1; k <= kTrendChannels; ++k)
        file.writeLine(QStringLiteral("Signal %1 : ").arg(k) + t.signalTexts[size_t(k - 1)]);
    file.writeLine();
    file.writeLine(u"[STARTER TYPE]");
    file.writeLine();
    file.writeLine(modelNameOf(s.selectedFrameRating));
    file.writeLine();
    file.writeLine(u"[FLASH NO.]");
    file.writeLine();
    file.writeLine(QString::number(s.selectedFlashNumber));
    file.writeLine();
    file.writeLine();
    file.writeLine(u"[TREND RECORDER SIGNALS KLN2]");
    file.writeLine();
    QString ids;
    for (int k = 1; k <= kTrendChannels; ++k)
        ids += formatTrendKey(QLatin1Char('S'), k) + signalSaveId(t.signalSlots[size_t(k - 1)]) + QLatin1Char(';');
    file.writeLine(ids);
    file.writeLine();
    file.flush();
    // Errors are checked once, after the flush, and this covers every header line.
    if (writeFailed(t, file))
        return false;
    // These flags are set only after a header was written without error. The file's start time
    // begins the interval for a time-based new file.
    t.recordingFilePresent = true;
    t.trendDataRecorded = false;
    t.trendFileOpen = true;
    t.m_datOscTempFileTime = trendNow();
    return true;
}

void writeTrendRecord(TrendState &t, const ProgramState &s, TextFileState &fs, const TrendValues &values,
                      bool triggered) {
    TextFile &file = fs.sharedTextFile;
    // Nothing is written without an open file being written; a failed header leaves trendFileOpen
    // false.
    if (!t.trendFileOpen || !file.isWriting())
        return;
    if (t.trendFileRecordCount == 0)
        writeFirstRecordSections(t, file);
    // A trigger can start a new file only in long-term mode with its trigger rule set.
    // triggerFileLatch then stays set, so later triggers do not start more files here.
    const bool trigger = triggered && t.longTerm && t.longTermTriggerRule;
    bool newFileDue = false;
    // The count reaches kMaxRecordsPerFile + 1. A recording that is not long-term takes the count
    // back and stops without writing the record. A long-term one writes this record into the
    // current file and then opens a new file.
    if (++t.trendFileRecordCount > kMaxRecordsPerFile) {
        if (!t.longTerm) {
            trendRecorderFull(t);
            return;
        }
        newFileDue = true;
    }
    // Time-based rotation: a file opened at T with a frequency of F days is rotated at the first
    // record written at or after T + F.
    if (!newFileDue && t.m_datOscTempFileFrequency != 0 &&
        trendNow() - t.m_datOscTempFileTime >= t.m_datOscTempFileFrequency)
        newFileDue = true;
    // The line is stamped with trendNow at the moment of writing.
    file.writeLine(trendDataLine(values, trendNow()));
    file.flush();
    if (writeFailed(t, file))
        return;
    bool newFile = false;
    if (trigger && !t.triggerFileLatch) {
        newFile = true;
        t.triggerFileLatch = true;
    } else if (newFileDue) {
        newFile = true;
    }
    if (newFile) {
        // A file that cannot be created has been reported; the recording has stopped.
        if (!startNextFile(t, s, fs))
            return;
        // Resetting the count makes the new file's first record write the scaling sections again.
        t.trendFileRecordCount = 0;
    }
    t.trendDataRecorded = true;
}

bool closeTrendFile(TrendState &t, TextFileState &fs) {
    TextFile &file = fs.sharedTextFile;
    // The flag is cleared even when nothing is open. A file open only for reading is left to its
    // reader.
    t.trendFileOpen = false;
    if (!file.isOpen() || !file.isWriting())
        return true;
    const bool ok = file.close();
    if (!ok)
        trendFileError(file.errorCode() != 0 ? file.errorCode() : int(QFileDevice::WriteError));
    return ok;
}

void trendRecorderFull(TrendState &t) {
    // Takes back the count of the record that did not fit, so the count stays at the maximum.
    --t.trendFileRecordCount;
    showWarning(QStringLiteral("Trend Recorder is full!"));
    t.trendStop = true;
}

// ---- Ring

void bufferTrendRecord(SampleRing &ring, const TrendValues &values, double time) {
    TrendSample sample;
    sample.values = values;
    sample.time = time;
    ring.pushSample(sample);
}

// ---- Reading

TrendLineKind parseTrendFileLine(TrendState &t, const ProgramState &s, TextFileState &fs, const QString &line) {
    FileSectionFlags &flags = fs.fileSectionFlags;
    fs.fileLineText = line;
    // Headers, sections and data lines are matched on the classify copy. Signal and unit lines use
    // the raw line, trimmed.
    const QString copy = fileClassifyCopy(line);
    // A bracketed line that matches no header falls through and is read as content of the current
    // section.
    if (copy.startsWith(QLatin1Char('['))) {
        for (const Header &h : kHeaders) {
            if (copy != QLatin1String(h.text))
                continue;
            flags.current = h.section;
            if (h.section == FileSection::MinScaling)
                t.trendMinValuesLegacy = copy.contains(QLatin1String("VALUES"));
            else if (h.section == FileSection::MaxScaling)
                t.trendMaxValuesLegacy = copy.contains(QLatin1String("VALUES"));
            return TrendLineKind::Other;
        }
        if (copy == QLatin1String("[TREND RECORDER SIGNALS KLN2]")) {
            // The signals section may come only after the flash number and starter type, and the
            // data section only after those and the signals. Otherwise the kind is one that aborts
            // the read.
            if (!flags.firmwareNumberSeen || !flags.starterTypeSeen)
                return TrendLineKind::MisplacedSignals;
            flags.current = FileSection::TrendSignals;
            return TrendLineKind::Other;
        }
        if (copy == QLatin1String("[TREND RECORDER DATA]")) {
            if (!flags.firmwareNumberSeen || !flags.starterTypeSeen || !flags.signalsSeen)
                return TrendLineKind::MisplacedData;
            flags.current = FileSection::Data;
            return TrendLineKind::Other;
        }
    }
    // Blank lines are skipped in every section.
    if (copy.isEmpty())
        return TrendLineKind::Other;
    switch (flags.current) {
    case FileSection::StarterType:
        return readStarterTypeContent(flags, copy) ? TrendLineKind::Other : TrendLineKind::StarterTypeError;
    case FileSection::FirmwareNumber:
        return readFirmwareNumberContent(flags, copy) ? TrendLineKind::Other : TrendLineKind::FirmwareError;
    case FileSection::TrendSignals:
        return readSignalLine(t, s, flags, line.trimmed()) ? TrendLineKind::Other : TrendLineKind::SignalError;
    case FileSection::MinScaling:
        return readKeyedList(t, flags, KeyedList::Min, copy) ? TrendLineKind::Other : TrendLineKind::MinScalingError;
    case FileSection::MaxScaling:
        return readKeyedList(t, flags, KeyedList::Max, copy) ? TrendLineKind::Other : TrendLineKind::MaxScalingError;
    case FileSection::Units:
        return readKeyedList(t, flags, KeyedList::Units, line.trimmed()) ? TrendLineKind::Other
                                                                         : TrendLineKind::UnitsError;
    case FileSection::ScaleActive:
        return readKeyedList(t, flags, KeyedList::ScaleActive, copy) ? TrendLineKind::Other
                                                            : TrendLineKind::ScaleActiveError;
    case FileSection::Data:
        return readDataLine(t, copy);
    case FileSection::Info:
        // Kept with the trend reader: a trend file never changes the project's information.
        if (t.trendInfoLines.size() < kMaxTrendInfoLines)
            t.trendInfoLines.append(line.left(kInfoLineWidth));
        return TrendLineKind::Other;
    // Lines of the file-info and control-mode sections are read but not kept.
    default:
        return TrendLineKind::Other;
    }
}

double playbackGapAfter(double recordSpacing) {
    // A gap is any step longer than twice the typical spacing plus the slack, with the slack
    // converted from milliseconds to days.
    return 2 * recordSpacing + kPlaybackGapSlackMs / kTrendMsPerDay;
}

bool scanTrendFile(TrendState &t, ProgramState &s, TextFileState &fs, const QString &fileName, int /*Mode*/,
                   int &recordCount) {
    recordCount = 0;
    // Everything the scan fills in is cleared first, so nothing from an earlier file carries over.
    s.fileFlashNumber = 0;
    // The cast resets only the TextFileReadState base of fs; the rest of fs, including the shared
    // TextFile, is kept.
    static_cast<TextFileReadState &>(fs) = TextFileReadState();
    t.trendMinValuesLegacy = t.trendMaxValuesLegacy = false;
    t.trendMsTimeFormat = false;
    t.trendRecordTimeText.clear();
    t.trendInfoLines.clear();
    t.playbackSignalSlots.fill(0);
    t.trendMidnightWraps = 0;
    t.playbackRecordSpacing = 0;
    // The spacing of the records a load takes, between records that carry milliseconds.
    std::vector<double> spacings;

    TextFile &file = fs.sharedTextFile;
    if (!file.openForRead(fileName)) {
        trendFileError(openErrorOf(file));
        return false;
    }
    int lineNumber = 0;
    double previous = -1;
    bool previousHasMs = false;
    QString line;
    for (;;) {
        // The abort flag is checked before every line, so Abort in the loading window, or an abort
        // kind of line error, ends the scan.
        if (fs.fileLoadAbort) {
            if (!file.close())
                trendFileError(file.errorCode());
            return false;
        }
        if (!file.readLine(line)) {
            if (file.errorCode() != 0) {
                const int code = file.errorCode();
                file.close();
                trendFileError(code);
                return false;
            }
            break;
        }
        ++lineNumber;
        // Processing events during the scan lets the loading window handle its Abort.
        pumpEvents();
        const TrendLineKind kind = classifyLine(t, s, fs, line);
        if (kind == TrendLineKind::DataRecord) {
            ++recordCount;
            // Count the midnights the recording ran past, so the load can date its first record.
            double time = 0;
            // A record whose time does not parse still counts, but it breaks the chain: a spacing
            // needs two records in a row that both have milliseconds.
            if (parseRecordTime(t.trendRecordTimeText, time)) {
                const bool hasMs = t.trendRecordTimeText.size() == 12;
                // Spacings come only from records that a load will take. Across midnight, a
                // previous time of 0.9999 day and a time of 0.0001 give 0.0001 + 1 - 0.9999 =
                // 0.0002.
                if (hasMs && previousHasMs && recordCount <= kMaxLoadedRecords)
                    spacings.push_back(previous > time ? time + 1 - previous : time - previous);
                // Each step backwards in time of day counts as one midnight; 23:59:59 followed by
                // 00:00:01 counts one.
                if (previous > time)
                    ++t.trendMidnightWraps;
                previous = time;
                previousHasMs = hasMs;
            } else {
                previousHasMs = false;
            }
        } else if (isLineError(kind)) {
            reportLineError(t, fs, kind, lineNumber);
            // Any line error ends the scan. The four abort kinds do so through fileLoadAbort at
            // the next pass, which also closes the file. The others end it here, whatever the user
            // answered.
            const bool lineError = kind != TrendLineKind::FirmwareError && kind != TrendLineKind::StarterTypeError &&
                                   kind != TrendLineKind::MisplacedSignals && kind != TrendLineKind::MisplacedData;
            if (lineError) {
                file.close();
                return false;
            }
        }
    }
    // The last event pass may have set the abort flag after the final line was read.
    if (fs.fileLoadAbort) {
        file.close();
        return false;
    }
    if (!file.close()) {
        trendFileError(file.errorCode());
        return false;
    }
    if (!spacings.empty()) {
        // The lower median: of two spacings, the shorter one is the typical one.
        const auto middle = spacings.begin() + qsizetype(spacings.size() - 1) / 2;
        std::nth_element(spacings.begin(), middle, spacings.end());
        t.playbackRecordSpacing = *middle;
    }
    const FileSectionFlags &flags = fs.fileSectionFlags;
    // Only a file with starter type, flash number and signals is valid. Units and scale-active are
    // optional.
    if (flags.firmwareNumberSeen && flags.starterTypeSeen && flags.signalsSeen) {
        t.trendUnitsRead = flags.unitsSeen;
        t.trendScaleActiveRead = flags.scaleActiveSeen;
        if (flags.unitsSeen)
            t.unitTexts = t.playbackUnits;
        if (flags.scaleActiveSeen) {
            // Special scaling is cleared, and it is set from the file only when at least one
            // channel is active there and the user answers Yes.
            t.customScaling.fill(false);
            bool any = false;
            for (bool active : t.trendScaleActive)
                any = any || active;
            if (any && ask(PromptKind::Confirmation,
                           QStringLiteral("This trend file contains special scaling, would you like to activate "
                                          "the special scaling?"),
                           pbYes | pbNo) == pbYes)
                t.customScaling = t.trendScaleActive;
        }
        return true;
    }
    hideLoadProgress(t);
    // One message, for the first missing section in the order starter type, firmware, signals.
    if (!flags.starterTypeSeen)
        showError(QStringLiteral("KLN2 TYPE Information Missing!"));
    else if (!flags.firmwareNumberSeen)
        showError(QStringLiteral("Firmware Version missing!"));
    else
        showError(QStringLiteral("Signal information missing!"));
    return false;
}

bool loadTrendRecords(TrendState &t, SampleRing &ring, const ProgramState &s, TextFileState &fs,
                      const QString &fileName, int first, int last, TrendPlotSink *sink) {
    bool anySignal = false;
    // A file whose signals line named no known signal loads nothing and returns false without a
    // message.
    for (int slot : t.playbackSignalSlots)
        anySignal = anySignal || slot > 0;
    if (!anySignal)
        return false;

    // The file is last written when the recording ends; its first record lies as many days
    // earlier as the recording ran past midnight.
    const QFileInfo info(fileName);
    // The file's modification date, or today when there is none, less the midnights the scan
    // counted, gives the first record's day. A file modified on day D after two wraps starts on D
    // - 2.
    QDate fileDate = info.exists() ? info.lastModified().date() : QDate();
    if (!fileDate.isValid())
        fileDate = daysToDateTime(trendNow()).date();
    const double dateDays = std::floor(dateTimeToDays(QDateTime(fileDate, QTime(0, 0)))) - t.trendMidnightWraps;
    double currentDate = dateDays;
    double previous = dateDays;
    double firstTimeOfDay = 0;

    const bool msFormat = t.trendMsTimeFormat;
    const double gapAfter = playbackGapAfter(t.playbackRecordSpacing);
    double lastLoaded = 0;
    t.playbackRecordTimes.clear();
    if (const int expected = std::min(last, t.playbackRecordCount) - first + 1; expected > 0)
        t.playbackRecordTimes.reserve(size_t(expected));
    // The section parser runs over the whole file a second time, so its read state and the info
    // lines start fresh again.
    static_cast<TextFileReadState &>(fs) = TextFileReadState();
    t.trendInfoLines.clear();
    // A data line without a time field keeps the time text before it: at the first record that
    // must be none, not the last record the scan saw.
    t.trendRecordTimeText.clear();
    TextFile &file = fs.sharedTextFile;
    if (!file.openForRead(fileName)) {
        trendFileError(openErrorOf(file));
        return false;
    }
    int lineNumber = 0;
    // r counts data records from 1, so first and last are record numbers, not line numbers.
    int r = 0;
    int shownPercent = -1;
    QString line;
    for (;;) {
        if (fs.fileLoadAbort) {
            file.close();
            return false;
        }
        pumpEvents();
        if (!file.readLine(line)) {
            const int code = file.errorCode();
            file.close();
            if (code != 0) {
                trendFileError(code);
                return false;
            }
            return true;
        }
        ++lineNumber;
        const TrendLineKind kind = classifyLine(t, s, fs, line);
        if (kind != TrendLineKind::DataRecord) {
            if (!isLineError(kind))
                continue;
            // The file changed since it was checked.
            reportLineError(t, fs, kind, lineNumber);
            file.close();
            return false;
        }
        ++r;
        // The bar runs over the records that are loaded, not over those the file holds beyond them.
        if (t.loadProgress && last > 0) {
            // For example, with last at 3000, record 1500 shows 50 %. The bar is updated only when
            // the percentage changes.
            const int percent = int(std::lround(double(std::min(r, last)) / last * 100));
            if (percent != shownPercent) {
                shownPercent = percent;
                t.loadProgress->setLoadPosition(percent);
            }
        }
        if (r < first)
            continue;
        // The first record past last ends the load with true.
        if (r > last) {
            file.close();
            return true;
        }
        double time = 0;
        double timeOfDay = 0;
        const bool timeOk = parseRecordTime(t.trendRecordTimeText, timeOfDay);
        // With milliseconds, a record's time is its day plus its time of day. A record earlier
        // than the one before moves the day on by one, as with 23:59:59:900 followed by
        // 00:00:00:100.
        if (msFormat) {
            if (!timeOk) {
                file.close();
                hideLoadProgress(t);
                showWarning(QStringLiteral("Error Trend Recorder data , line : ") + QString::number(lineNumber) +
                            QLatin1Char('!'));
                return false;
            }
            time = currentDate + timeOfDay;
            if (previous > time) {
                currentDate += 1;
                time += 1;
            }
            previous = time;
        } else {
            // Without milliseconds, only the time of record 1 or of the first record taken is
            // read. Record r is then placed (r - 1) * 0.000001 day, about 86 ms per record, after
            // it.
            if (r == 1 || r == first) {
                // An 8-character time that does not parse is an error. Without any time text, the
                // records start at midnight of the date.
                if (t.trendRecordTimeText.size() == 8 && !timeOk) {
                    file.close();
                    hideLoadProgress(t);
                    showWarning(QStringLiteral("Error Trend Recorder data , line : ") + QString::number(lineNumber) +
                                QLatin1Char('!'));
                    return false;
                }
                firstTimeOfDay = timeOk ? timeOfDay : 0;
            }
            time = dateDays + firstTimeOfDay + (r - 1) * 0.000001;
        }
        if (r == last)
            t.playbackEndTime = time;
        // The view opens on the first record taken, trendTimeSpan wide.
        if (r == first) {
            t.playbackStartTime = time;
            t.trendStartXMin = time;
            t.trendStartXMax = time + t.trendTimeSpan;
            if (sink)
                sink->setTimeRange(t.trendStartXMin, t.trendStartXMax);
        }
        // Only records with their own times can show a gap; the others are evenly spaced.
        if (sink && msFormat && r > first && time - lastLoaded > gapAfter)
            sink->breakLines();
        lastLoaded = time;
        t.playbackRecordTimes.push_back(time);
        if (sink) {
            t.trendChartIndex = sink->addIndex(time);
            for (int k = 1; k <= kTrendChannels; ++k) {
                const size_t i = size_t(k - 1);
                // Unused channels are not drawn.
                if (t.playbackSignalSlots[i] <= 0)
                    continue;
                sink->plotArray(1, t.trendChannelMinimum[i], t.trendChannelMaximum[i], t.trendFileValues[i], k);
                sink->checkLoadedValue(t.trendFileValues[i]);
            }
        }
        // The ring takes every record taken, with all channels, whether or not a chart was given.
        bufferTrendRecord(ring, t.trendFileValues, time);
    }
}

bool loadWholeTrendFile(TrendState &t, SampleRing &ring, const ProgramState &s, TextFileState &fs,
                        const QString &fileName, TrendPlotSink *sink) {
    // The chart and the ring are emptied before the check, so a file with no records leaves
    // nothing of the previous file shown.
    if (sink)
        sink->clearData();
    ring.clear();
    t.playbackRecordTimes.clear();
    t.trendChartIndex = 0;
    if (t.playbackRecordCount == 0) {
        hideLoadProgress(t);
        showWarning(QStringLiteral("DATA FILE CONTAINS NO INFORMATION!"));
        return false;
    }
    // At most kMaxLoadedRecords records are taken, from record 1.
    const int last = std::min(t.playbackRecordCount, kMaxLoadedRecords);
    // beginUpdate and endUpdate are paired even when the load fails.
    if (sink)
        sink->beginUpdate();
    const bool ok = loadTrendRecords(t, ring, s, fs, fileName, 1, last, sink);
    if (sink)
        sink->endUpdate();
    return ok;
}

// ---- CSV

bool writeTrendCsvFile(const TrendState &t, const SampleRing &ring, const QString &fileName) {
    // The whole file is made first and then replaces the target in one step, as every export does.
    QString text;
    text.reserve(qsizetype(ring.sampleCount + 2) * 72);
    text += QStringLiteral("Time,");
    for (int k = 1; k <= kTrendChannels; ++k) {
        text += QStringLiteral("S%1 : ").arg(k) + t.signalTexts[size_t(k - 1)];
        if (k < kTrendChannels)
            text += QLatin1Char(',');
    }
    // The header line is followed by a blank line, and every line ends with CR LF.
    text += QStringLiteral("\r\n\r\n");
    // Oldest first, so the CSV is in time order.
    ring.forEachOldestFirst([&](const TrendSample &sample) {
        text += formatTrendTime(sample.time);
        for (qint64 v : sample.values) {
            text += QLatin1Char(',');
            appendTrendValueField(text, v);
        }
        text += QStringLiteral("\r\n");
    });
    // The text is encoded as Windows-1252 and written in one step. A failure is reported as a
    // write or open error, together with its reason text.
    const FileWriteResult written = writeFileAtomically(fileName, encodeWindows1252(text));
    if (!written.ok())
        trendFileError(written.kind == FileWriteError::WriteFailed ? int(QFileDevice::WriteError)
                                                                  : int(QFileDevice::OpenError),
                       written.error);
    return written.ok();
}

}  // namespace kln2
