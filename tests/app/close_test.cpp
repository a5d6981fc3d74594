/*
 * Drives the main window's close path and checks, through the log the fixture records, which
 * questions come up and which closing steps run. A table test covers the "End Software?" and "Save
 * ...?" questions for each mix of modified work, answers and a save that writes or does not. The
 * other tests hold the close back while a transfer counter or a polling flag is set, and check
 * that a close arriving in the middle of a transfer or a heartbeat read does not break off that
 * work. Each test queues its prompt answers in order before closing, then compares the log.
 */
#include "mainformfixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>

namespace kln2::test {
namespace {

// Each expected prompt line has a %1 for the caption of the button the script answers with;
// kEnd.arg("OK") gives "ask End Software? -> OK".
const QString kEnd = QStringLiteral("ask End Software? -> %1");
const QString kSave = QStringLiteral("ask Save KLN2 active parameter settings? -> %1");
const QString kBusy = QStringLiteral("ask A data transfer or a monitoring window is still running. Please stop it first. -> OK");

// The window is shown before each test, and the log is cleared after that, so a test's log starts
// with the close's own entries.
class Close : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
        m_log.clear();
    }
};

// modified marks every project flag, answers are queued in order, saveWritesFile tells the fake
// services whether the save reports that it wrote the file, and closes says whether the window
// ends hidden.
struct CloseCase {
    const char *name;
    bool modified;
    std::vector<PromptButton> answers;
    bool saveWritesFile;
    bool closes;
    QStringList expected;
};

// Lets gtest name a failing row by its name instead of dumping its bytes.
void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

class CloseQuestions : public Close, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestions, AskAboutUnsavedWork) {
    const CloseCase &c = GetParam();
    // fill sets every entry, so the result does not depend on which project the close looks at.
    programState().projectModified.fill(c.modified);
    m_services.saveWritesFile = c.saveWritesFile;
    // Queued answers are used in order; scriptDone below fails if the close asked fewer questions
    // than were queued.
    for (PromptButton b : c.answers)
        prompts().then(b);

    m_form->command(QStringLiteral("ExitProgram"))->trigger();

    EXPECT_EQ(m_form->isVisible(), !c.closes);
    EXPECT_EQ(m_log, c.expected);
    EXPECT_TRUE(prompts().scriptDone());
    // A refused close must leave the work marked unsaved, so the next close asks again.
    if (!c.closes && c.modified) {
        EXPECT_TRUE(programState().projectModified[0]) << "the work is still marked unsaved";
    }
}

// The entry a completed close always logs after its questions; an open port adds
// Close_Communications after it.
const QStringList kClosing = {QStringLiteral("Save_Baud")};

// The last row answers Yes to saving, but the save writes nothing, so the window stays and no
// Save_Baud is logged.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseQuestions,
    ::testing::Values(
        CloseCase{"CancelKeepsTheProgramOpen", false, {pbCancel}, true, false, {kEnd.arg(QStringLiteral("Cancel"))}},
        CloseCase{"UnmodifiedClosesAfterOneQuestion", false, {pbOk}, true, true,
                  QStringList{kEnd.arg(QStringLiteral("OK"))} + kClosing},
        CloseCase{"ModifiedNotSavedOnNo", true, {pbOk, pbNo}, true, true,
                  QStringList{kEnd.arg(QStringLiteral("OK")), kSave.arg(QStringLiteral("No"))} + kClosing},
        CloseCase{"ModifiedSavedThenClosed", true, {pbOk, pbYes}, true, true,
                  QStringList{kEnd.arg(QStringLiteral("OK")), kSave.arg(QStringLiteral("Yes")),
                              QStringLiteral("SaveDriveFile1Click")} +
                      kClosing},
        CloseCase{"SaveAsCancelledOrFailedKeepsTheWork", true, {pbOk, pbYes}, false, false,
                  {kEnd.arg(QStringLiteral("OK")), kSave.arg(QStringLiteral("Yes")), QStringLiteral("SaveDriveFile1Click")}}),
    [](const ::testing::TestParamInfo<CloseCase> &row) { return std::string(row.param.name); });

