/*
 * Writes and reads the monitor setup text file. The writer emits its sections in an order the
 * reader depends on: the starter type and firmware number come before the signal section, and the
 * reader rejects a signal section that comes earlier. The reader pulls one line at a time from the
 * shared text file and hands each line to parseMonitorSetupLine. That function switches the
 * current section on header lines and passes content lines to the parser for that section. Reading
 * continues until the end of the file, an error, or an abort flag in the shared file state. Signal
 * ids are matched against the program's signal table, and short numeric ids are taken as positions
 * from old files.
 */
#include "monitor/monitorsetupfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/promptservice.h"

#include <QCoreApplication>

namespace kln2 {

namespace {

// Right-aligned in a field of two characters, as the node and meter lines carry numbers.
QString field2(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char(' ')); }

// A header text and the section it makes current; each header is compared whole against the
// classified copy of a line.
struct Header {
    const char *text;
    FileSection section;
};
// "[MONITOR networkTree NODES]" has no section of its own: its lines fall into none.
constexpr Header kHeaders[] = {
    {"[CONTROL MODE]", FileSection::ControlMode},
    {"[STARTER TYPE]", FileSection::StarterType},
    {"[MONITOR NETWORK NODES]", FileSection::None},
    {"[METER TYPE SETUP]", FileSection::MeterTypeSetup},
    {"[FLASH NO.]", FileSection::FirmwareNumber},
    {"[FILE INFO]", FileSection::FileInfo},
    {"[INFO]", FileSection::Info},
};

// A short id is the position of a signal in old files.
QString idOfLegacyNumber(const ProgramState &state, const QString &id) {
    // Example: "12" maps to the save id of the slot whose legacyIndex is 12. "ab" or "-3" comes
    // back unchanged and is then looked up as a save id.
    bool ok = false;
    const int number = id.toInt(&ok);
    if (!ok || number < 0)
        return id;
    // Slots are 1-based, and the search stops at the lower of signalCount and kMaxSignals. The
    // first match wins.
    for (int slot = 1; slot <= state.signalCount && slot <= kMaxSignals; ++slot) {
        const ParameterRecord *rec = state.signalTable[size_t(slot)].get();
        if (rec && rec->legacyIndex == number)
            return rec->saveId;
    }
    return id;
}

// Records without a save id never match. A result of -1 means no searched slot carries the id.
int slotOfSaveId(const ProgramState &state, const QString &id) {
    for (int slot = 1; slot <= state.signalCount && slot <= kMaxSignals; ++slot) {
        const ParameterRecord *rec = state.signalTable[size_t(slot)].get();
        if (rec && !rec->saveId.isEmpty() && rec->saveId.compare(id, Qt::CaseInsensitive) == 0)
            return slot;
    }
    return -1;
}

// "S1=PhsACur;S2=...;": a channel number and a signal id per part.
MonitorLineKind parseSignalLine(const ProgramState &state, TextFileState &files, const QString &copy,
                                MonitorFileState &into) {
    // An empty copy is not an error: it is ignored like any other text that carries nothing.
    if (copy.isEmpty())
        return MonitorLineKind::Other;
    QStringList parts = copy.split(QLatin1Char(';'));
    parts.removeLast();  // whatever follows the last ";" (all of it when there is none)
    QStringList kept;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    if (kept.isEmpty())
        return MonitorLineKind::LineError;
    struct Entry {
        int channel;
        QString id;
    };
    QList<Entry> entries;
    for (const QString &part : kept) {
        const QStringList pieces = part.split(QLatin1Char('='));
        // Each part must be exactly "key=id" with both sides non-empty; "S1=" or "S1=a=b" rejects
        // the whole line.
        if (pieces.size() != 2 || pieces[0].trimmed().isEmpty() || pieces[1].trimmed().isEmpty())
            return MonitorLineKind::LineError;
        QString key = pieces[0].trimmed();
        if (!key.startsWith(QLatin1Char('S')))
            return MonitorLineKind::LineError;
        // remove takes out every 'S', so only the digits are left to parse; "S3" gives channel 3.
        key.remove(QLatin1Char('S'));
        bool ok = false;
        const int channel = key.toInt(&ok);
        // A bad part rejects the line before any channel is stored, so a rejected line changes
        // nothing in into.
        if (!ok || channel < 1 || channel > kMonitorMeters)
            return MonitorLineKind::LineError;
        entries << Entry{channel, pieces[1].trimmed()};
    }
    // An id shorter than three characters is tried as a legacy number first. An id that no slot
    // carries leaves that channel's previous slot in place rather than clearing it.
    for (const Entry &e : entries) {
        const QString id = e.id.size() < 3 ? idOfLegacyNumber(state, e.id) : e.id;
        const int slot = slotOfSaveId(state, id);
        if (slot > 0)
            into.monitorSignalSlots[size_t(e.channel - 1)] = slot;
    }
    // This flag is set even when no id was found, so a well-formed signal line counts as present
    // for the reader's final check.
    files.fileSectionFlags.signalsSeen = true;
    return MonitorLineKind::Other;
}

// "M1= 0;M2= 3;M3= 2;M4= 4;": fixed columns, 24 characters.
MonitorLineKind parseMeterLine(TextFileState &files, const QString &copy, MonitorFileState &into) {
    // Shorter lines are ignored rather than rejected, so a blank line in this section passes.
    if (copy.size() < 24)
        return MonitorLineKind::Other;
    // 1-based positions of the layout.
    const auto at = [&copy](int position) { return copy[position - 1]; };
    for (int k = 0; k < kMonitorMeters; ++k) {
        // Each meter takes six characters. For k = 1, base is 7: 'M' sits at 7, '2' at 8 and ';'
        // at 12. The '=' at base + 2 is not checked.
        const int base = 1 + 6 * k;
        if (at(base) != QLatin1Char('M') || at(base + 1) != QChar(QLatin1Char('1').unicode() + k) ||
            at(base + 5) != QLatin1Char(';'))
            return MonitorLineKind::LineError;
    }
    for (int k = 0; k < kMonitorMeters; ++k)
        into.meterTypesFromFile[size_t(k)] = strToFixed(copy.mid(3 + 6 * k, 2), 1);
    files.fileSectionFlags.meterTypesSeen = true;
    return MonitorLineKind::Other;
}

}  // namespace

