#include "monitor/monitorsetupfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/promptservice.h"

#include <QCoreApplication>

namespace kln2 {

namespace {

// Right-aligned in a field of two characters, as the node and meter lines carry numbers.
QString field2(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char(' ')); }

struct Header {
    const char *text;
    TFileSection section;
};
// "[MONITOR NETWORK NODES]" has no section of its own: its lines fall into none.
constexpr Header kHeaders[] = {
    {"[CONTROL MODE]", TFileSection::ControlMode},
    {"[STARTER TYPE]", TFileSection::StarterType},
    {"[MONITOR NETWORK NODES]", TFileSection::None},
    {"[METER TYPE SETUP]", TFileSection::MeterTypeSetup},
    {"[FLASH NO.]", TFileSection::FirmwareNumber},
    {"[FILE INFO]", TFileSection::FileInfo},
    {"[INFO]", TFileSection::Info},
};

// A short id is the position of a signal in old files.
QString idOfLegacyNumber(const QString &id) {
    bool ok = false;
    const int number = id.toInt(&ok);
    if (!ok || number < 0)
        return id;
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.SignalCount && slot <= kMaxSignals; ++slot) {
        const PRM_REC *rec = s.SignalTable[size_t(slot)].get();
        if (rec && rec->LegacyIndex == number)
            return rec->SaveId;
    }
    return id;
}

int slotOfSaveId(const QString &id) {
    const ProgramState &s = State();
    for (int slot = 1; slot <= s.SignalCount && slot <= kMaxSignals; ++slot) {
        const PRM_REC *rec = s.SignalTable[size_t(slot)].get();
        if (rec && !rec->SaveId.isEmpty() && rec->SaveId.compare(id, Qt::CaseInsensitive) == 0)
            return slot;
    }
    return -1;
}

// "S1=PhsACur;S2=...;": a channel number and a signal id per part.
TMonitorLineKind parseSignalLine(const QString &copy, TMonitorFileState &into) {
    if (copy.isEmpty())
        return TMonitorLineKind::Other;
    QStringList parts = copy.split(QLatin1Char(';'));
    parts.removeLast();  // whatever follows the last ";" (all of it when there is none)
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    if (kept.isEmpty())
        return TMonitorLineKind::LineError;
    struct Entry {
        int channel;
        QString id;
    };
    QList<Entry> entries;
    for (const QString &part : kept) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() != 2 || pieces[0].trimmed().isEmpty() || pieces[1].trimmed().isEmpty())
            return TMonitorLineKind::LineError;
        QString key = pieces[0].trimmed();
        if (!key.startsWith(QLatin1Char('S')))
            return TMonitorLineKind::LineError;
        key.remove(QLatin1Char('S'));
        bool ok = false;
        const int channel = key.toInt(&ok);
        if (!ok || channel < 1 || channel > kMonitorMeters)
            return TMonitorLineKind::LineError;
        entries << Entry{channel, pieces[1].trimmed()};
    }
    for (const Entry &e : entries) {
        const QString id = e.id.size() < 3 ? idOfLegacyNumber(e.id) : e.id;
        const int slot = slotOfSaveId(id);
        if (slot > 0)
            into.MonitorSignalSlots[size_t(e.channel - 1)] = slot;
    }
    FileState().FileSectionFlags.SignalsSeen = true;
    return TMonitorLineKind::Other;
}

// "M1= 0;M2= 3;M3= 2;M4= 4;": fixed columns, 24 characters.
TMonitorLineKind parseMeterLine(const QString &copy, TMonitorFileState &into) {
    if (copy.size() < 24)
        return TMonitorLineKind::Other;
    // 1-based positions of the layout.
    const auto at = [&copy](int position) { return copy[position - 1]; };
    for (int k = 0; k < kMonitorMeters; ++k) {
        const int base = 1 + 6 * k;
        if (at(base) != QLatin1Char('M') || at(base + 1) != QChar(QLatin1Char('1').unicode() + k) ||
            at(base + 5) != QLatin1Char(';'))
            return TMonitorLineKind::LineError;
    }
    for (int k = 0; k < kMonitorMeters; ++k)
        into.MeterTypesFromFile[size_t(k)] = StrToFixed(copy.mid(3 + 6 * k, 2), 1);
    FileState().FileSectionFlags.MeterTypesSeen = true;
    return TMonitorLineKind::Other;
}

}  // namespace

