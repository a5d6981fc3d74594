/*
 * Keeps a single monitor panel for the program, created on its first opening with the main window
 * as parent and reused after that. Each opening sets offlineView from the link state and shows the
 * panel modally. installMonitorCommand connects the main window's "MonitorPanel" command to this
 * opening.
 */
#include "drive/monitorcommand.h"

#include "drive/drivecommandshost.h"
#include "comm/commstate.h"
#include "comm/program.h"
#include "commwindows/nodepickerdialog.h"
#include "drivemodel/programstate.h"
#include "monitor/monitorpanel.h"
#include "widgets/modalrunner.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>

namespace kln2 {

namespace {

// A QPointer becomes null once the panel is destroyed, so the next opening builds a new one.
QPointer<MonitorPanel> &panel() {
    static QPointer<MonitorPanel> moni;
    return moni;
}

}  // namespace

MonitorPanel *monitorPanel() { return panel().data(); }

void openMonitorPanel(DriveCommandsHost &form) {
    ProgramState &s = form.program().state();
    s.offlineView = !s.commOnline;
    if (!panel()) {
        panel() = new MonitorPanel(form.program(), &form.hostWindow());
        // Both callbacks hold the host by reference, so it must live as long as the panel does.
        panel()->scanNetwork = [&form] {
            if (QAction *scan = form.command(QStringLiteral("ScanNetwork")))
                scan->trigger();
        };
        panel()->showNetworkTree = [&form] {
            // Without a node picker nothing happens; otherwise its picking mode is switched off
            // before it is shown.
            if (!hasNodePickerDialog())
                return;
            form.program().comm().nodePickerMode = false;
            showModal(nodePickerDialog());
        };
    }
    showModal(*panel());
}

void installMonitorCommand(DriveCommandsHost &form) {
    QAction *action = form.command(QStringLiteral("MonitorPanel"));
    // A window without this command gets no monitor launcher.
    if (!action)
        return;
    action->setEnabled(true);
    // The main window is the connection's context, so the connection ends when that window is
    // destroyed.
    QObject::connect(action, &QAction::triggered, &form.hostWindow(), [&form] { openMonitorPanel(form); });
}

}  // namespace kln2
