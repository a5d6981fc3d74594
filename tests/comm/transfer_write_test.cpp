// Writes to the simulated starter: the whole set, ranges, single parameters and chains, with
// the block cutting, the order of the defining quantities, the access code before each block,
// the running motor and the model-dependent parameters.

#include "transfer_fixture.h"

#include "comm/factoryaccesscode.h"

#include <algorithm>

namespace kln2 {
namespace {

using test::LoggedRequest;
using test::StarterSim;

class TransferWrite : public test::TransferTest {};

// One drive to write to: the firmware index and model passed to both selectDrive and connect, so
// program and simulated starter agree, plus the factoryAccess flag set in the program state before
// the write.
struct DrivePair {
    int firmwareIndex;
    int model;
    bool factoryAccess;
};

class WholeSetWrite : public test::TransferTest, public ::testing::WithParamInterface<DrivePair> {};

// Each instantiation selects its drive and connects a starter of the same firmware and model. It
// snapshots the starter's registers before changing every value in the program, so afterwards it
// can tell what was written from what was kept.
TEST_P(WholeSetWrite, LeavesTheProgramValuesInTheStarter) {
    const DrivePair pair = GetParam();
    selectDrive(pair.firmwareIndex, pair.model);
    programState().factoryAccess = pair.factoryAccess;
    connect(StarterSim::Medium::Tcp, pair.firmwareIndex, pair.model);
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());

    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));

    const QMap<int, int> after = starterRegisters();
    int written = 0;
    for (int slot = 1; slot <= programState().prmCount; ++slot) {
        const ParameterRecord *rec = parameterRecord(slot);
        if (!rec || !parameterInFirmware(slot))
            continue;
        const int reg = rec->prmaddr;
        // Registers from srYear to srSecond hold the starter's clock, which moves on its own
        // between the two snapshots, so they cannot be compared.
        if (reg >= programState().specialRegisters[srYear] && reg <= programState().specialRegisters[srSecond])
            continue;  // the starter's running clock
        // Editable parameters must hold the program's converted value. Every other parameter found
        // in the firmware must still hold the value it had before the write.
        if (isParameterEditable(slot, column(), 1)) {
            EXPECT_EQ(after.value(reg, -1), parameterToRegister(slot, column())) << rec->title.toStdString();
            // Counts only registers whose value really moved, so the test cannot pass on values
            // that happened to be equal already.
            written += after.value(reg) != before.value(reg);
        } else {
            EXPECT_EQ(after.value(reg, -1), before.value(reg, -2)) << "not to be written: " << rec->title.toStdString();
        }
    }
    EXPECT_GT(written, 40);  // the values really changed in the starter
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(" | ").toStdString();
    EXPECT_FALSE(m_progress.visible);
    EXPECT_TRUE(commStateData().showTransferMessages);
}

// The five pairs mix firmware indexes, models and both settings of factory access.
INSTANTIATE_TEST_SUITE_P(Drives, WholeSetWrite,
                         ::testing::Values(DrivePair{18, 14, false}, DrivePair{18, 3, true}, DrivePair{0, 1, false},
                                           DrivePair{9, 21, true}, DrivePair{13, 8, false}));

TEST_F(TransferWrite, WholeSetOverRtuLeavesTheProgramValuesInTheStarter) {
    connect(StarterSim::Medium::Rtu);
    changeEveryValue(column());
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    const QMap<int, int> after = starterRegisters();
    for (int slot = 1; slot <= programState().prmCount; ++slot)
        if (isParameterEditable(slot, column(), 1)) {
            EXPECT_EQ(after.value(parameterRecord(slot)->prmaddr, -1), parameterToRegister(slot, column()))
                << parameterRecord(slot)->title.toStdString();
        }
}

