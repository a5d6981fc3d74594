// The communication error dialog: its answers, and the Retry/Abort/Ignore decision as a
// request's error handler sees it.

#include "comm/commstate.h"
#include "comm/mastertestfixture.h"
#include "comm/modbusframes.h"
#include "commwindows/errform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <array>

namespace kln2::test {
namespace {

// Building the one TErrForm of each test also registers it, as CaptionsAreTheProgramsOwn checks:
// it becomes ErrForm and the installed comm error prompt.
class ErrFormTest : public IsolatedTest {
protected:
    void SetUp() override {
        InitCommState();
        // Answers of an earlier dialog must not leak into the next one.
        CommStateData().ErrRetry = true;
        CommStateData().ErrIgnore = true;
    }
    // Called before each ShowError, so a flag that reads true afterwards can only have been set by
    // the dialog.
    void clearAnswers() {
        CommStateData().ErrRetry = false;
        CommStateData().ErrIgnore = false;
    }
    TErrForm form;
};

TEST_F(ErrFormTest, CaptionsAreTheProgramsOwn) {
    EXPECT_EQ(form.windowTitle(), "Error Detected");
    EXPECT_EQ(form.Label1->text(), "Communication Error");
    EXPECT_EQ(form.RetryB->text(), "&Retry");
    EXPECT_EQ(form.AbortB->text(), "&Abort");
    EXPECT_EQ(form.Ignore->text(), "&Ignore");
    EXPECT_EQ(ErrForm, &form);
    EXPECT_EQ(installedCommErrorPrompt(), &form);
}

// Retry sets only ErrRetry and Ignore sets only ErrIgnore, while Abort and Cancel leave both
// false. The prompt always offers Retry and Abort, and adds Ignore only when allowIgnore is true.
TEST_F(ErrFormTest, EachAnswerLeavesItsFlags) {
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
        prompts().clear();
        prompts().then(c.answer);
        clearAnswers();
        form.ShowError(QStringLiteral("Illegal data address."), c.allowIgnore);
        EXPECT_EQ(CommStateData().ErrRetry, c.retry) << promptButtonName(c.answer).toStdString();
        EXPECT_EQ(CommStateData().ErrIgnore, c.ignore) << promptButtonName(c.answer).toStdString();
        ASSERT_EQ(prompts().shown().size(), 1);
        const Prompt &shown = prompts().shown().at(0);
        EXPECT_EQ(shown.title, "Error Detected");
        EXPECT_EQ(shown.text, "Illegal data address.");
        EXPECT_EQ(shown.kind, PromptKind::Error);
        EXPECT_EQ(shown.buttons, pbRetry | pbAbort | (c.allowIgnore ? pbIgnore : pbNone));
    }
}

// With no answer scripted, both flags stay false, which the caller reads as abort.
TEST_F(ErrFormTest, UnansweredPromptMeansAbort) {
    expectUnscriptedPrompts();
    clearAnswers();
    form.ShowError(QStringLiteral("No response received."), true);
    EXPECT_FALSE(CommStateData().ErrRetry);
    EXPECT_FALSE(CommStateData().ErrIgnore);
}

// The real dialog, with the program's message boxes in force.
// The program's message boxes as far as the dialog can tell: a service that shows windows, so
// the dialog shows itself instead of asking.
class WindowsShown final : public PromptService {
public:
    // Reaching ask fails the test: because showsWindows returns true, the dialog must run itself
    // as a modal window instead of asking.
    PromptButton ask(const Prompt &prompt) override {
        ADD_FAILURE() << "the dialog asked instead of showing itself: " << prompt.text.toStdString();
        return pbAbort;
    }
    bool showsWindows() const override { return true; }
};

class ErrFormWindowTest : public ErrFormTest {
protected:
    // ShowError blocks while the modal form is open, so the zero-delay timer runs inside that
    // loop. It checks that the form is visible and modal, then acts, which lets the locals
    // captured by reference stay valid. After ShowError returns, the action must have run and the
    // form must be hidden.
    void showAndThen(bool allowIgnore, const std::function<void()> &act) {
        clearAnswers();
        bool acted = false;
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(QApplication::activeModalWidget(), &form);
            act();
            acted = true;
        });
        form.ShowError(QStringLiteral("Device busy."), allowIgnore);
        EXPECT_TRUE(acted);
        EXPECT_FALSE(form.isVisible());
    }
    WindowsShown windows;
    // Declared after windows, so the guard is destroyed first and the service it installed
    // outlives it.
    PromptServiceGuard messageBoxes{&windows};
};

