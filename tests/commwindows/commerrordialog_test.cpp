// The communication error dialog: its answers, and the Retry/Abort/Ignore decision as a
// request's error handler sees it.

#include "comm/commstate.h"
#include "comm/mastertestfixture.h"
#include "comm/modbusframes.h"
#include "commwindows/commerrordialog.h"
#include "support/testprogram.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <array>

namespace kln2::test {
namespace {

class CommErrorDialogTest : public IsolatedTest {
protected:
    // initCommState runs before the answers are set, so the fixture's true values are what each
    // test starts from.
    void SetUp() override {
        initCommState();
        // Answers of an earlier dialog must not leak into the next one.
        commStateData().errRetry = true;
        commStateData().errIgnore = true;
    }
    // Clearing both answers before a dialog means any true seen afterwards was set by that dialog.
    void clearAnswers() {
        commStateData().errRetry = false;
        commStateData().errIgnore = false;
    }
    // Declared before m_form so it is built first; the dialog is constructed with the program.
    TestProgram m_program;
    CommErrorDialog m_form{m_program};
};

// Constructing the dialog also makes it the global commErrorDialog and the installed communication
// error prompt.
TEST_F(CommErrorDialogTest, CaptionsAreTheProgramsOwn) {
    EXPECT_EQ(m_form.windowTitle(), "Error Detected");
    EXPECT_EQ(m_form.titleLabel->text(), "Communication Error");
    EXPECT_EQ(m_form.retryButton->text(), "&Retry");
    EXPECT_EQ(m_form.abortButton->text(), "&Abort");
    EXPECT_EQ(m_form.ignoreButton->text(), "&Ignore");
    EXPECT_EQ(commErrorDialog, &m_form);
    EXPECT_EQ(installedCommErrorPrompt(), &m_form);
}

// Ignore is set only when it was both offered and chosen. Cancel, a dialog closed without a
// choice, leaves both flags false, the same as Abort. The Ignore button is offered only when
// allowIgnore is set.
TEST_F(CommErrorDialogTest, EachAnswerLeavesItsFlags) {
    const struct {
        PromptButton answer;
        bool allowIgnore;
        bool retry;
        bool ignore;
    } cases[] = {
        {pbRetry, false, true, false},
        {pbAbort, false, false, false},
        {pbRetry, true, true, false},
        {pbAbort, true, false, false},
        {pbIgnore, true, false, true},
        {pbCancel, true, false, false},  // closed without a choice
    };
    for (const auto &c : cases) {
        // One scripted answer per row, and the shown list starts empty, so exactly one prompt must
        // appear.
        prompts().clear();
        prompts().then(c.answer);
        clearAnswers();
        m_form.showError(QStringLiteral("Illegal data address."), c.allowIgnore);
        EXPECT_EQ(commStateData().errRetry, c.retry) << promptButtonName(c.answer).toStdString();
        EXPECT_EQ(commStateData().errIgnore, c.ignore) << promptButtonName(c.answer).toStdString();
        ASSERT_EQ(prompts().shown().size(), 1);
        const Prompt &shown = prompts().shown().at(0);
        EXPECT_EQ(shown.title, "Error Detected");
        EXPECT_EQ(shown.text, "Illegal data address.");
        EXPECT_EQ(shown.kind, PromptKind::Error);
        EXPECT_EQ(shown.buttons, pbRetry | pbAbort | (c.allowIgnore ? pbIgnore : pbNone));
    }
}

// With no answer scripted, both flags stay false, which the handler turns into Abort.
TEST_F(CommErrorDialogTest, UnansweredPromptMeansAbort) {
    expectUnscriptedPrompts();
    clearAnswers();
    m_form.showError(QStringLiteral("No response received."), true);
    EXPECT_FALSE(commStateData().errRetry);
    EXPECT_FALSE(commStateData().errIgnore);
}

// The real dialog, with the program's message boxes in force.
// The program's message boxes as far as the dialog can tell: a service that shows windows, so
// the dialog shows itself instead of asking.
class WindowsShown final : public PromptService {
public:
    // Because showsWindows() is true, the dialog is expected to show itself modally. Reaching
    // ask() means it took the prompt path instead, so the test fails and answers Abort.
    PromptButton ask(const Prompt &prompt) override {
        ADD_FAILURE() << "the dialog asked instead of showing itself: " << prompt.text.toStdString();
        return pbAbort;
    }
    bool showsWindows() const override { return true; }
};

class CommErrorDialogWindowTest : public CommErrorDialogTest {
protected:
    // The zero-delay timer is queued before showError starts its modal loop, so `act` runs inside
    // that loop while the dialog is visible and modal. `act` must close the dialog, or showError
    // would not return. Capturing `acted` by reference is sound because showError blocks until
    // then.
    void showAndThen(bool allowIgnore, const std::function<void()> &act) {
        clearAnswers();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(m_form.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &m_form);
            act();
            acted = true;
        });
        m_form.showError(QStringLiteral("Device busy."), allowIgnore);
        EXPECT_TRUE(acted);
        EXPECT_FALSE(m_form.isVisible());
    }
    WindowsShown m_windows;
    PromptServiceGuard m_messageBoxes{&m_windows};
};

