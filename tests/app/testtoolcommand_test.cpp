// The main window's "Factory Test/Report": online only, the starter identified and its settings
// read into the transfer column before the test tool opens, the program's own settings untouched.

#include "drivecommandsfixture.h"
#include "foundation/fixedpoint.h"

#include "drive/terminalinfo.h"
#include "diagnostics/testtoolwindow.h"
#include "drivemodel/parametervalues.h"

#include <QComboBox>

namespace kln2::test {
namespace {

const QString kOfflineTest =
    QStringLiteral("You are currently offline, please go online with the KLN2 to perform test procedure.");
const QString kReadBeforeTest = QStringLiteral(
    "The current KLN2 settings must be read before performing test procedure.  This will NOT overwrite your "
    "program settings, continue?");

class TestToolCommand : public CommandsFixture {};

TEST_F(TestToolCommand, OfflineItOnlyExplains) {
    prompts().then(pbOk, kOfflineTest);
    trigger("FactoryTest");
    EXPECT_TRUE(m_windows.shown().isEmpty());
}

// The same starter as selected: no question; the tool opens with the starter's values read, and
// the program column keeps its own.
TEST_F(TestToolCommand, TheStartersSettingsAreReadBeforeTheToolOpens) {
    StarterSim::Setup setup;
    setup.commands << StarterSim::setRegister(1013, 77);
    startSim(setup);
    goOnlineDirect();
    const FixedPoint programF013 = programValue(QStringLiteral("F013"));
    QString shownModel;
    m_windows.then(QStringLiteral("Test Tool"), [&](QDialog &d) {
        auto &tool = static_cast<TestToolWindow &>(d);
        shownModel = tool.modelField->currentText();
        d.reject();
    });
    trigger("FactoryTest");
    EXPECT_EQ(m_windows.shown(), QList<QString>{QStringLiteral("Test Tool")});
    EXPECT_EQ(shownModel, QStringLiteral("KLN2-361"));
    EXPECT_EQ(driveValue(QStringLiteral("F013")), whole(77));
    EXPECT_EQ(programValue(QStringLiteral("F013")), programF013);
}

// Another starter than selected: the operator is asked before anything changes. No keeps the
// selection and the program's values; Yes adopts the starter, reads it and opens the tool.
TEST_F(TestToolCommand, AnotherStarterIsAskedAboutBeforeItIsAdopted) {
    struct Row {
        const char *what;
        PromptButton answer;
        qint32 frameRating;
        quint16 firmware;
        bool toolOpened;
        bool programValueKept;
    };
    const Row rows[] = {
        {"no", pbNo, 150, 400, false, true},
        {"yes", pbYes, 361, 401, true, false},
    };
    startSim();
    goOnlineDirect();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        select(kFirmware400, kKln2_150);
        const int slot = findParameterById(programState(), QStringLiteral("F013"));
        ASSERT_GT(slot, 0);
        const FixedPoint before = programValue(QStringLiteral("F013"));
        const FixedPoint changed = before == whole(3) ? whole(4) : whole(3);
        setParameterValue(slot, 0, false, changed);
        prompts().then(row.answer, kReadBeforeTest);
        if (row.toolOpened)
            m_windows.then(QStringLiteral("Test Tool"), [](QDialog &d) { d.reject(); });
        trigger("FactoryTest");
        EXPECT_EQ(m_windows.shown().isEmpty(), !row.toolOpened);
        EXPECT_EQ(programState().selectedFrameRating, row.frameRating);
        EXPECT_EQ(programState().selectedFlashNumber, row.firmware);
        EXPECT_EQ(programValue(QStringLiteral("F013")) == changed, row.programValueKept);
        EXPECT_TRUE(prompts().scriptDone());
    }
}

}  // namespace
}  // namespace kln2::test
