// Transfers against a simulated starter that misbehaves (refused registers, silence, bad CRC
// bursts, a link taken away) and a user who aborts: the dialogs, the retries, what reaches the
// starter and what the routines report.

#include "transfer_fixture.h"

#include "comm/factoryaccesscode.h"


#include <algorithm>

namespace kln2 {
namespace {

using test::LoggedRequest;
using test::StarterSim;

class TransferFaults : public test::TransferTest {
protected:
    // Registers of every parameter a write sends.
    static QList<int> editableRegisters() {
        QList<int> out;
        for (int slot = 1; slot <= programState().prmCount; ++slot)
            if (isParameterEditable(slot, column(), 1))
                out << parameterRecord(slot)->prmaddr;
        return out;
    }
    // Every register that no value write of the log touched still holds its earlier value.
    void expectUntouchedUnchanged(const QMap<int, int> &before) {
        const QList<LoggedRequest> writes = valueWrites();
        const QMap<int, int> after = starterRegisters();
        for (int reg : editableRegisters()) {
            const bool touched =
                std::any_of(writes.begin(), writes.end(), [reg](const LoggedRequest &r) { return r.touches(reg); });
            if (!touched) {
                EXPECT_EQ(after.value(reg), before.value(reg)) << reg;
            }
        }
    }
    int countErrorDialogs() {
        const auto &shown = prompts().shown();
        return int(std::count_if(shown.begin(), shown.end(), [](const Prompt &p) { return p.title == "Error Detected"; }));
    }
};

TEST_F(TransferFaults, RefusedRegisterIgnoredTheRestOfItsBlockIsWrittenOneByOne) {
    connect();
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());
    m_sim->setControl({StarterSim::exception(4, 1005)});
    prompts().then(pbIgnore).then(pbOk);

    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));

    // The write names the one parameter the starter refused.
    const ParameterRecord *refusedRecord = parameterRecord(slotAt(1005));
    ASSERT_EQ(prompts().shownTexts(),
              (QStringList{"KLN2 failure.",
                           QStringLiteral("Errors were ignored during the write. The KLN2 did not confirm these "
                                          "parameters: %1 %2. Read the settings back to check them.")
                               .arg(refusedRecord->parameterId, refusedRecord->title)}));
    EXPECT_TRUE(prompts().shown()[0].buttons & pbIgnore);
    m_sim->setControl({});  // so that the register can be looked at
    const QMap<int, int> after = starterRegisters();
    for (int reg : editableRegisters()) {
        const int expected = reg == 1005 ? before.value(reg) : parameterToRegister(slotAt(reg), column());
        EXPECT_EQ(after.value(reg, -1), expected) << reg;
    }
    // Each register of the refused block went alone, each unlocked by its own access code.
    const QList<LoggedRequest> all = log();
    const auto refused = std::find_if(all.begin(), all.end(), [](const LoggedRequest &r) {
        return r.isWrite() && r.count > 1 && r.touches(1005);
    });
    ASSERT_NE(refused, all.end());
    int reg = refused->address;
    for (auto it = refused + 1; reg < refused->address + refused->count; it += 2, ++reg) {
        ASSERT_LT(it + 1, all.end());
        EXPECT_EQ(it->address, kFactoryPasswordRegister);
        EXPECT_EQ(it->values, QList<int>{kFactoryAccessCode});
        EXPECT_EQ((it + 1)->address, reg);
        EXPECT_EQ((it + 1)->count, 1);
    }
}

TEST_F(TransferFaults, RefusedRegisterAbortedStopsTheWriteThere) {
    connect();
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());
    m_sim->setControl({StarterSim::exception(4, 1030)});
    prompts().then(pbAbort).then(pbOk, kWriteIncompleteText);

    EXPECT_FALSE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_EQ(countErrorDialogs(), 1);
    EXPECT_EQ(prompts().shownTexts().last(), kWriteIncompleteText);
    EXPECT_FALSE(m_progress.visible);
    const QList<LoggedRequest> writes = valueWrites();
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_TRUE(writes.last().touches(1030));
    EXPECT_LT(writes.size(), 8);
    expectUntouchedUnchanged(before);
}

TEST_F(TransferFaults, RefusedOnceRetriedGoesOn) {
    connect();
    changeEveryValue(column());
    m_sim->setControl({StarterSim::exception(6, 1040, 1)});  // busy: retried before it is reported
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_EQ(countErrorDialogs(), 0);
    const QMap<int, int> after = starterRegisters();
    for (int reg : editableRegisters()) {
        EXPECT_EQ(after.value(reg, -1), parameterToRegister(slotAt(reg), column())) << reg;
    }
}