// No values are changed here: the order and cutting of requests matter, not what they carry.
TEST_F(TransferWrite, WholeSetGoesOutDefiningQuantitiesFirstThenInCutRuns) {
    connect();
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    const QList<LoggedRequest> all = log();

    // Every block of values is unlocked by the access code right before it.
    for (int i = 0; i < all.size(); ++i) {
        const LoggedRequest &r = all[i];
        // Reads, and the access code write itself, need no code before them.
        if (!r.isWrite() || (r.address == kFactoryPasswordRegister && r.count == 1))
            continue;
        ASSERT_GT(i, 0);
        EXPECT_EQ(all[i - 1].function, 16);
        EXPECT_EQ(all[i - 1].address, kFactoryPasswordRegister);
        EXPECT_EQ(all[i - 1].values, QList<int>{kFactoryAccessCode});
        EXPECT_EQ(r.reply, "ok") << r.address;
    }

    // The quantities that scale others go first, one request each, in their order.
    QList<int> firstOnes;
    // Starts at 1 for the range step; each defining quantity found in the table adds one. With all
    // five present, steps is 6 and the state register is read 7 times.
    int steps = 1;
    for (const auto index : {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt, deiServiceFactor,
                             deiTemperatureUnits}) {
        const int slot = slotOf(index);
        // A quantity without a slot in this table is skipped and adds no step.
        if (slot < 1)
            continue;
        ++steps;
        // A present but non-editable quantity still counts as a step, yet is not expected among
        // the writes.
        if (isParameterEditable(slot, column(), 1))
            firstOnes << parameterRecord(slot)->prmaddr;
    }
    ASSERT_GE(firstOnes.size(), 2);
    const QList<LoggedRequest> values = valueWrites();
    ASSERT_GT(values.size(), firstOnes.size());
    for (int i = 0; i < firstOnes.size(); ++i) {
        EXPECT_EQ(values[i].address, firstOnes[i]);
        EXPECT_EQ(values[i].count, 1);
    }

    // Then the whole range: each register once, ascending, cut only at a gap or after 18.
    QList<int> sent;
    for (int i = int(firstOnes.size()); i < values.size(); ++i) {
        const LoggedRequest &r = values[i];
        EXPECT_LE(r.count, kMaxTransferBlock);
        for (int k = 0; k < r.count; ++k)
            sent << r.address + k;
        if (i + 1 < values.size()) {
            // A cut is needless unless the block is full or the next block does not start right
            // after it. For example, 1001..1020 contiguous gives (1001,18) and (1019,2).
            EXPECT_TRUE(r.count == kMaxTransferBlock || values[i + 1].address != r.address + r.count)
                << "needless cut after " << r.address;
        }
    }
    QList<int> editable;
    for (int slot = 1; slot <= programState().prmCount; ++slot)
        if (isParameterEditable(slot, column(), 1))
            editable << parameterRecord(slot)->prmaddr;
    // editable also holds the editable defining quantities, so the range must carry them again. It
    // must also list registers in slot order.
    EXPECT_EQ(sent, editable);

    // Whether the motor runs is asked once for the set and again by each step before it writes.
    const auto stateReads = std::count_if(all.begin(), all.end(), [&](const LoggedRequest &r) {
        // Function 3 reads whose span covers the starter's state register; touches checks the
        // whole block, not only its start.
        return r.function == 3 && r.touches(starterStateRegister());
    });
    EXPECT_EQ(stateReads, 1 + steps);
}

// Edge cases of the cutting, on registers 1001.. of the built-in table with the parameters
// around them made read-only as needed.
TEST_F(TransferWrite, RunsAreCutAtEighteenAndAtGaps) {
    connect();
    struct Case {
        QList<int> registers;
        QList<QPair<int, int>> requests;  // address, count
    } cases[] = {
        {{1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017,
          1018, 1019, 1020},
         {{1001, 18}, {1019, 2}}},
        {{1001, 1002, 1010}, {{1001, 2}, {1010, 1}}},
    };
    changeEveryValue(column());
    for (const Case &c : cases) {
        // Marking every other register of 1001..1020 monitor-only leaves exactly the case's
        // registers to send. In the second case the gap 1003..1009 splits them into (1001,2) and
        // (1010,1).
        for (int reg = 1001; reg <= 1020; ++reg)
            parameterRecord(slotAt(reg))->monitorOnly = !c.registers.contains(reg);
        // Only the requests of this case are looked at, since the log keeps the earlier case's
        // writes.
        const int from = int(m_sim->requests().size());
        EXPECT_TRUE(transmitParameterRange(m_link, allGroups(), allGroups(), slotAt(1001), slotAt(1020), column(), false, false,
                                           true));
        QList<QPair<int, int>> requests;
        for (const auto &r : valueWrites(from))
            requests << qMakePair(r.address, r.count);
        EXPECT_EQ(requests, c.requests);
        const QMap<int, int> regs = starterRegisters(1001, 1020);
        for (int reg : c.registers)
            EXPECT_EQ(regs.value(reg, -1), parameterToRegister(slotAt(reg), column())) << reg;
    }
}

