#pragma once

#include "drive/driveidentification.h"

#include <QString>

namespace kln2 {

// The work that the main window's start, heartbeat and close hand to other parts of the program:
// the communication setup window and the drive services behind it, the drive and firmware
// selection, the project commands and the start-up wizard. The main window reaches them only
// through this interface, so its start-up questions and heartbeat rules stay the same whichever
// implementation answers (tests answer with a script).
//
// The bodies here are what the program does while those parts are not yet in it: the link
// never opens, nothing can be identified or scanned, and there is no file to save to.
class AppServices {
public:
    virtual ~AppServices();

    // --- Communication setup window and drive gateway
    // Loads the stored communication settings; never opens the port.
    virtual void loadBaud() {}
    // Stores the communication settings.
    virtual void saveBaud() {}
    virtual bool isMultiDrop() const { return false; }
    // The port or the TCP connection is still there (a pulled USB adapter closes it).
    virtual bool isConnected() const { return false; }
    virtual bool portOpen() const { return false; }
    virtual void closeCommunications() {}
    // One read of the firmware-revision register of `address`, errors ignored silently; it ends
    // early, failed, once `*cancel` reads true.
    virtual bool readFirmwareRegisterAt(qint32 address, const bool *cancel);

    // --- Main-window commands that belong to the drive commands, selection and wizard
    // The communication setup window; the link may be online afterwards.
    virtual void showCommunicationSetup() {}
    // Toggles the link (online: goes offline).
    virtual void toggleOnline() {}
    virtual void scanNetwork() {}
    // Identifies the starter at deviceAddress; true when it answered.
    virtual bool scandriveprocedure(int mode);
    // What the last identification found.
    virtual DriveIdentification driveIdentification() const { return {}; }
    virtual void transferScanDataToTable() {}
    // Shows the drive and firmware selection modally; true when it was left with Accept.
    virtual bool showSelectionWindow();
    virtual void backupDriveSettings() {}
    // The start-up wizard.
    virtual void runStartupWizard() {}
    // The node a command acts on in multi-drop mode; false when the command must end.
    virtual bool chooseNetworkNode() { return true; }

    // --- Project commands
    // Opens the project named on the command line.
    virtual void openProjectFile(const QString &fileName);
    // "Save As": true only when the project was written to a file.
    virtual bool saveProjectUnderNewName();
};

}  // namespace kln2
