#pragma once

#include <QObject>

#include <functional>

class QAction;

namespace kln2 {

class DriveLink;

class TCtrlMeth;
class TInitMode;
class TInitMode2;
class TMainForm;

// The main window's commands that talk to the connected starter: online and offline, the
// communication setup, the drive and firmware selection, read, write and compare (also against a
// project file), the backup, the factory reset and the clock, the node of a multi-drop network
// and the network toolbar. The transfers, the identification and the Modbus exchange belong to
// the communication layer; these commands decide when they run, with which questions, and what
// happens to the selection and the views around them.
//
// It lives as long as the main window, whose commands it takes over when it is created.
class DriveCommands : public QObject {
    Q_OBJECT
public:
    DriveCommands(TMainForm &form, TCtrlMeth &selection, DriveLink &link);
    ~DriveCommands() override;

    TInitMode &InitMode() const { return *m_initMode; }
    TInitMode2 &InitMode2() const { return *m_initMode2; }

    // WriteSettingsToDrive: 1 written, 0 not.
    int WriteSettingsToDrive();
    // The dialog result of the firmware question before a write (M11 when Refuse, else M12).
    int AskFirmwareMismatch(bool Refuse);
    // The starter's set was read into the transfer column for a comparison.
    bool CompareSettingsWithDrive();
    void BackupDriveSettings();

    // The selection window, shown modally; true when it was left with Accept.
    bool ShowSelectionWindow();
    // The backup prompt; a "&Yes" makes the backup.
    void OfferBackup();
    // The node a command acts on in multi-drop mode; false when the command ends.
    bool ChooseNetworkNode();

public slots:
    void OLNClick();
    void SerialSetup1Click();
    void Readsettingsfromdrive1Click();
    void Writesettingstodrive1Click();
    void Programsettingstodrive1Click();
    void CompareFiletodrive1Click();
    void DriveSettings1Click();
    void InitializeDriveClick();
    void SetRTCClick();
    void Drive_Selection_Click();
    void ScanNetworkClick();
    void GoNetworkClick();
    // "Factory Test/Report": the test tool, after the starter's settings were read.
    void dxBarLargeButton2Click();

private:
    struct Adoption;

    // Takes the command over from the main window: a trigger while another drive command is
    // still running (its waits let events through) is ignored.
    // Routes the command's action to the handler; a command that waits on the starter shows the
    // busy cursor over the main window while it runs.
    enum class Waits { No, OnStarter };
    void take(const char *commandName, void (DriveCommands::*handler)(), Waits waits = Waits::No);

    // The identified starter against the selection; false (after M3 or M4) when the program
    // does not know it. Nothing is changed yet.
    bool PrepareAdoption(bool onlyWhenDifferent, Adoption &adoption) const;
    // Makes the identified starter the selection and rebuilds the tables.
    void ApplyAdoption(const Adoption &adoption);
    // Unsaved program values: "Save KLN2 active parameter settings?"; false when the command
    // must end (Abort, or a Yes whose save wrote nothing).
    bool AskSaveModifiedProject();

    void UpdateStatusBar();
    void ShowNetworkBarForLink();
    bool isMultiDrop() const;
    // The grid after a read: program memory only, first group, parameter page when wanted.
    void ShowProgramMemoryAfterRead();
    // The grid after a comparison: the starter's column beside the program's.
    void ShowComparison();

    TMainForm &m_form;
    TCtrlMeth &m_selection;
    DriveLink &m_link;
    TInitMode *m_initMode;
    TInitMode2 *m_initMode2;
    bool m_commandRunning = false;
};

}  // namespace kln2
