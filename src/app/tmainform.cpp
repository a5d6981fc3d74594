#include "app/tmainform.h"

#include "app/aboutpage.h"
#include "app/appservices.h"
#include "app/commandbar.h"
#include "app/commandgroup.h"
#include "app/commandicons.h"
#include "app/helppage.h"
#include "app/lastresorthandler.h"
#include "app/parametergridpage.h"
#include "app/parametertreemodel.h"
#include "app/programinfo.h"
#include "app/recentdocuments.h"
#include "app/recoveryproject.h"
#include "app/reportcommands.h"
#include "app/ribbontext.h"
#include "app/diagnosticscommand.h"
#include "app/monitorcommand.h"
#include "app/trendcommand.h"
#include "app/statuspanel.h"
#include "app/tbackupview.h"
#include "app/tconnectedwindow.h"
#include "app/tgroupprm2.h"
#include "app/tloading.h"
#include "app/tupdateavailabledialog.h"
#include "app/userinformation.h"
#include "app/tpsetup.h"
#include "app/pdfdocuments.h"
#include "app/tquicksetup.h"
#include "app/tsearchit.h"
#include "app/transferbusyhold.h"
#include "app/visualpage.h"
#include "app/userinputhold.h"
#include "app/welcomepage.h"
#include "comm/busowner.h"
#include "comm/networktree.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/ureg.h"
#include "foundation/zanshared.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"
#include "report/thelp.h"
#include "report/tlink.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QWindow>

namespace kln2 {

namespace {

const QString kTransferRunning =
    QStringLiteral("A data transfer or a monitoring window is still running. Please stop it first.");
const QString kNetworkNotScanned = QStringLiteral(
    "Network has not been scanned!, would you like to scan the KLN2 Network now?\rNOTE: It is not possible to "
    "use this feature when the KLN2 Network has not been scanned.");
const QString kConnectedQuestion = QStringLiteral(
    "Is your KLN2 connected to this computer?\r\rMake sure the following has been done:\r\r* Serial cable "
    "connected to the KLN2\r* Main power supply connected and turned ON\r* Communication parameters setup "
    "correctly?");

// The newest built-in firmware, selected at start unless the standard software option is set.
constexpr qint32 kNewestFlashIndex = 18;
constexpr quint16 kNewestFlashNumber = 401;

}  // namespace

TMainForm::TMainForm(AppServices &services, QWidget *parent)
    : QMainWindow(parent),
      m_services(services),
      REGIST(new TReg(this)),
      m_help(new THelp(this)),
      m_aboutPage(new AboutPage(this)),
      m_timer1(new QTimer(this)),
      m_timer2(new QTimer(this)),
      m_splashTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("MainForm"));

    // The start-up sequence waits until the window has settled, runs once, and stops its own timer.
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(500);
    connect(m_timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timer2->setInterval(2500);
    connect(m_timer2, &QTimer::timeout, this, &TMainForm::Timer2Timer);

    m_splashTimer->setObjectName(QStringLiteral("SplashTimer"));
    m_splashTimer->setInterval(750);
    connect(m_splashTimer, &QTimer::timeout, this, &TMainForm::SplashTimerTimer);

    buildCommands();
    buildCommandBar();
    buildPages();
    buildStatusBar();
    InstallDiagnosticsCommand(*this);
    InstallMonitorCommand(*this);
    InstallTrendCommand(*this);
    InstallReportCommands(*this);
    FormCreate();
    m_timer2->start();
}

