#pragma once

#include <QWidget>

class QTimer;

namespace kln2 {

class BusOwner;

// The keypad window. This program shows no keypad emulation; what remains is the hand-over of
// the bus between the polling loops (monitor, trend, status) and a keypad: each loop pass ends
// with synchronizeWithKeypad, which sets busState for the next pass.
class KeypadWindow : public QWidget {
    Q_OBJECT
public:
    explicit KeypadWindow(QWidget *parent = nullptr);
    ~KeypadWindow() override;

    void showKeypad(bool callerIsActive, bool panelTrigger);
    void hideKeypad();
    // Once per loop pass. Without an active keypad a set trigger hands the bus over for this
    // pass only (busState 2, trigger cleared); otherwise the loops keep it (busState 1). An
    // active keypad keeps the bus. The caller names the bus owner its loop polls under.
    static void synchronizeWithKeypad(BusOwner &bus, bool &panelTrigger);

    QTimer *keypadTimer = nullptr;
};

// The instance created at program start (nullptr before it and after it is gone).
extern KeypadWindow *keypadWindow;

}  // namespace kln2
