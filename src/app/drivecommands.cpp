/*
 * Implements the commands that talk to the starter: going online, link setup, reading, writing,
 * comparing and backing up its parameters, resetting it, setting its clock, and acting on network
 * nodes. take binds each handler to a main-window action by name; it drops clicks while another
 * command runs and shows the busy cursor for handlers that wait on the starter. Most transfer
 * commands follow one chain: make sure the link is online, pick a node on a multi-drop link,
 * identify the starter with scandriveprocedure, check firmware and model against the selection,
 * then transfer. Adoption splits switching the selection into a check and an apply, so a refusal
 * changes nothing.
 */
#include "app/drivecommands.h"

#include "app/busycursor.h"
#include "app/parametergridpage.h"
#include "app/parametertreemodel.h"
#include "app/projectcommands.h"
#include "app/tbackupview.h"
#include "app/tctrlmeth.h"
#include "app/tinitmode.h"
#include "app/tinitmode2.h"
#include "app/tmainform.h"
#include "app/transferbusyhold.h"
#include "app/userinformation.h"
#include "comm/commstate.h"
#include "comm/driveservices.h"
#include "comm/drivelink.h"
#include "commwindows/serialsetup.h"
#include "comm/transmit.h"
#include "commwindows/netscan.h"
#include "commwindows/nodepicker.h"
#include "diagnostics/tfrmtesttool.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/programstate.h"
#include "drivemodel/projectfile.h"
#include "drivemodel/tablebuilder.h"
#include "platform/filedialogservice.h"
#include "widgets/modalrunner.h"
#include "platform/promptservice.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QToolBar>
#include <QTreeView>

