#include "app/diagnosticscommand.h"

#include "app/mainwindow.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"

#include <QAction>

namespace kln2 {

void openDiagnostics(MainWindow &Form) {
    ProgramState &s = programState();
    s.offlineView = !s.commOnline;
    StatusWindow window(&Form);
    window.scanNetwork = [&Form] {
        if (QAction *scan = Form.command(QStringLiteral("ScanNetwork")))
            scan->trigger();
    };
    showModal(window);
}

void installDiagnosticsCommand(MainWindow &Form) {
    QAction *action = Form.command(QStringLiteral("Diagnostics"));
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &Form, [&Form] { openDiagnostics(Form); });
}

}  // namespace kln2
