/*
 * Keeps a global pointer to the first keypad window and passes each polling loop's end-of-pass bus
 * hand-over on to the bus owner the caller names.
 */
#include "commwindows/keypadwindow.h"

#include "comm/busowner.h"

#include "drivemodel/programstate.h"

#include <QTimer>

namespace kln2 {

KeypadWindow *keypadWindow = nullptr;

KeypadWindow::KeypadWindow(QWidget *parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Keypad"));
    keypadTimer = new QTimer(this);
    if (!keypadWindow)
        keypadWindow = this;
}

KeypadWindow::~KeypadWindow() {
    if (keypadWindow == this)
        keypadWindow = nullptr;
}

void KeypadWindow::showKeypad(bool callerIsActive, bool panelTrigger) {
    Q_UNUSED(callerIsActive);
    Q_UNUSED(panelTrigger);
}

void KeypadWindow::hideKeypad() {}

void KeypadWindow::synchronizeWithKeypad(BusOwner &bus, bool &panelTrigger) {
    // The trigger is passed by reference, so the bus owner can clear the caller's flag.
    bus.synchronizeWithKeypad(panelTrigger);
}

}  // namespace kln2