QString MonitorSignalSaveId(int Slot) {
    const PRM_REC *rec = SignalRecord(IsSignalSlot(Slot) ? Slot : 1);
    return rec ? rec->SaveId : QString();
}

bool WriteMonitorSetupFile(const QString &FileName, const TMonitorSetupContent &Content) {
    TextFile &file = FileState().SharedTextFile;
    if (!file.openForWrite(FileName)) {
        // Whatever the system said, the user hears it once.
        CheckFileError(file.errorCode() != 0 ? file.errorCode() : 1);
        return false;
    }
    const ProgramState &s = State();
    file.writeLine(u"[FILE INFO]");
    file.writeLine();
    file.writeLine(u"FILE TYPE  : KLN2 Series DALTO FILE 1.2.0.3");
    file.writeLine(QStringLiteral("DATE       : ") + FileDateText());
    file.writeLine();
    for (int k = 0; k < kMonitorMeters; ++k)
        file.writeLine(QStringLiteral("Signal %1 : ").arg(k + 1) + Content.SignalTexts[size_t(k)]);
    file.writeLine();
    for (int k = 0; k < kMonitorMeters; ++k)
        file.writeLine(QStringLiteral("Node %1 : ").arg(k + 1) + Content.NodeTexts[size_t(k)]);
    file.writeLine();
    file.writeLine(u"[STARTER TYPE]");
    file.writeLine();
    file.writeLine(ModelNameOf(s.SelectedFrameRating));
    file.writeLine();
    file.writeLine(u"[FLASH NO.]");
    file.writeLine();
    file.writeLine(QString::number(s.SelectedFlashNumber));
    file.writeLine();
    file.writeLine(u"[MONITOR SIGNALS KLN2]");
    file.writeLine();
    QString signalLine;
    for (int k = 0; k < kMonitorMeters; ++k)
        signalLine += (k == 0 ? QStringLiteral("S1=") : QStringLiteral(";S%1=").arg(k + 1)) +
                      MonitorSignalSaveId(Content.SignalSlots[size_t(k)]);
    file.writeLine(signalLine + QLatin1Char(';'));
    file.writeLine();
    file.writeLine(u"[MONITOR NETWORK NODES]");
    file.writeLine();
    QString nodeLine;
    for (int k = 0; k < kMonitorMeters; ++k)
        nodeLine += QStringLiteral("N%1=").arg(k + 1) + field2(Content.NodeIndexes[size_t(k)]) + QLatin1Char(';');
    file.writeLine(nodeLine);
    file.writeLine();
    file.writeLine(u"[METER TYPE SETUP]");
    file.writeLine();
    QString meterLine;
    for (int k = 0; k < kMonitorMeters; ++k)
        meterLine += QStringLiteral("M%1=").arg(k + 1) + field2(Content.MeterTypes[size_t(k)]) + QLatin1Char(';');
    file.writeLine(meterLine);
    if (!file.close()) {
        CheckFileError(file.errorCode() != 0 ? file.errorCode() : 1);
        return false;
    }
    return true;
}

