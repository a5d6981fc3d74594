// Shows the parameter report's preview window for a look at it as a user would see it, e.g.
//   xvfb-run -a report_preview_probe [mode]
// (0 program memory, 2 comparison, 5 modified, 9 search).

#include "app/parameterreport.h"
#include "app/programmodules.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include <QApplication>

using namespace kln2;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    InitProgramModules();
    ProgramState &s = State();
    SelectFirmwareAndModel(18, 4);
    for (int slot = 1; slot <= s.PrmCount; slot += 9)
        if (const PRM_REC *rec = ParameterRecord(slot); rec && rec->StepSize != 0)
            SetParameterValue(slot, 0, false, rec->Value_Index[kDefaultColumn] + rec->StepSize);
    s.CurrentProjectName = QStringLiteral("Pump Station 7");
    s.CurrentUserName = QStringLiteral("J. Doe");
    s.ProjectInfoLines[0][0].LINE = QStringLiteral("Three pumps on one line, started one after the other.");
    TParameterReportSource source = CurrentParameterReportSource(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0);
    source.CompareModel = QStringLiteral("KLN2-39 Soft Starter");
    source.CompareFirmware = QStringLiteral("4.01");
    report::previewReport(BuildParameterReport(source), nullptr);
    return 0;
}
