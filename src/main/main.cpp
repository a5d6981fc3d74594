// The program body: start values, the loading window, the main window and the windows the
// program keeps for its whole run, then the message loop.

#include "app/programmodules.h"
#include "app/drivecommands.h"
#include "app/lastresorthandler.h"
#include "app/programinfo.h"
#include "app/programservices.h"
#include "app/tapplication.h"
#include "app/tconnectedwindow.h"
#include "app/tctrlmeth.h"
#include "app/tloading.h"
#include "app/tgroupprm2.h"
#include "app/tmainform.h"
#include "app/tpsetup.h"
#include "app/tquicksetup.h"
#include "app/tupdateavailabledialog.h"
#include "app/userinformation.h"
#include "comm/drivelink.h"
#include "commwindows/serialsetup.h"
#include "commwindows/errform.h"
#include "commwindows/networktreeicons.h"
#include "commwindows/nodepicker.h"
#include "commwindows/scanresult.h"
#include "commwindows/statuswin.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/waitclock.h"
#include "platform/paths.h"
#include "update/updateinstaller.h"
#include "widgets/userinformation2.h"

#include <QScreen>

#include <csignal>
#include <exception>
#include <memory>

using namespace kln2;

namespace {

int runProgram(TApplication &app) {
    InitProgramModules();
    // This program has started: the files an update replaced are no longer needed.
    UpdateInstaller::removeBackups(paths::privateTempFolder());

    auto loading = std::make_unique<TLoading>(TApplication::arguments().mid(1));
    loading->show();
    loading->repaint();

    // The connection to the drive lives as long as the program; windows and commands reach it.
    DriveLink link;
    ProgramServices services;
    services.setDriveLink(&link);
    TMainForm mainForm(services);
    services.setMainForm(&mainForm);
    // The main window frees the loading window once it has settled on the screen.
    mainForm.setLoadingWindow(std::move(loading));
    // Without a window manager to maximise it, the window still covers the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.setWindowState(Qt::WindowMaximized);

    // The windows the program keeps, in their order of creation: the automatic update (initialised
    // and first used when the main window shows), the drive and firmware selection,
    // the scan result, the communication error, the communication setup, the transfers' progress
    // window, the project information, the program properties (the options, read before the main
    // window shows), the network tree and the connected question.
    TUpdateAvailableDialog updateAvailableDialog;
    mainForm.setUpdateDialog(&updateAvailableDialog);
    TCtrlMeth ctrlMeth(link);
    services.setSelectionWindow(&ctrlMeth);
    TWinV scanResult;
    TErrForm errorWindow;
    TSerialSetup serialSetup(link);
    TStatusWin statusWin;
    TUserInformation userInformation;
    mainForm.setProjectInformationWindow(&userInformation);
    TPSetup pSetup;
    mainForm.setPropertiesWindow(&pSetup);
    pSetup.setUpdateDialog(&updateAvailableDialog);
    TNwT networkTree;
    InstallNetworkTreeIcons();
    TGroupPrm2 groupPrm2(link);
    mainForm.setGroupEditor(&groupPrm2);
    TConnectedWindow connectedWindow;
    mainForm.setConnectedWindow(&connectedWindow);
    TUserInformation2 userInformation2;
    setUserInformation2(&userInformation2);
    TQuickSetup quickSetup;
    mainForm.setStartupWizard(&quickSetup);

    // The drive commands belong to the main window, whose commands they take over.
    services.setDriveCommands(new DriveCommands(mainForm, ctrlMeth, link));

    State().ProgramStarted = true;
    mainForm.show();
    const int result = app.exec();

    services.setDriveCommands(nullptr);
    services.setSelectionWindow(nullptr);
    mainForm.setPropertiesWindow(nullptr);
    mainForm.setUpdateDialog(nullptr);
    mainForm.setGroupEditor(nullptr);
    mainForm.setStartupWizard(nullptr);
    mainForm.setConnectedWindow(nullptr);
    mainForm.setProjectInformationWindow(nullptr);
    setUserInformation2(nullptr);
    services.setMainForm(nullptr);
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    UseMinimalTimerSlack();
#ifdef SIGPIPE
    // A write to a connection the other end has closed (the X server's, a helper program's
    // pipe) fails and is handled where it happened; by default it would end the program at once.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // Likewise a file that reaches the user's size limit: the write fails with EFBIG and the save
    // or export says so, where the signal would end the program and lose the user's work.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication app(argc, argv);
    TApplication::setApplicationName(QStringLiteral("kln2dalto"));
    try {
        return runProgram(app);
    } catch (const std::exception &e) {
        LastResortHandler::handle(QString::fromLocal8Bit(e.what()));
    }
}
