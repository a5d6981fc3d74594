/*
 * Checks the stand-alone dialogs and the last-resort error handler against a freshly initialised
 * program state. A ModalScript queues an action per dialog title; showModal blocks until that
 * action has closed the dialog, after which the dialog's answer and labels are checked. The
 * last-resort test queues the error box's answer, watches the order of recovery and box through
 * the prompt observer, and checks that handle() throws ProgramTerminated, clears ProgramStarted
 * and builds its text from "EXCEPTION ERROR : ", the message and the installed ending.
 */
#include "app/lastresorthandler.h"
#include "app/tbackupview.h"
#include "app/tconnectedwindow.h"
#include "drivemodel/programstate.h"
#include "platform/fatal.h"
#include "widgets/modalrunner.h"
#include "support/testsupport.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QPushButton>

namespace kln2::test {
namespace {

class Dialogs : public IsolatedTest {
protected:
    // Every test starts from a freshly initialised program state, so State() flags from an earlier
    // test do not leak in.
    void SetUp() override {
        InitProgramState();
    }
};

TEST_F(Dialogs, ConnectedWindowAnswers) {
    TConnectedWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KLN2 Soft Starter Connected?"));
    EXPECT_EQ(window.YesButton()->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(window.YesButton()->description(), QStringLiteral("Continue and start scanning..."));
    EXPECT_EQ(window.NoButton()->text(), QStringLiteral("&No"));
    EXPECT_EQ(window.NoButton()->description(), QStringLiteral("No, continue to selection window"));

    struct Row {
        const char *what;
        ModalScript::Action action;
        int answer;
    };
    // Answer codes: Yes gives 2, No gives 1, and closing the dialog (reject) gives 0.
    const Row rows[] = {
        {"yes", [](QDialog &d) { static_cast<TConnectedWindow &>(d).YesButton()->click(); }, 2},
        {"no", [](QDialog &d) { static_cast<TConnectedWindow &>(d).NoButton()->click(); }, 1},
        {"closed", [](QDialog &d) { d.reject(); }, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // A new script per row, so mismatches() reports only this showing.
        ModalScript script;
        // Each showing starts from what the one before left (the last rows answer less).
        window.setTexts(QStringLiteral("Is it there?\r\r* cable"), QStringLiteral("-"));
        script.then(QStringLiteral("KLN2 Soft Starter Connected?"), row.action);
        showModal(window);
        EXPECT_EQ(window.answer(), row.answer);
        // setTexts turns the carriage returns into line feeds: "Is it there?\r\r* cable" becomes
        // "Is it there?\n\n* cable".
        EXPECT_EQ(window.QuestionLabel()->text(), QStringLiteral("Is it there?\n\n* cable"));
        EXPECT_EQ(window.NoteLabel()->text(), QStringLiteral("-"));
        EXPECT_TRUE(script.mismatches().isEmpty());
    }
}

TEST_F(Dialogs, BackupPromptAnswers) {
    // One prompt for both answers: the "&Yes" of the first showing must not survive into the second.
    TBackupView prompt;
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        ModalScript script;
        script.then(QStringLiteral("Backup Parameters"),
                    [yes](QDialog &d) { (yes ? static_cast<TBackupView &>(d).YesButton() : static_cast<TBackupView &>(d).NoButton())->click(); });
        showModal(prompt);
        EXPECT_EQ(prompt.backupAccepted(), yes);
        EXPECT_EQ(prompt.QuestionLabel()->text(),
                  QStringLiteral("Would you like to make a backup copy of the KLN2 parameters before continuing?"));
    }
}

TEST_F(Dialogs, LastResortBoxUsesTheLatestWindowsWording) {
    bool recovered = false;
    LastResortHandler::setRecoveryAction([&] { recovered = true; });
    bool recoveredBeforeBox = false;
    // The observer runs when the box is shown, so it records whether the recovery action had
    // already run by then.
    prompts().setObserver([&](const Prompt &, PromptButton) { recoveredBeforeBox = recovered; });

    struct Row {
        const char *ending;
        QString expected;
    };
    // The box ends with exactly the text given to install(), with or without the space before "!".
    const Row rows[] = {{" Program Aborted !", QStringLiteral("EXCEPTION ERROR : disk gone Program Aborted !")},
                        {" Program Aborted!", QStringLiteral("EXCEPTION ERROR : disk gone Program Aborted!")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ending);
        prompts().clear();
        prompts().then(pbOk);
        // Set true so the test can see handle() clear it.
        State().ProgramStarted = true;
        LastResortHandler::install(QString::fromLatin1(row.ending));
        EXPECT_THROW(LastResortHandler::handle(QStringLiteral("disk gone")), ProgramTerminated);
        ASSERT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(prompts().shown().first().text, row.expected);
        EXPECT_EQ(prompts().shown().first().kind, PromptKind::Error);
        EXPECT_FALSE(State().ProgramStarted);
        EXPECT_TRUE(recoveredBeforeBox);
    }
    // Cleared because the installed lambda refers to a local of this test and must not run after
    // the test ends.
    LastResortHandler::setRecoveryAction(nullptr);

    // Creating a window installs its handler.
    LastResortHandler::install(QStringLiteral(" Program Aborted !"));
    TConnectedWindow window;
    // Building the window replaced the ending installed just before with its own wording, without
    // the space.
    EXPECT_EQ(LastResortHandler::abortedText(), QStringLiteral(" Program Aborted!"));
}

}  // namespace
}  // namespace kln2::test
