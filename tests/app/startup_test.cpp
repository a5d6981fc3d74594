/*
 * Tests the main window's start: the ordered start-up questions, the offline first show, the
 * splash and loading windows, and a project file named on the command line. Each test stores
 * options with setOption and queues scripted answers in m_windows and prompts() before
 * createAndShow builds and shows the form. m_log collects every window, question and action the
 * form goes through, each as one text line, and that list is compared with the expected entries.
 * The last suite builds the real ProgramServices and TestProgram instead of the fixture's scripted
 * services, so the project file is actually read.
 */
#include "foundation/fixedpoint.h"
#include "mainformfixture.h"

#include "app/commandbar.h"
#include "parameters/parametergridpage.h"
#include "comm/programmodules.h"
#include "app/programservices.h"
#include "app/loadingwindow.h"
#include "drivemodel/driveselection.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/projectfile.h"
#include "support/testprogram.h"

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

// Log entries are built as "window <title> -> <answer>" for dialogs and "ask <question> ->
// <button>" for prompts; %1 is filled with the number or button name the script returns.
const QString kConnected = QStringLiteral("window KLN2 Soft Starter Connected? -> %1");
const QString kBackup = QStringLiteral("window Backup Parameters");
const QString kQuickYes = QStringLiteral("ask Open the KLN2 Quick setup? -> Yes");
const QString kQuickNo = QStringLiteral("ask Open the KLN2 Quick setup? -> No");
const QString kScanQuestion = QStringLiteral("ask Network has not been scanned!, would you like to scan the KLN2 Network now? -> %1");

// One row of the start-up table: the options, how the scripted link and starter behave, the
// answers to give, and the log the start-up timer must produce.
struct StartupCase {
    const char *name;
    // Options
    bool welcome = false;    // L4
    bool questions = true;   // L5
    bool autoScan = false;   // L3
    bool backup = true;      // L26
    // The link and the starter
    bool multiDrop = false;
    // Copied into programState() before the timer fires, so a multi-drop row can skip the scan
    // question.
    bool networkScanned = false;
    // These three fields become m_services flags that control the result of identification, of the
    // selection window and of a network scan.
    bool scanSucceeds = true;
    bool selectionCancelled = false;
    bool scanFindsNetwork = true;
    // The user's answers, in the order they are asked
    std::vector<int> connectedAnswers{};
    std::vector<bool> backupAnswers{};
    std::vector<PromptButton> promptAnswers{};
    QStringList expected{};
};

// gtest calls this to print a failing parameter, so the row's name appears instead of raw bytes.
void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

class StartupSequence : public MainFormFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupSequence, AsksItsQuestionsInOrder) {
    const StartupCase &c = GetParam();
    setOption("L4", c.welcome);
    setOption("L5", c.questions);
    setOption("L3", c.autoScan);
    setOption("L26", c.backup);
    m_services.multiDrop = c.multiDrop;
    m_services.scanSucceeds = c.scanSucceeds;
    m_services.selectionCancelled = c.selectionCancelled;
    m_services.scanMarksNetworkScanned = c.scanFindsNetwork;
    programState().networkScanned = c.networkScanned;

    // Windows are answered in the order they appear: connected questions, then the backup prompt.
    size_t nextConnected = 0;
    size_t nextBackup = 0;
    // Answers are queued by walking expected, because the window script is one ordered list shared
    // by both dialog titles. at() throws if expected lists more connected windows or backup
    // prompts than the row gives answers.
    for (const QString &entry : c.expected) {
        if (entry.startsWith(QStringLiteral("window KLN2 Soft")))
            m_windows.then(QStringLiteral("KLN2 Soft Starter Connected?"), connectedAnswer(c.connectedAnswers.at(nextConnected++)));
        else if (entry == kBackup)
            m_windows.then(QStringLiteral("Backup Parameters"), backupAnswer(c.backupAnswers.at(nextBackup++)));
    }
    // Prompts have their own script and are queued separately, in the order they are asked.
    for (PromptButton answer : c.promptAnswers)
        prompts().then(answer);

