// The main window's face: its commands, the command bar with the file menu, the four pages and
// the status bar, built once when the window is created, and the command captions that name the
// drive family. What the window does with them is in mainwindow.cpp.

#include "app/mainwindow.h"

#include "app/commandbar.h"
#include "app/commandgroup.h"
#include "app/commandicons.h"
#include "app/helppage.h"
#include "parameters/parametergridpage.h"
#include "parameters/parametertreemodel.h"
#include "app/pdfdocuments.h"
#include "widgets/programinfo.h"
#include "app/ribbontext.h"
#include "app/statuspanel.h"
#include "parameters/searchdialog.h"
#include "drive/visualpage.h"
#include "app/welcomepage.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"
#include "widgets/scrollpanel.h"
#include "report/linklabel.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

namespace kln2 {

// ---------------------------------------------------------------------------------------------
// Building the window

QAction *MainWindow::addCommand(const QString &name, const QString &caption, const QKeySequence &shortcut,
                               int icon, bool available) {
    // Each command is a QAction owned by the window, and its object name is the key for command(),
    // wireCommand() and mirrorCommand(). Since command() returns the first match, a second command
    // with a name already in use could not be found by name.
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    // An empty sequence, as passed with {}, leaves the action without a key. A set key uses the
    // window context, so it fires while focus is anywhere inside this window, not only in a widget
    // that shows the action.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // A negative icon means no picture; callers pass -1 for commands such as Print and
    // ReadStarterMemory. Any other value is taken as a QStyle standard pixmap number.
    if (icon >= 0)
        action->setIcon(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)));
    // Commands whose windows are not part of the program yet are shown, but cannot be used.
    action->setEnabled(available);
    // Captions holding %p1% are passed here with the placeholder still in them; applyRibbonTexts()
    // formats those commands' texts later from its own table.
    setRibbonButtonText(action, caption, true);
    // Shortcuts work whichever tab is shown.
    addAction(action);
    // Creation order is kept: command() searches this list front to back, and commands() hands out
    // a copy in the same order.
    m_commands.append(action);
    return action;
}

// The source must already exist under this name, because it is used without a check. The mirror
// takes the source's icon once, here, and keeps its own caption, so one command can appear under
// several wordings in menus and pages.
QAction *MainWindow::mirrorCommand(const QString &name, const QString &caption) {
    QAction *source = command(name);
    auto *mirror = new QAction(source->icon(), caption, this);
    mirror->setEnabled(source->isEnabled());
    // Triggering the mirror triggers the source, so the source's handlers run and the mirror needs
    // no handler of its own.
    connect(mirror, &QAction::triggered, source, &QAction::trigger);
    // QAction::changed fires for any property change of the source, but only enabled and visible
    // are copied, so a later icon or caption change on the source leaves the mirror as it was. The
    // mirror is the context object, so the connection ends when the mirror is deleted.
    connect(source, &QAction::changed, mirror, [mirror, source] {
        mirror->setEnabled(source->isEnabled());
        mirror->setVisible(source->isVisible());
    });
    return mirror;
}

