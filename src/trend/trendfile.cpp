#include "trend/trendfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/textfile.h"
#include "drivemodel/windows1252.h"
#include "platform/atomicfile.h"
#include "platform/promptservice.h"
#include "trend/trendtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDevice>
#include <QFileInfo>

#include <cmath>

namespace kln2 {

namespace {

constexpr int kMaxRecordsPerFile = 50000;
constexpr int kMaxTrendInfoLines = 20;
constexpr int kInfoLineWidth = 200;
constexpr int kDataLineMinimum = 72;
constexpr int kValueWidth = 8;

// Keeps the window alive during a long read without paying for an event pass per line.
void pumpEvents() {
    static QElapsedTimer last;
    if (!QCoreApplication::instance())
        return;
    if (last.isValid() && last.elapsed() < 15)
        return;
    QCoreApplication::processEvents();
    last.start();
}

int openErrorOf(const TextFile &file) {
    return file.errorCode() != 0 ? file.errorCode() : int(QFileDevice::OpenError);
}

QString signalSaveId(int slot) {
    if (!IsSignalSlot(slot))
        slot = 1;
    const PRM_REC *rec = SignalRecord(slot);
    return rec ? rec->SaveId : QString();
}

// The first signal row whose SaveId equals Id, letter case ignored; 0 when none.
int signalSlotOfSaveId(const QString &id) {
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.SignalCount; ++slot)
        if (const PRM_REC *rec = SignalRecord(slot); rec && rec->SaveId.compare(id, Qt::CaseInsensitive) == 0)
            return slot;
    return 0;
}

// An id of a legacy file: the display position of a signal instead of its name.
QString legacySaveId(const QString &id) {
    bool ok = false;
    const int position = id.toInt(&ok);
    if (!ok)
        return QString();
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.SignalCount; ++slot)
        if (const PRM_REC *rec = SignalRecord(slot); rec && rec->LegacyIndex == position)
            return rec->SaveId;
    return QString();
}

// "S1=PhsACur;S2=NotUsd;..." into PlaybackSignalSlots; false for a line error.
bool readSignalLine(TrendState &t, const QString &trimmed) {
    const qsizetype lastSeparator = trimmed.lastIndexOf(QLatin1Char(';'));
    if (lastSeparator < 0)
        return false;
    bool anyPart = false;
    for (QString part : trimmed.left(lastSeparator).split(QLatin1Char(';'))) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        anyPart = true;
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() < 2)
            return false;
        QString key = pieces.first().trimmed();
        QString id = pieces.last().trimmed();
        if (key.isEmpty() || id.isEmpty())
            return false;
        if (key[0] != QLatin1Char('S') && key[0] != QLatin1Char('s'))
            return false;
        key.remove(QLatin1Char('S')).remove(QLatin1Char('s'));
        bool ok = false;
        const int channel = key.toInt(&ok);
        if (!ok || channel < 1 || channel > kTrendChannels)
            return false;
        if (id.size() < 3 && !id[0].isLetter())
            id = legacySaveId(id);
        // An id that names no signal leaves the channel unused: its values would be
        // drawn under another signal's name otherwise.
        t.PlaybackSignalSlots[size_t(channel - 1)] = id.isEmpty() ? 0 : signalSlotOfSaveId(id);
    }
    if (!anyPart)
        return false;
    FileState().FileSectionFlags.SignalsSeen = true;
    return true;
}

enum class KeyedList { Min, Max, Units, ScaleActive };

