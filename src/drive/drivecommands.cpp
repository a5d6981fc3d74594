/*
 * Binds the host's named actions to starter commands: going online, the communication setup,
 * reading, writing and comparing parameter sets, backup, factory reset, clock, test and network
 * actions. Every handler shares the program state, the selection dialog's identification of the
 * starter and the link. A typical command runs in this order. It makes sure the program is online,
 * picks a node on a multi-drop link and identifies the starter with scandriveprocedure. It then
 * checks the starter's firmware and model against the program's selection. Before anything
 * changes, it adopts the starter's firmware and model when needed and asks about unsaved work.
 * Last, it transfers the parameters and refreshes the grid and the status bar.
 */
#include "drive/drivecommands.h"

#include "parameters/parametergridpage.h"
#include "parameters/parametertreemodel.h"
#include "project/projectcommands.h"
#include "drive/backuppromptdialog.h"
#include "drive/driveselectiondialog.h"
#include "drive/factoryresetdialog.h"
#include "drive/clockdialog.h"
#include "drive/drivecommandshost.h"
#include "drive/transferbusyhold.h"
#include "project/projectinformationdialog.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "commwindows/communicationsetupdialog.h"
#include "comm/parametertransfer.h"
#include "comm/program.h"
#include "commwindows/busycursor.h"
#include "commwindows/networkscandialog.h"
#include "commwindows/nodepickerdialog.h"
#include "diagnostics/testtoolwindow.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QMainWindow>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QTreeView>

#include <initializer_list>
#include <optional>

