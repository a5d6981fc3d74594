// Scaling of signals by kind, temperature ranges chosen by the temperature units, advanced
// values that name other entries, and duration texts.

#include "foundation/fixedpoint.h"
#include "foundation/timevalues.h"
#include "values_support.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/tablebuilder.h"

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// Quantities are stored from Max_AIn1 upward and channels are counted from 1, so both are shifted
// to zero-based indexes.
void setScaling(int quantity, int channel, FixedPoint value) {
    programState().scalingCache.values[size_t(quantity - Max_AIn1)][size_t(channel - 1)] = value;
}

// Parameters first, then beginSyntheticSignals: the two definitions share the builder's slot counter.
class SignalScalingTest : public IsolatedTest {
protected:
    void SetUp() override { beginSyntheticParameters(); }
};

// Each scaling value is quantity * 10 + channel, so reading the wrong quantity or channel gives a
// different number. The selector is bounded to channels 1 through 6, and the bounded channel is
// written back into the cache for the scaled kinds. Kilowatt power divides the scaling by 1000.
// Generic signals and unformatted power use the range maximum of 1000, and the minimum always
// stays at -5.
TEST_F(SignalScalingTest, TheMaximumComesFromTheScalingValueOfTheSelectedChannel) {
    struct Kind {
        quint8 editType;
        PowerFormat power;
        int quantity;  // 0: the range maximum (1000)
        FixedPoint divisor;
    } kinds[] = {
        {kSignalAnalogIn1, pofNone, Max_AIn1, 1}, {kSignalAnalogIn2, pofNone, Max_AIn2, 1},
        {kSignalCurrent, pofNone, Max_Curr, 1},   {kSignalFrequency, pofNone, Max_Freq, 1},
        {kSignalTemperature, pofNone, Max_Temp, 1}, {kSignalVoltage, pofNone, Max_Volt, 1},
        {kSignalMultiRegisterPower, pofWatts, Max_Powr, 1}, {kSignalMultiRegisterPower, pofKilowatts, Max_Powr, 1000},
        {kSignalMultiRegisterPower, pofNone, 0, 1}, {kSignalGeneric, pofNone, 0, 1},
    };
    for (int quantity = Max_AIn1; quantity <= Scaling_Hz; ++quantity)
        for (int channel = 1; channel <= kScalingChannels; ++channel)
            setScaling(quantity, channel, fx(quantity * 10 + channel));
    beginSyntheticSignals();

    for (const Kind &k : kinds) {
        const int slot = defineSignal({.title = QStringLiteral("S"), .editType = k.editType, .minimum = -5,
                                       .maximum = 1000});
        signalRecord(slot)->powerFormat = k.power;
        for (const int selector : {0, 1, 3, 6, 7, 200}) {
            programState().scalingCache.selector = quint8(selector);
            const int channel = qBound(1, selector, 6);
            const FixedPoint expected = k.quantity ? fx(k.quantity * 10 + channel) / k.divisor : fx(1000);
            EXPECT_EQ(signalMaximum(slot), expected) << int(k.editType) << " selector " << selector;
            if (k.quantity) {
                EXPECT_EQ(programState().scalingCache.selector, channel);
            }
            EXPECT_EQ(signalMinimum(slot), fx(-5));
        }
    }
    // deiCtValue is not a scaling quantity, so it yields 0.
    EXPECT_EQ(scalingValue(deiCtValue), 0);
    EXPECT_EQ(dependencyValue(Max_Curr, false, false, 0), 0);  // scaling values do not resolve as entries
}

// With a frequency scaling of 100, word 6000 becomes 60 and is shown with two decimals. When the
// scaling is 0, the range divisor of 1 is used instead, so word 60 stays 60 with no decimals.
TEST_F(SignalScalingTest, FrequenciesAreDividedByTheFrequencyScaling) {
    beginSyntheticSignals();
    const int slot = defineSignal({.title = QStringLiteral("Output frequency"), .editType = kSignalFrequency,
                                   .maximum = 65535, .divisor = 1});
    programState().scalingCache.selector = 2;
    setScaling(Scaling_Hz, 2, fx(100));
    registerToSignal(slot, 6000);
    EXPECT_EQ(signalValue(slot, false), fx(60));
    EXPECT_EQ(signalDecimals(slot), 2);
    EXPECT_EQ(signalValueText(slot, false), QStringLiteral("60.00"));

    setScaling(Scaling_Hz, 2, 0);  // not read yet: the range divisor
    registerToSignal(slot, 60);
    EXPECT_EQ(signalValue(slot, false), fx(60));
    EXPECT_EQ(signalDecimals(slot), 0);
}