// "V1=0.00;V2=...;" and its kin; the k-th value goes to channel k. False for a line error.
bool readKeyedList(TrendState &t, KeyedList kind, const QString &text) {
    QChar keyA, keyB;
    int tail = 7;
    switch (kind) {
    case KeyedList::Min:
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
        if (inValue) {
            if (c != QLatin1Char(';')) {
                value += c;
                continue;
            }
            inValue = false;
            ++count;
            if (count > kTrendChannels)
                continue;
            const size_t k = size_t(count - 1);
            const int slot = t.PlaybackSignalSlots[k];
            switch (kind) {
            case KeyedList::Min:
                t.TrendChannelMinimum[k] =
                    t.TrendMinValuesLegacy ? SignalMinimum(slot) : StrToFixedDef(value.trimmed(), 1, 0);
                break;
            case KeyedList::Max:
                t.TrendChannelMaximum[k] =
                    t.TrendMaxValuesLegacy ? SignalMaximum(slot) : StrToFixedDef(value.trimmed(), 1, 0);
                break;
            case KeyedList::Units:
                t.PlaybackUnits[k] =
                    (t.TrendMinValuesLegacy || t.TrendMaxValuesLegacy) ? SignalUnits(slot, false) : value;
                break;
            case KeyedList::ScaleActive:
                t.TrendScaleActive[k] = StrToFixedDef(value.trimmed(), 1, 0) > 0;
                break;
            }
            continue;
        }
        if (c != keyA && c != keyB)
            continue;
        if (i + 2 >= n || text[i + 1] < QLatin1Char('1') || text[i + 1] > QLatin1Char('6') ||
            text[i + 2] != QLatin1Char('=') || n - (i + 1) < tail)
            return false;
        i += 2;
        inValue = true;
        value.clear();
    }
    if (count < kTrendChannels)
        return false;
    TFileSectionFlags &flags = FileState().FileSectionFlags;
    switch (kind) {
    case KeyedList::Min:
        flags.MinScalingSeen = true;
        break;
    case KeyedList::Max:
        flags.MaxScalingSeen = true;
        break;
    case KeyedList::Units:
        flags.UnitsSeen = true;
        break;
    case KeyedList::ScaleActive:
        flags.ScaleActiveSeen = true;
        break;
    }
    return true;
}

TTrendLineKind readDataLine(TrendState &t, const QString &copy) {
    if (copy.size() < kDataLineMinimum)
        return TTrendLineKind::Other;
    for (int k = 0; k < kTrendChannels; ++k) {
        const int at = k * 12;
        if (copy[at] != QLatin1Char('S') || copy[at + 1] != QChar(u'1' + k) || copy[at + 11] != QLatin1Char(';'))
            return TTrendLineKind::DataError;
    }
    if (copy.size() == 88 && copy[87] == QLatin1Char(';')) {
        t.TrendMsTimeFormat = true;
        t.TrendRecordTimeText = copy.mid(75, 12);
    } else if (copy.size() == 84 && copy[83] == QLatin1Char(';')) {
        t.TrendRecordTimeText = copy.mid(75, 8);
    }
    for (int k = 0; k < kTrendChannels; ++k)
        t.TrendFileValues[size_t(k)] = StrToFixed(copy.mid(k * 12 + 3, kValueWidth).trimmed(), 1);
    return TTrendLineKind::DataRecord;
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
    return EncodeTimeOfDay(h, m, s, ms, days);
}

struct Header {
    const char *text;
    TFileSection section;
};
constexpr Header kHeaders[] = {
    {"[CONTROL MODE]", TFileSection::ControlMode},
    {"[STARTER TYPE]", TFileSection::StarterType},
    {"[TREND RECORDER MIN VALUES]", TFileSection::MinScaling},
    {"[TREND RECORDER MIN SCALING]", TFileSection::MinScaling},
    {"[TREND RECORDER MAX VALUES]", TFileSection::MaxScaling},
    {"[TREND RECORDER MAX SCALING]", TFileSection::MaxScaling},
    {"[TREND RECORDER SCALE ACTIVE]", TFileSection::ScaleActive},
    {"[TREND RECORDER UNITS]", TFileSection::Units},
    {"[FLASH NO.]", TFileSection::FirmwareNumber},
    {"[FILE INFO]", TFileSection::FileInfo},
    {"[INFO]", TFileSection::Info},
};

