// Shows the parameter report's preview window for a look at it as a user would see it, e.g.
//   xvfb-run -a report_preview_probe [mode]
// (0 program memory, 2 comparison, 5 modified, 9 search).

#include "parameters/parameterreport.h"
#include "comm/programmodules.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"

#include <QApplication>

using namespace kln2;

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    initProgramModules();
    ProgramState &s = programState();
    selectFirmwareAndModel(18, 4);
    for (int slot = 1; slot <= s.prmCount; slot += 9)
        if (const ParameterRecord *rec = parameterRecord(slot); rec && rec->stepSize != 0)
            setParameterValue(slot, 0, false, rec->valueIndex[kDefaultColumn] + rec->stepSize);
    s.currentProjectName = QStringLiteral("Pump Station 7");
    s.currentUserName = QStringLiteral("J. Doe");
    s.projectInfoLines[0][0].line = QStringLiteral("Three pumps on one line, started one after the other.");
    ParameterReportSource source = currentParameterReportSource(s, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0);
    source.compareModel = QStringLiteral("KLN2-39 Soft Starter");
    source.compareFirmware = QStringLiteral("4.01");
    report::previewReport(buildParameterReport(s, source), nullptr);
    return 0;
}
