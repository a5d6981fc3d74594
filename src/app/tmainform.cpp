#include "app/tmainform.h"

#include "app/aboutpage.h"
#include "app/appservices.h"
#include "app/commandbar.h"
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
    m_reportCommands = InstallReportCommands(*this);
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
    if (m_reportCommands)
        m_reportCommands->ShowOverviewPage();
}

void TMainForm::ShowParameterScreen() {
    m_pages->setCurrentIndex(ParametersPageIndex);
    if (m_reportCommands)
        m_reportCommands->ShowOverviewPage();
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