// Shows the message of a line the scanner cannot take; true when the read must stop.
void reportLineError(const TrendState &t, TTrendLineKind kind, int lineNumber) {
    TextFileState &fs = FileState();
    const QString n = QString::number(lineNumber);
    QString text;
    switch (kind) {
    case TTrendLineKind::DataError:
        text = QStringLiteral("Error Trend Recorder data , line : ") + n + QLatin1Char('!');
        break;
    case TTrendLineKind::SignalError:
        text = QStringLiteral("Error Trend Recorder signal data , line : ") + n + QLatin1Char('!');
        break;
    case TTrendLineKind::MinScalingError:
        text = QStringLiteral("Error Trend Recorder Minimum Scaling Value line : ") + n + QLatin1Char('!');
        break;
    case TTrendLineKind::MaxScalingError:
        text = QStringLiteral("Error Trend Recorder Maximum Scaling Value line : ") + n + QLatin1Char('!');
        break;
    case TTrendLineKind::UnitsError:
        text = QStringLiteral("Error Trend Recorder Unit Value line : ") + n + QLatin1Char('!');
        break;
    case TTrendLineKind::ScaleActiveError:
        text = QStringLiteral("Error Trend Recorder Active Scaling line : ") + n + QLatin1Char('!');
        break;
    case TTrendLineKind::FirmwareError:
        HideLoadProgress(t);
        showError(QStringLiteral("FLASH NO. line Error, file transfer aborted!"));
        fs.FileLoadAbort = true;
        return;
    case TTrendLineKind::StarterTypeError:
        HideLoadProgress(t);
        showError(QStringLiteral("KLN2 TYPE line Error, file transfer aborted!"));
        fs.FileLoadAbort = true;
        return;
    case TTrendLineKind::MisplacedSignals:
    case TTrendLineKind::MisplacedData: {
        HideLoadProgress(t);
        const TFileSectionFlags &flags = fs.FileSectionFlags;
        if (!flags.FirmwareNumberSeen)
            showError(QStringLiteral(
                "Flash number Information must be set before parameter section!, file transfer aborted!"));
        if (!flags.StarterTypeSeen)
            showError(
                QStringLiteral("KLN2 TYPE Information must be set before parameter section!, file transfer aborted!"));
        if (kind == TTrendLineKind::MisplacedData && !flags.SignalsSeen)
            showError(QStringLiteral(" Signal Information must be before osc. data!"));
        fs.FileLoadAbort = true;
        return;
    }
    case TTrendLineKind::Other:
    case TTrendLineKind::DataRecord:
        return;
    }
    HideLoadProgress(t);
    if (ask(PromptKind::Confirmation, text, pbOk | pbCancel) == pbCancel)
        fs.FileLoadAbort = true;
}

bool isLineError(TTrendLineKind kind) {
    return kind != TTrendLineKind::Other && kind != TTrendLineKind::DataRecord;
}

// A line too long for the reader is not read in part: it is the line error of the section it
// stands in (a data line where none has begun yet).
TTrendLineKind overlongLineKind() {
    switch (FileState().FileSectionFlags.Current) {
    case TFileSection::StarterType: return TTrendLineKind::StarterTypeError;
    case TFileSection::FirmwareNumber: return TTrendLineKind::FirmwareError;
    case TFileSection::TrendSignals: return TTrendLineKind::SignalError;
    case TFileSection::MinScaling: return TTrendLineKind::MinScalingError;
    case TFileSection::MaxScaling: return TTrendLineKind::MaxScalingError;
    case TFileSection::Units: return TTrendLineKind::UnitsError;
    case TFileSection::ScaleActive: return TTrendLineKind::ScaleActiveError;
    default: return TTrendLineKind::DataError;
    }
}

TTrendLineKind classifyLine(TrendState &t, const TextFile &file, const QString &line) {
    return file.lineTooLong() ? overlongLineKind() : ParseTrendFileLine(t, line);
}

// The loop's stop after a recording failure: the file is gone, recording is off.
void stopRecording(TrendState &t) {
    t.TrendStop = true;
    t.TrendRecording = false;
}