    // The timer is armed only on a first show without the welcome screen, so a welcome row expects
    // it idle.
    createAndShow();
    EXPECT_EQ(m_form->startupTimer()->isActive(), !c.welcome) << "the start-up timer is armed only without the welcome screen";
    // Clearing here drops what createAndShow logged, such as Load_Baud, so only the timer's own
    // sequence is compared.
    m_log.clear();

    // The slot is called directly instead of waiting for the timer, which keeps each run immediate
    // and fixed.
    m_form->onStartupTimer();
    EXPECT_EQ(m_log, c.expected);
    // scriptDone means every queued answer was used, so a row that gives more answers than the
    // sequence asks for fails here.
    EXPECT_TRUE(m_windows.scriptDone());
    EXPECT_TRUE(prompts().scriptDone());

    // It runs once.
    EXPECT_FALSE(m_form->startupTimer()->isActive());
    // A second call must log nothing: after it has run once, the start-up sequence does not run
    // again even if the slot fires again.
    m_log.clear();
    m_form->onStartupTimer();
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join(QLatin1Char('\n')).toStdString();
}

// The name generator turns each row's name into the test name, so each name must be unique and
// contain only letters and digits.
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

// With the welcome screen and the questions both off, the first show only loads the baud setting.
// It opens no port, stays offline and shows the welcome page and the plain title.
TEST_F(MainFormStart, AlwaysStartsOffline) {
    setOption("L4", false);
    setOption("L5", false);
    createAndShow();
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Load_Baud")});
    EXPECT_FALSE(programState().commOnline);
    EXPECT_FALSE(m_services.portIsOpen);
    EXPECT_EQ(m_form->linkPanel()->text(), QStringLiteral(" OFFLINE, SINGLE"));
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::WelcomePageIndex));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("KLN2 Series Dalto Software"));
}

TEST_F(MainFormStart, StartupFirmwareFollowsStandardSoftwareOption) {
    struct Row {
        bool standard;
        qint32 index;
        quint16 number;
    };
    // Standard software off expects flash index 18 with number 401; on expects index 0 with number
    // 0.
    for (const Row &row : {Row{false, 18, 401}, Row{true, 0, 0}}) {
        SCOPED_TRACE(row.standard);
        // The program state is reset on each pass, so the second row does not see the first row's
        // selection.
        initProgramModules();
        // The first show reads L1A from the settings again, so the option is stored, not set.
        setOption("L1A", row.standard);
        createAndShow();
        const ProgramState &s = programState();
        EXPECT_EQ(s.standardSoftwareOption, row.standard);
        EXPECT_EQ(s.selectedFlashIndex, row.index);
        EXPECT_EQ(s.selectedFlashNumber, row.number);
        // The firmware panel shows the display text of the selected flash table entry. The index
        // doubles as a vector subscript here, so it must be non-negative.
        const QString display = s.flashTable[static_cast<size_t>(row.index)].flashVersionDisplay;
        EXPECT_FALSE(display.isEmpty());
        EXPECT_EQ(m_form->firmwarePanel()->text(), QStringLiteral(" Firmware: ") + display);
        // Both windows are destroyed so that the next createAndShow builds a new form that goes
        // through its first show again.
        m_form.reset();
        m_connectedWindow.reset();
    }
}