TMainForm::~TMainForm() {
    LastResortHandler::setRecoveryAction(nullptr);
    const QString recent = TRecentDocumentsController::RecentDocumentsFileName();
    if (const FileWriteResult saved = FRecentDocumentsController->SaveToIniFile(recent); !saved)
        showWarning(TRecentDocumentsController::NotSavedText(recent, saved.error));
    if (&commHost() == this)
        setCommHost(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Building the window

QAction *TMainForm::addCommand(const QString &name, const QString &caption, const QKeySequence &shortcut,
                               int icon, bool available) {
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (icon >= 0)
        action->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    // Commands whose windows are not part of the program yet are shown, but cannot be used.
    action->setEnabled(available);
    SetRibbonButtonText(action, caption, true);
    // Shortcuts work whichever tab is shown.
    addAction(action);
    m_commands.append(action);
    return action;
}

QAction *TMainForm::mirrorCommand(const QString &name, const QString &caption) {
    QAction *source = command(name);
    auto *mirror = new QAction(source->icon(), caption, this);
    mirror->setEnabled(source->isEnabled());
    connect(mirror, &QAction::triggered, source, &QAction::trigger);
    connect(source, &QAction::changed, mirror, [mirror, source] {
        mirror->setEnabled(source->isEnabled());
        mirror->setVisible(source->isVisible());
    });
    return mirror;
}

QAction *TMainForm::command(const QString &name) const {
    for (QAction *a : m_commands)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QList<QAction *> TMainForm::commands() const { return m_commands; }

QAction *TMainForm::wireCommand(const QString &name, std::function<void()> Handler) {
    QAction *action = command(name);
    if (!action)
        return nullptr;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [handler = std::move(Handler)] { handler(); });
    return action;
}

void TMainForm::buildCommands() {
    using SP = QStyle;
    // Project (backstage and HOME)
    QAction *newProject = addCommand(QStringLiteral("NewButton"), QStringLiteral("&New"), {}, SP::SP_FileIcon, true);
    connect(newProject, &QAction::triggered, this, [this] { m_project->NewClick(); });
    QAction *open = addCommand(QStringLiteral("OpenButton"), QStringLiteral("&Open"),
                               QKeySequence(QStringLiteral("Ctrl+O")), SP::SP_DialogOpenButton, true);
    connect(open, &QAction::triggered, this, [this] { m_project->LoadDrivefile1Click(); });
    QAction *backup = addCommand(QStringLiteral("LoadBackupfile1"), QStringLiteral("Open &Backup..."), {},
                                 SP::SP_DirOpenIcon, true);
    connect(backup, &QAction::triggered, this, [this] { m_project->LoadBackupfile1Click(); });
    QAction *save = addCommand(QStringLiteral("SaveButton"), QStringLiteral("&Save"),
                               QKeySequence(QStringLiteral("Ctrl+S")), SP::SP_DialogSaveButton, true);
    connect(save, &QAction::triggered, this, [this] { m_project->SaveFileClick(); });
    QAction *saveAs = addCommand(QStringLiteral("SaveAsButton"), QStringLiteral("Save As..."), {}, SP::SP_DriveFDIcon,
                                 true);
    connect(saveAs, &QAction::triggered, this, [this] { m_project->SaveDriveFile1Click(); });
    QAction *info = addCommand(QStringLiteral("ProjectInfoButton"), QStringLiteral("Project &Info"), {},
                               SP::SP_FileDialogInfoView, true);
    connect(info, &QAction::triggered, this, [this] { m_project->UserInformation1Click(); });
    addCommand(QStringLiteral("PrintButton"), QStringLiteral("&Print"), {}, -1, false);
    QAction *properties = addCommand(QStringLiteral("Programsetup1"), QStringLiteral("Properties"), {},
                                     SP::SP_FileDialogDetailedView, false);
    connect(properties, &QAction::triggered, this, &TMainForm::Programsetup1Click);

    // Link and drive
    QAction *oln = addCommand(QStringLiteral("OLN"), QStringLiteral("&OFFLINE"), {}, SP::SP_DialogNoButton, false);
    oln->setCheckable(true);
    SetRibbonButtonText(oln, QStringLiteral("Click here to go Online!"), true);
    addCommand(QStringLiteral("dxBarLargeButton5"), QStringLiteral("Communication Setup"), {}, SP::SP_ComputerIcon,
               false);
    addCommand(QStringLiteral("dxBarLargeButton4"), QStringLiteral("%p1% Version"), {}, SP::SP_DriveHDIcon, false);
    addCommand(QStringLiteral("dxBarLargeButton6"), QStringLiteral("&Read from %p1%"), QKeySequence(Qt::Key_F5),
               SP::SP_ArrowDown, false);
    addCommand(QStringLiteral("dxBarLargeButton7"), QStringLiteral("&Write to %p1%"), QKeySequence(Qt::Key_F6),
               SP::SP_ArrowUp, false);

    // Views
    QAction *welcome = addCommand(QStringLiteral("btnWelcome"), QStringLiteral("Welcome"), {}, SP::SP_DirHomeIcon, true);
    connect(welcome, &QAction::triggered, this, &TMainForm::btnWelcomeClick);
    QAction *parameters = addCommand(QStringLiteral("MemorySettings1"), QStringLiteral("Parameters"), {},
                                     SP::SP_FileDialogListView, true);
    connect(parameters, &QAction::triggered, this, &TMainForm::MemorySettings1Click);
    QAction *help = addCommand(QStringLiteral("btnHelpPanel"), QStringLiteral("Help"), {}, SP::SP_DialogHelpButton, true);
    connect(help, &QAction::triggered, this, &TMainForm::btnHelpPanelClick);
    QAction *visual = addCommand(QStringLiteral("VisualSetupBtn"), QStringLiteral("Visual Setup"),
                                 QKeySequence(QStringLiteral("Ctrl+U")), SP::SP_DesktopIcon, true);
    connect(visual, &QAction::triggered, this, &TMainForm::VisualSetupBtnClick);

    // Parameter editing and drive commands
    addCommand(QStringLiteral("btnPreview"), QStringLiteral("Parameter Report"), {}, SP::SP_FileDialogContentsView, false);
    addCommand(QStringLiteral("ModifiedParameters"), QStringLiteral("Modified Parameters"), {},
               SP::SP_FileDialogDetailedView, true);
    QAction *quick = addCommand(QStringLiteral("Quick"), QStringLiteral("Basic Startup Wizard"),
                                QKeySequence(QStringLiteral("Alt+Q")), SP::SP_MediaPlay, false);
    connect(quick, &QAction::triggered, this, &TMainForm::QuickClick);
    addCommand(QStringLiteral("dxBarButton20"), QStringLiteral("Compare to %p1%"), QKeySequence(QStringLiteral("Alt+C")),
               SP::SP_BrowserReload, false);
    addCommand(QStringLiteral("dxBarButton21"), QStringLiteral("Compare file to %p1%"),
               QKeySequence(QStringLiteral("Ctrl+Alt+C")), SP::SP_FileLinkIcon, false);
    addCommand(QStringLiteral("dxBarButton11"), QStringLiteral("%p1% Factory reset"), {}, SP::SP_BrowserStop, false);
    addCommand(QStringLiteral("SetTimeDateButton"), QStringLiteral("%p1% set Time and Date"), {},
               SP::SP_MediaSeekForward, false);
    addCommand(QStringLiteral("RestoreDefault"), QStringLiteral("Restore"), {}, SP::SP_DialogResetButton, true);
    addCommand(QStringLiteral("btnEmail"), QStringLiteral("E-&mail"), {}, SP::SP_MessageBoxInformation, false);
    addCommand(QStringLiteral("btnExport"), QStringLiteral("&Export"), {}, SP::SP_DialogSaveButton, false);
    addCommand(QStringLiteral("search"), QStringLiteral("Search"), QKeySequence(QStringLiteral("Alt+F")),
               SP::SP_FileDialogContentsView, false);
    addCommand(QStringLiteral("dxBarButton34"), QStringLiteral("Parameters (%p1% memory)"),
               QKeySequence(QStringLiteral("Ctrl+Alt+V")), -1, false);

    // Start-up and diagnostics
    addCommand(QStringLiteral("TrendRecorder"), QStringLiteral("Trend Recorder"), QKeySequence(QStringLiteral("Alt+T")),
               SP::SP_MediaSeekForward, false);
    addCommand(QStringLiteral("MonitorPanel"), QStringLiteral("Monitor Panel"), QKeySequence(QStringLiteral("Alt+M")),
               SP::SP_ComputerIcon, false);
    addCommand(QStringLiteral("Diagnostics"), QStringLiteral("Diagnostics"), QKeySequence(QStringLiteral("Alt+D")),
               SP::SP_MessageBoxWarning, false);
    addCommand(QStringLiteral("dlbStat_Keyp"), QStringLiteral("Keypad Control"), QKeySequence(QStringLiteral("Alt+K")),
               SP::SP_DialogYesButton, false);
    addCommand(QStringLiteral("dbbStat_AutoTune"), QStringLiteral("Drive Auto-tuning"),
               QKeySequence(QStringLiteral("Alt+A")), SP::SP_DialogYesButton, false);
    addCommand(QStringLiteral("dxBarLargeButton2"), QStringLiteral("Factory Test/Report"), {},
               SP::SP_DialogApplyButton, false);

    // Help
    addCommand(QStringLiteral("Contents1"), QStringLiteral("Help Contents"), QKeySequence(Qt::Key_F1),
               SP::SP_DialogHelpButton, false);
    wireCommand(QStringLiteral("Contents1"), [this] { GetHelp(QStringLiteral("contents")); });
    QAction *checkForUpdates =
        addCommand(QStringLiteral("CheckforUpdates"), QStringLiteral("Check for updates"), {}, SP::SP_BrowserReload, false);
    connect(checkForUpdates, &QAction::triggered, this, &TMainForm::CheckforUpdatesClick);
    addCommand(QStringLiteral("dbbHelp_Docu1"), QStringLiteral("KLN2 Brochure"), {}, SP::SP_FileIcon, false);
    addCommand(QStringLiteral("dbbHelp_Docu2"), QStringLiteral("KLN2 User Manual"), {}, SP::SP_FileIcon, false);
    addCommand(QStringLiteral("dbbHelp_Docu3"), QStringLiteral("KLN2 Basic Installation and Startup Guide"), {},
               SP::SP_FileIcon, false);
    for (int document = 1; document <= kExternalDocuments; ++document)
        wireCommand(QStringLiteral("dbbHelp_Docu%1").arg(document), [this, document] { dbbHelp_DocuClick(document); });

    // Network toolbar
    addCommand(QStringLiteral("GoNetwork"), QStringLiteral("Go!"), {}, SP::SP_MediaPlay, false);
    addCommand(QStringLiteral("ScanNetwork"), QStringLiteral("Scan Network"), {}, SP::SP_BrowserReload, false);

    // Bar items on no tab: reached by their keys only.
    addCommand(QStringLiteral("btnSim"), QStringLiteral("Keypad Demo"), QKeySequence(QStringLiteral("Alt+E")), -1, true);
    addCommand(QStringLiteral("DriveSetupExamples"), QStringLiteral("Drive Setup Examples"),
               QKeySequence(QStringLiteral("Alt+U")), -1, true);
    addCommand(QStringLiteral("Preview_report"), QStringLiteral("&Print / Report Preview"), {}, -1, false);

    QAction *about = addCommand(QStringLiteral("AboutButton"), QStringLiteral("About"), {}, SP::SP_MessageBoxInformation,
                                true);
    connect(about, &QAction::triggered, this, &TMainForm::ShowAboutPage);

    QAction *exit = addCommand(QStringLiteral("ExitProgram"), QStringLiteral("Exit"), QKeySequence(QStringLiteral("Alt+X")),
                               SP::SP_DialogCloseButton, true);
    connect(exit, &QAction::triggered, this, &TMainForm::ExitProgramClick);

    command(QStringLiteral("dxBarLargeButton5"))->setIcon(CommandIcon(CommandIconKind::Link));
    command(QStringLiteral("dxBarLargeButton4"))->setIcon(CommandIcon(CommandIconKind::Firmware));
    command(QStringLiteral("VisualSetupBtn"))->setIcon(CommandIcon(CommandIconKind::Starter));
    command(QStringLiteral("MonitorPanel"))->setIcon(CommandIcon(CommandIconKind::Gauge));
}

void TMainForm::buildCommandBar() {
    m_ribbon = new CommandBar(this);

    // The file menu in place of the backstage view.
    auto *fileButton = new QToolButton(m_ribbon);
    fileButton->setObjectName(QStringLiteral("FileMenuButton"));
    fileButton->setText(QStringLiteral("FILE"));
    fileButton->setPopupMode(QToolButton::InstantPopup);
    fileButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fileButton->setFocusPolicy(Qt::TabFocus);
    fileButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: #123866; color: white; font-weight: 600; padding: 4px 18px; border: none; }"
        "QToolButton:hover, QToolButton:pressed { background: #e87818; }"
        "QToolButton:focus { border-bottom: 2px solid #e87818; }"
        "QToolButton::menu-indicator { image: none; }"));
    auto *fileMenu = new QMenu(fileButton);
    fileMenu->setObjectName(QStringLiteral("BackstageMenu"));
    fileMenu->addAction(command(QStringLiteral("NewButton")));
    fileMenu->addAction(command(QStringLiteral("OpenButton")));
    m_recentProjectsMenu = fileMenu->addMenu(QStringLiteral("Recent Projects"));
    m_recentProjectsMenu->setObjectName(QStringLiteral("bvgcRecentDocuments"));
    m_recentFoldersMenu = fileMenu->addMenu(QStringLiteral("Recent Folders"));
    m_recentFoldersMenu->setObjectName(QStringLiteral("bvgcRecentPaths"));
    fileMenu->addAction(command(QStringLiteral("LoadBackupfile1")));
    fileMenu->addSeparator();
    for (const char *name : {"SaveButton", "SaveAsButton", "ProjectInfoButton", "PrintButton", "Programsetup1"})
        fileMenu->addAction(command(QString::fromLatin1(name)));
    connect(fileMenu, &QMenu::aboutToShow, this, &TMainForm::fillRecentMenus);
    // The mouse left the button for the menu: once the menu is gone the button is no longer under
    // it, although no leave event told it so.
    connect(fileMenu, &QMenu::aboutToHide, fileButton, [fileButton] {
        QTimer::singleShot(0, fileButton, [fileButton] {
            if (fileButton->rect().contains(fileButton->mapFromGlobal(QCursor::pos())))
                return;
            fileButton->setAttribute(Qt::WA_UnderMouse, false);
            fileButton->setDown(false);
            fileButton->style()->unpolish(fileButton);
            fileButton->style()->polish(fileButton);
            fileButton->update();
        });
    });
    fileMenu->addSeparator();
    // The backstage's "Help" tab: the program help, the documents page (by two names) and the
    // update check, with the maker's web address below them.
    QMenu *backstageHelp = fileMenu->addMenu(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("Help"));
    backstageHelp->setObjectName(QStringLiteral("BackstageHelp"));
    const struct {
        const char *name;
        const char *command;
        const char *caption;
    } helpItems[] = {
        {"BackstageProgramHelp", "Contents1", "Program Help"},
        {"BackstageProductDocumentation", "btnHelpPanel", "Product Documentation"},
        {"BackstageDocumentation", "btnHelpPanel", "Documentation"},
        {"BackstageCheckForUpdate", "CheckforUpdates", "Check for Update"},
    };
    for (const auto &item : helpItems) {
        QAction *mirror = mirrorCommand(QString::fromLatin1(item.command), QString::fromLatin1(item.caption));
        mirror->setObjectName(QString::fromLatin1(item.name));
        backstageHelp->addAction(mirror);
    }
    backstageHelp->addSeparator();
    auto *webAddress = new QWidgetAction(backstageHelp);
    m_backstageLink = new TLink(kMakerWebAddress);
    m_backstageLink->setObjectName(QStringLiteral("VPLink03"));
    m_backstageLink->setURL(kMakerWebAddress);
    m_backstageLink->setHoverColor(QColor(232, 120, 24));
    m_backstageLink->setContentsMargins(28, 4, 12, 4);
    webAddress->setDefaultWidget(m_backstageLink);
    backstageHelp->addAction(webAddress);
    fileMenu->addAction(command(QStringLiteral("AboutButton")));
    fileMenu->addSeparator();
    fileMenu->addAction(command(QStringLiteral("ExitProgram")));
    fileButton->setMenu(fileMenu);

    // The quick access bar beside it: open, save and the project information, as pictures.
    auto *corner = new QWidget(m_ribbon);
    corner->setObjectName(QStringLiteral("RibbonCorner"));
    auto *cornerRow = new QHBoxLayout(corner);
    cornerRow->setContentsMargins(0, 0, 6, 0);
    cornerRow->setSpacing(2);
    cornerRow->addWidget(fileButton);
    auto *quickAccess = new QWidget(corner);
    quickAccess->setObjectName(QStringLiteral("QuickAccessBar"));
    auto *quickRow = new QHBoxLayout(quickAccess);
    quickRow->setContentsMargins(6, 0, 0, 0);
    quickRow->setSpacing(0);
    for (const char *name : {"OpenButton", "SaveButton", "ProjectInfoButton"}) {
        auto *button = new QToolButton(quickAccess);
        button->setObjectName(QStringLiteral("QuickAccess") + QString::fromLatin1(name));
        button->setDefaultAction(command(QString::fromLatin1(name)));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        button->setFocusPolicy(Qt::TabFocus);
        quickRow->addWidget(button);
    }
    cornerRow->addWidget(quickAccess);
    m_ribbon->setCornerWidget(corner, Qt::TopLeftCorner);

    auto large = [this](CommandGroup *g, const char *name) { g->addLargeButton(command(QString::fromLatin1(name))); };
    auto small = [this](CommandGroup *g, const char *name) { g->addSmallButton(command(QString::fromLatin1(name))); };
    auto activeView = [&](int tab) {
        CommandGroup *g = m_ribbon->addGroup(tab, QStringLiteral("Active View"));
        small(g, "btnWelcome");
        small(g, "MemorySettings1");
        small(g, "btnHelpPanel");
        small(g, "VisualSetupBtn");
    };

    m_homeTab = m_ribbon->addCommandTab(QStringLiteral("HOME"), QStringLiteral("HomeTab"));
    CommandGroup *project = m_ribbon->addGroup(m_homeTab, QStringLiteral("Project"));
    large(project, "NewButton");
    large(project, "OpenButton");
    small(project, "SaveButton");
    small(project, "SaveAsButton");
    small(project, "ProjectInfoButton");
    CommandGroup *online = m_ribbon->addGroup(m_homeTab, QStringLiteral("Online"));
    large(online, "OLN");
    large(online, "dxBarLargeButton5");
    large(online, "dxBarLargeButton4");
    large(online, "dxBarLargeButton6");
    large(online, "dxBarLargeButton7");
    activeView(m_homeTab);

    m_editTab = m_ribbon->addCommandTab(QStringLiteral("EDIT"), QStringLiteral("EditTab"));
    CommandGroup *parameters = m_ribbon->addGroup(m_editTab, QStringLiteral("Parameters"));
    large(parameters, "MemorySettings1");
    large(parameters, "VisualSetupBtn");
    large(parameters, "btnPreview");
    large(parameters, "Quick");
    small(parameters, "ModifiedParameters");
    small(parameters, "search");
    small(parameters, "RestoreDefault");
    large(parameters, "dxBarLargeButton6");
    large(parameters, "dxBarLargeButton7");
    small(parameters, "dxBarButton20");
    small(parameters, "dxBarButton21");
    small(parameters, "dxBarButton11");
    small(parameters, "SetTimeDateButton");
    small(parameters, "btnEmail");
    small(parameters, "btnExport");
    activeView(m_editTab);

    m_startupTab = m_ribbon->addCommandTab(QStringLiteral("STARTUP AND DIAGNOSTICS"), QStringLiteral("StartupTab"));
    CommandGroup *startup = m_ribbon->addGroup(m_startupTab, QStringLiteral("Startup"));
    large(startup, "TrendRecorder");
    large(startup, "MonitorPanel");
    large(startup, "Diagnostics");
    large(startup, "dlbStat_Keyp");
    large(startup, "dbbStat_AutoTune");
    activeView(m_startupTab);

    m_preferencesTab = m_ribbon->addCommandTab(QStringLiteral("Preferences"), QStringLiteral("PreferencesTab"));
    m_ribbon->setTabVisible(m_preferencesTab, false);

    m_testTab = m_ribbon->addCommandTab(QStringLiteral("TEST"), QStringLiteral("TestMenuTab"));
    CommandGroup *test = m_ribbon->addGroup(m_testTab, QStringLiteral("Test"));
    large(test, "dxBarLargeButton2");
    m_ribbon->setTabVisible(m_testTab, false);

    m_helpTab = m_ribbon->addCommandTab(QStringLiteral("HELP"), QStringLiteral("HelpTab"));
    CommandGroup *helpMenu = m_ribbon->addGroup(m_helpTab, QStringLiteral("Help Menu"));
    large(helpMenu, "Contents1");
    large(helpMenu, "CheckforUpdates");
    activeView(m_helpTab);

    setMenuWidget(m_ribbon);

    // The "Network" toolbar, shown only on a multi-drop link.
    m_networkBar = new QToolBar(QStringLiteral("Network"), this);
    m_networkBar->setObjectName(QStringLiteral("NetworkBar"));
    m_networkBar->setMovable(false);
    m_network = new QComboBox(m_networkBar);
    m_network->setObjectName(QStringLiteral("Network"));
    m_network->setEditable(true);
    m_network->lineEdit()->setReadOnly(true);
    m_network->setMinimumWidth(260);
    m_network->setEnabled(false);
    m_networkBar->addWidget(m_network);
    m_networkBar->addAction(command(QStringLiteral("GoNetwork")));
    m_networkBar->addAction(command(QStringLiteral("ScanNetwork")));
    addToolBar(Qt::TopToolBarArea, m_networkBar);
    m_networkBar->hide();
}

