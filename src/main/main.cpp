// The program body: start values, the loading window, the main window and the windows the
// program keeps for its whole run, then the message loop.

#include "comm/programmodules.h"
#include "drive/drivecommands.h"
#include "widgets/lastresorthandler.h"
#include "widgets/programinfo.h"
#include "app/programservices.h"
#include "app/application.h"
#include "drive/starterconnecteddialog.h"
#include "drive/driveselectiondialog.h"
#include "app/loadingwindow.h"
#include "parameters/parametereditor.h"
#include "app/mainwindow.h"
#include "app/programpropertiesdialog.h"
#include "parameters/startupwizard.h"
#include "app/updatedialog.h"
#include "project/projectinformationdialog.h"
#include "comm/busowner.h"
#include "comm/commstate.h"
#include "comm/drivelink.h"
#include "comm/program.h"
#include "commwindows/communicationsetupdialog.h"
#include "commwindows/commerrordialog.h"
#include "commwindows/networktreeicons.h"
#include "commwindows/nodepickerdialog.h"
#include "commwindows/scanresultdialog.h"
#include "commwindows/transferprogresswindow.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/sharedtextfile.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/waitclock.h"
#include "platform/paths.h"
#include "update/updateinstaller.h"
#include "widgets/reportinfodialog.h"

#include <QScreen>

#include <csignal>
#include <exception>
#include <memory>

using namespace kln2;

namespace {

int runProgram(Application &app) {
    initProgramModules();
    // This program has started: the files an update replaced are no longer needed.
    UpdateInstaller::removeBackups(paths::privateTempFolder());

    auto loading = std::make_unique<LoadingWindow>(programState(), Application::arguments().mid(1));
    loading->show();
    loading->repaint();

    // The connection to the drive lives as long as the program. With the rest of what is
    // program-wide it is handed to the windows and commands that need it.
    DriveLink link;
    Program program(programState(), programEvents(), fileState(), link, busOwner(), commStateData());
    ProgramServices services;
    services.setProgram(&program);
    MainWindow mainWindow(program, services);
    services.setMainForm(&mainWindow);
    // The main window frees the loading window once it has settled on the screen.
    mainWindow.setLoadingWindow(std::move(loading));
    // Without a window manager to maximise it, the window still covers the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        mainWindow.setGeometry(screen->availableGeometry());
    mainWindow.setWindowState(Qt::WindowMaximized);

    // The windows the program keeps, in their order of creation: the automatic update (initialised
    // and first used when the main window shows), the drive and firmware selection,
    // the scan result, the communication error, the communication setup, the transfers' progress
    // window, the project information, the program properties (the options, read before the main
    // window shows), the network tree and the connected question.
    UpdateDialog updateAvailableDialog;
    mainWindow.setUpdateDialog(&updateAvailableDialog);
    DriveSelectionDialog driveSelectionDialog(program);
    services.setSelectionWindow(&driveSelectionDialog);
    ScanResultDialog scanResult(program);
    CommErrorDialog errorWindow(program);
    CommunicationSetupDialog serialSetup(program);
    TransferProgressWindow transferWindow(program);
    ProjectInformationDialog userInformation(program);
    mainWindow.setProjectInformationWindow(&userInformation);
    ProgramPropertiesDialog programPropertiesDialog(program);
    mainWindow.setPropertiesWindow(&programPropertiesDialog);
    programPropertiesDialog.setUpdateDialog(&updateAvailableDialog);
    NodePickerDialog networkTree(program);
    installNetworkTreeIcons();
    ParameterEditor parameterEditor(program);
    mainWindow.setGroupEditor(&parameterEditor);
    StarterConnectedDialog connectedWindow;
    mainWindow.setConnectedWindow(&connectedWindow);
    ReportInfoDialog reportInformation;
    setReportInfoDialog(&reportInformation);
    StartupWizard startupWizard(program);
    mainWindow.setStartupWizard(&startupWizard);

    // The drive commands belong to the main window, whose commands they take over.
    services.setDriveCommands(new DriveCommands(program, mainWindow, driveSelectionDialog));

    program.state().programStarted = true;
    mainWindow.show();
    const int result = app.exec();

    services.setDriveCommands(nullptr);
    services.setSelectionWindow(nullptr);
    mainWindow.setPropertiesWindow(nullptr);
    mainWindow.setUpdateDialog(nullptr);
    mainWindow.setGroupEditor(nullptr);
    mainWindow.setStartupWizard(nullptr);
    mainWindow.setConnectedWindow(nullptr);
    mainWindow.setProjectInformationWindow(nullptr);
    setReportInfoDialog(nullptr);
    services.setMainForm(nullptr);
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    useMinimalTimerSlack();
#ifdef SIGPIPE
    // A write to a connection the other end has closed (the X server's, a helper program's
    // pipe) fails and is handled where it happened; by default it would end the program at once.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Likewise a file that reaches the user's size limit: the write fails with EFBIG and the save
    // or export says so, where the signal would end the program and lose the user's work.
    std::signal(SIGXFSZ, SIG_IGN);
    Application app(argc, argv);
    Application::setApplicationName(QStringLiteral("kln2dalto"));
    try {
        return runProgram(app);
    } catch (const std::exception &e) {
        LastResortHandler::handle(QString::fromLocal8Bit(e.what()));
    }
}
