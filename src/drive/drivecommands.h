#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace kln2 {

class DriveLink;
class Program;
struct ProgramState;

class DriveSelectionDialog;
class FactoryResetDialog;
class ClockDialog;
class DriveCommandsHost;

// The main window's commands that talk to the connected starter: online and offline, the
// communication setup, the drive and firmware selection, read, write and compare (also against a
// project file), the backup, the factory reset and the clock, the node of a multi-drop network
// and the network toolbar. The transfers, the identification and the Modbus exchange belong to
// the communication layer; these commands decide when they run, with which questions, and what
// happens to the selection and the views around them.
//
// It lives as long as the main window, whose commands it takes over when it is created; the
// window hands it what it needs through DriveCommandsHost.
class DriveCommands : public QObject {
    Q_OBJECT
public:
    DriveCommands(Program &program, DriveCommandsHost &form, DriveSelectionDialog &selection);
    ~DriveCommands() override;

    FactoryResetDialog &factoryResetDialog() const { return *m_factoryResetDialog; }
    ClockDialog &clockDialog() const { return *m_clockDialog; }

    // writeSettingsToDrive: 1 written, 0 not.
    int writeSettingsToDrive();
    // The dialog result of the firmware question before a write (M11 when Refuse, else M12).
    int askFirmwareMismatch(bool refuse);
    // The starter's set was read into the transfer column for a comparison.
    bool compareSettingsWithDrive();
    void backupDriveSettings();

    // The selection window, shown modally; true when it was left with Accept.
    bool showSelectionWindow();
    // The backup prompt; a "&Yes" makes the backup.
    void offerBackup();
    // The node a command acts on in multi-drop mode; false when the command ends.
    bool chooseNetworkNode();

public slots:
    void toggleOnline();
    void showCommunicationSetup();
    void readFromStarter();
    void writeToStarter();
    void compareWithStarter();
    void compareFileWithStarter();
    void readStarterMemory();
    void factoryResetStarter();
    void setStarterClock();
    void openDriveSelection();
    void scanNetwork();
    void runNetworkAction();
    // "Factory Test/Report": the test tool, after the starter's settings were read.
    void runFactoryTest();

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
    bool prepareAdoption(bool onlyWhenDifferent, Adoption &adoption) const;
    // Makes the identified starter the selection and rebuilds the tables.
    void applyAdoption(const Adoption &adoption);
    // Unsaved program values: "Save KLN2 active parameter settings?"; false when the command
    // must end (Abort, or a Yes whose save wrote nothing).
    bool askSaveModifiedProject();

    void updateStatusBar();
    void showNetworkBarForLink();
    bool isMultiDrop() const;
    // The selection's identification of the starter at the address in force, under the busy
    // cursor: it waits on the starter.
    bool identifyConnectedStarter();
    // The grid after a read: program memory only, first group, parameter page when wanted.
    void showProgramMemoryAfterRead();
    // The grid after a comparison: the starter's column beside the program's.
    void showComparison();

    Program &m_program;
    ProgramState &m_state;
    DriveCommandsHost &m_form;
    QWidget &m_window;
    DriveSelectionDialog &m_selection;
    DriveLink &m_link;
    FactoryResetDialog *m_factoryResetDialog;
    ClockDialog *m_clockDialog;
    bool m_commandRunning = false;
};

}  // namespace kln2
