#include "mainformfixture.h"

#include "app/commandbar.h"
#include "app/parametergridpage.h"
#include "app/programmodules.h"
#include "app/programservices.h"
#include "app/tloading.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/projectfile.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace kln2::test {
namespace {

const QString kConnected = QStringLiteral("window KLN2 Soft Starter Connected? -> %1");
const QString kBackup = QStringLiteral("window Backup Parameters");
const QString kQuickYes = QStringLiteral("ask Open the KLN2 Quick setup? -> Yes");
const QString kQuickNo = QStringLiteral("ask Open the KLN2 Quick setup? -> No");
const QString kScanQuestion = QStringLiteral("ask Network has not been scanned!, would you like to scan the KLN2 Network now? -> %1");

struct StartupCase {
    const char *name;
    // Options
    bool welcome = false;    // L4
    bool questions = true;   // L5
    bool autoScan = false;   // L3
    bool backup = true;      // L26
    // The link and the starter
    bool multiDrop = false;
    bool networkScanned = false;
    bool scanSucceeds = true;
    bool selectionCancelled = false;
    bool scanFindsNetwork = true;
    // The user's answers, in the order they are asked
    std::vector<int> connectedAnswers{};
    std::vector<bool> backupAnswers{};
    std::vector<PromptButton> promptAnswers{};
    QStringList expected{};
};

void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

class StartupSequence : public MainFormFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupSequence, AsksItsQuestionsInOrder) {
    const StartupCase &c = GetParam();
    setOption("L4", c.welcome);
    setOption("L5", c.questions);
    setOption("L3", c.autoScan);
    setOption("L26", c.backup);
    services.multiDrop = c.multiDrop;
    services.scanSucceeds = c.scanSucceeds;
    services.selectionCancelled = c.selectionCancelled;
    services.scanMarksNetworkScanned = c.scanFindsNetwork;
    State().NetworkScanned = c.networkScanned;

    // Windows are answered in the order they appear: connected questions, then the backup prompt.
    size_t nextConnected = 0;
    size_t nextBackup = 0;
    for (const QString &entry : c.expected) {
        if (entry.startsWith(QStringLiteral("window KLN2 Soft")))
            windows.then(QStringLiteral("KLN2 Soft Starter Connected?"), connectedAnswer(c.connectedAnswers.at(nextConnected++)));
        else if (entry == kBackup)
            windows.then(QStringLiteral("Backup Parameters"), backupAnswer(c.backupAnswers.at(nextBackup++)));
    }
    for (PromptButton answer : c.promptAnswers)
        prompts().then(answer);

    createAndShow();
    EXPECT_EQ(form->Timer1()->isActive(), !c.welcome) << "the start-up timer is armed only without the welcome screen";
    log.clear();

    form->Timer1Timer();
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(windows.scriptDone());
    EXPECT_TRUE(prompts().scriptDone());