TEST_F(TransferWrite, RangeHonoursGroupsAndItsBounds) {
    connect();
    changeEveryValue(column());
    // Group A only, within slots 1..10.
    EXPECT_TRUE(transmitParameterRange(m_link, GroupSet{QLatin1Char('A')}, allGroups(), 1, 10, column(), false, false, true));
    QList<int> sent;
    for (const auto &r : valueWrites())
        for (int k = 0; k < r.count; ++k)
            sent << r.address + k;
    QList<int> expected;
    for (int slot = 1; slot <= 10; ++slot)
        if (parameterRecord(slot)->menu == QLatin1Char('A') && isParameterEditable(slot, column(), 1))
            expected << parameterRecord(slot)->prmaddr;
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(sent, expected);

    // Bounds that name no range: nothing goes out.
    const int from = int(m_sim->requests().size());
    // A first slot of 0, a first slot after the last, and a last slot past prmCount. Each returns
    // false before any request, not even the motor-state read, since the log stays empty.
    for (const auto &[first, last] : {std::pair{0, 3}, std::pair{5, 4}, std::pair{1, programState().prmCount + 1}})
        EXPECT_FALSE(transmitParameterRange(m_link, allGroups(), allGroups(), first, last, column(), false, false, true));
    EXPECT_TRUE(log(from).isEmpty());
}

TEST_F(TransferWrite, ConfirmationQuestionCancelSendsNothing) {
    connect();
    programState().confirmParameterChange = true;
    // Cancel ends the whole set with false and no value written, and transfer messages stay
    // switched on.
    prompts().then(pbCancel, "Change KLN2 parameter values?");
    EXPECT_FALSE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_TRUE(valueWrites().isEmpty());
    EXPECT_TRUE(commStateData().showTransferMessages);

    // Yes is asked once for the whole set.
    prompts().clear();
    prompts().then(pbYes, "Change KLN2 parameter values?");
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    // The question shows once even though the set goes out in several steps.
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Change KLN2 parameter values?"});
    EXPECT_FALSE(valueWrites().isEmpty());
}

TEST_F(TransferWrite, ChainWithARecordLeftOutGoesAsSeparateRequests) {
    connect();
    changeEveryValue(column());
    // Registers 1001..1003 as one parameter of three records whose middle one is not sent.
    const int head = slotAt(1001);
    parameterRecord(head + 1)->isContinuation = true;
    parameterRecord(head + 2)->isContinuation = true;
    // The middle record is monitor-only, so the chain cannot go as one block. 1001 and 1003 go out
    // alone and 1002 keeps the starter's value.
    parameterRecord(head + 1)->monitorOnly = true;

    EXPECT_TRUE(transmitSingleParameter(m_link, head, column()));
    QList<QPair<int, int>> requests;
    for (const auto &r : valueWrites())
        requests << qMakePair(r.address, r.count);
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1001, 1}, {1003, 1}}));
    const QMap<int, int> regs = starterRegisters(1001, 1003);
    EXPECT_EQ(regs.value(1001), parameterToRegister(head, column()));
    EXPECT_EQ(regs.value(1003), parameterToRegister(head + 2, column()));
    EXPECT_FALSE(m_progress.visible);
}

TEST_F(TransferWrite, WholeChainGoesAsOneRequest) {
    connect();
    changeEveryValue(column());
    const int head = slotAt(1001);
    parameterRecord(head + 1)->isContinuation = true;
    parameterRecord(head + 2)->isContinuation = true;
    EXPECT_TRUE(transmitSingleParameter(m_link, head, column()));
    QList<QPair<int, int>> requests;
    for (const auto &r : valueWrites())
        requests << qMakePair(r.address, r.count);
    // With every record sendable, the head and its two continuations go out as one write of three
    // registers.
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1001, 3}}));
}