TEST_F(ErrFormWindowTest, ButtonsSetTheAnswers) {
    showAndThen(true, [&] {
        EXPECT_EQ(form.ErrMes2->text(), "Device busy.");
        EXPECT_TRUE(form.Ignore->isEnabled());
        form.RetryB->click();
    });
    EXPECT_TRUE(CommStateData().ErrRetry);
    EXPECT_FALSE(CommStateData().ErrIgnore);

    showAndThen(true, [&] { form.Ignore->click(); });
    EXPECT_FALSE(CommStateData().ErrRetry);
    EXPECT_TRUE(CommStateData().ErrIgnore);

    showAndThen(true, [&] { form.AbortB->click(); });
    EXPECT_FALSE(CommStateData().ErrRetry);
    EXPECT_FALSE(CommStateData().ErrIgnore);
}

// With Ignore not allowed the button is disabled, so clicking it leaves the form open and only
// Abort ends it.
TEST_F(ErrFormWindowTest, IgnoreIsDisabledWhenNotAllowed) {
    showAndThen(false, [&] {
        EXPECT_FALSE(form.Ignore->isEnabled());
        form.Ignore->click();  // a disabled button does nothing
        EXPECT_TRUE(form.isVisible());
        form.AbortB->click();
    });
    EXPECT_FALSE(CommStateData().ErrIgnore);
}

TEST_F(ErrFormWindowTest, EscapeAndEnterBothMeanAbort) {
    // Both keys end the dialog with neither flag set, which means abort.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        showAndThen(true, [&] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&form, &press);
        });
        EXPECT_FALSE(CommStateData().ErrRetry) << key;
        EXPECT_FALSE(CommStateData().ErrIgnore) << key;
    }
}

// A request's error handler in the way the communication setup uses the dialog.
class ErrorDecisionTest : public MasterTest {
protected:
    // The handler mirrors how the comm setup uses the dialog: it clears both flags, shows the
    // form, then maps the result. Ignore wins over Retry, and when neither is set the action is
    // abort.
    void SetUp() override {
        MasterTest::SetUp();
        InitCommState();
        master.m_evtError = [this](TZanModbus_CheckResponseError, const QString &text, bool allowIgnore,
                                   TZanModbus_ErrorEventAction &action) {
            CommStateData().ErrRetry = false;
            CommStateData().ErrIgnore = false;
            form.ShowError(text, allowIgnore);
            action = CommStateData().ErrIgnore ? meaIgnore : CommStateData().ErrRetry ? meaRetry : meaAbort;
        };
    }
    TErrForm form;
};

TEST_F(ErrorDecisionTest, RetryAbortAndIgnoreThroughThePrompts) {
    ASSERT_TRUE(open(zmmModbusRtu));
    // Every request gets the same error reply, so each attempt raises the error handler.
    line.setResponder([](const QByteArray &) { return ScriptedLine::Reply{{0, rtu("01 83 02")}}; });
    // Retry twice, then abort, gives three writes and three prompts. The read fails and
    // ErrorWasIgnored stays false.
    prompts().then(pbRetry, "Illegal data address.").then(pbRetry).then(pbAbort);
    std::array<quint16, 2> values{};
    TZanModbus_RequestSettings rs;
    EXPECT_FALSE(master.ReadHoldingRegisters(1, 0x1001, values, &rs));
    EXPECT_EQ(line.writes().size(), 3);
    EXPECT_EQ(prompts().shown().size(), 3);
    EXPECT_FALSE(rs.ErrorWasIgnored);

    prompts().clear();
    prompts().then(pbIgnore);
    // With zmoAllowIgnoreError set, the prompt offers Ignore. Choosing it still makes the read
    // return false, but marks ErrorWasIgnored.
    TZanModbus_RequestSettings allowed;
    allowed.Options = zmoAllowIgnoreError;
    EXPECT_FALSE(master.ReadHoldingRegisters(1, 0x1001, values, &allowed));
    EXPECT_TRUE(allowed.ErrorWasIgnored);
    ASSERT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(prompts().shown().at(0).buttons & pbIgnore);
    // Lists any scripted prompt expectation that was not met, such as the expected message text.
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join("; ").toStdString();
}

}  // namespace
}  // namespace kln2::test
