// kln2-modeldump: prints the drive model the program builds, for checks outside the program.
//
//   kln2-modeldump lists
//   kln2-modeldump params  --firmware-index I --model M
//   kln2-modeldump signals --firmware-index I --model M
//   kln2-modeldump project-load FILE
//   kln2-modeldump project-save FILE --firmware-index I --model M
//   kln2-modeldump faults
//   kln2-modeldump trend-load FILE
//   kln2-modeldump trend-csv FILE OUT
//   kln2-modeldump monitor-load FILE
//   kln2-modeldump monitor-save FILE --firmware-index I --model M --signals ID,ID,ID,ID --meters T,T,T,T
//   kln2-modeldump report FILE --mode M --format F --output PATH [--compare OTHER] [--search TEXT]
//
// report loads the project as the open command does and writes the main window's parameter
// report of overview mode M (0 program memory, 2 comparison, 5 modified, 9 search) in format F
// (pdf, html, rtf, xlsx, jpg, gif, bmp, tiff); a comparison takes the values, model and firmware
// of OTHER in place of a starter's, OTHER read over the defaults of its own model as the
// program's "Compare file to KLN2" reads a file. It prints each file written on a line of its own;
// a report that could not be written leaves any older file as it was, and the tool exits with 1.
//
// The project and monitor-setup commands go through the program's own readers and writers; every question gets
// its default button (project-save answers No to the project information) and every message
// shown is printed as one line on stderr.
//
// Values are in engineering units as plain decimal text with "." and no trailing zeros.
// Each command is one entry of the command table below; a command gets the arguments that
// follow its name and returns the exit code (2 for wrong arguments).

#include "parameters/parameterreport.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/fixedtext.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"
#include "monitor/monitorsetupfile.h"

#include "diagnostics/faultcodes.h"

#include "platform/promptservice.h"

#include "trend/trendfile.h"
#include "trend/trendtime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMap>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

using namespace kln2;