namespace kln2 {

namespace {

// Line breaks use "\r", as the program's other texts do.
const QString kNetworkNotScanned = QStringLiteral(
    "Network has not been scanned!, would you like to scan the KLN2 Network now?\rNOTE: It is not possible to "
    "use this feature when the KLN2 Network has not been scanned.");
const QString kUnableToCommunicate = QStringLiteral("Unable to communicate with the KLN2.");
const QString kFirmwareNotSupported = QStringLiteral("Firmware Version not supported by program.");
const QString kModelNotSupported = QStringLiteral("KLN2 model not supported by program.");
const QString kOfflineWrite =
    QStringLiteral("You are currently offline, please go online to write the parameters to the KLN2.");
const QString kOfflineRead =
    QStringLiteral("You are currently offline, please go online to read all parameters from the KLN2.");
const QString kNotConnectedRead = QStringLiteral(
    "You are currently not connected to the KLN2.\r\rPlease establish communication in order to read all "
    "parameters.");
const QString kOfflineCompare =
    QStringLiteral("You are currently offline, please go online to compare KLN2 parameters.");
const QString kGoOnline = QStringLiteral("You are currently OFFLINE!, would you like to go ONLINE?");
const QString kOverwriteStarter = QStringLiteral("Overwrite KLN2 settings?");
const QString kFirmwareMismatch =
    QStringLiteral("Firmware Version does not match active Firmware Version selected in program.\r\r");
// kWriteRefused and kWriteAnyway begin with kFirmwareMismatch and its two breaks. They can use it
// here because it is defined earlier in this file, so it is initialized first.
const QString kWriteRefused = kFirmwareMismatch + QStringLiteral("To download parameters to the KLN2 the Firmware "
                                                                 "Version has to match.");
const QString kWriteAnyway = kFirmwareMismatch + QStringLiteral("Proceed anyway?");
const QString kModelMismatchWrite = QStringLiteral(
    "KLN2 model does not match KLN2 model selected in this program.\r\rTransmit model independent parameters only? "
    "\r\r");
const QString kSizeDependent = QStringLiteral(
    "Please take into account that some parameters are KLN2 size dependent (e.g. motor settings).\rOnce the KLN2 "
    "has been programmed, download and save the settings to disk.\r\rContinue?");
// This text is shown when the starter's firmware number lies outside 0..499. kCompareRefusedLower
// is shown when the selection is not older than the starter.
const QString kCompareRefusedProgram = QStringLiteral(
    "Firmware Version does not match Firmware Version selected in Program. Please use KLN2 setup to change "
    "Firmware Version.");
const QString kCompareAnyway =
    QStringLiteral("Firmware Version does not match Firmware Version selected in Program! Proceed anyway?");
const QString kCompareRefusedLower = QStringLiteral(
    "Firmware Version does not match Firmware Version selected in program. Please use KLN2 setup to change "
    "Firmware Version.");
const QString kModelMismatchCompare =
    QStringLiteral("The KLN2 model connected does not match the model selected in program. Proceed?");
const QString kBackupFirmware = QStringLiteral(
    "Firmware Version does not match Firmware Version selected in Program!, use KLN2 Setup to change Firmware "
    "Version.");
const QString kFileExists = QStringLiteral("File Already Exists!, Overwrite");
const QString kClockSet = QStringLiteral("KLN2 time and date successfully set.");
const QString kOfflineTest =
    QStringLiteral("You are currently offline, please go online with the KLN2 to perform test procedure.");
const QString kReadBeforeTest = QStringLiteral(
    "The current KLN2 settings must be read before performing test procedure.  This will NOT overwrite your "
    "program settings, continue?");
const QString kSaveQuestion = QStringLiteral("Save KLN2 active parameter settings?");

const QString kBackupExtension = QStringLiteral(".KLN2B");

// The flashTable index of the last entry with that firmware number, -1 when none.
int lastFlashIndexOf(const ProgramState &s, int firmware) {
    int found = -1;
    // The loop is bounded by both flashCount and kMaxFlashVersions, so a count larger than the
    // table never reads past it.
    for (int i = 0; i < std::min<int>(s.flashCount, kMaxFlashVersions); ++i)
        if (s.flashTable[size_t(i)].flashNum == firmware)
            found = i;
    return found;
}

}  // namespace

// What adopting the identified starter (or a file's drive) would select.
struct DriveCommands::Adoption {
    // When this is false there is nothing to adopt, and applyAdoption returns at once.
    bool needed = false;
    // This is an index into flashTable, taken from lastFlashIndexOf.
    int flashIndex = 0;
    // This is the model index from modelIndexOf, where 0 means unsupported. It is 1-based here,
    // and applyAdoption stores it in the identification as model - 1.
    int model = 0;
    quint16 firmware = 0;
    qint32 frameRating = 0;
};

// Both dialogs are built once and reused for every showing. They, and this object, are owned
// through the host window as their Qt parent.
DriveCommands::DriveCommands(Program &program, DriveCommandsHost &form, DriveSelectionDialog &selection)
    : QObject(&form.hostWindow()),
      m_program(program),
      m_state(program.state()),
      m_form(form),
      m_window(form.hostWindow()),
      m_selection(selection),
      m_link(program.link()),
      m_factoryResetDialog(new FactoryResetDialog(&m_window)),
      m_clockDialog(new ClockDialog(&m_window)) {
    setObjectName(QStringLiteral("DriveCommands"));
    // The selection window's setup request calls the handler directly rather than through an
    // action, so the m_commandRunning guard in take does not apply to it.
    m_selection.setCommunicationSetup([this] { showCommunicationSetup(); });

    // Each action is enabled and connected only if the host has it. Commands marked
    // Waits::OnStarter show a busy cursor while they run.
    take("OLN", &DriveCommands::toggleOnline);
    take("CommunicationSetup", &DriveCommands::showCommunicationSetup);
    take("SelectStarterVersion", &DriveCommands::openDriveSelection);
    take("ReadFromStarter", &DriveCommands::readFromStarter, Waits::OnStarter);
    take("WriteToStarter", &DriveCommands::writeToStarter, Waits::OnStarter);
    take("CompareWithStarter", &DriveCommands::compareWithStarter, Waits::OnStarter);
    take("CompareFileWithStarter", &DriveCommands::compareFileWithStarter, Waits::OnStarter);
    take("ReadStarterMemory", &DriveCommands::readStarterMemory, Waits::OnStarter);
    take("FactoryResetStarter", &DriveCommands::factoryResetStarter, Waits::OnStarter);
    take("SetTimeDateButton", &DriveCommands::setStarterClock, Waits::OnStarter);
    take("ScanNetwork", &DriveCommands::scanNetwork);
    take("GoNetwork", &DriveCommands::runNetworkAction, Waits::OnStarter);
    take("FactoryTest", &DriveCommands::runFactoryTest, Waits::OnStarter);
    // runNetworkAction reads the chosen entry's text from this control.
    m_form.network()->setEnabled(true);
}

DriveCommands::~DriveCommands() = default;

void DriveCommands::take(const char *commandName, void (DriveCommands::*handler)(), Waits waits) {
    QAction *action = m_form.command(QString::fromLatin1(commandName));
    if (!action)
        return;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [this, action, handler, waits] {
        // A trigger that arrives while another handler is still running, for instance from a
        // window that handler shows, is dropped.
        if (m_commandRunning) {
            // The online button toggles itself when clicked; it keeps showing the link.
            if (action->isCheckable())
                action->setChecked(m_state.commOnline);
            return;
        }
        // The rollback sets the flag back to false on every way out of the handler.
        const QScopedValueRollback<bool> running(m_commandRunning, true);
        // The main window and the window the command came from (the start-up wizard, say).
        std::optional<BusyCursor> busy;
        // The cursor is optional, so commands that do not wait on the starter create none.
        if (waits == Waits::OnStarter)
            busy.emplace(std::initializer_list<QWidget *>{&m_window, QApplication::activeWindow()});
        (this->*handler)();
    });
}

