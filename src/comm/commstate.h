#pragma once

namespace kln2 {

// Program-wide state of the communication windows that is not part of the drive-model state
// (drivemodel/programstate.h holds the link flags, BusState and KeypadActive). One instance,
// reached through CommStateData(); InitCommState() puts every field back to its start value.
struct CommState {
    // The communication error dialog's answer, read by the master's error handler, which clears
    // both before it shows the dialog. Both False means Abort.
    bool ErrRetry = false;
    bool ErrIgnore = false;
};

CommState &CommStateData();
void InitCommState();

}  // namespace kln2