QString monitorSignalSaveId(int slot) {
    const ParameterRecord *rec = signalRecord(isSignalSlot(slot) ? slot : 1);
    return rec ? rec->saveId : QString();
}

bool writeMonitorSetupFile(const ProgramState &state, TextFileState &files, const QString &fileName,
                           const MonitorSetupContent &content) {
    TextFile &file = files.sharedTextFile;
    if (!file.openForWrite(fileName)) {
        // Whatever the system said, the user hears it once.
        checkFileError(file.errorCode() != 0 ? file.errorCode() : 1);
        return false;
    }
    // The sections are written in this order because the reader rejects the signal header unless
    // the starter type and flash number sections came before it.
    file.writeLine(u"[FILE INFO]");
    file.writeLine();
    file.writeLine(u"FILE TYPE  : KLN2 Series DALTO FILE 1.2.0.3");
    file.writeLine(QStringLiteral("DATE       : ") + fileDateText());
    file.writeLine();
    for (int k = 0; k < kMonitorMeters; ++k)
        file.writeLine(QStringLiteral("Signal %1 : ").arg(k + 1) + content.signalTexts[size_t(k)]);
    file.writeLine();
    for (int k = 0; k < kMonitorMeters; ++k)
        file.writeLine(QStringLiteral("Node %1 : ").arg(k + 1) + content.nodeTexts[size_t(k)]);
    file.writeLine();
    file.writeLine(u"[STARTER TYPE]");
    file.writeLine();
    file.writeLine(modelNameOf(state.selectedFrameRating));
    file.writeLine();
    file.writeLine(u"[FLASH NO.]");
    file.writeLine();
    file.writeLine(QString::number(state.selectedFlashNumber));
    file.writeLine();
    file.writeLine(u"[MONITOR SIGNALS KLN2]");
    file.writeLine();
    QString signalLine;
    for (int k = 0; k < kMonitorMeters; ++k)
        signalLine += (k == 0 ? QStringLiteral("S1=") : QStringLiteral(";S%1=").arg(k + 1)) +
                      monitorSignalSaveId(content.signalSlots[size_t(k)]);
    file.writeLine(signalLine + QLatin1Char(';'));
    file.writeLine();
    file.writeLine(u"[MONITOR NETWORK NODES]");
    file.writeLine();
    QString nodeLine;
    for (int k = 0; k < kMonitorMeters; ++k)
        nodeLine += QStringLiteral("N%1=").arg(k + 1) + field2(content.nodeIndexes[size_t(k)]) + QLatin1Char(';');
    file.writeLine(nodeLine);
    file.writeLine();
    file.writeLine(u"[METER TYPE SETUP]");
    file.writeLine();
    QString meterLine;
    for (int k = 0; k < kMonitorMeters; ++k)
        meterLine += QStringLiteral("M%1=").arg(k + 1) + field2(content.meterTypes[size_t(k)]) + QLatin1Char(';');
    file.writeLine(meterLine);
    // A failed close is reported the same way as a failed open, and the save counts as failed.
    if (!file.close()) {
        checkFileError(file.errorCode() != 0 ? file.errorCode() : 1);
        return false;
    }
    return true;
}

