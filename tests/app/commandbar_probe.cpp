// Started by hand under Xvfb (see README): the main window as the program shows it, with a
// picture of the screen for every tab of the command bar, the pages and the small windows a user
// opens from them. Message boxes take their default answer and are printed on stderr.
//
//     app_commandbar_probe OUTPUT_PREFIX

#include "app/aboutpage.h"
#include "app/appservices.h"
#include "app/commandbar.h"
#include "comm/programmodules.h"
#include "parameters/reportcommands.h"
#include "app/application.h"
#include "drive/terminalconfigurationdialog.h"
#include "app/mainwindow.h"
#include "parameters/searchdialog.h"
#include "parameters/parametereditor.h"
#include "parameters/startupwizard.h"
#include "drive/terminalinfo.h"
#include "comm/drivelink.h"
#include "report/helpviewer.h"
#include "widgets/qtfiledialogservice.h"
#include "drive/visualpage.h"
#include "drivemodel/programstate.h"
#include "platform/promptservice.h"
#include "widgets/reportinfodialog.h"
#include "support/testprogram.h"

#include <QFileDialog>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

using namespace kln2;

namespace {

// Waits 400 ms so the last change is drawn, then grabs the whole screen (window id 0) into
// PREFIX-NAME.png and prints the path.
void shot(const QString &prefix, const QString &name) {
    QTest::qWait(400);
    const QString file = prefix + QLatin1Char('-') + name + QStringLiteral(".png");
    QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    std::fprintf(stderr, "saved %s\n", qPrintable(file));
}

}  // namespace

// Without an output prefix it prints the usage and exits with 2 before anything is shown.
int main(int argc, char **argv) {
    Application app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_commandbar_probe OUTPUT_PREFIX\n");
        return 2;
    }
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    // The observer prints each box's text; the guard keeps this service in place for all of main.
    ScriptedPromptService prompts;
    prompts.setObserver([](const Prompt &p, PromptButton) { std::fprintf(stderr, "box: %s\n", qPrintable(p.text)); });
    PromptServiceGuard guard(&prompts);

    // Set before the main window is created, so it is built as for a started program with the test
    // option on.
    initProgramModules();
    programState().testTabOption = true;
    programState().programStarted = true;
    AppServices services;
    kln2::test::TestProgram program;
    MainWindow form(program, services);
    // Fills the screen's available area; without a primary screen the window keeps its own size.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        form.setGeometry(screen->availableGeometry());
    form.show();
    // 1.5 s for the first show to settle before any picture is taken.
    QTest::qWait(1500);

    CommandBar *bar = form.ribbonMenu();
    // The test tab shows with the test option.
    bar->setTabVisible(form.testMenuTab(), true);
    // Hidden tabs are skipped; each shot is named after the first word of the tab's caption in
    // lower case, so "HOME" gives "tab-home".
    for (int tab = 0; tab < bar->count(); ++tab) {
        if (!bar->isTabVisible(tab))
            continue;
        bar->setCurrentIndex(tab);
        shot(prefix, QStringLiteral("tab-") + bar->tabText(tab).section(QLatin1Char(' '), 0, 0).toLower());
    }
    // Back to the home tab, so the menu shots have the same window behind them.
    bar->setCurrentIndex(form.homeTab());
    // The backstage menu opens below the button's bottom-left corner, where a click opens it.
    if (auto *file = form.findChild<QToolButton *>(QStringLiteral("FileMenuButton"))) {
        file->menu()->popup(file->mapToGlobal(QPoint(0, file->height())));
        shot(prefix, QStringLiteral("filemenu"));
        // Its Help tab, opened from the menu as the mouse opens it.
        if (auto *help = file->menu()->findChild<QMenu *>(QStringLiteral("BackstageHelp"))) {
            // Making Help the active item and opening its submenu at the item's top-right corner
            // draws it beside the item, as hovering would.
            file->menu()->setActiveAction(help->menuAction());
            const QRect at = file->menu()->actionGeometry(help->menuAction());
            help->popup(file->menu()->mapToGlobal(at.topRight()));
            shot(prefix, QStringLiteral("filemenu-help"));
            help->close();
        }
        file->menu()->close();
    }
    form.about()->show();
    shot(prefix, QStringLiteral("about"));
    form.about()->hide();
    form.openVisualSetup();
    shot(prefix, QStringLiteral("visual"));
    form.openHelpPage();
    shot(prefix, QStringLiteral("help"));
    form.showProgramMemory();
    shot(prefix, QStringLiteral("parameters"));
    // Each page of the report selection gets its own picture, named after its caption in lower
    // case.
    if (ParameterReportCommands *report = form.reportCommands()) {
        report->openExportPanel();
        for (int page = 0; page < report->reportSelection()->count(); ++page) {
            report->reportSelection()->setCurrentIndex(page);
            shot(prefix, QStringLiteral("reportpanel-") + report->reportSelection()->tabText(page).toLower());
        }
        report->hideReportPanel();
    }

    // The small windows, shown without waiting for an answer.
    form.openVisualSetup();
    VisualPage *visual = form.visual();
    visual->terminalConfigurationDialog()->setTerminal(QStringLiteral("Relay Output 1"), QStringLiteral("F060 = At Speed / Stop"), true,
                                QStringLiteral("Programmable Relay Output Form-C\rRating: 240 VAC, 5 A and 1200 VA"));
    visual->terminalConfigurationDialog()->show();
    shot(prefix, QStringLiteral("configuration"));
    visual->terminalConfigurationDialog()->hide();
    programState().searchText = QStringLiteral("Relay");
    form.searchDialog()->show();
    shot(prefix, QStringLiteral("search"));
    form.searchDialog()->hide();
    // Lives on the stack and is destroyed when main returns.
    ReportInfoDialog info(&form);
    info.show();
    shot(prefix, QStringLiteral("reportinfo"));
    info.hide();

    // The start-up wizard's relay outputs, the parameter editor on a list parameter, a help page
    // and the export dialog in /proc.
    StartupWizard wizard(program, &form);
    wizard.show();
    // Index 3 is the fourth page, hence "wizard-step4".
    wizard.wizardPages()->setCurrentIndex(3);
    shot(prefix, QStringLiteral("wizard-step4"));
    wizard.hide();
    ParameterEditor editor(program, &form);
    editor.fillControls(findParameterById(programState(), QStringLiteral("F005")), false);
    editor.show();
    shot(prefix, QStringLiteral("editor"));
    editor.hide();
    form.getHelp(QStringLiteral("Establish_Communication"));
    shot(prefix, QStringLiteral("helpwindow"));
    // The help viewer's window is hidden only when one was made.
    if (HelpWindow *help = form.helpViewer()->window())
        help->hide();
    QFileDialog files(&form, QStringLiteral("Export to PDF"));
    QtFileDialogService::keepToNames(files);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setNameFilters({QStringLiteral("PDF document (*.pdf)")});
    // Opened in /proc so the shot shows the dialog on a folder of system entries.
    files.setDirectory(QStringLiteral("/proc"));
    files.show();
    shot(prefix, QStringLiteral("filedialog-proc"));
    files.hide();
    // Returns without app.exec(); the event loop runs only inside the qWait calls.
    return 0;
}
