// Reads from the simulated starter: the whole set into the transfer column, the checks of the
// received values, registers that do not answer, a link lost on the last block, and the copy
// into the program.

#include "foundation/fixedpoint.h"
#include "transfer_fixture.h"

namespace kln2 {
namespace {

using test::LoggedRequest;
using test::StarterSim;

class TransferRead : public test::TransferTest {
protected:
    static bool isClock(int reg) {
        return reg >= programState().specialRegisters[srYear] && reg <= programState().specialRegisters[srSecond];
    }
    // Every register a read asks for.
    static QList<int> availableRegisters() {
        QList<int> out;
        for (int slot = 1; slot <= programState().prmCount; ++slot)
            if (isParameterAvailable(slot, column(), 0))
                out << parameterRecord(slot)->prmaddr;
        return out;
    }
    // The setting column of every parameter, to see that a read leaves the program alone.
    static QList<FixedPoint> programValues() {
        QList<FixedPoint> out;
        for (int slot = 1; slot <= programState().prmCount; ++slot)
            out << columnValue(slot, column(), false);
        return out;
    }
    // Puts the far end of every numeric range into the starter, so that a read brings news.
    void fillStarterWithOtherValues() {
        QStringList commands;
        for (int slot = 1; slot <= programState().prmCount; ++slot) {
            const ParameterRecord *rec = parameterRecord(slot);
            if (!isParameterAvailable(slot, column(), 0) || isListParameter(slot) || isClock(rec->prmaddr))
                continue;
            storeColumnValue(slot, kWorkingColumn, false, parameterMaximum(slot, column()));
            commands << StarterSim::setRegister(rec->prmaddr, parameterToRegister(slot, kWorkingColumn));
        }
        m_sim->setControl(commands);
    }
};

struct ReadPair {
    int firmwareIndex;
    int model;
};

class WholeSetRead : public TransferRead, public ::testing::WithParamInterface<ReadPair> {};

TEST_P(WholeSetRead, TransferColumnEqualsTheStartersRegisters) {
    selectDrive(GetParam().firmwareIndex, GetParam().model);
    connect(StarterSim::Medium::Tcp, GetParam().firmwareIndex, GetParam().model);
    fillStarterWithOtherValues();
    const QList<FixedPoint> program = programValues();

    ASSERT_TRUE(receiveAllParameters(m_link, column()));

    // The read asked for every register once, in runs of consecutive registers.
    QList<int> asked;
    for (const LoggedRequest &r : log()) {
        if (r.function != 3)
            continue;
        EXPECT_LE(r.count, kMaxTransferBlock);
        for (int k = 0; k < r.count; ++k)
            asked << r.address + k;
    }
    EXPECT_EQ(asked, availableRegisters());

    const QMap<int, int> regs = starterRegisters();
    int differing = 0;
    for (int slot = 1; slot <= programState().prmCount; ++slot) {
        if (!isParameterAvailable(slot, column(), 0) || isClock(parameterRecord(slot)->prmaddr))
            continue;
        const int reg = parameterRecord(slot)->prmaddr;
        EXPECT_EQ(parameterToRegister(slot, kTransferColumn), regs.value(reg, -1)) << reg;
        differing += columnValue(slot, kTransferColumn, false) != program[slot - 1];
    }
    EXPECT_GT(differing, 30);
    EXPECT_EQ(programValues(), program);
    EXPECT_EQ(programState().projectModified, (std::array<bool, 2>{false, false}));
    EXPECT_TRUE(prompts().shown().isEmpty()) << prompts().shownTexts().join(" | ").toStdString();
    EXPECT_FALSE(m_progress.visible);

    // Copying makes them the program's values, as a change by the user.
    copyDriveSettingsToProgram();
    for (int slot = 1; slot <= programState().prmCount; ++slot) {
        if (isParameterAvailable(slot, column(), 0) && slot != dependencySlotOf(deiMotorFla)) {
            EXPECT_EQ(columnValue(slot, column(), false), columnValue(slot, kTransferColumn, false)) << slot;
        }
    }
    EXPECT_EQ(programState().projectModified, (std::array<bool, 2>{true, true}));
}

INSTANTIATE_TEST_SUITE_P(Drives, WholeSetRead,
                         ::testing::Values(ReadPair{18, 14}, ReadPair{0, 1}, ReadPair{9, 21}, ReadPair{13, 8}));

TEST_F(TransferRead, CopyKeepsMotorFlaWithinTheLimitsOfTheReadRatings) {
    connect();
    const int fla = dependencySlotOf(deiMotorFla);
    m_sim->setControl({StarterSim::setRegister(parameterRecord(fla)->prmaddr, 60000)});
    ASSERT_TRUE(receiveAllParameters(m_link, column()));
    copyDriveSettingsToProgram();
    EXPECT_LE(columnValue(fla, column(), false), programState().motorFlaMaximum);
    EXPECT_GE(columnValue(fla, column(), false), programState().motorFlaMinimum);
}

TEST_F(TransferRead, RejectedValuesAreReportedAndKeepTheProgramsValue) {
    connect();
    programState().checkLimitsOnRead = true;
    const int overloadClass = slotAt(1003);  // a list without the value 7
    const int delay = slotAt(1063);          // 0 .. 999
    const int overloadReset = slotAt(1005);  // a list; its first item is switched off below
    ASSERT_TRUE(isListParameter(overloadClass));
    ASSERT_TRUE(isEditParameter(delay));
    ASSERT_TRUE(isListParameter(overloadReset));
    ValueList &resets = parameterRecord(overloadReset)->valueStr;
    int off = 1;
    while (off <= resets.total && FixedPoint(resets.trvalue[size_t(off)]) * kFixedOne == columnValue(overloadReset, column(), false))
        ++off;
    ASSERT_LE(off, resets.total);
    resets.enableA[size_t(off)][size_t(column())] = false;

    struct Case {
        int slot;
        int word;
        QString message;
    } cases[] = {
        {overloadClass, 7, "Unknown parameter setting (7) for Overload Class During Start\rParameter skipped."},
        {overloadReset, resets.trvalue[size_t(off)],
         "Parameter setting disabled for " + parameterRecord(overloadReset)->title + "\rParameter skipped."},
        {delay, 1500, "Parameter setting out of range for Aux. Relay Delay Timer\rParameter skipped."},
    };
    for (bool keep : {false, true}) {
        prompts().clear();
        QStringList commands;
        for (const Case &c : cases) {
            commands << StarterSim::setRegister(parameterRecord(c.slot)->prmaddr, c.word);
            prompts().then(pbOk, c.message);
        }
        m_sim->setControl(commands);
        const QList<FixedPoint> program = programValues();

        ASSERT_TRUE(receiveAllParameters(m_link, column(), keep));
        QStringList expected;
        for (const Case &c : cases)
            expected << c.message;
        EXPECT_EQ(prompts().shownTexts(), expected);
        for (const Case &c : cases) {
            const FixedPoint received = columnValue(c.slot, kTransferColumn, false);
            if (keep) {
                EXPECT_EQ(parameterToRegister(c.slot, kTransferColumn), c.word) << c.slot;
            } else {
                EXPECT_EQ(received, columnValue(c.slot, column(), false)) << c.slot;
            }
        }
        if (!keep) {
            copyDriveSettingsToProgram();
            for (const Case &c : cases) {
                EXPECT_EQ(columnValue(c.slot, column(), false), program[c.slot - 1]) << c.slot;
            }
        }
    }

    // Without the limit check a number outside its range is taken as the starter has it; the
    // values that are no setting at all are still reported.
    prompts().clear();
    prompts().then(pbOk, cases[0].message).then(pbOk, cases[1].message);
    programState().checkLimitsOnRead = false;
    m_sim->setControl({StarterSim::setRegister(1063, 1500)});
    ASSERT_TRUE(receiveAllParameters(m_link, column()));
    EXPECT_EQ(columnValue(delay, kTransferColumn, false), 1500 * kFixedOne);
    EXPECT_EQ(prompts().shownTexts(), QStringList({cases[0].message, cases[1].message}));
}

TEST_F(TransferRead, RegisterThatDoesNotAnswerKeepsTheProgramsValueWhenIgnored) {
    connect();
    fillStarterWithOtherValues();
    const int refused = slotAt(1004);
    ASSERT_TRUE(receiveAllParameters(m_link, column()));  // the starter's values are in column 7 now
    storeColumnValue(refused, column(), false, 12 * kFixedOne);
    storeColumnValue(refused, kTransferColumn, false, 25 * kFixedOne);  // a stale value from before

    m_sim->setControl({StarterSim::exception(2, 1004)});
    prompts().clear();
    prompts().then(pbIgnore).then(pbOk);
    const int from = int(m_sim->requests().size());
    EXPECT_TRUE(receiveAllParameters(m_link, column()));
    ASSERT_EQ(prompts().shown().size(), 2) << prompts().shownTexts().join(" | ").toStdString();
    EXPECT_EQ(prompts().shown()[0].title, "Error Detected");
    EXPECT_TRUE(prompts().shown()[0].buttons & pbIgnore);
    // The read's outcome names what was skipped, and only that.
    const ParameterRecord *skipped = parameterRecord(refused);
    EXPECT_EQ(prompts().shownTexts()[1],
              QStringLiteral("Errors were ignored during the read. These parameters were not read and keep the "
                             "program's values: %1 %2.")
                  .arg(skipped->parameterId, skipped->title));

    EXPECT_EQ(columnValue(refused, kTransferColumn, false), 12 * kFixedOne);
    // The block that failed was asked again register by register.
    int singles = 0;
    for (const LoggedRequest &r : log(from))
        singles += r.function == 3 && r.count == 1 && r.address >= 1001 && r.address <= 1018;
    EXPECT_EQ(singles, 18);
    const QMap<int, int> regs = starterRegisters(1001, 1018);
    for (int reg = 1001; reg <= 1018; ++reg) {
        if (reg != 1004) {
            EXPECT_EQ(parameterToRegister(slotAt(reg), kTransferColumn), regs.value(reg, -1)) << reg;
        }
    }
}

TEST_F(TransferRead, FailedReadAbortedEndsWithFalseAndLeavesTheRest) {
    connect();
    m_sim->setControl({StarterSim::exception(2, 1030)});
    prompts().then(pbAbort).then(pbOk, kReadIncompleteText);
    const int from = int(m_sim->requests().size());
    EXPECT_FALSE(receiveAllParameters(m_link, column()));
    EXPECT_EQ(prompts().shownTexts(), (QStringList{"Illegal data address.", kReadIncompleteText}));
    EXPECT_TRUE(commStateData().transferAborted);
    EXPECT_FALSE(m_progress.visible);
    for (const LoggedRequest &r : log(from)) {
        EXPECT_LE(r.address, 1030) << "nothing after the failed block";
    }
}

// A link that goes away while the last block is read: the heartbeat or any other handler that
// runs in the waits takes the program offline while the error dialog is up.
TEST_F(TransferRead, LinkLostOnTheLastBlockIsNoSuccess) {
    for (const PromptButton answer : {pbAbort, pbIgnore}) {
        connect();
        const QList<int> regs = availableRegisters();
        m_sim->setControl({StarterSim::exception(4, regs.last())});
        const QList<FixedPoint> program = programValues();
        prompts().clear();
        prompts().then(answer).then(pbOk, "Communication has been lost.").then(pbOk, kReadIncompleteText);
        prompts().setObserver([this](const Prompt &prompt, PromptButton) {
            if (prompt.title == "Error Detected")
                m_link.closeCommunications();
        });

        EXPECT_FALSE(receiveAllParameters(m_link, column())) << promptButtonName(answer).toStdString();
        EXPECT_EQ(prompts().shownTexts().mid(1), (QStringList{"Communication has been lost.", kReadIncompleteText}));
        EXPECT_FALSE(m_progress.visible);
        EXPECT_EQ(programValues(), program);
        EXPECT_EQ(programState().projectModified, (std::array<bool, 2>{false, false}));
        prompts().setObserver(nullptr);
        m_sim.reset();
    }
}

TEST_F(TransferRead, NothingAvailableIsReported) {
    connect();
    const int readOnlyGroup = slotOf(deiFrameRating);
    prompts().then(pbOk);
    EXPECT_TRUE(receiveParameterRange(m_link, GroupSet{QLatin1Char('Y')}, allGroups(), 1, readOnlyGroup, column(), 2));
    EXPECT_EQ(prompts().shownTexts(), QStringList{"This page contains no active parameters."});
    prompts().clear();
    EXPECT_TRUE(receiveParameterRange(m_link, GroupSet{QLatin1Char('Y')}, allGroups(), 1, readOnlyGroup, column(), 1));
    EXPECT_TRUE(prompts().shown().isEmpty());
    EXPECT_TRUE(log().isEmpty());
    EXPECT_FALSE(receiveParameterRange(m_link, allGroups(), allGroups(), 3, 2, column(), 2));
}

}  // namespace

// A starter can report any frame rating and service factor word. Limits worked out from nonsense
// would be inverted or absurd, and the clamped Motor FLA would later be written back: such ratings
// must leave the limits of a plain read of the same starter.
TEST_F(TransferRead, NonsenseRatingsReadFromTheStarterKeepSaneMotorFlaLimits) {
    connect();
    ASSERT_TRUE(receiveAllParameters(m_link, column()));
    copyDriveSettingsToProgram();
    const FixedPoint plainMinimum = programState().motorFlaMinimum;
    const FixedPoint plainMaximum = programState().motorFlaMaximum;
    ASSERT_LT(plainMinimum, plainMaximum);

    const int frameRegister = parameterRecord(dependencySlotOf(deiFrameRating))->prmaddr;
    const int factorRegister = parameterRecord(dependencySlotOf(deiServiceFactor))->prmaddr;
    const QString frame = QString::number(programState().selectedFrameRating);  // a rating the model knows
    struct Case {
        QString frameRating, serviceFactor;
    } cases[] = {
        {QStringLiteral("0"), QStringLiteral("100")},   {QStringLiteral("65535"), QStringLiteral("100")},
        {frame, QStringLiteral("65535")},               {frame, QStringLiteral("0")},
        {frame, QStringLiteral("25")},                  {QStringLiteral("0"), QStringLiteral("65535")},
    };
    const int fla = dependencySlotOf(deiMotorFla);
    expectUnscriptedPrompts();  // rejected values are reported and answered OK
    for (const Case &c : cases) {
        SCOPED_TRACE(("FR " + c.frameRating + ", SF " + c.serviceFactor).toStdString());
        m_sim->setControl({QStringLiteral("set %1 %2").arg(frameRegister).arg(c.frameRating),
                         QStringLiteral("set %1 %2").arg(factorRegister).arg(c.serviceFactor)});
        (void)receiveAllParameters(m_link, column());
        copyDriveSettingsToProgram();
        EXPECT_EQ(programState().motorFlaMinimum, plainMinimum);
        EXPECT_EQ(programState().motorFlaMaximum, plainMaximum);
        EXPECT_GE(columnValue(fla, column(), false), plainMinimum);
        EXPECT_LE(columnValue(fla, column(), false), plainMaximum);
    }
}

}  // namespace kln2
