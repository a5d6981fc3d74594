// Range, clamp and step rules, storing and its marks, the calendar parameters, demo values,
// dependencies between entries and the availability predicates.

#include "foundation/fixedpoint.h"
#include "values_support.h"

#include "drivemodel/modelclock.h"
#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/randomsource.h"
#include "drivemodel/tablebuilder.h"

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// Runs against the built-in model tables, which are rebuilt for each test.
class RulesTest : public ModelTest {};

// Kick Voltage's 0 counts as in range because it is the off value, yet clamping still lifts it to
// the minimum of 10. Kick Time has no off value, so 0 is out of range and clamps to 0.1.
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
        EXPECT_EQ(isValueInRange(c.slot, 0, c.value), c.inRange) << c.slot << " " << c.value;
        EXPECT_EQ(clampToRange(c.slot, 0, c.value), c.clamped) << c.slot << " " << c.value;
    }
    // Slot 0 and the slot just past prmCount lie outside the table, and both are rejected.
    EXPECT_FALSE(isValueInRange(0, 0, fx(1)));
    EXPECT_FALSE(isValueInRange(programState().prmCount + 1, 0, fx(1)));
    // Neither the range check nor the clamp may show a prompt to the user.
    EXPECT_TRUE(prompts().shown().isEmpty());
}

// The value is rounded to the nearest multiple of 5, and a warning is shown only when the value
// actually changes. The ties go different ways: 52.5 goes down to 50 while 57.5 goes up to 60.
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
        // Clears the prompt record and queues an Ok answer only when a warning is expected. An
        // unexpected prompt is then seen as an extra shown entry.
        prompts().clear();
        if (c.warns)
            prompts().then(pbOk);
        EXPECT_EQ(adjustToStepSize(ct, c.entered), c.adjusted) << c.entered;
        if (c.warns) {
            ASSERT_EQ(prompts().shown().size(), 1);
            EXPECT_EQ(prompts().shown().front().text, warning);
            EXPECT_EQ(prompts().shown().front().kind, PromptKind::Warning);
        } else {
            EXPECT_TRUE(prompts().shown().isEmpty());
        }
    }
}

// Storing always sets refreshPrm on the record. Both project-modified flags are set only by a
// marked store into column 0 that changes the value. A read, another column, or re-storing the
// default 50 leaves them clear.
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
        // The program state and tables are rebuilt for each case, so the flags set by one case
        // cannot leak into the next.
        initProgramState();
        rebuildParameterTables(kFirstBuild);
        ParameterRecord &rec = *parameterRecord(slot);
        ASSERT_FALSE(rec.refreshPrm);
        storeColumnValue(slot, c.column, c.mark, c.value);
        EXPECT_EQ(columnValue(slot, c.column, false), c.value);
        EXPECT_TRUE(rec.refreshPrm);
        EXPECT_EQ(programState().projectModified[0], c.modified) << c.column << " " << c.value;
        EXPECT_EQ(programState().projectModified[1], c.modified);
    }
}

// copyColumnValue marks the project when it writes into setting column 0. The raw copy into the
// working column then carries the same 77 along.
TEST_F(RulesTest, CopyColumnValue) {
    const int slot = parameterSlot(QStringLiteral("Voltage Jog"));
    storeColumnValue(slot, kTransferColumn, false, fx(77));
    copyColumnValue(slot, kTransferColumn, 0, true);
    EXPECT_EQ(columnValue(slot, 0, false), fx(77));
    EXPECT_TRUE(programState().projectModified[0]);
    copyColumnValueRaw(slot, 0, kWorkingColumn, false);
    EXPECT_EQ(columnValue(slot, kWorkingColumn, false), fx(77));
}

// The fixed clock is installed only while the guard lives. Passing true to columnValue for setting
// column 0 replaces a calendar value with the clock's field and stores it. The transfer column is
// left alone, the project stays unmodified, and a non-calendar entry such as Kick Time just
// returns its stored 0.8.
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
        // Before the clock is asked, the stored value must differ from it, so the later equality
        // proves the value was taken from the clock.
        EXPECT_NE(columnValue(slot, 0, false), c.now);
        const FixedPoint transfer = columnValue(slot, kTransferColumn, false);
        ASSERT_NE(transfer, c.now);
        EXPECT_EQ(columnValue(slot, kTransferColumn, true), transfer);  // not a setting column
        EXPECT_EQ(columnValue(slot, 0, true), c.now) << c.title;
        EXPECT_EQ(columnValue(slot, 0, false), c.now) << c.title;  // stored, too
    }
    EXPECT_FALSE(programState().projectModified[0]);
    EXPECT_EQ(columnValue(parameterSlot(QStringLiteral("Kick Time")), 0, true), fx(0.8));
}

