/*
 * Tests the building of the parameter and signal tables. Every firmware and model selection must
 * rebuild the same record objects in the same slots. A rebuild resets all value columns to the
 * selection's defaults and is repeatable, and window notifications depend on programStarted.
 * Further tests pin down the ids, addresses, groups, special registers and dependency slots the
 * build produces, the defaults that depend on firmware, and the bounds of dependencySlotOf. Each
 * broken definition must end the program with its own message, caught through fatalMessageOf.
 * describe() flattens a record into one string so that whole tables can be compared.
 */
#include "foundation/fixedpoint.h"
#include "modelfixture.h"

#include "drivemodel/parameterdefinitions.h"
#include "drivemodel/programevents.h"
#include "drivemodel/signaldefinitions.h"

#include <QStringList>

#include <map>
#include <vector>

using namespace kln2;
using namespace kln2::test;

namespace {

// Each test starts from startModel(), so the tables are already built for the starting selection.
class TableBuilderTest : public IsolatedTest {
protected:
    void SetUp() override { startModel(); }
};

// Everything a rebuild writes, in one comparable text per record.
QString describe(const ParameterRecord &r) {
    // Fields are joined with '|' in a fixed order, so two records compare equal only if every
    // listed field matches. Value columns 5 and 6 are not included.
    QStringList parts = {QString::number(r.num), QString(r.menu), QString::number(r.prmaddr), r.parameterId,
                         r.saveId, r.title, QString::number(r.editType),
                         QString::number(r.rangeStep.divisor)};
    for (const ValueRange &range : r.rangeStep.ranges)
        parts << QString::number(range.minimum) << QString::number(range.maximum) << range.ext;
    for (int c : {0, 1, 2, 3, 4, 7, 8})
        parts << QString::number(r.valueIndex[c]);
    // The two bit sets are written as bit strings, so any bit that differs changes the text.
    parts << QString::fromStdString(r.flashnoIndex.to_string()) << QString::fromStdString(r.applicationId.to_string())
          << QString::number(r.monitorOnly) << QString::number(r.kvaTotal) << QString::number(r.stepSize)
          << QString::number(r.disabledValue) << r.disabledText << QString::number(r.intTreeMainIndex)
          << QString::number(r.legacyIndex) << QString::number(r.mask) << QString::number(r.shift);
    // valueStr items are read from 1 to total, matching the 1-based use elsewhere in these tests.
    for (int i = 1; i <= r.valueStr.total; ++i)
        parts << QString::number(r.valueStr.trvalue[i]) << r.valueStr.strarray[i];
    return parts.join(QLatin1Char('|'));
}

// Parameters first, then signals, each from slot 1 to its count.
QStringList describeTables() {
    const ProgramState &s = programState();
    QStringList all;
    for (int slot = 1; slot <= s.prmCount; ++slot)
        all << describe(*s.prmTable[slot]);
    for (int slot = 1; slot <= s.signalCount; ++slot)
        all << describe(*s.signalTable[slot]);
    return all;
}

// Records the objects and (address, id) pairs of the starting build. It then selects each of 19
// firmware indices times 21 models (399 selections) and requires no fatal message, 104 parameters,
// 21 signals, and the very same object, address and id in every slot. Pointers into prmTable
// therefore stay valid across selections, and no prompt may appear at any point.
TEST_F(TableBuilderTest, EveryFirmwareAndModelBuildsTheSameSlotsInPlace) {
    const ProgramState &s = programState();
    std::vector<const ParameterRecord *> records;
    std::vector<std::pair<quint16, QString>> addresses;
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        records.push_back(s.prmTable[slot].get());
        addresses.emplace_back(s.prmTable[slot]->prmaddr, s.prmTable[slot]->parameterId);
    }

    for (int firmware = 0; firmware < 19; ++firmware) {
        for (int model = 1; model <= 21; ++model) {
            SCOPED_TRACE(testing::Message() << "firmware " << firmware << " model " << model);
            // fatalMessageOf returns an empty string when the call ends without a fatal message.
            ASSERT_EQ(fatalMessageOf([&] { selectModel(firmware, model); }), QString());
            ASSERT_EQ(s.prmCount, 104);
            ASSERT_EQ(s.signalCount, 21);
            for (int slot = 1; slot <= s.prmCount; ++slot) {
                // This compares pointers, not contents: a selection must update each record where
                // it is.
                ASSERT_EQ(s.prmTable[slot].get(), records[slot - 1]) << slot;
                ASSERT_EQ(s.prmTable[slot]->prmaddr, addresses[slot - 1].first) << slot;
                ASSERT_EQ(s.prmTable[slot]->parameterId, addresses[slot - 1].second) << slot;
            }
        }
    }
    EXPECT_TRUE(prompts().shown().isEmpty());
}