TEST_F(MainFormStart, FollowsASelectionMadeAnywhere) {
    setOption("L4", false);
    setOption("L5", false);
    createAndShow();
    // The title and the parameter index are set to other values first, so the checks below show
    // that the selection event reset them.
    m_form->setWindowTitle(QStringLiteral("KLN2 Software: pump.KLN2S"));
    m_form->parameters()->setSelectedParameterIndex(7);

    // Neither the window nor its commands made this selection: the program's events tell it.
    ASSERT_TRUE(selectFirmwareAndModel(15, 14));
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("KLN2 Series Dalto Software"));
    EXPECT_EQ(m_form->modelPanel()->text(), QStringLiteral(" KLN2-361"));
    EXPECT_EQ(m_form->firmwarePanel()->text(), QStringLiteral(" Firmware: 3.00"));
    EXPECT_EQ(m_form->parameters()->selectedParameterIndex(), 0) << "the parameter page was not refilled";
}

TEST_F(MainFormStart, FirstShowSequenceRunsOnce) {
    setOption("L4", false);
    setOption("L5", true);
    createAndShow();
    ASSERT_EQ(m_services.loadBaudCount, 1);
    // The timer is stopped, the page changed and the flash index moved, so a second first-show run
    // would visibly undo each of them.
    m_form->startupTimer()->stop();
    m_form->showHelpScreen();
    programState().selectedFlashIndex = 3;

    // Hide and show emit a second show event. Load_Baud counting 1 afterwards proves the
    // first-show work is guarded.
    m_form->hide();
    m_form->show();

    EXPECT_EQ(m_services.loadBaudCount, 1);
    EXPECT_EQ(m_form->mainPageControl()->currentIndex(), int(MainWindow::HelpPageIndex)) << "the page was not reset";
    EXPECT_EQ(programState().selectedFlashIndex, 3) << "the start-up firmware was not selected again";
    EXPECT_FALSE(m_form->startupTimer()->isActive()) << "the start-up questions were not armed again";
}

// The stored search text under FHIS/SF is read into the program state on first show. The program
// version and the install folder are written back to the PROGRAM section.
TEST_F(MainFormStart, FirstShowReadsSearchTextAndRecordsInstall) {
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    reg.writeString(QStringLiteral("FHIS"), QStringLiteral("SF"), QStringLiteral("Stall"));
    createAndShow();
    EXPECT_EQ(programState().searchText, QStringLiteral("Stall"));
    EXPECT_EQ(reg.readString(QStringLiteral("PROGRAM"), QStringLiteral("VERSION"), QString()), QStringLiteral("1.2.0.3"));
    EXPECT_EQ(reg.readString(QStringLiteral("PROGRAM"), QStringLiteral("INSTALLPATH"), QString()), programState().programFolder);
    EXPECT_FALSE(programState().programFolder.isEmpty());
}

TEST_F(MainFormStart, TestTabFollowsTestModeOption) {
    // Each pass builds a new form, because the ribbon tabs are set up once when the form is shown.
    for (bool testMode : {false, true}) {
        SCOPED_TRACE(testMode);
        setOption("L31", testMode);
        createAndShow();
        EXPECT_EQ(m_form->ribbonMenu()->isTabVisible(m_form->testMenuTab()), testMode);
        EXPECT_FALSE(m_form->ribbonMenu()->isTabVisible(m_form->preferencesTab()));
        EXPECT_EQ(m_form->ribbonMenu()->currentIndex(), m_form->homeTab());
        m_form.reset();
        m_connectedWindow.reset();
    }
}

TEST_F(MainFormStart, SplashTimerFreesTheLoadingWindow) {
    auto loading = std::make_unique<LoadingWindow>(programState(), QStringList{});
    loading->show();
    // QPointer becomes null when its object is deleted, so shown.isNull() at the end proves that
    // hideSplash deleted the loading window.
    const QPointer<LoadingWindow> shown = loading.get();
    createWindows();
    // Ownership moves into the form. From here on, the unique_ptr is empty and only the QPointer
    // can see the window.
    m_form->setLoadingWindow(std::move(loading));
    m_form->show();
    EXPECT_TRUE(m_form->splashTimer()->isActive());
    EXPECT_EQ(m_form->splashTimer()->interval(), 750);
    ASSERT_EQ(m_form->loadingWindow(), shown.data());
    m_form->hideSplash();
    EXPECT_FALSE(m_form->splashTimer()->isActive());
    EXPECT_EQ(m_form->loadingWindow(), nullptr);
    EXPECT_TRUE(shown.isNull());
}

