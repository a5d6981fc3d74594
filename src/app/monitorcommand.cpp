/*
 * Connects the main window's monitor command to a modal TMoni panel held in a function-local
 * QPointer. InstallMonitorCommand enables the command and routes each trigger to
 * MonitorPanelClick. That function refreshes the offline-view flag, builds the panel with its two
 * callbacks only while the pointer is null, and then shows it.
 */
#include "app/monitorcommand.h"

#include "app/tmainform.h"
#include "comm/commstate.h"
#include "commwindows/nodepicker.h"
#include "drivemodel/programstate.h"
#include "monitor/tmoni.h"
#include "widgets/modalrunner.h"

#include <QAction>
#include <QPointer>

namespace kln2 {

namespace {

QPointer<TMoni> &panel() {
    static QPointer<TMoni> moni;
    return moni;
}

}  // namespace

TMoni *MonitorPanel() { return panel().data(); }

void MonitorPanelClick(TMainForm &Form) {
    ProgramState &s = State();
    // Updated on every click, before the panel is built or shown.
    s.OfflineView = !s.CommOnline;
    if (!panel()) {
        panel() = new TMoni(&Form);
        panel()->ScanNetwork = [&Form] {
            if (QAction *scan = Form.command(QStringLiteral("ScanNetwork")))
                scan->trigger();
        };
        panel()->ShowNetworkTree = [] {
            if (!HasNwT())
                return;
            CommStateData().NodePickerMode = false;
            showModal(NwT());
        };
    }
    showModal(*panel());
}

void InstallMonitorCommand(TMainForm &Form) {
    QAction *action = Form.command(QStringLiteral("MonitorPanel"));
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &Form, [&Form] { MonitorPanelClick(Form); });
}

}  // namespace kln2