void TMainForm::buildPages() {
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("MainPageControl"));

    m_welcome = new WelcomePage(m_pages);
    // The hot spots read as the welcome picture's own words rather than the command captions.
    m_welcome->setHotSpotAction(0, mirrorCommand(QStringLiteral("NewButton"), QStringLiteral("New Project")));
    m_welcome->setHotSpotAction(1, mirrorCommand(QStringLiteral("OpenButton"), QStringLiteral("Open Project")));
    auto *overview = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Parameter Overview"), this);
    connect(overview, &QAction::triggered, this, &TMainForm::MemorySettings1Click);
    m_welcome->setHotSpotAction(2, overview);
    auto *helpDoc = new QAction(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("Help and Documentation"), this);
    connect(helpDoc, &QAction::triggered, this, &TMainForm::HotSpot_HelpDocClick);
    m_welcome->setHotSpotAction(3, helpDoc);

    m_parameters = new ParameterGridPage(m_pages);
    connect(m_parameters, &ParameterGridPage::parameterScreenRequested, this, &TMainForm::ShowParameterScreen);
    connect(m_parameters, &ParameterGridPage::viewChanged, this, [this] {
        if (m_pages)
            MainPageControlChange();
    });
    connect(command(QStringLiteral("ModifiedParameters")), &QAction::triggered, m_parameters,
            &ParameterGridPage::ModifiedParametersClick);
    connect(command(QStringLiteral("RestoreDefault")), &QAction::triggered, m_parameters,
            &ParameterGridPage::RestoreDefaultClick);

    m_visualPage = new kln2::VisualPage(m_pages);
    m_visualPage->setGroupOpener([this](int tag) {
        const std::vector<int> &groups = m_parameters->treeModel()->GroupNodeIndex();
        if (tag < 1 || tag > int(groups.size()))
            return;
        m_parameters->selectTreeNode(groups[size_t(tag - 1)]);
        m_parameters->ParameterGroupTreeClick();
        ShowParameterScreen();
    });

    m_searchIt = new TSearchIt(this);
    m_parameters->setSearchWindow([this] {
        showModal(*m_searchIt);
        return m_searchIt->searchAccepted();
    });
    wireCommand(QStringLiteral("search"), [this] { searchClick(); });

    m_helpPage = new HelpPage(m_pages);
    m_helpPage->addLink(mirrorCommand(QStringLiteral("Contents1"), QStringLiteral("Program Help")),
                        QStringLiteral("HelpProgramHelp"));
    m_helpPage->addLink(command(QStringLiteral("dbbHelp_Docu1")), QStringLiteral("HelpBrochure"));
    m_helpPage->addLink(mirrorCommand(QStringLiteral("CheckforUpdates"), QStringLiteral("Check for Update")),
                        QStringLiteral("HelpCheckForUpdate"));
    m_helpPage->addLink(command(QStringLiteral("dbbHelp_Docu2")), QStringLiteral("HelpUserManual"));
    m_helpPage->addLink(command(QStringLiteral("dbbHelp_Docu3")), QStringLiteral("HelpStartupGuide"));
    auto *back = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Welcome"), this);
    connect(back, &QAction::triggered, this, &TMainForm::btnWelcomeClick);
    m_helpPage->addLink(back, QStringLiteral("HelpBackToWelcome"));

    m_pages->insertWidget(WelcomePageIndex, m_welcome);
    m_pages->insertWidget(ParametersPageIndex, m_parameters);
    m_pages->insertWidget(VisualPageIndex, m_visualPage);
    m_pages->insertWidget(HelpPageIndex, m_helpPage);
    connect(m_pages, &QStackedWidget::currentChanged, this, &TMainForm::MainPageControlChange);
    setCentralWidget(m_pages);
}

