#pragma once

#include "app/appservices.h"
#include "drivemodel/programstate.h"

#include <QStringList>

#include <functional>

namespace kln2::test {

// Answers the main window's calls into the communication setup, the drive services, the
// selection window, the project commands and the wizard from fields a test sets, and writes
// every call into a log shared with the prompts and windows the test records.
class ScriptedAppServices : public AppServices {
public:
    explicit ScriptedAppServices(QStringList &log) : m_log(log) {}

    // The link
    bool multiDrop = false;
    bool connected = true;
    bool portIsOpen = false;
    bool readSucceeds = true;
    // The communication setup window brings the link online.
    bool setupGoesOnline = true;
    // Identification of the starter succeeds.
    bool scanSucceeds = true;
    // The selection window is left with Cancel.
    bool selectionCancelled = false;
    // The network scan finds the network.
    bool scanMarksNetworkScanned = true;
    // Save As writes a file (false: cancelled or the write failed).
    bool saveWritesFile = true;

    // Runs inside the firmware-register read, while the heartbeat holds the link.
    std::function<void()> duringRead;

    int loadBaudCount = 0;
    int busyCountDuringRead = -1;
    QList<qint32> readAddresses;
    // The cancel flag the last poll was given.
    const bool *pollCancel = nullptr;

    void loadBaud() override {
        ++loadBaudCount;
        m_log << QStringLiteral("Load_Baud");
    }
    void saveBaud() override { m_log << QStringLiteral("Save_Baud"); }
    bool isMultiDrop() const override { return multiDrop; }
    bool isConnected() const override { return connected; }
    bool portOpen() const override { return portIsOpen; }
    void closeCommunications() override {
        m_log << QStringLiteral("Close_Communications");
        programState().commOnline = false;
        portIsOpen = false;
    }
    bool readFirmwareRegisterAt(qint32 address, const bool *cancel) override {
        pollCancel = cancel;
        readAddresses << address;
        busyCountDuringRead = programState().transferBusyCount.loadAcquire();
        m_log << QStringLiteral("ReadFirmwareRegisterAt %1").arg(address);
        if (duringRead)
            duringRead();
        return readSucceeds;
    }
    void showCommunicationSetup() override {
        m_log << QStringLiteral("SerialSetup1Click");
        if (setupGoesOnline) {
            programState().commOnline = true;
            portIsOpen = true;
        }
    }
    void toggleOnline() override {
        m_log << QStringLiteral("OLNClick");
        if (programState().commOnline)
            closeCommunications();
    }
    void scanNetwork() override {
        m_log << QStringLiteral("ScanNetworkClick");
        programState().networkScanned = scanMarksNetworkScanned;
    }
    bool scandriveprocedure(int mode) override {
        m_log << QStringLiteral("scandriveprocedure %1").arg(mode);
        return scanSucceeds;
    }
    void transferScanDataToTable() override { m_log << QStringLiteral("Transfer_ScanData_to_Table"); }
    bool showSelectionWindow() override {
        m_log << QStringLiteral("ShowSelectionWindow");
        return !selectionCancelled;
    }
    void backupDriveSettings() override { m_log << QStringLiteral("BackupDriveSettings"); }
    void runStartupWizard() override { m_log << QStringLiteral("QuickClick"); }
    void openProjectFile(const QString &fileName) override {
        if (onOpenProjectFile)
            onOpenProjectFile();
        m_log << QStringLiteral("OpenProjectFile ") + fileName;
    }
    // Runs as the command-line file is opened.
    std::function<void()> onOpenProjectFile;
    bool saveProjectUnderNewName() override {
        m_log << QStringLiteral("SaveDriveFile1Click");
        if (saveWritesFile)
            programState().projectModified.fill(false);
        return saveWritesFile;
    }

private:
    QStringList &m_log;
};

}  // namespace kln2::test
