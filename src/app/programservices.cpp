#include "app/programservices.h"

#include "comm/commstate.h"
#include "comm/serialsetup.h"

namespace kln2 {

// The setup window exists for the whole run once the program body has created it; before that
// (and in tools that build no windows) there is no link to ask about.

void ProgramServices::Load_Baud() {
    if (HasSerialSetup())
        SerialSetup().Load_Baud();
}

void ProgramServices::Save_Baud() {
    if (HasSerialSetup())
        SerialSetup().Save_Baud();
}

bool ProgramServices::IsMultiDrop() const { return HasSerialSetup() && SerialSetup().IsMultiDrop(); }

bool ProgramServices::IsConnected() const { return HasSerialSetup() && SerialSetup().IsConnected(); }

bool ProgramServices::PortOpen() const { return CommStateData().PortOpen; }

void ProgramServices::Close_Communications() {
    if (HasSerialSetup())
        SerialSetup().Close_Communications();
}

}  // namespace kln2
