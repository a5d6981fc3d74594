#include "drivemodel/projectfile.h"

#include "drivemodel/drivemodels.h"
#include "drivemodel/fixedtext.h"
#include "drivemodel/modelclock.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/sharedtextfile.h"
#include "platform/promptservice.h"

#include <QRegularExpression>

namespace kln2 {

namespace {

constexpr int kMaxInfoLines = 20;
constexpr int kInfoLineWidth = 80;
constexpr int kParameterScanWidth = 30;

ProjectInfoEditor &infoEditor() {
    static ProjectInfoEditor editor;
    return editor;
}

// The text of the list item a written value selects; warns about a value without an enabled item.
QString listItemText(int row, const PRM_REC &rec, FixedPoint value, int valueColumn) {
    const qint64 v = DivideRoundHalfEven(value, kFixedOne);
    const int column = SettingColumnOf(valueColumn);
    bool found = false;
    QString text;
    const DESC_REC &list = rec.ValueSTR;
    for (int item = 1; item <= list.TOTAL && item <= kMaxListItems; ++item) {
        if (list.TRVALUE[item] != v)
            continue;
        if (list.ENABLE_A[item][column]) {
            found = true;
        } else {
            beep();
            showWarning(QStringLiteral("Parameter Setting Disabled: ") + rec.PARAMETER_ID + QStringLiteral(", #") +
                        QString::number(row));
        }
        text = list.STRARRAY[item];
    }
    if (!found) {
        beep();
        showWarning(QStringLiteral("Parameter setting ") + QString::number(v) + QStringLiteral(" not found for ") +
                    rec.Title);
        text = QStringLiteral("Unknown setting");
    }
    return text;
}

bool isWrittenParameter(int row, const PRM_REC &rec) {
    const int flash = State().SelectedFlashIndex;
    return !rec.SaveId.isEmpty() && !rec.MONITOR_ONLY && IsParameterSlot(row) && flash >= 0 &&
           flash < int(rec.FLASHNO_INDEX.size()) && rec.FLASHNO_INDEX.test(std::size_t(flash));
}

QString parameterLine(int row, const PRM_REC &rec, int column) {
    const FixedPoint value = ColumnValue(row, column, false);
    const bool list = IsListParameter(row);
    const int decimals = list ? 0 : ParameterDecimals(row);
    QString line = rec.SaveId + QLatin1Char('=') +
                   FormatValueField(decimals, 25 - int(rec.SaveId.size()), value) +
                   PadRightUnits(ParameterUnits(row, column), 7);
    if (list)
        line += PadRight(30, rec.Title) + QStringLiteral(" - ") + listItemText(row, rec, value, column);
    else
        line += rec.Title;
    return line;
}

// The invariant reading of a value text; nothing when it is no number or does not fit.
std::optional<FixedPoint> parseFixedValue(const QString &text) {
    // Only a text that does not convert gives back the default, so two defaults tell.
    const FixedPoint value = StrToFixedDef(text, 1, 0);
    if (value != 0 || StrToFixedDef(text, 1, 1) == 0)
        return value;
    return std::nullopt;
}

// Key and value of a parameter line ("F042=150;..."), or a line error.
TProjectLineKind parseParameterLine(TextFileReadState &Reader, const QString &copy) {
    if (copy.size() < 4)
        return TProjectLineKind::Other;
    const auto isSeparator = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char(':') || c == QLatin1Char('=');
    };
    if (isSeparator(copy[0]))
        return TProjectLineKind::Other;
    const qsizetype scan = std::min<qsizetype>(copy.size(), kParameterScanWidth);
    qsizetype i = 0;
    while (i < scan && !isSeparator(copy[i]))
        ++i;
    if (i >= scan)
        return TProjectLineKind::ParameterError;
    const QString key = copy.left(i);
    QString valueText;
    for (++i; i < scan; ++i) {
        const QChar c = copy[i];
        if (c == QLatin1Char(';')) {
            if (valueText.isEmpty())
                return TProjectLineKind::ParameterError;
            const std::optional<FixedPoint> value = parseFixedValue(valueText);
            // A value that does not convert must not become 0: for a trip that means "Off".
            if (!value)
                return TProjectLineKind::ParameterError;
            Reader.ParsedSaveId = key;
            Reader.ParsedValue = *value;
            return TProjectLineKind::ParameterValue;
        }
        if (c != QLatin1Char('-') && c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return TProjectLineKind::ParameterError;
        valueText += c;
    }
    return TProjectLineKind::ParameterError;
}

struct Header {
    const char *text;
    TFileSection section;
};
constexpr Header kHeaders[] = {
    {"[CONTROL MODE]", TFileSection::ControlMode},   {"[STARTER TYPE]", TFileSection::StarterType},
    {"[PARAMETERS KLN2]", TFileSection::Parameters}, {"[FLASH NO.]", TFileSection::FirmwareNumber},
    {"[FILE INFO]", TFileSection::FileInfo},         {"[PROJECT NAME]", TFileSection::ProjectName},
    {"[USER NAME]", TFileSection::UserName},         {"[INFO]", TFileSection::Info},
};

// A name is one line of the file: a line break in it would start a line of its own.
QString oneLine(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

void setProjectInfoEditor(ProjectInfoEditor editor) { infoEditor() = std::move(editor); }

QString FileDateText() {
    return State().NumberFormat.Locale.toString(modelClock().currentDateTime().date(), QLocale::ShortFormat);
}

QString PadRight(int Width, const QString &Text) {
    return Text.size() >= Width ? Text : Text + QString(Width - Text.size(), QLatin1Char(' '));
}

QString PadRightUnits(const QString &Text, int Width) { return PadRight(Width, Text); }

QString FormatValueField(int Decimals, int Width, FixedPoint Value) {
    return PadRight(Width, FixedToStr(Decimals, 1, Value) + QLatin1Char(';'));
}

bool WriteProjectFile(const TPrmTable &Table, const QString &FileName) {
    return WriteProjectFile(Table, FileName, State().SelectedControlMode, State().SelectedFrameRating);
}

bool WriteProjectFile(const TPrmTable &Table, const QString &FileName, int Column, qint32 FrameRating) {
    std::optional<TProjectInformation> info;
    if (ask(PromptKind::Confirmation,
            QStringLiteral("Would you like to change or view the project information before saving this file?"),
            pbYes | pbNo) == pbYes &&
        infoEditor())
        info = infoEditor()();

    TextFile &file = FileState().SharedTextFile;
    if (!file.openForWrite(FileName)) {
        showInformation(QStringLiteral("Unable to open file for write access."));
        return false;
    }
    const ProgramState &s = State();
    file.writeLine(u"[FILE INFO]");
    file.writeLine();
    file.writeLine(u"FILE TYPE  : KLN2 Series DALTO FILE 1.2.0.3");
    file.writeLine(QStringLiteral("DATE       : ") + FileDateText());
    file.writeLine();
    file.writeLine(u"[STARTER TYPE]");
    file.writeLine();
    file.writeLine(ModelNameOf(FrameRating));
    file.writeLine();
    file.writeLine(u"[FLASH NO.]");
    file.writeLine();
    file.writeLine(QString::number(s.SelectedFlashNumber));
    file.writeLine();
    file.writeLine(u"[PARAMETERS KLN2]");
    file.writeLine();
    for (int row = 1; row <= s.PrmCount && row <= kMaxParameters; ++row) {
        const PRM_REC *rec = Table[row].get();
        if (rec && isWrittenParameter(row, *rec))
            file.writeLine(parameterLine(row, *rec, Column));
    }
    if (info) {
        file.writeLine();
        file.writeLine(u"[PROJECT NAME]");
        file.writeLine(oneLine(info->ProjectName));
        file.writeLine(u"[USER NAME]");
        file.writeLine(oneLine(info->UserName));
        file.writeLine();
        file.writeLine(u"[INFO]");
        // Whatever line breaks the window used, the file has CR LF.
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        for (const QString &line : info->Information.split(lineBreak))
            file.writeLine(line);
    }
    if (!file.close()) {
        CheckFileError(file.errorCode());
        return false;
    }
    return true;
}

TProjectLineKind ClassifyProjectLine(TextFileReadState &Reader, const QString &Line) {
    TFileSectionFlags &flags = Reader.FileSectionFlags;
    ProgramState &s = State();
    Reader.FileLineText = Line;
    const QString copy = FileClassifyCopy(Line);

    // The information text is written last and is the user's own: a line of it that looks
    // like a header or a parameter line stays text.
    if (flags.Current != TFileSection::Info) {
        for (const Header &h : kHeaders) {
            if (copy != QLatin1String(h.text))
                continue;
            if (h.section == TFileSection::Parameters && !(flags.FirmwareNumberSeen && flags.StarterTypeSeen))
                return TProjectLineKind::MisplacedParameterHeader;
            flags.Current = h.section;
            return TProjectLineKind::Other;
        }
    }

    switch (flags.Current) {
    case TFileSection::StarterType:
        return ReadStarterTypeContent(flags, copy) ? TProjectLineKind::Other : TProjectLineKind::StarterTypeError;
    case TFileSection::ControlMode:
        if (copy.isEmpty() || copy == QLatin1String("V/F CONTROL") || copy == QLatin1String("VECTOR CONTROL"))
            return TProjectLineKind::Other;
        return TProjectLineKind::ControlModeError;
    case TFileSection::FirmwareNumber:
        return ReadFirmwareNumberContent(flags, copy) ? TProjectLineKind::Other : TProjectLineKind::SoftwareVersionError;
    case TFileSection::Parameters:
        return parseParameterLine(Reader, copy);
    case TFileSection::ProjectName:
        if (!copy.isEmpty())
            s.CurrentProjectName = Line;
        return TProjectLineKind::Other;
    case TFileSection::UserName:
        if (!copy.isEmpty())
            s.CurrentUserName = Line;
        return TProjectLineKind::Other;
    case TFileSection::Info:
        if (s.InfoLineCount < kMaxInfoLines) {
            s.ProjectInfoLines[0][std::size_t(s.InfoLineCount)].LINE = Line.left(kInfoLineWidth);
            ++s.InfoLineCount;
        }
        return TProjectLineKind::Other;
    default:
        return TProjectLineKind::Other;
    }
}

void ApplyProjectValue(TPrmTable &Table, const TextFileReadState &Reader) {
    for (int row = 1; row <= State().PrmCount && row <= kMaxParameters; ++row) {
        const PRM_REC *rec = Table[row].get();
        if (rec && !rec->SaveId.isEmpty() && rec->SaveId.compare(Reader.ParsedSaveId, Qt::CaseInsensitive) == 0) {
            StoreColumnValue(row, kTransferColumn, false, Reader.ParsedValue);
            return;
        }
    }
}

namespace {

// The end rules: the staged Motor FLA within the limits of the staged frame rating and
// service factor, then every staged value in range or replaced by the program's.
bool checkStagedValues(TPrmTable &Table) {
    UpdateMotorFlaLimitsInColumn(kTransferColumn);
    const ProgramState &s = State();
    for (int row = 1; row <= s.PrmCount && row <= kMaxParameters; ++row) {
        const PRM_REC *rec = Table[row].get();
        if (!rec || IsValueInRange(row, kTransferColumn, ColumnValue(row, kTransferColumn, false)))
            continue;
        StoreColumnValue(row, kTransferColumn, false, ColumnValue(row, s.SelectedControlMode, false));
        if (rec->MONITOR_ONLY)
            continue;
        const QString text = QStringLiteral("Parameter \"") + rec->Title + QStringLiteral("\" out of range.") +
                             QStringLiteral("\r\r") + QStringLiteral("Parameter will be skipped.");
        if (ask(PromptKind::Warning, text, pbOk | pbCancel) == pbCancel)
            return false;
    }
    return true;
}

}  // namespace

bool ReadProjectFile(const QString &FileName, TPrmTable &Table, int Mode) {
    TextFileReadState reader;
    return ReadProjectFile(FileName, Table, Mode, reader);
}

bool ReadProjectFile(const QString &FileName, TPrmTable &Table, int Mode, TextFileReadState &Reader) {
    ProgramState &s = State();
    for (INFO_REC &line : s.ProjectInfoLines[0])
        line.LINE.clear();
    s.CurrentProjectName.clear();
    s.CurrentUserName.clear();
    s.FileFlashNumber = 0;
    s.InfoLineCount = 0;
    Reader = TextFileReadState();
    TFileSectionFlags &flags = Reader.FileSectionFlags;
    const bool staging = Mode == 1 || Mode == 2;

    TextFile &file = FileState().SharedTextFile;
    if (!file.openForRead(FileName)) {
        showInformation(QStringLiteral("Unable to open file for read access."));
        return false;
    }

    int lineNumber = 0;
    QString line;
    for (;;) {
        if (Reader.FileLoadAbort)
            break;
        if (!file.readLine(line))
            break;
        ++lineNumber;
        // A line too long for the reader is not read in part: it is a line error like any other.
        const TProjectLineKind kind =
            file.lineTooLong() ? TProjectLineKind::ParameterError : ClassifyProjectLine(Reader, line);
        switch (kind) {
        case TProjectLineKind::ParameterValue:
            if (staging)
                ApplyProjectValue(Table, Reader);
            break;
        case TProjectLineKind::ParameterError:
            beep();
            if (ask(PromptKind::Confirmation, QStringLiteral("Error in line: %1.").arg(lineNumber), pbOk | pbCancel) ==
                pbCancel)
                Reader.FileLoadAbort = true;
            break;
        case TProjectLineKind::SoftwareVersionError:
            showError(QStringLiteral("Software version line error. File read aborted."));
            Reader.FileLoadAbort = true;
            break;
        case TProjectLineKind::ControlModeError:
            showError(QStringLiteral("Control mode line error. File read aborted."));
            Reader.FileLoadAbort = true;
            break;
        case TProjectLineKind::StarterTypeError:
            showError(QStringLiteral("KLN2 type line error. File read aborted."));
            Reader.FileLoadAbort = true;
            break;
        case TProjectLineKind::MisplacedParameterHeader:
            if (!flags.FirmwareNumberSeen)
                showError(QStringLiteral(
                    "Firmware Version information must be set before parameter section. File read aborted."));
            if (!flags.StarterTypeSeen)
                showError(
                    QStringLiteral("KLN2 type information must be set before parameter section. File read aborted."));
            Reader.FileLoadAbort = true;
            break;
        case TProjectLineKind::Other:
            break;
        }
    }
    const int ioError = file.errorCode();
    file.close();
    if (ioError != 0) {
        // A read error ends the read like a stop: the user is told, nothing more happens.
        CheckFileError(ioError);
        return false;
    }
    if (Reader.FileLoadAbort)
        return false;

    if (staging && !checkStagedValues(Table)) {
        // The limits must not stay at what the abandoned file's values gave.
        RefreshMotorFlaLimits();
        return false;
    }
    if (flags.FirmwareNumberSeen && flags.StarterTypeSeen)
        return true;
    if (!flags.StarterTypeSeen)
        showError(QStringLiteral("KLN2 TYPE INFORMATION MISSING!"));
    else
        showError(QStringLiteral(" Firmware Version MISSING!"));
    if (staging)
        RefreshMotorFlaLimits();
    return false;
}

}  // namespace kln2
