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

struct DrivePair {
    int firmwareIndex;
    int model;
    bool factoryAccess;
};

class WholeSetWrite : public test::TransferTest, public ::testing::WithParamInterface<DrivePair> {};

TEST_P(WholeSetWrite, LeavesTheProgramValuesInTheStarter) {
    const DrivePair pair = GetParam();
    selectDrive(pair.firmwareIndex, pair.model);
    State().FactoryAccess = pair.factoryAccess;
    connect(StarterSim::Medium::Tcp, pair.firmwareIndex, pair.model);
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());

    EXPECT_TRUE(TransmitAllParameters(link, column(), kTransferAll));

    const QMap<int, int> after = starterRegisters();
    int written = 0;
    for (int slot = 1; slot <= State().PrmCount; ++slot) {
        const PRM_REC *rec = ParameterRecord(slot);
        if (!rec || !ParameterInFirmware(slot))
            continue;
        const int reg = rec->PRMADDR;
        if (reg >= State().SpecialRegisters[srYear] && reg <= State().SpecialRegisters[srSecond])
            continue;  // the starter's running clock
        if (IsParameterEditable(slot, column(), 1)) {
            EXPECT_EQ(after.value(reg, -1), ParameterToRegister(slot, column())) << rec->Title.toStdString();
            written += after.value(reg) != before.value(reg);
        } else {
            EXPECT_EQ(after.value(reg, -1), before.value(reg, -2)) << "not to be written: " << rec->Title.toStdString();
        }
    }
    EXPECT_GT(written, 40);  // the values really changed in the starter
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(" | ").toStdString();
    EXPECT_FALSE(progress.visible);
    EXPECT_TRUE(CommStateData().ShowTransferMessages);
}

INSTANTIATE_TEST_SUITE_P(Drives, WholeSetWrite,
                         ::testing::Values(DrivePair{18, 14, false}, DrivePair{18, 3, true}, DrivePair{0, 1, false},
                                           DrivePair{9, 21, true}, DrivePair{13, 8, false}));

TEST_F(TransferWrite, WholeSetOverRtuLeavesTheProgramValuesInTheStarter) {
    connect(StarterSim::Medium::Rtu);
    changeEveryValue(column());
    EXPECT_TRUE(TransmitAllParameters(link, column(), kTransferAll));
    const QMap<int, int> after = starterRegisters();
    for (int slot = 1; slot <= State().PrmCount; ++slot)
        if (IsParameterEditable(slot, column(), 1)) {
            EXPECT_EQ(after.value(ParameterRecord(slot)->PRMADDR, -1), ParameterToRegister(slot, column()))
                << ParameterRecord(slot)->Title.toStdString();
        }
}

