/*
 * Lists the windows the program shows, each paired with a visit function that opens the window in
 * a prepared state. The visit hands the window to a ViewCheck together with a label naming the
 * view, once per tab or mode it covers. WindowTour holds what the visits share: the environment,
 * the program and services passed to MainWindow, and a main window created on first use that
 * serves as parent for the others. show() waits until a window is exposed and settle() runs
 * pending events, so a check sees the layout as it stands; visits settle again after each change
 * of tab or mode. Modal windows are reached through ModalScript, whose handler checks the dialog
 * and rejects it.
 */
#include "windowcatalog.h"

#include "app/aboutpage.h"
#include "drive/backuppromptdialog.h"
#include "drive/clockdialog.h"
#include "app/commandbar.h"
#include "drive/driveselectiondialog.h"
#include "drive/factoryresetdialog.h"
#include "app/loadingwindow.h"
#include "app/mainwindow.h"
#include "parameters/parametereditor.h"
#include "app/passworddialog.h"
#include "comm/programmodules.h"
#include "app/programpropertiesdialog.h"
#include "project/projectinformationdialog.h"
#include "parameters/reportcommands.h"
#include "parameters/searchdialog.h"
#include "drive/starterconnecteddialog.h"
#include "parameters/startupwizard.h"
#include "drive/terminalconfigurationdialog.h"
#include "drive/terminalinfo.h"
#include "app/updatedialog.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/communicationsetupdialog.h"
#include "commwindows/keypadwindow.h"
#include "commwindows/networkscandialog.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "commwindows/transferprogresswindow.h"
#include "diagnostics/metererrordialog.h"
#include "diagnostics/statuswindow.h"
#include "diagnostics/testtoolwindow.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parameterrecord.h"
#include "drivemodel/programstate.h"
#include "monitor/meterselectiondialog.h"
#include "monitor/monitorpanel.h"
#include "monitor/monitorstate.h"
#include "monitor/signalscalingdialog.h"
#include "platform/filedialogservice.h"
#include "report/helpviewer.h"
#include "trend/trenddialogs.h"
#include "trend/trendrecorderwindow.h"
#include "widgets/messageboxpromptservice.h"
#include "widgets/modalrunner.h"
#include "widgets/qtfiledialogservice.h"
#include "widgets/reportinfodialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <array>

