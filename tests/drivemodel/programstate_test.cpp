#include "drivemodel/programstate.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

using namespace kln2;

namespace {

class ProgramStateTest : public test::IsolatedTest {};

TEST_F(ProgramStateTest, OptionGlobalsStartAtTheProgramPropertiesDefaults) {
    // Leave traces everywhere so a field that InitProgramState forgets shows up.
    ProgramState &s = State();
    s.StandardSoftwareOption = true;
    s.AutoScanAfterOnline = true;
    s.CheckLimitsOnRead = true;
    s.MaxScanNode = 200;
    s.ShowWelcomeScreen = false;
    s.AskStartupQuestions = true;
    s.OfferBackupAfterOnline = false;
    s.OpenOverviewAfterRead = false;
    s.OpenProjectInfoAfterLoad = false;
    s.OpenOverviewAfterLoad = false;
    s.ConfirmParameterChange = true;
    s.ConfirmProgramChange = true;
    s.ShowScanResults = false;
    s.AutoIgnoreCommErrors = true;
    s.FactoryAccess = true;
    s.TestTabOption = true;

    InitProgramState();

    struct Row {
        const char *option;
        bool actual;
        bool expected;
    };
    const Row rows[] = {
        {"L1A", s.StandardSoftwareOption, false},  {"L3", s.AutoScanAfterOnline, false},
        {"L27", s.CheckLimitsOnRead, false},       {"L4", s.ShowWelcomeScreen, true},
        {"L5", s.AskStartupQuestions, false},      {"L26", s.OfferBackupAfterOnline, true},
        {"L7", s.OpenOverviewAfterRead, true},     {"L8", s.OpenProjectInfoAfterLoad, true},
        {"L13", s.OpenOverviewAfterLoad, true},    {"L2", s.ConfirmParameterChange, false},
        {"L20", s.ConfirmProgramChange, false},    {"L12", s.ShowScanResults, true},
        {"L22", s.AutoIgnoreCommErrors, false},    {"L15", s.FactoryAccess, false},
        {"L31", s.TestTabOption, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.option;
    EXPECT_EQ(s.MaxScanNode, 16);
}

TEST_F(ProgramStateTest, StartValuesOfLinkSelectionAndProject) {
    ProgramState &s = State();
    s.DeviceAddress = 44;
    s.CommOnline = true;
    s.BusState = 2;
    s.ProjectModified = {true, true};
    s.SelectedFlashIndex = 7;
    s.SelectedFrameRating = 150;
    s.NetworkNodes[17].NODE_ID = true;
    s.NetworkNodes[17].SREV = 401;
    s.ProjectInfoLines[1][3].LINE = QStringLiteral("left over");
    s.PrmCount = 104;
    s.PrmTable[1] = std::make_unique<PRM_REC>();
    s.TransferBusyCount.ref();

    InitProgramState();

    EXPECT_EQ(s.DeviceAddress, 1);
    EXPECT_FALSE(s.CommOnline);
    EXPECT_EQ(s.BusState, 1);
    EXPECT_EQ(s.ProjectModified, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(s.SelectedFlashIndex, 0);
    EXPECT_EQ(s.SelectedFrameRating, 0);
    EXPECT_FALSE(s.NetworkNodes[17].NODE_ID);
    EXPECT_EQ(s.NetworkNodes[17].SREV, 0);
    EXPECT_TRUE(s.ProjectInfoLines[1][3].LINE.isEmpty());
    EXPECT_EQ(s.PrmCount, 0);
    EXPECT_EQ(s.PrmTable[1], nullptr);
    EXPECT_EQ(s.TransferBusyCount.loadRelaxed(), 0);
    EXPECT_EQ(s.CustomSampleRate, 10);
    EXPECT_EQ(s.CaseTitles[0], QStringLiteral("CASE Parameters P1"));
    EXPECT_EQ(s.CaseTitles[1], QStringLiteral("CASE Parameters P2"));
    for (int i = 1; i <= kLastParameterDependency; ++i)
        EXPECT_EQ(s.DependencySlots[i], -1) << i;
}

TEST_F(ProgramStateTest, FoldersAreTheProgramsAndAPrivateTemporaryOne) {
    InitProgramState();
    const ProgramState &s = State();
    EXPECT_EQ(s.ProgramFolder, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(s.ProgramFolder.endsWith(QLatin1Char('/')));

    // The temporary folder lies in this test's own cache folder and only its owner may enter it.
    EXPECT_TRUE(s.TempFolder.startsWith(env.path())) << s.TempFolder.toStdString();
    EXPECT_FALSE(s.TempFolder.endsWith(QLatin1Char('/')));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(s.TempFolder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(ProgramStateTest, NumberFormatSeparatorsDiffer) {
    InitProgramState();
    const TNumberFormat &nf = State().NumberFormat;
    EXPECT_NE(nf.DecimalSeparator, nf.ThousandSeparator);
}

}  // namespace
