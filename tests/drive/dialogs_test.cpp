/*
 * Checks three dialogs through scripted modal runs: the starter-connected window's captions and
 * its answer for yes, no and close, the backup prompt's answer when one object is shown twice, and
 * the last-resort handler's message, prompt kind and recovery order. ModalScript queues an action
 * keyed by window title, and showModal runs the dialog so that action fires inside its modal loop.
 * prompts() records every message box shown. Each test is an IsolatedTest with the program state
 * reset in SetUp.
 */
#include "widgets/lastresorthandler.h"
#include "drive/backuppromptdialog.h"
#include "drive/starterconnecteddialog.h"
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
    // Resets the shared program state before each test, because the last-resort test sets
    // programStarted and then expects the handler to clear it.
    void SetUp() override {
        initProgramState();
    }
};

TEST_F(Dialogs, ConnectedWindowAnswers) {
    StarterConnectedDialog window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("KLN2 Soft Starter Connected?"));
    EXPECT_EQ(window.yesButton()->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(window.yesButton()->description(), QStringLiteral("Continue and start scanning..."));
    EXPECT_EQ(window.noButton()->text(), QStringLiteral("&No"));
    EXPECT_EQ(window.noButton()->description(), QStringLiteral("No, continue to selection window"));

    struct Row {
        const char *what;
        ModalScript::Action action;
        int answer;
    };
    // The expected answers are 2 for yes, 1 for no and 0 when the dialog is rejected, which is
    // what answer() reports after the modal run.
    const Row rows[] = {
        {"yes", [](QDialog &d) { static_cast<StarterConnectedDialog &>(d).yesButton()->click(); }, 2},
        {"no", [](QDialog &d) { static_cast<StarterConnectedDialog &>(d).noButton()->click(); }, 1},
        {"closed", [](QDialog &d) { d.reject(); }, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ModalScript script;
        // Each showing starts from what the one before left (the last rows answer less).
        window.setTexts(QStringLiteral("Is it there?\r\r* cable"), QStringLiteral("-"));
        script.then(QStringLiteral("KLN2 Soft Starter Connected?"), row.action);
        showModal(window);
        EXPECT_EQ(window.answer(), row.answer);
        EXPECT_EQ(window.questionLabel()->text(), QStringLiteral("Is it there?\n\n* cable"));
        EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("-"));
        EXPECT_TRUE(script.mismatches().isEmpty());
    }
}

TEST_F(Dialogs, BackupPromptAnswers) {
    // One prompt for both answers: the "&Yes" of the first showing must not survive into the second.
    BackupPromptDialog prompt;
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        ModalScript script;
        script.then(QStringLiteral("Backup Parameters"),
                    [yes](QDialog &d) { (yes ? static_cast<BackupPromptDialog &>(d).yesButton() : static_cast<BackupPromptDialog &>(d).noButton())->click(); });
        showModal(prompt);
        EXPECT_EQ(prompt.backupAccepted(), yes);
        EXPECT_EQ(prompt.questionLabel()->text(),
                  QStringLiteral("Would you like to make a backup copy of the KLN2 parameters before continuing?"));
    }
}

TEST_F(Dialogs, LastResortBoxUsesTheLatestWindowsWording) {
    bool recovered = false;
    LastResortHandler::setRecoveryAction([&] { recovered = true; });
    bool recoveredBeforeBox = false;
    // The observer runs when the box appears and copies the recovery flag at that moment, so the
    // test can require recovery to have happened before the message.
    prompts().setObserver([&](const Prompt &, PromptButton) { recoveredBeforeBox = recovered; });

    struct Row {
        const char *ending;
        QString expected;
    };
    // The message is "EXCEPTION ERROR : " followed by the reason and then the installed ending
    // exactly as given, with or without the space before the "!".
    const Row rows[] = {{" Program Aborted !", QStringLiteral("EXCEPTION ERROR : disk gone Program Aborted !")},
                        {" Program Aborted!", QStringLiteral("EXCEPTION ERROR : disk gone Program Aborted!")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.ending);
        prompts().clear();
        prompts().then(pbOk);
        programState().programStarted = true;
        LastResortHandler::install(QString::fromLatin1(row.ending));
        // handle shows one error box and then throws ProgramTerminated; the checks below require
        // that it also clears programStarted.
        EXPECT_THROW(LastResortHandler::handle(QStringLiteral("disk gone")), ProgramTerminated);
        ASSERT_EQ(prompts().shown().size(), 1);
        EXPECT_EQ(prompts().shown().first().text, row.expected);
        EXPECT_EQ(prompts().shown().first().kind, PromptKind::Error);
        EXPECT_FALSE(programState().programStarted);
        EXPECT_TRUE(recoveredBeforeBox);
    }
    // Clears the recovery action so nothing later calls a lambda that holds references to this
    // test's locals.
    LastResortHandler::setRecoveryAction(nullptr);

    // Creating a window installs its handler.
    LastResortHandler::install(QStringLiteral(" Program Aborted !"));
    StarterConnectedDialog window;
    // Constructing the window installs its own ending, which replaces the one installed just
    // above.
    EXPECT_EQ(LastResortHandler::abortedText(), QStringLiteral(" Program Aborted!"));
}

}  // namespace
}  // namespace kln2::test
