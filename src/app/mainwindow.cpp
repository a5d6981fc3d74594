#include "app/mainwindow.h"

#include "app/aboutpage.h"
#include "app/appservices.h"
#include "drive/backuppromptdialog.h"
#include "app/commandbar.h"
#include "drive/diagnosticscommand.h"
#include "widgets/lastresorthandler.h"
#include "app/loadingwindow.h"
#include "drive/monitorcommand.h"
#include "parameters/parametereditor.h"
#include "parameters/parametergridpage.h"
#include "parameters/parametertreemodel.h"
#include "app/pdfdocuments.h"
#include "widgets/programinfo.h"
#include "app/programpropertiesdialog.h"
#include "project/projectinformationdialog.h"
#include "project/recentdocuments.h"
#include "project/recoveryproject.h"
#include "parameters/reportcommands.h"
#include "app/ribbontext.h"
#include "drive/starterconnecteddialog.h"
#include "parameters/startupwizard.h"
#include "app/statuspanel.h"
#include "drive/transferbusyhold.h"
#include "drive/trendcommand.h"
#include "app/updatedialog.h"
#include "app/userinputhold.h"
#include "drive/visualpage.h"
#include "app/welcomepage.h"
#include "comm/busowner.h"
#include "comm/networktree.h"
#include "commwindows/busycursor.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programevents.h"
#include "drivemodel/programstate.h"
#include "drivemodel/tablebuilder.h"
#include "foundation/delay.h"
#include "foundation/settingsstore.h"
#include "platform/promptservice.h"
#include "report/helpviewer.h"
#include "report/linklabel.h"
#include "widgets/ledindicator.h"
#include "widgets/modalrunner.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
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

MainWindow::MainWindow(Program &program, AppServices &services, QWidget *parent)
    : QMainWindow(parent),
      m_program(program),
      m_services(services),
      m_settings(new SettingsSection(this)),
      m_help(new HelpViewer(this)),
      m_aboutPage(new AboutPage(this)),
      m_startupTimer(new QTimer(this)),
      m_heartbeatTimer(new QTimer(this)),
      m_splashTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("MainForm"));

    // The start-up sequence waits until the window has settled, runs once, and stops its own timer.
    m_startupTimer->setObjectName(QStringLiteral("Timer1"));
    m_startupTimer->setInterval(500);
    connect(m_startupTimer, &QTimer::timeout, this, &MainWindow::onStartupTimer);

    m_heartbeatTimer->setObjectName(QStringLiteral("Timer2"));
    m_heartbeatTimer->setInterval(2500);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &MainWindow::pollHeartbeat);

    m_splashTimer->setObjectName(QStringLiteral("SplashTimer"));
    m_splashTimer->setInterval(750);
    connect(m_splashTimer, &QTimer::timeout, this, &MainWindow::hideSplash);

    buildCommands();
    buildCommandBar();
    buildPages();
    buildStatusBar();
    installDiagnosticsCommand(*this);
    installMonitorCommand(*this);
    installTrendCommand(*this);
    m_reportCommands = installReportCommands(*this);
    setUpWindow();
    m_heartbeatTimer->start();
}

