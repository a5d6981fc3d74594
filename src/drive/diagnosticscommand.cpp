/*
 * Wires the main window's Diagnostics action to a status window that is built anew for each click.
 * The window's offline view and its scan request both come from the host's program state and its
 * command list.
 */
#include "drive/diagnosticscommand.h"

#include "drive/drivecommandshost.h"
#include "comm/program.h"
#include "diagnostics/statuswindow.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"

#include <QAction>
#include <QMainWindow>

namespace kln2 {

void openDiagnostics(DriveCommandsHost &form) {
    ProgramState &s = form.program().state();
    // Set before the window is built, so the window starts in the view that matches the link at
    // this moment.
    s.offlineView = !s.commOnline;
    StatusWindow window(form.program(), &form.hostWindow());
    // The action is looked up at each scan request, not at opening. If the host has no ScanNetwork
    // action, the request does nothing.
    window.scanNetwork = [&form] {
        if (QAction *scan = form.command(QStringLiteral("ScanNetwork")))
            scan->trigger();
    };
    showModal(window);
}

void installDiagnosticsCommand(DriveCommandsHost &form) {
    QAction *action = form.command(QStringLiteral("Diagnostics"));
    if (!action)
        return;
    action->setEnabled(true);
    // The host window is the connection's context object, so the connection ends when that window
    // is destroyed.
    QObject::connect(action, &QAction::triggered, &form.hostWindow(), [&form] { openDiagnostics(form); });
}

}  // namespace kln2
