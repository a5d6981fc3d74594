/*
 * Tests a program properties dialog that copies stored options into the shared ProgramState
 * globals when it is constructed, and writes its boxes and the scan-node limit back to the user
 * ini store when it is saved. The Properties fixture builds the dialog with create() and then
 * shows it with show(). Before the modal runs, show() queues a handler that plays the user's part.
 * Message boxes and nested windows are answered from two scripts, prompts() and m_windows, and
 * TearDown requires both to be used up with no mismatches. Each test prepares the store first,
 * then calls create(), then show(), then checks the store and the globals.
 */
#include "comm/drivelink.h"
#include "app/commandbar.h"
#include "comm/programmodules.h"
#include "app/mainwindow.h"
#include "scriptedappservices.h"
#include "app/testaccesscode.h"
#include "app/passworddialog.h"
#include "parameters/parametereditor.h"
#include "app/programpropertiesdialog.h"
#include "parameters/startupwizard.h"
#include "comm/commhost.h"
#include "drivemodel/programstate.h"
#include "foundation/settingsstore.h"
#include "platform/inistore.h"
#include "widgets/modalrunner.h"
#include "support/testsupport.h"
#include "support/testprogram.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace kln2::test {
namespace {

// Text of the message box expected after a refused access code. The scripted prompts compare what
// is shown against it.
const QString kWrongPassword = QStringLiteral("The password that you entered is not correct. Please try again.");
const QString kStandardQuestion = QStringLiteral(
    "Standard software setup has been changed, to activate this function select KLN2 model. Proceed?");

// Fixture shared by every test below. Each dialog is built on m_program, and each modal window is
// handled by a script queued before it opens.
class Properties : public IsolatedTest {
protected:
    void SetUp() override {
        // Resets the program modules so that each test starts its globals from the same state.
        initProgramModules();
        // Strict checking is switched on before any test body runs. TearDown then requires an
        // empty mismatch list and a finished script.
        prompts().setStrict(true);
    }
    void TearDown() override {
        // Joins all the mismatches into the failure message, so every mismatch is reported and not
        // just the first.
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join(QLatin1Char('\n')).toStdString();
        // A prompt that is queued but never shown leaves the script unfinished and fails here.
        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_TRUE(m_windows.mismatches().isEmpty()) << m_windows.mismatches().join(QLatin1Char('\n')).toStdString();
        // A window handler that is queued but never reached fails the same way.
        EXPECT_TRUE(m_windows.scriptDone());
    }

    // Writes one value under the PRG section of the setup path, which is where the dialog reads
    // its options when it is created.
    static void store(const QString &value, const QString &text) {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        reg.writeString(QStringLiteral("PRG"), value, text);
    }
    // Reads straight from the user ini store. The section argument lets a test look outside PRG,
    // as the update notification check does.
    static std::optional<QString> stored(const QString &value, const QString &section = QStringLiteral("PRG")) {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        return IniStore::user().value(reg.keyPath(section), value);
    }
    // Value names under PRG as the store lists them. The Accept test compares them as an ordered
    // list.
    static QStringList storedNames() {
        SettingsSection reg;
        reg.setPath(kRegSetupPath);
        return IniStore::user().valueNames(reg.keyPath(QStringLiteral("PRG")));
    }

    // The window as the program body creates it.
    ProgramPropertiesDialog &create() {
        // Replacing the pointer destroys any earlier dialog. Loading from the store happens here,
        // at construction, and not when the dialog is shown.
        m_window = std::make_unique<ProgramPropertiesDialog>(m_program);
        return *m_window;
    }

    // Shows the window modally; `act` does what the user does in it.
    void show(const std::function<void(ProgramPropertiesDialog &)> &act) {
        // Queued before showModal so that the runner finds the handler when the dialog opens. The
        // cast holds because the handler is keyed to this window's title.
        m_windows.then(QStringLiteral("Program Properties"), [act](QDialog &d) { act(static_cast<ProgramPropertiesDialog &>(d)); });
        // Needs create() to have run first, because m_window is dereferenced.
        showModal(*m_window);
    }

    // Looks a box up by its name, given as a Latin-1 C string.
    QCheckBox *box(const char *name) const { return m_window->box(QString::fromLatin1(name)); }

