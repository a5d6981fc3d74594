#pragma once

#include "comm/commhost.h"

#include "app/projectcommands.h"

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
class TRecentDocumentsController;
class TRecentGallery;
class StatusPanel;
class TGroupPrm2;
class TLink;
class THelp;
class TPSetup;
class TQuickSetup;
class TReg;
class TUpdateAvailableDialog;
class TSearchIt;
class TParameterReportCommands;
class TConnectedWindow;
class TLoading;
class TUserInformation;
class VisualPage;
class WelcomePage;

// The main window: command bar, the four main pages, the status bar with the link, model and
// firmware panels and the indicator lamps; the start-up sequence that runs once after the first
// show, the heartbeat that watches the link to the addressed starter, and the close sequence.
// Work that belongs to other windows (communication setup, selection, project files, wizard)
// goes through AppServices. It is the communication windows' host: they show the link state and
// refresh the status bar through it. Its face (the commands, the command bar, the pages and the
// status bar) is built in mainwindowlayout.cpp.
class TMainForm : public QMainWindow, public CommHost, public ProjectCommandsHost {
    Q_OBJECT
public:
    // Pages of MainPageControl.
    enum Page { WelcomePageIndex = 0, ParametersPageIndex = 1, VisualPageIndex = 2, HelpPageIndex = 3 };

    explicit TMainForm(AppServices &services, QWidget *parent = nullptr);
    ~TMainForm() override;

    // --- Components other code and tests look at
    CommandBar *RibbonMenu() const { return m_ribbon; }
    int TestMenuTab() const { return m_testTab; }
    int PreferencesTab() const { return m_preferencesTab; }
    int HomeTab() const { return m_homeTab; }
    QStackedWidget *MainPageControl() const { return m_pages; }
    WelcomePage *Welcome() const { return m_welcome; }
    ParameterGridPage *Parameters() const { return m_parameters; }
    // The "Visual" page with the starter's terminals.
    kln2::VisualPage *Visual() const { return m_visualPage; }
    TSearchIt *SearchIt() const { return m_searchIt; }
    // The parameter report commands and their panel.
    TParameterReportCommands *reportCommands() const { return m_reportCommands; }
    ProjectCommands &Project() { return *m_project; }
    TRecentDocumentsController *RecentDocumentsController() const { return FRecentDocumentsController.get(); }
    QToolBar *NetworkBar() const { return m_networkBar; }
    QComboBox *Network() const { return m_network; }
    StatusPanel *StatusPanel1() const { return m_status1; }
    StatusPanel *StatusPanel2() const { return m_status2; }
    StatusPanel *StatusPanel3() const { return m_status3; }
    StatusPanel *STATUSPANEL4() const { return m_status4; }
    LedIndicator *HEARTBEAT() const { return m_heartbeat; }
    LedIndicator *ilrAlrm() const { return m_alarm; }
    LedIndicator *ilrTrip() const { return m_trip; }
    QTimer *Timer1() const { return m_timer1; }
    QTimer *Timer2() const { return m_timer2; }
    QTimer *SplashTimer() const { return m_splashTimer; }
    // The backstage's About tab and the web address on its Help tab.
    kln2::AboutPage *About() const { return m_aboutPage; }
    TLink *VPLink03() const { return m_backstageLink; }

    // The editing windows the program body creates after the main window; each enables the
    // command (or grid action) that opens it.
    void setPropertiesWindow(TPSetup *window);
    void setGroupEditor(TGroupPrm2 *window);
    void setStartupWizard(TQuickSetup *window);
    // The update dialog: the start-up check when the window is first shown, "Check for updates".
    void setUpdateDialog(TUpdateAvailableDialog *window);
    // The loading window shown while the program starts; the main window frees it once it has
    // settled on the screen.
    void setLoadingWindow(std::unique_ptr<TLoading> window);
    TLoading *loadingWindow() const { return m_loading.get(); }
    // The connected question of the start-up and of going online; not owned.
    void setConnectedWindow(TConnectedWindow *window) { m_connectedWindow = window; }
    // The project information window; not owned.
    void setProjectInformationWindow(TUserInformation *window);
    // The start-up sequence has been armed once; it never runs a second time.
    bool startupTimerStarted() const { return m_startupTimerStarted; }

    // Commands by the name of their button or handler ("OLN", "dxBarLargeButton6", "ExitProgram", ...).
    QAction *command(const QString &name) const;
    QList<QAction *> commands() const;
    // Makes the command usable and has it run Handler: the one line that wires a window's command.
    QAction *wireCommand(const QString &name, std::function<void()> Handler);

    // CommHost

