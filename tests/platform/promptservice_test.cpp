#include "platform/fatal.h"
#include "platform/promptservice.h"
#include "support/testsupport.h"

using namespace kln2;

namespace {

TEST(PromptServiceTest, ScriptAnswersInOrderAndRecordsTexts) {
    ScriptedPromptService script;
    PromptServiceGuard guard(&script);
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
    script.setStrict(true);
    script.then(pbYes, QStringLiteral("Save"));
    EXPECT_EQ(ask(PromptKind::Confirmation, QStringLiteral("Something else?"), pbOk | pbCancel), pbYes);
    EXPECT_EQ(ask(PromptKind::Confirmation, QStringLiteral("Unscripted?"), pbYes | pbNo | pbCancel), pbCancel);
    EXPECT_EQ(script.mismatches().size(), 3);  // wrong text, answer not offered, unscripted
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
    for (const Case &c : cases) {
        Prompt p;
        p.buttons = c.buttons;
        p.defaultButton = c.requested;
        EXPECT_EQ(effectiveDefault(p), c.def) << c.buttons;
        EXPECT_EQ(escapeAnswer(c.buttons), c.escape) << c.buttons;
    }
}

TEST(PromptServiceTest, FatalErrorShowsItsBoxAndEndsThroughTheHandler) {
    ScriptedPromptService script;
    PromptServiceGuard guard(&script);
    try {
        fatalProgramError(QStringLiteral("Invalid device model index."));
        FAIL() << "fatalProgramError returned";
    } catch (const ProgramTerminated &e) {
        EXPECT_EQ(e.text, QStringLiteral("Invalid device model index."));
    }
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().front().kind, PromptKind::Error);
    EXPECT_EQ(script.shown().front().buttons, PromptButtons(pbOk));
}

}  // namespace
