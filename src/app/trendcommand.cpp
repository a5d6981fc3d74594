/*
 * Builds the trend recorder window on first use and keeps it in a function-local static guarded
 * pointer for the rest of the run. It gives the window callbacks into the main window: the network
 * scan command, the node picker, the report information dialog, help, and saving the project
 * first. It then shows the window modally. Opening a file only sets the file to load and then
 * takes the same path. The installer enables the "TrendRecorder" command and connects its trigger
 * to that path.
 */
#include "app/trendcommand.h"

#include "app/projectcommands.h"
#include "app/mainwindow.h"
#include "comm/commstate.h"
#include "commwindows/nodepickerdialog.h"
#include "drivemodel/programstate.h"
#include "widgets/modalrunner.h"
#include "trend/trendrecorderwindow.h"
#include "widgets/reportinfodialog.h"

#include <QAction>
#include <QPointer>

namespace kln2 {

namespace {

// A QPointer clears itself when the window is destroyed, so recorder() builds a fresh window
// instead of using a dangling pointer.
QPointer<TrendRecorderWindow> &window() {
    static QPointer<TrendRecorderWindow> trender;
    return trender;
}

TrendRecorderWindow &recorder(MainWindow &Form) {
    // Only the first call creates the window and sets its callbacks; later calls return the same
    // window with its selections and settings.
    if (!window()) {
        // Parented to the main window, which frees it; the callbacks capture Form by reference,
        // and Form lives as long as its child window.
        window() = new TrendRecorderWindow(&Form);
        window()->scanNetwork = [&Form] {
            if (QAction *scan = Form.command(QStringLiteral("ScanNetwork")))
                scan->trigger();
        };
        window()->showNetworkTree = [] {
            // Without a node picker dialog the request is ignored; nodePickerMode is cleared
            // before the picker is shown.
            if (!hasNodePickerDialog())
                return;
            commStateData().nodePickerMode = false;
            showModal(nodePickerDialog());
        };
        window()->showReportInfo = [] {
            if (ReportInfoDialog *info = reportInfoDialog())
                showModal(*info);
        };
        window()->showHelp = [&Form](const QString &topic) { Form.getHelp(topic); };
        window()->saveProjectFirst = [&Form] { return Form.project().saveBeforeReplacing(); };
    }
    return *window();
}

}  // namespace

TrendRecorderWindow *trendRecorder() { return window().data(); }

void openTrendRecorder(MainWindow &Form) {
    TrendRecorderWindow &window = recorder(Form);
    // The offline flag is set again on every opening, because the link may have changed since the
    // last showing.
    window.controller().trendState().trendOffline = !programState().commOnline;
    showModal(window);
    Form.updateStatusBar();
}

void openTrendFileInRecorder(MainWindow &Form, const QString &FileName) {
    recorder(Form).m_strFileToLoad = FileName;
    openTrendRecorder(Form);
}

void installTrendCommand(MainWindow &Form) {
    QAction *action = Form.command(QStringLiteral("TrendRecorder"));
    if (!action)
        return;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, &Form, [&Form] { openTrendRecorder(Form); });
}

}  // namespace kln2