TEST_F(TableBuilderTest, RebuildResetsTheProgramValuesToTheNewDefaults) {
    // The first build leaves the transfer column alone; the start-up rebuild fills it.
    EXPECT_EQ(parameterById(QStringLiteral("F023")).valueIndex[kTransferColumn], 0);

    // Every column of three parameters is set to fx(99) under model 10. Selecting firmware 13,
    // model 21 must then overwrite each column, including the default column, with that
    // selection's defaults: F001 625 with range 625 to 1250, F023 the raw 8000, and F051 0.
    selectModel(0, 10);
    ParameterRecord &fla = parameterById(QStringLiteral("F001"));
    ParameterRecord &kick = parameterById(QStringLiteral("F023"));
    ParameterRecord &ncp = parameterById(QStringLiteral("F051"));
    for (ParameterRecord *rec : {&fla, &kick, &ncp})
        for (int c : {0, 1, 2, 3, kTransferColumn})
            rec->valueIndex[c] = fx(99);

    selectModel(13, 21);
    for (int c : {0, 1, 2, 3, kTransferColumn, kDefaultColumn}) {
        EXPECT_EQ(fla.valueIndex[c], fx(625)) << c;
        EXPECT_EQ(kick.valueIndex[c], 8000) << c;
        EXPECT_EQ(ncp.valueIndex[c], 0) << c;
    }
    EXPECT_EQ(fla.rangeStep.ranges.front().minimum, fx(625));
    EXPECT_EQ(fla.rangeStep.ranges.front().maximum, fx(1250));
}

// Rebuilding the same selection gives the same describe text for every record, so a rebuild
// depends on the selection and not on what the previous build left.
TEST_F(TableBuilderTest, RebuildingTwiceGivesIdenticalTables) {
    selectModel(8, 10);
    const QStringList first = describeTables();
    rebuildParameterTables(kRebuild);
    EXPECT_EQ(describeTables(), first);
}