TEST_F(TransferWrite, WholeSetGoesOutDefiningQuantitiesFirstThenInCutRuns) {
    connect();
    EXPECT_TRUE(TransmitAllParameters(link, column(), kTransferAll));
    const QList<LoggedRequest> all = log();

    // Every block of values is unlocked by the access code right before it.
    for (int i = 0; i < all.size(); ++i) {
        const LoggedRequest &r = all[i];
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
    int steps = 1;
    for (const auto index : {deiCtValue, deiFrameRating, deiNumberOfTurnsThroughCt, deiServiceFactor,
                             deiTemperatureUnits}) {
        const int slot = slotOf(index);
        if (slot < 1)
            continue;
        ++steps;
        if (IsParameterEditable(slot, column(), 1))
            firstOnes << ParameterRecord(slot)->PRMADDR;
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
            EXPECT_TRUE(r.count == kMaxTransferBlock || values[i + 1].address != r.address + r.count)
                << "needless cut after " << r.address;
        }
    }
    QList<int> editable;
    for (int slot = 1; slot <= State().PrmCount; ++slot)
        if (IsParameterEditable(slot, column(), 1))
            editable << ParameterRecord(slot)->PRMADDR;
    EXPECT_EQ(sent, editable);

    // Whether the motor runs is asked once for the set and again by each step before it writes.
    const auto stateReads = std::count_if(all.begin(), all.end(), [&](const LoggedRequest &r) {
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
        for (int reg = 1001; reg <= 1020; ++reg)
            ParameterRecord(slotAt(reg))->MONITOR_ONLY = !c.registers.contains(reg);
        const int from = int(sim->requests().size());
        EXPECT_TRUE(TransmitParameterRange(link, AllGroups(), AllGroups(), slotAt(1001), slotAt(1020), column(), false, false,
                                           true));
        QList<QPair<int, int>> requests;
        for (const auto &r : valueWrites(from))
            requests << qMakePair(r.address, r.count);
        EXPECT_EQ(requests, c.requests);
        const QMap<int, int> regs = starterRegisters(1001, 1020);
        for (int reg : c.registers)
            EXPECT_EQ(regs.value(reg, -1), ParameterToRegister(slotAt(reg), column())) << reg;
    }
}

TEST_F(TransferWrite, RangeHonoursGroupsAndItsBounds) {
    connect();
    changeEveryValue(column());
    // Group A only, within slots 1..10.
    EXPECT_TRUE(TransmitParameterRange(link, TGroupSet{QLatin1Char('A')}, AllGroups(), 1, 10, column(), false, false, true));
    QList<int> sent;
    for (const auto &r : valueWrites())
        for (int k = 0; k < r.count; ++k)
            sent << r.address + k;
    QList<int> expected;
    for (int slot = 1; slot <= 10; ++slot)
        if (ParameterRecord(slot)->Menu == QLatin1Char('A') && IsParameterEditable(slot, column(), 1))
            expected << ParameterRecord(slot)->PRMADDR;
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(sent, expected);

    // Bounds that name no range: nothing goes out.
    const int from = int(sim->requests().size());
    for (const auto &[first, last] : {std::pair{0, 3}, std::pair{5, 4}, std::pair{1, State().PrmCount + 1}})
        EXPECT_FALSE(TransmitParameterRange(link, AllGroups(), AllGroups(), first, last, column(), false, false, true));
    EXPECT_TRUE(log(from).isEmpty());
}

TEST_F(TransferWrite, ConfirmationQuestionCancelSendsNothing) {
    connect();
    State().ConfirmParameterChange = true;
    prompts().then(pbCancel, "Change KLN2 parameter values?");
    EXPECT_FALSE(TransmitAllParameters(link, column(), kTransferAll));
    EXPECT_TRUE(valueWrites().isEmpty());
    EXPECT_TRUE(CommStateData().ShowTransferMessages);

    // Yes is asked once for the whole set.
    prompts().clear();
    prompts().then(pbYes, "Change KLN2 parameter values?");
    EXPECT_TRUE(TransmitAllParameters(link, column(), kTransferAll));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"Change KLN2 parameter values?"});
    EXPECT_FALSE(valueWrites().isEmpty());
}

TEST_F(TransferWrite, ChainWithARecordLeftOutGoesAsSeparateRequests) {
    connect();
    changeEveryValue(column());
    // Registers 1001..1003 as one parameter of three records whose middle one is not sent.
    const int head = slotAt(1001);
    ParameterRecord(head + 1)->IsContinuation = true;
    ParameterRecord(head + 2)->IsContinuation = true;
    ParameterRecord(head + 1)->MONITOR_ONLY = true;

    EXPECT_TRUE(TransmitSingleParameter(link, head, column()));
    QList<QPair<int, int>> requests;
    for (const auto &r : valueWrites())
        requests << qMakePair(r.address, r.count);
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1001, 1}, {1003, 1}}));
    const QMap<int, int> regs = starterRegisters(1001, 1003);
    EXPECT_EQ(regs.value(1001), ParameterToRegister(head, column()));
    EXPECT_EQ(regs.value(1003), ParameterToRegister(head + 2, column()));
    EXPECT_FALSE(progress.visible);
}