TMonitorLineKind ParseMonitorSetupLine(const QString &Line, TMonitorFileState &Into) {
    TextFileState &fs = FileState();
    TFileSectionFlags &flags = fs.FileSectionFlags;
    fs.FileLineText = Line;
    const QString copy = FileClassifyCopy(Line);

    if (copy == QLatin1String("[MONITOR SIGNALS KLN2]")) {
        if (!(flags.FirmwareNumberSeen && flags.StarterTypeSeen))
            return TMonitorLineKind::MisplacedSignalHeader;
        flags.Current = TFileSection::MonitorSignals;
        return TMonitorLineKind::Other;
    }
    for (const Header &h : kHeaders) {
        if (copy == QLatin1String(h.text)) {
            flags.Current = h.section;
            return TMonitorLineKind::Other;
        }
    }

    switch (flags.Current) {
    case TFileSection::StarterType:
        return ReadStarterTypeContent(copy) ? TMonitorLineKind::Other : TMonitorLineKind::StarterTypeLineError;
    case TFileSection::FirmwareNumber:
        return ReadFirmwareNumberContent(copy) ? TMonitorLineKind::Other : TMonitorLineKind::FirmwareLineError;
    case TFileSection::MonitorSignals:
        return parseSignalLine(copy, Into);
    case TFileSection::MeterTypeSetup:
        return parseMeterLine(copy, Into);
    default:
        return TMonitorLineKind::Other;
    }
}

bool ReadMonitorSetupFile(const QString &FileName, int Pass, TMonitorFileState &Into) {
    Q_UNUSED(Pass);  // both passes do the same work
    State().FileFlashNumber = 0;
    ResetFileReaderState();
    TextFileState &fs = FileState();
    const TFileSectionFlags &flags = fs.FileSectionFlags;
    TextFile &file = fs.SharedTextFile;
    if (!file.openForRead(FileName)) {
        CheckFileError(file.errorCode() != 0 ? file.errorCode() : 1);
        return false;
    }
    int lineNumber = 0;
    QString line;
    for (;;) {
        if (fs.FileLoadAbort) {
            const bool closed = file.close();
            CheckFileError(closed ? 0 : 1);
            return false;
        }
        if (!file.readLine(line)) {
            if (file.errorCode() != 0) {
                CheckFileError(file.errorCode());
                file.close();
                return false;
            }
            break;
        }
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        ++lineNumber;
        // A line too long for the reader is not read in part: it is a line error like any other.
        const TMonitorLineKind kind =
            file.lineTooLong() ? TMonitorLineKind::LineError : ParseMonitorSetupLine(line, Into);
        switch (kind) {
        case TMonitorLineKind::LineError:
            if (ask(PromptKind::Confirmation, QStringLiteral("Error in line : %1 !").arg(lineNumber), pbOk | pbCancel) ==
                pbCancel)
                fs.FileLoadAbort = true;
            file.close();
            return false;
        case TMonitorLineKind::FirmwareLineError:
            showError(QStringLiteral("FLASH NO. line Error, file transfer aborted !"));
            fs.FileLoadAbort = true;
            break;
        case TMonitorLineKind::StarterTypeLineError:
            showError(QStringLiteral("KLN2 TYPE line Error, file transfer aborted !"));
            fs.FileLoadAbort = true;
            break;
        case TMonitorLineKind::MisplacedSignalHeader:
            if (!flags.FirmwareNumberSeen)
                showError(QStringLiteral(
                    "Flash number Information must be set before parameter section !, file transfer aborted !"));
            if (!flags.StarterTypeSeen)
                showError(QStringLiteral(
                    "KLN2 TYPE Information must be set before parameter section !, file transfer aborted !"));
            fs.FileLoadAbort = true;
            break;
        case TMonitorLineKind::Other:
            break;
        }
    }
    if (!file.close()) {
        CheckFileError(1);
        return false;
    }
    if (flags.FirmwareNumberSeen && flags.StarterTypeSeen && flags.SignalsSeen)
        return true;
    if (!flags.StarterTypeSeen)
        showError(QStringLiteral("KLN2 TYPE INFORMATION MISSING !"));
    else if (!flags.FirmwareNumberSeen)
        showError(QStringLiteral(" FLASH NUMBER MISSING !"));
    else
        showError(QStringLiteral(" SIGNAL INFORMATION MISSING !"));
    return false;
}

}  // namespace kln2