// ---- The file named on the command line

class CommandLineStart : public MainFormFixture {
protected:
    // Creates a project file whose name contains a blank, inside folder x of the test environment.
    // The file holds only a [FILE INFO] header with a CRLF line end, which is enough for the file
    // to be counted valid.
    QString makeProjectFile() {
        const QString folder = m_env.file(QStringLiteral("x"));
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
    // Exactly two parts are expected, which holds only while the environment path itself contains
    // no blank.
    ASSERT_EQ(arguments.size(), 2);
    // Building a LoadingWindow parses the arguments: the parts are joined again with blanks and
    // checked on disk.
    LoadingWindow loading(programState(), arguments);
    EXPECT_EQ(programState().commandLineFile, name);
    EXPECT_TRUE(programState().commandLineFileValid);

    bool shownAtOpen = false;
    // Records, at the moment the file is opened, whether the form is visible and its native window
    // exposed. This shows that opening waits until the window is on the screen.
    m_services.onOpenProjectFile = [this, &shownAtOpen] {
        shownAtOpen = m_form->isVisible() && m_form->windowHandle() && m_form->windowHandle()->isExposed();
    };
    createAndShow();
    // Right after the show, only Load_Baud is logged. The open comes later from the event loop, so
    // it is waited for with a 5000 ms limit.
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Load_Baud")}) << "the file waits for the window to be on the screen";
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_log.size() == 2; }, 5000));
    EXPECT_EQ(m_log, (QStringList{QStringLiteral("Load_Baud"), QStringLiteral("OpenProjectFile ") + name}));
    EXPECT_TRUE(shownAtOpen);
    // A valid command-line file replaces the start-up questions: the timer is neither running nor
    // was ever started.
    EXPECT_FALSE(m_form->startupTimer()->isActive());
    EXPECT_FALSE(m_form->startupTimerStarted());
}

TEST_F(CommandLineStart, MissingFileIsIgnoredAndTheQuestionsFollow) {
    setOption("L4", false);
    setOption("L5", true);
    const QString missing = m_env.file(QStringLiteral("x/Not There.KLN2S"));
    // A missing file is still recorded as the command-line name, but marked invalid. No message is
    // shown, and the start-up timer is armed as usual.
    LoadingWindow loading(programState(), missing.split(QLatin1Char(' ')));
    EXPECT_EQ(programState().commandLineFile, missing);
    EXPECT_FALSE(programState().commandLineFileValid);

    createAndShow();
    EXPECT_EQ(m_log, QStringList{QStringLiteral("Load_Baud")}) << "no message, no open";
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(m_form->startupTimer()->isActive());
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
    // Rows: no arguments keep any earlier name but mark it invalid, and a folder that exists is
    // not accepted as a file.
    const Row rows[] = {
        {"no arguments", QString(), {}, QString(), false},
        {"no arguments keep the name", QStringLiteral("/earlier"), {}, QStringLiteral("/earlier"), false},
        {"one argument", QString(), {existing}, existing, true},
        {"a folder is not a file", QString(), {m_env.path()}, m_env.path(), false},
        {"blanks become one", QString(), existing.split(QLatin1Char(' ')), existing, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Resetting the state before each row makes the previous name the only thing carried into
        // the LoadingWindow.
        initProgramState();
        programState().commandLineFile = row.previous;
        LoadingWindow loading(programState(), row.arguments);
        EXPECT_EQ(programState().commandLineFile, row.expectedFile);
        EXPECT_EQ(programState().commandLineFileValid, row.expectedValid);
    }
}

}  // namespace
}  // namespace kln2::test

// ---- The whole way: the program's own services open the named project at start

