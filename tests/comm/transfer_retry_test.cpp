// Parameter blocks that must go out again. The starter takes one parameter write per factory
// access code, so a block sent again (an attempt the master retries, the user's Retry, a starter
// switched off and on under the write) goes out after the code again, as a fresh block does;
// sent alone it would be refused ("Illegal function.") however often the user retried.

#include "transfer_fixture.h"

#include "comm/factoryaccesscode.h"

namespace kln2 {
namespace {

using test::LoggedRequest;
using test::StarterSim;

class RetriedWrite : public test::TransferTest {
protected:
    // The range written: three blocks at least.
    static int firstSlot() { return slotAt(1001); }
    static int lastSlot() { return slotAt(1040); }
    bool writeRange() {
        return transmitParameterRange(m_link, allGroups(), allGroups(), firstSlot(), lastSlot(), column(), false, false,
                                      true);
    }
    // The simulator's number of the k-th block of a range write that starts now: the motor's
    // state is read first, then each block follows its access code.
    int blockRequest(int k) const { return int(m_sim->requests().size()) + 1 + 2 * k; }

    static bool isAccessCode(const LoggedRequest &r) {
        return r.isWrite() && r.address == kFactoryPasswordRegister && r.count == 1
               && r.values == QList<int>{kFactoryAccessCode};
    }
    // Every value write of `requests` comes right after an access code that the starter took.
    static void expectEveryValueWriteRightAfterTheCode(const QList<LoggedRequest> &requests) {
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const LoggedRequest &r = requests[i];
            if (!r.isWrite() || isAccessCode(r))
                continue;
            ASSERT_GT(i, 0) << "a block first of all, at " << r.address;
            EXPECT_TRUE(isAccessCode(requests[i - 1]) && requests[i - 1].reply == QStringLiteral("ok"))
                << "the block at " << r.address << " (request " << i + 1 << ") without the code before it";
        }
    }
    // The starter holds the program's values in the registers from `from` to the range's end.
    void expectProgramValuesFrom(int from) {
        const int last = parameterRecord(lastSlot())->prmaddr;
        const QMap<int, int> registers = starterRegisters(from, last);
        for (int slot = firstSlot(); slot <= lastSlot(); ++slot) {
            const ParameterRecord *rec = parameterRecord(slot);
            if (rec && rec->prmaddr >= from && isParameterEditable(slot, column(), 1)) {
                EXPECT_EQ(registers.value(rec->prmaddr, -1), parameterToRegister(slot, column())) << rec->prmaddr;
            }
        }
    }
};

// The starter carried the block out but its answer did not come through: the master's own retry
// and the user's Retry each send the code again before the block, and the write goes on.
TEST_F(RetriedWrite, BlockWhoseAnswerWasLostGoesOutAgainAfterTheCode) {
    const struct {
        const char *name;
        StarterSim::Medium medium;
        QString fault;  // on the second block only
        QStringList errorDialogs;
    } cases[] = {
        // Later than the answer time-out of 1 s: retried by the master without asking.
        {"late answer over TCP", StarterSim::Medium::Tcp, StarterSim::delay(1500, 1), {}},
        // A wrong CRC is reported at once; the user retries.
        {"answer with a bad CRC over RTU", StarterSim::Medium::Rtu, StarterSim::badCrc(1),
         {QStringLiteral("Invalid checksum in response.")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        connect(c.medium);
        changeEveryValue(column());
        const int before = int(m_sim->requests().size());
        m_sim->setControl({StarterSim::at(c.fault, blockRequest(2))});
        for (qsizetype i = 0; i < c.errorDialogs.size(); ++i)
            prompts().then(pbRetry, c.errorDialogs[i]);

        EXPECT_TRUE(writeRange());

        EXPECT_EQ(prompts().shownTexts(), c.errorDialogs);
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
        const QList<LoggedRequest> requests = log(before);
        expectEveryValueWriteRightAfterTheCode(requests);
        // The second block went out twice, and both times the starter took it.
        const LoggedRequest second = requests[2 * 2];
        ASSERT_TRUE(second.isWrite());
        const auto sameBlock = [&second](const LoggedRequest &r) {
            return r.isWrite() && r.address == second.address && r.count == second.count;
        };
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), sameBlock), 2);
        for (const LoggedRequest &r : requests) {
            EXPECT_EQ(r.reply, QStringLiteral("ok")) << r.address;
        }
        m_sim->setControl({});
        expectProgramValuesFrom(1001);
        prompts().clear();
        m_link.closeCommunications();
        m_sim.reset();
    }
}