// Each row sets one busy marker, tries to close, then clears the marker, so only one is ever set
// when the close is asked.
TEST_F(Close, RefusedWhileATransferOrPollingLoopRuns) {
    struct Row {
        const char *what;
        std::function<void(ProgramState &)> start;
        std::function<void(ProgramState &)> stop;
    };
    // A transfer is counted with ref/deref, so nested transfers keep the close refused until the
    // last one ends; the other three are plain flags.
    const Row rows[] = {
        {"transfer", [](ProgramState &s) { s.transferBusyCount.ref(); }, [](ProgramState &s) { s.transferBusyCount.deref(); }},
        {"monitor panel", [](ProgramState &s) { s.monitorRunning = true; }, [](ProgramState &s) { s.monitorRunning = false; }},
        {"trend recorder", [](ProgramState &s) { s.trendRunning = true; }, [](ProgramState &s) { s.trendRunning = false; }},
        {"status window", [](ProgramState &s) { s.statusRunning = true; }, [](ProgramState &s) { s.statusRunning = false; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        m_log.clear();
        row.start(programState());
        prompts().then(pbOk, QStringLiteral("still running"));
        m_form->close();
        EXPECT_TRUE(m_form->isVisible());
        EXPECT_EQ(m_log, QStringList{kBusy}) << "no question about ending, nothing stored, the link untouched";
        row.stop(programState());
    }

    // Once the work is done the program can be closed as usual.
    m_log.clear();
    // No marker is left set and nothing is modified, so one OK to End Software is the whole
    // conversation.
    prompts().then(pbOk);
    m_form->close();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_log, QStringList{kEnd.arg(QStringLiteral("OK"))} + kClosing);
}

TEST_F(Close, ATransferRunningWhenCloseIsAskedCompletes) {
    // The transfer pumps events between its requests; the user's close arrives in the middle.
    prompts().then(pbOk, QStringLiteral("still running"));
    int blocksSent = 0;
    const auto transfer = [&] {
        programState().transferBusyCount.ref();
        // The close is requested before the fourth of seven blocks, and processEvents lets it be
        // handled while the counter is still raised.
        for (int block = 0; block < 7; ++block) {
            if (block == 3)
                m_form->close();
            QCoreApplication::processEvents();
            ++blocksSent;
        }
        programState().transferBusyCount.deref();
    };
    transfer();
    // All seven blocks still ran: the refused close did not stop the loop.
    EXPECT_EQ(blocksSent, 7);
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_log, QStringList{kBusy});
}

TEST_F(Close, ClosingStoresSettingsAndClosesAnOpenPort) {
    // With the fake port open, the close must also log Close_Communications after Save_Baud.
    m_services.portIsOpen = true;
    programState().commOnline = true;
    programState().searchText = QStringLiteral("Ramp");
    prompts().then(pbOk);
    m_form->close();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_log, (QStringList{kEnd.arg(QStringLiteral("OK")), QStringLiteral("Save_Baud"),
                                QStringLiteral("Close_Communications")}));
    // The search text typed during the session must have been written to the settings under
    // kRegSetupPath by the close.
    SettingsSection reg;
    reg.setPath(kRegSetupPath);
    EXPECT_EQ(reg.readString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()), QStringLiteral("Ramp"));
}

TEST_F(Close, RequestDuringTheHeartbeatPollWaitsForIt) {
    programState().commOnline = true;
    m_services.portIsOpen = true;
    // duringRead runs while the poll waits on the starter; the close asked for there must not be
    // carried out yet.
    m_services.duringRead = [this] {
        m_form->close();  // arrives while the poll waits for the starter
        m_log << QStringLiteral("poll still running");
    };
    prompts().then(pbOk);
    m_form->pollHeartbeat();
    // After pollHeartbeat returns, the window is still open and the log holds only the read and
    // the marker.
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_log, (QStringList{QStringLiteral("ReadFirmwareRegisterAt 1"), QStringLiteral("poll still running")}));

    // Processing events then carries out the held-back close, with its usual question and closing
    // entries; Close_Communications follows because the port is open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_log.mid(2), QStringList{kEnd.arg(QStringLiteral("OK"))} + kClosing + QStringList{QStringLiteral("Close_Communications")});
}

}  // namespace
}  // namespace kln2::test