// Each button, clicked in turn, leaves exactly its own flag.
TEST_F(CommErrorDialogWindowTest, ButtonsSetTheAnswers) {
    showAndThen(true, [&] {
        EXPECT_EQ(m_form.messageLabel->text(), "Device busy.");
        EXPECT_TRUE(m_form.ignoreButton->isEnabled());
        m_form.retryButton->click();
    });
    EXPECT_TRUE(commStateData().errRetry);
    EXPECT_FALSE(commStateData().errIgnore);

    showAndThen(true, [&] { m_form.ignoreButton->click(); });
    EXPECT_FALSE(commStateData().errRetry);
    EXPECT_TRUE(commStateData().errIgnore);

    showAndThen(true, [&] { m_form.abortButton->click(); });
    EXPECT_FALSE(commStateData().errRetry);
    EXPECT_FALSE(commStateData().errIgnore);
}

// Clicking a disabled Ignore leaves the dialog open; only Abort closes it, and Ignore stays false.
TEST_F(CommErrorDialogWindowTest, IgnoreIsDisabledWhenNotAllowed) {
    showAndThen(false, [&] {
        EXPECT_FALSE(m_form.ignoreButton->isEnabled());
        m_form.ignoreButton->click();  // a disabled button does nothing
        EXPECT_TRUE(m_form.isVisible());
        m_form.abortButton->click();
    });
    EXPECT_FALSE(commStateData().errIgnore);
}

// Escape and Return both end with neither flag set, so Return does not trigger Retry as a default.
TEST_F(CommErrorDialogWindowTest, EscapeAndEnterBothMeanAbort) {
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        showAndThen(true, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&m_form, &press);
        });
        EXPECT_FALSE(commStateData().errRetry) << key;
        EXPECT_FALSE(commStateData().errIgnore) << key;
    }
}

// A request's error handler in the way the communication setup uses the dialog.
class ErrorDecisionTest : public MasterTest {
protected:
    // The handler clears the answers, shows the dialog, and maps the flags with Ignore checked
    // first, then Retry, else Abort.
    void SetUp() override {
        MasterTest::SetUp();
        initCommState();
        m_master.m_evtError = [this](ModbusResult, const QString &text, bool allowIgnore,
                                   ModbusErrorAction &action) {
            commStateData().errRetry = false;
            commStateData().errIgnore = false;
            m_form.showError(text, allowIgnore);
            action = commStateData().errIgnore ? meaIgnore : commStateData().errRetry ? meaRetry : meaAbort;
        };
    }
    TestProgram m_program;
    CommErrorDialog m_form{m_program};
};

// Every request gets the same exception answer. Retry, Retry, Abort gives three prompts and three
// sends, and the read fails without the error being marked ignored.
TEST_F(ErrorDecisionTest, RetryAbortAndIgnoreThroughThePrompts) {
    ASSERT_TRUE(open(zmmModbusRtu));
    m_line.setResponder([](const QByteArray &) { return ScriptedLine::Reply{{0, rtu("01 83 02")}}; });
    prompts().then(pbRetry, "Illegal data address.").then(pbRetry).then(pbAbort);
    std::array<quint16, 2> values{};
    ModbusRequest rs;
    EXPECT_FALSE(m_master.readHoldingRegisters(1, 0x1001, values, &rs));
    EXPECT_EQ(m_line.writes().size(), 3);
    EXPECT_EQ(prompts().shown().size(), 3);
    EXPECT_FALSE(rs.errorWasIgnored);

    prompts().clear();
    // With zmoAllowIgnoreError, the prompt offers Ignore. Choosing it still makes the read return
    // false, but errorWasIgnored is set.
    prompts().then(pbIgnore);
    ModbusRequest allowed;
    allowed.options = zmoAllowIgnoreError;
    EXPECT_FALSE(m_master.readHoldingRegisters(1, 0x1001, values, &allowed));
    EXPECT_TRUE(allowed.errorWasIgnored);
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(prompts().shown().at(0).buttons & pbIgnore);
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join("; ").toStdString();
}

}  // namespace
}  // namespace kln2::test