void TMainForm::buildStatusBar() {
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);

    m_status1 = new StatusPanel(QStringLiteral("StatusPanel1"), bar);
    m_status1->setMinimumWidth(150);
    m_status2 = new StatusPanel(QStringLiteral("StatusPanel2"), bar);
    m_status2->setMinimumWidth(200);
    m_status3 = new StatusPanel(QStringLiteral("StatusPanel3"), bar);
    m_status3->setMinimumWidth(170);
    m_status4 = new StatusPanel(QStringLiteral("STATUSPANEL4"), bar);
    m_status4->setStyleSheet(QStringLiteral("color: rgb(255,0,0); font-weight: bold;"));
    m_status4->hide();

    m_heartbeat = new LedIndicator(QColor(0, 210, 0), bar);
    m_heartbeat->setObjectName(QStringLiteral("HEARTBEAT"));
    m_heartbeat->setToolTip(QStringLiteral("Serial Heartbeat"));
    m_alarm = new LedIndicator(QColor(255, 200, 0), bar);
    m_alarm->setObjectName(QStringLiteral("ilrAlrm"));
    m_alarm->setToolTip(QStringLiteral("Last Alarm"));
    m_trip = new LedIndicator(QColor(230, 30, 30), bar);
    m_trip->setObjectName(QStringLiteral("ilrTrip"));
    m_trip->setToolTip(QStringLiteral("Last Trip"));

    // The search picture opens the parameter search.
    auto *search = new QToolButton(bar);
    search->setObjectName(QStringLiteral("SpeedButton6"));
    search->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    search->setAutoRaise(true);
    search->setToolTip(QStringLiteral("Parameter Search"));
    connect(search, &QToolButton::clicked, command(QStringLiteral("search")), &QAction::trigger);

    m_hint = new QLabel(bar);
    m_hint->setObjectName(QStringLiteral("HintPanel"));
    m_hint->setStyleSheet(QStringLiteral("color: #5a6470;"));
    m_hint->setMinimumWidth(0);
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    bar->addWidget(m_status1);
    bar->addWidget(m_status2);
    bar->addWidget(m_status3);
    bar->addWidget(m_status4);
    bar->addWidget(search);
    bar->addWidget(m_hint, 1);
    bar->addPermanentWidget(m_heartbeat);
    bar->addPermanentWidget(m_alarm);
    bar->addPermanentWidget(m_trip);

    connect(m_status1, &StatusPanel::clicked, command(QStringLiteral("OLN")), &QAction::trigger);
    connect(m_status2, &StatusPanel::clicked, command(QStringLiteral("dxBarLargeButton4")), &QAction::trigger);
    connect(m_status3, &StatusPanel::clicked, command(QStringLiteral("dxBarLargeButton4")), &QAction::trigger);
    connect(m_status4, &StatusPanel::clicked, command(QStringLiteral("CheckforUpdates")), &QAction::trigger);
}

