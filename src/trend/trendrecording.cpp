#include "trend/trendrecording.h"

#include "drivemodel/programstate.h"
#include "platform/filedialogservice.h"
#include "platform/promptservice.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace kln2 {

namespace {

const QString kExtension = QStringLiteral(".KLN2O");
const QString kFilter = QStringLiteral("QS Trend Recorder Files (*.KLN2O)");

constexpr std::array<TLongTermFrequencyValue, kLongTermEntries> kFrequencies = {{
    {0, 0, "The buffer is full"},
    {5, 0, "5 minutes has elapsed"},
    {10, 0, "10 minutes has elapsed"},
    {20, 0, "20 minutes has elapsed"},
    {30, 0, "30 minutes has elapsed"},
    {40, 0, "40 minutes has elapsed"},
    {50, 0, "50 minutes has elapsed"},
    {0, 1, "1 hour has elapsed"},
    {0, 2, "2 hours has elapsed"},
    {0, 3, "3 hours has elapsed"},
    {0, 4, "4 hours has elapsed"},
    {0, 5, "5 hours has elapsed"},
    {0, 10, "10 hours has elapsed"},
    {0, 24, "24 hours has elapsed"},
    {0, 0, "Signal is triggered"},
}};

QString proposedName() {
    const ProgramState &s = State();
    if (!s.ProjectFileName.isEmpty())
        return s.ProjectFileName;
    if (!s.CurrentProjectName.isEmpty())
        return s.CurrentProjectName;
    return QStringLiteral("KLN2 PROJECT.KLN2O");
}

// Copies From beside To and renames the copy over To, so To is either the old file or the
// complete new one. The copy keeps From's modification time (the loader dates records by it).
bool replaceWithCopy(const QString &From, const QString &To) {
    const QFileInfo target(To);
    QString part;
    for (int i = 0;; ++i) {
        part = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part") +
               (i > 0 ? QString::number(i) : QString());
        if (!QFileInfo::exists(part))
            break;
    }
    if (!QFile::copy(From, part))
        return false;
    QFile copy(part);
    const QDateTime modified = QFileInfo(From).lastModified();
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
        copy.close();
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(To).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

}  // namespace

const std::array<TLongTermFrequencyValue, kLongTermEntries> &LongTermFrequencies() { return kFrequencies; }

double LongTermInterval(int Index) {
    if (Index < 0 || Index >= kLongTermEntries)
        return 0;
    const TLongTermFrequencyValue &v = kFrequencies[size_t(Index)];
    if (v.NumberOfMinutes == 0 && v.NumberOfHours == 0)
        return 0;
    if (v.NumberOfHours == 24)
        return (86400000.0 - 1) / kTrendMsPerDay;
    if (v.NumberOfHours > 23 || v.NumberOfMinutes >= 60)
        return 0;
    return (v.NumberOfHours * 60.0 + v.NumberOfMinutes) / 1440.0;
}

QString TrendTempFile() { return State().TempFolder + QStringLiteral("/KLN2QSOSC.TMP"); }

QString MakeLongTermFileName(const QString &Base, double Now) {
    QString base = Base;
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/KLN2 PROJECT");
        QDir().mkpath(QFileInfo(base).absolutePath());
    } else {
        const QFileInfo info(base);
        if (!info.suffix().isEmpty())
            base.chop(info.suffix().size() + 1);
    }
    const QString stamp = DaysToDateTime(Now).toString(QStringLiteral("yyyy_MM_dd__hh_mm_ss"));
    QString name = base + QLatin1Char('.') + stamp + kExtension;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('.') + stamp + QStringLiteral("_%1").arg(n) + kExtension;
    return name;
}

QString LongTermBaseName(const QString &Chosen) {
    QString name = Chosen;
    for (;;) {
        const QFileInfo info(name);
        if (info.suffix().isEmpty() || info.completeBaseName().isEmpty())
            break;
        name.chop(info.suffix().size() + 1);
    }
    return name + kExtension;
}

void TrendRecordingControl::StartRecording() {
    TrendState &t = m_trend;
    t.TrendRecording = true;
    changed();
    WriteTrendFileHeader(t, t.m_strOscTempFile);
    changed();
}