TEST_F(RulesTest, DemoValuesStayAroundHalfTheScaleWhenTheBaseExceedsIt) {
    const int phaseA = signalSlot(QStringLiteral("Phase A Current"));  // base 65535, range 10 %
    // Sets the current scaling for channel 1 to 50. Phase A's base of 65535 exceeds it, so demo
    // values centre on half of 50, which is 25.
    programState().scalingCache.values[Max_Curr - Max_AIn1][0] = fx(50);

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
        // The scripted source hands out the listed draws in order. The checks after the call
        // demand that exactly that many ranges were asked for and that the script was used up.
        ScriptedRandomSource random;
        for (const int draw : c.draws)
            random.then(draw);
        RandomSourceGuard guard(&random);
        EXPECT_EQ(signalValue(phaseA, true), c.value);
        // The demo value is stored as the live value, so a plain read straight after returns the
        // same number.
        EXPECT_EQ(signalValue(phaseA, false), c.value);  // stored as the live value
        EXPECT_EQ(random.askedRanges().size(), c.draws.size());
        EXPECT_TRUE(random.scriptDone());
    }
    // Without a deviation range no chance is drawn.
    ScriptedRandomSource none;
    RandomSourceGuard guard(&none);
    // Power Factor has no deviation range, so its demo value is returned without asking the random
    // source at all.
    EXPECT_EQ(signalValue(signalSlot(QStringLiteral("Power Factor")), true), fx(0.8));
    EXPECT_TRUE(none.askedRanges().empty());
}

// Level centres on 2 with a deviation bound of 0.2. The first call's deviation is capped at the
// bound, giving 2 + 0.2 = 2.2. The second call uses sign draw 1 and a deviation of 0.1, smaller
// than the bound, giving 1.9.
TEST(DemoValues, TheDeviationIsTheSmallerOfBoundAndChance) {
    test::IsolatedEnvironment env;
    beginSyntheticParameters();
    beginSyntheticSignals();
    const int slot = defineSignal({.title = QStringLiteral("Level"), .minimum = 0, .maximum = 100, .divisor = 10,
                                   .demoBase = 2, .demoRange = 10});  // bound 0.2
    ScriptedRandomSource random;
    random.then(9).then(5000).then(0).then(10).then(1000).then(1);
    RandomSourceGuard guard(&random);
    EXPECT_EQ(signalValue(slot, true), fx(2.2));
    EXPECT_EQ(signalValue(slot, true), fx(1.9));
}

class DependencyTest : public IsolatedTest {
protected:
    void SetUp() override {
        beginSyntheticParameters();
        beginSyntheticSignals();
    }
};

// Source carries the deiRelay1 dependency bit. setSignalDependency acts on the signal defined
// last, here Borrower, so Borrower shows Source's kW instead of its own W. deiRelay3 names no
// entry, so dependencyUnits returns the fallback text it was given.
TEST_F(DependencyTest, UnitsFollowAnotherEntry) {
    const int source = defineSignal({.title = QStringLiteral("Source"), .units = QStringLiteral("kW"),
                                     .dependencySet = 1u << deiRelay1});
    const int borrower = defineSignal({.title = QStringLiteral("Borrower"), .units = QStringLiteral("W")});
    setSignalDependency(deiRelay1, dtiUnits);
    EXPECT_EQ(signalUnits(source, false), QStringLiteral("kW"));
    EXPECT_EQ(signalUnits(borrower, false), QStringLiteral("kW"));
    EXPECT_EQ(dependencyUnits(deiRelay1, 0, QStringLiteral("x"), false), QStringLiteral("kW"));
    EXPECT_EQ(dependencyUnits(deiRelay3, 0, QStringLiteral("x"), false), QStringLiteral("x"));
}