// ---------------------------------------------------------------------------------------------
// Creation, first show

void TMainForm::FormCreate() {
    LastResortHandler::install(QStringLiteral(" Program Aborted!"));
    // Whatever ends the program, unsaved work is written to a recovery file first.
    LastResortHandler::setRecoveryAction([this] {
        const QString recovery = WriteRecoveryProject();
        if (recovery.isEmpty() || !m_project)
            return;
        // The program ends without its usual close: the list is written now.
        AddRecentDocument(recovery);
        (void)FRecentDocumentsController->SaveToIniFile(TRecentDocumentsController::RecentDocumentsFileName());
    });

    REGIST->setPath(kRegSetupPath);
    m_help->setChmFile(QStringLiteral("KLN2_32.hlp"));
    setCommHost(this);

    // A table rebuild sets the caption of the window and refills the parameter pages.
    connect(&programEvents(), &ProgramEvents::captionChanged, this, &TMainForm::SetCaption);
    connect(&programEvents(), &ProgramEvents::tablesRebuilt, m_parameters, &ParameterGridPage::TablesRebuilt);
    // The status bar names the selected model and firmware, whoever selected them.
    connect(&programEvents(), &ProgramEvents::selectionChanged, this, &TMainForm::UpdateStatusBar);
    connect(&programEvents(), &ProgramEvents::linkStateChanged, this, &TMainForm::ShowLinkState);

    CreateRecentDocumentsController();
    FRecentDocumentsController->LoadFromIniFile(TRecentDocumentsController::RecentDocumentsFileName());
    m_aboutPage->SetLinks();
    m_project = std::make_unique<ProjectCommands>(*this, FRecentDocumentsController.get(), nullptr);

    SetRibbonButtonVisible(command(QStringLiteral("dbbStat_AutoTune")), false);
    SetRibbonButtonVisible(command(QStringLiteral("dlbStat_Keyp")), false);
    ApplyRibbonTexts();
}

void TMainForm::CreateRecentDocumentsController() {
    m_recentDocumentsGallery = new TRecentGallery(this);
    m_currentFolderGallery = new TRecentGallery(this);
    m_recentPathsGallery = new TRecentGallery(this);
    FRecentDocumentsController = std::make_unique<TRecentDocumentsController>(
        m_recentDocumentsGallery, m_currentFolderGallery, m_recentPathsGallery);
}

void TMainForm::AddRecentDocument(const QString &FileName) { m_project->AddRecentDocument(FileName); }

