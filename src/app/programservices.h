#pragma once

#include "app/appservices.h"

namespace kln2 {

// The program's own answers to the main window: the link questions and the link settings go to
// the communication setup window. The drive identification, the firmware-register poll, the
// selection window, the network scan, the drive and project commands and the wizard are not
// part of the program yet and keep AppServices' behaviour (nothing identified, nothing written).
class ProgramServices : public AppServices {
public:
    void Load_Baud() override;
    void Save_Baud() override;
    bool IsMultiDrop() const override;
    bool IsConnected() const override;
    bool PortOpen() const override;
    void Close_Communications() override;
};

}  // namespace kln2
