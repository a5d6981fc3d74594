/*
 * Opens a modal status window from the Diagnostics command. The window opens in offline view when
 * the link is down, and it can start a network scan through the ScanNetwork command.
 */
#include "app/diagnosticscommand.h"

#include "app/mainwindow.h"
#include "comm/program.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"

#include <QAction>

namespace kln2 {

void openDiagnostics(MainWindow &form) {
    ProgramState &s = form.program().state();
    s.offlineView = !s.commOnline;
    StatusWindow window(form.program(), &form);
    // The scan goes through the command, so it runs that command's own handler; nothing happens
    // when the command is absent.
    window.scanNetwork = [&form] {
        if (QAction *scan = form.command(QStringLiteral("ScanNetwork")))
            scan->trigger();
    };
    showModal(window);
}

void installDiagnosticsCommand(MainWindow &form) {
    QAction *action = form.command(QStringLiteral("Diagnostics"));
    // The command is enabled only when the window has it.
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &form, [&form] { openDiagnostics(form); });
}

}  // namespace kln2