    // It runs once.
    EXPECT_FALSE(form->Timer1()->isActive());
    log.clear();
    form->Timer1Timer();
    EXPECT_TRUE(log.isEmpty()) << log.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartupSequence,
    ::testing::Values(
        StartupCase{.name = "WelcomeScreenDefault", .welcome = true, .questions = false, .expected = {}},
        StartupCase{.name = "WelcomeScreenWinsOverQuestions", .welcome = true, .questions = true, .expected = {}},
        StartupCase{.name = "NoQuestionsNoWelcome", .welcome = false, .questions = false, .expected = {}},
        StartupCase{.name = "FirstAnswerNoStillOffersWizard",
                    .connectedAnswers = {1},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(1), kQuickNo}},
        StartupCase{.name = "QuestionClosedStillOffersWizard",
                    .connectedAnswers = {0},
                    .promptAnswers = {pbYes},
                    .expected = {kConnected.arg(0), kQuickYes, QStringLiteral("QuickClick")}},
        StartupCase{.name = "AutoScanLeavesIdentificationToSetup",
                    .autoScan = true,
                    .connectedAnswers = {2},
                    .promptAnswers = {pbYes},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kQuickYes, QStringLiteral("QuickClick")}},
        StartupCase{.name = "IdentifiedThenBackupAccepted",
                    .connectedAnswers = {2, 2},
                    .backupAnswers = {true},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(2),
                                 QStringLiteral("scandriveprocedure 1"), QStringLiteral("Transfer_ScanData_to_Table"), kBackup,
                                 QStringLiteral("BackupDriveSettings"), kQuickNo}},
        StartupCase{.name = "BackupRefused",
                    .connectedAnswers = {2, 2},
                    .backupAnswers = {false},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(2),
                                 QStringLiteral("scandriveprocedure 1"), QStringLiteral("Transfer_ScanData_to_Table"), kBackup,
                                 kQuickNo}},
        StartupCase{.name = "BackupOptionOff",
                    .backup = false,
                    .connectedAnswers = {2, 2},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(2),
                                 QStringLiteral("scandriveprocedure 1"), QStringLiteral("Transfer_ScanData_to_Table"), kQuickNo}},
        StartupCase{.name = "SecondQuestionClosedStillIdentifies",
                    .backup = false,
                    .connectedAnswers = {2, 0},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(0),
                                 QStringLiteral("scandriveprocedure 1"), QStringLiteral("Transfer_ScanData_to_Table"), kQuickNo}},
        StartupCase{.name = "SecondAnswerNoSelectionCancelledEndsSequence",
                    .selectionCancelled = true,
                    .connectedAnswers = {2, 1},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(1),
                                 QStringLiteral("ShowSelectionWindow")}},
        StartupCase{.name = "SecondAnswerNoSelectionAccepted",
                    .connectedAnswers = {2, 1},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(1),
                                 QStringLiteral("ShowSelectionWindow"), kQuickNo}},
        StartupCase{.name = "IdentificationFailsSelectionCancelled",
                    .scanSucceeds = false,
                    .selectionCancelled = true,
                    .connectedAnswers = {2, 2},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kConnected.arg(2),
                                 QStringLiteral("scandriveprocedure 1"), QStringLiteral("ShowSelectionWindow")}},
        StartupCase{.name = "MultiDropScanAccepted",
                    .multiDrop = true,
                    .connectedAnswers = {2},
                    .promptAnswers = {pbYes, pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kScanQuestion.arg(QStringLiteral("Yes")),
                                 QStringLiteral("ScanNetworkClick"), kQuickNo}},
        StartupCase{.name = "MultiDropScanRefusedNoWizard",
                    .multiDrop = true,
                    .connectedAnswers = {2},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kScanQuestion.arg(QStringLiteral("No"))}},
        StartupCase{.name = "MultiDropScanFindsNothingNoWizard",
                    .multiDrop = true,
                    .scanFindsNetwork = false,
                    .connectedAnswers = {2},
                    .promptAnswers = {pbYes},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kScanQuestion.arg(QStringLiteral("Yes")),
                                 QStringLiteral("ScanNetworkClick")}},
        StartupCase{.name = "MultiDropAlreadyScanned",
                    .multiDrop = true,
                    .networkScanned = true,
                    .connectedAnswers = {2},
                    .promptAnswers = {pbNo},
                    .expected = {kConnected.arg(2), QStringLiteral("SerialSetup1Click"), kQuickNo}},
        StartupCase{.name = "MultiDropFirstAnswerNoNotScannedNoWizard",
                    .multiDrop = true,
                    .connectedAnswers = {1},
                    .expected = {kConnected.arg(1)}}),
    [](const ::testing::TestParamInfo<StartupCase> &row) { return std::string(row.param.name); });

class MainFormStart : public MainFormFixture {};

TEST_F(MainFormStart, AlwaysStartsOffline) {
    setOption("L4", false);
    setOption("L5", false);
    createAndShow();
    EXPECT_EQ(log, QStringList{QStringLiteral("Load_Baud")});
    EXPECT_FALSE(State().CommOnline);
    EXPECT_FALSE(services.portOpen);
    EXPECT_EQ(form->StatusPanel1()->text(), QStringLiteral(" OFFLINE, SINGLE"));
    EXPECT_EQ(form->MainPageControl()->currentIndex(), int(TMainForm::WelcomePageIndex));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KLN2 Series Dalto Software"));
}

TEST_F(MainFormStart, StartupFirmwareFollowsStandardSoftwareOption) {
    struct Row {
        bool standard;
        qint32 index;
        quint16 number;
    };
    for (const Row &row : {Row{false, 18, 401}, Row{true, 0, 0}}) {
        SCOPED_TRACE(row.standard);
        InitProgramModules();
        // The first show reads L1A from the settings again, so the option is stored, not set.
        setOption("L1A", row.standard);
        createAndShow();
        const ProgramState &s = State();
        EXPECT_EQ(s.StandardSoftwareOption, row.standard);
        EXPECT_EQ(s.SelectedFlashIndex, row.index);
        EXPECT_EQ(s.SelectedFlashNumber, row.number);
        const QString display = s.FlashTable[static_cast<size_t>(row.index)].FlashVersionDisplay;
        EXPECT_FALSE(display.isEmpty());
        EXPECT_EQ(form->StatusPanel3()->text(), QStringLiteral(" Firmware: ") + display);
        form.reset();
        connectedWindow.reset();
    }
}