namespace kln2::test {

namespace {

// Each tab of `tabs` in turn, named "<prefix><tab text>".
void eachTab(QWidget &window, QTabWidget *tabs, const QString &prefix, const ViewCheck &check) {
    // Hidden tabs are skipped. Each visible tab is made current and settled before its check, and
    // its label drops mnemonic ampersands. The last visible tab stays current afterwards, so
    // callers set the index back themselves.
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        WindowTour::settle();
        check(window, prefix + tabs->tabText(i).remove(QLatin1Char('&')).trimmed());
    }
}

// A dialog shown and checked once, as it first shows.
template <typename Dialog, typename... Args>
void showOnce(WindowTour &tour, const ViewCheck &check, Args &&...args) {
    // Built on the stack from the forwarded arguments, so it is destroyed when the visit returns,
    // after being hidden.
    Dialog window(std::forward<Args>(args)...);
    tour.show(window);
    check(window, QStringLiteral("as opened"));
    window.hide();
}

// The window the program opens through showModal() from within `open`, checked while it shows.
void whileModalShows(const std::function<void()> &open, const std::function<void(QDialog &)> &look) {
    // The handler is registered before open() runs, because the dialog shows and waits inside that
    // call; rejecting it lets open() return.
    ModalScript script;
    script.then(QString(), [&look](QDialog &dialog) {
        WindowTour::settle();
        look(dialog);
        dialog.reject();
    });
    open();
}

void visitMainWindow(WindowTour &tour, const ViewCheck &check) {
    MainWindow &form = tour.mainWindow();
    CommandBar *bar = form.ribbonMenu();
    // The test tab as a factory's technician sees it.
    bar->setTabVisible(form.testMenuTab(), true);
    // Checks every visible command tab over the current page, labelled "page, tab", then goes back
    // to the home tab so the next page starts from it.
    const auto eachCommandTab = [&](const QString &page) {
        for (int tab = 0; tab < bar->count(); ++tab) {
            if (!bar->isTabVisible(tab))
                continue;
            bar->setCurrentIndex(tab);
            WindowTour::settle();
            check(form, page + QStringLiteral(", ") + bar->tabText(tab));
        }
        bar->setCurrentIndex(form.homeTab());
    };
    // Pages are checked in this order: welcome with each command tab, visual setup, the help page,
    // then the parameters view with each command tab.
    form.openWelcomePage();
    eachCommandTab(QStringLiteral("Welcome"));
    form.openVisualSetup();
    WindowTour::settle();
    check(form, QStringLiteral("Visual Setup"));
    form.openHelpPage();
    WindowTour::settle();
    check(form, QStringLiteral("Help page"));
    form.showProgramMemory();
    eachCommandTab(QStringLiteral("Parameters"));

    // The report panel's own tabs are checked over the parameters view, each label taking the
    // given prefix.
    ParameterReportCommands *report = form.reportCommands();
    report->openExportPanel();
    // eachTab leaves the last visible tab current, so the index is set back to 0 below before the
    // next check.
    eachTab(form, report->reportSelection(), QStringLiteral("Parameters with the report panel: "), check);
    // After the tallest page the window is as it was.
    report->reportSelection()->setCurrentIndex(0);
    WindowTour::settle();
    check(form, QStringLiteral("Parameters with the report panel back on Overview"));
    report->hideReportPanel();
    // The network bar is checked while shown, then hidden before the welcome page is opened and
    // checked a second time.
    form.networkBar()->show();
    WindowTour::settle();
    check(form, QStringLiteral("Parameters with the network bar"));
    form.networkBar()->hide();
    form.openWelcomePage();
    WindowTour::settle();
    check(form, QStringLiteral("Welcome again"));
}

void visitMonitorPanel(WindowTour &tour, const ViewCheck &check) {
    MonitorPanel w(tour.program(), &tour.mainWindow());
    tour.show(w);
    // Every meter, numbered from 1 while the state array starts at index 0, is set to the same
    // kind and applied. Each monitor tab is then checked, and kMeterTypeCount rounds cover every
    // kind.
    for (int kind = 0; kind < kMeterTypeCount; ++kind) {
        for (int n = 1; n <= kMonitorMeters; ++n) {
            w.controller().state().meterType[size_t(n - 1)] = kind;
            w.applyMeterType(n);
        }
        eachTab(w, w.monitorSelection, QStringLiteral("meter kind %1, ").arg(kind), check);
    }
    w.monitorSelection->setCurrentIndex(0);
    // The meters with values: the demo's signals, a few of its passes.
    w.toggleDemo();
    for (int pass = 0; pass < 5; ++pass)
        w.onDemoTimer();
    WindowTour::settle();
    check(w, QStringLiteral("demo running"));
    w.toggleDemo();
    w.close();
}

void visitTrendRecorder(WindowTour &tour, const ViewCheck &check) {
    TrendRecorderWindow w(tour.program(), &tour.mainWindow());
    tour.show(w);
    // An empty prefix labels each check with the tab text alone.
    eachTab(w, w.mainPageControl, QString(), check);
    w.mainPageControl->setCurrentIndex(0);
    // Measure mode is checked on the first page, then left before the demo starts.
    w.enterMeasureMode();
    WindowTour::settle();
    check(w, QStringLiteral("Trender in measure mode"));
    w.leaveMeasureMode();
    // Recording: the demo's signals with their values and scales.
    w.toggleDemo();
    for (int pass = 0; pass < 5; ++pass)
        w.onDemoTimer();
    WindowTour::settle();
    check(w, QStringLiteral("Trender, demo running"));
    w.toggleDemo();
    w.close();
}

void visitStatusWindow(WindowTour &tour, const ViewCheck &check) {
    StatusWindow w(tour.program(), &tour.mainWindow());
    tour.show(w);
    eachTab(w, w.pageControl, QString(), check);
    w.pageControl->setCurrentIndex(0);
    // With values: the demo's.
    w.toggleDemo();
    w.onDemoTimer();
    WindowTour::settle();
    check(w, QStringLiteral("Status, demo running"));
    w.toggleDemo();
    w.close();
}

void visitTestTool(WindowTour &tour, const ViewCheck &check) {
    TestToolWindow w(tour.program(), &tour.mainWindow());
    tour.show(w);
    eachTab(w, w.measurementTabs, QString(), check);
    w.close();
}

void visitStartupWizard(WindowTour &tour, const ViewCheck &check) {
    StartupWizard w(tour.program(), &tour.mainWindow());
    tour.show(w);
    // Each wizard step is a tab of wizardPages(), so eachTab walks the steps in order, labelled
    // "step: ".
    eachTab(w, w.wizardPages(), QStringLiteral("step: "), check);
    w.hide();
}

void visitProgramProperties(WindowTour &tour, const ViewCheck &check) {
    ProgramPropertiesDialog w(tour.program(), &tour.mainWindow());
    tour.show(w);
    eachTab(w, w.pages(), QString(), check);
    w.hide();
}

void visitUpdateDialog(WindowTour &tour, const ViewCheck &check) {
    UpdateDialog w(&tour.mainWindow());
    tour.show(w);
    // Every page is visited without a visibility test, each labelled by its index.
    for (int page = 0; page < w.pageControl()->count(); ++page) {
        w.pageControl()->setCurrentIndex(page);
        WindowTour::settle();
        check(w, QStringLiteral("page %1").arg(page));
    }
    w.hide();
}

void visitCommunicationSetup(WindowTour &tour, const ViewCheck &check) {
    CommunicationSetupDialog w(tour.program(), &tour.mainWindow());
    tour.show(w);
    eachTab(w, w.pages, QString(), check);
    w.hide();
}

void visitParameterEditor(WindowTour &tour, const ViewCheck &check) {
    ParameterEditor w(tour.program(), &tour.mainWindow());
    // A list, a number and a text, each the one with the longest title of its kind.
    std::array<int, 3> longest{};
    std::array<qsizetype, 3> length{};
    // The loop runs to prmCount inclusive; slots without a record or not available are skipped.
    for (int slot = 0; slot <= programState().prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        if (!rec || !isParameterAvailable(slot, 0, 2))
            continue;
        // The order of the tests decides a slot that fits several kinds: list first, then text,
        // then edit. Anything else is kind 3 and ignored.
        const size_t kind = isListParameter(slot) ? 0 : isTextParameter(slot) ? 2 : isEditParameter(slot) ? 1 : 3;
        const qsizetype title = (rec->parameterId + QLatin1Char(' ') + rec->title).size();
        // Only a strictly longer title replaces the kept one, so among equal lengths the first
        // slot wins.
        if (kind < 3 && title > length[kind]) {
            length[kind] = title;
            longest[kind] = slot;
        }
    }
    for (int slot : longest) {
        if (!slot)
            continue;
        // The editor is filled before it is shown, and hidden after each check, so every show lays
        // out a different parameter's controls.
        w.fillControls(slot, false);
        tour.show(w);
        check(w, parameterRecord(slot)->parameterId);
        w.hide();
    }
}

void visitHelpWindow(WindowTour &tour, const ViewCheck &check) {
    MainWindow &form = tour.mainWindow();
    // Opening a help topic makes the viewer's window; a null window is recorded as a failure and
    // ends this visit.
    form.getHelp(QStringLiteral("Establish_Communication"));
    HelpWindow *help = form.helpViewer()->window();
    if (!help) {
        ADD_FAILURE() << "the help window did not open";
        return;
    }
    tour.show(*help);
    check(*help, QStringLiteral("a topic"));
    help->hide();
}

void visitMessageBox(WindowTour &, const ViewCheck &check) {
    // The guard ties this message box service to the visit's scope, so boxes.ask below uses it.
    MessageBoxPromptService boxes(QStringLiteral("KLN2 Series Dalto Software"));
    PromptServiceGuard guard(&boxes);
    // The longest question the program asks, with the most buttons.
    const Prompt question{PromptKind::Warning,
                          QStringLiteral("Please take into account that some parameters are KLN2 size dependent (e.g. motor "
                                         "settings).\rOnce the KLN2 has been programmed, download and save the settings to "
                                         "disk.\r\rContinue?"),
                          pbYes | pbNo | pbAbort, pbNone, QString()};
    // ask() shows the box modally, so it is checked from within the script's handler and rejected
    // there.
    whileModalShows([&] { boxes.ask(question); }, [&](QDialog &box) { check(box, QStringLiteral("a long question")); });
}

void visitFileDialog(WindowTour &tour, const ViewCheck &check) {
    QtFileDialogService files;
    FileDialogServiceGuard guard(&files);
    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Export to PDF");
    request.filters = {QStringLiteral("PDF document (*.pdf)")};
    // The dialog opens in the test environment's folder, not in a folder of the user.
    request.folder = tour.environment().path();
    request.fileName = QStringLiteral("KLN2 PROJECT Parameters.pdf");
    whileModalShows([&] { chooseFile(request); }, [&](QDialog &dialog) { check(dialog, QStringLiteral("saving a file")); });
}

}  // namespace

