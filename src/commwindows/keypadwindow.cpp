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

void KeypadWindow::showKeypad(bool CallerIsActive, bool PanelTrigger) {
    Q_UNUSED(CallerIsActive);
    Q_UNUSED(PanelTrigger);
}

void KeypadWindow::hideKeypad() {}

void KeypadWindow::synchronizeWithKeypad(bool &PanelTrigger) { busOwner().synchronizeWithKeypad(PanelTrigger); }

}  // namespace kln2