TEST_F(MainFormStart, FollowsASelectionMadeAnywhere) {
    setOption("L4", false);
    setOption("L5", false);
    createAndShow();
    form->setWindowTitle(QStringLiteral("KLN2 Software: pump.KLN2S"));
    form->Parameters()->setSelectedParameterIndex(7);

    // Neither the window nor its commands made this selection: the program's events tell it.
    ASSERT_TRUE(SelectFirmwareAndModel(15, 14));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("KLN2 Series Dalto Software"));
    EXPECT_EQ(form->StatusPanel2()->text(), QStringLiteral(" KLN2-361"));
    EXPECT_EQ(form->StatusPanel3()->text(), QStringLiteral(" Firmware: 3.00"));
    EXPECT_EQ(form->Parameters()->selectedParameterIndex(), 0) << "the parameter page was not refilled";
}

TEST_F(MainFormStart, FirstShowSequenceRunsOnce) {
    setOption("L4", false);
    setOption("L5", true);
    createAndShow();
    ASSERT_EQ(services.loadBaudCount, 1);
    form->Timer1()->stop();
    form->ShowHelpScreen();
    State().SelectedFlashIndex = 3;

    form->hide();
    form->show();

    EXPECT_EQ(services.loadBaudCount, 1);
    EXPECT_EQ(form->MainPageControl()->currentIndex(), int(TMainForm::HelpPageIndex)) << "the page was not reset";
    EXPECT_EQ(State().SelectedFlashIndex, 3) << "the start-up firmware was not selected again";
    EXPECT_FALSE(form->Timer1()->isActive()) << "the start-up questions were not armed again";
}

TEST_F(MainFormStart, FirstShowReadsSearchTextAndRecordsInstall) {
    TReg reg;
    reg.setPath(kRegSetupPath);
    reg.WriteString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("Stall"));
    createAndShow();
    EXPECT_EQ(State().SearchText, QStringLiteral("Stall"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("VERSION"), QString()), QStringLiteral("1.2.0.3"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("PROGRAM"), QStringLiteral("INSTALLPATH"), QString()), State().ProgramFolder);
    EXPECT_FALSE(State().ProgramFolder.isEmpty());
}

TEST_F(MainFormStart, TestTabFollowsTestModeOption) {
    for (bool testMode : {false, true}) {
        SCOPED_TRACE(testMode);
        setOption("L31", testMode);
        createAndShow();
        EXPECT_EQ(form->RibbonMenu()->isTabVisible(form->TestMenuTab()), testMode);
        EXPECT_FALSE(form->RibbonMenu()->isTabVisible(form->PreferencesTab()));
        EXPECT_EQ(form->RibbonMenu()->currentIndex(), form->HomeTab());
        form.reset();
        connectedWindow.reset();
    }
}

TEST_F(MainFormStart, SplashTimerFreesTheLoadingWindow) {
    auto loading = std::make_unique<TLoading>(QStringList{});
    loading->show();
    const QPointer<TLoading> shown = loading.get();
    createWindows();
    form->setLoadingWindow(std::move(loading));
    form->show();
    EXPECT_TRUE(form->SplashTimer()->isActive());
    EXPECT_EQ(form->SplashTimer()->interval(), 750);
    ASSERT_EQ(form->loadingWindow(), shown.data());
    form->SplashTimerTimer();
    EXPECT_FALSE(form->SplashTimer()->isActive());
    EXPECT_EQ(form->loadingWindow(), nullptr);
    EXPECT_TRUE(shown.isNull());
}

// ---- The file named on the command line

class CommandLineStart : public MainFormFixture {
protected:
    QString makeProjectFile() {
        const QString folder = env.file(QStringLiteral("x"));
        QDir().mkpath(folder);
        const QString name = folder + QStringLiteral("/My Project.KLN2S");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FILE INFO]\r\n");
        return name;
    }
};

TEST_F(CommandLineStart, ArgumentsJoinedWithBlanksOpenTheFileWithoutQuestions) {
    const QString name = makeProjectFile();
    setOption("L4", false);
    setOption("L5", true);
    // A name with a blank passed unquoted arrives as two arguments.
    const QStringList arguments = name.split(QLatin1Char(' '));
    ASSERT_EQ(arguments.size(), 2);
    TLoading loading(arguments);
    EXPECT_EQ(State().CommandLineFile, name);
    EXPECT_TRUE(State().CommandLineFileValid);

    bool shownAtOpen = false;
    services.onOpenProjectFile = [this, &shownAtOpen] {
        shownAtOpen = form->isVisible() && form->windowHandle() && form->windowHandle()->isExposed();
    };
    createAndShow();
    EXPECT_EQ(log, QStringList{QStringLiteral("Load_Baud")}) << "the file waits for the window to be on the screen";
    EXPECT_TRUE(QTest::qWaitFor([this] { return log.size() == 2; }, 5000));
    EXPECT_EQ(log, (QStringList{QStringLiteral("Load_Baud"), QStringLiteral("OpenProjectFile ") + name}));
    EXPECT_TRUE(shownAtOpen);
    EXPECT_FALSE(form->Timer1()->isActive());
    EXPECT_FALSE(form->startupTimerStarted());
}

