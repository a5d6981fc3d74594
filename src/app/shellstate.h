#pragma once

#include <QString>

#include <memory>

namespace kln2 {

class TConnectedWindow;
class TGroupPrm2;
class TLoading;
class TMainForm;
class TPSetup;
class TQuickSetup;
class TUserInformation;

// Program-wide state of the application shell: the start-up sequence's flags and the input and
// result globals of its small dialogs. One instance, reached through Shell(); InitShellState()
// puts every field back to its start value. The drive model's state (selection, link, options,
// command-line file) lives in drivemodel/programstate.h.
struct ShellState {
    // The start-up sequence has been armed once; it never runs a second time.
    bool StartupTimerStarted = false;

    // The connected-question window: its two texts, and the answer
    // (0 closed without an answer, 1 "&No", 2 "&Yes").
    QString ConnectedQuestionText;
    QString ConnectedNoteText;
    qint32 ConnectedAnswer = 0;

    // The drive and firmware selection window was left with Cancel.
    bool SelectionCancelled = false;

    // The backup prompt: which question it asks (callers always set 0) and whether "&Yes" was pressed.
    qint32 BackupPromptMode = 0;
    bool BackupAccepted = false;

    // What the parameter grid and its report show: 0 program memory (one group or all),
    // 2 comparison with the starter, 5 modified parameters, 9 search result.
    quint8 OverviewMode = 0;
    // Slot of the focused grid row; -1 when none.
    qint32 SelectedParameterIndex = -1;

    // The project-information window: show only "&Close" (input), and whether it was left
    // without "&Accept" or "&Close" (result).
    bool ProjectInfoViewOnly = false;
    bool ProjectInfoCancelled = true;

    // The drive identification of the selection window: the starter's firmware number (0 under
    // the standard software) and frame rating, -1 before and after a failed identification; its
    // firmware entry and model-list position; the control-mode column of the next drive read.
    qint32 ScanFirmware = -1;
    qint32 ScanFrameRating = -1;
    quint16 ScanFlashIndex = 0;
    quint16 ScanModelIndex = 0;
    quint8 DriveControlMode = 0;
    // The selection window's list entries when it was last shown or last followed the selection.
    quint16 PreviousModelIndex = 0;
    quint16 PreviousFlashIndex = 0;

    // The password dialog was left with the right access code.
    bool PasswordAccepted = false;

    // The factory-reset window: 0 no reset, 1 "Clear THR and Lockout Timers", 2 "Reset Factory
    // Default Settings", 3 "Clear kWH".
    qint32 ResetChoice = 0;
    // The clock window: no valid date and time were taken, and the ones that were.
    bool ClockCancelled = true;
    struct TClockSetting {
        quint16 Year = 2000;
        quint16 Month = 1;
        quint16 Day = 1;
        quint16 Hour = 0;
        quint16 Minute = 0;
        quint16 Second = 0;
    } ClockSetting;

    // The search window was left with "&Search" (the text is then in SearchText).
    bool SearchAccepted = false;
    // The terminal configuration window was left with "Modify Setting".
    bool ModifySettingRequested = false;
};

ShellState &Shell();
void InitShellState();

// The windows the program body creates at start-up, each named after the window.
// The loading window is owned here because the main window frees it; the others are owned by
// the program body and only referred to here.
struct ShellWindows {
    std::unique_ptr<TLoading> Loading;
    TMainForm *MainForm = nullptr;
    TConnectedWindow *ConnectedWindow = nullptr;
    TUserInformation *UserInformation = nullptr;
    TPSetup *PSetup = nullptr;
    TGroupPrm2 *GroupPrm2 = nullptr;
    TQuickSetup *QuickSetup = nullptr;
};

ShellWindows &Windows();

}  // namespace kln2