    ModalScript m_windows;
    TestProgram m_program;
    std::unique_ptr<ProgramPropertiesDialog> m_window;
};

using Flag = bool ProgramState::*;

// Crosses every stored form with every option. A missing value or an unparseable one falls back to
// the option's default. For example, L4 with "yes please" must end true, because its default is
// true.
TEST_F(Properties, CreationLoadsEveryOptionFromTheStore) {
    struct Row {
        const char *value;
        Flag global;
        bool defaultValue;
    };
    const Row options[] = {
        {"L1A", &ProgramState::standardSoftwareOption, false}, {"L3", &ProgramState::autoScanAfterOnline, false},
        {"L27", &ProgramState::checkLimitsOnRead, false},      {"L4", &ProgramState::showWelcomeScreen, true},
        {"L5", &ProgramState::askStartupQuestions, false},     {"L26", &ProgramState::offerBackupAfterOnline, true},
        {"L7", &ProgramState::openOverviewAfterRead, true},    {"L8", &ProgramState::openProjectInfoAfterLoad, true},
        {"L13", &ProgramState::openOverviewAfterLoad, true},   {"L2", &ProgramState::confirmParameterChange, false},
        {"L20", &ProgramState::confirmProgramChange, false},   {"L12", &ProgramState::showScanResults, true},
        {"L22", &ProgramState::autoIgnoreCommErrors, false},   {"L15", &ProgramState::factoryAccess, false},
        {"L31", &ProgramState::testTabOption, false},
    };
    struct Stored {
        const char *what;
        std::optional<QString> text;  // nothing: the value is missing
        std::optional<bool> expected; // nothing: the option's default
    };
    const Stored cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"on", QStringLiteral("1"), true},
        {"off", QStringLiteral("0"), false},
        {"garbage", QStringLiteral("yes please"), std::nullopt},
    };
    for (const Stored &c : cases) {
        for (const Row &o : options) {
            SCOPED_TRACE(std::string(c.what) + " " + o.value);
            // Deletes the ini file so that only this case's value is stored.
            QFile::remove(IniStore::user().fileName());
            if (c.text)
                store(QString::fromLatin1(o.value), *c.text);
            // Re-initialises the modules between rows so that one row's load cannot leak into the
            // next.
            initProgramModules();
            // Every global starts from the opposite of what the store should give it.
            const bool expected = c.expected.value_or(o.defaultValue);
            // Setting the opposite first means the check passes only if creation really wrote the
            // global.
            programState().*o.global = !expected;
            create();
            EXPECT_EQ(programState().*o.global, expected);
        }
    }

    struct Nodes {
        std::optional<QString> text;
        int expected;
    };
    // Missing and "abc" fall back to 16. "0" is raised to 1 and "300" is lowered to 254, so the
    // loaded limit is clamped to 1..254. "32" is kept as stored.
    const Nodes nodes[] = {{std::nullopt, 16}, {QStringLiteral("0"), 1}, {QStringLiteral("300"), 254},
                           {QStringLiteral("abc"), 16}, {QStringLiteral("32"), 32}};
    for (const Nodes &n : nodes) {
        SCOPED_TRACE(n.text.value_or(QStringLiteral("missing")).toStdString());
        QFile::remove(IniStore::user().fileName());
        if (n.text)
            store(QStringLiteral("NSC"), *n.text);
        // The value 99 is none of the expected results, so each check proves that creation
        // overwrote it.
        programState().maxScanNode = 99;
        create();
        EXPECT_EQ(programState().maxScanNode, n.expected);
        // The edit shows the clamped number, not the stored text.
        EXPECT_EQ(m_window->scanNodesEdit()->text(), QString::number(n.expected));
    }
}