TEST_F(CommandLineStart, MissingFileIsIgnoredAndTheQuestionsFollow) {
    setOption("L4", false);
    setOption("L5", true);
    const QString missing = env.file(QStringLiteral("x/Not There.KLN2S"));
    TLoading loading(missing.split(QLatin1Char(' ')));
    EXPECT_EQ(State().CommandLineFile, missing);
    EXPECT_FALSE(State().CommandLineFileValid);

    createAndShow();
    EXPECT_EQ(log, QStringList{QStringLiteral("Load_Baud")}) << "no message, no open";
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(form->Timer1()->isActive());
}

TEST_F(CommandLineStart, NameTable) {
    const QString existing = makeProjectFile();
    struct Row {
        const char *what;
        QString previous;
        QStringList arguments;
        QString expectedFile;
        bool expectedValid;
    };
    const Row rows[] = {
        {"no arguments", QString(), {}, QString(), false},
        {"no arguments keep the name", QStringLiteral("/earlier"), {}, QStringLiteral("/earlier"), false},
        {"one argument", QString(), {existing}, existing, true},
        {"a folder is not a file", QString(), {env.path()}, env.path(), false},
        {"blanks become one", QString(), existing.split(QLatin1Char(' ')), existing, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        InitProgramState();
        State().CommandLineFile = row.previous;
        TLoading loading(row.arguments);
        EXPECT_EQ(State().CommandLineFile, row.expectedFile);
        EXPECT_EQ(State().CommandLineFileValid, row.expectedValid);
    }
}

}  // namespace
}  // namespace kln2::test

// ---- The whole way: the program's own services open the named project at start

namespace kln2::test {
namespace {

class CommandLineProject : public IsolatedTest {};

TEST_F(CommandLineProject, TheNamedProjectIsOpenedAtStart) {
    // A project of another firmware and model than the start-up selection, with one edited value.
    InitProgramModules();
    ProgramState &s = State();
    EXPECT_TRUE(SelectFirmwareAndModel(17, 5));
    int edited = 0;
    for (int slot = 1; slot <= s.PrmCount && edited == 0; ++slot) {
        const PRM_REC *p = s.PrmTable[static_cast<size_t>(slot)].get();
        if (p && !p->MONITOR_ONLY && !p->IsContinuation && p->PARAMETER_ID != QStringLiteral("F001") &&
            ParameterMaximum(slot, 0) != p->Value_Index[0]) {
            SetParameterValue(slot, 0, true, ParameterMaximum(slot, 0));
            edited = slot;
        }
    }
    ASSERT_GT(edited, 0);
    const FixedPoint editedValue = s.PrmTable[static_cast<size_t>(edited)]->Value_Index[0];
    const quint16 firmware = s.SelectedFlashNumber;
    const qint32 frameRating = s.SelectedFrameRating;
    QDir().mkpath(env.file(QStringLiteral("x")));
    const QString name = env.file(QStringLiteral("x/My Project.KLN2S"));
    prompts().then(pbNo, QStringLiteral("project information"));
    ASSERT_TRUE(WriteProjectFile(s.PrmTable, name));

    // The program starts with that name split at its blank, as an unquoted command line gives it.
    InitProgramModules();
    TReg reg;
    reg.setPath(kRegSetupPath);
    reg.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), false);
    reg.WriteBoolean(QStringLiteral("PRG"), QStringLiteral("L5"), true);
    TLoading loading(name.split(QLatin1Char(' ')));
    ProgramServices services;
    TMainForm form(services);
    services.setMainForm(&form);
    LoadProgramOptions();
    State().ProgramStarted = true;
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&s, &name] { return s.ProjectFileName == name; }, 5000));

    EXPECT_EQ(s.ProjectFileName, name);
    EXPECT_EQ(s.SelectedFlashNumber, firmware);
    EXPECT_EQ(s.SelectedFrameRating, frameRating);
    EXPECT_EQ(s.PrmTable[static_cast<size_t>(edited)]->Value_Index[0], editedValue);
    EXPECT_FALSE(s.ProjectModified[0]);
    EXPECT_FALSE(form.Timer1()->isActive()) << "no start-up questions after a command-line file";
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("My Project.KLN2S"))) << form.windowTitle().toStdString();
    services.setMainForm(nullptr);
}

}  // namespace
}  // namespace kln2::test