TEST_F(TransferWrite, ModelDependentParametersStayOutOfNarrowedWholeSets) {
    // The program keeps its own selected drive while the starter is of model 3 on firmware 18.
    connect(StarterSim::Medium::Tcp, 18, 3);  // a starter of another model
    const int motorFla = parameterRecord(slotOf(deiMotorFla))->prmaddr;
    const int ctValue = parameterRecord(slotOf(deiCtValue))->prmaddr;
    for (int type : {kTransferWithoutKvaTotal, kTransferWithoutKvaVoltage}) {
        const int from = int(m_sim->requests().size());
        EXPECT_TRUE(transmitAllParameters(m_link, column(), type));
        const QList<LoggedRequest> writes = valueWrites(from);
        // Requires that other values still went out, so the absence of the two registers is not
        // just an empty write.
        EXPECT_GT(writes.size(), 3);
        for (const auto &r : writes) {
            EXPECT_FALSE(r.touches(motorFla)) << type;
            EXPECT_FALSE(r.touches(ctValue)) << type;
        }
    }
    // The plain whole set does send them.
    const int from = int(m_sim->requests().size());
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    const QList<LoggedRequest> writes = valueWrites(from);
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [&](const auto &r) { return r.touches(motorFla); }));
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [&](const auto &r) { return r.touches(ctValue); }));
}

TEST_F(TransferWrite, AfterChoosingModelIndependentWritesTheModelDependentOnesStayOut) {
    connect(StarterSim::Medium::Tcp, 18, 3);
    // A frame rating taken from the table's entry 3 makes the check find a starter unlike the
    // selected drive. The user then agrees to send only the parameters that do not depend on it.
    m_drive.frameRating = programState().inverterTable[3].invNum.maximum;
    prompts()
        .then(pbYes, "Transmit non-KVA dependent parameters only?")
        .then(pbYes, "Once the KLN2 has been programmed");
    ASSERT_TRUE(checkDriveBeforeTransmit(m_link, 1));
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());

    for (const auto index : {deiMotorFla, deiCtValue}) {
        prompts().clear();
        prompts().then(pbOk);
        // Each model-dependent parameter is refused with the inactive message and returns true,
        // and nothing is written.
        EXPECT_TRUE(transmitSingleParameter(m_link, slotOf(index), column()));
        EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter is currently not active."});
    }
    EXPECT_TRUE(valueWrites().isEmpty());
    // A parameter that does not depend on the model still goes out.
    const int overloadClass = slotAt(1003);
    EXPECT_TRUE(transmitSingleParameter(m_link, overloadClass, column()));
    const QMap<int, int> after = starterRegisters();
    // 1001 is the motor FLA register, as the final read-back shows; it and 1074 keep the starter's
    // values while 1003 takes the program's.
    EXPECT_EQ(after.value(1001), before.value(1001));
    EXPECT_EQ(after.value(1074), before.value(1074));
    EXPECT_EQ(after.value(1003), parameterToRegister(overloadClass, column()));

    // A check against a starter of the selected model lifts the narrowing.
    m_drive.frameRating = programState().selectedFrameRating;
    ASSERT_TRUE(checkDriveBeforeTransmit(m_link, 1));
    EXPECT_TRUE(transmitSingleParameter(m_link, slotOf(deiMotorFla), column()));
    EXPECT_EQ(starterRegisters(1001, 1001).value(1001), parameterToRegister(slotOf(deiMotorFla), column()));
}