// The recent documents and folders of the file menu, as they stand when it opens.
void TMainForm::fillRecentMenus() {
    auto fill = [this](QMenu *menu, QStandardItemModel *items, QStyle::StandardPixmap picture, auto open) {
        menu->clear();
        for (int i = 0; i < items->rowCount(); ++i) {
            const QStandardItem *item = items->item(i);
            const QString path = item->data(TRecentGallery::HintRole).toString();
            QAction *entry = menu->addAction(style()->standardIcon(picture),
                                             item->data(TRecentGallery::DescriptionRole).toString());
            entry->setToolTip(path);
            connect(entry, &QAction::triggered, this, [open, path] { open(path); });
        }
        menu->setEnabled(items->rowCount() > 0);
    };
    fill(m_recentProjectsMenu, FRecentDocumentsController->documents(), QStyle::SP_FileIcon,
         [this](const QString &path) { m_project->OpenFile(path); });
    fill(m_recentFoldersMenu, FRecentDocumentsController->folders(), QStyle::SP_DirIcon, [this](const QString &path) {
        const QString previous = m_project->dialogFolder();
        m_project->setDialogFolder(path);
        m_project->OpenProject();
        m_project->setDialogFolder(previous);
    });
}

void TMainForm::SetCaption(const QString &caption) { setWindowTitle(caption); }

void TMainForm::ParameterValuesChanged() {
    m_parameters->Update_Parameter_Table(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
}

void TMainForm::ShowSelectionWindow() { m_services.ShowSelectionWindow(); }

void TMainForm::SerialSetup1Click() { m_services.SerialSetup1Click(); }

// The write to the starter is the drive commands' (nothing while they are not there).
void TMainForm::Writesettingstodrive1Click() { command(QStringLiteral("dxBarLargeButton7"))->trigger(); }

void TMainForm::ApplyRibbonTexts() {
    const QStringList values{kDriveFamily};
    struct Text {
        const char *button;
        const char *caption;
        const char *hint;
    };
    static const Text texts[] = {
        {"dxBarButton11", "%p1% Factory reset", nullptr},
        {"dxBarButton20", "Compare to %p1%", nullptr},
        {"dxBarButton21", "Compare file to %p1%", nullptr},
        {"dxBarButton34", "Parameters (%p1% memory)", nullptr},
        {"dxBarLargeButton4", "%p1% Version", "Select %p1% Firmware Version"},
        {"dxBarLargeButton5", "Communication Setup", nullptr},
        {"dxBarLargeButton6", "&Read from %p1%", "Read all parameters from the %p1%"},
        {"dxBarLargeButton7", "&Write to %p1%", "Write all parameters to the %p1%"},
        {"SetTimeDateButton", "%p1% set Time and Date", nullptr},
    };
    for (const Text &t : texts) {
        QAction *button = command(QString::fromLatin1(t.button));
        FormatRibbonButtonText(button, QString::fromLatin1(t.caption), values, false);
        if (t.hint)
            FormatRibbonButtonText(button, QString::fromLatin1(t.hint), values, true);
    }
}

bool TMainForm::event(QEvent *event) {
    if (event->type() == QEvent::StatusTip) {
        m_hint->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Qt shows a window again after it was minimised or hidden; the start belongs to the first show.
    if (m_firstShowDone || event->spontaneous())
        return;
    m_firstShowDone = true;
    FormShow();
}

void TMainForm::FormShow() {
    ProgramState &s = State();

    m_ribbon->setCurrentIndex(m_homeTab);
    UpdateStatusBar();

    setWindowTitle(kProgramTitle);
    m_welcome->setWebAddress(kMakerWebAddress);

    m_network->setEditText(QStringLiteral("KLN2 Network"));

    // The communication settings are loaded, but the port stays closed: the program starts offline.
    m_services.Load_Baud();

    ShowWelcomeScreen();
    MainPageControlChange();

    m_status4->setText(QStringLiteral("Update Available"));
    m_status4->hide();
    if (m_updateDialog) {
        m_updateDialog->initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                                     TUpdateAvailableDialog::InfoFileUrl(), kUpdateStartKey);
        if (m_loading) {
            m_loading->UpdateCheckLabel()->setVisible(m_updateDialog->AUU_CheckForUpdateFlag());
            m_loading->repaint();
        }
        m_status4->setVisible(m_updateDialog->CheckForUpdateAuto(true));
    }

    m_splashTimer->start();

    m_networkBar->setVisible(m_services.IsMultiDrop());

    REGIST->Open();
    s.SearchText = REGIST->ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
    REGIST->WriteString(QStringLiteral("PROGRAM"), QStringLiteral("INSTALLPATH"), s.ProgramFolder);
    REGIST->WriteString(QStringLiteral("PROGRAM"), QStringLiteral("VERSION"), kProgramVersion);
    s.StandardSoftwareOption = REGIST->ReadBoolean(QStringLiteral("PRG"), QStringLiteral("L1A"), false);
    m_ribbon->setTabVisible(m_testTab, s.TestTabOption);

    SelectionOptions firmware;
    firmware.flashNumber = s.StandardSoftwareOption ? quint16(0) : kNewestFlashNumber;
    SelectFirmwareAndModel(s.StandardSoftwareOption ? 0 : kNewestFlashIndex, kKeepModel, firmware);
    RefreshMotorFlaLimits();
    UpdateStatusBar();
    REGIST->Close();

    s.CommandLineFileValid = !s.CommandLineFile.isEmpty() && QFileInfo(s.CommandLineFile).isFile();
    if (s.CommandLineFileValid) {
        // The file may bring its project information window along: the main window comes first.
        whenOnScreen([this] {
            m_services.OpenProjectFile(State().CommandLineFile);
            UpdateStatusBar();
        });
    } else if (s.ShowWelcomeScreen) {
        m_startupTimerStarted = true;
    } else if (!m_startupTimerStarted) {
        m_startupTimerStarted = true;
        m_timer1->start();
    }
}

void TMainForm::whenOnScreen(std::function<void()> work) {
    // The window system shows the window some time after show() returned; waiting for it is
    // bounded, so that the work runs even where no window is ever exposed.
    constexpr int kCheckMs = 20;
    constexpr int kMaxChecks = 150;
    auto *timer = new QTimer(this);
    timer->setInterval(kCheckMs);
    auto checks = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, checks, work = std::move(work)] {
        const QWindow *window = windowHandle();
        if (!(window && window->isExposed()) && ++*checks < kMaxChecks)
            return;
        timer->stop();
        timer->deleteLater();
        work();
    });
    timer->start();
}