bool TrendRecordingControl::RecordingClick(const Settings &Current) {
    TrendState &t = m_trend;
    if (StopPlayback)
        StopPlayback();
    if (t.TrendOffline) {
        showInformation(QStringLiteral("Option not active, playback mode only!"));
        return false;
    }
    if (!Current.AnySignal) {
        showInformation(
            QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
        return false;
    }
    t.LongTerm = Current.LongTerm;
    t.LongTermTriggerRule = Current.LongTerm && Current.FrequencyIndex == kLongTermTriggerEntry;
    m_longTerm = Current.LongTerm;
    if (Current.LongTerm) {
        const QString base = Current.BaseName;
        t.MakeLongTermFileName = [base] { return MakeLongTermFileName(base, TrendNow()); };
        t.m_datOscTempFileFrequency = LongTermInterval(Current.FrequencyIndex);
        t.m_strOscTempFile = t.MakeLongTermFileName();
        t.RecordingFilePresent = false;
    } else {
        t.MakeLongTermFileName = {};
        t.m_datOscTempFileFrequency = 0;
        t.m_strOscTempFile = TrendTempFile();
        t.RecordingFilePresent = QFileInfo::exists(t.m_strOscTempFile);
    }
    if (!t.RecordingFilePresent || !t.TrendDataRecorded) {
        StartRecording();
        return t.TrendRecording;
    }
    const PromptButton answer = ask(PromptKind::Information, QStringLiteral("Save previous recording?"),
                                    pbYes | pbNo | pbCancel);
    if (t.TrendFileOpen)
        CloseTrendFile(t);
    // A save that did not happen (the dialog cancelled, or a failure) leaves the previous
    // recording in place: recording stays off, as after Cancel.
    if (answer == pbCancel || (answer == pbYes && !SaveScopeFile1())) {
        t.TrendRecording = false;
        changed();
        return false;
    }
    StartRecording();
    return t.TrendRecording;
}

void TrendRecordingControl::Turn_record_off() {
    TrendState &t = m_trend;
    if (StopPlayback)
        StopPlayback();
    t.TrendRecording = false;
    if (t.TrendFileOpen)
        CloseTrendFile(t);
    changed();
}

void TrendRecordingControl::SaveRecordClick() {
    TrendState &t = m_trend;
    if (StopPlayback)
        StopPlayback();
    // A long-term recording is already in its named files; the temporary file is older.
    if (m_longTerm || !t.RecordingFilePresent || !t.TrendDataRecorded) {
        showInformation(QStringLiteral("No recording to save!"));
        return;
    }
    if (ask(PromptKind::Information, QStringLiteral("Save recording?"), pbYes | pbNo) != pbYes)
        return;
    if (t.TrendFileOpen)
        CloseTrendFile(t);
    SaveScopeFile1();
    changed();
}

bool TrendRecordingControl::SaveScopeFile1() {
    TrendState &t = m_trend;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save File");
    request.filters = {kFilter};
    request.fileName = proposedName();
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return false;  // the recording stays unsaved
    QString target = *chosen;
    const QFileInfo info(target);
    if (QLatin1Char('.') + info.suffix() != kExtension) {
        showWarning(QStringLiteral("The Extension specified does not match the trend recorder's file extension, the "
                                   "program will automatically update the specified extension to the correct "
                                   "extension."));
        if (!info.suffix().isEmpty())
            target.chop(info.suffix().size() + 1);
        target += kExtension;
    }
    if (QFileInfo::exists(target)) {
        if (ask(PromptKind::Warning,
                QFileInfo(target).fileName() + QStringLiteral(" already exists!\nDo you want to replace it?"),
                pbYes | pbNo) != pbYes) {
            t.RecordingFilePresent = true;
            t.TrendDataRecorded = true;
            return false;
        }
        if (QFileInfo(target).isDir()) {
            showWarning(QStringLiteral("File error!"));
            return false;
        }
    }
    // The temporary file stays for "Playback last recording".
    if (!replaceWithCopy(TrendTempFile(), target)) {
        showWarning(QStringLiteral("Error saving Trend Recorder file!"));
        return false;
    }
    t.TrendDataRecorded = false;
    return true;
}

void TrendRecordingControl::CloseWhileRecording() {
    TrendState &t = m_trend;
    if (!t.TrendRecording)
        return;
    if (m_longTerm) {
        if (t.TrendFileOpen)
            CloseTrendFile(t);
    } else if (ask(PromptKind::Information, QStringLiteral("Save recorder data?"), pbYes | pbNo) == pbYes) {
        if (t.TrendFileOpen)
            CloseTrendFile(t);
        if (t.TrendDataRecorded)
            SaveScopeFile1();
        else
            showInformation(QStringLiteral("No data recorded!"));
    } else if (t.TrendFileOpen) {
        CloseTrendFile(t);
    }
    t.TrendRecording = false;
    changed();
}

}  // namespace kln2