namespace kln2 {

namespace {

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
// kWriteRefused and kWriteAnyway both begin with the shared mismatch sentence.
const QString kWriteRefused = kFirmwareMismatch + QStringLiteral("To download parameters to the KLN2 the Firmware "
                                                                 "Version has to match.");
const QString kWriteAnyway = kFirmwareMismatch + QStringLiteral("Proceed anyway?");
const QString kModelMismatchWrite = QStringLiteral(
    "KLN2 model does not match KLN2 model selected in this program.\r\rTransmit model independent parameters only? "
    "\r\r");
const QString kSizeDependent = QStringLiteral(
    "Please take into account that some parameters are KLN2 size dependent (e.g. motor settings).\rOnce the KLN2 "
    "has been programmed, download and save the settings to disk.\r\rContinue?");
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

// BackupDriveSettings compares this ending case-sensitively: only this exact upper-case ending is
// left as it is, and any other name has it appended.
const QString kBackupExtension = QStringLiteral(".KLN2B");

// The FlashTable index of the last entry with that firmware number, -1 when none.
int lastFlashIndexOf(int firmware) {
    const ProgramState &s = State();
    int found = -1;
    // Only the first FlashCount entries are searched, capped at kMaxFlashVersions so the table's
    // end is never passed. The last match wins, so a number listed twice gives the later index.
    for (int i = 0; i < std::min<int>(s.FlashCount, kMaxFlashVersions); ++i)
        if (s.FlashTable[size_t(i)].FlashNum == firmware)
            found = i;
    return found;
}

}  // namespace

// What adopting the identified starter (or a file's drive) would select.
struct DriveCommands::Adoption {
    // needed false means there is nothing to apply. model counts from 1, because ModelIndexOf
    // returns 0 for an unsupported rating; flashIndex indexes FlashTable.
    bool needed = false;
    int flashIndex = 0;
    int model = 0;
    quint16 firmware = 0;
    qint32 frameRating = 0;
};

DriveCommands::DriveCommands(TMainForm &form, TCtrlMeth &selection, DriveLink &link)
    : QObject(&form),
      m_form(form),
      m_selection(selection),
      m_link(link),
      m_initMode(new TInitMode(&form)),
      m_initMode2(new TInitMode2(&form)) {
    setObjectName(QStringLiteral("DriveCommands"));
    // A communication-setup request from the selection window runs the same handler as the setup
    // command.
    m_selection.setCommunicationSetup([this] { SerialSetup1Click(); });

    // Each take binds one action by its object name, and names without an action are skipped.
    // Handlers marked Waits::OnStarter show the busy cursor while they run.
    take("OLN", &DriveCommands::OLNClick);
    take("dxBarLargeButton5", &DriveCommands::SerialSetup1Click);
    take("dxBarLargeButton4", &DriveCommands::Drive_Selection_Click);
    take("dxBarLargeButton6", &DriveCommands::Readsettingsfromdrive1Click, Waits::OnStarter);
    take("dxBarLargeButton7", &DriveCommands::Writesettingstodrive1Click, Waits::OnStarter);
    take("dxBarButton20", &DriveCommands::Programsettingstodrive1Click, Waits::OnStarter);
    take("dxBarButton21", &DriveCommands::CompareFiletodrive1Click, Waits::OnStarter);
    take("dxBarButton34", &DriveCommands::DriveSettings1Click, Waits::OnStarter);
    take("dxBarButton11", &DriveCommands::InitializeDriveClick, Waits::OnStarter);
    take("SetTimeDateButton", &DriveCommands::SetRTCClick, Waits::OnStarter);
    take("ScanNetwork", &DriveCommands::ScanNetworkClick);
    take("GoNetwork", &DriveCommands::GoNetworkClick, Waits::OnStarter);
    take("dxBarLargeButton2", &DriveCommands::dxBarLargeButton2Click, Waits::OnStarter);
    m_form.Network()->setEnabled(true);
}

DriveCommands::~DriveCommands() = default;

// Enables the action and connects it. A handler runs only when no other command is running, and at
// most one runs at a time.
void DriveCommands::take(const char *commandName, void (DriveCommands::*handler)(), Waits waits) {
    QAction *action = m_form.command(QString::fromLatin1(commandName));
    if (!action)
        return;
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [this, action, handler, waits] {
        // A click that arrives while a command runs is dropped, for example one from a modal
        // window's event loop inside that command.
        if (m_commandRunning) {
            // The online button toggles itself when clicked; it keeps showing the link.
            if (action->isCheckable())
                action->setChecked(State().CommOnline);
            return;
        }
        // The rollback clears the flag however the handler returns. busy is destroyed before
        // running, so the cursor comes back first.
        const QScopedValueRollback<bool> running(m_commandRunning, true);
        // A null window makes BusyCursor do nothing, so commands that do not wait on the starter
        // keep the normal cursor.
        const BusyCursor busy(waits == Waits::OnStarter ? &m_form : nullptr);
        (this->*handler)();
    });
}

void DriveCommands::UpdateStatusBar() { m_form.UpdateStatusBar(); }

// Clears the overview, rebuilds the grid in overview mode 0 for the selected state, selects tree
// node 1 and replays the tree click so the grid shows that node. The parameter screen opens only
// with the OpenOverviewAfterRead option.
void DriveCommands::ShowProgramMemoryAfterRead() {
    ParameterGridPage &grid = *m_form.Parameters();
    grid.Clear_drive_setting_overview();
    grid.setOverviewMode(0);
    grid.Update_Parameter_Table(grid.selectedStateIndex(), 1, false, 0);
    grid.selectTreeNode(1);
    grid.ParameterGroupTree()->expand(grid.treeModel()->rootNode());
    grid.ParameterGroupTreeClick();
    if (State().OpenOverviewAfterRead)
        m_form.ShowParameterScreen();
}

// Uses the grid's current overview mode, which CompareSettingsWithDrive sets to 2 after a
// successful read.
void DriveCommands::ShowComparison() {
    ParameterGridPage &grid = *m_form.Parameters();
    m_form.ShowParameterScreen();
    grid.Show_drive_setting_overview();
    grid.Update_Parameter_Table(grid.selectedStateIndex(), 1, true, grid.overviewMode());
}