void TMainForm::SplashTimerTimer() {
    m_splashTimer->stop();
    if (m_loading) {
        m_loading->hide();
        m_loading.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up questions

int TMainForm::AskDriveConnected() {
    // Without its window the question has no answer, as if it had been closed.
    if (!m_connectedWindow)
        return 0;
    m_connectedWindow->setTexts(kConnectedQuestion, QStringLiteral("-"));
    showModal(*m_connectedWindow);
    return m_connectedWindow->answer();
}

void TMainForm::OfferBackup() {
    TBackupView prompt(this);
    showModal(prompt);
    if (prompt.backupAccepted())
        m_services.BackupDriveSettings();
}

void TMainForm::Timer1Timer() {
    if (!m_timer1->isActive())
        return;
    m_timer1->stop();

    ProgramState &s = State();

    if (s.AskStartupQuestions) {
        if (AskDriveConnected() == 2) {
            m_services.SerialSetup1Click();
            // With the automatic scan on, the setup window has already identified the starter or
            // scanned the network.
            if (!s.AutoScanAfterOnline) {
                if (m_services.IsMultiDrop()) {
                    if (!s.NetworkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
                        m_services.ScanNetworkClick();
                } else {
                    const bool identified = AskDriveConnected() != 1 && m_services.scandriveprocedure(1);
                    if (identified) {
                        m_services.Transfer_ScanData_to_Table();
                        if (s.OfferBackupAfterOnline)
                            OfferBackup();
                    } else {
                        const bool accepted = m_services.ShowSelectionWindow();
                        UpdateStatusBar();
                        if (!accepted)
                            return;
                    }
                }
            }
        }
    }

    UpdateStatusBar();
    if ((!m_services.IsMultiDrop() || s.NetworkScanned) && s.AskStartupQuestions &&
        ask(PromptKind::Confirmation, QStringLiteral("Open the KLN2 Quick setup?"), pbYes | pbNo) == pbYes)
        m_services.QuickClick();
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Heartbeat

void TMainForm::Timer2Timer() {
    ProgramState &s = State();
    const bool offline = !s.CommOnline;
    if (m_services.IsMultiDrop() || s.MonitorRunning || s.TrendRunning || s.StatusRunning ||
        s.TransferBusyCount.loadAcquire() > 0 || offline) {
        if (offline) {
            m_heartbeat->setLit(false);
            UpdateStatusBar();
        }
        return;
    }

    BusOwner &bus = busOwner();
    if (!bus.beginHeartbeat())
        return;
    {
        // Whatever the user clicks while the poll waits cancels it and runs after it, never
        // inside it: a command must find the link free, and a window it opens must be able to
        // close.
        const UserInputHold input([&bus] { bus.cancelHeartbeat(); });
        const TransferBusyHold hold;
        const QScopedValueRollback<bool> polling(m_heartbeatPolling, true);
        const auto ended = qScopeGuard([&bus] { bus.endHeartbeat(); });
        m_heartbeat->setVisible(true);
        m_heartbeat->toggle();
        PollDrive(s.DeviceAddress);
    }

    // A close asked for while the poll was waiting is carried out now that the link is quiet.
    if (m_closeAfterPoll) {
        m_closeAfterPoll = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void TMainForm::PollDrive(qint32 Address) {
    // A read that fails on a link that is still open (a starter switched off, a loose RS-485
    // pair) changes nothing; only a port or connection that has gone away takes us offline. A
    // poll cancelled for a command says nothing about the link.
    const bool *cancel = busOwner().heartbeatCancelFlag();
    if (!m_services.ReadFirmwareRegisterAt(Address, cancel) && !*cancel && State().CommOnline
        && !m_services.IsConnected())
        m_services.OLNClick();
}

// ---------------------------------------------------------------------------------------------
// Status bar

void TMainForm::DimIndicatorLed(LedIndicator *Led) {
    if (!Led)
        return;
    Led->hide();
    if (Led != m_alarm && Led != m_trip)
        Led->setLit(false);
}

void TMainForm::OpenTrendFile(const QString &fileName) { OpenTrendFileInRecorder(*this, fileName); }

void TMainForm::UpdateStatusBar() {
    const ProgramState &s = State();
    QString link = s.CommOnline ? QStringLiteral("ONLINE, ") : QStringLiteral("OFFLINE, ");
    if (!s.CommOnline) {
        DimIndicatorLed(m_heartbeat);
        DimIndicatorLed(m_alarm);
        DimIndicatorLed(m_trip);
    }
    if (m_services.IsMultiDrop()) {
        link += QStringLiteral("NETWORK");
        DimIndicatorLed(m_heartbeat);
        DimIndicatorLed(m_alarm);
        DimIndicatorLed(m_trip);
    } else {
        link += QStringLiteral("SINGLE");
    }
    m_status1->setText(QStringLiteral(" ") + link);

    const QString model = ModelNameOf(s.SelectedFrameRating);
    m_status2->setText(QStringLiteral(" ") + model);
    m_status2->setToolTip(model + QStringLiteral(" (Click to change)"));

    QString firmware;
    if (s.SelectedFlashIndex >= 0 && s.SelectedFlashIndex < static_cast<qint32>(s.FlashTable.size()))
        firmware = s.FlashTable[static_cast<size_t>(s.SelectedFlashIndex)].FlashVersionDisplay;
    m_status3->setText(QStringLiteral(" Firmware: ") + firmware);
}

void TMainForm::ShowLinkState() {
    const bool online = State().CommOnline;
    QAction *oln = command(QStringLiteral("OLN"));
    SetRibbonButtonText(oln, online ? QStringLiteral("&ONLINE") : QStringLiteral("&OFFLINE"), false);
    SetRibbonButtonText(oln, online ? QStringLiteral("Click here to go Offline!") : QStringLiteral("Click here to go Online!"),
                        true);
    oln->setIcon(style()->standardIcon(online ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton));
    UpdateStatusBar();
}

bool TMainForm::scandriveprocedure(int mode) { return m_services.scandriveprocedure(mode); }

void TMainForm::GetHelp(const QString &HelpStr) { m_help->HelpTopic(HelpStr); }

int TMainForm::ScanFirmware() const { return m_services.driveIdentification().firmware; }

int TMainForm::ScanFrameRating() const { return m_services.driveIdentification().frameRating; }

void TMainForm::NetworkTreeChanged() {
    NetworkTreeModel &tree = NetworkTree();
    if (m_network->model() != &tree) {
        auto *view = new QTreeView(m_network);
        view->setHeaderHidden(true);
        m_network->setView(view);
        m_network->setModel(&tree);
    }
    if (auto *view = qobject_cast<QTreeView *>(m_network->view()))
        view->expandAll();
    m_network->setEditText(QString::fromLatin1(kNetworkRootText));
}

// ---------------------------------------------------------------------------------------------
// Pages

void TMainForm::ShowWelcomeScreen() {
    m_pages->setCurrentIndex(WelcomePageIndex);
    if (TParameterReportCommands *report = ReportCommands())
        report->ShowOverviewPage();
}

void TMainForm::ShowParameterScreen() {
    m_pages->setCurrentIndex(ParametersPageIndex);
    if (TParameterReportCommands *report = ReportCommands())
        report->ShowOverviewPage();
    m_parameters->ParameterGroupTree()->setFocus();
}

void TMainForm::ShowVisualSetupScreen() { m_pages->setCurrentIndex(VisualPageIndex); }

void TMainForm::ShowHelpScreen() { m_pages->setCurrentIndex(HelpPageIndex); }

void TMainForm::MainPageControlChange() {
    int page = m_pages->currentIndex();
    if (page != WelcomePageIndex && page != VisualPageIndex && page != HelpPageIndex)
        page = ParametersPageIndex;
    command(QStringLiteral("btnWelcome"))->setEnabled(page != WelcomePageIndex);
    // On the parameter page "Parameters" is still the way back from a comparison, the modified
    // parameters or a search to the program memory alone.
    command(QStringLiteral("MemorySettings1"))->setEnabled(page != ParametersPageIndex || !m_parameters->showsProgramMemory());
    command(QStringLiteral("VisualSetupBtn"))->setEnabled(page != VisualPageIndex);
    command(QStringLiteral("btnHelpPanel"))->setEnabled(page != HelpPageIndex);
}

void TMainForm::btnWelcomeClick() { ShowWelcomeScreen(); }

void TMainForm::MemorySettings1Click() { m_parameters->MemorySettings1Click(); }

void TMainForm::btnHelpPanelClick() { ShowHelpScreen(); }

void TMainForm::VisualSetupBtnClick() {
    // The group buttons follow the tree, which follows the firmware selection.
    QStringList groups;
    const ParameterTreeModel *tree = m_parameters->treeModel();
    for (int node : tree->GroupNodeIndex())
        groups << tree->node(node).data(Qt::DisplayRole).toString();
    m_visualPage->setGroupCaptions(groups);
    m_visualPage->SetTerminalHints();
    ShowVisualSetupScreen();
}

void TMainForm::searchClick() { m_parameters->searchClick(); }

void TMainForm::dbbHelp_DocuClick(int Document) { OpenPdfDocument(ExternalDocument(Document - 1).FileName); }

void TMainForm::HotSpot_HelpDocClick() { ShowHelpScreen(); }

void TMainForm::ShowAboutPage() { showModal(*m_aboutPage); }

// ---------------------------------------------------------------------------------------------
// Editing windows

void TMainForm::setPropertiesWindow(TPSetup *window) {
    m_propertiesWindow = window;
    if (window)
        window->setDriveSelection([this] { command(QStringLiteral("dxBarLargeButton4"))->trigger(); });
    command(QStringLiteral("Programsetup1"))->setEnabled(window != nullptr);
}

void TMainForm::setUpdateDialog(TUpdateAvailableDialog *window) {
    m_updateDialog = window;
    // "Restart Now" ends the program the way Exit does, questions included, before the update
    // puts a single file in place.
    if (window)
        window->setEndProgram([this] { return close(); });
    command(QStringLiteral("CheckforUpdates"))->setEnabled(window != nullptr);
}

void TMainForm::setLoadingWindow(std::unique_ptr<TLoading> window) { m_loading = std::move(window); }

void TMainForm::setProjectInformationWindow(TUserInformation *window) { m_project->setInformationWindow(window); }

void TMainForm::CheckforUpdatesClick() {
    if (m_updateDialog)
        m_updateDialog->ShowUpdateDialog(QString());
}

void TMainForm::setGroupEditor(TGroupPrm2 *window) {
    if (!window) {
        m_parameters->setGroupEditor({});
        m_visualPage->setGroupEditor({});
        return;
    }
    // A terminal's "Modify Setting" opens the same editor page as a double click in the grid.
    const auto editor = [window](int slot) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window->FillControls(slot, false);
        window->ParameterTabs()->setCurrentIndex(0);
        QApplication::restoreOverrideCursor();
        showModal(*window);
    };
    m_parameters->setGroupEditor(editor);
    m_visualPage->setGroupEditor([this, editor](int slot) {
        editor(slot);
        m_parameters->Update_Parameter_Table(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
    });
}

void TMainForm::setStartupWizard(TQuickSetup *window) {
    m_wizard = window;
    if (window)
        window->setCommands(TQuickSetup::Commands{
            [this] { command(QStringLiteral("dxBarLargeButton7"))->trigger(); },
            [this] { return m_project->SaveDriveFile1Click(); },
            [this] { command(QStringLiteral("dxBarLargeButton5"))->trigger(); },
        });
    command(QStringLiteral("Quick"))->setEnabled(window != nullptr);
}

void TMainForm::QuickClick() {
    if (!m_wizard)
        return;
    if (!State().CommOnline) {
        if (ask(PromptKind::Information,
                QStringLiteral("Please select KLN2 Firmware Version in the next screen to configure the basic "
                               "start-up wizard."),
                pbOk | pbAbort) != pbOk)
            return;
        const bool accepted = m_services.ShowSelectionWindow();
        UpdateStatusBar();
        if (!accepted)
            return;
    } else if (m_services.IsMultiDrop() && !m_services.ChooseNetworkNode()) {
        return;
    }
    showModal(*m_wizard);
    m_parameters->Update_Parameter_Table(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
    UpdateStatusBar();
}

void TMainForm::Programsetup1Click() {
    if (!m_propertiesWindow)
        return;
    showModal(*m_propertiesWindow);
    UpdateStatusBar();
    m_parameters->Update_Parameter_Table(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
    m_ribbon->setTabVisible(m_testTab, State().TestTabOption);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TMainForm::ExitProgramClick() { close(); }

void TMainForm::closeEvent(QCloseEvent *event) {
    // A second request while the first one still asks its questions is not a new one.
    if (m_closing) {
        event->ignore();
        return;
    }
    // The heartbeat's poll gives way: it is cancelled, and the close is carried out once it has
    // unwound.
    if (m_heartbeatPolling) {
        busOwner().cancelHeartbeat();
        m_closeAfterPoll = true;
        event->ignore();
        return;
    }
    m_closing = true;
    bool canClose = true;
    FormCloseQuery(canClose);
    m_closing = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // Exit ends the program: the help window and any other window of the program that stands on
    // its own closes with the main window, and the event loop ends even if one of them stays.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && !window->parentWidget())
            window->close();
    QCoreApplication::quit();
}

void TMainForm::FormCloseQuery(bool &CanClose) {
    ProgramState &s = State();
    // Closing under a running transfer or polling loop would pull the link and the windows out from
    // under a loop that is still using them.
    if (s.TransferBusyCount.loadAcquire() > 0 || s.MonitorRunning || s.TrendRunning || s.StatusRunning) {
        showMessage(PromptKind::Information, kTransferRunning);
        CanClose = false;
        return;
    }
    if (ask(PromptKind::Confirmation, QStringLiteral("End Software?"), pbOk | pbCancel) != pbOk) {
        CanClose = false;
        return;
    }
    if (s.ProjectModified[0] &&
        ask(PromptKind::Confirmation, QStringLiteral("Save KLN2 active parameter settings?"), pbYes | pbNo) == pbYes) {
        // The user asked to keep the work: without a written file the program stays open.
        if (!m_services.SaveDriveFile1Click()) {
            CanClose = false;
            return;
        }
    }
    QCoreApplication::processEvents();
    DelayMs(100);
    QCoreApplication::processEvents();
}

void TMainForm::FormClose() {
    m_timer1->stop();
    m_timer2->stop();
    m_services.Save_Baud();
    REGIST->Open();
    REGIST->WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), State().SearchText);
    REGIST->Close();
    if (m_services.PortOpen())
        m_services.Close_Communications();
}

}  // namespace kln2