// A depends on B and B on A, both for units and for maximum. The lookups must stop instead of
// recursing: units come back empty, and each maximum falls back to the number stored in its own
// reference, 77 and 88.
TEST_F(DependencyTest, EntriesNamingEachOtherReturnAtOnce) {
    defineSignal({.title = QStringLiteral("A"), .editType = kSignalAdvanced, .units = QStringLiteral("a"),
                  .dependencySet = 1u << deiRelay1});
    setSignalDependency(deiRelay2, dtiUnits);
    defineSignal({.title = QStringLiteral("B"), .editType = kSignalAdvanced, .units = QStringLiteral("b"),
                  .dependencySet = 1u << deiRelay2});
    setSignalDependency(deiRelay1, dtiUnits);
    const int a = dependencySlotOf(deiRelay1);
    const int b = dependencySlotOf(deiRelay2);

    // Each one's maximum is the other one's maximum.
    signalRecord(a)->advancedOscRange.maximum = {{deiRelay2, aitMaximum}, fx(77)};
    signalRecord(b)->advancedOscRange.maximum = {{deiRelay1, aitMaximum}, fx(88)};

    EXPECT_EQ(signalUnits(a, false), QString());
    EXPECT_EQ(signalUnits(b, true), QString());
    EXPECT_EQ(signalMaximum(a), fx(77));
    EXPECT_EQ(signalMaximum(b), fx(88));
    // For an advanced signal the demo read returns the stored value.
    EXPECT_EQ(signalValue(a, true), signalStoredValue(a));
}

class PredicateTest : public ModelTest {};

// System Settings 2 is present only in the firmware sets from index 8 up among those tried. In
// every mode, its availability and editability follow that presence.
TEST_F(PredicateTest, AvailabilityFollowsTheFirmwareSet) {
    const int settings2 = parameterSlot(QStringLiteral("System Settings 2"));
    struct Case {
        int flash;
        bool exists;
    } cases[] = {{0, false}, {5, false}, {7, false}, {8, true}, {9, true}, {18, true}};
    for (const Case &c : cases) {
        selectDrive(c.flash, 10);
        EXPECT_EQ(parameterInFirmware(settings2), c.exists) << c.flash;
        for (const int mode : {0, 1, 2}) {
            EXPECT_EQ(isParameterAvailable(settings2, 0, mode), c.exists) << c.flash << " mode " << mode;
            EXPECT_EQ(isParameterEditable(settings2, 0, mode), c.exists);
        }
    }
}

// A read-only entry stays visible in mode 2 but cannot be edited there.
TEST_F(PredicateTest, ReadOnlyEntriesAreAvailableButNotEditable) {
    const int frame = parameterSlot(QStringLiteral("Frame Rating"));
    const int motorFla = parameterSlot(QStringLiteral("Motor FLA"));
    EXPECT_TRUE(isParameterAvailable(frame, 0, 2));
    EXPECT_FALSE(isParameterEditable(frame, 0, 2));
    EXPECT_TRUE(isParameterEditable(motorFla, 0, 2));
    // Column 7 and 9 judge visibility by the current setting column.
    EXPECT_TRUE(isParameterEditable(motorFla, kTransferColumn, 2));
    EXPECT_TRUE(isParameterEditable(motorFla, kWorkingColumn, 2));
}

// kDefAdvanced entries are available in mode 0 for everyone, but need factory access in modes 1
// and 2. The entry registered as deiCtValue is also open in mode 1 without factory access. Hidden
// has no advanced flag, so access is always allowed, yet hiding it in column 0 leaves it available
// only in mode 0.
TEST(Predicates, AccessLevelAndTheCtValueException) {
    test::IsolatedEnvironment env;
    beginSyntheticParameters();
    const int factory = defineParameter({.title = QStringLiteral("Factory trim"), .flags = kDefAdvanced});
    const int ct = defineParameter({.title = QStringLiteral("CT"), .editType = kEditStepped, .minimum = 10,
                                    .maximum = 1500, .defaultValue = 50, .stepSize = 5, .flags = kDefAdvanced});
    registerParameterDependency({deiCtValue});
    const int hidden = defineParameter({.title = QStringLiteral("Hidden")});
    parameterRecord(hidden)->visibleM1[0] = false;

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
        programState().factoryAccess = c.factoryAccess;
        EXPECT_EQ(parameterAccessAllowed(c.slot), c.factoryAccess || c.slot == hidden);
        EXPECT_EQ(isParameterAvailable(c.slot, 0, 0), c.mode0) << c.slot;
        EXPECT_EQ(isParameterAvailable(c.slot, 0, 1), c.mode1) << c.slot;
        EXPECT_EQ(isParameterAvailable(c.slot, 0, 2), c.mode2) << c.slot;
    }
    // Visible in column 1, not in column 0.
    parameterRecord(hidden)->visibleM1[1] = true;
    EXPECT_TRUE(isParameterAvailable(hidden, 1, 2));
    EXPECT_FALSE(isParameterAvailable(hidden, 0, 2));
}