TEST_F(TransferWrite, WholeChainGoesAsOneRequest) {
    connect();
    changeEveryValue(column());
    const int head = slotAt(1001);
    ParameterRecord(head + 1)->IsContinuation = true;
    ParameterRecord(head + 2)->IsContinuation = true;
    EXPECT_TRUE(TransmitSingleParameter(link, head, column()));
    QList<QPair<int, int>> requests;
    for (const auto &r : valueWrites())
        requests << qMakePair(r.address, r.count);
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1001, 3}}));
}

TEST_F(TransferWrite, ModelDependentParametersStayOutOfNarrowedWholeSets) {
    connect(StarterSim::Medium::Tcp, 18, 3);  // a starter of another model
    const int motorFla = ParameterRecord(slotOf(deiMotorFla))->PRMADDR;
    const int ctValue = ParameterRecord(slotOf(deiCtValue))->PRMADDR;
    for (int type : {kTransferWithoutKvaTotal, kTransferWithoutKvaVoltage}) {
        const int from = int(sim->requests().size());
        EXPECT_TRUE(TransmitAllParameters(link, column(), type));
        const QList<LoggedRequest> writes = valueWrites(from);
        EXPECT_GT(writes.size(), 3);
        for (const auto &r : writes) {
            EXPECT_FALSE(r.touches(motorFla)) << type;
            EXPECT_FALSE(r.touches(ctValue)) << type;
        }
    }
    // The plain whole set does send them.
    const int from = int(sim->requests().size());
    EXPECT_TRUE(TransmitAllParameters(link, column(), kTransferAll));
    const QList<LoggedRequest> writes = valueWrites(from);
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [&](const auto &r) { return r.touches(motorFla); }));
    EXPECT_TRUE(std::any_of(writes.begin(), writes.end(), [&](const auto &r) { return r.touches(ctValue); }));
}

TEST_F(TransferWrite, AfterChoosingModelIndependentWritesTheModelDependentOnesStayOut) {
    connect(StarterSim::Medium::Tcp, 18, 3);
    drive.frameRating = State().InverterTable[3].InvNum.Maximum;
    prompts()
        .then(pbYes, "Transmit non-KVA dependent parameters only?")
        .then(pbYes, "Once the KLN2 has been programmed");
    ASSERT_TRUE(CheckDriveBeforeTransmit(link, 1));
    const QMap<int, int> before = starterRegisters();
    changeEveryValue(column());

    for (const auto index : {deiMotorFla, deiCtValue}) {
        prompts().clear();
        prompts().then(pbOk);
        EXPECT_TRUE(TransmitSingleParameter(link, slotOf(index), column()));
        EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter is currently not active."});
    }
    EXPECT_TRUE(valueWrites().isEmpty());
    // A parameter that does not depend on the model still goes out.
    const int overloadClass = slotAt(1003);
    EXPECT_TRUE(TransmitSingleParameter(link, overloadClass, column()));
    const QMap<int, int> after = starterRegisters();
    EXPECT_EQ(after.value(1001), before.value(1001));
    EXPECT_EQ(after.value(1074), before.value(1074));
    EXPECT_EQ(after.value(1003), ParameterToRegister(overloadClass, column()));

    // A check against a starter of the selected model lifts the narrowing.
    drive.frameRating = State().SelectedFrameRating;
    ASSERT_TRUE(CheckDriveBeforeTransmit(link, 1));
    EXPECT_TRUE(TransmitSingleParameter(link, slotOf(deiMotorFla), column()));
    EXPECT_EQ(starterRegisters(1001, 1001).value(1001), ParameterToRegister(slotOf(deiMotorFla), column()));
}