// A block refused and ignored (1001-1005, refused at 1005) is written register by register, each
// after its own code; a register whose answer comes too late (1004) is sent again after the code
// too, and the starter takes it: the outcome names only the register it really refused.
TEST_F(RetriedWrite, RegisterWrittenAloneWhoseAnswerWasLostGoesOutAgainAfterTheCode) {
    connect();
    changeEveryValue(column());
    const QString refused = StarterSim::exception(4, 1005);
    m_sim->setControl({refused});
    const auto isWriteOf1004 = [](int function, int address) { return function == 16 && address == 1004; };
    prompts().then(pbIgnore).then(pbOk);
    const int late = positionIn([this] { writeRange(); }, isWriteOf1004, 1);
    prompts().clear();
    const int before = int(m_sim->requests().size());
    // Later than the answer time-out of 1 s: the master sends it again without asking.
    m_sim->setControl({refused, StarterSim::at(StarterSim::delay(1500, 1), numberOfRequest(late))});
    const ParameterRecord *rec1005 = parameterRecord(slotAt(1005));
    prompts().then(pbIgnore, QStringLiteral("KLN2 failure."))
        .then(pbOk, QStringLiteral("The KLN2 did not confirm these parameters: %1 %2. ")
                        .arg(rec1005->parameterId, rec1005->title));

    EXPECT_TRUE(writeRange());

    EXPECT_EQ(prompts().shown().size(), 2);
    EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
    const QList<LoggedRequest> requests = log(before);
    expectEveryValueWriteRightAfterTheCode(requests);
    const auto writesOf1004 = std::count_if(requests.begin(), requests.end(), [](const LoggedRequest &r) {
        return r.isWrite() && r.address == 1004 && r.count == 1;
    });
    EXPECT_EQ(writesOf1004, 2);
    m_sim->setControl({});
    EXPECT_EQ(starterRegisters(1004, 1004).value(1004, -1), parameterToRegister(slotAt(1004), column()));
}