// An advanced value resolves an entry by its dependency index and takes its divisor, maximum,
// minimum or value. Limit's value is the 42.5 held in its transfer column. Max_Volt resolves
// through the scaling for selector 1 to 480. deiRelay2, deiPhaseRotationTrip and deiNone resolve
// to no entry, so the number stored in the advanced value itself is returned. getValueInteger
// keeps the whole part, so 7.25 gives 7.
TEST_F(SignalScalingTest, AdvancedValuesNameOtherEntries) {
    const int limit = defineParameter({.title = QStringLiteral("Limit"), .minimum = 0, .maximum = 500,
                                       .divisor = 10, .defaultValue = 0});
    registerParameterDependency({deiMotorFla});
    beginSyntheticSignals();
    const int source = defineSignal({.title = QStringLiteral("Source"), .minimum = -20, .maximum = 300,
                                     .divisor = 100, .dependencySet = 1u << deiRelay1});
    const int advanced = defineSignal({.title = QStringLiteral("Advanced"), .editType = kSignalAdvanced});
    storeColumnValue(limit, kTransferColumn, false, fx(42.5));
    storeSignalValue(source, fx(7.25));
    setScaling(Max_Volt, 1, fx(480));
    programState().scalingCache.selector = 1;

    struct Case {
        AdvancedSignalValue value;
        FixedPoint expected;
    } cases[] = {
        {{{deiRelay1, aitDivisor}, fx(1)}, fx(100)},    {{{deiRelay1, aitMaximum}, fx(1)}, fx(300)},
        {{{deiRelay1, aitMinimum}, fx(1)}, fx(-20)},    {{{deiRelay1, aitValue}, fx(1)}, fx(7.25)},
        {{{deiMotorFla, aitDivisor}, fx(1)}, fx(10)},   {{{deiMotorFla, aitMaximum}, fx(1)}, fx(500)},
        {{{deiMotorFla, aitMinimum}, fx(1)}, fx(0)},    {{{deiMotorFla, aitValue}, fx(1)}, fx(42.5)},
        {{{Max_Volt, aitValue}, fx(1)}, fx(480)},       {{{deiRelay2, aitValue}, fx(3.5)}, fx(3.5)},
        {{{deiPhaseRotationTrip, aitValue}, fx(9)}, fx(9)},  // never resolves
        {{{deiNone, aitValue}, fx(-2.75)}, fx(-2.75)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getValue(c.value, false), c.expected) << int(c.value.index.index) << "/" << int(c.value.index.indexType);
        EXPECT_EQ(getValueInteger(c.value, false), c.expected / kFixedOne);
    }

    // Precision and range of an advanced signal come from its own values.
    ParameterRecord &rec = *signalRecord(advanced);
    rec.advancedOscPrecision = {{deiNone, aitValue}, fx(3)};
    rec.advancedOscRange.maximum = {{deiRelay1, aitMaximum}, 0};
    rec.advancedOscRange.minimum = {{deiMotorFla, aitMinimum}, 0};
    EXPECT_EQ(signalDecimals(advanced), 3);
    EXPECT_EQ(signalMaximum(advanced), fx(300));
    EXPECT_EQ(signalMinimum(advanced), 0);
    storeSignalValue(advanced, fx(1.5));
    EXPECT_EQ(signalValueText(advanced, false), QStringLiteral("1.500"));
}

// Hours-and-minutes and minutes-and-seconds split the number by its decimal digits: 1230 shows
// 12:30 and 905 shows 9:05. The automatic format counts real units: 3605 seconds is 1:00:05 and 61
// minutes is 1:01:00. Without a format the signal is not a time signal and prints the plain
// number.
TEST_F(SignalScalingTest, DurationsOfTimeSignals) {
    beginSyntheticSignals();
    const int slot = defineSignal({.title = QStringLiteral("Run time"), .editType = kSignalDuration,
                                   .maximum = 65535});
    struct Case {
        TimeFormat format;
        TimeUnits units;
        FixedPoint value;
        const char *text;
    } cases[] = {
        {tifHoursAndMinutes, ztuSec, fx(1230), "12:30"}, {tifHoursAndMinutes, ztuSec, fx(5), "00:05"},
        {tifMinutesAndSeconds, ztuSec, fx(905), "9:05"}, {tifMinutesAndSeconds, ztuSec, fx(1), "0:01"},
        {tifAutomatic_AlwaysShowHours, ztuSec, fx(3605), "1:00:05"},
        {tifAutomatic_AlwaysShowHours, ztuMin, fx(61), "1:01:00"},
        {tifNone, ztuSec, fx(123), "123"},
    };
    for (const Case &c : cases) {
        ParameterRecord &rec = *signalRecord(slot);
        rec.timeFormat = c.format;
        rec.automaticTimeUnits = c.units;
        storeSignalValue(slot, c.value);
        EXPECT_EQ(isTimeSignal(slot), c.format != tifNone);
        EXPECT_EQ(signalValueText(slot, false), QString::fromLatin1(c.text)) << int(c.format);
    }
}