// Linear search by object name, where the first match wins. An unknown name yields nullptr, so
// callers that use the result directly depend on the name having been added in buildCommands().
QAction *MainWindow::command(const QString &name) const {
    for (QAction *a : m_commands)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QList<QAction *> MainWindow::commands() const { return m_commands; }

// Enables the command whatever availability addCommand() gave it, so a command created disabled
// becomes usable once it has a handler. An unknown name returns nullptr and connects nothing.
QAction *MainWindow::wireCommand(const QString &name, std::function<void()> handler) {
    QAction *action = command(name);
    if (!action)
        return nullptr;
    action->setEnabled(true);
    // Each call adds one more connection: wiring the same name twice makes one trigger run both
    // handlers, in connection order.
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    return action;
}

// Creates every command that the later build steps look up by name, so it has to run before
// buildCommandBar(), buildPages() and buildStatusBar(). The last argument only sets the starting
// enabled state: several commands created disabled are connected here and do nothing until
// something enables them.
void MainWindow::buildCommands() {
    using SP = QStyle;
    // Project (backstage and HOME)
    QAction *newProject = addCommand(QStringLiteral("NewButton"), QStringLiteral("&New"), {}, SP::SP_FileIcon, true);
    // The lambdas read m_project when triggered, not now, so m_project only has to be set before
    // the first trigger.
    connect(newProject, &QAction::triggered, this, [this] { m_project->startNewProject(); });
    QAction *open = addCommand(QStringLiteral("OpenButton"), QStringLiteral("&Open"),
                               QKeySequence(QStringLiteral("Ctrl+O")), SP::SP_DialogOpenButton, true);
    connect(open, &QAction::triggered, this, [this] { m_project->openProjectFromDialog(); });
    QAction *backup = addCommand(QStringLiteral("LoadBackupfile1"), QStringLiteral("Open &Backup..."), {},
                                 SP::SP_DirOpenIcon, true);
    connect(backup, &QAction::triggered, this, [this] { m_project->openBackup(); });
    QAction *save = addCommand(QStringLiteral("SaveButton"), QStringLiteral("&Save"),
                               QKeySequence(QStringLiteral("Ctrl+S")), SP::SP_DialogSaveButton, true);
    connect(save, &QAction::triggered, this, [this] { m_project->saveCurrentProject(); });
    QAction *saveAs = addCommand(QStringLiteral("SaveAsButton"), QStringLiteral("Save As..."), {}, SP::SP_DriveFDIcon,
                                 true);
    connect(saveAs, &QAction::triggered, this, [this] { m_project->saveProjectUnderNewName(); });
    QAction *info = addCommand(QStringLiteral("ProjectInfoButton"), QStringLiteral("Project &Info"), {},
                               SP::SP_FileDialogInfoView, true);
    connect(info, &QAction::triggered, this, [this] { m_project->editProjectInformation(); });
    // Print gets neither an icon nor a handler and starts disabled, so it shows greyed out in the
    // file menu.
    addCommand(QStringLiteral("PrintButton"), QStringLiteral("&Print"), {}, -1, false);
    // Properties is connected but created disabled, so showProgramProperties() only runs once the
    // action is enabled elsewhere.
    QAction *properties = addCommand(QStringLiteral("Programsetup1"), QStringLiteral("Properties"), {},
                                     SP::SP_FileDialogDetailedView, false);
    connect(properties, &QAction::triggered, this, &MainWindow::showProgramProperties);

    // Link and drive
    QAction *oln = addCommand(QStringLiteral("OLN"), QStringLiteral("&OFFLINE"), {}, SP::SP_DialogNoButton, false);
    // Checkable, so each trigger flips its checked state; it starts disabled and gets no handler
    // in this file.
    oln->setCheckable(true);
    setRibbonButtonText(oln, QStringLiteral("Click here to go Online!"), true);
    addCommand(QStringLiteral("CommunicationSetup"), QStringLiteral("Communication Setup"), {}, SP::SP_ComputerIcon,
               false);
    // The %p1% in this caption and the following ones stays literal until applyRibbonTexts()
    // formats them.
    addCommand(QStringLiteral("SelectStarterVersion"), QStringLiteral("%p1% Version"), {}, SP::SP_DriveHDIcon, false);
    // F5 and F6 are bound now, but Qt does not fire the shortcut of a disabled action, so the keys
    // do nothing until these commands are enabled.
    addCommand(QStringLiteral("ReadFromStarter"), QStringLiteral("&Read from %p1%"), QKeySequence(Qt::Key_F5),
               SP::SP_ArrowDown, false);
    addCommand(QStringLiteral("WriteToStarter"), QStringLiteral("&Write to %p1%"), QKeySequence(Qt::Key_F6),
               SP::SP_ArrowUp, false);

    // Views
    QAction *welcome = addCommand(QStringLiteral("btnWelcome"), QStringLiteral("Welcome"), {}, SP::SP_DirHomeIcon, true);
    connect(welcome, &QAction::triggered, this, &MainWindow::openWelcomePage);
    QAction *parameters = addCommand(QStringLiteral("MemorySettings1"), QStringLiteral("Parameters"), {},
                                     SP::SP_FileDialogListView, true);
    connect(parameters, &QAction::triggered, this, &MainWindow::showProgramMemory);
    QAction *help = addCommand(QStringLiteral("btnHelpPanel"), QStringLiteral("Help"), {}, SP::SP_DialogHelpButton, true);
    connect(help, &QAction::triggered, this, &MainWindow::openHelpPage);
    QAction *visual = addCommand(QStringLiteral("VisualSetupBtn"), QStringLiteral("Visual Setup"),
                                 QKeySequence(QStringLiteral("Ctrl+U")), SP::SP_DesktopIcon, true);
    connect(visual, &QAction::triggered, this, &MainWindow::openVisualSetup);

    // Parameter editing and drive commands
    addCommand(QStringLiteral("btnPreview"), QStringLiteral("Parameter Report"), {}, SP::SP_FileDialogContentsView, false);
    // ModifiedParameters and RestoreDefault start enabled but get their handlers in buildPages(),
    // where they are connected to the parameter page.
    addCommand(QStringLiteral("ModifiedParameters"), QStringLiteral("Modified Parameters"), {},
               SP::SP_FileDialogDetailedView, true);
    QAction *quick = addCommand(QStringLiteral("Quick"), QStringLiteral("Basic Startup Wizard"),
                                QKeySequence(QStringLiteral("Alt+Q")), SP::SP_MediaPlay, false);
    // The wizard is connected but starts disabled, in the same way as Properties.
    connect(quick, &QAction::triggered, this, &MainWindow::runStartupWizard);
    addCommand(QStringLiteral("CompareWithStarter"), QStringLiteral("Compare to %p1%"), QKeySequence(QStringLiteral("Alt+C")),
               SP::SP_BrowserReload, false);
    addCommand(QStringLiteral("CompareFileWithStarter"), QStringLiteral("Compare file to %p1%"),
               QKeySequence(QStringLiteral("Ctrl+Alt+C")), SP::SP_FileLinkIcon, false);
    addCommand(QStringLiteral("FactoryResetStarter"), QStringLiteral("%p1% Factory reset"), {}, SP::SP_BrowserStop, false);
    addCommand(QStringLiteral("SetTimeDateButton"), QStringLiteral("%p1% set Time and Date"), {},
               SP::SP_MediaSeekForward, false);
    addCommand(QStringLiteral("RestoreDefault"), QStringLiteral("Restore"), {}, SP::SP_DialogResetButton, true);
    addCommand(QStringLiteral("btnEmail"), QStringLiteral("E-&mail"), {}, SP::SP_MessageBoxInformation, false);
    addCommand(QStringLiteral("btnExport"), QStringLiteral("&Export"), {}, SP::SP_DialogSaveButton, false);
    // Search starts disabled; buildPages() wires it, which enables it, and the status bar's search
    // button triggers it.
    addCommand(QStringLiteral("search"), QStringLiteral("Search"), QKeySequence(QStringLiteral("Alt+F")),
               SP::SP_FileDialogContentsView, false);
    addCommand(QStringLiteral("ReadStarterMemory"), QStringLiteral("Parameters (%p1% memory)"),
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
    addCommand(QStringLiteral("FactoryTest"), QStringLiteral("Factory Test/Report"), {},
               SP::SP_DialogApplyButton, false);

    // Help
    addCommand(QStringLiteral("Contents1"), QStringLiteral("Help Contents"), QKeySequence(Qt::Key_F1),
               SP::SP_DialogHelpButton, false);
    // wireCommand() enables Help Contents straight after it was created disabled, so F1 works from
    // the start.
    wireCommand(QStringLiteral("Contents1"), [this] { getHelp(QStringLiteral("contents")); });
    QAction *checkForUpdates =
        addCommand(QStringLiteral("CheckforUpdates"), QStringLiteral("Check for updates"), {}, SP::SP_BrowserReload, false);
    // The update check is connected but stays disabled here. The backstage menu and the help page
    // reach it through mirrors, which follow its enabled state.
    connect(checkForUpdates, &QAction::triggered, this, &MainWindow::showUpdateCheck);
    addCommand(QStringLiteral("dbbHelp_Docu1"), QStringLiteral("KLN2 Brochure"), {}, SP::SP_FileIcon, false);
    addCommand(QStringLiteral("dbbHelp_Docu2"), QStringLiteral("KLN2 User Manual"), {}, SP::SP_FileIcon, false);
    addCommand(QStringLiteral("dbbHelp_Docu3"), QStringLiteral("KLN2 Basic Installation and Startup Guide"), {},
               SP::SP_FileIcon, false);
    // Wires dbbHelp_Docu1 up to dbbHelp_Docu<kExternalDocuments>. For document = 2 the name is
    // dbbHelp_Docu2 and the handler calls openProductDocument(2), with the number captured by
    // value. A number with no command of that name is skipped through wireCommand()'s nullptr
    // return.
    for (int document = 1; document <= kExternalDocuments; ++document)
        wireCommand(QStringLiteral("dbbHelp_Docu%1").arg(document), [this, document] { openProductDocument(document); });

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
    connect(about, &QAction::triggered, this, &MainWindow::showAboutPage);

    QAction *exit = addCommand(QStringLiteral("ExitProgram"), QStringLiteral("Exit"), QKeySequence(QStringLiteral("Alt+X")),
                               SP::SP_DialogCloseButton, true);
    connect(exit, &QAction::triggered, this, &MainWindow::exitProgram);

    // A mirror copies its source's icon only once, so icon changes like these have to come before
    // mirrorCommand() is called for that command.
    command(QStringLiteral("CommunicationSetup"))->setIcon(commandIcon(CommandIconKind::Link));
    command(QStringLiteral("SelectStarterVersion"))->setIcon(commandIcon(CommandIconKind::Firmware));
    command(QStringLiteral("VisualSetupBtn"))->setIcon(commandIcon(CommandIconKind::Starter));
    command(QStringLiteral("MonitorPanel"))->setIcon(commandIcon(CommandIconKind::Gauge));
}

// Builds the ribbon in order: the FILE button with its drop-down menu and the quick access buttons
// in the top-left corner, then the tabs with their groups, then the hidden network toolbar. The
// menu entries and quick access buttons are the actions from buildCommands(), so they follow those
// actions' enabled state.
void MainWindow::buildCommandBar() {
    m_ribbon = new CommandBar(this);

    // The file menu in place of the backstage view.
    auto *fileButton = new QToolButton(m_ribbon);
    fileButton->setObjectName(QStringLiteral("FileMenuButton"));
    fileButton->setText(QStringLiteral("FILE"));
    // InstantPopup opens the menu on press, so the button itself triggers no action.
    fileButton->setPopupMode(QToolButton::InstantPopup);
    fileButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fileButton->setFocusPolicy(Qt::TabFocus);
    fileButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: #123866; color: white; font-weight: 600; padding: 4px 18px; border: none; }"
        "QToolButton:hover, QToolButton:pressed { background: #e87818; }"
        "QToolButton:focus { border-bottom: 2px solid #e87818; }"
        "QToolButton::menu-indicator { image: none; }"));
    // The menu is parented to the button, which owns it and deletes it.
    auto *fileMenu = new QMenu(fileButton);
    fileMenu->setObjectName(QStringLiteral("BackstageMenu"));
    fileMenu->addAction(command(QStringLiteral("NewButton")));
    fileMenu->addAction(command(QStringLiteral("OpenButton")));
    // Both submenus are kept in members; fillRecentMenus() runs each time the file menu is about
    // to show.
    m_recentProjectsMenu = fileMenu->addMenu(QStringLiteral("Recent Projects"));
    m_recentProjectsMenu->setObjectName(QStringLiteral("bvgcRecentDocuments"));
    m_recentFoldersMenu = fileMenu->addMenu(QStringLiteral("Recent Folders"));
    m_recentFoldersMenu->setObjectName(QStringLiteral("bvgcRecentPaths"));
    fileMenu->addAction(command(QStringLiteral("LoadBackupfile1")));
    fileMenu->addSeparator();
    // Disabled commands such as Print and Properties still appear here, greyed out.
    for (const char *name : {"SaveButton", "SaveAsButton", "ProjectInfoButton", "PrintButton", "Programsetup1"})
        fileMenu->addAction(command(QString::fromLatin1(name)));
    connect(fileMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenus);
    // The mouse left the button for the menu: once the menu is gone the button is no longer under
    // it, although no leave event told it so.
    connect(fileMenu, &QMenu::aboutToHide, fileButton, [fileButton] {
        // Deferred with a zero timer so that the check runs after the menu has closed and the
        // cursor position is current. If the cursor is over the button again, its hover look
        // stays.
        QTimer::singleShot(0, fileButton, [fileButton] {
            if (fileButton->rect().contains(fileButton->mapFromGlobal(QCursor::pos())))
                return;
            fileButton->setAttribute(Qt::WA_UnderMouse, false);
            fileButton->setDown(false);
            // Unpolish and polish make the style sheet re-evaluate its :hover and :pressed rules,
            // so the hover background goes now rather than at the next mouse move.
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
    // Two entries mirror btnHelpPanel under different captions. Each gets its own mirror action,
    // and both open the help page.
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
        // A mirror rather than the command itself, so the item can carry its own caption and
        // object name while the command keeps its ribbon caption.
        QAction *mirror = mirrorCommand(QString::fromLatin1(item.command), QString::fromLatin1(item.caption));
        mirror->setObjectName(QString::fromLatin1(item.name));
        backstageHelp->addAction(mirror);
    }
    backstageHelp->addSeparator();
    // A QWidgetAction lets the link label sit in the menu as an item, and setDefaultWidget hands
    // ownership of the label to that action.
    auto *webAddress = new QWidgetAction(backstageHelp);
    m_backstageLink = new LinkLabel(kMakerWebAddress);
    m_backstageLink->setObjectName(QStringLiteral("VPLink03"));
    m_backstageLink->setURL(kMakerWebAddress);
    // The same colour as the FILE button's hover background, given as RGB numbers instead of hex.
    m_backstageLink->setHoverColor(QColor(232, 120, 24));
    m_backstageLink->setContentsMargins(28, 4, 12, 4);
    webAddress->setDefaultWidget(m_backstageLink);
    backstageHelp->addAction(webAddress);
    // A link in a menu is no command of it: once the browser has the address the menu goes, as it
    // does after any of its commands.
    connect(m_backstageLink, &LinkLabel::urlOpened, fileMenu, [backstageHelp, fileMenu] {
        backstageHelp->hide();
        fileMenu->hide();
    });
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
        // setDefaultAction ties each button to its command, so icon, tooltip, enabled state and
        // trigger all come from the action; the button shows a 16-pixel icon without text.
        button->setDefaultAction(command(QString::fromLatin1(name)));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        button->setFocusPolicy(Qt::TabFocus);
        quickRow->addWidget(button);
    }
    cornerRow->addWidget(quickAccess);
    m_ribbon->setCornerWidget(corner, Qt::TopLeftCorner);

    // Both helpers look the command up by name, so an unknown name would hand nullptr to the
    // group.
    auto large = [this](CommandGroup *g, const char *name) { g->addLargeButton(command(QString::fromLatin1(name))); };
    auto small = [this](CommandGroup *g, const char *name) { g->addSmallButton(command(QString::fromLatin1(name))); };
    // Adds the same four view actions to a tab. The Active View groups on HOME, EDIT, STARTUP AND
    // DIAGNOSTICS and HELP therefore share one set of actions and switch the same pages.
    auto activeView = [&](int tab) {
        CommandGroup *g = m_ribbon->addGroup(tab, QStringLiteral("Active View"));
        small(g, "btnWelcome");
        small(g, "MemorySettings1");
        small(g, "btnHelpPanel");
        small(g, "VisualSetupBtn");
    };

    // The returned tab numbers are kept in members for use outside this method.
    m_homeTab = m_ribbon->addCommandTab(QStringLiteral("HOME"), QStringLiteral("HomeTab"));
    CommandGroup *project = m_ribbon->addGroup(m_homeTab, QStringLiteral("Project"));
    large(project, "NewButton");
    large(project, "OpenButton");
    small(project, "SaveButton");
    small(project, "SaveAsButton");
    small(project, "ProjectInfoButton");
    CommandGroup *online = m_ribbon->addGroup(m_homeTab, QStringLiteral("Online"));
    large(online, "OLN");
    large(online, "CommunicationSetup");
    large(online, "SelectStarterVersion");
    large(online, "ReadFromStarter");
    large(online, "WriteToStarter");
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
    // ReadFromStarter and WriteToStarter appear on both HOME and EDIT, and both pairs of buttons
    // use the same actions.
    large(parameters, "ReadFromStarter");
    large(parameters, "WriteToStarter");
    small(parameters, "CompareWithStarter");
    small(parameters, "CompareFileWithStarter");
    small(parameters, "FactoryResetStarter");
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

    // An empty Preferences tab, hidden from the start; TEST is also hidden and holds only the
    // factory test.
    m_preferencesTab = m_ribbon->addCommandTab(QStringLiteral("Preferences"), QStringLiteral("PreferencesTab"));
    m_ribbon->setTabVisible(m_preferencesTab, false);

    m_testTab = m_ribbon->addCommandTab(QStringLiteral("TEST"), QStringLiteral("TestMenuTab"));
    CommandGroup *test = m_ribbon->addGroup(m_testTab, QStringLiteral("Test"));
    large(test, "FactoryTest");
    m_ribbon->setTabVisible(m_testTab, false);

    m_helpTab = m_ribbon->addCommandTab(QStringLiteral("HELP"), QStringLiteral("HelpTab"));
    CommandGroup *helpMenu = m_ribbon->addGroup(m_helpTab, QStringLiteral("Help Menu"));
    large(helpMenu, "Contents1");
    large(helpMenu, "CheckforUpdates");
    activeView(m_helpTab);

    // The ribbon takes the place of the menu bar, above the toolbars and the central page.
    setMenuWidget(m_ribbon);

    // The "Network" toolbar, shown only on a multi-drop link.
    m_networkBar = new QToolBar(QStringLiteral("Network"), this);
    m_networkBar->setObjectName(QStringLiteral("NetworkBar"));
    m_networkBar->setMovable(false);
    m_network = new QComboBox(m_networkBar);
    m_network->setObjectName(QStringLiteral("Network"));
    // Editable only so that the text shows in a line edit; the read-only line edit stops typing,
    // and the box starts disabled.
    m_network->setEditable(true);
    m_network->lineEdit()->setReadOnly(true);
    m_network->setMinimumWidth(260);
    m_network->setEnabled(false);
    m_networkBar->addWidget(m_network);
    m_networkBar->addAction(command(QStringLiteral("GoNetwork")));
    m_networkBar->addAction(command(QStringLiteral("ScanNetwork")));
    addToolBar(Qt::TopToolBarArea, m_networkBar);
    // Added to the top area but hidden, so it takes no space until shown.
    m_networkBar->hide();
}

// Builds the four pages of the central stack and wires the commands that belong to them. It relies
// on buildCommands() having run and on m_program being ready, since the parameter page, visual
// page and search dialog are built from it.
void MainWindow::buildPages() {
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("MainPageControl"));

    m_welcome = new WelcomePage(m_pages);
    // The hot spots read as the welcome picture's own words rather than the command captions.
    m_welcome->setHotSpotAction(0, mirrorCommand(QStringLiteral("NewButton"), QStringLiteral("New Project")));
    m_welcome->setHotSpotAction(1, mirrorCommand(QStringLiteral("OpenButton"), QStringLiteral("Open Project")));
    // The overview is its own action, not a mirror, so it stays enabled whatever the state of
    // MemorySettings1; it calls the same showProgramMemory().
    auto *overview = new QAction(style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("Parameter Overview"), this);
    connect(overview, &QAction::triggered, this, &MainWindow::showProgramMemory);
    m_welcome->setHotSpotAction(2, overview);
    auto *helpDoc = new QAction(style()->standardIcon(QStyle::SP_DialogHelpButton), QStringLiteral("Help and Documentation"), this);
    connect(helpDoc, &QAction::triggered, this, &MainWindow::openHelpFromHotSpot);
    m_welcome->setHotSpotAction(3, helpDoc);

    m_parameters = new ParameterGridPage(m_program, m_pages);
    connect(m_parameters, &ParameterGridPage::parameterScreenRequested, this, &MainWindow::showParameterScreen);
    // A change of view inside the parameter page is handled as a page change, so whatever
    // onPageChanged() updates also follows views within that page.
    connect(m_parameters, &ParameterGridPage::viewChanged, this, [this] {
        if (m_pages)
            onPageChanged();
    });
    connect(command(QStringLiteral("ModifiedParameters")), &QAction::triggered, m_parameters,
            &ParameterGridPage::showModifiedParameters);
    connect(command(QStringLiteral("RestoreDefault")), &QAction::triggered, m_parameters,
            &ParameterGridPage::restoreFactoryDefaults);

    m_visualPage = new kln2::VisualPage(m_program.state(), m_pages);
    // The visual page hands over a 1-based group tag: tag 3 selects groups[2], the tree node of
    // the third group. A tag below 1 or above the number of groups does nothing.
    m_visualPage->setGroupOpener([this](int tag) {
        const std::vector<int> &groups = m_parameters->treeModel()->groupNodeIndex();
        if (tag < 1 || tag > int(groups.size()))
            return;
        m_parameters->selectTreeNode(groups[size_t(tag - 1)]);
        // The click handler is called as if the node had been clicked, and then the parameter page
        // is brought up.
        m_parameters->onGroupNodeClicked();
        showParameterScreen();
    });

    // One search dialog, parented to the window and reused for each search. The parameter page
    // calls the callback below and gets back whether the search was accepted.
    m_searchDialog = new SearchDialog(m_program, this);
    m_parameters->setSearchWindow([this] {
        showModal(*m_searchDialog);
        return m_searchDialog->searchAccepted();
    });
    // Wiring enables the search command, which was created disabled.
    wireCommand(QStringLiteral("search"), [this] { openSearch(); });

    m_helpPage = new HelpPage(m_pages);
    // Help Contents and the update check go in as mirrors with page captions, while the three
    // document commands go in as themselves.
    m_helpPage->addLink(mirrorCommand(QStringLiteral("Contents1"), QStringLiteral("Program Help")),
                        QStringLiteral("HelpProgramHelp"));
    m_helpPage->addLink(command(QStringLiteral("dbbHelp_Docu1")), QStringLiteral("HelpBrochure"));
    m_helpPage->addLink(mirrorCommand(QStringLiteral("CheckforUpdates"), QStringLiteral("Check for Update")),
                        QStringLiteral("HelpCheckForUpdate"));
    m_helpPage->addLink(command(QStringLiteral("dbbHelp_Docu2")), QStringLiteral("HelpUserManual"));
    m_helpPage->addLink(command(QStringLiteral("dbbHelp_Docu3")), QStringLiteral("HelpStartupGuide"));
    // The back link is a separate action with the Welcome caption, and it opens the welcome page
    // as btnWelcome does.
    auto *back = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Welcome"), this);
    connect(back, &QAction::triggered, this, &MainWindow::openWelcomePage);
    m_helpPage->addLink(back, QStringLiteral("HelpBackToWelcome"));

    // QStackedWidget appends when an index is past the end, so the pages are inserted in ascending
    // index order. Each page lands at its constant only while the constants count up from zero in
    // this order.
    m_pages->insertWidget(WelcomePageIndex, m_welcome);
    m_pages->insertWidget(ParametersPageIndex, m_parameters);
    // The terminals and the help page are the tallest: on a small screen they scroll rather than
    // holding the whole window taller than the screen (with the report panel open).
    m_pages->insertWidget(VisualPageIndex, scrollPanel(m_visualPage, m_pages));
    m_pages->insertWidget(HelpPageIndex, scrollPanel(m_helpPage, m_pages));
    // Connected after the pages are in: inserting the first page into the empty stack makes it
    // current and emits currentChanged, and onPageChanged() does not run for that.
    connect(m_pages, &QStackedWidget::currentChanged, this, &MainWindow::onPageChanged);
    setCentralWidget(m_pages);
}

// Fills the status bar with three clickable info panels and a hidden update panel on the left,
// then the search button and the hint label, then three LEDs at the right. The panels' clicks
// trigger commands by name, so those commands must exist first.
void MainWindow::buildStatusBar() {
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);

    m_linkPanel = new StatusPanel(QStringLiteral("StatusPanel1"), bar);
    m_linkPanel->setMinimumWidth(150);
    m_modelPanel = new StatusPanel(QStringLiteral("StatusPanel2"), bar);
    m_modelPanel->setMinimumWidth(200);
    m_firmwarePanel = new StatusPanel(QStringLiteral("StatusPanel3"), bar);
    m_firmwarePanel->setMinimumWidth(170);
    m_updatePanel = new StatusPanel(QStringLiteral("STATUSPANEL4"), bar);
    // The update panel is red and bold, and hidden until something shows it.
    m_updatePanel->setStyleSheet(QStringLiteral("color: rgb(255,0,0); font-weight: bold;"));
    m_updatePanel->hide();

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
    // An Ignored horizontal size policy lets a long hint be cut off rather than widen the window;
    // with stretch 1 below, the label takes the space left over.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Widgets added with addWidget are hidden while a temporary status message shows, but the
    // three LEDs are permanent widgets, so they stay visible at the right.
    bar->addWidget(m_linkPanel);
    bar->addWidget(m_modelPanel);
    bar->addWidget(m_firmwarePanel);
    bar->addWidget(m_updatePanel);
    bar->addWidget(search);
    bar->addWidget(m_hint, 1);
    bar->addPermanentWidget(m_heartbeat);
    bar->addPermanentWidget(m_alarm);
    bar->addPermanentWidget(m_trip);

    // The model and firmware panels both open the firmware version command.
    connect(m_linkPanel, &StatusPanel::clicked, command(QStringLiteral("OLN")), &QAction::trigger);
    connect(m_modelPanel, &StatusPanel::clicked, command(QStringLiteral("SelectStarterVersion")), &QAction::trigger);
    connect(m_firmwarePanel, &StatusPanel::clicked, command(QStringLiteral("SelectStarterVersion")), &QAction::trigger);
    connect(m_updatePanel, &StatusPanel::clicked, command(QStringLiteral("CheckforUpdates")), &QAction::trigger);
}