// The starter is switched off under the write and comes back before the user answers the error
// dialog with Retry: the retried block reaches the starter that came back after the access code,
// and the write completes.
TEST_F(RetriedWrite, StarterSwitchedOffAndOnUnderTheWriteTakesTheRetriedBlockAfterTheCode) {
    const struct {
        const char *name;
        StarterSim::Medium medium;
        bool ownPty;  // the line goes with the starter (an adapter pulled out and put back)
        bool dropLine;
        QString dialog;
    } cases[] = {
        {"Modbus TCP", StarterSim::Medium::Tcp, false, false,
         QStringLiteral("Unable to send request.\nThe connection to the KLN2 was closed.")},
        // On RS-485 the line stays; the starter only stops answering.
        {"RTU, the line stays", StarterSim::Medium::Rtu, false, false, QStringLiteral("No response received.")},
        {"RTU, the line goes and comes back", StarterSim::Medium::Rtu, true, true,
         QStringLiteral("Unable to send request.\nThe serial port is no longer available.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StarterSim::Setup setup;
        setup.medium = c.medium;
        setup.ownPty = c.ownPty;
        // Every silent attempt costs the whole time-out; a loaded machine that misses one
        // answer only adds a retry, which goes after the code too.
        connect(setup, 300);
        changeEveryValue(column());
        const int block = blockRequest(2);
        m_sim->setControl({c.dropLine ? StarterSim::dropPtyAt(block) : StarterSim::exitAt(block)});
        LoggedRequest lost;
        prompts().then(pbRetry, c.dialog);
        prompts().setObserver([&](const Prompt &prompt, PromptButton) {
            if (prompt.title != QStringLiteral("Error Detected") || lost.function != 0)
                return;
            const QList<LoggedRequest> requests = log();
            ASSERT_FALSE(requests.isEmpty());
            lost = requests.last();
            m_sim->setControl({});
            ASSERT_TRUE(m_sim->restartStarter()) << m_sim->errorText().toStdString();
        });

        EXPECT_TRUE(writeRange());
        prompts().setObserver(nullptr);

        EXPECT_EQ(prompts().shownTexts(), QStringList{c.dialog}) << prompts().shownTexts().join('|').toStdString();
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
        EXPECT_TRUE(programState().commOnline);
        ASSERT_TRUE(lost.isWrite()) << "the starter went at the second block";
        EXPECT_EQ(lost.reply, QStringLiteral("none"));
        // The starter that came back heard the code first, then the block it had not taken.
        const QList<LoggedRequest> requests = log();
        ASSERT_GE(requests.size(), 2);
        EXPECT_TRUE(isAccessCode(requests[0]));
        EXPECT_EQ(requests[1].address, lost.address);
        EXPECT_EQ(requests[1].count, lost.count);
        expectEveryValueWriteRightAfterTheCode(requests);
        for (const LoggedRequest &r : requests) {
            EXPECT_EQ(r.reply, QStringLiteral("ok")) << r.address;
        }
        // What was written before the starter went is the old starter's; from the lost block on
        // the new one holds the program's values.
        expectProgramValuesFrom(lost.address);
        prompts().clear();
        m_link.closeCommunications();
        m_sim.reset();
    }
}

// The starter restarts as a block of several registers goes out, and starts up for as long as the
// code sent again before that block needs for its attempts (longer in some cases): the user
// ignores "No response received.". The starter that came back would refuse the block sent alone
// ("Illegal function."); the write goes on register by register instead, each register only right
// after its own code that the starter took, and a register whose code the starter did not take is
// not sent and is named. The starter ends up holding every value the write did not name.
TEST_F(RetriedWrite, IgnoredFailureAfterARestartGoesOnRegisterByRegisterBehindTheCode) {
    enum class Write { WholeSet, SingleParameter };
    const struct {
        const char *name;
        StarterSim::Medium medium;
        Write write;
        int off;             // requests left unanswered after the restart
        bool firstRegisterNamed;  // the first register's code falls into the restart too
    } cases[] = {
        {"whole set over RTU", StarterSim::Medium::Rtu, Write::WholeSet, 5, false},
        {"whole set over TCP", StarterSim::Medium::Tcp, Write::WholeSet, 5, false},
        {"whole set over RTU, off longer", StarterSim::Medium::Rtu, Write::WholeSet, 10, true},
        {"one parameter over TCP", StarterSim::Medium::Tcp, Write::SingleParameter, 5, false},
        {"one parameter over RTU, off longer", StarterSim::Medium::Rtu, Write::SingleParameter, 10, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        selectDrive(18, 14);
        // A parameter of three registers, as the group editor writes it.
        const int head = slotAt(1003);
        parameterRecord(head + 1)->isContinuation = true;
        parameterRecord(head + 2)->isContinuation = true;
        changeEveryValue(column());
        QList<int> confirmed;
        const auto write = [&] {
            return c.write == Write::WholeSet ? transmitAllParameters(m_link, column(), kTransferAll)
                                              : transmitSingleParameter(m_link, head, column(), &confirmed);
        };
        StarterSim::Setup setup;
        setup.medium = c.medium;
        // Where the first block of three registers or more falls in the write, on a starter as it
        // starts: the write once on a starter of its own.
        connect(setup, 300);
        const QMap<int, int> before = starterRegisters();
        const int readsBefore = int(m_sim->requests().size());
        write();
        const QList<LoggedRequest> dryRun = log(readsBefore);
        const auto block = std::find_if(dryRun.begin(), dryRun.end(), [](const LoggedRequest &r) {
            return r.isWrite() && r.address != kFactoryPasswordRegister && r.count >= 3;
        });
        ASSERT_NE(block, dryRun.end());
        const int blockNumber = int(block - dryRun.begin()) + 1;
        m_link.closeCommunications();
        m_sim.reset();

        setup.commands = {StarterSim::restartAt(blockNumber, c.off)};
        connect(setup, 300);
        prompts().clear();
        prompts().then(pbIgnore, QStringLiteral("No response received."));
        const ParameterRecord *first = parameterRecord(slotAt(block->address));
        const QString firstName = first->parameterId + QLatin1Char(' ') + first->title;
        if (c.firstRegisterNamed)
            prompts().then(pbOk, QStringLiteral("The KLN2 did not confirm these parameters: %1. ").arg(firstName));

        EXPECT_TRUE(write());

        EXPECT_TRUE(prompts().scriptDone());
        EXPECT_TRUE(prompts().mismatches().isEmpty()) << prompts().mismatches().join('\n').toStdString();
        EXPECT_EQ(prompts().shown().size(), c.firstRegisterNamed ? 2 : 1)
            << prompts().shownTexts().join('|').toStdString();
        const QList<LoggedRequest> requests = log();
        ASSERT_GE(requests.size(), blockNumber);
        EXPECT_EQ(requests[blockNumber - 1].address, block->address) << "the restart came with the block";
        expectEveryValueWriteRightAfterTheCode(requests);
        for (const LoggedRequest &r : requests) {
            EXPECT_NE(r.reply, QStringLiteral("exception")) << r.address;
        }
        // The block went out once; its registers then one by one.
        const auto alone = [&](int reg) {
            return std::count_if(requests.begin() + blockNumber, requests.end(), [reg](const LoggedRequest &r) {
                return r.isWrite() && r.address == reg && r.count == 1;
            });
        };
        EXPECT_EQ(alone(block->address), c.firstRegisterNamed ? 0 : 1);
        for (int reg = block->address + 1; reg < block->address + block->count; ++reg)
            EXPECT_EQ(alone(reg), 1) << reg;

        const QString outcome = prompts().shownTexts().value(1);
        const QMap<int, int> after = starterRegisters();
        QList<int> written;
        for (int slot = 1; slot <= programState().prmCount; ++slot) {
            const ParameterRecord *rec = parameterRecord(slot);
            const bool sent = c.write == Write::WholeSet ? isParameterEditable(slot, column(), 1)
                                                         : slot >= head && slot <= head + 2;
            if (!rec || !sent)
                continue;
            const bool named = outcome.contains(rec->parameterId + QLatin1Char(' ') + rec->title);
            EXPECT_EQ(named, c.firstRegisterNamed && rec == first) << rec->prmaddr;
            EXPECT_EQ(after.value(rec->prmaddr, -1),
                      named ? before.value(rec->prmaddr, -2) : parameterToRegister(slot, column()))
                << rec->prmaddr;
            if (!named)
                written << slot;
        }
        if (c.write == Write::SingleParameter) {
            EXPECT_EQ(confirmed, written);
        }
        m_link.closeCommunications();
        m_sim.reset();
    }
}

}  // namespace
}  // namespace kln2
