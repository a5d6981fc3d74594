/*
 * Checks the prompt layer by installing a ScriptedPromptService through a PromptServiceGuard for
 * each test's scope. With it installed, ask, showWarning and showInformation take their answers
 * from a queue filled with then() instead of showing a window. An entry may also name a text the
 * prompt is expected to show. The script records the shown texts, any mismatches and the prompts
 * that found the queue empty. The tests also cover the isolated test environment's check for
 * unanswered prompts, the default and escape answers derived from a button set, prompts with no
 * service installed, and fatalProgramError ending by throwing ProgramTerminated.
 */
#include "platform/fatal.h"
#include "platform/promptservice.h"
#include "support/testsupport.h"

#include <gtest/gtest-spi.h>

using namespace kln2;

namespace {

TEST(PromptServiceTest, ScriptAnswersInOrderAndRecordsTexts) {
    ScriptedPromptService script;
    PromptServiceGuard guard(&script);
    // Answers are taken in queue order; only the first one names an expected text.
    script.then(pbNo, QStringLiteral("Overwrite")).then(pbRetry);

    EXPECT_EQ(ask(PromptKind::Confirmation, QStringLiteral("Overwrite KLN2 settings?"), pbYes | pbNo), pbNo);
    EXPECT_EQ(ask(PromptKind::Error, QStringLiteral("No response received."), pbRetry | pbAbort | pbIgnore), pbRetry);
    showWarning(QStringLiteral("afterwards"));  // unscripted: its default, OK

    EXPECT_EQ(script.shownTexts(),
              QStringList({QStringLiteral("Overwrite KLN2 settings?"), QStringLiteral("No response received."),
                           QStringLiteral("afterwards")}));
    EXPECT_TRUE(script.mismatches().isEmpty()) << script.mismatches().join('\n').toStdString();
}

TEST(PromptServiceTest, MismatchesAreRecorded) {
    ScriptedPromptService script;
    PromptServiceGuard guard(&script);
    // In strict mode the scripted Yes is still returned, even though only OK and Cancel are
    // offered; the problem is recorded instead.
    script.setStrict(true);
    script.then(pbYes, QStringLiteral("Save"));
    EXPECT_EQ(ask(PromptKind::Confirmation, QStringLiteral("Something else?"), pbOk | pbCancel), pbYes);
    // The queue is empty now, and in strict mode the prompt gets its escape answer: Cancel for
    // Yes|No|Cancel, not the default Yes.
    EXPECT_EQ(ask(PromptKind::Confirmation, QStringLiteral("Unscripted?"), pbYes | pbNo | pbCancel), pbCancel);
    EXPECT_EQ(script.mismatches().size(), 3);  // wrong text, answer not offered, unscripted
}

TEST(PromptServiceTest, UnscriptedPromptsAreKeptAcrossClear) {
    ScriptedPromptService script;
    PromptServiceGuard guard(&script);
    script.then(pbOk);
    showWarning(QStringLiteral("scripted"));
    showWarning(QStringLiteral("first without a script"));
    // clear() empties the queue but keeps the unscripted record, so the list holds both unanswered
    // prompts and not the scripted one.
    script.clear();
    // Not strict, so the unanswered prompt gets its default answer: Yes for Yes|No.
    EXPECT_EQ(ask(PromptKind::Confirmation, QStringLiteral("second without a script"), pbYes | pbNo), pbYes);
    EXPECT_EQ(script.unscripted(),
              QStringList({QStringLiteral("first without a script"), QStringLiteral("second without a script")}));
}

// A test environment fails its test on a prompt that no script answered, unless the test said
// it expects such prompts.
TEST(PromptServiceTest, TestEnvironmentFailsOnUnansweredPrompts) {
    struct Case {
        const char *name;
        int scripted;      // answers queued
        int shown;         // prompts shown
        bool expected;     // expectUnscriptedPrompts() called
        int failures;
    } cases[] = {
        {"all answered", 2, 2, false, 0},
        {"nothing shown", 0, 0, false, 0},
        {"one unanswered", 1, 2, false, 1},
        {"none answered", 0, 3, false, 1},
        {"unanswered but expected", 0, 2, true, 0},
    };
    // The environment checks for unanswered prompts as it leaves the inner scope, so the fake
    // reporter must still be active then. "none answered" shows three boxes but yields one
    // failure.
    for (const Case &c : cases) {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            test::IsolatedEnvironment env;
            for (int i = 0; i < c.scripted; ++i)
                env.prompts().then(pbOk);
            if (c.expected)
                env.expectUnscriptedPrompts();
            for (int i = 0; i < c.shown; ++i)
                showInformation(QStringLiteral("box %1").arg(i));
        }
        ASSERT_EQ(results.size(), c.failures) << c.name;
        if (c.failures > 0) {
            EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed()) << c.name;
            // The first unanswered box has index c.scripted: in "one unanswered" the single answer
            // covers box 0, so the message must name box 1.
            EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("box " + std::to_string(c.scripted)),
                      std::string::npos)
                << c.name << ": the message names the first unanswered prompt";
        }
    }
}