// Formats the drive-family captions and hints from the fixed table below, always starting from
// texts that still contain %p1%. Running it again therefore gives the same result rather than
// formatting texts that were already filled in.
void MainWindow::applyRibbonTexts() {
    // kDriveFamily is the one value formatted into the %p1% of each text.
    const QStringList values{kDriveFamily};
    struct Text {
        const char *button;
        const char *caption;
        const char *hint;
    };
    static const Text texts[] = {
        {"FactoryResetStarter", "%p1% Factory reset", nullptr},
        {"CompareWithStarter", "Compare to %p1%", nullptr},
        {"CompareFileWithStarter", "Compare file to %p1%", nullptr},
        {"ReadStarterMemory", "Parameters (%p1% memory)", nullptr},
        {"SelectStarterVersion", "%p1% Version", "Select %p1% Firmware Version"},
        {"CommunicationSetup", "Communication Setup", nullptr},
        {"ReadFromStarter", "&Read from %p1%", "Read all parameters from the %p1%"},
        {"WriteToStarter", "&Write to %p1%", "Write all parameters to the %p1%"},
        {"SetTimeDateButton", "%p1% set Time and Date", nullptr},
    };
    // Each entry's caption is formatted with the flag false, and the three entries with a hint get
    // a second call with the flag true. The captions repeat those given in buildCommands(), so
    // both places have to be changed together.
    for (const Text &t : texts) {
        QAction *button = command(QString::fromLatin1(t.button));
        formatRibbonButtonText(button, QString::fromLatin1(t.caption), values, false);
        if (t.hint)
            formatRibbonButtonText(button, QString::fromLatin1(t.hint), values, true);
    }
}

}  // namespace kln2
