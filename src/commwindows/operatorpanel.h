#pragma once

#include <QWidget>

class QTimer;

namespace kln2 {

// The keypad window. This program shows no keypad emulation; what remains is the hand-over of
// the bus between the polling loops (monitor, trend, status) and a keypad: each loop pass ends
// with SynchronizeWithKeypad, which sets BusState for the next pass.
class TOperatorPanel : public QWidget {
    Q_OBJECT
public:
    explicit TOperatorPanel(QWidget *parent = nullptr);
    ~TOperatorPanel() override;

    void DigitalOperator1Click(bool CallerIsActive, bool PanelTrigger);
    void HideKeypad();
    // Once per loop pass. Without an active keypad a set trigger hands the bus over for this
    // pass only (BusState 2, trigger cleared); otherwise the loops keep it (BusState 1). An
    // active keypad keeps the bus.
    static void SynchronizeWithKeypad(bool &PanelTrigger);

    QTimer *Timer1 = nullptr;
};

// The instance created at program start (nullptr before it and after it is gone).
extern TOperatorPanel *OperatorPanel;

}  // namespace kln2
