// Range, clamp and step rules, storing and its marks, the calendar parameters, demo values,
// dependencies between entries and the availability predicates.

#include "values_support.h"

#include "drivemodel/modelclock.h"
#include "drivemodel/programstate.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/prmvalues.h"
#include "drivemodel/randomsource.h"
#include "drivemodel/tablebuilder.h"

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

class RulesTest : public ModelTest {};

TEST_F(RulesTest, RangeAndClamp) {
    const int kickVoltage = parameterSlot(QStringLiteral("Kick Voltage"));  // 10..100, Off = 0
    const int kickTime = parameterSlot(QStringLiteral("Kick Time"));        // 0.1..2.0

    struct Case {
        int slot;
        FixedPoint value;
        bool inRange;
        FixedPoint clamped;
    } cases[] = {
        {kickVoltage, fx(200), false, fx(100)}, {kickVoltage, fx(5), false, fx(10)},
        {kickVoltage, fx(0), true, fx(10)},     {kickVoltage, fx(10), true, fx(10)},
        {kickVoltage, fx(100), true, fx(100)},  {kickVoltage, fx(-1), false, fx(10)},
        {kickTime, fx(0.05), false, fx(0.1)},   {kickTime, fx(2.01), false, fx(2.0)},
        {kickTime, fx(0.8), true, fx(0.8)},     {kickTime, fx(0), false, fx(0.1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IsValueInRange(c.slot, 0, c.value), c.inRange) << c.slot << " " << c.value;
        EXPECT_EQ(ClampToRange(c.slot, 0, c.value), c.clamped) << c.slot << " " << c.value;
    }
    EXPECT_FALSE(IsValueInRange(0, 0, fx(1)));
    EXPECT_FALSE(IsValueInRange(State().PrmCount + 1, 0, fx(1)));
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(RulesTest, StepSizeAdjustsToTheNearestMultipleAndSaysSo) {
    const int ct = parameterSlot(QStringLiteral("CT Value"));  // step 5
    const QString warning = QStringLiteral(
        "Parameter has to be set in increments of 5, the value entered will be automatically adjusted.");
    struct Case {
        FixedPoint entered;
        FixedPoint adjusted;
        bool warns;
    } cases[] = {{fx(52), fx(50), true},   {fx(52.5), fx(50), true},  {fx(57.5), fx(60), true},
                 {fx(53), fx(55), true},   {fx(55), fx(55), false},   {fx(1500), fx(1500), false}};
    for (const Case &c : cases) {
        prompts().clear();
        if (c.warns)
            prompts().then(pbOk);
        EXPECT_EQ(AdjustToStepSize(ct, c.entered), c.adjusted) << c.entered;
        if (c.warns) {
            ASSERT_EQ(prompts().shown().size(), 1);
            EXPECT_EQ(prompts().shown().front().text, warning);
            EXPECT_EQ(prompts().shown().front().kind, PromptKind::Warning);
        } else {
            EXPECT_TRUE(prompts().shown().isEmpty());
        }
    }
}

TEST_F(RulesTest, StoringMarksTheRowAndOnlyEditsOfTheSettingColumnMarkTheProject) {
    const int slot = parameterSlot(QStringLiteral("Voltage Jog"));
    struct Case {
        int column;
        bool mark;
        FixedPoint value;
        bool modified;
    } cases[] = {
        {0, true, fx(60), true},                  // an edit of the current setting column
        {0, false, fx(61), false},                // a read
        {kTransferColumn, true, fx(62), false},   // another column
        {kWorkingColumn, true, fx(63), false},
        {0, true, fx(50), false},                 // the value it already holds (the default)
    };
    for (const Case &c : cases) {
        InitProgramState();
        RebuildParameterTables(kFirstBuild);
        PRM_REC &rec = *ParameterRecord(slot);
        ASSERT_FALSE(rec.Refresh_Prm);
        StoreColumnValue(slot, c.column, c.mark, c.value);
        EXPECT_EQ(ColumnValue(slot, c.column, false), c.value);
        EXPECT_TRUE(rec.Refresh_Prm);
        EXPECT_EQ(State().ProjectModified[0], c.modified) << c.column << " " << c.value;
        EXPECT_EQ(State().ProjectModified[1], c.modified);
    }
}

TEST_F(RulesTest, CopyColumnValue) {
    const int slot = parameterSlot(QStringLiteral("Voltage Jog"));
    StoreColumnValue(slot, kTransferColumn, false, fx(77));
    CopyColumnValue(slot, kTransferColumn, 0, true);
    EXPECT_EQ(ColumnValue(slot, 0, false), fx(77));
    EXPECT_TRUE(State().ProjectModified[0]);
    CopyColumnValueRaw(slot, 0, kWorkingColumn, false);
    EXPECT_EQ(ColumnValue(slot, kWorkingColumn, false), fx(77));
}

TEST_F(RulesTest, CalendarParametersTakeTheClockOnlyWhenAsked) {
    FixedModelClock clock(QDateTime(QDate(2031, 7, 15), QTime(13, 45, 9)));
    ModelClockGuard guard(&clock);
    struct Case {
        const char *title;
        FixedPoint now;
    } cases[] = {{"Year", fx(2031)}, {"Month", fx(7)},   {"Day", fx(15)},
                 {"Hour", fx(13)},   {"Minute", fx(45)}, {"Seconds", fx(9)}};
    for (const Case &c : cases) {
        const int slot = parameterSlot(QString::fromLatin1(c.title));
        EXPECT_NE(ColumnValue(slot, 0, false), c.now);
        const FixedPoint transfer = ColumnValue(slot, kTransferColumn, false);
        ASSERT_NE(transfer, c.now);
        EXPECT_EQ(ColumnValue(slot, kTransferColumn, true), transfer);  // not a setting column
        EXPECT_EQ(ColumnValue(slot, 0, true), c.now) << c.title;
        EXPECT_EQ(ColumnValue(slot, 0, false), c.now) << c.title;  // stored, too
    }
    EXPECT_FALSE(State().ProjectModified[0]);
    EXPECT_EQ(ColumnValue(parameterSlot(QStringLiteral("Kick Time")), 0, true), fx(0.8));
}

TEST_F(RulesTest, DemoValuesStayAroundHalfTheScaleWhenTheBaseExceedsIt) {
    const int phaseA = signalSlot(QStringLiteral("Phase A Current"));  // base 65535, range 10 %
    State().ScalingCache.Values[Max_Curr - Max_AIn1][0] = fx(50);

    struct Case {
        std::vector<int> draws;  // whole number 0..10, fraction in 1/10000, sign
        FixedPoint value;
    } cases[] = {
        {{8}, fx(25)},                 // no deviation this time
        {{9, 4999, 0}, fx(25)},        // 25.4999
        {{10, 5000, 0}, fx(26)},       // 25.5 rounds away from zero
        {{9, 9999, 1}, fx(24)},        // 24.0001
        {{9, 5000, 1}, fx(25)},        // 24.5 rounds away from zero, to 25
    };
    for (const Case &c : cases) {
        ScriptedRandomSource random;
        for (const int draw : c.draws)
            random.then(draw);
        RandomSourceGuard guard(&random);
        EXPECT_EQ(SignalValue(phaseA, true), c.value);
        EXPECT_EQ(SignalValue(phaseA, false), c.value);  // stored as the live value
        EXPECT_EQ(random.askedRanges().size(), c.draws.size());
        EXPECT_TRUE(random.scriptDone());
    }
    // Without a deviation range no chance is drawn.
    ScriptedRandomSource none;
    RandomSourceGuard guard(&none);
    EXPECT_EQ(SignalValue(signalSlot(QStringLiteral("Power Factor")), true), fx(0.8));
    EXPECT_TRUE(none.askedRanges().empty());
}

TEST(DemoValues, TheDeviationIsTheSmallerOfBoundAndChance) {
    test::IsolatedEnvironment env;
    beginSyntheticParameters();
    beginSyntheticSignals();
    const int slot = defineSignal({.title = QStringLiteral("Level"), .minimum = 0, .maximum = 100, .divisor = 10,
                                   .demoBase = 2, .demoRange = 10});  // bound 0.2
    ScriptedRandomSource random;
    random.then(9).then(5000).then(0).then(10).then(1000).then(1);
    RandomSourceGuard guard(&random);
    EXPECT_EQ(SignalValue(slot, true), fx(2.2));
    EXPECT_EQ(SignalValue(slot, true), fx(1.9));
}

class DependencyTest : public IsolatedTest {
protected:
    void SetUp() override {
        beginSyntheticParameters();
        beginSyntheticSignals();
    }
};

TEST_F(DependencyTest, UnitsFollowAnotherEntry) {
    const int source = defineSignal({.title = QStringLiteral("Source"), .units = QStringLiteral("kW"),
                                     .dependencySet = 1u << deiRelay1});
    const int borrower = defineSignal({.title = QStringLiteral("Borrower"), .units = QStringLiteral("W")});
    SetSignalDependency(deiRelay1, dtiUnits);
    EXPECT_EQ(SignalUnits(source, false), QStringLiteral("kW"));
    EXPECT_EQ(SignalUnits(borrower, false), QStringLiteral("kW"));
    EXPECT_EQ(DependencyUnits(deiRelay1, 0, QStringLiteral("x"), false), QStringLiteral("kW"));
    EXPECT_EQ(DependencyUnits(deiRelay3, 0, QStringLiteral("x"), false), QStringLiteral("x"));
}

TEST_F(DependencyTest, EntriesNamingEachOtherReturnAtOnce) {
    defineSignal({.title = QStringLiteral("A"), .editType = kSignalAdvanced, .units = QStringLiteral("a"),
                  .dependencySet = 1u << deiRelay1});
    SetSignalDependency(deiRelay2, dtiUnits);
    defineSignal({.title = QStringLiteral("B"), .editType = kSignalAdvanced, .units = QStringLiteral("b"),
                  .dependencySet = 1u << deiRelay2});
    SetSignalDependency(deiRelay1, dtiUnits);
    const int a = DependencySlotOf(deiRelay1);
    const int b = DependencySlotOf(deiRelay2);

    // Each one's maximum is the other one's maximum.
    SignalRecord(a)->AdvancedOscRange.Maximum = {{deiRelay2, aitMaximum}, fx(77)};
    SignalRecord(b)->AdvancedOscRange.Maximum = {{deiRelay1, aitMaximum}, fx(88)};

    EXPECT_EQ(SignalUnits(a, false), QString());
    EXPECT_EQ(SignalUnits(b, true), QString());
    EXPECT_EQ(SignalMaximum(a), fx(77));
    EXPECT_EQ(SignalMaximum(b), fx(88));
    EXPECT_EQ(SignalValue(a, true), SignalStoredValue(a));
}

class PredicateTest : public ModelTest {};

TEST_F(PredicateTest, AvailabilityFollowsTheFirmwareSet) {
    const int settings2 = parameterSlot(QStringLiteral("System Settings 2"));
    struct Case {
        int flash;
        bool exists;
    } cases[] = {{0, false}, {5, false}, {7, false}, {8, true}, {9, true}, {18, true}};
    for (const Case &c : cases) {
        selectDrive(c.flash, 10);
        EXPECT_EQ(ParameterInFirmware(settings2), c.exists) << c.flash;
        for (const int mode : {0, 1, 2}) {
            EXPECT_EQ(IsParameterAvailable(settings2, 0, mode), c.exists) << c.flash << " mode " << mode;
            EXPECT_EQ(IsParameterEditable(settings2, 0, mode), c.exists);
        }
    }
}

TEST_F(PredicateTest, ReadOnlyEntriesAreAvailableButNotEditable) {
    const int frame = parameterSlot(QStringLiteral("Frame Rating"));
    const int motorFla = parameterSlot(QStringLiteral("Motor FLA"));
    EXPECT_TRUE(IsParameterAvailable(frame, 0, 2));
    EXPECT_FALSE(IsParameterEditable(frame, 0, 2));
    EXPECT_TRUE(IsParameterEditable(motorFla, 0, 2));
    // Column 7 and 9 judge visibility by the current setting column.
    EXPECT_TRUE(IsParameterEditable(motorFla, kTransferColumn, 2));
    EXPECT_TRUE(IsParameterEditable(motorFla, kWorkingColumn, 2));
}

TEST(Predicates, AccessLevelAndTheCtValueException) {
    test::IsolatedEnvironment env;
    beginSyntheticParameters();
    const int factory = defineParameter({.title = QStringLiteral("Factory trim"), .flags = kDefAdvanced});
    const int ct = defineParameter({.title = QStringLiteral("CT"), .editType = kEditStepped, .minimum = 10,
                                    .maximum = 1500, .defaultValue = 50, .stepSize = 5, .flags = kDefAdvanced});
    RegisterParameterDependency({deiCtValue});
    const int hidden = defineParameter({.title = QStringLiteral("Hidden")});
    ParameterRecord(hidden)->Visible_M1[0] = false;

    struct Case {
        int slot;
        bool factoryAccess;
        bool mode0, mode1, mode2;
    } cases[] = {
        {factory, false, true, false, false}, {factory, true, true, true, true},
        {ct, false, true, true, false},       {ct, true, true, true, true},
        {hidden, true, true, false, false},   {hidden, false, true, false, false},
    };
    for (const Case &c : cases) {
        State().FactoryAccess = c.factoryAccess;
        EXPECT_EQ(ParameterAccessAllowed(c.slot), c.factoryAccess || c.slot == hidden);
        EXPECT_EQ(IsParameterAvailable(c.slot, 0, 0), c.mode0) << c.slot;
        EXPECT_EQ(IsParameterAvailable(c.slot, 0, 1), c.mode1) << c.slot;
        EXPECT_EQ(IsParameterAvailable(c.slot, 0, 2), c.mode2) << c.slot;
    }
    // Visible in column 1, not in column 0.
    ParameterRecord(hidden)->Visible_M1[1] = true;
    EXPECT_TRUE(IsParameterAvailable(hidden, 1, 2));
    EXPECT_FALSE(IsParameterAvailable(hidden, 0, 2));
}

TEST_F(PredicateTest, ClassificationOfTheBuiltInEntries) {
    struct Case {
        const char *title;
        bool list, edit, disabled, stepped;
    } cases[] = {
        {"Service Factor", true, false, false, false}, {"Kick Voltage", false, true, true, false},
        {"CT Value", false, true, false, true},        {"Motor FLA", false, true, false, false},
    };
    for (const Case &c : cases) {
        const int slot = parameterSlot(QString::fromLatin1(c.title));
        EXPECT_EQ(IsListParameter(slot), c.list) << c.title;
        EXPECT_EQ(IsEditParameter(slot), c.edit) << c.title;
        EXPECT_EQ(HasDisabledValue(slot), c.disabled) << c.title;
        EXPECT_EQ(IsSteppedParameter(slot), c.stepped) << c.title;
        EXPECT_FALSE(IsTextParameter(slot));
        EXPECT_FALSE(IsMultiRegisterParameter(slot));
    }
    for (const int invalid : {-1, 0, State().PrmCount + 1, kMaxParameters + 5}) {
        EXPECT_FALSE(IsParameterSlot(invalid));
        EXPECT_FALSE(IsListParameter(invalid));
        EXPECT_FALSE(IsEditParameter(invalid));
        EXPECT_FALSE(HasDisabledValue(invalid));
        EXPECT_FALSE(IsParameterAvailable(invalid, 0, 0));
        EXPECT_FALSE(IsParameterDisabled(invalid, 0));
        EXPECT_EQ(ParameterCodeText(invalid), QStringLiteral("N/A"));
        EXPECT_EQ(ColumnValue(invalid, 0, true), 0);
    }
    EXPECT_EQ(ParameterCodeText(1), QStringLiteral("A1-001"));
    EXPECT_EQ(ParameterCodeText(parameterSlot(QStringLiteral("Run Time Hours"))), QStringLiteral("M1-085"));

    EXPECT_TRUE(IsCurrentSignal(signalSlot(QStringLiteral("Phase A Current"))));
    EXPECT_TRUE(IsVoltageSignal(signalSlot(QStringLiteral("Line AB Voltage"))));
    EXPECT_TRUE(IsListSignal(signalSlot(QStringLiteral("Relay #2"))));
    EXPECT_TRUE(IsPlainSignal(signalSlot(QStringLiteral("NOT USED"))));
    EXPECT_FALSE(IsListSignal(signalSlot(QStringLiteral("Power Factor"))));
    EXPECT_FALSE(IsSignalSlot(State().SignalCount + 1));
}

TEST_F(PredicateTest, SignalOrderTakesTheFirstSignalOfEachPosition) {
    const TLegacyIndexToNumArray order = BuildSignalOrder();
    ASSERT_EQ(int(order.size()), State().SignalCount);
    QStringList titles;
    for (const TLegacyIndexToNum &pair : order)
        titles << (pair.Num > 0 ? SignalRecord(pair.Num)->Title : QStringLiteral("-"));
    EXPECT_EQ(titles, QStringList({"NOT USED", "Phase A Current", "Phase B Current", "Phase C Current",
                                   "Ground Fault Current", "Relay #1", "Line AB Voltage", "Line BC Voltage",
                                   "Line CA Voltage", "Average Voltage", "Kilo/Mega Watt", "Power Factor",
                                   "Thermal Capacity", "Fault Code", "LED Status", "Starter States",
                                   "System State Register", "-", "-", "-", "-"}));
    EXPECT_EQ(order[10].LegacyIndex, -1);
    EXPECT_EQ(order[11].LegacyIndex, 11);
    EXPECT_EQ(order[20].Num, -1);
}

TEST(ClearStringList, CreatesOrEmpties) {
    std::unique_ptr<QStringList> list;
    ClearStringList(list);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
    list->append(QStringLiteral("x"));
    QStringList *same = list.get();
    ClearStringList(list);
    EXPECT_EQ(list.get(), same);
    EXPECT_TRUE(list->isEmpty());
}

}  // namespace
}  // namespace kln2::test
