#pragma once

#include "app/appservices.h"
#include "drive/drivecommandshost.h"

namespace kln2 {

class DriveCommands;
class DriveLink;
class DriveSelectionDialog;
class Program;

// What these services hand on to the main window: what the drive commands use of it, and its
// start-up wizard.
class ProgramServicesHost : public DriveCommandsHost {
public:
    virtual void runStartupWizard() = 0;
};

// The program's own answers to the main window. The link questions, the link settings and the
// firmware-register poll go to the program's drive link and the drive services; the
// communication setup, online and offline, the network scan, the drive identification, the
// selection window and the backup to the drive commands once the program body has created them
// (until then going offline only closes the link and the scan only scans). The command-line file
// and the save before closing go to the main window's project commands, the wizard to the main
// window's wizard command.
class ProgramServices : public AppServices {
public:
    // Not owned; the drive commands belong to the main window.
    void setDriveCommands(DriveCommands *commands) { m_commands = commands; }
    // Not owned; what is program-wide: the link these services ask and its flags. Without it
    // there is no link to ask about, the port counts as closed and nothing goes offline.
    void setProgram(Program *program) { m_program = program; }
    // Not owned; the program body's main window, which these services answer.
    void setMainForm(ProgramServicesHost *form) { m_form = form; }
    // Not owned; the program body's drive and firmware selection, whose identification the
    // services run and report.
    void setSelectionWindow(DriveSelectionDialog *selection) { m_selection = selection; }

    void loadBaud() override;
    void saveBaud() override;
    bool isMultiDrop() const override;
    bool isConnected() const override;
    bool portOpen() const override;
    void closeCommunications() override;
    bool readFirmwareRegisterAt(qint32 address, const bool *cancel) override;
    void toggleOnline() override;
    void scanNetwork() override;

    void openProjectFile(const QString &fileName) override;
    bool saveProjectUnderNewName() override;
    void showCommunicationSetup() override;
    bool scandriveprocedure(int mode) override;
    DriveIdentification driveIdentification() const override;
    void transferScanDataToTable() override;
    bool showSelectionWindow() override;
    void backupDriveSettings() override;
    void runStartupWizard() override;
    bool chooseNetworkNode() override;

private:
    DriveLink *link() const;

    DriveCommands *m_commands = nullptr;
    Program *m_program = nullptr;
    ProgramServicesHost *m_form = nullptr;
    DriveSelectionDialog *m_selection = nullptr;
};

}  // namespace kln2