// --- the tour ------------------------------------------------------------------------------------

WindowTour::WindowTour(IsolatedEnvironment &environment) : m_environment(environment) {
    // Done once per tour, before the main window exists: unscripted prompts are expected, the
    // program modules are set up, and programState() gets a temp folder inside the environment and
    // the started flag.
    environment.expectUnscriptedPrompts();
    initProgramModules();
    ProgramState &state = programState();
    state.tempFolder = environment.file(QStringLiteral("private"));
    state.programStarted = true;
}

WindowTour::~WindowTour() {
    // Nothing of the tour outlives it: a window still open closes with the main window.
    m_mainWindow.reset();
}

MainWindow &WindowTour::mainWindow() {
    if (!m_mainWindow) {
        // Created on first use, so entries that never need the main window do not build it; the
        // tour owns it until its destructor.
        m_mainWindow = std::make_unique<MainWindow>(m_program, m_services);
        // As the program body shows it.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_mainWindow->setGeometry(screen->availableGeometry());
        m_mainWindow->setWindowState(Qt::WindowMaximized);
        show(*m_mainWindow);
    }
    return *m_mainWindow;
}

void WindowTour::show(QWidget &window) {
    window.show();
    // Waits up to 5 s for the window to be exposed; on timeout the failure is recorded and the
    // visit carries on.
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        ADD_FAILURE() << "window never shown: " << window.metaObject()->className();
    settle();
}