namespace {

constexpr int kUsageError = 2;

void out(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void err(const QString &line) {
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// Every box is printed as one line on stderr the moment it is shown and answered with its
// default button, or with the answer given for it beforehand; none is kept, so a file that
// makes the readers complain about millions of lines costs no memory.
class PrintedPrompts final : public PromptService {
public:
    // The next box whose text contains `expected` gets `answer`.
    void answerNext(const QString &expected, PromptButton answer) {
        m_expected = expected;
        m_answer = answer;
    }

    PromptButton ask(const Prompt &prompt) override {
        QString line = prompt.text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        err(line);
        if (m_answer != pbNone && prompt.text.contains(m_expected) && (prompt.buttons & m_answer)) {
            const PromptButton answer = m_answer;
            m_answer = pbNone;
            return answer;
        }
        return effectiveDefault(prompt);
    }

private:
    QString m_expected;
    PromptButton m_answer = pbNone;
};

PrintedPrompts &printedPrompts() {
    static PrintedPrompts prompts;
    return prompts;
}

struct Command {
    const char *name;
    const char *arguments;
    int (*run)(const QStringList &args);
};

int usage();

// The program's start-up: first build, then the firmware and model lists.
void startModel() {
    initProgramState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
}

struct Selection {
    int firmwareIndex = -1;
    int model = -1;
};

// Reads "--firmware-index I --model M" (in any order); nothing else may follow.
std::optional<Selection> parseSelection(const QStringList &args) {
    Selection sel;
    for (int i = 0; i < args.size(); ++i) {
        const QString &key = args[i];
        if (i + 1 >= args.size())
            return std::nullopt;
        bool ok = false;
        const int value = args[++i].toInt(&ok);
        if (!ok)
            return std::nullopt;
        if (key == QLatin1String("--firmware-index"))
            sel.firmwareIndex = value;
        else if (key == QLatin1String("--model"))
            sel.model = value;
        else
            return std::nullopt;
    }
    if (sel.firmwareIndex < 0 || sel.model < 0)
        return std::nullopt;
    return sel;
}

// Selects the firmware and model as the drive selection does and rebuilds; false when unknown.
bool select(const Selection &sel) {
    ProgramState &s = programState();
    if (sel.firmwareIndex >= s.flashCount) {
        err(QStringLiteral("unknown firmware index %1 (0..%2)").arg(sel.firmwareIndex).arg(s.flashCount - 1));
        return false;
    }
    if (sel.model < 1 || sel.model > s.inverterCount) {
        err(QStringLiteral("unknown model %1 (1..%2)").arg(sel.model).arg(s.inverterCount));
        return false;
    }
    selectFirmwareAndModel(sel.firmwareIndex, sel.model);
    return true;
}

QString units(const ParameterRecord &rec) {
    return rec.rangeStep.ranges.empty() ? QString() : rec.rangeStep.ranges.front().ext;
}
FixedPoint minimum(const ParameterRecord &rec) {
    return rec.rangeStep.ranges.empty() ? 0 : rec.rangeStep.ranges.front().minimum;
}
FixedPoint maximum(const ParameterRecord &rec) {
    return rec.rangeStep.ranges.empty() ? 0 : rec.rangeStep.ranges.front().maximum;
}

int runLists(const QStringList &args) {
    if (!args.isEmpty())
        return usage();
    startModel();
    const ProgramState &s = programState();
    for (int i = 0; i < s.flashCount; ++i)
        out(QStringLiteral("%1;%2;%3").arg(i).arg(s.flashTable[i].flashNum).arg(s.flashTable[i].flashStr));
    out(QString());
    for (int m = 1; m <= s.inverterCount; ++m) {
        const DriveModelInfo &inv = s.inverterTable[m];
        out(QStringLiteral("%1;%2;%3;%4").arg(m).arg(inv.invNum.minimum).arg(inv.invNum.maximum).arg(inv.invStr));
    }
    return 0;
}

int runParams(const QStringList &args) {
    const std::optional<Selection> sel = parseSelection(args);
    if (!sel)
        return usage();
    startModel();
    if (!select(*sel))
        return kUsageError;
    const ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *rec = s.prmTable[slot].get();
        if (!rec)
            continue;
        const QStringList fields = {
            QString::number(slot),
            QString::number(rec->prmaddr),
            rec->parameterId,
            QString(rec->menu),
            rec->title,
            units(*rec),
            QString::number(rec->editType),
            fixedToShortText(minimum(*rec)),
            fixedToShortText(maximum(*rec)),
            fixedToShortText(rec->rangeStep.divisor),
            fixedToShortText(rec->valueIndex[kDefaultColumn]),
            rec->monitorOnly ? QStringLiteral("1") : QStringLiteral("0"),
        };
        out(fields.join(QLatin1Char(';')));
    }
    return 0;
}

int runSignals(const QStringList &args) {
    const std::optional<Selection> sel = parseSelection(args);
    if (!sel)
        return usage();
    startModel();
    if (!select(*sel))
        return kUsageError;
    const ProgramState &s = programState();
    for (int slot = 1; slot <= s.signalCount; ++slot) {
        const ParameterRecord *rec = s.signalTable[slot].get();
        if (!rec)
            continue;
        const QStringList fields = {
            QString::number(slot), QString::number(rec->prmaddr), rec->saveId, rec->title, units(*rec),
            QString::number(rec->editType),
        };
        out(fields.join(QLatin1Char(';')));
    }
    return 0;
}

// The firmware index a load takes for a file's number: the last match; 0 is always index 0.
int flashIndexOfNumber(int number) {
    const ProgramState &s = programState();
    int index = -1;
    for (int i = 0; i < s.flashCount; ++i)
        if (s.flashTable[i].flashNum == number) {
            index = i;
            if (number == 0)
                break;
        }
    return index;
}

// A project load as the open command does it: header pass, selection from the file, rebuild,
// value pass; then the file's firmware and model and the transfer column.
int runProjectLoad(const QStringList &args) {
    if (args.size() != 1)
        return usage();
    startModel();
    ProgramState &s = programState();
    if (!readProjectFile(args[0], s.prmTable, 0))
        return 1;
    const int flashIndex = flashIndexOfNumber(s.fileFlashNumber);
    if (flashIndex < 0) {
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return 1;
    }
    const int model = modelIndexOf(s.fileFrameRating, 0);
    if (model == 0) {
        showWarning(QStringLiteral("KLN2 model not supported by program."));
        return 1;
    }
    SelectionOptions fromFile;
    fromFile.flashNumber = s.fileFlashNumber;
    fromFile.frameRating = s.fileFrameRating;
    fromFile.clearProjectModified = false;
    selectFirmwareAndModel(flashIndex, model, fromFile);
    if (!readProjectFile(args[0], s.prmTable, 1))
        return 1;
    out(QStringLiteral("firmware;%1").arg(s.fileFlashNumber));
    out(QStringLiteral("frame;%1").arg(s.fileFrameRating));
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (const ParameterRecord *rec = s.prmTable[slot].get())
            out(rec->parameterId + QLatin1Char(';') + fixedToShortText(rec->valueIndex[kTransferColumn]));
    return 0;
}

// Writes the default set of a firmware and model through the program's writer.
int runProjectSave(const QStringList &args) {
    if (args.isEmpty())
        return usage();
    const std::optional<Selection> sel = parseSelection(args.mid(1));
    if (!sel)
        return usage();
    startModel();
    if (!select(*sel))
        return kUsageError;
    printedPrompts().answerNext(QStringLiteral("project information"), pbNo);
    return writeProjectFile(programState().prmTable, args[0]) ? 0 : 1;
}

// The fault tables of the status window: code;short code;description for every defined code,
// the codes on either side of them and 255 (no active fault).
int runFaults(const QStringList &args) {
    if (!args.isEmpty())
        return usage();
    QList<quint16> codes;
    for (quint16 code = 0; code <= kLastFaultCode + 1; ++code)
        codes << code;
    codes << 255;
    for (const quint16 code : codes) {
        QString shortCode, text;
        faultShortCode(code, shortCode);
        faultText(code, text);
        out(QStringLiteral("%1;%2;%3").arg(code).arg(shortCode, text));
    }
    return 0;
}

// What a trend file read gives: the reader's state and the ring of its records.
struct LoadedTrend {
    TrendState state;
    SampleRing ring;
};

// A trend file read as the playback reads it: the check, then every record into the ring.
bool loadTrendFile(LoadedTrend &trend, const QString &fileName) {
    startModel();
    int records = 0;
    if (!scanTrendFile(trend.state, programState(), fileState(), fileName, 0, records))
        return false;
    trend.state.playbackRecordCount = records;
    return loadWholeTrendFile(trend.state, trend.ring, programState(), fileState(), fileName, nullptr);
}

QString recordTime(double days) {
    return daysToDateTime(days).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

int runTrendLoad(const QStringList &args) {
    if (args.size() != 1)
        return usage();
    LoadedTrend trend;
    if (!loadTrendFile(trend, args[0]))
        return 1;
    const ProgramState &s = programState();
    const TrendState &t = trend.state;
    out(QStringLiteral("firmware;%1").arg(s.fileFlashNumber));
    out(QStringLiteral("frame;%1").arg(s.fileFrameRating));
    out(QStringLiteral("records;%1").arg(std::min(t.playbackRecordCount, kMaxLoadedRecords)));
    for (int k = 1; k <= kTrendChannels; ++k) {
        const ParameterRecord *rec = s.signalTable[size_t(std::max(0, t.playbackSignalSlots[size_t(k - 1)]))].get();
        out(QStringLiteral("S%1;").arg(k) + (t.playbackSignalSlots[size_t(k - 1)] > 0 && rec ? rec->saveId : QString()));
    }
    out(QStringLiteral("first;") + recordTime(t.playbackStartTime));
    out(QStringLiteral("last;") + recordTime(t.playbackEndTime));
    return 0;
}

// The CSV of a loaded file, under the titles the signal selectors show after the load.
int runTrendCsv(const QStringList &args) {
    if (args.size() != 2)
        return usage();
    LoadedTrend trend;
    if (!loadTrendFile(trend, args[0]))
        return 1;
    const ProgramState &s = programState();
    TrendState &t = trend.state;
    for (size_t k = 0; k < size_t(kTrendChannels); ++k) {
        const int slot = t.playbackSignalSlots[k] > 0 ? t.playbackSignalSlots[k] : 1;
        const ParameterRecord *rec = s.signalTable[size_t(slot)].get();
        t.signalTexts[k] = rec ? rec->title : QString();
    }
    return writeTrendCsvFile(t, trend.ring, args[1]) ? 0 : 1;
}

// A monitor setup load as the panel's open command does it (both passes); then what it read.
int runMonitorLoad(const QStringList &args) {
    if (args.size() != 1)
        return usage();
    startModel();
    MonitorFileState file;
    const bool read = readMonitorSetupFile(programState(), fileState(), args[0], 0, file) &&
                      readMonitorSetupFile(programState(), fileState(), args[0], 1, file);
    const ProgramState &s = programState();
    out(QStringLiteral("firmware;%1").arg(s.fileFlashNumber));
    out(QStringLiteral("frame;%1").arg(s.fileFrameRating));
    for (int k = 0; k < kMonitorMeters; ++k) {
        const int slot = file.monitorSignalSlots[size_t(k)];
        const ParameterRecord *rec = slot > 0 && slot <= s.signalCount ? s.signalTable[size_t(slot)].get() : nullptr;
        out(QStringLiteral("S%1;").arg(k + 1) + (rec ? rec->saveId : QString()));
    }
    const bool metersSeen = fileState().fileSectionFlags.meterTypesSeen;
    for (int k = 0; k < kMonitorMeters; ++k)
        out(QStringLiteral("M%1;").arg(k + 1) +
            (metersSeen ? fixedToShortText(file.meterTypesFromFile[size_t(k)]) : QString()));
    return read ? 0 : 1;
}

// Four comma-separated items of an option.
std::optional<QStringList> fourItems(const QString &text) {
    const QStringList items = text.split(QLatin1Char(','));
    if (items.size() != kMonitorMeters)
        return std::nullopt;
    return items;
}

// Writes a monitor setup of four signals (by saveId) and meter types through the program's writer.
int runMonitorSave(const QStringList &args) {
    if (args.isEmpty())
        return usage();
    QStringList selection;
    std::optional<QStringList> signalIds, meterTypes;
    for (int i = 1; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return usage();
        if (args[i] == QLatin1String("--signals"))
            signalIds = fourItems(args[++i]);
        else if (args[i] == QLatin1String("--meters"))
            meterTypes = fourItems(args[++i]);
        else {
            selection << args[i] << args[i + 1];
            ++i;
        }
    }
    const std::optional<Selection> sel = parseSelection(selection);
    if (!sel || !signalIds || !meterTypes)
        return usage();
    startModel();
    if (!select(*sel))
        return kUsageError;
    const ProgramState &s = programState();
    MonitorSetupContent content;
    for (int k = 0; k < kMonitorMeters; ++k) {
        const QString &id = (*signalIds)[k];
        int slot = -1;
        for (int row = 1; row <= s.signalCount; ++row)
            if (const ParameterRecord *rec = s.signalTable[size_t(row)].get(); rec && rec->saveId == id)
                slot = row;
        if (slot < 0) {
            err(QStringLiteral("unknown signal %1").arg(id));
            return kUsageError;
        }
        bool ok = false;
        const int type = (*meterTypes)[k].toInt(&ok);
        if (!ok) {
            err(QStringLiteral("meter type %1 is no number").arg((*meterTypes)[k]));
            return kUsageError;
        }
        content.signalSlots[size_t(k)] = slot;
        content.signalTexts[size_t(k)] = s.signalTable[size_t(slot)]->title;
        content.nodeTexts[size_t(k)] = QStringLiteral("No Network");
        content.nodeIndexes[size_t(k)] = 0;
        content.meterTypes[size_t(k)] = type;
    }
    return writeMonitorSetupFile(programState(), fileState(), args[0], content) ? 0 : 1;
}

// A project opened as the open command opens it: header pass, selection from the file, rebuild,
// value pass (mode 1 project, 2 backup), then the values become the program memory.
bool openProject(const QString &file, int mode = 1) {
    ProgramState &s = programState();
    if (!readProjectFile(file, s.prmTable, 0))
        return false;
    const int flashIndex = flashIndexOfNumber(s.fileFlashNumber);
    if (flashIndex < 0) {
        showWarning(QStringLiteral("Firmware Version not supported by program."));
        return false;
    }
    const int model = modelIndexOf(s.fileFrameRating, 0);
    if (model == 0) {
        showWarning(QStringLiteral("KLN2 model not supported by program."));
        return false;
    }
    SelectionOptions fromFile;
    fromFile.flashNumber = s.fileFlashNumber;
    fromFile.frameRating = s.fileFrameRating;
    fromFile.clearProjectModified = false;
    selectFirmwareAndModel(flashIndex, model, fromFile);
    if (!readProjectFile(file, s.prmTable, mode))
        return false;
    const int column = s.selectedControlMode;
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (isParameterAvailable(slot, column, 0))
            copyColumnValueRaw(slot, kTransferColumn, column, true);
    updateMotorFlaLimits();
    return true;
}

// The file a comparison stands in for the starter, as the program's "Compare file to KLN2" reads
// it: the tables rebuilt for the file's own firmware and model, so that every value starts at its
// default, then the file's values over them. A parameter the file lacks compares as its default.
struct ComparedFile {
    QMap<QString, FixedPoint> values;  // by parameter key
    QString model;
    QString firmware;
};

std::optional<ComparedFile> readComparedFile(const QString &file) {
    startModel();
    if (!openProject(file, 2))
        return std::nullopt;
    const ProgramState &s = programState();
    ComparedFile compared;
    for (int slot = 1; slot <= s.prmCount; ++slot)
        if (const ParameterRecord *rec = s.prmTable[slot].get(); rec && !rec->saveId.isEmpty())
            compared.values.insert(rec->saveId.toUpper(), rec->valueIndex[kTransferColumn]);
    const int model = modelIndexOf(s.fileFrameRating, 0);
    compared.model = model >= 1 ? s.inverterTable[size_t(model)].invStr : modelNameOf(s.fileFrameRating);
    const int flash = flashIndexOfNumber(s.fileFlashNumber);
    compared.firmware =
        flash >= 0 ? s.flashTable[size_t(flash)].flashVersionDisplay : QString::number(s.fileFlashNumber);
    return compared;
}

int runReport(const QStringList &args) {
    if (args.isEmpty())
        return usage();
    const QString file = args[0];
    int mode = -1;
    QString format;
    QString output;
    QString compare;
    QString search;
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage();
        const QString &key = args[i];
        const QString &value = args[i + 1];
        if (key == QLatin1String("--mode")) {
            bool ok = false;
            mode = value.toInt(&ok);
            if (!ok)
                return usage();
        } else if (key == QLatin1String("--format")) {
            format = value;
        } else if (key == QLatin1String("--output")) {
            output = value;
        } else if (key == QLatin1String("--compare")) {
            compare = value;
        } else if (key == QLatin1String("--search")) {
            search = value;
        } else {
            return usage();
        }
    }
    report::ExportFormat exportFormat = report::ExportFormat::Pdf;
    if (mode != 0 && mode != 2 && mode != 5 && mode != 9) {
        err(QStringLiteral("unknown mode %1 (0, 2, 5 or 9)").arg(mode));
        return kUsageError;
    }
    if (!report::formatFromName(format, exportFormat)) {
        err(QStringLiteral("unknown format \"%1\" (pdf, html, rtf, xlsx, jpg, gif, bmp, tiff)").arg(format));
        return kUsageError;
    }
    if (output.isEmpty() || (mode == 2) != !compare.isEmpty() || (mode != 9 && !search.isEmpty()))
        return usage();

    std::optional<ComparedFile> compared;
    if (mode == 2) {
        compared = readComparedFile(compare);
        if (!compared)
            return 1;
    }
    startModel();
    if (!openProject(file))
        return 1;
    ParameterReportSource source = currentParameterReportSource(programState(), mode);
    source.searchText = search;
    if (compared) {
        // The compared values take the starter's place in the transfer column; the project's
        // own values and information stay.
        const ProgramState &s = programState();
        for (int slot = 1; slot <= s.prmCount; ++slot)
            if (ParameterRecord *rec = s.prmTable[slot].get())
                rec->valueIndex[kTransferColumn] =
                    compared->values.value(rec->saveId.toUpper(), rec->valueIndex[kDefaultColumn]);
        source.compareModel = compared->model;
        source.compareFirmware = compared->firmware;
    }
    const report::ExportResult result = report::exportReport(buildParameterReport(programState(), source), exportFormat, output);
    if (!result.ok) {
        err(QStringLiteral("report not written: ") + result.error);
        return 1;
    }
    for (const QString &written : result.files)
        out(written);
    return 0;
}

const Command kCommands[] = {
    {"lists", "", runLists},
    {"params", "--firmware-index I --model M", runParams},
    {"signals", "--firmware-index I --model M", runSignals},
    {"project-load", "FILE", runProjectLoad},
    {"project-save", "FILE --firmware-index I --model M", runProjectSave},
    {"faults", "", runFaults},
    {"trend-load", "FILE", runTrendLoad},
    {"trend-csv", "FILE OUT", runTrendCsv},
    {"monitor-load", "FILE", runMonitorLoad},
    {"monitor-save", "FILE --firmware-index I --model M --signals ID,ID,ID,ID --meters T,T,T,T", runMonitorSave},
    {"report", "FILE --mode M --format F --output PATH [--compare OTHER] [--search TEXT]", runReport},
};

int usage() {
    err(QStringLiteral("usage:"));
    for (const Command &c : kCommands)
        err((QStringLiteral("  kln2-modeldump ") + QLatin1String(c.name) + QLatin1Char(' ') + QLatin1String(c.arguments))
                .chopped(*c.arguments ? 0 : 1));
    return kUsageError;
}

}  // namespace

int main(int argc, char **argv) {
    // A write past the user's file-size limit fails with EFBIG and is reported with a non-zero exit,
    // instead of the signal ending the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // The report draws text and pages, which needs the graphical side of Qt; it never shows a
    // window, so it runs without a display.
    const bool drawing = argc > 1 && qstrcmp(argv[1], "report") == 0;
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application =
        drawing ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
    // A broken built-in definition is reported on stderr instead of in a message box.
    PromptServiceGuard guard(&printedPrompts());

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command &c : kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    return usage();
}
