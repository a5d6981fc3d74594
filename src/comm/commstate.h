#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace kln2 {

// Program-wide state of the communication windows that is not part of the drive-model state
// (drivemodel/programstate.h holds the link flags, busState and keypadActive). One instance,
// reached through commStateData(); initCommState() puts every field back to its start value.
struct CommState {
    // The communication error dialog's answer, read by the master's error handler, which clears
    // both before it shows the dialog. Both False means Abort.
    bool errRetry = false;
    bool errIgnore = false;

    // The communication setup: result of the last open, and the online state when it was shown.
    bool portOpen = false;
    bool wasOnline = false;

    // The node tree window's mode and answer (-1: no node picked).
    bool nodePickerMode = false;
    int pickedNodeAddress = -1;

    // The drive services: firmware register and model name of the last node that answered a
    // probe, and the guard that keeps the factory access code from being written inside its own write.
    quint16 probeFirmware = 0;
    QString probeModel;
    bool factoryCodeWriting = false;

    // The parameter transfers: the slots of the transfer under way, its abort flag (the cancel
    // flag of all its requests), whether an empty transfer is reported, and whether the progress
    // window was hidden by the program rather than by the user.
    QList<quint16> parameterList;
    bool transferAborted = false;
    bool showTransferMessages = true;
    bool statusWinHidden = false;
    // The last check before a single write found a starter of another model and the user chose
    // to send only what does not depend on the model.
    bool modelIndependentOnly = false;
};

CommState &commStateData();
void initCommState();

}  // namespace kln2
