// The keypad hand-over at the end of each polling pass.

#include "comm/busowner.h"
#include "commwindows/keypadwindow.h"
#include "drivemodel/programstate.h"
#include "support/testsupport.h"

#include <QTimer>

namespace kln2::test {
namespace {

class OperatorPanelTest : public IsolatedTest {
protected:
    void SetUp() override { initProgramState(); }
};

// With the keypad inactive and no trigger, the bus goes back to 1 (2 → 1). A trigger moves it to 2
// and is cleared. With the keypad active, 0 or 1 become 2 and the trigger is kept, while 3 stays
// 3.
TEST_F(OperatorPanelTest, BusStateAfterAPass) {
    const struct {
        bool keypadActive;
        qint32 busBefore;
        bool trigger;
        qint32 busAfter;
        bool triggerAfter;
    } cases[] = {
        {false, 1, false, 1, false}, {false, 2, false, 1, false}, {false, 1, true, 2, false},
        {false, 2, true, 2, false},  {true, 1, false, 2, false},  {true, 0, true, 2, true},
        {true, 2, false, 2, false},  {true, 3, false, 3, false},
    };
    for (const auto &c : cases) {
        programState().keypadActive = c.keypadActive;
        programState().busState = c.busBefore;
        bool trigger = c.trigger;
        KeypadWindow::synchronizeWithKeypad(busOwner(), trigger);
        EXPECT_EQ(programState().busState, c.busAfter) << c.keypadActive << " " << c.busBefore << " " << c.trigger;
        EXPECT_EQ(trigger, c.triggerAfter) << c.keypadActive << " " << c.busBefore << " " << c.trigger;
    }
}

// The trigger is cleared by the first pass, so the second pass hands the bus back (2 → 1).
TEST_F(OperatorPanelTest, TriggerHandsTheBusOverForOnePassOnly) {
    EXPECT_FALSE(programState().keypadActive);
    bool trigger = true;
    KeypadWindow::synchronizeWithKeypad(busOwner(), trigger);
    EXPECT_EQ(programState().busState, 2);
    KeypadWindow::synchronizeWithKeypad(busOwner(), trigger);
    EXPECT_EQ(programState().busState, 1);
}

// Construction registers the panel as keypadWindow with its timer stopped. Showing and then hiding
// the keypad leaves busState at 1 and the panel hidden.
TEST_F(OperatorPanelTest, WindowHasNoKeypadOfItsOwn) {
    KeypadWindow panel;
    EXPECT_EQ(panel.windowTitle(), "Keypad");
    EXPECT_EQ(keypadWindow, &panel);
    EXPECT_FALSE(panel.keypadTimer->isActive());
    programState().busState = 1;
    panel.showKeypad(true, true);
    panel.hideKeypad();
    EXPECT_EQ(programState().busState, 1);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace kln2::test