namespace kln2::test {
namespace {

// IsolatedTest, not MainFormFixture: this test builds the program's real services and window, so
// the open goes through the actual project loading.
class CommandLineProject : public IsolatedTest {};

TEST_F(CommandLineProject, TheNamedProjectIsOpenedAtStart) {
    // A project of another firmware and model than the start-up selection, with one edited value.
    initProgramModules();
    ProgramState &s = programState();
    EXPECT_TRUE(selectFirmwareAndModel(17, 5));
    int edited = 0;
    // Looks for the first slot from 1 to prmCount that holds an editable record other than F001
    // and is not already at its maximum. It stops as soon as edited is set, so only one value
    // changes.
    for (int slot = 1; slot <= s.prmCount && edited == 0; ++slot) {
        const ParameterRecord *p = s.prmTable[static_cast<size_t>(slot)].get();
        if (p && !p->monitorOnly && !p->isContinuation && p->parameterId != QStringLiteral("F001") &&
            parameterMaximum(slot, 0) != p->valueIndex[0]) {
            // Raising the value to its maximum makes it differ from the stored value, so after the
            // reload the value shows that it came from the file.
            setParameterValue(slot, 0, true, parameterMaximum(slot, 0));
            edited = slot;
        }
    }
    ASSERT_GT(edited, 0);
    // The value, firmware and frame rating are kept, because initProgramModules below resets them
    // to the start-up selection.
    const FixedPoint editedValue = s.prmTable[static_cast<size_t>(edited)]->valueIndex[0];
    const quint16 firmware = s.selectedFlashNumber;
    const qint32 frameRating = s.selectedFrameRating;
    QDir().mkpath(m_env.file(QStringLiteral("x")));
    const QString name = m_env.file(QStringLiteral("x/My Project.KLN2S"));
    // Writing the project asks about project information. No is queued so that writeProjectFile
    // returns without a dialog.
    prompts().then(pbNo, QStringLiteral("project information"));
    ASSERT_TRUE(writeProjectFile(s.prmTable, name));

    // The program starts with that name split at its blank, as an unquoted command line gives it.
    initProgramModules();
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    // Welcome off and questions on means the start-up questions would be armed, so the check below
    // proves that the command-line file suppressed them.
    reg.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L4"), false);
    reg.writeBoolean(QStringLiteral("PRG"), QStringLiteral("L5"), true);
    // The unquoted-blank split is given to the LoadingWindow, which joins it again and records the
    // file as valid.
    LoadingWindow loading(programState(), name.split(QLatin1Char(' ')));
    ProgramServices services;
    TestProgram program;
    // The services need the program before the form is built, and the form is registered back with
    // them. They are detached at the end, before the form is destroyed.
    services.setProgram(&program.program());
    MainWindow form(program, services);
    services.setMainForm(&form);
    loadProgramOptions(program.program().state());
    // programStarted is set before the show, as the running program would set it, so that the
    // form's first-show path runs.
    programState().programStarted = true;
    form.show();
    // Opening is deferred to the event loop, so the test waits up to 5000 ms for the project name
    // to appear in the state.
    EXPECT_TRUE(QTest::qWaitFor([&s, &name] { return s.projectFileName == name; }, 5000));

    EXPECT_EQ(s.projectFileName, name);
    EXPECT_EQ(s.selectedFlashNumber, firmware);
    EXPECT_EQ(s.selectedFrameRating, frameRating);
    EXPECT_EQ(s.prmTable[static_cast<size_t>(edited)]->valueIndex[0], editedValue);
    // A freshly loaded project is not marked modified, even though its values differ from the
    // start-up selection.
    EXPECT_FALSE(s.projectModified[0]);
    EXPECT_FALSE(form.startupTimer()->isActive()) << "no start-up questions after a command-line file";
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral("My Project.KLN2S"))) << form.windowTitle().toStdString();
    services.setMainForm(nullptr);
}

}  // namespace
}  // namespace kln2::test
