/*
 * Opens the trend recorder window and wires its callbacks to the main window's commands. The
 * window is created on first use and kept in a static guarded pointer, so later openings reuse it.
 * Each opening sets offline playback from the link state, shows the window modally and then
 * refreshes the status bar.
 */
#include "drive/trendcommand.h"

#include "project/projectcommands.h"
#include "drive/drivecommandshost.h"
#include "comm/commstate.h"
#include "comm/program.h"
#include "commwindows/nodepickerdialog.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"
#include "trend/trendrecorderwindow.h"
#include "widgets/reportinfodialog.h"

#include <QAction>
#include <QMainWindow>
#include <QPointer>

namespace kln2 {

namespace {

// The guarded pointer becomes null if the window is destroyed, and recorder() then builds a new
// one.
QPointer<TrendRecorderWindow> &window() {
    static QPointer<TrendRecorderWindow> trender;
    return trender;
}

TrendRecorderWindow &recorder(DriveCommandsHost &form) {
    if (!window()) {
        window() = new TrendRecorderWindow(form.program(), &form.hostWindow());
        // The callbacks hold a reference to form, so form has to outlive the window.
        window()->scanNetwork = [&form] {
            if (QAction *scan = form.command(QStringLiteral("ScanNetwork")))
                scan->trigger();
        };
        window()->showNetworkTree = [&form] {
            // Without a node picker dialog the request does nothing.
            if (!hasNodePickerDialog())
                return;
            // nodePickerMode is cleared before the picker is shown.
            form.program().comm().nodePickerMode = false;
            showModal(nodePickerDialog());
        };
        window()->showReportInfo = [] {
            if (ReportInfoDialog *info = reportInfoDialog())
                showModal(*info);
        };
        window()->showHelp = [&form](const QString &topic) { form.getHelp(topic); };
        window()->saveProjectFirst = [&form] { return form.project().saveBeforeReplacing(); };
    }
    return *window();
}

}  // namespace

TrendRecorderWindow *trendRecorder() { return window().data(); }

void openTrendRecorder(DriveCommandsHost &form) {
    TrendRecorderWindow &window = recorder(form);
    // Set at every opening, so a link that came up or dropped since the last opening is reflected.
    window.controller().trendState().trendOffline = !form.program().state().commOnline;
    showModal(window);
    form.updateStatusBar();
}

void openTrendFileInRecorder(DriveCommandsHost &form, const QString &fileName) {
    // Stored before showing, so the window picks the file up when it is activated.
    recorder(form).m_strFileToLoad = fileName;
    openTrendRecorder(form);
}

void installTrendCommand(DriveCommandsHost &form) {
    QAction *action = form.command(QStringLiteral("TrendRecorder"));
    // A host without the "TrendRecorder" action gets no connection.
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &form.hostWindow(), [&form] { openTrendRecorder(form); });
}

}  // namespace kln2