// Saving writes every box, including untouched ones, then NSC, and reloads the globals from what
// was written.
TEST_F(Properties, AcceptWritesEveryBoxInItsOrderAndReloadsTheGlobals) {
    create();
    show([](ProgramPropertiesDialog &w) {
        w.box(QStringLiteral("L22"))->setChecked(true);
        w.box(QStringLiteral("L7"))->setChecked(false);
        w.scanNodesEdit()->setText(QStringLiteral("40"));
        w.saveButton()->click();
    });
    // The list also holds names such as L6, L9, L14, L16, L28 and L30, which have no row in the
    // load table. Saving therefore writes boxes beyond those checked there, with NSC last.
    EXPECT_EQ(storedNames(), QStringList({"L1A", "L2",  "L3",  "L4",  "L5",  "L6",  "L7",  "L8",  "L9",  "L12", "L13", "L14",
                                          "L15", "L16", "L20", "L22", "L26", "L27", "L28", "L30", "L31", "NSC"}));
    EXPECT_EQ(stored(QStringLiteral("L22")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("L7")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("L4")), QStringLiteral("1"));  // default on, written as shown
    EXPECT_EQ(stored(QStringLiteral("L28")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("NSC")), QStringLiteral("40"));
    // Saving also writes a value in a separate AutomaticUpdate section, not under PRG.
    EXPECT_EQ(stored(QStringLiteral("UpdateNotification"), QStringLiteral("AutomaticUpdate\\UpdateNotification")),
              QStringLiteral("1"));
    EXPECT_TRUE(programState().autoIgnoreCommErrors);
    EXPECT_FALSE(programState().openOverviewAfterRead);
    EXPECT_EQ(programState().maxScanNode, 40);
}

