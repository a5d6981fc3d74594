// Times the export of the full parameter report (program memory, every parameter of the newest
// firmware: 104 parameters, every one changed so each row carries its marks) as PDF and as an
// .xlsx workbook, from the rows to the file on disk, and prints the median of each. Build with
// CMAKE_BUILD_TYPE=Release and without the sanitizers for figures that mean something.
//
//   bench-report [rounds]      (default 15 rounds of each)

#include "parameters/parameterreport.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/fixedpoint.h"

#include "platform/promptservice.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kln2;

namespace {

constexpr double kTargetMs = 300.0;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ScriptedPromptService prompts;
    PromptServiceGuard guard(&prompts);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;

    initProgramState();
    rebuildParameterTables(kFirstBuild);
    buildFirmwareList();
    buildModelList();
    ProgramState &s = programState();
    selectFirmwareAndModel(s.flashCount - 1, 4);
    s.factoryAccess = true;  // every parameter may be listed
    // Every value one step off its default where the range allows it: a mark on every row.
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        if (!rec || rec->stepSize == 0)
            continue;
        const FixedPoint def = rec->valueIndex[kDefaultColumn];
        for (FixedPoint v : {def + rec->stepSize, def - rec->stepSize})
            if (isValueInRange(slot, s.selectedControlMode, v)) {
                setParameterValue(slot, s.selectedControlMode, false, v);
                break;
            }
    }
    s.currentProjectName = QStringLiteral("Benchmark project");
    for (int i = 0; i < 20; ++i)
        s.projectInfoLines[0][size_t(i)].line = QStringLiteral("Information line %1 of the project").arg(i + 1);

    QTemporaryDir dir;
    ParameterReportSource source = currentParameterReportSource(programState(), 0);
    int rows = 0;
    int parameters = 0;
    const struct {
        const char *name;
        report::ExportFormat format;
    } formats[] = {{"pdf", report::ExportFormat::Pdf}, {"xlsx", report::ExportFormat::Xlsx}};
    for (const auto &f : formats) {
        std::vector<double> ms;
        const QString path = dir.filePath(QStringLiteral("report.") + QString::fromLatin1(f.name));
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const report::ExportResult r = report::exportReport(buildParameterReport(programState(), source), f.format, path);
            const auto end = std::chrono::steady_clock::now();
            if (!r.ok) {
                std::fprintf(stderr, "export failed: %s\n", qPrintable(r.error));
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }
        const ParameterReportRows collected = parameterReportRows(programState(), source);
        rows = collected.reportRowCount;
        parameters = 0;
        for (const ReportRow &row : collected.reportRows)
            parameters += row[1].isEmpty() ? 0 : 1;
        const double m = median(ms);
        std::printf("report %-4s: median %8.1f ms over %d rounds (%lld bytes)  target < %.0f ms: %s\n", f.name, m, rounds,
                    static_cast<long long>(QFileInfo(path).size()), kTargetMs, m < kTargetMs ? "met" : "NOT met");
    }
    std::printf("rows: %d (%d parameters of %d in the tables)\n", rows, parameters, s.prmCount);
    return 0;
}