MonitorLineKind parseMonitorSetupLine(const ProgramState &state, TextFileState &files, const QString &line,
                                      MonitorFileState &into) {
    FileSectionFlags &flags = files.fileSectionFlags;
    // The raw line is kept in the shared state; only the classified copy is compared and parsed.
    files.fileLineText = line;
    const QString copy = fileClassifyCopy(line);

    // This header is checked before the table because it is the only header with a precondition. A
    // misplaced one leaves the current section unchanged.
    if (copy == QLatin1String("[MONITOR SIGNALS KLN2]")) {
        if (!(flags.firmwareNumberSeen && flags.starterTypeSeen))
            return MonitorLineKind::MisplacedSignalHeader;
        flags.current = FileSection::MonitorSignals;
        return MonitorLineKind::Other;
    }
    for (const Header &h : kHeaders) {
        if (copy == QLatin1String(h.text)) {
            flags.current = h.section;
            return MonitorLineKind::Other;
        }
    }

    // Lines before any header, and lines of sections without a parser here (control mode, info,
    // file info, network nodes), are accepted as Other.
    switch (flags.current) {
    case FileSection::StarterType:
        return readStarterTypeContent(copy) ? MonitorLineKind::Other : MonitorLineKind::StarterTypeLineError;
    case FileSection::FirmwareNumber:
        return readFirmwareNumberContent(copy) ? MonitorLineKind::Other : MonitorLineKind::FirmwareLineError;
    case FileSection::MonitorSignals:
        return parseSignalLine(state, files, copy, into);
    case FileSection::MeterTypeSetup:
        return parseMeterLine(files, copy, into);
    default:
        return MonitorLineKind::Other;
    }
}

bool readMonitorSetupFile(ProgramState &state, TextFileState &files, const QString &fileName, int pass,
                          MonitorFileState &into) {
    Q_UNUSED(pass);  // both passes do the same work
    // The flash number is cleared before each read, so a value from an earlier file does not
    // remain when this one lacks it.
    state.fileFlashNumber = 0;
    resetFileReaderState();
    const FileSectionFlags &flags = files.fileSectionFlags;
    TextFile &file = files.sharedTextFile;
    if (!file.openForRead(fileName)) {
        checkFileError(file.errorCode() != 0 ? file.errorCode() : 1);
        return false;
    }
    int lineNumber = 0;
    QString line;
    for (;;) {
        // The abort flag is checked at the top of each round. An abort set by an error below, or
        // during processEvents, closes the file on the next round.
        if (files.fileLoadAbort) {
            const bool closed = file.close();
            checkFileError(closed ? 0 : 1);
            return false;
        }
        // A failed read with no error code is the end of the file.
        if (!file.readLine(line)) {
            if (file.errorCode() != 0) {
                checkFileError(file.errorCode());
                file.close();
                return false;
            }
            break;
        }
        // processEvents runs only when an application object exists.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // Whoever asked for the file gave it up meanwhile (the panel was closed): the file is
        // let go before anything else happens.
        if (files.fileLoadAbort)
            continue;
        // Only parsed lines are counted; this count is the number shown in the line error prompt.
        ++lineNumber;
        // A line too long for the reader is not read in part: it is a line error like any other.
        const MonitorLineKind kind =
            file.lineTooLong() ? MonitorLineKind::LineError : parseMonitorSetupLine(state, files, line, into);
        switch (kind) {
        case MonitorLineKind::LineError:
            // Both OK and Cancel end this read; Cancel also sets the abort flag for whoever checks
            // it afterwards.
            if (ask(PromptKind::Confirmation, QStringLiteral("Error in line : %1 !").arg(lineNumber), pbOk | pbCancel) ==
                pbCancel)
                files.fileLoadAbort = true;
            file.close();
            return false;
        case MonitorLineKind::FirmwareLineError:
            // These errors set the abort flag and break. The check at the top of the next round
            // then closes the file and returns false.
            showError(QStringLiteral("FLASH NO. line Error, file transfer aborted !"));
            files.fileLoadAbort = true;
            break;
        case MonitorLineKind::StarterTypeLineError:
            showError(QStringLiteral("KLN2 TYPE line Error, file transfer aborted !"));
            files.fileLoadAbort = true;
            break;
        case MonitorLineKind::MisplacedSignalHeader:
            // Both messages are shown when both sections are missing.
            if (!flags.firmwareNumberSeen)
                showError(QStringLiteral(
                    "Flash number Information must be set before parameter section !, file transfer aborted !"));
            if (!flags.starterTypeSeen)
                showError(QStringLiteral(
                    "KLN2 TYPE Information must be set before parameter section !, file transfer aborted !"));
            files.fileLoadAbort = true;
            break;
        case MonitorLineKind::Other:
            break;
        }
    }
    if (!file.close()) {
        checkFileError(1);
        return false;
    }
    // After a full read, all three flags must be set. Only the first missing item is named:
    // starter type before flash number, and flash number before signals.
    if (flags.firmwareNumberSeen && flags.starterTypeSeen && flags.signalsSeen)
        return true;
    if (!flags.starterTypeSeen)
        showError(QStringLiteral("KLN2 TYPE INFORMATION MISSING !"));
    else if (!flags.firmwareNumberSeen)
        showError(QStringLiteral(" FLASH NUMBER MISSING !"));
    else
        showError(QStringLiteral(" SIGNAL INFORMATION MISSING !"));
    return false;
}

}  // namespace kln2