void DriveCommands::updateStatusBar() { m_form.updateStatusBar(); }

void DriveCommands::showProgramMemoryAfterRead() {
    ParameterGridPage &grid = *m_form.parameters();
    // The overview mode goes back to 0, which clears the comparison view that
    // compareSettingsWithDrive may have left in mode 2.
    grid.clearDriveSettingOverview();
    grid.setOverviewMode(0);
    grid.updateParameterTable(grid.selectedStateIndex(), 1, false, 0);
    grid.selectTreeNode(1);
    grid.parameterGroupTree()->expand(grid.treeModel()->rootNode());
    grid.onGroupNodeClicked();
    // The parameter screen is brought forward only when the program's option asks for it. The grid
    // itself is refreshed either way.
    if (m_state.openOverviewAfterRead)
        m_form.showParameterScreen();
}

void DriveCommands::showComparison() {
    ParameterGridPage &grid = *m_form.parameters();
    m_form.showParameterScreen();
    grid.showDriveSettingOverview();
    // Runs after compareSettingsWithDrive has set the overview mode to 2, so the table is rebuilt
    // in comparison form.
    grid.updateParameterTable(grid.selectedStateIndex(), 1, true, grid.overviewMode());
}

bool DriveCommands::isMultiDrop() const { return m_link.isMultiDrop(); }

bool DriveCommands::identifyConnectedStarter() {
    // The busy cursor covers only the main window, for the length of the single scan.
    const BusyCursor busy(&m_window);
    return m_selection.scandriveprocedure(1);
}

// The node bar is shown only on a multi-drop link and hidden otherwise.
void DriveCommands::showNetworkBarForLink() { m_form.networkBar()->setVisible(isMultiDrop()); }

// ---------------------------------------------------------------------------------------------
// Link