// Each case starts from initProgramState. A first build sends no event. A rebuild before
// programStarted sends only the caption. A rebuild once started sends the caption and then
// tablesRebuilt. Rebuild cases run a first build beforehand.
TEST_F(TableBuilderTest, RebuildsTellTheWindowsOnlyOnceTheyCanListen) {
    const QString caption = QStringLiteral("caption KLN2 Series Dalto Software");
    struct Case {
        const char *name;
        int flag;
        bool started;
        QStringList events;
    };
    const Case cases[] = {
        {"first build", kFirstBuild, false, {}},
        {"rebuild before the start", kRebuild, false, {caption}},
        {"rebuild once started", kRebuild, true, {caption, QStringLiteral("tables rebuilt 104")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        initProgramState();
        if (c.flag == kRebuild)
            rebuildParameterTables(kFirstBuild);
        programState().programStarted = c.started;
        QStringList events;
        // The connections belong to context. Destroying it at the end of each iteration
        // disconnects the lambdas that capture events, so no case hears the events of a later one.
        QObject context;
        QObject::connect(&programEvents(), &ProgramEvents::captionChanged, &context,
                         [&](const QString &text) { events << QStringLiteral("caption ") + text; });
        // The tables are whole by the time the windows hear of them.
        QObject::connect(&programEvents(), &ProgramEvents::tablesRebuilt, &context, [&] {
            events << QStringLiteral("tables rebuilt %1").arg(programState().prmCount);
        });
        rebuildParameterTables(c.flag);
        EXPECT_EQ(events, c.events);
    }
}

// saveProgramValues copies column 0 into the transfer column, and restoreProgramValues copies it
// back. Example: 2 is saved, column 0 is set to 1, restore gives 2 again.
TEST_F(TableBuilderTest, SaveAndRestoreProgramValuesGoThroughTheTransferColumn) {
    ParameterRecord &kick = parameterById(QStringLiteral("F023"));
    kick.valueIndex[0] = fx(2);
    saveProgramValues();
    EXPECT_EQ(kick.valueIndex[kTransferColumn], fx(2));
    kick.valueIndex[0] = fx(1);
    restoreProgramValues();
    EXPECT_EQ(kick.valueIndex[0], fx(2));
}

TEST_F(TableBuilderTest, ParameterNumberingGroupsAndSpecialRegisters) {
    ProgramState &s = programState();
    // A direct rebuild of the parameter table gives 104 parameters, next register address 1114 and
    // 17 groups.
    buildParameterTable(kRebuild);
    EXPECT_EQ(s.prmCount, 104);
    EXPECT_EQ(s.nextRegisterAddress, 1114);
    EXPECT_EQ(s.groupCount, 17);

    // Ids run from F001 to F084 and from F094 to F113 (84 plus 20 is 104), so F085 to F093 are not
    // defined.
    QStringList expectedIds;
    for (int n = 1; n <= 84; ++n)
        expectedIds << QStringLiteral("F%1").arg(n, 3, 10, QLatin1Char('0'));
    for (int n = 94; n <= 113; ++n)
        expectedIds << QStringLiteral("F%1").arg(n, 3, 10, QLatin1Char('0'));
    QStringList ids;
    // For each slot, saveId equals the id, and the address modulo 1000 is the id's number (F042
    // ends in 042). intTreeMainIndex is the menu letter's place in the alphabet, with A as 1, and
    // menuSub is '1'.
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord &r = parameter(slot);
        ids << r.parameterId;
        EXPECT_EQ(r.saveId, r.parameterId);
        EXPECT_EQ(r.prmaddr % 1000, r.parameterId.mid(1).toInt());
        EXPECT_EQ(r.intTreeMainIndex, r.menu.unicode() - 'A' + 1) << slot;
        EXPECT_EQ(r.menuSub, QLatin1Char('1'));
    }
    EXPECT_EQ(ids, expectedIds);

    // Nine register addresses in this order; 1081 appears both first and third.
    const std::array<quint16, 9> special = {1081, 1085, 1081, 1076, 1077, 1075, 1078, 1079, 1080};
    EXPECT_EQ(s.specialRegisters, special);

    const struct {
        DependencyIndex index;
        const char *id;
    } deps[] = {{deiMotorFla, "F001"},          {deiServiceFactor, "F002"}, {deiKickVoltage, "F022"},
                {deiAutoRestartDelayTime, "F028"}, {deiAuxRelayDelayTimer, "F063"}, {deiFrameRating, "F073"},
                {deiCtValue, "F074"},           {deiFactoryPassword, "F072"},
                {deiSystemClearAndFactoryReset, "F071"}};
    // Each listed dependency index resolves to the slot of the parameter with that id.
    for (const auto &d : deps) {
        const qint32 slot = dependencySlotOf(d.index);
        ASSERT_GE(slot, 1) << d.id;
        EXPECT_EQ(parameter(slot).parameterId, QLatin1String(d.id));
    }
    // These indices have no parameter in this build, so they resolve to -1.
    for (DependencyIndex never : {deiMotorFla2, deiNumberOfTurnsThroughCt, deiTemperatureUnits,
                                   deiPhaseRotationTripDelay, deiPhaseLossTripDelay, deiPhaseRotationTrip,
                                   deiAOP01_4mA, deiAOP01_20mA})
        EXPECT_EQ(dependencySlotOf(never), -1) << int(never);

    // Group keys with a title return it, for upper-case and lower-case menu letters alike. Keys
    // without one, such as r1 and a2, give "<->".
    EXPECT_EQ(parameterGroupTitle(QStringLiteral("A1")), QStringLiteral("Motor Overload Information"));
    EXPECT_EQ(parameterGroupTitle(QStringLiteral("k1")), QStringLiteral("Calendar"));
    EXPECT_EQ(parameterGroupTitle(QStringLiteral("q1")), QStringLiteral("System Settings"));
    EXPECT_EQ(parameterGroupTitle(QStringLiteral("r1")), QStringLiteral("<->"));
    EXPECT_EQ(parameterGroupTitle(QStringLiteral("a2")), QStringLiteral("<->"));
}

TEST_F(TableBuilderTest, SignalLayoutBlocksAndDependencies) {
    const ProgramState &s = programState();
    // Signal group 1 spans slots 2 to 19 and group 2 spans slots 20 and 21.
    EXPECT_EQ(s.signalGroups[1].first, 2);
    EXPECT_EQ(s.signalGroups[1].last, 19);
    EXPECT_EQ(s.signalGroups[2].first, 20);
    EXPECT_EQ(s.signalGroups[2].last, 21);

    // Dependency indices 1 to 29 resolve to these slots, and the rest of that range (8, 19, 27, 28
    // and 29) to -1. Several indices share a slot, for example 1 and 9 both give 2.
    const std::map<int, int> expected = {{1, 2},   {2, 3},   {3, 4},   {4, 5},   {5, 15},  {6, 5},
                                         {7, 19},  {9, 2},   {10, 3},  {11, 4},  {12, 6},  {13, 7},
                                         {14, 8},  {15, 9},  {16, 10}, {17, 11}, {18, 12}, {20, 16},
                                         {21, 17}, {22, 18}, {23, 20}, {24, 21}, {25, 14}, {26, 13}};
    for (int index = 1; index <= 29; ++index) {
        const auto it = expected.find(index);
        EXPECT_EQ(dependencySlotOf(index), it == expected.end() ? -1 : it->second) << index;
    }

    // Relay slots 16 to 18 share register 2015 and each holds one bit: masks 1, 2 and 4 with
    // shifts 0, 1 and 2.
    const struct {
        int slot;
        quint16 mask;
        quint8 shift;
    } relays[] = {{16, 1, 0}, {17, 2, 1}, {18, 4, 2}};
    for (const auto &r : relays) {
        EXPECT_EQ(signal(r.slot).prmaddr, 2015);
        EXPECT_EQ(signal(r.slot).mask, r.mask);
        EXPECT_EQ(signal(r.slot).shift, r.shift);
        EXPECT_EQ(signal(r.slot).oscListId, oliRelayStatus);
    }
    // Signals 1 and 2 share register 2000. Signal 10 depends on deiShowMwFlag for its units and
    // has no disabler.
    EXPECT_EQ(signal(1).prmaddr, 2000);
    EXPECT_EQ(signal(2).prmaddr, 2000);
    EXPECT_EQ(signal(10).dependencies[dtiUnits], deiShowMwFlag);
    EXPECT_EQ(signal(10).dependencies[dtiDisabler], deiNone);
    EXPECT_EQ(signal(9).rangeStep.divisor, fx(100));
    EXPECT_EQ(signal(9).demoModeBase, 8000);
    EXPECT_EQ(signal(2).demoModeRange, 10);
    EXPECT_EQ(signal(6).demoModeRange, 5);
    EXPECT_TRUE(signal(13).monitorOnly);
    EXPECT_FALSE(signal(14).monitorOnly);
    // Legacy index per signal slot. Slots 10, 13, 15, 19, 20 and 21 have none (-1), and 4, 3, 6
    // and 7 each occur twice.
    const std::vector<int> legacy = {0, 1, 2, 3, 4, 6, 7, 8, 11, -1, 4, 9, -1, 3, -1, 5, 6, 7, -1, -1, -1};
    for (int slot = 1; slot <= 21; ++slot) {
        EXPECT_EQ(signal(slot).legacyIndex, legacy[slot - 1]) << slot;
        // Each signal's column 0 starts at the minimum of its first range. Every signal has
        // applicationId bits 1 and 9 set and bits 0 and 10 clear.
        EXPECT_EQ(signal(slot).valueIndex[0], signal(slot).rangeStep.ranges.front().minimum);
        EXPECT_TRUE(signal(slot).applicationId.test(1) && signal(slot).applicationId.test(9) &&
                    !signal(slot).applicationId.test(0) && !signal(slot).applicationId.test(10));
    }
}

// Defaults under model 10 by firmware index. F051 is 1 up to 9 and 0 from 10. F101 is 1 up to 12
// and 3 from 13. F112 is 4, then 68 at 7 and 8, then 5 from 9. F113 is 4, then 7 from 9. F113
// exists only from 8: below that its flashnoIndex has no bit set at all.
TEST_F(TableBuilderTest, FirmwareDependentDefaultsAndExistence) {
    const struct {
        int firmware;
        int ncp, phaseLoss, settings, settings2;
        bool settings2Exists;
    } rows[] = {
        {0, 1, 1, 4, 4, false},  {5, 1, 1, 4, 4, false},  {6, 1, 1, 4, 4, false},   {7, 1, 1, 68, 4, false},
        {8, 1, 1, 68, 4, true},  {9, 1, 1, 5, 7, true},   {10, 0, 1, 5, 7, true},   {12, 0, 1, 5, 7, true},
        {13, 0, 3, 5, 7, true},  {18, 0, 3, 5, 7, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.firmware);
        selectModel(row.firmware, 10);
        EXPECT_EQ(parameterById(QStringLiteral("F051")).valueIndex[0], fx(row.ncp));
        EXPECT_EQ(parameterById(QStringLiteral("F101")).valueIndex[0], fx(row.phaseLoss));
        EXPECT_EQ(parameterById(QStringLiteral("F112")).valueIndex[0], fx(row.settings));
        const ParameterRecord &second = parameterById(QStringLiteral("F113"));
        EXPECT_EQ(second.valueIndex[0], fx(row.settings2));
        EXPECT_EQ(second.flashnoIndex.test(static_cast<size_t>(row.firmware)), row.settings2Exists);
        EXPECT_EQ(second.flashnoIndex.any(), row.settings2Exists);
    }
}

// Only F001 and F074 have kvaTotal and kvaVoltage set. No parameter is marked running, and
// advanced is 0 for all.
TEST_F(TableBuilderTest, OnlyMotorFlaAndCtValueAreLeftOutBetweenModels) {
    const ProgramState &s = programState();
    for (int slot = 1; slot <= s.prmCount; ++slot) {
        const ParameterRecord &r = parameter(slot);
        const bool modelValue = r.parameterId == QLatin1String("F001") || r.parameterId == QLatin1String("F074");
        EXPECT_EQ(r.kvaTotal, modelValue) << r.parameterId.toStdString();
        EXPECT_EQ(r.kvaVoltage, modelValue) << r.parameterId.toStdString();
        EXPECT_FALSE(r.running);
        EXPECT_EQ(r.advanced, 0);
    }
}

TEST_F(TableBuilderTest, DependencyLookupIsBoundsChecked) {
    ProgramState &s = programState();
    // Give the two edge indices a slot so that the test can tell "resolves" from "not defined".
    s.dependencySlots[29] = 5;
    s.dependencySlots[86] = 7;
    const struct {
        int index;
        qint32 slot;
    } rows[] = {{-1, -1}, {0, -1}, {1, 2}, {29, 5}, {30, 74}, {86, 7}, {87, -1}, {92, -1}, {100, -1}, {101, -1}};
    for (const auto &row : rows)
        EXPECT_EQ(dependencySlotOf(row.index), row.slot) << row.index;
}

// ---- Broken definitions end the program with their message

struct BrokenDefinition {
    const char *name;
    std::function<void()> define;
    QString message;
};

// One flash set from flashSetAll, passed for both set arguments of every definition below.
const FLASHSET kAll = flashSetAll();

// A plain number parameter at the next address with the given range, defaults and type.
void defineNumber(FixedPoint min, FixedPoint max, FixedPoint divisor, std::array<FixedPoint, 4> defaults,
                  quint8 type = kEditNumber, FixedPoint step = kFixedOne, FixedPoint disabled = -kFixedOne,
                  const QString &disabledText = QStringLiteral("Off"), int address = 1001) {
    // Every definition made here uses menu A, sub 1, id F001 and the title "Broken", which is the
    // title the address message quotes.
    defineParameter(kFirstBuild, QLatin1Char('A'), QLatin1Char('1'), address, QStringLiteral("F001"),
                    QStringLiteral("Broken"), QString(), defaults[0], defaults[1], defaults[2], defaults[3], min, max,
                    divisor, true, true, true, true, type, 1, false, kAll, false, false, false, 0, kAll, step, disabled,
                    disabledText, false, pliNone);
}

// Signal counterpart of defineNumber: menu U, sub 1, default address 2000, type kSignalGeneric and
// the title "Broken signal".
void defineSignal(FixedPoint min, FixedPoint max, FixedPoint divisor, std::array<FixedPoint, 4> defaults,
                  int address = 2000) {
    defineSignal(kFirstBuild, QLatin1Char('U'), QLatin1Char('1'), address, QStringLiteral("Broken signal"), QString(),
                 defaults[0], defaults[1], defaults[2], defaults[3], min, max, divisor, true, true, true, true,
                 kSignalGeneric, 1, kAll, 0, 0, 0, false, 0, 0, false, oliNone);
}

TEST_F(TableBuilderTest, BrokenDefinitionsEndTheProgramWithTheirMessage) {
    // The cases show the order of the checks. Min above max is reported before a zero divisor.
    // Defaults are checked for modes 1 to 4 in turn. A default outside the range is accepted only
    // when it equals the disabled value of a kEditDisablable parameter. 111 parameters and 27
    // signals are each over their limit.
    const std::vector<BrokenDefinition> cases = {
        {"address below 1001", [] { defineNumber(0, fx(10), kFixedOne, {0, 0, 0, 0}, kEditNumber, kFixedOne, -kFixedOne,
                                                 QStringLiteral("Off"), 1000); },
         QStringLiteral("Memory address for \"Broken\" is below base address.")},
        {"minimum above maximum", [] { defineNumber(fx(5), fx(4), kFixedOne, {fx(5), fx(5), fx(5), fx(5)}); },
         QStringLiteral("Paramater List Error Min>Max List No. : 1")},
        {"first failed check wins", [] { defineNumber(fx(5), fx(4), 0, {0, 0, 0, 0}); },
         QStringLiteral("Paramater List Error Min>Max List No. : 1")},
        {"divisor 0", [] { defineNumber(0, fx(10), 0, {0, 0, 0, 0}); },
         QStringLiteral("Range Step List Error List No. : 1")},
        {"negative divisor", [] { defineNumber(0, fx(10), -kFixedOne, {0, 0, 0, 0}); },
         QStringLiteral("Range Step List Error List < 0 NO. : 1")},
        {"default 1 out of range", [] { defineNumber(0, fx(10), kFixedOne, {fx(11), 0, 0, 0}); },
         QStringLiteral("Default Value Control Mode 1 not in Range List Parameter No: 1")},
        {"default 2 out of range", [] { defineNumber(0, fx(10), kFixedOne, {0, -1, 0, 0}); },
         QStringLiteral("Default Value Control Mode 2 not in Range List Parameter No: 1")},
        {"default 3 out of range", [] { defineNumber(0, fx(10), kFixedOne, {0, 0, fx(10) + 1, 0}); },
         QStringLiteral("Default Value Control Mode 3 not in Range List Parameter No: 1")},
        {"default 4 out of range", [] { defineNumber(0, fx(10), kFixedOne, {0, 0, 0, fx(20)}); },
         QStringLiteral("Default Value Control Mode 4 not in Range List Parameter No: 1")},
        {"disabled default outside the range", [] {
             // All four defaults equal the disabled value 0, which is below the minimum 10, and no
             // message is expected.
             defineNumber(fx(10), fx(100), kFixedOne, {0, 0, 0, 0}, kEditDisablable, kFixedOne, 0);
         }, QString()},
        {"disabled value only counts for disablable types", [] {
             // The same defaults with kEditNumber fail at mode 1, because a disabled value only
             // counts for the disablable type.
             defineNumber(fx(10), fx(100), kFixedOne, {0, 0, 0, 0}, kEditNumber, kFixedOne, 0);
         }, QStringLiteral("Default Value Control Mode 1 not in Range List Parameter No: 1")},
        {"unknown edit type", [] { defineNumber(0, fx(10), kFixedOne, {0, 0, 0, 0}, 2); },
         QStringLiteral("Parameter Type is not Valid List Parameter No: 1")},
        {"signal edit type on a parameter", [] { defineNumber(0, fx(10), kFixedOne, {0, 0, 0, 0}, kSignalGeneric); },
         QStringLiteral("Parameter Type is not Valid List Parameter No: 1")},
        {"stepped without step", [] {
             defineSteppedParameter(kFirstBuild, QLatin1Char('J'), QStringLiteral("CT"), QString(), fx(50), fx(10),
                                    fx(1500), kFixedOne, kFixedOne, 0, kAll);
         }, QStringLiteral("Resolution not set for List Type Parameter No: 1")},
        {"disablable without disabled value", [] {
             defineDisablableParameter(kFirstBuild, QLatin1Char('B'), QStringLiteral("Kick"), QString(), fx(5), 0,
                                       fx(10), kFixedOne, -kFixedOne, QStringLiteral("Off"), kAll, 0, kAll);
         }, QStringLiteral("Disabled Value not set for List Parameter No: 1")},
        {"disablable without disabled text", [] {
             defineDisablableParameter(kFirstBuild, QLatin1Char('B'), QStringLiteral("Kick"), QString(), 0, fx(1),
                                       fx(10), kFixedOne, 0, QString(), kAll, 0, kAll);
         }, QStringLiteral("Disabled Text not set for List Parameter No: 1")},
        {"slot in the message", [] {
             // Two valid definitions come first, so the failing one sits in slot 3 and the message
             // names 3.
             defineValueParameter(kFirstBuild, QLatin1Char('A'), QStringLiteral("Good"), QString(), 0, 0, fx(1),
                                  kFixedOne, kAll, 0, kAll);
             defineValueParameter(kFirstBuild, QLatin1Char('A'), QStringLiteral("Good"), QString(), 0, 0, fx(1),
                                  kFixedOne, kAll, 0, kAll);
             defineValueParameter(kFirstBuild, QLatin1Char('A'), QStringLiteral("Bad"), QString(), 0, fx(2), fx(1),
                                  kFixedOne, kAll, 0, kAll);
         }, QStringLiteral("Paramater List Error Min>Max List No. : 3")},
        {"111 parameters", [] {
             for (int i = 0; i < 111; ++i)
                 defineValueParameter(kFirstBuild, QLatin1Char('A'), QStringLiteral("P"), QString(), 0, 0, fx(1),
                                      kFixedOne, kAll, 0, kAll);
         }, QStringLiteral("Maximum number of parameters exceeded!")},
        {"signal address below 2000", [] { defineSignal(0, fx(1), kFixedOne, {0, 0, 0, 0}, 1999); },
         QStringLiteral("Memory address for \"Broken signal\" is below base address.")},
        {"signal minimum above maximum", [] { defineSignal(fx(2), fx(1), kFixedOne, {fx(2), fx(2), fx(2), fx(2)}); },
         QStringLiteral("OSCILLOSCOPE LIST ERROR MIN>MAX LIST NO. :1")},
        {"signal divisor 0", [] { defineSignal(0, fx(1), 0, {0, 0, 0, 0}); },
         QStringLiteral("OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :1")},
        {"signal default 1", [] { defineSignal(0, fx(1), kFixedOne, {fx(2), 0, 0, 0}); },
         QStringLiteral("OSCILLOSCOPE DEFAULT VALUE VF not in Range LIST NO :1")},
        {"signal default 2", [] { defineSignal(0, fx(1), kFixedOne, {0, fx(2), 0, 0}); },
         QStringLiteral("OSCILLOSCOPE DEFAULT VALUE PG not in Range LIST NO :1")},
        {"signal default 3", [] { defineSignal(0, fx(1), kFixedOne, {0, 0, -1, 0}); },
         QStringLiteral("OSCILLOSCOPE DEFAULT VALUE FL not in Range LIST NO :1")},
        {"signal default 4", [] { defineSignal(0, fx(1), kFixedOne, {0, 0, 0, fx(2)}); },
         QStringLiteral("OSCILLOSCOPE DEFAULT VALUE FLPG not in Range LIST NO :1")},
        {"27 signals", [] {
             for (int i = 0; i < 27; ++i)
                 defineUnusedSignal(kFirstBuild);
         }, QStringLiteral("Maximum number of oscilloscope U1/U2 parameters exceeded!")},
    };

    for (const BrokenDefinition &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state and empty definition lists, so slot numbers in
        // messages count from 1.
        initProgramState();
        beginParameterDefinitions();
        beginSignalDefinitions();
        // fatalMessageOf also checks that the message was the one box shown, as an error box.
        EXPECT_EQ(fatalMessageOf(c.define), c.message);
    }
}

// With two decimals, 12300 prints as 1.23 and 4500000 as 450.00, whatever the case of p. %p3% has
// no value and is left as written. The version 40100 prints as 4.01 in the same scale.
TEST_F(TableBuilderTest, PlaceholdersAreReplacedWhateverTheirCase) {
    const FixedPoint values[] = {12300, 4500000};
    EXPECT_EQ(formatPlaceholders(QStringLiteral("v%p1% / %P2% / %p3%"), values, 1, 2),
              QStringLiteral("v1.23 / 450.00 / %p3%"));
    EXPECT_EQ(formatVersionNumber(2, 40100), QStringLiteral("4.01"));
}

}  // namespace