    void NetworkTreeChanged() override;
    // The program's one drive identification and what it found, for the checks before a single write.
    bool scandriveprocedure(int mode) override;
    // The program's one help lookup, for every window's Help button and key.
    void GetHelp(const QString &HelpStr) override;
    THelp *hlpHelp() const { return m_help; }
    int ScanFirmware() const override;
    int ScanFrameRating() const override;

public slots:
    void ExitProgramClick();
    void Timer1Timer();
    void Timer2Timer();
    void SplashTimerTimer();

    // Shows the connected question: 0 closed without an answer (or no window), 1 "&No", 2 "&Yes".
    int AskDriveConnected();
    void UpdateStatusBar() override;
    // The online button and the status bar follow the link.
    void ShowLinkState();
    // A ".KLN2O" file: played in the trend recorder.
    void OpenTrendFile(const QString &fileName) override;

    // Adds an existing file to the recent documents and folders.
    void AddRecentDocument(const QString &FileName);

    void ShowWelcomeScreen() override;
    void ShowParameterScreen();
    void ShowVisualSetupScreen();
    void ShowHelpScreen();
    void MainPageControlChange();

    void btnWelcomeClick();
    void MemorySettings1Click() override;
    void btnHelpPanelClick();
    void VisualSetupBtnClick();
    void HotSpot_HelpDocClick();
    // The backstage's "About" tab.
    void ShowAboutPage();
    // Opens one of the product documents of the Help page (1 brochure, 2 user manual, 3 start-up guide).
    void dbbHelp_DocuClick(int Document);
    void searchClick();
    void Programsetup1Click();
    void CheckforUpdatesClick();
    // The start-up wizard, after the firmware choice offline or the node choice on a network.
    void QuickClick();

    // Where the status bar shows the hint of the command under the mouse.
    QLabel *HintPanel() const { return m_hint; }

protected:
    // Command hints go to their own panel: the status bar's temporary message would hide the
    // link, model and firmware panels while the mouse is over a button.
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The project commands' view of the window.
    void SetCaption(const QString &caption) override;
    void ParameterValuesChanged() override;
    void ShowSelectionWindow() override;
    void SerialSetup1Click() override;
    void Writesettingstodrive1Click() override;

    void CreateRecentDocumentsController();
    void fillRecentMenus();

    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool &CanClose);
    void FormClose();

    void PollDrive(qint32 Address);
    void DimIndicatorLed(LedIndicator *Led);
    void OfferBackup();
    // Runs Work once the window is on the screen.
    void whenOnScreen(std::function<void()> Work);
    void ApplyRibbonTexts();

    void buildCommands();
    void buildCommandBar();
    void buildPages();
    void buildStatusBar();
    // A second face of a command with a caption of its own (the help page's links): it runs the
    // command and follows whether the command can be used.
    QAction *mirrorCommand(const QString &name, const QString &caption);
    QAction *addCommand(const QString &name, const QString &caption, const QKeySequence &shortcut, int icon,
                        bool available);

    AppServices &m_services;
    TReg *REGIST;
    THelp *m_help;
    kln2::AboutPage *m_aboutPage;
    TLink *m_backstageLink = nullptr;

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
    TSearchIt *m_searchIt = nullptr;
    TParameterReportCommands *m_reportCommands = nullptr;
    HelpPage *m_helpPage = nullptr;

    StatusPanel *m_status1 = nullptr;
    StatusPanel *m_status2 = nullptr;
    StatusPanel *m_status3 = nullptr;
    StatusPanel *m_status4 = nullptr;
    QLabel *m_hint = nullptr;
    LedIndicator *m_heartbeat = nullptr;
    LedIndicator *m_alarm = nullptr;
    LedIndicator *m_trip = nullptr;

    QTimer *m_timer1;
    QTimer *m_timer2;
    QTimer *m_splashTimer;

    QList<QAction *> m_commands;

    TRecentGallery *m_recentDocumentsGallery = nullptr;
    TRecentGallery *m_currentFolderGallery = nullptr;
    TRecentGallery *m_recentPathsGallery = nullptr;
    std::unique_ptr<TRecentDocumentsController> FRecentDocumentsController;
    std::unique_ptr<ProjectCommands> m_project;
    TPSetup *m_propertiesWindow = nullptr;
    TQuickSetup *m_wizard = nullptr;
    TUpdateAvailableDialog *m_updateDialog = nullptr;
    std::unique_ptr<TLoading> m_loading;
    TConnectedWindow *m_connectedWindow = nullptr;
    QMenu *m_recentProjectsMenu = nullptr;
    QMenu *m_recentFoldersMenu = nullptr;

    bool m_firstShowDone = false;
    bool m_startupTimerStarted = false;
    bool m_closing = false;
    bool m_heartbeatPolling = false;
    bool m_closeAfterPoll = false;
};

}  // namespace kln2