TEST_F(PredicateTest, ClassificationOfTheBuiltInEntries) {
    struct Case {
        const char *title;
        bool list, edit, disabled, stepped;
    } cases[] = {
        {"Service Factor", true, false, false, false}, {"Kick Voltage", false, true, true, false},
        {"CT Value", false, true, false, true},        {"Motor FLA", false, true, false, false},
    };
    // Each built-in entry falls into exactly the listed classes. None of them is a text or
    // multi-register parameter.
    for (const Case &c : cases) {
        const int slot = parameterSlot(QString::fromLatin1(c.title));
        EXPECT_EQ(isListParameter(slot), c.list) << c.title;
        EXPECT_EQ(isEditParameter(slot), c.edit) << c.title;
        EXPECT_EQ(hasDisabledValue(slot), c.disabled) << c.title;
        EXPECT_EQ(isSteppedParameter(slot), c.stepped) << c.title;
        EXPECT_FALSE(isTextParameter(slot));
        EXPECT_FALSE(isMultiRegisterParameter(slot));
    }
    // Negative, zero, just past prmCount and far past kMaxParameters slots are all rejected. Every
    // query returns its empty answer, and the code text is "N/A".
    for (const int invalid : {-1, 0, programState().prmCount + 1, kMaxParameters + 5}) {
        EXPECT_FALSE(isParameterSlot(invalid));
        EXPECT_FALSE(isListParameter(invalid));
        EXPECT_FALSE(isEditParameter(invalid));
        EXPECT_FALSE(hasDisabledValue(invalid));
        EXPECT_FALSE(isParameterAvailable(invalid, 0, 0));
        EXPECT_FALSE(isParameterDisabled(invalid, 0));
        EXPECT_EQ(parameterCodeText(invalid), QStringLiteral("N/A"));
        EXPECT_EQ(columnValue(invalid, 0, true), 0);
    }
    EXPECT_EQ(parameterCodeText(1), QStringLiteral("A1-001"));
    EXPECT_EQ(parameterCodeText(parameterSlot(QStringLiteral("Run Time Hours"))), QStringLiteral("M1-085"));

    EXPECT_TRUE(isCurrentSignal(signalSlot(QStringLiteral("Phase A Current"))));
    EXPECT_TRUE(isVoltageSignal(signalSlot(QStringLiteral("Line AB Voltage"))));
    EXPECT_TRUE(isListSignal(signalSlot(QStringLiteral("Relay #2"))));
    EXPECT_TRUE(isPlainSignal(signalSlot(QStringLiteral("NOT USED"))));
    EXPECT_FALSE(isListSignal(signalSlot(QStringLiteral("Power Factor"))));
    EXPECT_FALSE(isSignalSlot(programState().signalCount + 1));
}

// The order has one entry per signal. An entry with num -1 has no signal and is shown as "-".
// Kilo/Mega Watt at position 10 has no legacy index, while position 11 keeps index 11.
TEST_F(PredicateTest, SignalOrderTakesTheFirstSignalOfEachPosition) {
    const LegacySignalPositions order = buildSignalOrder();
    ASSERT_EQ(int(order.size()), programState().signalCount);
    QStringList titles;
    for (const LegacySignalPosition &pair : order)
        titles << (pair.num > 0 ? signalRecord(pair.num)->title : QStringLiteral("-"));
    EXPECT_EQ(titles, QStringList({"NOT USED", "Phase A Current", "Phase B Current", "Phase C Current",
                                   "Ground Fault Current", "Relay #1", "Line AB Voltage", "Line BC Voltage",
                                   "Line CA Voltage", "Average Voltage", "Kilo/Mega Watt", "Power Factor",
                                   "Thermal Capacity", "Fault Code", "LED Status", "Starter States",
                                   "System State Register", "-", "-", "-", "-"}));
    EXPECT_EQ(order[10].legacyIndex, -1);
    EXPECT_EQ(order[11].legacyIndex, 11);
    EXPECT_EQ(order[20].num, -1);
}

// A null pointer gets a new empty list. An existing list is emptied in place, so the pointer stays
// the same.
TEST(ClearStringList, CreatesOrEmpties) {
    std::unique_ptr<QStringList> list;
    clearStringList(list);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
    list->append(QStringLiteral("x"));
    QStringList *same = list.get();
    clearStringList(list);
    EXPECT_EQ(list.get(), same);
    EXPECT_TRUE(list->isEmpty());
}

}  // namespace
}  // namespace kln2::test