void DriveCommands::toggleOnline() {
    const TransferBusyHold hold(m_state);
    ProgramState &s = m_state;

    // The button shows the link, not the click, while the setup window is open.
    m_form.command(QStringLiteral("OLN"))->setChecked(s.commOnline);
    // Going offline closes the link. Going online opens the setup window, where the operator makes
    // the link.
    if (s.commOnline) {
        m_link.closeCommunications();
        m_form.networkBar()->hide();
    } else {
        showCommunicationSetup();
        showNetworkBarForLink();
    }
    // The button is synced again after the setup, so it shows whether the link actually came up.
    m_form.command(QStringLiteral("OLN"))->setChecked(s.commOnline);

    // With auto scan on, showCommunicationSetup has already scanned or identified the starter, so
    // this follow-up runs only when auto scan is off.
    if (s.commOnline && !s.autoScanAfterOnline) {
        if (isMultiDrop()) {
            if (!s.networkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
                scanNetwork();
        } else {
            // An answer of 0 ends the command without a status bar update. An answer of 2 tries to
            // identify the starter first. Any other answer goes straight to the selection window.
            const int answer = m_form.askDriveConnected();
            if (answer == 0)
                return;
            bool identified = false;
            if (answer == 2) {
                identified = identifyConnectedStarter();
                if (identified) {
                    m_selection.transferScanDataToTable();
                    updateStatusBar();
                    if (s.offerBackupAfterOnline)
                        offerBackup();
                }
            }
            // The selection window is the fallback both when identification fails and when the
            // operator did not choose identification.
            if (!identified) {
                const bool accepted = showSelectionWindow();
                updateStatusBar();
                // The status bar was already updated above, so a cancelled window can return here.
                if (!accepted)
                    return;
            }
        }
    }
    updateStatusBar();
}

void DriveCommands::showCommunicationSetup() {
    const TransferBusyHold hold(m_state);
    ProgramState &s = m_state;
    // Without a setup dialog the code still refreshes the node bar, the online button and the
    // status bar from the current state.
    if (hasCommunicationSetupDialog())
        showModal(communicationSetupDialog());
    showNetworkBarForLink();
    m_form.command(QStringLiteral("OLN"))->setChecked(s.commOnline);
    if (s.commOnline && s.autoScanAfterOnline) {
        // On a multi-drop link, auto scan means a network scan. On a single link it means
        // identifying the one starter.
        if (isMultiDrop()) {
            scanNetwork();
        } else {
            // The window's Scan and Accept, without the window: the lists start from the
            // selection in force, so only a starter that differs from it asks to be adopted.
            m_selection.followSelection();
            {
                const BusyCursor busy(&m_window);
                m_selection.identifyStarter();
            }
            m_selection.acceptSelection();
        }
    }
    updateStatusBar();
}

bool DriveCommands::showSelectionWindow() {
    showModal(m_selection);
    // Returns true unless the window reports that its last showing was cancelled.
    return !m_selection.selectionCancelled();
}

void DriveCommands::offerBackup() {
    BackupPromptDialog prompt(&m_window);
    showModal(prompt);
    // The backup runs only after the prompt is accepted. It identifies the starter again itself.
    if (prompt.backupAccepted())
        backupDriveSettings();
}

// ---------------------------------------------------------------------------------------------
// Node, adoption, unsaved work

bool DriveCommands::chooseNetworkNode() {
    // A single link needs no node, so the answer is yes without any prompt.
    if (!isMultiDrop())
        return true;
    ProgramState &s = m_state;
    if (!s.networkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
        scanNetwork();
    // This covers both an operator who declined the scan and a scan that left the network
    // unscanned. Both refuse the command.
    if (!s.networkScanned)
        return false;
    // The mode flag is set before the picker opens. A negative pick means no node was chosen, and
    // the command stops.
    m_program.comm().nodePickerMode = true;
    if (selectNetworkNode() < 0)
        return false;
    // Later transfers address the node picked here.
    s.deviceAddress = m_program.comm().pickedNodeAddress;
    return true;
}

bool DriveCommands::prepareAdoption(bool onlyWhenDifferent, Adoption &adoption) const {
    const ProgramState &s = m_state;
    const DriveIdentification &found = m_selection.identification();
    adoption = Adoption{};
    // A selected frame rating of 0 or less matches any starter. So a selection of 310 with rating
    // 0 does not differ from a starter with 310 and rating 55.
    const bool differs = found.firmware != s.selectedFlashNumber ||
                         (found.frameRating != s.selectedFrameRating && s.selectedFrameRating > 0);
    if (onlyWhenDifferent && !differs)
        return true;
    // Both are checked before anything changes, so a refused starter leaves the selection whole.
    const int flash = lastFlashIndexOf(s, found.firmware);
    if (flash < 0) {
        showMessage(PromptKind::Warning, kFirmwareNotSupported);
        return false;
    }
    const int model = modelIndexOf(found.frameRating, 0);
    if (model == 0) {
        showMessage(PromptKind::Warning, kModelNotSupported);
        return false;
    }
    adoption.needed = true;
    adoption.flashIndex = flash;
    adoption.model = model;
    adoption.firmware = quint16(found.firmware);
    adoption.frameRating = found.frameRating;
    return true;
}

void DriveCommands::applyAdoption(const Adoption &adoption) {
    if (!adoption.needed)
        return;
    DriveIdentification &found = m_selection.identification();
    found.flashIndex = quint16(adoption.flashIndex);
    // The identification keeps the model 0-based, while selectFirmwareAndModel takes it 1-based:
    // model 3 is stored as 2.
    found.modelIndex = quint16(adoption.model - 1);
    SelectionOptions options;
    options.flashNumber = adoption.firmware;
    options.frameRating = adoption.frameRating;
    // The selection window's lists show the adopted starter.
    options.beforeRebuild = [this] { m_selection.followSelection(); };
    selectFirmwareAndModel(adoption.flashIndex, adoption.model, options);
}

// False means the operator backed out. Every caller then ends its command before the selection or
// the program memory changes.
bool DriveCommands::askSaveModifiedProject() { return m_form.project().saveBeforeReplacing(); }

// ---------------------------------------------------------------------------------------------
// Write

void DriveCommands::writeToStarter() {
    const TransferBusyHold hold(m_state);
    if (!m_state.commOnline) {
        // Offline, the setup window opens first. The write goes on only if the operator comes back
        // online.
        showCommunicationSetup();
        if (!m_state.commOnline) {
            showMessage(PromptKind::Information, kOfflineWrite);
            return;
        }
    }
    if (!chooseNetworkNode())
        return;
    // The motor limits are refreshed before the write, so the set sent is built from current
    // limits.
    refreshMotorFlaLimits();
    writeSettingsToDrive();
}

int DriveCommands::askFirmwareMismatch(bool refuse) {
    // With refuse set, the operator is only informed and the result is pbOk. Otherwise the result
    // is the Yes/No answer.
    if (refuse) {
        showMessage(PromptKind::Information, kWriteRefused);
        return pbOk;
    }
    return ask(PromptKind::Warning, kWriteAnyway, pbYes | pbNo);
}

int DriveCommands::writeSettingsToDrive() {
    const ProgramState &s = m_state;
    const DriveIdentification &found = m_selection.identification();

    if (ask(PromptKind::Confirmation, kOverwriteStarter, pbYes | pbAbort) != pbYes) {
        updateStatusBar();
        return 0;
    }
    // The starter is identified again right before the write. found is a reference, so the checks
    // below see this scan.
    if (!m_selection.scandriveprocedure(1)) {
        showMessage(PromptKind::Information, kUnableToCommunicate);
        updateStatusBar();
        return 0;
    }
    // With the standard software option set, the firmware check is skipped entirely.
    if (!s.standardSoftwareOption) {
        const int starter = found.firmware;
        const int selected = s.selectedFlashNumber;
        // A selected firmware of 0 skips the check.
        if (starter != selected && selected != 0) {
            // The write is refused when the starter's number lies outside 0..499 or the selection
            // is not older. For example, a starter on 300 with 310 selected is refused, while a
            // starter on 320 with 310 selected asks.
            if (starter < 0 || starter >= 500 || selected >= starter) {
                askFirmwareMismatch(true);
                return 0;
            }
            // The starter's firmware is newer than the selection.
            if (askFirmwareMismatch(false) != pbYes) {
                // No opens the selection window, but the write still ends; the operator must start
                // it again.
                showSelectionWindow();
                updateStatusBar();
                return 0;
            }
        }
    }
    bool written;
    // On a model mismatch, both confirmations are needed. The set then sent leaves out parameters,
    // chosen by whether the two models share a class.
    if (found.frameRating != s.selectedFrameRating && s.selectedFrameRating > 0) {
        if (ask(PromptKind::Confirmation, kModelMismatchWrite, pbYes | pbAbort) != pbYes ||
            ask(PromptKind::Warning, kSizeDependent, pbYes | pbAbort) != pbYes) {
            updateStatusBar();
            return 0;
        }
        written = transmitAllParameters(m_link, s.selectedControlMode, isSameModelClass(found.frameRating)
                                                                    ? kTransferWithoutKvaVoltage
                                                                    : kTransferWithoutKvaTotal);
    } else {
        written = transmitAllParameters(m_link, s.selectedControlMode, kTransferAll);
    }
    updateStatusBar();
    // Returns 1 only when the transfer succeeded, and 0 on every refusal or failure.
    return written ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Read

void DriveCommands::readFromStarter() {
    const TransferBusyHold hold(m_state);
    ProgramState &s = m_state;
    if (!s.commOnline) {
        showCommunicationSetup();
        if (!s.commOnline) {
            showMessage(PromptKind::Information, kOfflineRead);
            return;
        }
    }
    if (!chooseNetworkNode())
        return;
    // Identifying here also fills the identification that prepareAdoption compares with the
    // selection.
    if (!m_selection.scandriveprocedure(1)) {
        showMessage(PromptKind::Information, kUnableToCommunicate);
        return;
    }
    Adoption adoption;
    // Refusal and the save prompt both come before applyAdoption, so backing out leaves the
    // selection and the program memory unchanged.
    if (!prepareAdoption(true, adoption) || !askSaveModifiedProject())
        return;
    applyAdoption(adoption);
    // The transfer uses the starter's own control mode, taken from the identification.
    if (!receiveAllParameters(m_link, m_selection.identification().controlMode)) {
        updateStatusBar();
        return;
    }
    copyDriveSettingsToProgram();
    refreshMotorFlaLimits();
    // The online state is checked again after the transfer before the grid is shown.
    if (s.commOnline)
        showProgramMemoryAfterRead();
    updateStatusBar();
}

void DriveCommands::runFactoryTest() {
    const TransferBusyHold hold(m_state);
    if (!m_state.commOnline) {
        showMessage(PromptKind::Information, kOfflineTest);
        return;
    }
    // A failed pick or identification ends the test silently, without a message.
    if (!chooseNetworkNode() || !m_selection.scandriveprocedure(1))
        return;
    Adoption adoption;
    if (!prepareAdoption(true, adoption))
        return;
    if (adoption.needed) {
        // Adopting another starter resets the program's values: the operator says yes to the read
        // (and to saving unsaved work) before anything changes, and No leaves everything as it was.
        if (ask(PromptKind::Information, kReadBeforeTest, pbYes | pbNo) != pbYes || !askSaveModifiedProject())
            return;
        applyAdoption(adoption);
    }
    // Into the transfer column only: the program's settings stay as they are.
    if (receiveAllParameters(m_link, m_selection.identification().controlMode)) {
        // The mode is copied into the callback, which sets the test tool's sequence to the
        // starter's control mode.
        const int mode = m_selection.identification().controlMode;
        showTestTool(m_form.program(), &m_window, [mode](TestToolWindow &tool) { tool.sequence.controlMode = mode; });
    }
    updateStatusBar();
}

void DriveCommands::readStarterMemory() {
    const TransferBusyHold hold(m_state);
    ProgramState &s = m_state;
    // Unlike readFromStarter, this command does not open the setup window when offline; it only
    // informs the operator.
    if (!s.commOnline) {
        showMessage(PromptKind::Information, kNotConnectedRead);
        return;
    }
    if (!chooseNetworkNode())
        return;
    if (!m_selection.scandriveprocedure(1))
        return;
    Adoption adoption;
    if (!prepareAdoption(true, adoption) || !askSaveModifiedProject())
        return;
    applyAdoption(adoption);
    if (!receiveAllParameters(m_link, m_selection.identification().controlMode)) {
        updateStatusBar();
        return;
    }
    // The motor limits are not refreshed here, and the result is shown as the program memory
    // rather than in the parameter grid.
    copyDriveSettingsToProgram();
    if (s.openOverviewAfterRead && s.commOnline)
        m_form.showProgramMemory();
    updateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Compare

void DriveCommands::compareWithStarter() {
    // This command takes no TransferBusyHold itself; compareSettingsWithDrive takes one for the
    // transfer.
    if (!m_state.commOnline) {
        showCommunicationSetup();
        if (!m_state.commOnline) {
            showMessage(PromptKind::Information, kOfflineCompare);
            return;
        }
    }
    if (!chooseNetworkNode())
        return;
    // The comparison is shown only when a set was actually read.
    if (compareSettingsWithDrive()) {
        refreshMotorFlaLimits();
        showComparison();
    }
}

bool DriveCommands::compareSettingsWithDrive() {
    const TransferBusyHold hold(m_state);
    const ProgramState &s = m_state;
    const DriveIdentification &found = m_selection.identification();

    if (!m_selection.scandriveprocedure(1)) {
        showMessage(PromptKind::Information, kUnableToCommunicate);
        updateStatusBar();
        return false;
    }
    // Unlike the write path, a selected firmware of 0 is not exempt here.
    if (!s.standardSoftwareOption) {
        const int starter = found.firmware;
        const int selected = s.selectedFlashNumber;
        if (starter != selected) {
            if (starter < 0 || starter >= 500) {
                showMessage(PromptKind::Warning, kCompareRefusedProgram);
                updateStatusBar();
                return false;
            }
            bool chooseAgain = true;
            // When the selection is older than the starter, Yes compares at once and No reopens
            // the selection. When the selection is newer, the operator is informed and the
            // selection window opens.
            if (selected < starter)
                chooseAgain = ask(PromptKind::Warning, kCompareAnyway, pbYes | pbNo) != pbYes;
            else
                showMessage(PromptKind::Warning, kCompareRefusedLower);
            if (chooseAgain) {
                const bool accepted = showSelectionWindow();
                updateStatusBar();
                // An accepted selection lets the comparison go on, with the model check below.
                if (!accepted)
                    return false;
            }
        }
    }
    bool read = false;
    // The comparison goes on without a prompt when the ratings match or no positive rating is
    // selected. Otherwise the operator must answer Yes.
    if (found.frameRating == s.selectedFrameRating || s.selectedFrameRating <= 0 ||
        ask(PromptKind::Confirmation, kModelMismatchCompare, pbYes | pbAbort) == pbYes)
        // A value the program would refuse stays as the starter sent it, so that it shows as a difference.
        read = receiveAllParameters(m_link, found.controlMode, true);
    // What the grid and its report show changes only when there is a comparison to show.
    if (read)
        m_form.parameters()->setOverviewMode(2);
    updateStatusBar();
    return read;
}

void DriveCommands::compareFileWithStarter() {
    ProgramState &s = m_state;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open KLN2 File");
    request.filters = {QStringLiteral("KLN2 Program Files (*.KLN2S *.kln2s)")};
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen) {
        updateStatusBar();
        return;
    }
    const QString fileName = *chosen;
    // The save prompt comes before the first read of the file, so backing out leaves the project
    // untouched.
    if (!askSaveModifiedProject())
        return;

    // Any pass that fails ends the command: there is then nothing of the file's to compare.
    if (!readProjectFile(fileName, s.prmTable, 0)) {
        updateStatusBar();
        return;
    }
    const int flash = lastFlashIndexOf(s, s.fileFlashNumber);
    if (flash < 0) {
        showMessage(PromptKind::Warning, kFirmwareNotSupported);
        updateStatusBar();
        return;
    }
    const int model = modelIndexOf(s.fileFrameRating, 0);
    if (model == 0) {
        showMessage(PromptKind::Warning, kModelNotSupported);
        updateStatusBar();
        return;
    }
    Adoption adoption;
    adoption.needed = true;
    adoption.flashIndex = flash;
    adoption.model = model;
    adoption.firmware = s.fileFlashNumber;
    adoption.frameRating = s.fileFrameRating;
    // The file's firmware and model become the selection before pass 2 reads the file into the
    // program.
    applyAdoption(adoption);
    // The program memory is no longer that of a saved project.
    s.projectFileName.clear();
    if (!readProjectFile(fileName, s.prmTable, 2)) {
        updateStatusBar();
        return;
    }
    copyDriveSettingsToProgram();
    if (ProjectInformationDialog *information = m_form.project().informationWindow())
        information->fillProjectInfoDialog();
    // The window title names the file, although projectFileName was cleared above.
    m_window.setWindowTitle(QStringLiteral("KLN2 Software: ") + QFileInfo(fileName).fileName());
    updateStatusBar();

    // compareWithStarter does its own online check, so the file stays loaded even if the operator
    // stays offline.
    compareWithStarter();
}

// ---------------------------------------------------------------------------------------------
// Backup

void DriveCommands::backupDriveSettings() {
    const ProgramState &s = m_state;
    const DriveIdentification &found = m_selection.identification();
    // found is a reference, so it reflects this fresh identification.
    if (!identifyConnectedStarter()) {
        updateStatusBar();
        return;
    }
    // Backup demands an exact firmware match. A mismatch opens the selection window and ends the
    // backup, even when the starter's firmware is newer.
    if (found.firmware != s.selectedFlashNumber) {
        showMessage(PromptKind::Warning, kBackupFirmware);
        showSelectionWindow();
        updateStatusBar();
        return;
    }
    // The starter's set goes to the file only: the program memory and the project stay as they are.
    bool read = false;
    {
        const BusyCursor busy(&m_window);
        read = receiveAllParameters(m_link, found.controlMode);
    }
    if (!read) {
        updateStatusBar();
        return;
    }
    m_selection.transferScanDataToTable();

    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 Program Files");
    request.filters = {QStringLiteral("KLN2 Program Files (*.KLN2B *.kln2b)")};
    // BACKUP is offered as the default name.
    request.fileName = QStringLiteral("BACKUP");
    const std::optional<QString> chosen = chooseFile(request);
    // A cancelled file dialog returns without updating the status bar. The parameters read above
    // stay in the transfer column.
    if (!chosen)
        return;
    QString fileName = *chosen;
    // The check is case sensitive: BACKUP becomes BACKUP.KLN2B, and BACKUP.kln2b becomes
    // BACKUP.kln2b.KLN2B.
    if (!fileName.endsWith(kBackupExtension, Qt::CaseSensitive))
        fileName += kBackupExtension;
    if (!QFileInfo::exists(fileName) || ask(PromptKind::Warning, kFileExists, pbOk | pbCancel) == pbOk)
        writeProjectFile(s.prmTable, fileName, kTransferColumn, found.frameRating);
    updateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Factory reset and clock

void DriveCommands::factoryResetStarter() {
    const TransferBusyHold hold(m_state);
    if (!m_state.commOnline) {
        // Going online here does not carry on into the reset; the operator starts the command
        // again.
        if (ask(PromptKind::Confirmation, kGoOnline, pbYes | pbNo) == pbYes)
            showCommunicationSetup();
        return;
    }
    if (!chooseNetworkNode())
        return;
    showModal(*m_factoryResetDialog);
    // A choice of 0 means no reset was chosen. Any other choice is passed to the starter as one
    // byte.
    if (const int choice = m_factoryResetDialog->resetChoice(); choice != 0)
        initializeDrive(m_link, quint8(choice));
}

void DriveCommands::setStarterClock() {
    const TransferBusyHold hold(m_state);
    if (!m_state.commOnline) {
        // As with the factory reset, the setup window only brings the program online; the clock is
        // set on a later run.
        if (ask(PromptKind::Confirmation, kGoOnline, pbYes | pbNo) == pbYes)
            showCommunicationSetup();
        return;
    }
    if (!chooseNetworkNode())
        return;
    showModal(*m_clockDialog);
    // A cancelled or invalid entry leaves the starter's clock untouched.
    if (m_clockDialog->clockCancelled())
        return;
    const ClockSetting &c = m_clockDialog->clockSetting();
    // The success message appears only when setDriveClock reports success.
    if (setDriveClock(m_link, c.year, c.month, c.day, c.hour, c.minute, c.second))
        showMessage(PromptKind::Information, kClockSet);
}

// ---------------------------------------------------------------------------------------------
// Selection and network

void DriveCommands::openDriveSelection() {
    ProgramState &s = m_state;
    // A node is picked only when the program is online on a multi-drop link. Offline, the
    // selection window opens at once.
    if (s.commOnline && isMultiDrop()) {
        if (!s.networkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
            scanNetwork();
        if (!s.networkScanned)
            return;
        if (selectNetworkNode() < 0)
            return;
        s.deviceAddress = m_program.comm().pickedNodeAddress;
    }
    showSelectionWindow();
    updateStatusBar();
}

void DriveCommands::scanNetwork() { showNetworkScan(m_form.program(), &m_window); }

void DriveCommands::runNetworkAction() {
    const QString text = m_form.network()->currentText();
    if (text.isEmpty())
        return;
    // The first match acts; the tree names every action node after its node's address.
    static const struct {
        const char *text;
        const char *command;
    } kActions[] = {
        {": Parameters", nullptr},
        {": Monitor Panel", "MonitorPanel"},
        {": Trend Recorder", "TrendRecorder"},
        {": Diagnostics", "Diagnostics"},
    };
    for (const auto &action : kActions) {
        if (!text.contains(QLatin1String(action.text), Qt::CaseInsensitive))
            continue;
        const int address = nodeAddressOfText(text);
        // An address outside 1..kMaxNetworkNodes ends the command without changing the target
        // node.
        if (address < 1 || address > kMaxNetworkNodes)
            return;
        ProgramState &s = m_state;
        s.deviceAddress = address;
        if (action.command) {
            // The other actions target the node set just above and run through their own commands.
            m_form.command(QString::fromLatin1(action.command))->trigger();
            return;
        }
        if (!m_selection.scandriveprocedure(1))
            return;
        Adoption adoption;
        // Passing false to prepareAdoption adopts every supported starter, even one that already
        // matches the selection.
        if (!prepareAdoption(false, adoption) || !askSaveModifiedProject())
            return;
        applyAdoption(adoption);
        // The status bar is updated before the read, so it shows the adopted starter while the
        // transfer runs.
        updateStatusBar();
        if (receiveAllParameters(m_link, m_selection.identification().controlMode)) {
            copyDriveSettingsToProgram();
            m_form.showProgramMemory();
        }
        return;
    }
}

}  // namespace kln2
