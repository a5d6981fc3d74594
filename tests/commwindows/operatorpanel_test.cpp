// The keypad hand-over at the end of each polling pass.

#include "commwindows/operatorpanel.h"
#include "drivemodel/programstate.h"
#include "support/testsupport.h"

#include <QTimer>

namespace kln2::test {
namespace {

// Each test starts from freshly initialised program state, so KeypadActive is false and BusState
// has its initial value.
class OperatorPanelTest : public IsolatedTest {
protected:
    void SetUp() override { InitProgramState(); }
};

// Each row gives the keypad flag, the bus state and the trigger before a pass, then the expected
// bus state and trigger after it. With the keypad inactive, a trigger yields 2 and is cleared, and
// otherwise 1 results. With it active, 0 and 1 become 2, while 2 and 3 stay, and the trigger is
// kept.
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
        State().KeypadActive = c.keypadActive;
        State().BusState = c.busBefore;
        bool trigger = c.trigger;
        // The trigger is passed by reference because the call may clear it.
        TOperatorPanel::SynchronizeWithKeypad(trigger);
        EXPECT_EQ(State().BusState, c.busAfter) << c.keypadActive << " " << c.busBefore << " " << c.trigger;
        EXPECT_EQ(trigger, c.triggerAfter) << c.keypadActive << " " << c.busBefore << " " << c.trigger;
    }
}

// The first pass consumes the trigger and hands the bus over, so the second pass finds no trigger
// and returns the bus to 1.
TEST_F(OperatorPanelTest, TriggerHandsTheBusOverForOnePassOnly) {
    EXPECT_FALSE(State().KeypadActive);
    bool trigger = true;
    TOperatorPanel::SynchronizeWithKeypad(trigger);
    EXPECT_EQ(State().BusState, 2);
    TOperatorPanel::SynchronizeWithKeypad(trigger);
    EXPECT_EQ(State().BusState, 1);
}

// Constructing the panel sets the global OperatorPanel to it with Timer1 idle. A click on its
// operator followed by HideKeypad leaves BusState at 1 and the window hidden.
TEST_F(OperatorPanelTest, WindowHasNoKeypadOfItsOwn) {
    TOperatorPanel panel;
    EXPECT_EQ(panel.windowTitle(), "Keypad");
    EXPECT_EQ(OperatorPanel, &panel);
    EXPECT_FALSE(panel.Timer1->isActive());
    State().BusState = 1;
    panel.DigitalOperator1Click(true, true);
    panel.HideKeypad();
    EXPECT_EQ(State().BusState, 1);
    EXPECT_FALSE(panel.isVisible());
}

}  // namespace
}  // namespace kln2::test
