#pragma once

#include "app/appservices.h"

namespace kln2 {

class DriveCommands;
class DriveLink;
class TCtrlMeth;
class TMainForm;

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
    // Not owned; the program body's link. Without one there is no link to ask about.
    void setDriveLink(DriveLink *link) { m_link = link; }
    // Not owned; the program body's main window, which these services answer.
    void setMainForm(TMainForm *form) { m_form = form; }
    // Not owned; the program body's drive and firmware selection, whose identification the
    // services run and report.
    void setSelectionWindow(TCtrlMeth *selection) { m_selection = selection; }

    void Load_Baud() override;
    void Save_Baud() override;
    bool IsMultiDrop() const override;
    bool IsConnected() const override;
    bool PortOpen() const override;
    void Close_Communications() override;
    bool ReadFirmwareRegisterAt(qint32 address, const bool *cancel) override;
    void OLNClick() override;
    void ScanNetworkClick() override;

    void OpenProjectFile(const QString &fileName) override;
    bool SaveDriveFile1Click() override;
    void SerialSetup1Click() override;
    bool scandriveprocedure(int mode) override;
    DriveIdentification driveIdentification() const override;
    void Transfer_ScanData_to_Table() override;
    bool ShowSelectionWindow() override;
    void BackupDriveSettings() override;
    void QuickClick() override;
    bool ChooseNetworkNode() override;

private:
    DriveCommands *m_commands = nullptr;
    DriveLink *m_link = nullptr;
    TMainForm *m_form = nullptr;
    TCtrlMeth *m_selection = nullptr;
};

}  // namespace kln2