void WindowTour::settle() {
    // Three rounds, because handling events can post new ones, such as the layout requests that
    // showing or resizing a widget queues.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// --- the windows ---------------------------------------------------------------------------------

const std::vector<WindowEntry> &windowCatalog() {
    // Built once on first call; each name is the class of the window its function opens, and the
    // list keeps this order.
    static const std::vector<WindowEntry> catalog = {
        // The main window and what it shows.
        {QStringLiteral("MainWindow"), visitMainWindow},
        {QStringLiteral("LoadingWindow"),
         [](WindowTour &tour, const ViewCheck &check) {
             // The loading window is given the shared program state and an empty list.
             showOnce<LoadingWindow>(tour, check, programState(), QStringList());
         }},
        {QStringLiteral("AboutPage"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<AboutPage>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("HelpWindow"), visitHelpWindow},
        {QStringLiteral("SearchDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             // The search text is put into programState() before the dialog is built.
             programState().searchText = QStringLiteral("Acceleration");
             showOnce<SearchDialog>(tour, check, tour.program(), &tour.mainWindow());
         }},
        {QStringLiteral("TerminalConfigurationDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             TerminalConfigurationDialog w(&tour.mainWindow());
             // The dialog is filled with a relay output's texts, one with a \r line break, before
             // it is shown.
             w.setTerminal(QStringLiteral("Relay Output 1"), QStringLiteral("F060 = At Speed / Stop"), true,
                           QStringLiteral("Programmable Relay Output Form-C\rRating: 240 VAC, 5 A and 1200 VA"));
             tour.show(w);
             check(w, QStringLiteral("a relay output"));
             w.hide();
         }},
        {QStringLiteral("ReportInfoDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<ReportInfoDialog>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("ParameterEditor"), visitParameterEditor},
        {QStringLiteral("StartupWizard"), visitStartupWizard},
        {QStringLiteral("ProgramPropertiesDialog"), visitProgramProperties},
        {QStringLiteral("ProjectInformationDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             showOnce<ProjectInformationDialog>(tour, check, tour.program(), &tour.mainWindow());
         }},
        {QStringLiteral("DriveSelectionDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             showOnce<DriveSelectionDialog>(tour, check, tour.program(), &tour.mainWindow());
         }},
        {QStringLiteral("UpdateDialog"), visitUpdateDialog},
        {QStringLiteral("StarterConnectedDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             StarterConnectedDialog w(&tour.mainWindow());
             w.setTexts(QStringLiteral("Is a KLN2 Soft Starter connected to this computer?"), QStringLiteral("-"));
             tour.show(w);
             check(w, QStringLiteral("the connected question"));
             w.hide();
         }},
        {QStringLiteral("BackupPromptDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<BackupPromptDialog>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("PasswordDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<PasswordDialog>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("FactoryResetDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<FactoryResetDialog>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("ClockDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<ClockDialog>(tour, check, &tour.mainWindow()); }},

        // The link's windows.
        {QStringLiteral("CommunicationSetupDialog"), visitCommunicationSetup},
        {QStringLiteral("CommErrorDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             CommErrorDialog w(tour.program(), &tour.mainWindow());
             // The message label is set directly, before showing, so the check sees a real error
             // text.
             w.messageLabel->setText(QStringLiteral("No response received."));
             tour.show(w);
             check(w, QStringLiteral("an error"));
             w.hide();
         }},
        {QStringLiteral("NetworkScanDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             NetworkScanDialog w(tour.program(), &tour.mainWindow());
             tour.show(w);
             // The scan timer is stopped right after showing, so the check sees the dialog before
             // any scan step runs.
             w.scanTimer->stop();
             check(w, QStringLiteral("before the scan"));
             w.hide();
         }},
        {QStringLiteral("NodePickerDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             showOnce<NodePickerDialog>(tour, check, tour.program(), &tour.mainWindow());
         }},
        {QStringLiteral("ScanResultDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             ScanResultDialog w(tour.program(), &tour.mainWindow());
             // Series and firmware texts are set before showing so the result fields are not
             // empty.
             w.setSeriesText(QStringLiteral("KLN2-361"));
             w.setFirmwareText(QStringLiteral("4.01"));
             tour.show(w);
             check(w, QStringLiteral("a starter found"));
             w.hide();
         }},
        {QStringLiteral("TransferProgressWindow"),
         [](WindowTour &tour, const ViewCheck &check) {
             TransferProgressWindow w(tour.program(), &tour.mainWindow());
             // The info text is set before showing, so the window is checked with a transfer
             // message in place.
             w.setInfo(QStringLiteral("Reading parameters from the KLN2..."));
             tour.show(w);
             check(w, QStringLiteral("a transfer"));
             w.hide();
         }},
        {QStringLiteral("KeypadWindow"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<KeypadWindow>(tour, check, &tour.mainWindow()); }},

        // Monitoring, trends and diagnosis.
        {QStringLiteral("MonitorPanel"), visitMonitorPanel},
        {QStringLiteral("MeterSelectionDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<MeterSelectionDialog>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("SignalScalingDialog"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<SignalScalingDialog>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("TrendRecorderWindow"), visitTrendRecorder},
        {QStringLiteral("TrendFileChooser"),
         [](WindowTour &tour, const ViewCheck &check) { showOnce<TrendFileChooser>(tour, check, &tour.mainWindow()); }},
        {QStringLiteral("SampleRateDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             showOnce<SampleRateDialog>(tour, check, quint16(10), &tour.mainWindow());
         }},
        {QStringLiteral("TrendLoadingWindow"),
         [](WindowTour &tour, const ViewCheck &check) {
             showOnce<TrendLoadingWindow>(tour, check, tour.program().files(), &tour.mainWindow());
         }},
        {QStringLiteral("StatusWindow"), visitStatusWindow},
        {QStringLiteral("TestToolWindow"), visitTestTool},
        {QStringLiteral("MeterErrorDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             MeterErrorDialog w(&tour.mainWindow());
             // The error text is given to prepare() before the dialog shows.
             w.prepare(QStringLiteral("Not enough data received from the meter!"), true);
             tour.show(w);
             check(w, QStringLiteral("a meter error"));
             w.hide();
         }},

        // Qt's own windows, as the program sets them up.
        {QStringLiteral("QMessageBox"), visitMessageBox},
        {QStringLiteral("QFileDialog"), visitFileDialog},
        {QStringLiteral("QPrintPreviewDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             MainWindow &form = tour.mainWindow();
             // The preview is opened through the report commands and checked while it shows
             // modally.
             whileModalShows([&] { form.reportCommands()->previewParameterReport(); },
                             [&](QDialog &preview) { check(preview, QStringLiteral("the parameter report")); });
         }},
        {QStringLiteral("QPrintDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             MainWindow &form = tour.mainWindow();
             // The print dialog is opened through the report commands and rejected once checked,
             // so nothing is printed.
             whileModalShows([&] { form.reportCommands()->printParameterReport(); },
                             [&](QDialog &print) { check(print, QStringLiteral("printing the parameter report")); });
         }},
        {QStringLiteral("QColorDialog"),
         [](WindowTour &tour, const ViewCheck &check) {
             TrendRecorderWindow trend(tour.program(), &tour.mainWindow());
             tour.show(trend);
             // The colour window opens beside a running recording, not in a loop of its own.
             trend.chooseSignalColor(1);
             WindowTour::settle();
             // The colour dialog is a child of the trend window, so findChild finds it after
             // settling. If it never appeared, ASSERT_NE returns from the lambda and the trend
             // window is destroyed with it.
             auto *colors = trend.findChild<QColorDialog *>();
             ASSERT_NE(colors, nullptr);
             check(*colors, QStringLiteral("a signal colour"));
             colors->reject();
             trend.close();
         }},
    };
    return catalog;
}

}  // namespace kln2::test