TEST_F(TransferWrite, SingleParameterThatCannotBeSentSaysWhy) {
    connect();
    const int readOnly = slotOf(deiFrameRating);
    ASSERT_TRUE(parameterRecord(readOnly)->monitorOnly);
    prompts().then(pbOk);
    // A monitor-only parameter is not an error: the call returns true after the message and one
    // beep.
    EXPECT_TRUE(transmitSingleParameter(m_link, readOnly, column()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter is currently not active."});
    EXPECT_EQ(prompts().beeps(), 1);

    prompts().clear();
    // The simulated starter now reports a running motor. 1003 is not flagged to change while
    // running, so it is refused with a different message.
    m_sim->setControl({StarterSim::motorRunning(true)});
    prompts().then(pbOk);
    EXPECT_TRUE(transmitSingleParameter(m_link, slotAt(1003), column()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter cannot be changed during running."});
    EXPECT_TRUE(valueWrites().isEmpty());

    // With the question on, Cancel sends nothing and asks nothing more.
    prompts().clear();
    m_sim->setControl({StarterSim::motorRunning(false)});
    programState().confirmParameterChange = true;
    prompts().then(pbCancel, "Change KLN2 parameter value?");
    // Cancel returns false. The running-motor check does not prompt again, since exactly one
    // prompt was shown.
    EXPECT_FALSE(transmitSingleParameter(m_link, slotAt(1003), column()));
    EXPECT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(valueWrites().isEmpty());
}

TEST_F(TransferWrite, RunningMotorNoEndsTheWholeSetAndMessagesComeBack) {
    connect();
    m_sim->setControl({StarterSim::motorRunning(true)});
    // No at the running-motor question ends the whole set with false before any value write.
    prompts().then(pbNo, "Motor is running, proceed transmitting only enabled parameters?");
    EXPECT_FALSE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_TRUE(valueWrites().isEmpty());

    // The editor's next write of an inactive parameter is reported again.
    prompts().clear();
    m_sim->setControl({StarterSim::motorRunning(false)});
    prompts().then(pbOk);
    // The inactive message appears again, so the messages the set switched off were switched back
    // on after No.
    EXPECT_TRUE(transmitSingleParameter(m_link, slotOf(deiFrameRating), column()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter is currently not active."});
}

TEST_F(TransferWrite, RunningMotorYesWithNothingToSendIsNoSuccess) {
    connect();
    m_sim->setControl({StarterSim::motorRunning(true)});
    prompts()
        .then(pbYes, "Motor is running, proceed transmitting only enabled parameters?")
        .then(pbOk, "no active parameters that can be changed during running");
    // Yes leads to an empty selection, which counts as failure. The scripted texts only need to be
    // part of the prompts, as the full texts compared below show.
    EXPECT_FALSE(transmitAllParameters(m_link, column(), kTransferAll));
    EXPECT_EQ(prompts().shownTexts(),
              (QStringList{"Motor is running, proceed transmitting only enabled parameters?",
                           "This group/page contains no active parameters that can be changed during running."}));
    EXPECT_TRUE(valueWrites().isEmpty());
    EXPECT_TRUE(commStateData().showTransferMessages);
}

TEST_F(TransferWrite, RunningMotorSendsOnlyWhatMayChangeWhileRunning) {
    connect();
    changeEveryValue(column());
    const int a = slotAt(1010), b = slotAt(1011), c = slotAt(1030);
    // Only these three slots may change while running. 1010 and 1011 are adjacent and merge into
    // one block; 1030 goes alone.
    for (int slot : {a, b, c})
        parameterRecord(slot)->running = true;
    m_sim->setControl({StarterSim::motorRunning(true)});
    prompts().then(pbYes, "Motor is running");
    EXPECT_TRUE(transmitAllParameters(m_link, column(), kTransferAll));
    QList<QPair<int, int>> requests;
    for (const auto &r : valueWrites())
        requests << qMakePair(r.address, r.count);
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1010, 2}, {1030, 1}}));

    // A range without such parameters sends nothing and, with messages on, says so.
    prompts().clear();
    prompts().then(pbOk);
    // The motor still runs here. No parameter in 1001..1005 is marked running, so the range sends
    // nothing, shows the message and still returns true.
    EXPECT_TRUE(transmitParameterRange(m_link, allGroups(), allGroups(), slotAt(1001), slotAt(1005), column(), false, false,
                                       true));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{"This group/page contains no active parameters that can be changed during running."});
}

TEST_F(TransferWrite, NothingActiveInARangeIsReportedAndSucceeds) {
    connect();
    const int slot = slotOf(deiFrameRating);
    prompts().then(pbOk);
    // A range of just the monitor-only frame rating slot reports that the page has nothing active
    // and beeps once. Unlike the running-motor whole set, this counts as success.
    EXPECT_TRUE(transmitParameterRange(m_link, allGroups(), allGroups(), slot, slot, column(), false, false, true));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This page contains no active parameters."});
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_TRUE(valueWrites().isEmpty());
}

}  // namespace
}  // namespace kln2