bool DriveCommands::isMultiDrop() const { return m_link.IsMultiDrop(); }

// The network bar shows only on a multi-drop link.
void DriveCommands::ShowNetworkBarForLink() { m_form.NetworkBar()->setVisible(isMultiDrop()); }

// ---------------------------------------------------------------------------------------------
// Link

void DriveCommands::OLNClick() {
    const TransferBusyHold hold;
    ProgramState &s = State();

    // The button shows the link, not the click, while the setup window is open.
    m_form.command(QStringLiteral("OLN"))->setChecked(s.CommOnline);
    // When online, the click closes the link. When offline, the setup window is the way online,
    // and CommOnline afterwards tells whether it worked.
    if (s.CommOnline) {
        m_link.Close_Communications();
        m_form.NetworkBar()->hide();
    } else {
        SerialSetup1Click();
        ShowNetworkBarForLink();
    }
    // Set again after the toggle, so the button matches the link's new state.
    m_form.command(QStringLiteral("OLN"))->setChecked(s.CommOnline);

    // With AutoScanAfterOnline set, SerialSetup1Click has already scanned or identified, so this
    // follow-up runs only without that option. After a close, CommOnline is checked again here.
    if (s.CommOnline && !s.AutoScanAfterOnline) {
        if (isMultiDrop()) {
            if (!s.NetworkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
                ScanNetworkClick();
        } else {
            // An answer of 0 ends the command, 2 tries to identify the starter, and any other
            // answer goes straight to the selection window.
            const int answer = m_form.AskDriveConnected();
            if (answer == 0)
                return;
            bool identified = false;
            if (answer == 2) {
                // On success the scanned data fills the table and a backup is offered when
                // OfferBackupAfterOnline asks for it.
                identified = m_selection.scandriveprocedure(1);
                if (identified) {
                    m_selection.Transfer_ScanData_to_Table();
                    UpdateStatusBar();
                    if (s.OfferBackupAfterOnline)
                        OfferBackup();
                }
            }
            // When identification was not tried or failed, the operator picks firmware and model
            // by hand; the status bar is updated whether or not the window is accepted.
            if (!identified) {
                const bool accepted = ShowSelectionWindow();
                UpdateStatusBar();
                if (!accepted)
                    return;
            }
        }
    }
    UpdateStatusBar();
}

void DriveCommands::SerialSetup1Click() {
    const TransferBusyHold hold;
    ProgramState &s = State();
    // The setup window is shown only when one exists; either way the rest runs on the link state
    // it leaves behind.
    if (HasSerialSetup())
        showModal(SerialSetup());
    ShowNetworkBarForLink();
    m_form.command(QStringLiteral("OLN"))->setChecked(s.CommOnline);
    if (s.CommOnline && s.AutoScanAfterOnline) {
        if (isMultiDrop()) {
            ScanNetworkClick();
        } else {
            // The window's Scan and Accept, without the window: the lists start from the
            // selection in force, so only a starter that differs from it asks to be adopted.
            m_selection.FollowSelection();
            // The order matters: the lists follow the selection first, then the scan fills them,
            // then the accept runs.
            m_selection.SCANDRIVEClick();
            m_selection.CTRLOKClick();
        }
    }
    UpdateStatusBar();
}

bool DriveCommands::ShowSelectionWindow() {
    showModal(m_selection);
    // False when the operator cancelled the window.
    return !m_selection.selectionCancelled();
}

void DriveCommands::OfferBackup() {
    TBackupView prompt(&m_form);
    showModal(prompt);
    if (prompt.backupAccepted())
        BackupDriveSettings();
}

// ---------------------------------------------------------------------------------------------
// Node, adoption, unsaved work

bool DriveCommands::ChooseNetworkNode() {
    // A point-to-point link has no node to choose, so the call succeeds at once.
    if (!isMultiDrop())
        return true;
    ProgramState &s = State();
    // The operator may scan now. The second check ends the command both when the offer was refused
    // and when the scan left NetworkScanned false.
    if (!s.NetworkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
        ScanNetworkClick();
    if (!s.NetworkScanned)
        return false;
    // SelectNetworkNode below 0 means no node was picked. Otherwise the picked address is copied
    // into DeviceAddress.
    CommStateData().NodePickerMode = true;
    if (SelectNetworkNode() < 0)
        return false;
    s.DeviceAddress = CommStateData().PickedNodeAddress;
    return true;
}

// Returns false only after a warning about unknown firmware or model. true with needed false means
// nothing is to change. A selected frame rating of 0 or less matches any model, so then only the
// firmware decides: with equal firmware, a selected rating of 0 and a found rating of 30, the
// starter does not differ.
bool DriveCommands::PrepareAdoption(bool onlyWhenDifferent, Adoption &adoption) const {
    const ProgramState &s = State();
    const DriveIdentification &found = m_selection.identification();
    // Reset first, so that every return leaves a fresh adoption behind.
    adoption = Adoption{};
    const bool differs = found.firmware != s.SelectedFlashNumber ||
                         (found.frameRating != s.SelectedFrameRating && s.SelectedFrameRating > 0);
    if (onlyWhenDifferent && !differs)
        return true;
    // Both are checked before anything changes, so a refused starter leaves the selection whole.
    const int flash = lastFlashIndexOf(found.firmware);
    if (flash < 0) {
        showMessage(PromptKind::Warning, kFirmwareNotSupported);
        return false;
    }
    // ModelIndexOf gives 0 when no model matches the rating.
    const int model = ModelIndexOf(found.frameRating, 0);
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

// Stores the indexes in the identification (the model made 0-based, so model 3 becomes modelIndex
// 2), then switches the program's selection. The hook makes FollowSelection run before the
// selection is rebuilt.
void DriveCommands::ApplyAdoption(const Adoption &adoption) {
    if (!adoption.needed)
        return;
    DriveIdentification &found = m_selection.identification();
    found.flashIndex = quint16(adoption.flashIndex);
    found.modelIndex = quint16(adoption.model - 1);
    SelectionOptions options;
    options.flashNumber = adoption.firmware;
    options.frameRating = adoption.frameRating;
    // The selection window's lists show the adopted starter.
    options.beforeRebuild = [this] { m_selection.FollowSelection(); };
    SelectFirmwareAndModel(adoption.flashIndex, adoption.model, options);
}

// false means the operator refused to replace unsaved work, and every caller then stops.
bool DriveCommands::AskSaveModifiedProject() { return m_form.Project().SaveBeforeReplacing(); }

// ---------------------------------------------------------------------------------------------
// Write

void DriveCommands::Writesettingstodrive1Click() {
    const TransferBusyHold hold;
    // When offline, the setup window is offered once; if the link is still down afterwards, the
    // command ends with a notice.
    if (!State().CommOnline) {
        SerialSetup1Click();
        if (!State().CommOnline) {
            showMessage(PromptKind::Information, kOfflineWrite);
            return;
        }
    }
    if (!ChooseNetworkNode())
        return;
    // The motor limits are refreshed before the write, and WriteSettingsToDrive's result is not
    // used here.
    RefreshMotorFlaLimits();
    WriteSettingsToDrive();
}

// A refusal only informs and returns pbOk; otherwise the operator's Yes or No comes back.
int DriveCommands::AskFirmwareMismatch(bool Refuse) {
    if (Refuse) {
        showMessage(PromptKind::Information, kWriteRefused);
        return pbOk;
    }
    return ask(PromptKind::Warning, kWriteAnyway, pbYes | pbNo);
}

// Returns 1 after a successful transmit, and 0 after any refusal, cancel or failed step.
int DriveCommands::WriteSettingsToDrive() {
    const ProgramState &s = State();
    const DriveIdentification &found = m_selection.identification();

    // The operator confirms before any traffic with the starter.
    if (ask(PromptKind::Confirmation, kOverwriteStarter, pbYes | pbAbort) != pbYes) {
        UpdateStatusBar();
        return 0;
    }
    // The starter is identified again before the checks below read found.
    if (!m_selection.scandriveprocedure(1)) {
        showMessage(PromptKind::Information, kUnableToCommunicate);
        UpdateStatusBar();
        return 0;
    }
    // The StandardSoftwareOption skips the firmware check entirely.
    if (!s.StandardSoftwareOption) {
        const int starter = found.firmware;
        const int selected = s.SelectedFlashNumber;
        // A selection of 0 accepts any starter firmware. The write is refused outright when the
        // starter number lies outside 0..499 or the selection is equal or newer; only an older
        // selection asks. A starter of 120 with 110 selected asks, and with 130 selected is
        // refused.
        if (starter != selected && selected != 0) {
            if (starter < 0 || starter >= 500 || selected >= starter) {
                AskFirmwareMismatch(true);
                return 0;
            }
            // The starter's firmware is newer than the selection.
            if (AskFirmwareMismatch(false) != pbYes) {
                ShowSelectionWindow();
                UpdateStatusBar();
                return 0;
            }
        }
    }
    bool written;
    // When the models differ and a rating is selected, two confirmations are needed;
    // IsSameModelClass then picks between the two reduced transfer sets.
    if (found.frameRating != s.SelectedFrameRating && s.SelectedFrameRating > 0) {
        if (ask(PromptKind::Confirmation, kModelMismatchWrite, pbYes | pbAbort) != pbYes ||
            ask(PromptKind::Warning, kSizeDependent, pbYes | pbAbort) != pbYes) {
            UpdateStatusBar();
            return 0;
        }
        written = TransmitAllParameters(m_link, s.SelectedControlMode, IsSameModelClass(found.frameRating)
                                                                    ? kTransferWithoutKvaVoltage
                                                                    : kTransferWithoutKvaTotal);
    } else {
        // When the models match, or no model is selected, the whole set is sent.
        written = TransmitAllParameters(m_link, s.SelectedControlMode, kTransferAll);
    }
    UpdateStatusBar();
    return written ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Read

void DriveCommands::Readsettingsfromdrive1Click() {
    const TransferBusyHold hold;
    ProgramState &s = State();
    if (!s.CommOnline) {
        SerialSetup1Click();
        if (!s.CommOnline) {
            showMessage(PromptKind::Information, kOfflineRead);
            return;
        }
    }
    if (!ChooseNetworkNode())
        return;
    if (!m_selection.scandriveprocedure(1)) {
        showMessage(PromptKind::Information, kUnableToCommunicate);
        return;
    }
    // The adoption is checked before the save question and applied only after the operator agrees
    // to replace unsaved work, so a refusal at either step leaves the selection as it was.
    Adoption adoption;
    if (!PrepareAdoption(true, adoption) || !AskSaveModifiedProject())
        return;
    ApplyAdoption(adoption);
    // The read uses the control mode from the identification after any adoption.
    if (!ReceiveAllParameters(m_link, m_selection.identification().controlMode)) {
        UpdateStatusBar();
        return;
    }
    // The received values are copied into the program memory, then the motor limits are refreshed.
    CopyDriveSettingsToProgram();
    RefreshMotorFlaLimits();
    // The grid is refreshed only while the link is still reported online.
    if (s.CommOnline)
        ShowProgramMemoryAfterRead();
    UpdateStatusBar();
}

void DriveCommands::dxBarLargeButton2Click() {
    const TransferBusyHold hold;
    if (!State().CommOnline) {
        showMessage(PromptKind::Information, kOfflineTest);
        return;
    }
    if (!ChooseNetworkNode() || !m_selection.scandriveprocedure(1))
        return;
    Adoption adoption;
    if (!PrepareAdoption(true, adoption))
        return;
    if (adoption.needed) {
        // Adopting another starter resets the program's values: the operator says yes to the read
        // (and to saving unsaved work) before anything changes, and No leaves everything as it was.
        if (ask(PromptKind::Information, kReadBeforeTest, pbYes | pbNo) != pbYes || !AskSaveModifiedProject())
            return;
        ApplyAdoption(adoption);
    }
    // Into the transfer column only: the program's settings stay as they are.
    if (ReceiveAllParameters(m_link, m_selection.identification().controlMode)) {
        // The mode is captured by value into the callback that sets up the test tool's sequence.
        const int mode = m_selection.identification().controlMode;
        ShowTestTool(&m_form, [mode](TfrmtestTool &tool) { tool.Sequence.ControlMode = mode; });
    }
    UpdateStatusBar();
}

// Like the read command, but offline it only informs, and a failed identification ends it
// silently. It opens the memory settings view instead of the grid.
void DriveCommands::DriveSettings1Click() {
    const TransferBusyHold hold;
    ProgramState &s = State();
    if (!s.CommOnline) {
        showMessage(PromptKind::Information, kNotConnectedRead);
        return;
    }
    if (!ChooseNetworkNode())
        return;
    if (!m_selection.scandriveprocedure(1))
        return;
    Adoption adoption;
    if (!PrepareAdoption(true, adoption) || !AskSaveModifiedProject())
        return;
    ApplyAdoption(adoption);
    if (!ReceiveAllParameters(m_link, m_selection.identification().controlMode)) {
        UpdateStatusBar();
        return;
    }
    CopyDriveSettingsToProgram();
    if (s.OpenOverviewAfterRead && s.CommOnline)
        m_form.MemorySettings1Click();
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Compare

void DriveCommands::Programsettingstodrive1Click() {
    if (!State().CommOnline) {
        SerialSetup1Click();
        if (!State().CommOnline) {
            showMessage(PromptKind::Information, kOfflineCompare);
            return;
        }
    }
    if (!ChooseNetworkNode())
        return;
    // The motor limits are refreshed and the comparison is shown only after a successful read.
    if (CompareSettingsWithDrive()) {
        RefreshMotorFlaLimits();
        ShowComparison();
    }
}

// True only when the starter's parameters were read for comparison.
bool DriveCommands::CompareSettingsWithDrive() {
    const TransferBusyHold hold;
    const ProgramState &s = State();
    const DriveIdentification &found = m_selection.identification();

    if (!m_selection.scandriveprocedure(1)) {
        showMessage(PromptKind::Information, kUnableToCommunicate);
        UpdateStatusBar();
        return false;
    }
    if (!s.StandardSoftwareOption) {
        const int starter = found.firmware;
        const int selected = s.SelectedFlashNumber;
        // Any difference counts here, including a selection of 0.
        if (starter != selected) {
            if (starter < 0 || starter >= 500) {
                showMessage(PromptKind::Warning, kCompareRefusedProgram);
                UpdateStatusBar();
                return false;
            }
            // A newer starter asks: Yes compares anyway and No reopens the selection window. An
            // equal or newer selection is refused with a notice and always reopens the window.
            // Accepting the window lets the compare go on.
            bool chooseAgain = true;
            if (selected < starter)
                chooseAgain = ask(PromptKind::Warning, kCompareAnyway, pbYes | pbNo) != pbYes;
            else
                showMessage(PromptKind::Warning, kCompareRefusedLower);
            if (chooseAgain) {
                const bool accepted = ShowSelectionWindow();
                UpdateStatusBar();
                if (!accepted)
                    return false;
            }
        }
    }
    bool read = false;
    if (found.frameRating == s.SelectedFrameRating || s.SelectedFrameRating <= 0 ||
        ask(PromptKind::Confirmation, kModelMismatchCompare, pbYes | pbAbort) == pbYes)
        // A value the program would refuse stays as the starter sent it, so that it shows as a difference.
        read = ReceiveAllParameters(m_link, found.controlMode, true);
    // What the grid and its report show changes only when there is a comparison to show.
    if (read)
        m_form.Parameters()->setOverviewMode(2);
    UpdateStatusBar();
    return read;
}

// Loads a project file into the program memory, adopts the file's firmware and model, then
// compares the result with the starter through Programsettingstodrive1Click.
void DriveCommands::CompareFiletodrive1Click() {
    ProgramState &s = State();
    FileDialogRequest request;
    request.kind = FileDialogRequest::Open;
    request.title = QStringLiteral("Open KLN2 File");
    request.filters = {QStringLiteral("KLN2 Program Files (*.KLN2S *.kln2s)")};
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen) {
        UpdateStatusBar();
        return;
    }
    const QString fileName = *chosen;
    if (!AskSaveModifiedProject())
        return;

    // Any pass that fails ends the command: there is then nothing of the file's to compare.
    if (!ReadProjectFile(fileName, s.PrmTable, 0)) {
        UpdateStatusBar();
        return;
    }
    // FileFlashNumber and FileFrameRating are read from State after the first pass.
    const int flash = lastFlashIndexOf(s.FileFlashNumber);
    if (flash < 0) {
        showMessage(PromptKind::Warning, kFirmwareNotSupported);
        UpdateStatusBar();
        return;
    }
    const int model = ModelIndexOf(s.FileFrameRating, 0);
    if (model == 0) {
        showMessage(PromptKind::Warning, kModelNotSupported);
        UpdateStatusBar();
        return;
    }
    // Built directly, without PrepareAdoption, because here the file's numbers decide, not the
    // starter's.
    Adoption adoption;
    adoption.needed = true;
    adoption.flashIndex = flash;
    adoption.model = model;
    adoption.firmware = s.FileFlashNumber;
    adoption.frameRating = s.FileFrameRating;
    ApplyAdoption(adoption);
    // The program memory is no longer that of a saved project.
    s.ProjectFileName.clear();
    // The second pass runs after the selection has been switched to the file's firmware and model.
    if (!ReadProjectFile(fileName, s.PrmTable, 2)) {
        UpdateStatusBar();
        return;
    }
    CopyDriveSettingsToProgram();
    if (TUserInformation *information = m_form.Project().informationWindow())
        information->FillProjectInfoDialog();
    // The title shows only the file name, without its directory.
    m_form.setWindowTitle(QStringLiteral("KLN2 Software: ") + QFileInfo(fileName).fileName());
    UpdateStatusBar();

    // The compare may offer the setup window when offline and ends there if the link stays down.
    Programsettingstodrive1Click();
}

// ---------------------------------------------------------------------------------------------
// Backup

void DriveCommands::BackupDriveSettings() {
    // A starter that cannot be identified ends the backup without a notice.
    const ProgramState &s = State();
    const DriveIdentification &found = m_selection.identification();
    if (!m_selection.scandriveprocedure(1)) {
        UpdateStatusBar();
        return;
    }
    // The firmware must match exactly. On a mismatch the selection window opens and the backup
    // ends whatever is chosen there.
    if (found.firmware != s.SelectedFlashNumber) {
        showMessage(PromptKind::Warning, kBackupFirmware);
        ShowSelectionWindow();
        UpdateStatusBar();
        return;
    }
    // The starter's set goes to the file only: the program memory and the project stay as they are.
    if (!ReceiveAllParameters(m_link, found.controlMode)) {
        UpdateStatusBar();
        return;
    }
    // Transfer_ScanData_to_Table runs after the read and before the file dialog.
    m_selection.Transfer_ScanData_to_Table();

    FileDialogRequest request;
    request.kind = FileDialogRequest::Save;
    request.title = QStringLiteral("Save KLN2 Program Files");
    request.filters = {QStringLiteral("KLN2 Program Files (*.KLN2B *.kln2b)")};
    // BACKUP is the suggested name.
    request.fileName = QStringLiteral("BACKUP");
    const std::optional<QString> chosen = chooseFile(request);
    if (!chosen)
        return;
    QString fileName = *chosen;
    if (!fileName.endsWith(kBackupExtension, Qt::CaseSensitive))
        fileName += kBackupExtension;
    // An existing file is replaced only on Ok. The file takes the transfer column and the
    // starter's frame rating.
    if (!QFileInfo::exists(fileName) || ask(PromptKind::Warning, kFileExists, pbOk | pbCancel) == pbOk)
        WriteProjectFile(s.PrmTable, fileName, kTransferColumn, found.frameRating);
    UpdateStatusBar();
}

// ---------------------------------------------------------------------------------------------
// Factory reset and clock

void DriveCommands::InitializeDriveClick() {
    const TransferBusyHold hold;
    if (!State().CommOnline) {
        // When offline, the command only offers to go online and then ends, so it has to be run
        // again.
        if (ask(PromptKind::Confirmation, kGoOnline, pbYes | pbNo) == pbYes)
            SerialSetup1Click();
        return;
    }
    if (!ChooseNetworkNode())
        return;
    showModal(*m_initMode);
    // A choice of 0 means nothing was chosen; any other choice is sent to the starter as an 8-bit
    // value.
    if (const int choice = m_initMode->resetChoice(); choice != 0)
        InitializeDrive(m_link, quint8(choice));
}

void DriveCommands::SetRTCClick() {
    const TransferBusyHold hold;
    if (!State().CommOnline) {
        if (ask(PromptKind::Confirmation, kGoOnline, pbYes | pbNo) == pbYes)
            SerialSetup1Click();
        return;
    }
    if (!ChooseNetworkNode())
        return;
    showModal(*m_initMode2);
    if (m_initMode2->clockCancelled())
        return;
    // The clock fields go to the starter as the window returns them.
    const ClockSetting &c = m_initMode2->clockSetting();
    if (SetDriveClock(m_link, c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second))
        showMessage(PromptKind::Information, kClockSet);
}

// ---------------------------------------------------------------------------------------------
// Selection and network

void DriveCommands::Drive_Selection_Click() {
    ProgramState &s = State();
    // Online on a multi-drop link, a node must be picked first; offline or point-to-point, the
    // window opens directly.
    if (s.CommOnline && isMultiDrop()) {
        if (!s.NetworkScanned && ask(PromptKind::Information, kNetworkNotScanned, pbYes | pbNo) == pbYes)
            ScanNetworkClick();
        if (!s.NetworkScanned)
            return;
        if (SelectNetworkNode() < 0)
            return;
        s.DeviceAddress = CommStateData().PickedNodeAddress;
    }
    ShowSelectionWindow();
    UpdateStatusBar();
}

void DriveCommands::ScanNetworkClick() { ShowNetworkScan(m_link, &m_form); }

void DriveCommands::GoNetworkClick() {
    const QString text = m_form.Network()->currentText();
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
    // The first entry has no command: it reads that node's parameters into the program. The other
    // entries trigger their command once DeviceAddress points at the node.
    for (const auto &action : kActions) {
        if (!text.contains(QLatin1String(action.text), Qt::CaseInsensitive))
            continue;
        // The address is taken from the text; outside 1..kMaxNetworkNodes the command ends without
        // acting.
        const int address = NodeAddressOfText(text);
        if (address < 1 || address > kMaxNetworkNodes)
            return;
        ProgramState &s = State();
        s.DeviceAddress = address;
        if (action.command) {
            m_form.command(QString::fromLatin1(action.command))->trigger();
            return;
        }
        if (!m_selection.scandriveprocedure(1))
            return;
        Adoption adoption;
        // With onlyWhenDifferent false the adoption is always prepared, so the selection is
        // switched to this node's starter even when it already matches.
        if (!PrepareAdoption(false, adoption) || !AskSaveModifiedProject())
            return;
        ApplyAdoption(adoption);
        // The status bar is updated after the adoption, before the read.
        UpdateStatusBar();
        if (ReceiveAllParameters(m_link, m_selection.identification().controlMode)) {
            CopyDriveSettingsToProgram();
            m_form.MemorySettings1Click();
        }
        return;
    }
}

}  // namespace kln2
