#include "app/diagnosticscommand.h"

#include "app/tmainform.h"
#include "diagnostics/tstatfault.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"

#include <QAction>

namespace kln2 {

void DiagnosticsClick(TMainForm &Form) {
    ProgramState &s = State();
    s.OfflineView = !s.CommOnline;
    TStatFault window(&Form);
    window.ScanNetwork = [&Form] {
        if (QAction *scan = Form.command(QStringLiteral("ScanNetwork")))
            scan->trigger();
    };
    showModal(window);
}

void InstallDiagnosticsCommand(TMainForm &Form) {
    QAction *action = Form.command(QStringLiteral("Diagnostics"));
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &Form, [&Form] { DiagnosticsClick(Form); });
}

}  // namespace kln2
