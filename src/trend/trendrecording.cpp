/*
 * Records the trend recorder's samples into trend files and handles their names and saving.
 * TrendRecordingControl works on the shared TrendState. recordOn checks the mode, the selected
 * signals and the temporary folder, and picks either a time-stamped long-term file name or the
 * fixed temporary file. It then offers to save an earlier recording before startRecording writes
 * the header. turnRecordOff, saveRecording and closeWhileRecording close the open trend file
 * before anything is saved. saveTrendFileAs copies the temporary file to the name chosen in the
 * save dialog. The long-term table maps a frequency selector's index to an interval in days.
 */
#include "trend/trendrecording.h"

#include "comm/program.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/filedialogservice.h"
#include "platform/privatefolder.h"
#include "platform/promptservice.h"
#include "trend/trendfile.h"
#include "trend/trendtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kln2 {

namespace {

const QString kExtension = QStringLiteral(".KLN2O");
const QString kFilter = QStringLiteral("QS Trend Recorder Files (*.KLN2O)");

// Each entry holds minutes, hours and the selector's text; the first and last entries have
// neither, so longTermInterval gives 0 for them.
constexpr std::array<LongTermFrequency, kLongTermEntries> kFrequencies = {{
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

// The save dialog proposes the project's file name, then the current project name, then the fixed
// default.
QString proposedName(const ProgramState &s) {
    if (!s.projectFileName.isEmpty())
        return s.projectFileName;
    if (!s.currentProjectName.isEmpty())
        return s.currentProjectName;
    return QStringLiteral("KLN2 PROJECT.KLN2O");
}

// Copies From beside To and renames the copy over To, so To is either the old file or the
// complete new one. The copy keeps From's modification time (the loader dates records by it).
bool replaceWithCopy(const QString &from, const QString &to) {
    const QFileInfo target(to);
    QString part;
    // Finds an unused hidden name beside the target, such as "/d/.a.KLN2O.part", then ".part1" and
    // so on, because QFile::copy does not overwrite an existing file.
    for (int i = 0;; ++i) {
        part = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part") +
               (i > 0 ? QString::number(i) : QString());
        if (!QFileInfo::exists(part))
            break;
    }
    if (!QFile::copy(from, part))
        return false;
    QFile copy(part);
    const QDateTime modified = QFileInfo(from).lastModified();
    // If the copy cannot be opened its time is left as it is, and the rename still goes ahead.
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
        copy.close();
    }
    // std::rename replaces an existing target in one step. If it fails, the partial copy is
    // removed so no hidden file is left behind.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

}  // namespace

const std::array<LongTermFrequency, kLongTermEntries> &longTermFrequencies() { return kFrequencies; }

// Gives the interval in days, with 0 for an index out of range and for entries without minutes or
// hours. For example, 30 minutes gives 30/1440 ≈ 0.0208 and 2 hours gives 120/1440.
double longTermInterval(int index) {
    if (index < 0 || index >= kLongTermEntries)
        return 0;
    const LongTermFrequency &v = kFrequencies[size_t(index)];
    if (v.numberOfMinutes == 0 && v.numberOfHours == 0)
        return 0;
    // The 24-hour entry is computed as 86400000 − 1 over kTrendMsPerDay instead of through the
    // general formula.
    if (v.numberOfHours == 24)
        return (86400000.0 - 1) / kTrendMsPerDay;
    // Rejects hours or minutes outside a day's range; none of the table's entries reach this line.
    if (v.numberOfHours > 23 || v.numberOfMinutes >= 60)
        return 0;
    return (v.numberOfHours * 60.0 + v.numberOfMinutes) / 1440.0;
}

QString trendTempFile(const ProgramState &state) { return state.tempFolder + QStringLiteral("/KLN2QSOSC.TMP"); }

bool trendTempFilePresent(const ProgramState &state) {
    // lstat is used rather than stat, so a symbolic link at the path does not count; only a
    // regular file owned by the effective user does.
    struct stat st {};
    return ::lstat(QFile::encodeName(trendTempFile(state)).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == ::geteuid();
}

QString makeLongTermFileName(const QString &requestedBase, double now) {
    QString base = requestedBase;
    // With no base the name goes into the Documents folder, which is created if needed; otherwise
    // the base loses its last suffix.
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/KLN2 PROJECT");
        QDir().mkpath(QFileInfo(base).absolutePath());
    } else {
        const QFileInfo info(base);
        if (!info.suffix().isEmpty())
            base.chop(info.suffix().size() + 1);
    }
    const QString stamp = daysToDateTime(now).toString(QStringLiteral("yyyy_MM_dd__hh_mm_ss"));
    QString name = base + QLatin1Char('.') + stamp + kExtension;
    // A name that already exists gets "_2", "_3" and so on added after the stamp and before the
    // extension.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('.') + stamp + QStringLiteral("_%1").arg(n) + kExtension;
    return name;
}

// Strips suffixes until none is left, for example "run.a.b" becomes "run.KLN2O". A name such as
// ".hidden" stops at once because its base would be empty, and becomes ".hidden.KLN2O".
QString longTermBaseName(const QString &chosen) {
    QString name = chosen;
    for (;;) {
        const QFileInfo info(name);
        if (info.suffix().isEmpty() || info.completeBaseName().isEmpty())
            break;
        name.chop(info.suffix().size() + 1);
    }
    return name + kExtension;
}

void TrendRecordingControl::startRecording() {
    TrendState &t = m_trend;
    t.trendRecording = true;
    // changed() is called before and after the header write, so observers see the flag on while
    // the header is written and see the finished state afterwards.
    changed();
    writeTrendFileHeader(t, m_program.state(), m_program.files(), t.m_strOscTempFile);
    changed();
}

// Returns whether recording is on afterwards; each refusal shows its message and returns false.
bool TrendRecordingControl::recordOn(const Settings &current) {
    TrendState &t = m_trend;
    if (stopPlayback)
        stopPlayback();
    if (t.trendOffline) {
        showInformation(QStringLiteral("Option not active, playback mode only!"));
        return false;
    }
    if (!current.anySignal) {
        showInformation(
            QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
        return false;
    }
    // The private-folder check applies only to the temporary folder; long-term files go to the
    // chosen base.
    if (!current.longTerm) {
        // The recording goes into the temporary folder: one that someone else could change is
        // neither written nor read (its "previous recording" could be anyone's).
        const PrivateFolder folder(m_program.state().tempFolder);
        if (!folder.isOpen()) {
            showWarning(folder.error());
            return false;
        }
    }
    t.longTerm = current.longTerm;
    t.longTermTriggerRule = current.longTerm && current.frequencyIndex == kLongTermTriggerEntry;
    m_longTerm = current.longTerm;
    if (current.longTerm) {
        const QString base = current.baseName;
        // The lambda keeps its own copy of the base, so each call makes a new name from it with
        // the current time.
        t.makeLongTermFileName = [base] { return makeLongTermFileName(base, trendNow()); };
        t.m_datOscTempFileFrequency = longTermInterval(current.frequencyIndex);
        t.m_strOscTempFile = t.makeLongTermFileName();
        t.recordingFilePresent = false;
    } else {
        t.makeLongTermFileName = {};
        t.m_datOscTempFileFrequency = 0;
        t.m_strOscTempFile = trendTempFile(m_program.state());
        t.recordingFilePresent = trendTempFilePresent(m_program.state());
    }
    // Without a previous file, or with nothing recorded in it, recording starts with no question.
    if (!t.recordingFilePresent || !t.trendDataRecorded) {
        startRecording();
        return t.trendRecording;
    }
    // No starts recording without saving the earlier recording.
    const PromptButton answer = ask(PromptKind::Information, QStringLiteral("Save previous recording?"),
                                    pbYes | pbNo | pbCancel);
    // The file is closed before any save so that the copy gets the complete file.
    if (t.trendFileOpen)
        closeTrendFile(t, m_program.files());
    // A save that did not happen (the dialog cancelled, or a failure) leaves the previous
    // recording in place: recording stays off, as after Cancel.
    if (answer == pbCancel || (answer == pbYes && !saveTrendFileAs())) {
        t.trendRecording = false;
        changed();
        return false;
    }
    startRecording();
    return t.trendRecording;
}

void TrendRecordingControl::turnRecordOff() {
    TrendState &t = m_trend;
    if (stopPlayback)
        stopPlayback();
    t.trendRecording = false;
    if (t.trendFileOpen)
        closeTrendFile(t, m_program.files());
    changed();
}

void TrendRecordingControl::saveRecording() {
    TrendState &t = m_trend;
    if (stopPlayback)
        stopPlayback();
    // A long-term recording is already in its named files; the temporary file is older.
    if (m_longTerm || !t.recordingFilePresent || !t.trendDataRecorded) {
        showInformation(QStringLiteral("No recording to save!"));
        return;
    }
    if (ask(PromptKind::Information, QStringLiteral("Save recording?"), pbYes | pbNo) != pbYes)
        return;
    if (t.trendFileOpen)
        closeTrendFile(t, m_program.files());
    // changed() runs whatever the save's outcome.
    saveTrendFileAs();
    changed();
}

// Returns true only when the copy was made; only then is the recorded data marked as saved.
bool TrendRecordingControl::saveTrendFileAs() {
    TrendState &t = m_trend;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save File");
    request.filters = {kFilter};
    request.fileName = proposedName(m_program.state());
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return false;  // the recording stays unsaved
    QString target = *chosen;
    const QFileInfo info(target);
    // The comparison is case-sensitive, so "x.kln2o" and "x.txt" both become "x.KLN2O".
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
            // Declining to replace marks the recording as present and unsaved, so a later save
            // still offers it.
            t.recordingFilePresent = true;
            t.trendDataRecorded = true;
            return false;
        }
        // A directory with the target's name cannot be replaced.
        if (QFileInfo(target).isDir()) {
            showWarning(QStringLiteral("File error!"));
            return false;
        }
    }
    // The temporary file stays for "Playback last recording".
    if (!replaceWithCopy(trendTempFile(m_program.state()), target)) {
        showWarning(QStringLiteral("Error saving Trend Recorder file!"));
        return false;
    }
    t.trendDataRecorded = false;
    return true;
}

// Does nothing unless recording. A long-term recording is only closed, because it is already in
// named files; otherwise the user may save it first. In every case recording ends.
void TrendRecordingControl::closeWhileRecording() {
    TrendState &t = m_trend;
    if (!t.trendRecording)
        return;
    if (m_longTerm) {
        if (t.trendFileOpen)
            closeTrendFile(t, m_program.files());
    } else if (ask(PromptKind::Information, QStringLiteral("Save recorder data?"), pbYes | pbNo) == pbYes) {
        if (t.trendFileOpen)
            closeTrendFile(t, m_program.files());
        if (t.trendDataRecorded)
            saveTrendFileAs();
        else
            showInformation(QStringLiteral("No data recorded!"));
    } else if (t.trendFileOpen) {
        closeTrendFile(t, m_program.files());
    }
    t.trendRecording = false;
    changed();
}

}  // namespace kln2