TEST_F(TransferFaults, SilenceMidTransferRetriedAndThenRetriedByTheUser) {
    // Every silent attempt costs the whole answer time-out; a shorter one would let a loaded
    // machine turn a late answer into a further retry.
    connect(StarterSim::Setup{});
    changeEveryValue(column());
    // Five silent requests from the access code before the third block on use up the code's
    // attempts; the user's Retry then gets through.
    const auto write = [this] { transmitAllParameters(m_link, column(), kTransferAll); };
    const auto isCode = [](int function, int address) { return function == 16 && address == kFactoryPasswordRegister; };
    const int code = positionIn(write, isCode, 3);
    const int before = int(m_sim->requests().size());
    m_sim->setControl({StarterSim::at(StarterSim::silence(5), numberOfRequest(code))});
    prompts().then(pbRetry);

    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_EQ(countErrorDialogs(), 1);
    EXPECT_TRUE(prompts().shown()[0].buttons & pbIgnore);
    const QMap<int, int> after = starterRegisters();
    for (int reg : editableRegisters()) {
        EXPECT_EQ(after.value(reg, -1), parameterToRegister(slotAt(reg), column())) << reg;
    }
    const auto all = log(before);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const LoggedRequest &r) { return r.reply == "none"; }), 5);
    // The code went out six times, then its block: never a block without the code before it.
    ASSERT_GE(all.size(), code + 6);
    for (int i = code - 1; i < code + 5; ++i)
        EXPECT_EQ(all[i].address, kFactoryPasswordRegister) << i;
    EXPECT_TRUE(isValueWrite(all[code + 5].function, all[code + 5].address));
}

TEST_F(TransferFaults, SilenceMidReadAbortedIsNoSuccess) {
    connect(StarterSim::Setup{});
    // From the third block on the starter is silent; a whole-set read sends nothing but blocks.
    m_sim->setControl({StarterSim::at(StarterSim::silence(), numberOfRequest(3))});
    prompts().then(pbAbort).then(pbOk, kReadIncompleteText);
    EXPECT_FALSE(receiveAllParameters(m_link, column()));
    EXPECT_EQ(countErrorDialogs(), 1);
    EXPECT_EQ(prompts().shownTexts().last(), kReadIncompleteText);
    EXPECT_FALSE(m_progress.visible);
}

TEST_F(TransferFaults, BadCrcBurstsOverRtuAreReportedAndRetried) {
    StarterSim::Setup setup;
    setup.medium = StarterSim::Medium::Rtu;
    // No answer of this test is awaited to its end: the long time-out only keeps a busy machine
    // from turning a late answer into a retry.
    connect(setup, 10000);
    changeEveryValue(column());
    // The second block's answer and the next one (its access code, sent again) come with a
    // wrong CRC: each is reported at once, and each Retry gets on.
    const int block = positionIn([this] { transmitAllParameters(m_link, column(), kTransferAll); }, isValueWrite, 2);
    m_sim->setControl({StarterSim::at(StarterSim::badCrc(2), numberOfRequest(block))});
    prompts().then(pbRetry, QStringLiteral("Invalid checksum in response."))
        .then(pbRetry, QStringLiteral("Invalid checksum in response."));

    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_EQ(countErrorDialogs(), 2);
    const QMap<int, int> after = starterRegisters();
    for (int reg : editableRegisters()) {
        EXPECT_EQ(after.value(reg, -1), parameterToRegister(slotAt(reg), column())) << reg;
    }
}

TEST_F(TransferFaults, AbortStopsAWriteAfterTheCurrentBlock) {
    connect();
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());
    qsizetype writesAtAbort = -1;
    atRequest(isValueWrite, 3, [&] {
        EXPECT_TRUE(m_progress.visible);
        writesAtAbort = 3;
        // What the progress window's Abort does.
        commStateData().transferAborted = true;
    });
    prompts().then(pbOk, kWriteIncompleteText);

    EXPECT_FALSE(transmitAllParameters(m_link, column(), kTransferAll));
    waitUntilEveryRequestIsLogged();
    ASSERT_GE(writesAtAbort, 3);
    const QList<LoggedRequest> writes = valueWrites();
    EXPECT_LE(writes.size(), writesAtAbort + 1);
    // After the last block at most the access code that was under way when Abort came.
    const QList<LoggedRequest> all = log();
    const auto lastBlock = std::find_if(all.rbegin(), all.rend(), [](const LoggedRequest &r) {
        return r.isWrite() && r.address != kFactoryPasswordRegister;
    });
    ASSERT_NE(lastBlock, all.rend());
    EXPECT_LE(lastBlock - all.rbegin(), 1);
    if (lastBlock != all.rbegin()) {
        EXPECT_EQ(all.last().address, kFactoryPasswordRegister);
    }
    expectUntouchedUnchanged(before);
    EXPECT_FALSE(m_progress.visible);
    EXPECT_EQ(prompts().shownTexts(), QStringList{kWriteIncompleteText}) << "the starter holds part of the set";
}