bool writeFailed(TrendState &t, TextFile &file) {
    if (file.errorCode() == 0)
        return false;
    const int code = file.errorCode();
    file.discard();
    t.TrendFileOpen = false;
    TrendFileError(code);
    stopRecording(t);
    return true;
}

void writeFirstRecordSections(const TrendState &t, TextFile &file) {
    QString minLine, maxLine, unitLine;
    for (int k = 1; k <= kTrendChannels; ++k) {
        minLine += FormatTrendKey(QLatin1Char('V'), k) + FixedToStr(2, 1, t.TrendScaleMin[size_t(k - 1)]) +
                   QLatin1Char(';');
        maxLine += FormatTrendKey(QLatin1Char('Z'), k) + FixedToStr(2, 1, t.TrendScaleMax[size_t(k - 1)]) +
                   QLatin1Char(';');
        unitLine += FormatTrendKey(QLatin1Char('U'), k) + t.UnitTexts[size_t(k - 1)] + QLatin1Char(';');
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
bool startNextFile(TrendState &t) {
    const QString name = t.MakeLongTermFileName ? t.MakeLongTermFileName() : t.m_strOscTempFile;
    t.m_strOscTempFile = name;
    return WriteTrendFileHeader(t, name);
}

}  // namespace

// ---- Loading window

void ShowLoadProgress(const TrendState &t) {
    if (t.LoadProgress)
        t.LoadProgress->ShowLoadProgress();
}

void HideLoadProgress(const TrendState &t) {
    if (t.LoadProgress)
        t.LoadProgress->HideLoadProgress();
}

// ---- Writing

bool TrendFileError(int Code) {
    if (Code == 0)
        return false;
    showWarning(QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    return true;
}

QString FormatTrendKey(QChar Letter, int Channel) {
    return Letter + QString::number(Channel) + QLatin1Char('=');
}

QString TrendValueField(qint64 Value) {
    QString text;
    AppendTrendValueField(text, Value);
    return text;
}

void AppendTrendValueField(QString &Line, qint64 Value) {
    // Two decimals, halves away from zero, "." and no grouping; a value that rounds to zero has
    // no sign; right-aligned in the field. Written out by hand: a full ring's CSV is 300,000 of them.
    const bool negative = Value < 0;
    quint64 magnitude = negative ? quint64(0) - quint64(Value) : quint64(Value);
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
    for (int pad = n; pad < kValueWidth; ++pad)
        Line += QLatin1Char(' ');
    while (n > 0)
        Line += QLatin1Char(digits[--n]);
}

QString TrendDataLine(const TTrendValues &Values, double Time) {
    QString line;
    line.reserve(88);
    for (int k = 1; k <= kTrendChannels; ++k)
        line += FormatTrendKey(QLatin1Char('S'), k) + TrendValueField(Values[size_t(k - 1)]) + QLatin1Char(';');
    line += QStringLiteral("TM=") + FormatTrendTime(Time) + QLatin1Char(';');
    return line;
}

bool WriteTrendFileHeader(TrendState &t, const QString &FileName) {
    if (t.TrendFileOpen)
        CloseTrendFile(t);
    t.TrendFileRecordCount = 0;
    TextFile &file = FileState().SharedTextFile;
    if (!file.openForWrite(FileName, TextFile::WriteMode::Direct)) {
        t.TrendFileOpen = false;
        TrendFileError(openErrorOf(file));
        stopRecording(t);
        return false;
    }
    const ProgramState &s = State();
    file.writeLine(u"[FILE INFO]");
    file.writeLine();
    file.writeLine(u"FILE TYPE  : KLN2 Series DALTO FILE 1.2.0.3");
    file.writeLine(QStringLiteral("DATE       : ") +
                   s.NumberFormat.Locale.toString(DaysToDateTime(TrendNow()).date(), QLocale::ShortFormat));
    file.writeLine();
    for (int k = 1; k <= kTrendChannels; ++k)
        file.writeLine(QStringLiteral("Signal %1 : ").arg(k) + t.SignalTexts[size_t(k - 1)]);
    file.writeLine();
    file.writeLine(u"[STARTER TYPE]");
    file.writeLine();
    file.writeLine(ModelNameOf(s.SelectedFrameRating));
    file.writeLine();
    file.writeLine(u"[FLASH NO.]");
    file.writeLine();
    file.writeLine(QString::number(s.SelectedFlashNumber));
    file.writeLine();
    file.writeLine();
    file.writeLine(u"[TREND RECORDER SIGNALS KLN2]");
    file.writeLine();
    QString ids;
    for (int k = 1; k <= kTrendChannels; ++k)
        ids += FormatTrendKey(QLatin1Char('S'), k) + signalSaveId(t.SignalSlots[size_t(k - 1)]) + QLatin1Char(';');
    file.writeLine(ids);
    file.writeLine();
    file.flush();
    if (writeFailed(t, file))
        return false;
    t.RecordingFilePresent = true;
    t.TrendDataRecorded = false;
    t.TrendFileOpen = true;
    t.m_datOscTempFileTime = TrendNow();
    return true;
}

void WriteTrendRecord(TrendState &t, const TTrendValues &Values, bool Trigger) {
    TextFile &file = FileState().SharedTextFile;
    if (!t.TrendFileOpen || !file.isWriting())
        return;
    if (t.TrendFileRecordCount == 0)
        writeFirstRecordSections(t, file);
    const bool trigger = Trigger && t.LongTerm && t.LongTermTriggerRule;
    bool newFileDue = false;
    if (++t.TrendFileRecordCount > kMaxRecordsPerFile) {
        if (!t.LongTerm) {
            TrendRecorderFull(t);
            return;
        }
        newFileDue = true;
    }
    if (!newFileDue && t.m_datOscTempFileFrequency != 0 &&
        TrendNow() - t.m_datOscTempFileTime >= t.m_datOscTempFileFrequency)
        newFileDue = true;
    file.writeLine(TrendDataLine(Values, TrendNow()));
    file.flush();
    if (writeFailed(t, file))
        return;
    bool newFile = false;
    if (trigger && !t.TriggerFileLatch) {
        newFile = true;
        t.TriggerFileLatch = true;
    } else if (newFileDue) {
        newFile = true;
    }
    if (newFile) {
        // A file that cannot be created has been reported; the recording has stopped.
        if (!startNextFile(t))
            return;
        t.TrendFileRecordCount = 0;
    }
    t.TrendDataRecorded = true;
}

bool CloseTrendFile(TrendState &t) {
    TextFile &file = FileState().SharedTextFile;
    t.TrendFileOpen = false;
    if (!file.isOpen() || !file.isWriting())
        return true;
    const bool ok = file.close();
    if (!ok)
        TrendFileError(file.errorCode() != 0 ? file.errorCode() : int(QFileDevice::WriteError));
    return ok;
}

void TrendRecorderFull(TrendState &t) {
    --t.TrendFileRecordCount;
    showWarning(QStringLiteral("Trend Recorder is full!"));
    t.TrendStop = true;
}

// ---- Ring

void BufferTrendRecord(TSampleRing &Ring, const TTrendValues &Values, double Time) {
    TTrendSample sample;
    sample.Values = Values;
    sample.Time = Time;
    Ring.PushSample(sample);
}

// ---- Reading

TTrendLineKind ParseTrendFileLine(TrendState &t, const QString &Line) {
    TextFileState &fs = FileState();
    TFileSectionFlags &flags = fs.FileSectionFlags;
    fs.FileLineText = Line;
    const QString copy = FileClassifyCopy(Line);
    if (copy.startsWith(QLatin1Char('['))) {
        for (const Header &h : kHeaders) {
            if (copy != QLatin1String(h.text))
                continue;
            flags.Current = h.section;
            if (h.section == TFileSection::MinScaling)
                t.TrendMinValuesLegacy = copy.contains(QLatin1String("VALUES"));
            else if (h.section == TFileSection::MaxScaling)
                t.TrendMaxValuesLegacy = copy.contains(QLatin1String("VALUES"));
            return TTrendLineKind::Other;
        }
        if (copy == QLatin1String("[TREND RECORDER SIGNALS KLN2]")) {
            if (!flags.FirmwareNumberSeen || !flags.StarterTypeSeen)
                return TTrendLineKind::MisplacedSignals;
            flags.Current = TFileSection::TrendSignals;
            return TTrendLineKind::Other;
        }
        if (copy == QLatin1String("[TREND RECORDER DATA]")) {
            if (!flags.FirmwareNumberSeen || !flags.StarterTypeSeen || !flags.SignalsSeen)
                return TTrendLineKind::MisplacedData;
            flags.Current = TFileSection::Data;
            return TTrendLineKind::Other;
        }
    }
    if (copy.isEmpty())
        return TTrendLineKind::Other;
    switch (flags.Current) {
    case TFileSection::StarterType:
        return ReadStarterTypeContent(copy) ? TTrendLineKind::Other : TTrendLineKind::StarterTypeError;
    case TFileSection::FirmwareNumber:
        return ReadFirmwareNumberContent(copy) ? TTrendLineKind::Other : TTrendLineKind::FirmwareError;
    case TFileSection::TrendSignals:
        return readSignalLine(t, Line.trimmed()) ? TTrendLineKind::Other : TTrendLineKind::SignalError;
    case TFileSection::MinScaling:
        return readKeyedList(t, KeyedList::Min, copy) ? TTrendLineKind::Other : TTrendLineKind::MinScalingError;
    case TFileSection::MaxScaling:
        return readKeyedList(t, KeyedList::Max, copy) ? TTrendLineKind::Other : TTrendLineKind::MaxScalingError;
    case TFileSection::Units:
        return readKeyedList(t, KeyedList::Units, Line.trimmed()) ? TTrendLineKind::Other : TTrendLineKind::UnitsError;
    case TFileSection::ScaleActive:
        return readKeyedList(t, KeyedList::ScaleActive, copy) ? TTrendLineKind::Other
                                                            : TTrendLineKind::ScaleActiveError;
    case TFileSection::Data:
        return readDataLine(t, copy);
    case TFileSection::Info:
        // Kept with the trend reader: a trend file never changes the project's information.
        if (t.TrendInfoLines.size() < kMaxTrendInfoLines)
            t.TrendInfoLines.append(Line.left(kInfoLineWidth));
        return TTrendLineKind::Other;
    default:
        return TTrendLineKind::Other;
    }
}

bool ScanTrendFile(TrendState &t, const QString &FileName, int /*Mode*/, int &RecordCount) {
    TextFileState &fs = FileState();
    RecordCount = 0;
    State().FileFlashNumber = 0;
    ResetFileReaderState();
    t.TrendMinValuesLegacy = t.TrendMaxValuesLegacy = false;
    t.TrendMsTimeFormat = false;
    t.TrendRecordTimeText.clear();
    t.TrendInfoLines.clear();
    t.PlaybackSignalSlots.fill(0);
    t.TrendMidnightWraps = 0;

    TextFile &file = fs.SharedTextFile;
    if (!file.openForRead(FileName)) {
        TrendFileError(openErrorOf(file));
        return false;
    }
    int lineNumber = 0;
    double previous = -1;
    QString line;
    for (;;) {
        if (fs.FileLoadAbort) {
            if (!file.close())
                TrendFileError(file.errorCode());
            return false;
        }
        if (!file.readLine(line)) {
            if (file.errorCode() != 0) {
                const int code = file.errorCode();
                file.close();
                TrendFileError(code);
                return false;
            }
            break;
        }
        ++lineNumber;
        pumpEvents();
        const TTrendLineKind kind = classifyLine(t, file, line);
        if (kind == TTrendLineKind::DataRecord) {
            ++RecordCount;
            // Count the midnights the recording ran past, so the load can date its first record.
            double time = 0;
            if (parseRecordTime(t.TrendRecordTimeText, time)) {
                if (previous > time)
                    ++t.TrendMidnightWraps;
                previous = time;
            }
        } else if (isLineError(kind)) {
            reportLineError(t, kind, lineNumber);
            const bool lineError = kind != TTrendLineKind::FirmwareError && kind != TTrendLineKind::StarterTypeError &&
                                   kind != TTrendLineKind::MisplacedSignals && kind != TTrendLineKind::MisplacedData;
            if (lineError) {
                file.close();
                return false;
            }
        }
    }
    if (fs.FileLoadAbort) {
        file.close();
        return false;
    }
    if (!file.close()) {
        TrendFileError(file.errorCode());
        return false;
    }
    const TFileSectionFlags &flags = fs.FileSectionFlags;
    if (flags.FirmwareNumberSeen && flags.StarterTypeSeen && flags.SignalsSeen) {
        t.TrendUnitsRead = flags.UnitsSeen;
        t.TrendScaleActiveRead = flags.ScaleActiveSeen;
        if (flags.UnitsSeen)
            t.UnitTexts = t.PlaybackUnits;
        if (flags.ScaleActiveSeen) {
            t.CustomScaling.fill(false);
            bool any = false;
            for (bool active : t.TrendScaleActive)
                any = any || active;
            if (any && ask(PromptKind::Confirmation,
                           QStringLiteral("This trend file contains special scaling, would you like to activate "
                                          "the special scaling?"),
                           pbYes | pbNo) == pbYes)
                t.CustomScaling = t.TrendScaleActive;
        }
        return true;
    }
    HideLoadProgress(t);
    if (!flags.StarterTypeSeen)
        showError(QStringLiteral("KLN2 TYPE Information Missing!"));
    else if (!flags.FirmwareNumberSeen)
        showError(QStringLiteral("Firmware Version missing!"));
    else
        showError(QStringLiteral("Signal information missing!"));
    return false;
}

bool LoadTrendRecords(TrendState &t, TSampleRing &Ring, const QString &FileName, int First, int Last,
                      TrendPlotSink *Sink) {
    TextFileState &fs = FileState();
    bool anySignal = false;
    for (int slot : t.PlaybackSignalSlots)
        anySignal = anySignal || slot > 0;
    if (!anySignal)
        return false;

    // The file is last written when the recording ends; its first record lies as many days
    // earlier as the recording ran past midnight.
    const QFileInfo info(FileName);
    QDate fileDate = info.exists() ? info.lastModified().date() : QDate();
    if (!fileDate.isValid())
        fileDate = DaysToDateTime(TrendNow()).date();
    const double dateDays = std::floor(DateTimeToDays(QDateTime(fileDate, QTime(0, 0)))) - t.TrendMidnightWraps;
    double currentDate = dateDays;
    double previous = dateDays;
    double firstTimeOfDay = 0;

    const bool msFormat = t.TrendMsTimeFormat;
    ResetFileReaderState();
    t.TrendInfoLines.clear();
    // A data line without a time field keeps the time text before it: at the first record that
    // must be none, not the last record the scan saw.
    t.TrendRecordTimeText.clear();
    TextFile &file = fs.SharedTextFile;
    if (!file.openForRead(FileName)) {
        TrendFileError(openErrorOf(file));
        return false;
    }
    int lineNumber = 0;
    int r = 0;
    int shownPercent = -1;
    QString line;
    for (;;) {
        if (fs.FileLoadAbort) {
            file.close();
            return false;
        }
        pumpEvents();
        if (!file.readLine(line)) {
            const int code = file.errorCode();
            file.close();
            if (code != 0) {
                TrendFileError(code);
                return false;
            }
            return true;
        }
        ++lineNumber;
        const TTrendLineKind kind = classifyLine(t, file, line);
        if (kind != TTrendLineKind::DataRecord) {
            if (!isLineError(kind))
                continue;
            // The file changed since it was checked.
            reportLineError(t, kind, lineNumber);
            file.close();
            return false;
        }
        ++r;
        if (t.LoadProgress && t.PlaybackRecordCount > 0) {
            const int percent = int(std::lround(double(r) / t.PlaybackRecordCount * 100));
            if (percent != shownPercent) {
                shownPercent = percent;
                t.LoadProgress->SetLoadPosition(percent);
            }
        }
        if (r < First)
            continue;
        if (r > Last) {
            file.close();
            return true;
        }
        double time = 0;
        double timeOfDay = 0;
        const bool timeOk = parseRecordTime(t.TrendRecordTimeText, timeOfDay);
        if (msFormat) {
            if (!timeOk) {
                file.close();
                HideLoadProgress(t);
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
            if (r == 1 || r == First) {
                if (t.TrendRecordTimeText.size() == 8 && !timeOk) {
                    file.close();
                    HideLoadProgress(t);
                    showWarning(QStringLiteral("Error Trend Recorder data , line : ") + QString::number(lineNumber) +
                                QLatin1Char('!'));
                    return false;
                }
                firstTimeOfDay = timeOk ? timeOfDay : 0;
            }
            time = dateDays + firstTimeOfDay + (r - 1) * 0.000001;
        }
        if (r == Last)
            t.PlaybackEndTime = time;
        if (r == First) {
            t.PlaybackStartTime = time;
            t.TrendStartXMin = time;
            t.TrendStartXMax = time + t.TrendTimeSpan;
            if (Sink)
                Sink->SetTimeRange(t.TrendStartXMin, t.TrendStartXMax);
        }
        if (Sink) {
            t.TrendChartIndex = Sink->AddIndex(time);
            for (int k = 1; k <= kTrendChannels; ++k) {
                const size_t i = size_t(k - 1);
                if (t.PlaybackSignalSlots[i] <= 0)
                    continue;
                Sink->Plot_Array(1, t.TrendChannelMinimum[i], t.TrendChannelMaximum[i], t.TrendFileValues[i], k);
                Sink->CheckLoadedValue(t.TrendFileValues[i]);
            }
        }
        BufferTrendRecord(Ring, t.TrendFileValues, time);
    }
}

bool LoadWholeTrendFile(TrendState &t, TSampleRing &Ring, const QString &FileName, TrendPlotSink *Sink) {
    if (Sink)
        Sink->Osc1_ClearData();
    Ring.Clear();
    t.TrendChartIndex = 0;
    if (t.PlaybackRecordCount == 0) {
        HideLoadProgress(t);
        showWarning(QStringLiteral("DATA FILE CONTAINS NO INFORMATION!"));
        return false;
    }
    const int last = std::min(t.PlaybackRecordCount, kMaxLoadedRecords);
    if (Sink)
        Sink->Osc1_BeginUpdate();
    const bool ok = LoadTrendRecords(t, Ring, FileName, 1, last, Sink);
    if (Sink)
        Sink->Osc1_EndUpdate();
    return ok;
}

// ---- CSV

bool WriteTrendCsvFile(const TrendState &t, const TSampleRing &Ring, const QString &FileName) {
    // The whole file is made first and then replaces the target in one step, as every export does.
    QString text;
    text.reserve(qsizetype(Ring.SampleCount + 2) * 72);
    text += QStringLiteral("Time,");
    for (int k = 1; k <= kTrendChannels; ++k) {
        text += QStringLiteral("S%1 : ").arg(k) + t.SignalTexts[size_t(k - 1)];
        if (k < kTrendChannels)
            text += QLatin1Char(',');
    }
    text += QStringLiteral("\r\n\r\n");
    Ring.ForEachOldestFirst([&](const TTrendSample &sample) {
        text += FormatTrendTime(sample.Time);
        for (qint64 v : sample.Values) {
            text += QLatin1Char(',');
            AppendTrendValueField(text, v);
        }
        text += QStringLiteral("\r\n");
    });
    const FileWriteResult written = writeFileAtomically(FileName, encodeWindows1252(text));
    if (!written.ok())
        TrendFileError(written.kind == FileWriteError::WriteFailed ? int(QFileDevice::WriteError)
                                                                  : int(QFileDevice::OpenError));
    return written.ok();
}

}  // namespace kln2