MainWindow::~MainWindow() {
    LastResortHandler::setRecoveryAction(nullptr);
    // Written only when the lists changed: a list the user keeps read-only, or one that could
    // not be read in full, is left as it is when this run added nothing.
    if (m_fRecentDocumentsController->changedSinceStored()) {
        const QString recent = RecentDocuments::recentDocumentsFileName();
        QString keptAs;
        const FileWriteResult saved = m_fRecentDocumentsController->saveToIniFile(recent, &keptAs);
        if (!keptAs.isEmpty())
            showWarning(RecentDocuments::keptAsideText(recent, keptAs));
        if (!saved)
            showWarning(RecentDocuments::notSavedText(recent, saved.error));
    }
    if (&commHost() == this)
        setCommHost(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Creation, first show

void MainWindow::setUpWindow() {
    LastResortHandler::install(QStringLiteral(" Program Aborted!"));
    // Whatever ends the program, unsaved work is written to a recovery file first.
    LastResortHandler::setRecoveryAction([this] {
        const QString recovery = writeRecoveryProject(m_program.state());
        if (recovery.isEmpty() || !m_project)
            return;
        // The program ends without its usual close: the list is written now.
        addRecentDocument(recovery);
        (void)m_fRecentDocumentsController->saveToIniFile(RecentDocuments::recentDocumentsFileName());
    });

    m_settings->setPath(kRegSetupPath);
    m_help->setChmFile(QStringLiteral("KLN2_32.hlp"));
    setCommHost(this);

    // A table rebuild sets the caption of the window and refills the parameter pages.
    connect(&m_program.events(), &ProgramEvents::captionChanged, this, &MainWindow::setCaption);
    connect(&m_program.events(), &ProgramEvents::tablesRebuilt, m_parameters, &ParameterGridPage::tablesRebuilt);
    // The status bar names the selected model and firmware, whoever selected them.
    connect(&m_program.events(), &ProgramEvents::selectionChanged, this, &MainWindow::updateStatusBar);
    connect(&m_program.events(), &ProgramEvents::linkStateChanged, this, &MainWindow::showLinkState);

    createRecentDocumentsController();
    m_fRecentDocumentsController->loadFromIniFile(RecentDocuments::recentDocumentsFileName());
    m_aboutPage->setLinks();
    m_project = std::make_unique<ProjectCommands>(m_program, *this, m_fRecentDocumentsController.get(), nullptr);

    setRibbonButtonVisible(command(QStringLiteral("dbbStat_AutoTune")), false);
    setRibbonButtonVisible(command(QStringLiteral("dlbStat_Keyp")), false);
    applyRibbonTexts();
}

void MainWindow::createRecentDocumentsController() {
    m_recentDocumentsGallery = new RecentGallery(this);
    m_currentFolderGallery = new RecentGallery(this);
    m_recentPathsGallery = new RecentGallery(this);
    m_fRecentDocumentsController = std::make_unique<RecentDocuments>(
        m_recentDocumentsGallery, m_currentFolderGallery, m_recentPathsGallery);
}

void MainWindow::addRecentDocument(const QString &fileName) { m_project->addRecentDocument(fileName); }

// The recent documents and folders of the file menu, as they stand when it opens.
void MainWindow::fillRecentMenus() {
    auto fill = [this](QMenu *menu, QStandardItemModel *items, QStyle::StandardPixmap picture, auto open) {
        menu->clear();
        for (int i = 0; i < items->rowCount(); ++i) {
            const QStandardItem *item = items->item(i);
            const QString path = item->data(RecentGallery::HintRole).toString();
            QAction *entry = menu->addAction(style()->standardIcon(picture),
                                             item->data(RecentGallery::DescriptionRole).toString());
            entry->setToolTip(path);
            connect(entry, &QAction::triggered, this, [open, path] { open(path); });
        }
        menu->setEnabled(items->rowCount() > 0);
    };
    fill(m_recentProjectsMenu, m_fRecentDocumentsController->documents(), QStyle::SP_FileIcon,
         [this](const QString &path) { m_project->openFile(path); });
    fill(m_recentFoldersMenu, m_fRecentDocumentsController->folders(), QStyle::SP_DirIcon, [this](const QString &path) {
        const QString previous = m_project->dialogFolder();
        m_project->setDialogFolder(path);
        m_project->openProject();
        m_project->setDialogFolder(previous);
    });
}

void MainWindow::setCaption(const QString &caption) { setWindowTitle(caption); }

void MainWindow::parameterValuesChanged() {
    m_parameters->updateParameterTable(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
}

void MainWindow::showSelectionWindow() { m_services.showSelectionWindow(); }

void MainWindow::showCommunicationSetup() { m_services.showCommunicationSetup(); }

// The write to the starter is the drive commands' (nothing while they are not there).
void MainWindow::writeToStarter() { command(QStringLiteral("WriteToStarter"))->trigger(); }

bool MainWindow::event(QEvent *event) {
    if (event->type() == QEvent::StatusTip) {
        m_hint->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Qt shows a window again after it was minimised or hidden; the start belongs to the first show.
    if (m_firstShowDone || event->spontaneous())
        return;
    m_firstShowDone = true;
    prepareToShow();
}

void MainWindow::prepareToShow() {
    ProgramState &s = m_program.state();

    m_ribbon->setCurrentIndex(m_homeTab);
    updateStatusBar();

    setWindowTitle(kProgramTitle);
    m_welcome->setWebAddress(kMakerWebAddress);

    m_network->setEditText(QStringLiteral("KLN2 Network"));

    // The communication settings are loaded, but the port stays closed: the program starts offline.
    m_services.loadBaud();

    showWelcomeScreen();
    onPageChanged();

    m_updatePanel->setText(QStringLiteral("Update Available"));
    m_updatePanel->hide();
    if (m_updateDialog) {
        m_updateDialog->initializeAU(kRegSetupPath, kProgramTitle, kUpdateUserName, kUpdatePassword,
                                     UpdateDialog::infoFileUrl(), kUpdateStartKey);
        if (m_loading) {
            m_loading->updateCheckLabel()->setVisible(m_updateDialog->auuCheckForUpdateFlag());
            m_loading->repaint();
        }
        // The result comes from behind the window: a silent server holds nothing back.
        m_updateDialog->checkForUpdateAuto(true);
    }

    m_splashTimer->start();

    m_networkBar->setVisible(m_services.isMultiDrop());

    m_settings->open();
    s.searchText = m_settings->readString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString());
    {
        const SettingsBatch batch;
        m_settings->writeString(QStringLiteral("PROGRAM"), QStringLiteral("INSTALLPATH"), s.programFolder);
        m_settings->writeString(QStringLiteral("PROGRAM"), QStringLiteral("VERSION"), kProgramVersion);
    }
    s.standardSoftwareOption = m_settings->readBoolean(QStringLiteral("PRG"), QStringLiteral("L1A"), false);
    m_ribbon->setTabVisible(m_testTab, s.testTabOption);

    SelectionOptions firmware;
    firmware.flashNumber = s.standardSoftwareOption ? quint16(0) : kNewestFlashNumber;
    selectFirmwareAndModel(s.standardSoftwareOption ? 0 : kNewestFlashIndex, kKeepModel, firmware);
    refreshMotorFlaLimits();
    updateStatusBar();
    m_settings->close();

    s.commandLineFileValid = !s.commandLineFile.isEmpty() && QFileInfo(s.commandLineFile).isFile();
    if (s.commandLineFileValid) {
        // The file may bring its project information window along: the main window comes first.
        whenOnScreen([this] {
            m_services.openProjectFile(m_program.state().commandLineFile);
            updateStatusBar();
        });
    } else if (s.showWelcomeScreen) {
        m_startupTimerStarted = true;
    } else if (!m_startupTimerStarted) {
        m_startupTimerStarted = true;
        m_startupTimer->start();
    }
}

void MainWindow::whenOnScreen(std::function<void()> work) {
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

void MainWindow::hideSplash() {
    m_splashTimer->stop();
    if (m_loading) {
        m_loading->hide();
        m_loading.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up questions

int MainWindow::askDriveConnected() {
    // Without its window the question has no answer, as if it had been closed.
    if (!m_connectedWindow)
        return 0;
    m_connectedWindow->setTexts(kConnectedQuestion, QStringLiteral("-"));
    showModal(*m_connectedWindow);
    return m_connectedWindow->answer();
}

void MainWindow::offerBackup() {
    BackupPromptDialog prompt(this);
    showModal(prompt);
    if (prompt.backupAccepted())
        m_services.backupDriveSettings();
}

void MainWindow::onStartupTimer() {
    if (!m_startupTimer->isActive())
        return;
    m_startupTimer->stop();

    ProgramState &s = m_program.state();

    if (s.askStartupQuestions) {
        if (askDriveConnected() == 2) {
            m_services.showCommunicationSetup();
            // With the automatic scan on, the setup window has already identified the starter or
            // scanned the network.
            if (!s.autoScanAfterOnline) {
                if (m_services.isMultiDrop()) {
                    if (!s.networkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
                        m_services.scanNetwork();
                } else {
                    bool identified = false;
                    if (askDriveConnected() != 1) {
                        const BusyCursor busy(this);
                        identified = m_services.scandriveprocedure(1);
                    }
                    if (identified) {
                        m_services.transferScanDataToTable();
                        if (s.offerBackupAfterOnline)
                            offerBackup();
                    } else {
                        const bool accepted = m_services.showSelectionWindow();
                        updateStatusBar();
                        if (!accepted)
                            return;
                    }
                }
            }
        }
    }

    updateStatusBar();
    if ((!m_services.isMultiDrop() || s.networkScanned) && s.askStartupQuestions &&
        ask(PromptKind::Confirmation, QStringLiteral("Open the KLN2 Quick setup?"), pbYes | pbNo) == pbYes)
        m_services.runStartupWizard();
    updateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Heartbeat

void MainWindow::pollHeartbeat() {
    ProgramState &s = m_program.state();
    const bool offline = !s.commOnline;
    if (m_services.isMultiDrop() || s.monitorRunning || s.trendRunning || s.statusRunning ||
        s.transferBusyCount.loadAcquire() > 0 || offline) {
        if (offline) {
            m_heartbeat->setLit(false);
            updateStatusBar();
        }
        return;
    }

    BusOwner &bus = m_program.bus();
    if (!bus.beginHeartbeat())
        return;
    {
        // Whatever the user clicks while the poll waits cancels it and runs after it, never
        // inside it: a command must find the link free, and a window it opens must be able to
        // close.
        const UserInputHold input([&bus] { bus.cancelHeartbeat(); });
        const TransferBusyHold hold(s);
        const QScopedValueRollback<bool> polling(m_heartbeatPolling, true);
        const auto ended = qScopeGuard([&bus] { bus.endHeartbeat(); });
        m_heartbeat->setVisible(true);
        m_heartbeat->toggle();
        pollDrive(s.deviceAddress);
    }

    // A close asked for while the poll was waiting is carried out now that the link is quiet.
    if (m_closeAfterPoll) {
        m_closeAfterPoll = false;
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void MainWindow::pollDrive(qint32 address) {
    // A read that fails on a link that is still open (a starter switched off, a loose RS-485
    // pair) changes nothing; only a port or connection that has gone away takes us offline. A
    // poll cancelled for a command says nothing about the link.
    const bool *cancel = m_program.bus().heartbeatCancelFlag();
    if (!m_services.readFirmwareRegisterAt(address, cancel) && !*cancel && m_program.state().commOnline
        && !m_services.isConnected())
        m_services.toggleOnline();
}

// ---------------------------------------------------------------------------------------------
// Status bar

void MainWindow::dimIndicatorLed(LedIndicator *led) {
    if (!led)
        return;
    led->hide();
    if (led != m_alarm && led != m_trip)
        led->setLit(false);
}

void MainWindow::openTrendFile(const QString &fileName) { openTrendFileInRecorder(*this, fileName); }

void MainWindow::updateStatusBar() {
    const ProgramState &s = m_program.state();
    QString link = s.commOnline ? QStringLiteral("ONLINE, ") : QStringLiteral("OFFLINE, ");
    if (!s.commOnline) {
        dimIndicatorLed(m_heartbeat);
        dimIndicatorLed(m_alarm);
        dimIndicatorLed(m_trip);
    }
    if (m_services.isMultiDrop()) {
        link += QStringLiteral("NETWORK");
        dimIndicatorLed(m_heartbeat);
        dimIndicatorLed(m_alarm);
        dimIndicatorLed(m_trip);
    } else {
        link += QStringLiteral("SINGLE");
    }
    m_linkPanel->setText(QStringLiteral(" ") + link);

    const QString model = modelNameOf(s.selectedFrameRating);
    m_modelPanel->setText(QStringLiteral(" ") + model);
    m_modelPanel->setToolTip(model + QStringLiteral(" (Click to change)"));

    QString firmware;
    if (s.selectedFlashIndex >= 0 && s.selectedFlashIndex < static_cast<qint32>(s.flashTable.size()))
        firmware = s.flashTable[static_cast<size_t>(s.selectedFlashIndex)].flashVersionDisplay;
    m_firmwarePanel->setText(QStringLiteral(" Firmware: ") + firmware);
}

void MainWindow::showLinkState() {
    const bool online = m_program.state().commOnline;
    QAction *oln = command(QStringLiteral("OLN"));
    setRibbonButtonText(oln, online ? QStringLiteral("&ONLINE") : QStringLiteral("&OFFLINE"), false);
    setRibbonButtonText(oln, online ? QStringLiteral("Click here to go Offline!") : QStringLiteral("Click here to go Online!"),
                        true);
    oln->setIcon(style()->standardIcon(online ? QStyle::SP_DialogYesButton : QStyle::SP_DialogNoButton));
    updateStatusBar();
}

bool MainWindow::scandriveprocedure(int mode) { return m_services.scandriveprocedure(mode); }

void MainWindow::getHelp(const QString &helpStr) { m_help->helpTopic(helpStr); }

int MainWindow::scanFirmware() const { return m_services.driveIdentification().firmware; }

int MainWindow::scanFrameRating() const { return m_services.driveIdentification().frameRating; }

void MainWindow::networkTreeChanged() {
    NetworkTreeModel &tree = networkTree();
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

void MainWindow::showWelcomeScreen() {
    m_pages->setCurrentIndex(WelcomePageIndex);
    if (m_reportCommands)
        m_reportCommands->showOverviewPage();
}

void MainWindow::showParameterScreen() {
    m_pages->setCurrentIndex(ParametersPageIndex);
    if (m_reportCommands)
        m_reportCommands->showOverviewPage();
    m_parameters->parameterGroupTree()->setFocus();
}

void MainWindow::showVisualSetupScreen() { m_pages->setCurrentIndex(VisualPageIndex); }

void MainWindow::showHelpScreen() { m_pages->setCurrentIndex(HelpPageIndex); }

void MainWindow::onPageChanged() {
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

void MainWindow::openWelcomePage() { showWelcomeScreen(); }

void MainWindow::showProgramMemory() { m_parameters->showProgramMemory(); }

void MainWindow::openHelpPage() { showHelpScreen(); }

void MainWindow::openVisualSetup() {
    // The group buttons follow the tree, which follows the firmware selection.
    QStringList groups;
    const ParameterTreeModel *tree = m_parameters->treeModel();
    for (int node : tree->groupNodeIndex())
        groups << tree->node(node).data(Qt::DisplayRole).toString();
    m_visualPage->setGroupCaptions(groups);
    m_visualPage->setTerminalHints();
    showVisualSetupScreen();
}

void MainWindow::openSearch() { m_parameters->openSearch(); }

void MainWindow::openProductDocument(int document) { openPdfDocument(externalDocument(document - 1).fileName); }

void MainWindow::openHelpFromHotSpot() { showHelpScreen(); }

void MainWindow::showAboutPage() { showModal(*m_aboutPage); }

// ---------------------------------------------------------------------------------------------
// Editing windows

void MainWindow::setPropertiesWindow(ProgramPropertiesDialog *window) {
    m_propertiesWindow = window;
    if (window)
        window->setDriveSelection([this] { command(QStringLiteral("SelectStarterVersion"))->trigger(); });
    command(QStringLiteral("Programsetup1"))->setEnabled(window != nullptr);
}

void MainWindow::setUpdateDialog(UpdateDialog *window) {
    if (m_updateDialog)
        disconnect(m_updateDialog, nullptr, this, nullptr);
    m_updateDialog = window;
    if (window) {
        // "Restart Now" ends the program the way Exit does, questions included, before the update
        // puts a single file in place; the update window stays to finish, and ends the program.
        window->setEndProgram([this] {
            m_closingForUpdate = true;
            const bool closed = close();
            m_closingForUpdate = false;
            return closed;
        });
        connect(window, &UpdateDialog::startupCheckDone, this,
                [this](bool available) { m_updatePanel->setVisible(available); });
    }
    command(QStringLiteral("CheckforUpdates"))->setEnabled(window != nullptr);
}

void MainWindow::setLoadingWindow(std::unique_ptr<LoadingWindow> window) { m_loading = std::move(window); }

void MainWindow::setProjectInformationWindow(ProjectInformationDialog *window) { m_project->setInformationWindow(window); }

void MainWindow::showUpdateCheck() {
    if (m_updateDialog)
        m_updateDialog->showUpdateDialog(QString());
}

void MainWindow::setGroupEditor(ParameterEditor *window) {
    if (!window) {
        m_parameters->setGroupEditor({});
        m_visualPage->setGroupEditor({});
        return;
    }
    // A terminal's "Modify Setting" opens the same editor page as a double click in the grid.
    const auto editor = [window](int slot) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window->fillControls(slot, false);
        window->parameterTabs()->setCurrentIndex(0);
        QApplication::restoreOverrideCursor();
        showModal(*window);
    };
    m_parameters->setGroupEditor(editor);
    m_visualPage->setGroupEditor([this, editor](int slot) {
        editor(slot);
        m_parameters->updateParameterTable(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
    });
}

void MainWindow::setStartupWizard(StartupWizard *window) {
    m_wizard = window;
    if (window)
        window->setCommands(StartupWizard::Commands{
            [this] { command(QStringLiteral("WriteToStarter"))->trigger(); },
            [this] { return m_project->saveProjectUnderNewName(); },
            [this] { command(QStringLiteral("CommunicationSetup"))->trigger(); },
        });
    command(QStringLiteral("Quick"))->setEnabled(window != nullptr);
}

void MainWindow::runStartupWizard() {
    if (!m_wizard)
        return;
    if (!m_program.state().commOnline) {
        if (ask(PromptKind::Information,
                QStringLiteral("Please select KLN2 Firmware Version in the next screen to configure the basic "
                               "start-up wizard."),
                pbOk | pbAbort) != pbOk)
            return;
        const bool accepted = m_services.showSelectionWindow();
        updateStatusBar();
        if (!accepted)
            return;
    } else if (m_services.isMultiDrop() && !m_services.chooseNetworkNode()) {
        return;
    }
    showModal(*m_wizard);
    m_parameters->updateParameterTable(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
    updateStatusBar();
}

void MainWindow::showProgramProperties() {
    if (!m_propertiesWindow)
        return;
    showModal(*m_propertiesWindow);
    updateStatusBar();
    m_parameters->updateParameterTable(m_parameters->selectedStateIndex(), 1, false, m_parameters->overviewMode());
    m_ribbon->setTabVisible(m_testTab, m_program.state().testTabOption);
}

// ---------------------------------------------------------------------------------------------
// Closing

void MainWindow::exitProgram() { close(); }

void MainWindow::closeEvent(QCloseEvent *event) {
    // A second request while the first one still asks its questions is not a new one.
    if (m_closing) {
        event->ignore();
        return;
    }
    // The heartbeat's poll gives way: it is cancelled, and the close is carried out once it has
    // unwound.
    if (m_heartbeatPolling) {
        m_program.bus().cancelHeartbeat();
        m_closeAfterPoll = true;
        event->ignore();
        return;
    }
    m_closing = true;
    bool canClose = true;
    queryClose(canClose);
    m_closing = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    cleanUpOnClose();
    event->accept();
    // Exit ends the program: the help window and any other window of the program that stands on
    // its own closes with the main window, and the event loop ends even if one of them stays.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && !window->parentWidget() &&
            !(m_closingForUpdate && window == m_updateDialog))
            window->close();
    // An update still has to put its files in place and say how that went, with the event loop
    // running; it ends the program itself.
    if (!m_closingForUpdate)
        QCoreApplication::quit();
}

void MainWindow::queryClose(bool &canClose) {
    ProgramState &s = m_program.state();
    // Closing under a running transfer or polling loop would pull the link and the windows out from
    // under a loop that is still using them.
    if (s.transferBusyCount.loadAcquire() > 0 || s.monitorRunning || s.trendRunning || s.statusRunning) {
        showMessage(PromptKind::Information, kTransferRunning);
        canClose = false;
        return;
    }
    if (ask(PromptKind::Confirmation, QStringLiteral("End Software?"), pbOk | pbCancel) != pbOk) {
        canClose = false;
        return;
    }
    if (s.projectModified[0] &&
        ask(PromptKind::Confirmation, QStringLiteral("Save KLN2 active parameter settings?"), pbYes | pbNo) == pbYes) {
        // The user asked to keep the work: without a written file the program stays open.
        if (!m_services.saveProjectUnderNewName()) {
            canClose = false;
            return;
        }
    }
    QCoreApplication::processEvents();
    delayMs(100);
    QCoreApplication::processEvents();
}

void MainWindow::cleanUpOnClose() {
    m_startupTimer->stop();
    m_heartbeatTimer->stop();
    {
        // What the program keeps from this run goes to the settings file in one write; should it
        // fail, the user hears of it before the program ends.
        const SettingsBatch batch(SettingsBatch::Telling::AtOnce);
        m_services.saveBaud();
        m_settings->open();
        m_settings->writeString(QStringLiteral("FHIS"), QStringLiteral("SF"), m_program.state().searchText);
        m_settings->close();
    }
    if (m_services.portOpen())
        m_services.closeCommunications();
}

}  // namespace kln2
