/*
 * Keypad window whose click and hide handlers do nothing; the static SynchronizeWithKeypad hands
 * the keypad hand-over straight to the bus owner.
 */
#include "commwindows/operatorpanel.h"

#include "comm/busowner.h"

#include "drivemodel/programstate.h"

#include <QTimer>

namespace kln2 {

TOperatorPanel *OperatorPanel = nullptr;

TOperatorPanel::TOperatorPanel(QWidget *parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Keypad"));
    Timer1 = new QTimer(this);
    // Only the first panel registers, so later panels never replace it in OperatorPanel.
    if (!OperatorPanel)
        OperatorPanel = this;
}

TOperatorPanel::~TOperatorPanel() {
    if (OperatorPanel == this)
        OperatorPanel = nullptr;
}

void TOperatorPanel::DigitalOperator1Click(bool CallerIsActive, bool PanelTrigger) {
    Q_UNUSED(CallerIsActive);
    Q_UNUSED(PanelTrigger);
}

void TOperatorPanel::HideKeypad() {}

void TOperatorPanel::SynchronizeWithKeypad(bool &PanelTrigger) { busOwner().SynchronizeWithKeypad(PanelTrigger); }

}  // namespace kln2
