/*
 * Checks initProgramState. The option flags must go back to the program-properties defaults. Link,
 * selection, project, network node and table state must be reset, and parameter records released.
 * A temporary folder must be created inside the test's own environment that only its owner can
 * use. Each test first writes values unlike the defaults, so a field the reset skips would show
 * up.
 */
#include "drivemodel/programstate.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>

using namespace kln2;

namespace {

class ProgramStateTest : public test::IsolatedTest {};

// Every flag is set opposite to its default, and the scan limit to 200, which init must bring back
// to 16.
TEST_F(ProgramStateTest, OptionGlobalsStartAtTheProgramPropertiesDefaults) {
    // Leave traces everywhere so a field that initProgramState forgets shows up.
    ProgramState &s = programState();
    s.standardSoftwareOption = true;
    s.autoScanAfterOnline = true;
    s.checkLimitsOnRead = true;
    s.maxScanNode = 200;
    s.showWelcomeScreen = false;
    s.askStartupQuestions = true;
    s.offerBackupAfterOnline = false;
    s.openOverviewAfterRead = false;
    s.openProjectInfoAfterLoad = false;
    s.openOverviewAfterLoad = false;
    s.confirmParameterChange = true;
    s.confirmProgramChange = true;
    s.showScanResults = false;
    s.autoIgnoreCommErrors = true;
    s.factoryAccess = true;
    s.testTabOption = true;

    initProgramState();

    struct Row {
        const char *option;
        bool actual;
        bool expected;
    };
    // Built after the reset, so each row holds the value init left; the option key is printed with
    // any mismatch.
    const Row rows[] = {
        {"L1A", s.standardSoftwareOption, false},  {"L3", s.autoScanAfterOnline, false},
        {"L27", s.checkLimitsOnRead, false},       {"L4", s.showWelcomeScreen, true},
        {"L5", s.askStartupQuestions, false},      {"L26", s.offerBackupAfterOnline, true},
        {"L7", s.openOverviewAfterRead, true},     {"L8", s.openProjectInfoAfterLoad, true},
        {"L13", s.openOverviewAfterLoad, true},    {"L2", s.confirmParameterChange, false},
        {"L20", s.confirmProgramChange, false},    {"L12", s.showScanResults, true},
        {"L22", s.autoIgnoreCommErrors, false},    {"L15", s.factoryAccess, false},
        {"L31", s.testTabOption, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(row.actual, row.expected) << row.option;
    EXPECT_EQ(s.maxScanNode, 16);
}

TEST_F(ProgramStateTest, StartValuesOfLinkSelectionAndProject) {
    ProgramState &s = programState();
    s.deviceAddress = 44;
    s.commOnline = true;
    s.busState = 2;
    s.projectModified = {true, true};
    s.selectedFlashIndex = 7;
    s.selectedFrameRating = 150;
    s.networkNodes[17].nodeId = true;
    s.networkNodes[17].srev = 401;
    s.projectInfoLines[1][3].line = QStringLiteral("left over");
    s.prmCount = 104;
    // A record and a busy count are set up so the checks below show that init releases the record
    // and brings the count back to zero.
    s.prmTable[1] = std::make_unique<ParameterRecord>();
    s.transferBusyCount.ref();

    initProgramState();

    EXPECT_EQ(s.deviceAddress, 1);
    EXPECT_FALSE(s.commOnline);
    EXPECT_EQ(s.busState, 1);
    EXPECT_EQ(s.projectModified, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(s.selectedFlashIndex, 0);
    EXPECT_EQ(s.selectedFrameRating, 0);
    EXPECT_FALSE(s.networkNodes[17].nodeId);
    EXPECT_EQ(s.networkNodes[17].srev, 0);
    EXPECT_TRUE(s.projectInfoLines[1][3].line.isEmpty());
    EXPECT_EQ(s.prmCount, 0);
    EXPECT_EQ(s.prmTable[1], nullptr);
    EXPECT_EQ(s.transferBusyCount.loadRelaxed(), 0);
    EXPECT_EQ(s.customSampleRate, 10);
    EXPECT_EQ(s.caseTitles[0], QStringLiteral("CASE Parameters P1"));
    EXPECT_EQ(s.caseTitles[1], QStringLiteral("CASE Parameters P2"));
    // Only indices 1..kLastParameterDependency are checked; index 0 is not.
    for (int i = 1; i <= kLastParameterDependency; ++i)
        EXPECT_EQ(s.dependencySlots[i], -1) << i;
}

TEST_F(ProgramStateTest, FoldersAreTheProgramsAndAPrivateTemporaryOne) {
    initProgramState();
    const ProgramState &s = programState();
    EXPECT_EQ(s.programFolder, QCoreApplication::applicationDirPath());
    EXPECT_FALSE(s.programFolder.endsWith(QLatin1Char('/')));

    // The temporary folder lies in this test's own cache folder and only its owner may enter it.
    EXPECT_TRUE(s.tempFolder.startsWith(m_env.path())) << s.tempFolder.toStdString();
    EXPECT_FALSE(s.tempFolder.endsWith(QLatin1Char('/')));
    // Zero-initialised so the mode bits come only from stat.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(s.tempFolder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The 07777 mask keeps the setuid, setgid and sticky bits too, so the folder must be exactly
    // owner read, write and enter, with nothing else.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// Whatever the locale gives, the decimal separator and the thousands separator must not be the
// same character.
TEST_F(ProgramStateTest, NumberFormatSeparatorsDiffer) {
    initProgramState();
    const NumberFormat &nf = programState().numberFormat;
    EXPECT_NE(nf.decimalSeparator, nf.thousandSeparator);
}

}  // namespace