TEST_F(TransferWrite, SingleParameterThatCannotBeSentSaysWhy) {
    connect();
    const int readOnly = slotOf(deiFrameRating);
    ASSERT_TRUE(ParameterRecord(readOnly)->MONITOR_ONLY);
    prompts().then(pbOk);
    EXPECT_TRUE(TransmitSingleParameter(link, readOnly, column()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter is currently not active."});
    EXPECT_EQ(prompts().beeps(), 1);

    prompts().clear();
    sim->setControl({StarterSim::motorRunning(true)});
    prompts().then(pbOk);
    EXPECT_TRUE(TransmitSingleParameter(link, slotAt(1003), column()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter cannot be changed during running."});
    EXPECT_TRUE(valueWrites().isEmpty());

    // With the question on, Cancel sends nothing and asks nothing more.
    prompts().clear();
    sim->setControl({StarterSim::motorRunning(false)});
    State().ConfirmParameterChange = true;
    prompts().then(pbCancel, "Change KLN2 parameter value?");
    EXPECT_FALSE(TransmitSingleParameter(link, slotAt(1003), column()));
    EXPECT_EQ(prompts().shown().size(), 1);
    EXPECT_TRUE(valueWrites().isEmpty());
}

TEST_F(TransferWrite, RunningMotorNoEndsTheWholeSetAndMessagesComeBack) {
    connect();
    sim->setControl({StarterSim::motorRunning(true)});
    prompts().then(pbNo, "Motor is running, proceed transmitting only enabled parameters?");
    EXPECT_FALSE(TransmitAllParameters(link, column(), kTransferAll));
    EXPECT_TRUE(valueWrites().isEmpty());

    // The editor's next write of an inactive parameter is reported again.
    prompts().clear();
    sim->setControl({StarterSim::motorRunning(false)});
    prompts().then(pbOk);
    EXPECT_TRUE(TransmitSingleParameter(link, slotOf(deiFrameRating), column()));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This parameter is currently not active."});
}

TEST_F(TransferWrite, RunningMotorYesWithNothingToSendIsNoSuccess) {
    connect();
    sim->setControl({StarterSim::motorRunning(true)});
    prompts()
        .then(pbYes, "Motor is running, proceed transmitting only enabled parameters?")
        .then(pbOk, "no active parameters that can be changed during running");
    EXPECT_FALSE(TransmitAllParameters(link, column(), kTransferAll));
    EXPECT_EQ(prompts().shownTexts(),
              (QStringList{"Motor is running, proceed transmitting only enabled parameters?",
                           "This group/page contains no active parameters that can be changed during running."}));
    EXPECT_TRUE(valueWrites().isEmpty());
    EXPECT_TRUE(CommStateData().ShowTransferMessages);
}

TEST_F(TransferWrite, RunningMotorSendsOnlyWhatMayChangeWhileRunning) {
    connect();
    changeEveryValue(column());
    const int a = slotAt(1010), b = slotAt(1011), c = slotAt(1030);
    for (int slot : {a, b, c})
        ParameterRecord(slot)->RUNNING = true;
    sim->setControl({StarterSim::motorRunning(true)});
    prompts().then(pbYes, "Motor is running");
    EXPECT_TRUE(TransmitAllParameters(link, column(), kTransferAll));
    QList<QPair<int, int>> requests;
    for (const auto &r : valueWrites())
        requests << qMakePair(r.address, r.count);
    EXPECT_EQ(requests, (QList<QPair<int, int>>{{1010, 2}, {1030, 1}}));

    // A range without such parameters sends nothing and, with messages on, says so.
    prompts().clear();
    prompts().then(pbOk);
    EXPECT_TRUE(TransmitParameterRange(link, AllGroups(), AllGroups(), slotAt(1001), slotAt(1005), column(), false, false,
                                       true));
    EXPECT_EQ(prompts().shownTexts(),
              QStringList{"This group/page contains no active parameters that can be changed during running."});
}

TEST_F(TransferWrite, NothingActiveInARangeIsReportedAndSucceeds) {
    connect();
    const int slot = slotOf(deiFrameRating);
    prompts().then(pbOk);
    EXPECT_TRUE(TransmitParameterRange(link, AllGroups(), AllGroups(), slot, slot, column(), false, false, true));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This page contains no active parameters."});
    EXPECT_EQ(prompts().beeps(), 1);
    EXPECT_TRUE(valueWrites().isEmpty());
}

}  // namespace
}  // namespace kln2
