#include "mainformfixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QTimer>

namespace kln2::test {
namespace {

const QString kEnd = QStringLiteral("ask End Software? -> %1");
const QString kSave = QStringLiteral("ask Save KLN2 active parameter settings? -> %1");
const QString kBusy = QStringLiteral("ask A data transfer or a monitoring window is still running. Please stop it first. -> OK");

class Close : public MainFormFixture {
protected:
    void SetUp() override {
        MainFormFixture::SetUp();
        createAndShow();
        log.clear();
    }
};

struct CloseCase {
    const char *name;
    bool modified;
    std::vector<PromptButton> answers;
    bool saveWritesFile;
    bool closes;
    QStringList expected;
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

class CloseQuestions : public Close, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestions, AskAboutUnsavedWork) {
    const CloseCase &c = GetParam();
    State().ProjectModified.fill(c.modified);
    services.saveWritesFile = c.saveWritesFile;
    for (PromptButton b : c.answers)
        prompts().then(b);

    form->command(QStringLiteral("ExitProgram"))->trigger();

    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(log, c.expected);
    EXPECT_TRUE(prompts().scriptDone());
    if (!c.closes && c.modified) {
        EXPECT_TRUE(State().ProjectModified[0]) << "the work is still marked unsaved";
    }
}

const QStringList kClosing = {QStringLiteral("Save_Baud")};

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

TEST_F(Close, RefusedWhileATransferOrPollingLoopRuns) {
    struct Row {
        const char *what;
        std::function<void(ProgramState &)> start;
        std::function<void(ProgramState &)> stop;
    };
    const Row rows[] = {
        {"transfer", [](ProgramState &s) { s.TransferBusyCount.ref(); }, [](ProgramState &s) { s.TransferBusyCount.deref(); }},
        {"monitor panel", [](ProgramState &s) { s.MonitorRunning = true; }, [](ProgramState &s) { s.MonitorRunning = false; }},
        {"trend recorder", [](ProgramState &s) { s.TrendRunning = true; }, [](ProgramState &s) { s.TrendRunning = false; }},
        {"status window", [](ProgramState &s) { s.StatusRunning = true; }, [](ProgramState &s) { s.StatusRunning = false; }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        log.clear();
        row.start(State());
        prompts().then(pbOk, QStringLiteral("still running"));
        form->close();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(log, QStringList{kBusy}) << "no question about ending, nothing stored, the link untouched";
        row.stop(State());
    }

    // Once the work is done the program can be closed as usual.
    log.clear();
    prompts().then(pbOk);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(log, QStringList{kEnd.arg(QStringLiteral("OK"))} + kClosing);
}

TEST_F(Close, ATransferRunningWhenCloseIsAskedCompletes) {
    // The transfer pumps events between its requests; the user's close arrives in the middle.
    prompts().then(pbOk, QStringLiteral("still running"));
    int blocksSent = 0;
    const auto transfer = [&] {
        State().TransferBusyCount.ref();
        for (int block = 0; block < 7; ++block) {
            if (block == 3)
                form->close();
            QCoreApplication::processEvents();
            ++blocksSent;
        }
        State().TransferBusyCount.deref();
    };
    transfer();
    EXPECT_EQ(blocksSent, 7);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(log, QStringList{kBusy});
}

TEST_F(Close, ClosingStoresSettingsAndClosesAnOpenPort) {
    services.portOpen = true;
    State().CommOnline = true;
    State().SearchText = QStringLiteral("Ramp");
    prompts().then(pbOk);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(log, (QStringList{kEnd.arg(QStringLiteral("OK")), QStringLiteral("Save_Baud"),
                                QStringLiteral("Close_Communications")}));
    TReg reg;
    reg.setPath(kRegSetupPath);
    EXPECT_EQ(reg.ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()), QStringLiteral("Ramp"));
}

TEST_F(Close, RequestDuringTheHeartbeatPollWaitsForIt) {
    State().CommOnline = true;
    services.portOpen = true;
    services.duringRead = [this] {
        form->close();  // arrives while the poll waits for the starter
        log << QStringLiteral("poll still running");
    };
    prompts().then(pbOk);
    form->Timer2Timer();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(log, (QStringList{QStringLiteral("ReadFirmwareRegisterAt 1"), QStringLiteral("poll still running")}));

    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(log.mid(2), QStringList{kEnd.arg(QStringLiteral("OK"))} + kClosing + QStringList{QStringLiteral("Close_Communications")});
}

}  // namespace
}  // namespace kln2::test