// Builds a two-item units list registered as deiTemperatureUnits. It also builds a disablable
// temperature parameter and a temperature signal, each with a Celsius range followed by a
// Fahrenheit range.
class TemperatureTest : public IsolatedTest {
protected:
    // A temperature-units list parameter (0 "0:Disabled" = Celsius, 1 "1:Enabled" = Fahrenheit
    // for this test) and a temperature parameter and signal with one range per unit.
    void SetUp() override {
        beginSyntheticParameters();
        m_units = defineParameter({.title = QStringLiteral("Units"), .editType = kEditList, .minimum = 0,
                                 .maximum = 1, .list = pliEnaDisSelect});
        registerParameterDependency({deiTemperatureUnits});
        m_limit = defineParameter({.title = QStringLiteral("Limit"), .editType = kEditTemperature, .minimum = 0,
                                 .maximum = 150, .defaultValue = 80, .disabledValue = 0,
                                 .units = QStringLiteral("C")});
        parameterRecord(m_limit)->rangeStep.ranges.push_back({fx(32), fx(302), QStringLiteral("F")});
        beginSyntheticSignals();
        m_heatsink = defineSignal({.title = QStringLiteral("Heatsink"), .editType = kSignalTemperature,
                                 .maximum = 200, .units = QStringLiteral("C")});
        signalRecord(m_heatsink)->rangeStep.ranges.push_back({0, fx(400), QStringLiteral("F")});
    }
    // Slots handed out in SetUp; they are zero until it runs.
    int m_units = 0;
    int m_limit = 0;
    int m_heatsink = 0;
};

// Units value 0 picks the first range and 1 picks the second. Value 7 has no list item, so the
// parameter falls back to the first range with empty units, while the signal still shows C.
TEST_F(TemperatureTest, RangesAndUnitsFollowTheTemperatureUnits) {
    struct Case {
        FixedPoint unitsValue;
        FixedPoint minimum, maximum;
        const char *parameterUnits;
        const char *signalUnits;
    } cases[] = {
        {fx(0), fx(0), fx(150), "C", "C"},
        {fx(1), fx(32), fx(302), "F", "F"},
        {fx(7), fx(0), fx(150), "", "C"},  // no list item: the first range, no units
    };
    for (const Case &c : cases) {
        // The units value is written to both the setting and the transfer column, so the case does
        // not depend on which column a lookup reads.
        storeColumnValue(m_units, 0, false, c.unitsValue);
        storeColumnValue(m_units, kTransferColumn, false, c.unitsValue);
        EXPECT_EQ(parameterMinimum(m_limit, 0), c.minimum) << c.unitsValue;
        EXPECT_EQ(parameterMaximum(m_limit, 0), c.maximum) << c.unitsValue;
        EXPECT_EQ(parameterUnits(m_limit, 0), QString::fromLatin1(c.parameterUnits)) << c.unitsValue;
        EXPECT_EQ(signalUnits(m_heatsink, false), QString::fromLatin1(c.signalUnits)) << c.unitsValue;
        // Clamping follows the active range, so 500 becomes 150 in Celsius and 302 in Fahrenheit.
        EXPECT_EQ(clampToRange(m_limit, 0, fx(500)), c.maximum);
    }
    // The hint of a disablable temperature.
    storeColumnValue(m_units, 0, false, fx(1));
    // Because the limit has a disabled value, the hint for the Fahrenheit range adds the off
    // choice after the bounds and units.
    EXPECT_EQ(*parameterRangeHintText(m_limit, 0), QStringLiteral("32 to 302 F or Off"));
}

}  // namespace
}  // namespace kln2::test
