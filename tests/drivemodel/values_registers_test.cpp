// Register words of parameters and signals: value x divisor as a 16-bit word and back.

#include "foundation/fixedpoint.h"
#include "values_support.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/parametervalues.h"
#include "drivemodel/tablebuilder.h"

#include <gtest/gtest.h>

namespace kln2::test {
namespace {

// The values worth sending of one parameter: its bounds, its default, one in the middle on
// the parameter's resolution, its disabled value and every list code.
std::vector<FixedPoint> interestingValues(int slot) {
    // The bounds and the default column are read for whatever drive selectDrive last chose, so the
    // list changes as the test walks the firmware and model loops.
    const ParameterRecord &rec = *parameterRecord(slot);
    const FixedPoint low = parameterMinimum(slot, 0);
    const FixedPoint high = parameterMaximum(slot, 0);
    // The size of one register unit as a fixed-point value: a divisor of fx(10) gives kFixedOne *
    // kFixedOne / (10 * kFixedOne), which is fx(0.1).
    const FixedPoint resolution = kFixedOne * kFixedOne / parameterDivisor(slot);
    // The fourth value is the midpoint snapped down to a whole number of resolution steps above
    // the minimum, so it is one the register can carry exactly. For a range 0.1 to 2.0 with
    // resolution 0.1: half of 1.9 is 0.95, which holds 9 whole steps, so the value is 0.1 + 0.9 =
    // 1.0.
    std::vector<FixedPoint> values{low, high, rec.valueIndex[kDefaultColumn],
                                   low + ((high - low) / 2 / resolution) * resolution};
    // Only disablable edit types have a disabled value worth sending. For any other type the field
    // would not stand for a real setting.
    if (isDisablableType(rec.editType))
        values.push_back(rec.disabledValue);
    // List codes are counted from 1 up to total. Each stored code is a whole number, so it is
    // lifted into fixed point by kFixedOne.
    for (int i = 1; i <= rec.valueStr.total; ++i)
        values.push_back(FixedPoint(rec.valueStr.trvalue[size_t(i)]) * kFixedOne);
    return values;
}

// Runs against the built-in model tables rather than synthetic definitions.
class RegisterTest : public ModelTest {};

// Walks every firmware, every model numbered from 1, and every parameter slot numbered from 1.
// Each candidate value is sent out as a word and read back.
TEST_F(RegisterTest, EveryParameterOfEveryDriveRoundTripsThroughItsWord) {
    const ProgramState &s = programState();
    for (int flash = 0; flash < s.flashCount; ++flash) {
        for (int model = 1; model <= s.inverterCount; ++model) {
            selectDrive(flash, model);
            for (int slot = 1; slot <= s.prmCount; ++slot) {
                const ParameterRecord &rec = *parameterRecord(slot);
                for (const FixedPoint value : interestingValues(slot)) {
                    SCOPED_TRACE(QStringLiteral("firmware %1 model %2 %3 value %4")
                                     .arg(flash).arg(model).arg(rec.parameterId).arg(double(value) / kFixedOne)
                                     .toStdString());
                    // Stores without marking, so the project-modified flags stay untouched while
                    // the test writes thousands of values.
                    storeColumnValue(slot, 0, false, value);
                    // A disabled value travels as its own number, unscaled. Every other value is
                    // multiplied by the divisor: 2.5 with a divisor of fx(10) gives 25.
                    const bool off = isDisablableType(rec.editType) && value == rec.disabledValue;
                    const double scaled = off ? double(value) / kFixedOne
                                              : double(value) / kFixedOne * double(rec.rangeStep.divisor) / kFixedOne;
                    const quint16 word = parameterToRegister(slot, 0);
                    // The rounded result is narrowed to quint16, so a negative scaled value such
                    // as -3 is expected as 65533.
                    ASSERT_EQ(word, quint16(qRound64(scaled)));
                    // Poisons the transfer column first, so that a registerToParameter call which
                    // wrote nothing would fail the next assertion rather than pass on a leftover
                    // value.
                    storeColumnValue(slot, kTransferColumn, false, -12345);
                    registerToParameter(slot, kTransferColumn, word);
                    ASSERT_EQ(columnValue(slot, kTransferColumn, false), value);
                }
            }
        }
    }
}

// Each entry is looked up by its title in the built-in model.
TEST_F(RegisterTest, BuiltInParametersAndSignals) {
    const int kickTime = parameterSlot(QStringLiteral("Kick Time"));
    const int pfTrip = parameterSlot(QStringLiteral("Power Factor Trip Point"));
    const int runHours = parameterSlot(QStringLiteral("Run Time Hours"));
    const int kickVoltage = parameterSlot(QStringLiteral("Kick Voltage"));

    struct Case {
        int slot;
        quint16 word;
        FixedPoint value;
    } cases[] = {
        {kickTime, 8, fx(0.8)},     {kickTime, 20, fx(2.0)},     {pfTrip, 50, fx(0.5)},    {pfTrip, 1, fx(0.01)},
        {runHours, 9999, fx(999.9)}, {kickVoltage, 0, fx(0)},     {kickVoltage, 55, fx(55)},
    };
    // Each case is checked both ways: the word must decode to the value, and the stored value must
    // encode back to the same word. Kick Time word 8 becomes 0.8 and Power Factor Trip Point word
    // 1 becomes 0.01.
    for (const Case &c : cases) {
        registerToParameter(c.slot, 0, c.word);
        EXPECT_EQ(columnValue(c.slot, 0, false), c.value) << c.word;
        EXPECT_EQ(parameterToRegister(c.slot, 0), c.word);
    }
    // Word 0 is Kick Voltage's disabled value, so besides decoding to 0 it must display as the off
    // text.
    registerToParameter(kickVoltage, 0, 0);
    EXPECT_EQ(parameterValueText(kickVoltage, 0, false), QStringLiteral("Off"));

    // The three relays share register 2015, one bit each.
    const int relays[] = {signalSlot(QStringLiteral("Relay #1")), signalSlot(QStringLiteral("Relay #2")),
                          signalSlot(QStringLiteral("Relay #3"))};
    // Word 5 is binary 101. Relay 1 reads bit 0 and Relay 3 reads bit 2, which are set, while
    // Relay 2 reads bit 1, which is clear.
    for (const int relay : relays)
        registerToSignal(relay, 5);
    EXPECT_EQ(signalValue(relays[0], false), fx(1));
    EXPECT_EQ(signalValue(relays[1], false), fx(0));
    EXPECT_EQ(signalValue(relays[2], false), fx(1));
    EXPECT_EQ(signalValueText(relays[0], false), QStringLiteral("Closed"));
    EXPECT_EQ(signalValueText(relays[1], false), QStringLiteral("Open"));

    const int powerFactor = signalSlot(QStringLiteral("Power Factor"));
    // Word 85 must come back as 0.85, two decimal places below the word.
    registerToSignal(powerFactor, 85);
    EXPECT_EQ(signalValue(powerFactor, false), fx(0.85));
}

// Each test starts from an empty synthetic parameter table, so defineParameter hands out fresh
// consecutive slots.
class SyntheticRegisterTest : public IsolatedTest {
protected:
    void SetUp() override { beginSyntheticParameters(); }
};

// The default equals the disabled value, so the parameter starts out disabled. That is the state
// the first incoming word has to ignore.
TEST_F(SyntheticRegisterTest, AnIncomingWordIsJudgedByItselfNotByWhatTheColumnHeld) {
    // Disabled value 5 travels unscaled as word 5; every other word is divided by 10.
    const int slot = defineParameter({.title = QStringLiteral("Delay"), .editType = kEditDisablable, .minimum = 1,
                                      .maximum = 100, .divisor = 10, .defaultValue = 5, .disabledValue = 5});
    ASSERT_TRUE(isParameterDisabled(slot, 0));

    // Even though the column held the disabled value, word 25 differs from it and is scaled: 25 /
    // 10 = 2.5.
    registerToParameter(slot, 0, 25);
    EXPECT_EQ(columnValue(slot, 0, false), fx(2.5));
    EXPECT_EQ(parameterValueText(slot, 0, false), QStringLiteral("2.5"));

    // Word 5 equals the disabled value, so it is kept as 5 and not read as 0.5. Sending the value
    // back also gives 5, not 50.
    registerToParameter(slot, 0, 5);
    EXPECT_EQ(columnValue(slot, 0, false), fx(5));
    EXPECT_EQ(parameterValueText(slot, 0, false), QStringLiteral("Off"));
    EXPECT_EQ(parameterToRegister(slot, 0), 5);
}

// The sign of a word depends on the parameter's range. Offset's -3 goes out as 65536 - 3 = 65533.
// Trim's -0.3 is first scaled by 10 to -3, so it is the same word. Count has a minimum of 0, so
// word 65533 reads back as 65533 rather than -3.
TEST_F(SyntheticRegisterTest, NegativeValuesTravelInTwosComplement) {
    const int whole = defineParameter({.title = QStringLiteral("Offset"), .minimum = -100, .maximum = 100});
    const int tenths = defineParameter({.title = QStringLiteral("Trim"), .minimum = -10, .maximum = 10, .divisor = 10});
    const int unsignedOne = defineParameter({.title = QStringLiteral("Count"), .minimum = 0, .maximum = 65535});

    struct Case {
        int slot;
        FixedPoint value;
        quint16 word;
    } cases[] = {{whole, fx(-3), 65533}, {whole, fx(-100), 65436}, {whole, fx(100), 100},
                 {tenths, fx(-0.3), 65533}, {tenths, fx(-10), 65436}, {unsignedOne, fx(65533), 65533}};
    // The value is read back into the transfer column, which keeps the decode separate from the
    // column the word was built from.
    for (const Case &c : cases) {
        storeColumnValue(c.slot, 0, false, c.value);
        EXPECT_EQ(parameterToRegister(c.slot, 0), c.word);
        registerToParameter(c.slot, kTransferColumn, c.word);
        EXPECT_EQ(columnValue(c.slot, kTransferColumn, false), c.value) << c.word;
    }
}

// The continuation is defined right after the first part, so it takes slot first + 1. Writing
// 0x12345 through setParameterValue puts the low 16 bits, 0x2345, in the first slot and the high
// bits, 0x1, in the next. getParameterValue packs them back into one value. The chain's range
// value reaches 0xFFFFFFFF, the largest number two 16-bit words can hold, and each slot sends only
// its own word.
TEST_F(SyntheticRegisterTest, MultiRegisterChainsSplitAndPackTheirWords) {
    const int first = defineParameter({.title = QStringLiteral("Energy"), .editType = kEditMultiRegister,
                                       .minimum = 0, .maximum = 65535});
    defineParameter({.title = QStringLiteral("Energy"), .editType = kEditMultiRegister, .minimum = 0,
                     .maximum = 65535, .isContinuation = true});
    setParameterValue(first, 0, false, fx(0x12345));
    EXPECT_EQ(columnValue(first, 0, false), fx(0x2345));
    EXPECT_EQ(columnValue(first + 1, 0, false), fx(0x1));
    EXPECT_EQ(getParameterValue(first, 0, false), fx(0x12345));
    EXPECT_EQ(parameterRangeValue(first, 2, 0), fx(0xFFFFFFFFLL));
    EXPECT_EQ(parameterToRegister(first, 0), 0x2345);
    EXPECT_EQ(parameterToRegister(first + 1, 0), 0x1);
}

// Parameters are started before signals, the order the shared slot counter needs.
class SignalRegisterTest : public IsolatedTest {
protected:
    void SetUp() override {
        beginSyntheticParameters();
        beginSyntheticSignals();
    }
};

// With mask 0x0FF0 and shift 4 the field is 8 bits wide and its sign bit is bit 11 of the word. So
// 0x0FF0 gives 0xFF, which is -1, and 0x0800 gives 0x80, which is -128. Bits outside the mask, as
// in 0xF7F0, are ignored. Bits has the same field with a minimum of 0 and reads 0xFF as 255.
// Tenths sign-extends the low byte before dividing by 10, so 0x0080 becomes -128 and then -12.8.
TEST_F(SignalRegisterTest, AMaskedFieldIsSignExtendedFromItsOwnTopBit) {
    const int field = defineSignal({.title = QStringLiteral("Field"), .minimum = -128, .maximum = 127,
                                    .mask = 0x0FF0, .shift = 4});
    const int word = defineSignal({.title = QStringLiteral("Word"), .minimum = -32768, .maximum = 32767});
    const int positive = defineSignal({.title = QStringLiteral("Bits"), .minimum = 0, .maximum = 255,
                                       .mask = 0x0FF0, .shift = 4});
    const int tenths = defineSignal({.title = QStringLiteral("Tenths"), .minimum = -12.8, .maximum = 12.7,
                                     .divisor = 10, .mask = 0x00FF});

    struct Case {
        int slot;
        quint16 word;
        FixedPoint value;
    } cases[] = {
        {field, 0x0FF0, fx(-1)},  {field, 0x0800, fx(-128)}, {field, 0x07F0, fx(127)},
        {field, 0x8000, fx(0)},   // bit 15 lies outside the field
        {field, 0xF7F0, fx(127)}, {word, 0xFFFF, fx(-1)},    {word, 0x8000, fx(-32768)},
        {positive, 0x0FF0, fx(255)}, {tenths, 0xFFFF, fx(-0.1)}, {tenths, 0x0080, fx(-12.8)},
    };
    for (const Case &c : cases) {
        registerToSignal(c.slot, c.word);
        EXPECT_EQ(signalValue(c.slot, false), c.value) << "slot " << c.slot << " word " << c.word;
    }
}

// Each advanced signal applies two operations in the order its record names. Nibble masks with
// 0xF0 and then shifts right by 4. Scaled divides by 10 and then multiplies by 3, so word 1
// becomes 0.1 and then 0.3, keeping the fraction. High byte shifts by 8 and then masks with 0xFF,
// so 0xAB12 becomes 0xAB.
TEST_F(SignalRegisterTest, AdvancedSignalsApplyTheirOperations) {
    const int bits = defineSignal({.title = QStringLiteral("Nibble"), .editType = kSignalAdvanced});
    const int scaled = defineSignal({.title = QStringLiteral("Scaled"), .editType = kSignalAdvanced});
    const int shifted = defineSignal({.title = QStringLiteral("High byte"), .editType = kSignalAdvanced});

    // The records are edited in place after defineSignal, so the operations take effect on the
    // next decode.
    ParameterRecord &nibble = *signalRecord(bits);
    nibble.advancedOscOperations.order = aooMaskThenShift;
    nibble.advancedOscOperations.value1.value = fx(0x00F0);
    nibble.advancedOscOperations.value2.value = fx(4);
    // The negative minimum makes the 4-bit result signed. So 0x00F0 decodes to -1, while 0x0070
    // stays 7.
    nibble.advancedOscRange.minimum.value = fx(-8);

    ParameterRecord &ratio = *signalRecord(scaled);
    ratio.advancedOscOperations.order = aooDivideThenMultiply;
    ratio.advancedOscOperations.value1.value = fx(10);
    ratio.advancedOscOperations.value2.value = fx(3);

    ParameterRecord &high = *signalRecord(shifted);
    high.advancedOscOperations.order = aooShiftThenMask;
    high.advancedOscOperations.value1.value = fx(8);
    high.advancedOscOperations.value2.value = fx(0xFF);

    struct Case {
        int slot;
        quint16 word;
        FixedPoint value;
    } cases[] = {{bits, 0x00F0, fx(-1)}, {bits, 0x0070, fx(7)}, {bits, 0xFF0F, fx(0)},
                 {scaled, 50, fx(15)},   {scaled, 1, fx(0.3)},  {shifted, 0xAB12, fx(0xAB)}};
    for (const Case &c : cases) {
        registerToSignal(c.slot, c.word);
        EXPECT_EQ(signalValue(c.slot, false), c.value) << "slot " << c.slot << " word " << c.word;
    }
}

}  // namespace
}  // namespace kln2::test