TEST_F(TransferFaults, AbortEndsAReadAtTheNextBlock) {
    connect();
    int readsAtAbort = -1;
    atRequest(isBlockRead, 2, [&] {
        EXPECT_TRUE(m_progress.visible);
        readsAtAbort = 2;
        commStateData().transferAborted = true;
    });
    prompts().then(pbOk, kReadIncompleteText);
    EXPECT_FALSE(receiveAllParameters(m_link, column()));
    waitUntilEveryRequestIsLogged();
    EXPECT_EQ(prompts().shownTexts(), QStringList{kReadIncompleteText});
    ASSERT_GE(readsAtAbort, 2);
    EXPECT_LE(blockReads(), readsAtAbort + 1);
    EXPECT_FALSE(m_progress.visible);
}

TEST_F(TransferFaults, LinkLostDuringAWriteEndsItAtOnce) {
    connect();
    m_sim->setControl({StarterSim::exception(4, 1030)});
    prompts().then(pbIgnore).then(pbOk, "Communication has been lost.").then(pbOk, kWriteIncompleteText);
    prompts().setObserver([this](const Prompt &prompt, PromptButton) {
        if (prompt.title == "Error Detected")
            m_link.closeCommunications();
    });
    EXPECT_FALSE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_EQ(prompts().shownTexts(),
              (QStringList{"KLN2 failure.", "Communication has been lost.", kWriteIncompleteText}));
    EXPECT_FALSE(m_progress.visible);
    ASSERT_FALSE(valueWrites().isEmpty());
    EXPECT_TRUE(valueWrites().last().touches(1030));
    prompts().setObserver(nullptr);
}

}  // namespace
}  // namespace kln2

namespace kln2 {
namespace {

// The user who answers Ignore to every communication error and OK to everything else.
class IgnoringUser final : public PromptService {
public:
    PromptButton ask(const Prompt &prompt) override {
        texts << prompt.text;
        if (prompt.title == QStringLiteral("Error Detected")) {
            ++errors;
            return pbIgnore;
        }
        return pbOk;
    }
    void beep() override {}
    QStringList texts;
    int errors = 0;
};

// A starter that carries out every write but answers it with a wrong register count: the program
// cannot tell that the starter took an access code, so no value goes out after one. Each block's
// code is asked about once; ignored, the write goes on block after block and register by register,
// each register's code failing alone, and the starter keeps its own values. The outcome says that
// the starter did not confirm the parameters.
TEST_F(TransferFaults, WrongWriteEchoIgnoredSendsNoValueAfterACodeItCouldNotConfirm) {
    for (const auto medium : {StarterSim::Medium::Tcp, StarterSim::Medium::Rtu}) {
        SCOPED_TRACE(int(medium));
        connect(medium);
        const QMap<int, int> before = starterRegisters();
        changeEveryValue(column());
        const int from = int(m_sim->requests().size());
        m_sim->setControl({StarterSim::wrongEcho()});
        IgnoringUser user;
        {
            PromptServiceGuard guard(&user);
            EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
        }
        m_sim->setControl({});
        EXPECT_TRUE(valueWrites(from).isEmpty());
        const QList<LoggedRequest> requests = log(from);
        const auto codes = std::count_if(requests.begin(), requests.end(), [](const LoggedRequest &r) {
            return r.isWrite() && r.address == kFactoryPasswordRegister;
        });
        // Every register has its own code besides the one of its block.
        EXPECT_GT(codes, editableRegisters().size());
        const QMap<int, int> after = starterRegisters();
        for (int reg : editableRegisters()) {
            EXPECT_EQ(after.value(reg, -1), before.value(reg, -2)) << reg;
        }
        // One question for each block: the code before it.
        EXPECT_GT(user.errors, 2);
        for (int i = 0; i < user.errors; ++i)
            EXPECT_EQ(user.texts[i], QStringLiteral("Not enough data in response."));
        ASSERT_EQ(user.texts.size(), user.errors + 1);
        EXPECT_TRUE(user.texts.last().startsWith(
            QStringLiteral("Errors were ignored during the write. The KLN2 did not confirm these parameters: ")))
            << user.texts.last().toStdString();
        EXPECT_TRUE(user.texts.last().contains(QStringLiteral(" more. Read the settings back to check them.")));
        m_link.closeCommunications();
        m_sim.reset();
    }
}

}  // namespace
}  // namespace kln2