// Cancel must leave the ini file byte-for-byte unchanged, and must leave the globals as creation
// loaded them.
TEST_F(Properties, CancelLeavesStoreAndGlobalsAlone) {
    store(QStringLiteral("L22"), QStringLiteral("0"));
    store(QStringLiteral("NSC"), QStringLiteral("20"));
    create();
    // Raw bytes are taken after create(), so that any write made by the cancelled show would be
    // caught.
    QFile file(IniStore::user().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    show([](ProgramPropertiesDialog &w) {
        w.box(QStringLiteral("L22"))->setChecked(true);
        w.box(QStringLiteral("L4"))->setChecked(false);
        // L60 is not among the names saving writes. It still shows ticked on the next show, after
        // being unticked here.
        w.box(QStringLiteral("L60"))->setChecked(false);
        w.scanNodesEdit()->setText(QStringLiteral("99"));
        w.cancelButton()->click();
    });
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_FALSE(programState().autoIgnoreCommErrors);
    EXPECT_TRUE(programState().showWelcomeScreen);
    // Stays at the stored 20, and the 99 typed into the edit is dropped.
    EXPECT_EQ(programState().maxScanNode, 20);

    // The next show loads the stored values again, not the cancelled edits.
    show([this](ProgramPropertiesDialog &w) {
        EXPECT_FALSE(box("L22")->isChecked());
        EXPECT_TRUE(box("L4")->isChecked());
        EXPECT_TRUE(box("L60")->isChecked());
        EXPECT_EQ(w.scanNodesEdit()->text(), QStringLiteral("20"));
        w.cancelButton()->click();
    });
}

// Saving with L1 newly ticked asks the standard question. Only Yes calls the drive selection,
// once. Ticking and then unticking, or leaving the box alone, asks nothing.
TEST_F(Properties, ChangingStandardSoftwareAsksBeforeTheSelection) {
    struct Row {
        const char *what;
        std::function<void(QCheckBox *)> change;
        std::optional<PromptButton> answer;  // nothing: no question
        int selections;
    };
    const Row rows[] = {
        {"ticked, Yes", [](QCheckBox *b) { b->setChecked(true); }, pbYes, 1},
        {"ticked, No", [](QCheckBox *b) { b->setChecked(true); }, pbNo, 0},
        {"ticked and unticked", [](QCheckBox *b) { b->setChecked(true); b->setChecked(false); }, std::nullopt, 0},
        {"untouched", [](QCheckBox *) {}, std::nullopt, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(IniStore::user().fileName());
        initProgramModules();
        create();
        int selections = 0;
        // Counts calls in place of a real drive selection.
        m_window->setDriveSelection([&] { ++selections; });
        // Queues an answer only for rows that expect the question. Under strict prompts, any other
        // question would be a mismatch.
        if (row.answer)
            prompts().then(*row.answer, kStandardQuestion);
        show([&](ProgramPropertiesDialog &w) {
            row.change(w.box(QStringLiteral("L1")));
            w.saveButton()->click();
        });
        EXPECT_EQ(selections, row.selections);
        // Checked inside the loop, because TearDown runs only once for the whole test.
        EXPECT_TRUE(prompts().scriptDone());
    }
}

// Ticking L5 or L6 shows a hint only while L4 is ticked. The hint only informs and unticks
// nothing.
TEST_F(Properties, StartupHintsOnlyWhileTheWelcomeScreenIsOn) {
    const QString l5Hint = QStringLiteral("Uncheck the welcome screen option for the startup questions to work!");
    const QString l6Hint = QStringLiteral("Please uncheck the welcome screen option for this option to work!");
    struct Row {
        bool welcome;
        const char *box;
        QStringList expected;
    };
    const Row rows[] = {
        {true, "L5", {l5Hint}},
        {true, "L6", {l6Hint}},
        {false, "L5", {}},
        {false, "L6", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.box) + (row.welcome ? " welcome on" : " welcome off"));
        // Clears what earlier rows recorded, so shownTexts holds only this row's prompts.
        prompts().clear();
        store(QStringLiteral("L4"), row.welcome ? QStringLiteral("1") : QStringLiteral("0"));
        store(QStringLiteral("L5"), QStringLiteral("0"));
        store(QStringLiteral("L6"), QStringLiteral("0"));
        create();
        for (const QString &text : row.expected)
            prompts().then(pbOk, text);
        show([&](ProgramPropertiesDialog &w) {
            w.box(QString::fromLatin1(row.box))->setChecked(true);
            // The hint changes no box.
            EXPECT_TRUE(w.box(QString::fromLatin1(row.box))->isChecked());
            EXPECT_EQ(w.box(QStringLiteral("L4"))->isChecked(), row.welcome);
            w.cancelButton()->click();
        });
        // For rows with L4 unticked, this is an exact match against an empty list, so any hint
        // fails.
        EXPECT_EQ(prompts().shownTexts(), row.expected);
    }

    // Loading a stored L5 while L4 is on says nothing.
    prompts().clear();
    store(QStringLiteral("L4"), QStringLiteral("1"));
    store(QStringLiteral("L5"), QStringLiteral("1"));
    create();
    // Cancelling keeps the stored values for later tests in the same body.
    show([](ProgramPropertiesDialog &w) { w.cancelButton()->click(); });
    EXPECT_TRUE(prompts().shownTexts().isEmpty());
}

// Ticking L31 opens a password dialog. Only the exact code keeps the box ticked and saves "1". A
// refused entry beeps once, shows kWrongPassword, and leaves the box unticked.
TEST_F(Properties, TestModeNeedsTheAccessCode) {
    struct Row {
        const char *what;
        QString entry;
        bool accepted;
    };
    // The lower-case row shows that the comparison is case-sensitive. The last entry is longer
    // than the 20 characters the edit accepts, and even when cut down it is not the code.
    const Row rows[] = {
        {"the code", kTestModeAccessCode, true},
        {"lower case", kTestModeAccessCode.toLower(), false},
        {"empty", QString(), false},
        {"wrong", QStringLiteral("ABC1DEFG"), false},
        {"21 characters", kTestModeAccessCode + QStringLiteral("XXXXXXXXXXXXX"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(IniStore::user().fileName());
        initProgramModules();
        prompts().clear();
        create();
        // Beeps are counted from here, because earlier rows have already beeped.
        const int beepsBefore = prompts().beeps();
        if (!row.accepted)
            prompts().then(pbOk, kWrongPassword);
        // Starts opposite to the expected result, so the final check proves that the password
        // handler ran.
        bool passwordAccepted = !row.accepted;
        show([&](ProgramPropertiesDialog &w) {
            // Ticking the box opens the password dialog; a refused entry keeps it open until Cancel.
            m_windows.then(QStringLiteral("Password Dialog"), [&](QDialog &d) {
                auto &dlg = static_cast<PasswordDialog &>(d);
                EXPECT_EQ(dlg.password()->echoMode(), QLineEdit::Password);
                dlg.password()->setText(row.entry);
                EXPECT_LE(dlg.password()->text().size(), 20);
                dlg.okBtn()->click();
                // After OK, a refused entry leaves the dialog open. It then needs Cancel, or the
                // modal would not return.
                EXPECT_EQ(dlg.isVisible(), !row.accepted);
                if (dlg.isVisible())
                    dlg.cancelBtn()->click();
                passwordAccepted = dlg.passwordAccepted();
            });
            w.box(QStringLiteral("L31"))->setChecked(true);
            // The box is only ticked once the code has been accepted.
            EXPECT_EQ(w.box(QStringLiteral("L31"))->isChecked(), row.accepted);
            // Nothing takes effect before Accept.
            EXPECT_FALSE(programState().testTabOption);
            w.saveButton()->click();
        });
        EXPECT_EQ(passwordAccepted, row.accepted);
        EXPECT_EQ(prompts().beeps() - beepsBefore, row.accepted ? 0 : 1);
        EXPECT_EQ(programState().testTabOption, row.accepted);
        // Saving still writes L31, as "0" when the code was refused.
        EXPECT_EQ(stored(QStringLiteral("L31")), row.accepted ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// A stored L31 loads with no password prompt, because no prompt or window is scripted before
// create(). Unticking it later asks nothing.
TEST_F(Properties, StoredModesLoadWithoutAskingAndUntickingAsksNothing) {
    store(QStringLiteral("L31"), QStringLiteral("1"));
    store(QStringLiteral("L15"), QStringLiteral("1"));
    store(QStringLiteral("L30"), QStringLiteral("1"));
    create();
    EXPECT_TRUE(programState().testTabOption);
    EXPECT_TRUE(programState().factoryAccess);
    show([](ProgramPropertiesDialog &w) {
        EXPECT_TRUE(w.box(QStringLiteral("L31"))->isChecked());
        // Factory and custom mode are never offered, but kept.
        EXPECT_TRUE(w.box(QStringLiteral("L15"))->isHidden());
        EXPECT_TRUE(w.box(QStringLiteral("L30"))->isHidden());
        w.box(QStringLiteral("L31"))->setChecked(false);
        w.saveButton()->click();
    });
    EXPECT_FALSE(programState().testTabOption);
    EXPECT_TRUE(programState().factoryAccess);
    EXPECT_EQ(stored(QStringLiteral("L30")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("L15")), QStringLiteral("1"));
}

// After editing, the scan limit is normalised. Values below 1 and empty text become 1, and values
// above 254 become 254. Text that is not a whole number is left in the edit, and saving keeps the
// stored 12.
TEST_F(Properties, ScanLimitEdit) {
    struct Row {
        QString typed;
        QString shownAfterExit;
        QString storedAfterAccept;
    };
    const Row rows[] = {
        {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("-5"), QStringLiteral("1"), QStringLiteral("1")},
        {QString(), QStringLiteral("1"), QStringLiteral("1")},
        {QStringLiteral("300"), QStringLiteral("254"), QStringLiteral("254")},
        {QStringLiteral("77"), QStringLiteral("77"), QStringLiteral("77")},
        // Not a whole number: left as typed, and the stored limit stays in force.
        {QStringLiteral("2.5"), QStringLiteral("2.5"), QStringLiteral("12")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // Stores 12 before each row, so the "2.5" row can show that the stored limit survives.
        store(QStringLiteral("NSC"), QStringLiteral("12"));
        create();
        show([&](ProgramPropertiesDialog &w) {
            w.scanNodesEdit()->setText(row.typed);
            // Runs the normalising step on its own before saving, so the text can be checked in
            // between.
            w.normalizeScanNodes();
            EXPECT_EQ(w.scanNodesEdit()->text(), row.shownAfterExit);
            w.saveButton()->click();
        });
        EXPECT_EQ(stored(QStringLiteral("NSC")), row.storedAfterAccept);
        // Compared through toInt() of the stored text. For the "2.5" row this is 12.
        EXPECT_EQ(programState().maxScanNode, row.storedAfterAccept.toInt());
    }
}

// Showing the dialog, even when it is then cancelled, writes L1A as "0" once the global has been
// cleared after loading. L9 is disabled while L1 is unticked.
TEST_F(Properties, ShowStoresAStandardSoftwareOptionThatTheIdentificationSwitchedOff) {
    store(QStringLiteral("L1A"), QStringLiteral("1"));
    create();
    ASSERT_TRUE(programState().standardSoftwareOption);
    programState().standardSoftwareOption = false;  // what the drive identification does
    show([](ProgramPropertiesDialog &w) {
        EXPECT_FALSE(w.box(QStringLiteral("L1"))->isChecked());
        EXPECT_FALSE(w.box(QStringLiteral("L9"))->isEnabled());
        w.cancelButton()->click();
    });
    EXPECT_EQ(stored(QStringLiteral("L1A")), QStringLiteral("0"));
}

// Three pages are offered. Next wraps from the last page to the first, and Back wraps the other
// way, starting on "KLN2 Software/Network".
TEST_F(Properties, PageButtonsStepThroughTheOfferedPagesAndWrap) {
    create();
    QTabWidget *pages = m_window->pages();
    ASSERT_EQ(pages->currentIndex(), 0);
    const QString first = pages->tabText(0);
    QStringList forward;
    for (int i = 0; i < 4; ++i) {
        m_window->nextStepButton()->click();
        forward << pages->tabText(pages->currentIndex());
    }
    // Four clicks over three pages, so the fourth click lands on "Program Startup" again.
    EXPECT_EQ(forward, QStringList({"Program Startup", "Parameter Edit/Overview", "KLN2 Software/Network",
                                    "Program Startup"}));
    QStringList backward;
    for (int i = 0; i < 3; ++i) {
        m_window->backStepButton()->click();
        backward << pages->tabText(pages->currentIndex());
    }
    EXPECT_EQ(backward, QStringList({"KLN2 Software/Network", "Parameter Edit/Overview", "Program Startup"}));
    // The two buttons share a caption but mark different letters, so A and P reach them
    // separately.
    EXPECT_EQ(m_window->nextStepButton()->text(), QStringLiteral("P&age"));
    EXPECT_EQ(m_window->backStepButton()->text(), QStringLiteral("&Page"));
    EXPECT_EQ(first, QStringLiteral("KLN2 Software/Network"));
}

// The Programsetup1 command is enabled only once a properties window is attached. After each save
// it shows or hides the test menu tab to match L31.
TEST_F(Properties, MainWindowCommandShowsTheWindowAndFollowsTheTestMode) {
    QStringList log;
    ScriptedAppServices services(log);
    TestProgram program;
    MainWindow form(program, services);
    // Stops the heartbeat so that it cannot fire while the test drives the form.
    form.heartbeatTimer()->stop();
    QAction *command = form.command(QStringLiteral("Programsetup1"));
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->isEnabled());  // no window yet
    create();
    form.setPropertiesWindow(m_window.get());
    ASSERT_TRUE(command->isEnabled());
    // Hidden at first, because testTabOption starts false.
    EXPECT_FALSE(form.ribbonMenu()->isTabVisible(form.testMenuTab()));

    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // Each trigger of the command uses up one queued handler.
        m_windows.then(QStringLiteral("Program Properties"), [&](QDialog &d) {
            auto &w = static_cast<ProgramPropertiesDialog &>(d);
            if (on)
                m_windows.then(QStringLiteral("Password Dialog"), [](QDialog &p) {
                    auto &dlg = static_cast<PasswordDialog &>(p);
                    dlg.password()->setText(kTestModeAccessCode);
                    dlg.okBtn()->click();
                });
            w.box(QStringLiteral("L31"))->setChecked(on);
            w.saveButton()->click();
        });
        command->trigger();
        EXPECT_EQ(form.ribbonMenu()->isTabVisible(form.testMenuTab()), on);
    }
    // Clears the form's pointer to the fixture-owned dialog before the form is destroyed at the
    // end of the body.
    form.setPropertiesWindow(nullptr);
}

// Each editing window asks the program's help for its own topic.
TEST_F(Properties, HelpButtonsAskForTheirTopics) {
    // Records topics instead of opening help.
    struct RecordingHost : CommHost {
        QStringList topics;
        void getHelp(const QString &topic) override { topics << topic; }
    } host;
    // Installs the local host as the comm host, so every help request reaches it.
    setCommHost(&host);
    create();
    ParameterEditor editor(m_program);
    StartupWizard wizard(m_program);
    m_window->helpButton()->click();
    editor.helpButton()->click();
    wizard.helpButton()->click();
    // Reset before the local host goes out of scope, so that no stale pointer is left installed.
    setCommHost(nullptr);
    // Topics arrive in the order the buttons were clicked.
    EXPECT_EQ(host.topics, QStringList({"Program_Setup", "Edit_Parameters", "QuickSetup"}));
}

}  // namespace
}  // namespace kln2::test
