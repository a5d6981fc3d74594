/*
 * Writes a parameter table as a sectioned text project file and reads such a file back line by
 * line. Before writing, the user may edit the project information, and only parameters that the
 * selected firmware has are written, one line each. On reading, classifyProjectLine follows the
 * current section in the reader's flags, takes the project name, user and info lines into
 * programState(), and parses parameter lines into the reader's parsed key and value.
 * readProjectFile decides for each line kind whether to stage, ask or abort. In modes 1 and 2
 * values go to kTransferColumn and are range-checked at the end; both directions use the one
 * shared text file of fileState().
 */
#include "drivemodel/projectfile.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/fixedtext.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/promptservice.h"

#include <QRegularExpression>

namespace kln2 {

namespace {

// At most this many information lines are kept from a file; further lines are dropped without a
// message.
constexpr int kMaxInfoLines = 20;
// Characters kept of each information line.
constexpr int kInfoLineWidth = 80;
// A parameter line is scanned only this far, so its key, separator, value and semicolon must all
// lie within the first 30 characters.
constexpr int kParameterScanWidth = 30;

// Empty until setProjectInfoEditor installs one; while it is empty, a Yes to the save question
// adds no project sections.
ProjectInfoEditor &infoEditor() {
    static ProjectInfoEditor editor;
    return editor;
}

// The text of the list item a written value selects; warns about a value without an enabled item.
QString listItemText(int row, const ParameterRecord &rec, FixedPoint value, int valueColumn) {
    // The written value as a whole item code, e.g. 2.0 gives 2.
    const qint64 v = divideRoundHalfEven(value, kFixedOne);
    const int column = settingColumnOf(valueColumn);
    bool found = false;
    QString text;
    const ValueList &list = rec.valueStr;
    // Every item is checked, so with duplicate codes the last match gives the text; the loop stops
    // at kMaxListItems even when total is larger.
    for (int item = 1; item <= list.total && item <= kMaxListItems; ++item) {
        if (list.trvalue[item] != v)
            continue;
        if (list.enableA[item][column]) {
            found = true;
        } else {
            // A disabled match warns and keeps its text for now, but does not count as found.
            beep();
            showWarning(QStringLiteral("Parameter Setting Disabled: ") + rec.parameterId + QStringLiteral(", #") +
                        QString::number(row));
        }
        text = list.strarray[item];
    }
    // With no enabled match, including when every match is disabled, a second warning follows and
    // the text becomes "Unknown setting".
    if (!found) {
        beep();
        showWarning(QStringLiteral("Parameter setting ") + QString::number(v) + QStringLiteral(" not found for ") +
                    rec.title);
        text = QStringLiteral("Unknown setting");
    }
    return text;
}

bool isWrittenParameter(int row, const ParameterRecord &rec) {
    const int flash = programState().selectedFlashIndex;
    // Written only with a save key, when not monitor-only, in a parameter slot, and when the
    // selected firmware index lies inside the record's flashnoIndex bits with its bit set.
    return !rec.saveId.isEmpty() && !rec.monitorOnly && isParameterSlot(row) && flash >= 0 &&
           flash < int(rec.flashnoIndex.size()) && rec.flashnoIndex.test(std::size_t(flash));
}

QString parameterLine(int row, const ParameterRecord &rec, int column) {
    const FixedPoint value = columnValue(row, column, false);
    const bool list = isListParameter(row);
    // List values are item codes, so they are written without decimals.
    const int decimals = list ? 0 : parameterDecimals(row);
    // The value field is padded to 25 minus the key length, so the units start at the same place
    // on every line: key F042 gives a 21-character field, "150;" plus 17 spaces, after "F042=".
    QString line = rec.saveId + QLatin1Char('=') +
                   formatValueField(decimals, 25 - int(rec.saveId.size()), value) +
                   padRightUnits(parameterUnits(row, column), 7);
    // A list line also names the selected item, after the title padded to 30 characters.
    if (list)
        line += padRight(30, rec.title) + QStringLiteral(" - ") + listItemText(row, rec, value, column);
    else
        line += rec.title;
    return line;
}

// The invariant reading of a value text; nothing when it is no number or does not fit.
std::optional<FixedPoint> parseFixedValue(const QString &text) {
    // Only a text that does not convert gives back the default, so two defaults tell.
    const FixedPoint value = strToFixedDef(text, 1, 0);
    // A value of 0 is ambiguous; the second reading with default 1 tells: "0" still gives 0 and is
    // kept, while "abc" gives 1 and yields nothing.
    if (value != 0 || strToFixedDef(text, 1, 1) == 0)
        return value;
    return std::nullopt;
}

// Key and value of a parameter line ("F042=150;..."), or a line error.
ProjectLineKind parseParameterLine(TextFileReadState &reader, const QString &copy) {
    // Lines shorter than 4 characters, such as blank lines, are ignored rather than reported.
    if (copy.size() < 4)
        return ProjectLineKind::Other;
    const auto isSeparator = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('=');
    };
    // A line that starts with a separator has no key and is ignored.
    if (isSeparator(copy[0]))
        return ProjectLineKind::Other;
    const qsizetype scan = std::min<qsizetype>(copy.size(), kParameterScanWidth);
    qsizetype i = 0;
    while (i < scan && !isSeparator(copy[i]))
        ++i;
    // No separator within the first 30 characters is a line error.
    if (i >= scan)
        return ProjectLineKind::ParameterError;
    const QString key = copy.left(i);
    QString valueText;
    // Only digits, '-' and '.' may follow the separator up to the ';', so a space or a grouping
    // separator makes the line an error, as does a missing ';' within the scan width.
    for (++i; i < scan; ++i) {
        const QChar c = copy[i];
        if (c == QLatin1Char(';')) {
            if (valueText.isEmpty())
                return ProjectLineKind::ParameterError;
            const std::optional<FixedPoint> value = parseFixedValue(valueText);
            // A value that does not convert must not become 0: for a trip that means "Off".
            if (!value)
                return ProjectLineKind::ParameterError;
            // Example: "F042=150;  %" sets parsedSaveId "F042" and parsedValue 150.
            reader.parsedSaveId = key;
            reader.parsedValue = *value;
            return ProjectLineKind::ParameterValue;
        }
        if (c != QLatin1Char('-') && c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return ProjectLineKind::ParameterError;
        valueText += c;
    }
    return ProjectLineKind::ParameterError;
}

struct Header {
    const char *text;
    FileSection section;
};
// Headers are matched in full against the classify copy of a line.
constexpr Header kHeaders[] = {
    {"[CONTROL MODE]", FileSection::ControlMode},   {"[STARTER TYPE]", FileSection::StarterType},
    {"[PARAMETERS KLN2]", FileSection::Parameters}, {"[FLASH NO.]", FileSection::FirmwareNumber},
    {"[FILE INFO]", FileSection::FileInfo},         {"[PROJECT NAME]", FileSection::ProjectName},
    {"[USER NAME]", FileSection::UserName},         {"[INFO]", FileSection::Info},
};

// A name is one line of the file: a line break in it would start a line of its own.
QString oneLine(QString text) {
    // CR LF is replaced first so that it becomes one space rather than two.
    return text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

// Replaces the editor that later writeProjectFile calls offer before saving.
void setProjectInfoEditor(ProjectInfoEditor editor) { infoEditor() = std::move(editor); }

QString fileDateText() {
    // The short date in the program's number-format locale, taken from the model clock.
    return programState().numberFormat.locale.toString(modelClock().currentDateTime().date(), QLocale::ShortFormat);
}

QString padRight(int width, const QString &text) {
    // Never truncates: a text at least as long as width comes back unchanged; padRight(5, "ab")
    // gives "ab" and three spaces.
    return text.size() >= width ? text : text + QString(width - text.size(), QLatin1Char(' '));
}

// Same as padRight with the arguments in the other order.
QString padRightUnits(const QString &text, int width) { return padRight(width, text); }

QString formatValueField(int decimals, int width, FixedPoint value) {
    // Flag 1 gives a point and no grouping, which the reader's digit check needs; the semicolon is
    // added before padding.
    return padRight(width, fixedToStr(decimals, 1, value) + QLatin1Char(';'));
}

bool writeProjectFile(const ParameterTable &table, const QString &fileName) {
    // Writes the column of the selected control mode and names the selected frame rating.
    return writeProjectFile(table, fileName, programState().selectedControlMode, programState().selectedFrameRating);
}

bool writeProjectFile(const ParameterTable &table, const QString &fileName, int column, qint32 frameRating) {
    std::optional<ProjectInformation> info;
    // The question comes before the file is opened; info is set only on Yes with an editor
    // installed, and then holds what the editor returns.
    if (ask(PromptKind::Confirmation,
            QStringLiteral("Would you like to change or view the project information before saving this file?"),
            pbYes | pbNo) == pbYes &&
        infoEditor())
        info = infoEditor()();

    TextFile &file = fileState().sharedTextFile;
    // On failure nothing is written and the user is told.
    if (!file.openForWrite(fileName)) {
        showInformation(QStringLiteral("Unable to open file for write access."));
        return false;
    }
    const ProgramState &s = programState();
    file.writeLine(u"[FILE INFO]");
    file.writeLine();
    file.writeLine(u"FILE TYPE  : KLN2 Series DALTO FILE 1.2.0.3");
    file.writeLine(QStringLiteral("DATE       : ") + fileDateText());
    file.writeLine();
    // Starter type and firmware number come before the parameter section because the reader
    // rejects a parameter header seen before both.
    file.writeLine(u"[STARTER TYPE]");
    file.writeLine();
    file.writeLine(modelNameOf(frameRating));
    file.writeLine();
    file.writeLine(u"[FLASH NO.]");
    file.writeLine();
    file.writeLine(QString::number(s.selectedFlashNumber));
    file.writeLine();
    file.writeLine(u"[PARAMETERS KLN2]");
    file.writeLine();
    // Rows up to prmCount, capped at the table size, in slot order; empty slots and parameters
    // that are not written are skipped.
    for (int row = 1; row <= s.prmCount && row <= kMaxParameters; ++row) {
        const ParameterRecord *rec = table[row].get();
        if (rec && isWrittenParameter(row, *rec))
            file.writeLine(parameterLine(row, *rec, column));
    }
    // Project sections come last: once the reader is in [INFO], every following line is taken as
    // text.
    if (info) {
        file.writeLine();
        file.writeLine(u"[PROJECT NAME]");
        file.writeLine(oneLine(info->projectName));
        file.writeLine(u"[USER NAME]");
        file.writeLine(oneLine(info->userName));
        file.writeLine();
        file.writeLine(u"[INFO]");
        // Whatever line breaks the window used, the file has CR LF.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        for (const QString &line : info->information.split(lineBreak))
            file.writeLine(line);
    }
    // A close failure reports the file's error code, and the save counts as failed.
    if (!file.close()) {
        checkFileError(file.errorCode());
        return false;
    }
    return true;
}

ProjectLineKind classifyProjectLine(TextFileReadState &reader, const QString &line) {
    FileSectionFlags &flags = reader.fileSectionFlags;
    ProgramState &s = programState();
    // The raw line is kept so that name, user and information take it unchanged, while matching
    // works on the copy.
    reader.fileLineText = line;
    const QString copy = fileClassifyCopy(line);

    // The information text is written last and is the user's own: a line of it that looks
    // like a header or a parameter line stays text.
    if (flags.current != FileSection::Info) {
        for (const Header &h : kHeaders) {
            if (copy != QLatin1String(h.text))
                continue;
            // A Parameters header counts only after both the firmware number and the starter type
            // were seen; otherwise the caller aborts the read.
            if (h.section == FileSection::Parameters && !(flags.firmwareNumberSeen && flags.starterTypeSeen))
                return ProjectLineKind::MisplacedParameterHeader;
            // Any other header, even a repeated one, simply switches the section.
            flags.current = h.section;
            return ProjectLineKind::Other;
        }
    }

    switch (flags.current) {
    case FileSection::StarterType:
        return readStarterTypeContent(flags, copy) ? ProjectLineKind::Other : ProjectLineKind::StarterTypeError;
    case FileSection::ControlMode:
        // Only an empty line or one of these two texts is accepted; writeProjectFile writes no
        // control mode section.
        if (copy.isEmpty() || copy == QLatin1String("V/F CONTROL") || copy == QLatin1String("VECTOR CONTROL"))
            return ProjectLineKind::Other;
        return ProjectLineKind::ControlModeError;
    case FileSection::FirmwareNumber:
        return readFirmwareNumberContent(flags, copy) ? ProjectLineKind::Other : ProjectLineKind::SoftwareVersionError;
    case FileSection::Parameters:
        return parseParameterLine(reader, copy);
    case FileSection::ProjectName:
        // A non-empty line replaces the name, so the last one wins; the raw line is stored, not
        // the copy.
        if (!copy.isEmpty())
            s.currentProjectName = line;
        return ProjectLineKind::Other;
    case FileSection::UserName:
        if (!copy.isEmpty())
            s.currentUserName = line;
        return ProjectLineKind::Other;
    case FileSection::Info:
        // The first 20 lines go to the first set of info lines, each cut to 80 characters.
        if (s.infoLineCount < kMaxInfoLines) {
            s.projectInfoLines[0][std::size_t(s.infoLineCount)].line = line.left(kInfoLineWidth);
            ++s.infoLineCount;
        }
        return ProjectLineKind::Other;
    default:
        // Lines before the first header and the [FILE INFO] content are ignored.
        return ProjectLineKind::Other;
    }
}

void applyProjectValue(ParameterTable &table, const TextFileReadState &reader) {
    // The first record whose save key matches, ignoring case, takes the value into the transfer
    // column without marking the project; an unknown key is skipped without a message.
    for (int row = 1; row <= programState().prmCount && row <= kMaxParameters; ++row) {
        const ParameterRecord *rec = table[row].get();
        if (rec && !rec->saveId.isEmpty() && rec->saveId.compare(reader.parsedSaveId, Qt::CaseInsensitive) == 0) {
            storeColumnValue(row, kTransferColumn, false, reader.parsedValue);
            return;
        }
    }
}

namespace {

// The end rules: the staged Motor FLA within the limits of the staged frame rating and
// service factor, then every staged value in range or replaced by the program's.
bool checkStagedValues(ParameterTable &table) {
    // The Motor FLA limits are first computed from the staged column, so the range test below sees
    // the file's frame rating and service factor.
    updateMotorFlaLimitsInColumn(kTransferColumn);
    const ProgramState &s = programState();
    for (int row = 1; row <= s.prmCount && row <= kMaxParameters; ++row) {
        const ParameterRecord *rec = table[row].get();
        if (!rec || isValueInRange(row, kTransferColumn, columnValue(row, kTransferColumn, false)))
            continue;
        // An out-of-range value is replaced by the value in the selected control mode's column.
        storeColumnValue(row, kTransferColumn, false, columnValue(row, s.selectedControlMode, false));
        // Monitor-only rows are replaced silently and others ask; Cancel stops with the rows
        // already replaced left as they are and the later rows unchecked.
        if (rec->monitorOnly)
            continue;
        const QString text = QStringLiteral("Parameter \"") + rec->title + QStringLiteral("\" out of range.") +
                             QStringLiteral("\r\r") + QStringLiteral("Parameter will be skipped.");
        if (ask(PromptKind::Warning, text, pbOk | pbCancel) == pbCancel)
            return false;
    }
    return true;
}

}  // namespace

bool readProjectFile(const QString &fileName, ParameterTable &table, int mode) {
    TextFileReadState reader;
    // The reader state is local and discarded after the read.
    return readProjectFile(fileName, table, mode, reader);
}

bool readProjectFile(const QString &fileName, ParameterTable &table, int mode, TextFileReadState &reader) {
    ProgramState &s = programState();
    // Project name, user and information are cleared before the file is opened, so they stay
    // cleared when the read fails.
    for (InfoLine &line : s.projectInfoLines[0])
        line.line.clear();
    s.currentProjectName.clear();
    s.currentUserName.clear();
    s.fileFlashNumber = 0;
    s.infoLineCount = 0;
    reader = TextFileReadState();
    FileSectionFlags &flags = reader.fileSectionFlags;
    // Only modes 1 and 2 store values; other modes read the project information and check the
    // file's structure without touching the table.
    const bool staging = mode == 1 || mode == 2;

    TextFile &file = fileState().sharedTextFile;
    if (!file.openForRead(fileName)) {
        showInformation(QStringLiteral("Unable to open file for read access."));
        return false;
    }

    int lineNumber = 0;
    QString line;
    for (;;) {
        // Checked before each read, so an abort set by the previous line stops the loop at once.
        if (reader.fileLoadAbort)
            break;
        if (!file.readLine(line))
            break;
        // Counted from 1, as shown in the error message.
        ++lineNumber;
        // A line too long for the reader is not read in part: it is a line error like any other.
        const ProjectLineKind kind =
            file.lineTooLong() ? ProjectLineKind::ParameterError : classifyProjectLine(reader, line);
        switch (kind) {
        case ProjectLineKind::ParameterValue:
            if (staging)
                applyProjectValue(table, reader);
            break;
        case ProjectLineKind::ParameterError:
            beep();
            // OK skips the line and reads on; Cancel aborts the read.
            if (ask(PromptKind::Confirmation, QStringLiteral("Error in line: %1.").arg(lineNumber), pbOk | pbCancel) ==
                pbCancel)
                reader.fileLoadAbort = true;
            break;
        case ProjectLineKind::SoftwareVersionError:
            showError(QStringLiteral("Software version line error. File read aborted."));
            reader.fileLoadAbort = true;
            break;
        case ProjectLineKind::ControlModeError:
            showError(QStringLiteral("Control mode line error. File read aborted."));
            reader.fileLoadAbort = true;
            break;
        case ProjectLineKind::StarterTypeError:
            showError(QStringLiteral("KLN2 type line error. File read aborted."));
            reader.fileLoadAbort = true;
            break;
        case ProjectLineKind::MisplacedParameterHeader:
            // Both messages appear when neither the firmware number nor the starter type came
            // first.
            if (!flags.firmwareNumberSeen)
                showError(QStringLiteral(
                    "Firmware Version information must be set before parameter section. File read aborted."));
            if (!flags.starterTypeSeen)
                showError(
                    QStringLiteral("KLN2 type information must be set before parameter section. File read aborted."));
            reader.fileLoadAbort = true;
            break;
        case ProjectLineKind::Other:
            break;
        }
    }
    // The reading's error code is taken before the file is closed.
    const int ioError = file.errorCode();
    file.close();
    if (ioError != 0) {
        // A read error ends the read like a stop: the user is told, nothing more happens.
        checkFileError(ioError);
        return false;
    }
    // After an abort, values staged before it remain in the transfer column.
    if (reader.fileLoadAbort)
        return false;

    if (staging && !checkStagedValues(table)) {
        // The limits must not stay at what the abandoned file's values gave.
        refreshMotorFlaLimits();
        return false;
    }
    // Both sections must have been seen; a file without a parameter section still succeeds.
    if (flags.firmwareNumberSeen && flags.starterTypeSeen)
        return true;
    // When both are missing, only the starter type message is shown.
    if (!flags.starterTypeSeen)
        showError(QStringLiteral("KLN2 TYPE INFORMATION MISSING!"));
    else
        showError(QStringLiteral(" Firmware Version MISSING!"));
    // As after a cancelled range check, the limits that checkStagedValues set from the staged
    // values are refreshed for the rejected file.
    if (staging)
        refreshMotorFlaLimits();
    return false;
}

}  // namespace kln2
