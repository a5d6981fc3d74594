#pragma once

#include "app/appservices.h"

namespace kln2 {

// The program's own answers to the main window. The link questions, the link settings, the
// firmware-register poll and the network scan go to the communication setup window and the drive
// services. Going offline closes the link. The command-line file and the save before closing go
// to the main window's project commands. The drive identification with the selection window,
// going online with its questions, the backup and the wizard are not part of the program yet and
// keep AppServices' behaviour (nothing identified, nothing written).
class ProgramServices : public AppServices {
public:
    void Load_Baud() override;
    void Save_Baud() override;
    bool IsMultiDrop() const override;
    bool IsConnected() const override;
    bool PortOpen() const override;
    void Close_Communications() override;
    bool ReadFirmwareRegisterAt(qint32 address) override;
    void OLNClick() override;
    void ScanNetworkClick() override;

    void OpenProjectFile(const QString &fileName) override;
    bool SaveDriveFile1Click() override;
};

}  // namespace kln2
