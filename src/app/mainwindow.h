#pragma once

#include "comm/commhost.h"
#include "comm/program.h"

#include "app/programservices.h"
#include "parameters/parameterreporthost.h"
#include "project/projectcommands.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolBar;

namespace kln2 {

class AboutPage;
class AppServices;
class CommandBar;
class HelpPage;
class LedIndicator;
class ParameterGridPage;
class RecentDocuments;
class RecentGallery;
class StatusPanel;
class ParameterEditor;
class LinkLabel;
class HelpViewer;
class ProgramPropertiesDialog;
class StartupWizard;
class SettingsSection;
class UpdateDialog;
class SearchDialog;
class ParameterReportCommands;
class StarterConnectedDialog;
class LoadingWindow;
class ProjectInformationDialog;
class VisualPage;
class WelcomePage;

// The main window: command bar, the four main pages, the status bar with the link, model and
// firmware panels and the indicator lamps; the start-up sequence that runs once after the first
// show, the heartbeat that watches the link to the addressed starter, and the close sequence.
// Work that belongs to other windows (communication setup, selection, project files, wizard)
// goes through AppServices. It is the communication windows' host: they show the link state and
// refresh the status bar through it; the program's services, the drive commands, the monitor,
// trend and diagnostics launchers and the report commands are handed it as their host. Its face
// (the commands, the command bar, the pages and the status bar) is built in mainwindowlayout.cpp.
class MainWindow : public QMainWindow,
                   public CommHost,
                   public ProjectCommandsHost,
                   public ProgramServicesHost,
                   public ParameterReportHost {
    Q_OBJECT
public:
    // Pages of mainPageControl.
    enum Page { WelcomePageIndex = 0, ParametersPageIndex = 1, VisualPageIndex = 2, HelpPageIndex = 3 };

    MainWindow(Program &program, AppServices &services, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What is program-wide, for the windows and commands the main window opens.
    Program &program() const override { return m_program; }
    QMainWindow &hostWindow() override { return *this; }

    // --- Components other code and tests look at
    CommandBar *ribbonMenu() const { return m_ribbon; }
    int testMenuTab() const { return m_testTab; }
    int preferencesTab() const { return m_preferencesTab; }
    int homeTab() const { return m_homeTab; }
    QStackedWidget *mainPageControl() const { return m_pages; }
    WelcomePage *welcome() const { return m_welcome; }
    ParameterGridPage *parameters() const override { return m_parameters; }
    // The "Visual" page with the starter's terminals.
    kln2::VisualPage *visual() const { return m_visualPage; }
    SearchDialog *searchDialog() const { return m_searchDialog; }
    // The parameter report commands and their panel.
    ParameterReportCommands *reportCommands() const { return m_reportCommands; }
    ProjectCommands &project() override { return *m_project; }
    RecentDocuments *recentDocumentsController() const { return m_fRecentDocumentsController.get(); }
    QToolBar *networkBar() const override { return m_networkBar; }
    QComboBox *network() const override { return m_network; }
    StatusPanel *linkPanel() const { return m_linkPanel; }
    StatusPanel *modelPanel() const { return m_modelPanel; }
    StatusPanel *firmwarePanel() const { return m_firmwarePanel; }
    StatusPanel *updatePanel() const { return m_updatePanel; }
    LedIndicator *heartbeatLed() const { return m_heartbeat; }
    LedIndicator *alarmLed() const { return m_alarm; }
    LedIndicator *tripLed() const { return m_trip; }
    QTimer *startupTimer() const { return m_startupTimer; }
    QTimer *heartbeatTimer() const { return m_heartbeatTimer; }
    QTimer *splashTimer() const { return m_splashTimer; }
    // The backstage's About tab and the web address on its Help tab.
    kln2::AboutPage *about() const { return m_aboutPage; }
    LinkLabel *webAddressLink() const { return m_backstageLink; }

    // The editing windows the program body creates after the main window; each enables the
    // command (or grid action) that opens it.
    void setPropertiesWindow(ProgramPropertiesDialog *window);
    void setGroupEditor(ParameterEditor *window);
    void setStartupWizard(StartupWizard *window);
    // The update dialog: the start-up check when the window is first shown, "Check for updates".
    void setUpdateDialog(UpdateDialog *window);
    // The loading window shown while the program starts; the main window frees it once it has
    // settled on the screen.
    void setLoadingWindow(std::unique_ptr<LoadingWindow> window);
    LoadingWindow *loadingWindow() const { return m_loading.get(); }
    // The connected question of the start-up and of going online; not owned.
    void setConnectedWindow(StarterConnectedDialog *window) { m_connectedWindow = window; }
    // The project information window; not owned.
    void setProjectInformationWindow(ProjectInformationDialog *window);
    // The start-up sequence has been armed once; it never runs a second time.
    bool startupTimerStarted() const { return m_startupTimerStarted; }

    // Commands by the name of their button or handler ("OLN", "ReadFromStarter", "ExitProgram", ...).
    QAction *command(const QString &name) const override;
    QList<QAction *> commands() const;
    // Makes the command usable and has it run Handler: the one line that wires a window's command.
    QAction *wireCommand(const QString &name, std::function<void()> handler);

    // CommHost

    void networkTreeChanged() override;
    // The program's one drive identification and what it found, for the checks before a single write.
    bool scandriveprocedure(int mode) override;
    // The program's one help lookup, for every window's Help button and key.
    void getHelp(const QString &helpStr) override;
    HelpViewer *helpViewer() const { return m_help; }
    int scanFirmware() const override;
    int scanFrameRating() const override;

public slots:
    void exitProgram();
    void onStartupTimer();
    void pollHeartbeat();
    void hideSplash();

    // Shows the connected question: 0 closed without an answer (or no window), 1 "&No", 2 "&Yes".
    int askDriveConnected() override;
    void updateStatusBar() override;
    // The online button and the status bar follow the link.
    void showLinkState();
    // A ".KLN2O" file: played in the trend recorder.
    void openTrendFile(const QString &fileName) override;

    // Adds an existing file to the recent documents and folders.
    void addRecentDocument(const QString &fileName);

    void showWelcomeScreen() override;
    void showParameterScreen() override;
    void showVisualSetupScreen();
    void showHelpScreen();
    void onPageChanged();

    void openWelcomePage();
    void showProgramMemory() override;
    void openHelpPage();
    void openVisualSetup();
    void openHelpFromHotSpot();
    // The backstage's "About" tab.
    void showAboutPage();
    // Opens one of the product documents of the Help page (1 brochure, 2 user manual, 3 start-up guide).
    void openProductDocument(int document);
    void openSearch();
    void showProgramProperties();
    void showUpdateCheck();
    // The start-up wizard, after the firmware choice offline or the node choice on a network.
    void runStartupWizard() override;

    // Where the status bar shows the hint of the command under the mouse.
    QLabel *hintPanel() const { return m_hint; }

protected:
    // Command hints go to their own panel: the status bar's temporary message would hide the
    // link, model and firmware panels while the mouse is over a button.
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The project commands' view of the window.
    void setCaption(const QString &caption) override;
    void parameterValuesChanged() override;
    void showSelectionWindow() override;
    void showCommunicationSetup() override;
    void writeToStarter() override;

    void createRecentDocumentsController();
    void fillRecentMenus();

    void setUpWindow();
    void prepareToShow();
    void queryClose(bool &canClose);
    void cleanUpOnClose();

    void pollDrive(qint32 address);
    void dimIndicatorLed(LedIndicator *led);
    void offerBackup();
    // Runs Work once the window is on the screen.
    void whenOnScreen(std::function<void()> work);
    void applyRibbonTexts();

    void buildCommands();
    void buildCommandBar();
    void buildPages();
    void buildStatusBar();
    // A second face of a command with a caption of its own (the help page's links): it runs the
    // command and follows whether the command can be used.
    QAction *mirrorCommand(const QString &name, const QString &caption);
    QAction *addCommand(const QString &name, const QString &caption, const QKeySequence &shortcut, int icon,
                        bool available);

    Program &m_program;
    AppServices &m_services;
    SettingsSection *m_settings;
    HelpViewer *m_help;
    kln2::AboutPage *m_aboutPage;
    LinkLabel *m_backstageLink = nullptr;

    CommandBar *m_ribbon = nullptr;
    int m_homeTab = -1;
    int m_editTab = -1;
    int m_startupTab = -1;
    int m_preferencesTab = -1;
    int m_testTab = -1;
    int m_helpTab = -1;

    QToolBar *m_networkBar = nullptr;
    QComboBox *m_network = nullptr;

    QStackedWidget *m_pages = nullptr;
    WelcomePage *m_welcome = nullptr;
    ParameterGridPage *m_parameters = nullptr;
    kln2::VisualPage *m_visualPage = nullptr;
    SearchDialog *m_searchDialog = nullptr;
    ParameterReportCommands *m_reportCommands = nullptr;
    HelpPage *m_helpPage = nullptr;

    StatusPanel *m_linkPanel = nullptr;
    StatusPanel *m_modelPanel = nullptr;
    StatusPanel *m_firmwarePanel = nullptr;
    StatusPanel *m_updatePanel = nullptr;
    QLabel *m_hint = nullptr;
    LedIndicator *m_heartbeat = nullptr;
    LedIndicator *m_alarm = nullptr;
    LedIndicator *m_trip = nullptr;

    QTimer *m_startupTimer;
    QTimer *m_heartbeatTimer;
    QTimer *m_splashTimer;

    QList<QAction *> m_commands;

    RecentGallery *m_recentDocumentsGallery = nullptr;
    RecentGallery *m_currentFolderGallery = nullptr;
    RecentGallery *m_recentPathsGallery = nullptr;
    std::unique_ptr<RecentDocuments> m_fRecentDocumentsController;
    std::unique_ptr<ProjectCommands> m_project;
    ProgramPropertiesDialog *m_propertiesWindow = nullptr;
    StartupWizard *m_wizard = nullptr;
    UpdateDialog *m_updateDialog = nullptr;
    std::unique_ptr<LoadingWindow> m_loading;
    StarterConnectedDialog *m_connectedWindow = nullptr;
    QMenu *m_recentProjectsMenu = nullptr;
    QMenu *m_recentFoldersMenu = nullptr;

    bool m_firstShowDone = false;
    bool m_startupTimerStarted = false;
    bool m_closing = false;
    bool m_heartbeatPolling = false;
    bool m_closeAfterPoll = false;
    // The close is the update's "Restart Now": the update window stays up to install and report,
    // and ends the program itself.
    bool m_closingForUpdate = false;
};

}  // namespace kln2
