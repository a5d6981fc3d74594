// The main window's "Factory Test/Report": online only, the starter identified and its settings
// read into the transfer column before the test tool opens, the program's own settings untouched.

#include "drivecommandsfixture.h"

#include "diagnostics/tfrmtesttool.h"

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
    trigger("dxBarLargeButton2");
    EXPECT_TRUE(windows.shown().isEmpty());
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
    windows.then(QStringLiteral("Test Tool"), [&](QDialog &d) {
        auto &tool = static_cast<TfrmtestTool &>(d);
        shownModel = tool.ModelField->currentText();
        d.reject();
    });
    trigger("dxBarLargeButton2");
    EXPECT_EQ(windows.shown(), QList<QString>{QStringLiteral("Test Tool")});
    EXPECT_EQ(shownModel, QStringLiteral("KLN2-361"));
    EXPECT_EQ(driveValue(QStringLiteral("F013")), whole(77));
    EXPECT_EQ(programValue(QStringLiteral("F013")), programF013);
}

// Another starter than selected: it is adopted, then the operator is asked; No opens nothing.
TEST_F(TestToolCommand, AnotherStarterIsAdoptedAndAskedAbout) {
    select(kFirmware400, kKln2_150);
    startSim();
    goOnlineDirect();
    prompts().then(pbNo, kReadBeforeTest);
    trigger("dxBarLargeButton2");
    EXPECT_TRUE(windows.shown().isEmpty());
    EXPECT_EQ(State().SelectedFrameRating, 361);
    EXPECT_EQ(State().SelectedFlashNumber, 401);
}

}  // namespace
}  // namespace kln2::test
