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
    bool portOpen = false;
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

    void Load_Baud() override {
        ++loadBaudCount;
        m_log << QStringLiteral("Load_Baud");
    }
    void Save_Baud() override { m_log << QStringLiteral("Save_Baud"); }
    bool IsMultiDrop() const override { return multiDrop; }
    bool IsConnected() const override { return connected; }
    bool PortOpen() const override { return portOpen; }
    void Close_Communications() override {
        m_log << QStringLiteral("Close_Communications");
        State().CommOnline = false;
        portOpen = false;
    }
    bool ReadFirmwareRegisterAt(qint32 address, const bool *cancel) override {
        pollCancel = cancel;
        readAddresses << address;
        busyCountDuringRead = State().TransferBusyCount.loadAcquire();
        m_log << QStringLiteral("ReadFirmwareRegisterAt %1").arg(address);
        if (duringRead)
            duringRead();
        return readSucceeds;
    }
    void SerialSetup1Click() override {
        m_log << QStringLiteral("SerialSetup1Click");
        if (setupGoesOnline) {
            State().CommOnline = true;
            portOpen = true;
        }
    }
    void OLNClick() override {
        m_log << QStringLiteral("OLNClick");
        if (State().CommOnline)
            Close_Communications();
    }
    void ScanNetworkClick() override {
        m_log << QStringLiteral("ScanNetworkClick");
        State().NetworkScanned = scanMarksNetworkScanned;
    }
    bool scandriveprocedure(int mode) override {
        m_log << QStringLiteral("scandriveprocedure %1").arg(mode);
        return scanSucceeds;
    }
    void Transfer_ScanData_to_Table() override { m_log << QStringLiteral("Transfer_ScanData_to_Table"); }
    bool ShowSelectionWindow() override {
        m_log << QStringLiteral("ShowSelectionWindow");
        return !selectionCancelled;
    }
    void BackupDriveSettings() override { m_log << QStringLiteral("BackupDriveSettings"); }
    void QuickClick() override { m_log << QStringLiteral("QuickClick"); }
    void OpenProjectFile(const QString &fileName) override {
        if (onOpenProjectFile)
            onOpenProjectFile();
        m_log << QStringLiteral("OpenProjectFile ") + fileName;
    }
    // Runs as the command-line file is opened.
    std::function<void()> onOpenProjectFile;
    bool SaveDriveFile1Click() override {
        m_log << QStringLiteral("SaveDriveFile1Click");
        if (saveWritesFile)
            State().ProjectModified.fill(false);
        return saveWritesFile;
    }

private:
    QStringList &m_log;
};

}  // namespace kln2::test