TEST(PromptServiceTest, DefaultsAndEscapeAnswers) {
    struct Case {
        PromptButtons buttons;
        PromptButton requested;
        PromptButton def;
        PromptButton escape;
    } cases[] = {
        {pbOk, pbNone, pbOk, pbOk},
        {pbYes | pbNo, pbNone, pbYes, pbNo},
        {pbYes | pbNo, pbNo, pbNo, pbNo},
        {pbYes | pbNo | pbCancel, pbNone, pbYes, pbCancel},
        {pbRetry | pbAbort | pbIgnore, pbNone, pbRetry, pbAbort},
        {pbOk | pbAbort, pbNone, pbOk, pbAbort},
        {pbOk | pbCancel, pbRetry, pbOk, pbCancel},  // a default outside the set is not used
    };
    // Worked examples: with Yes|No and no request the default is Yes, and a requested No wins.
    // Retry, outside OK|Cancel, falls back to OK. The escape answer is Cancel, No or Abort when
    // offered, and OK when OK is the only button.
    for (const Case &c : cases) {
        Prompt p;
        p.buttons = c.buttons;
        p.defaultButton = c.requested;
        EXPECT_EQ(effectiveDefault(p), c.def) << c.buttons;
        EXPECT_EQ(escapeAnswer(c.buttons), c.escape) << c.buttons;
    }
}

// A program without windows (a tool, a benchmark) installs no service: every prompt then takes
// its default answer at once instead of waiting on a box nobody sees.
TEST(PromptServiceTest, WithoutAServiceEveryPromptTakesItsDefaultAnswer) {
    // Installing nullptr leaves promptService() returning a service that shows no windows.
    PromptServiceGuard none(nullptr);
    struct Case {
        PromptKind kind;
        PromptButtons buttons;
        PromptButton requested;
        PromptButton answer;
    } cases[] = {
        {PromptKind::Confirmation, pbYes | pbNo, pbNo, pbNo},
        {PromptKind::Confirmation, pbYes | pbNo | pbCancel, pbNone, pbYes},
        {PromptKind::Error, pbRetry | pbAbort | pbIgnore, pbAbort, pbAbort},
        {PromptKind::Warning, pbNone, pbNone, pbOk},
    };
    // The last case offers no buttons at all and still answers OK.
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.kind, QStringLiteral("question"), c.buttons, c.requested), c.answer) << c.buttons;
    EXPECT_FALSE(promptService().showsWindows());
}

TEST(PromptServiceTest, FatalErrorShowsItsBoxAndEndsThroughTheHandler) {
    ScriptedPromptService script;
    PromptServiceGuard guard(&script);
    // fatalProgramError ends by throwing ProgramTerminated, which carries the text; a normal
    // return fails the test.
    try {
        fatalProgramError(QStringLiteral("Invalid device model index."));
        FAIL() << "fatalProgramError returned";
    } catch (const ProgramTerminated &e) {
        EXPECT_EQ(e.text, QStringLiteral("Invalid device model index."));
    }
    // Exactly one box is shown: an Error offering only OK.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().kind, PromptKind::Error);
    EXPECT_EQ(script.shown().front().buttons, PromptButtons(pbOk));
}

}  // namespace
