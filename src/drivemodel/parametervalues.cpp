#include "drivemodel/parametervalues.h"

#include "drivemodel/modelclock.h"
#include "drivemodel/parameteredittext.h"
#include "drivemodel/parameterpredicates.h"
#include "drivemodel/programstate.h"
#include "drivemodel/randomsource.h"
#include "foundation/fixedpoint.h"
#include "foundation/numbertext.h"
#include "foundation/timevalues.h"
#include "platform/promptservice.h"

#include <limits>

namespace kln2 {

namespace {

// Dependencies (units borrowed from another entry, advanced values naming another entry) are
// followed this many levels at most, so that a definition naming itself, directly or through
// others, ends instead of recursing without bound.
constexpr int kMaxDependencyDepth = 4;

using Wide = __int128;

FixedPoint saturate(Wide value) {
    if (value > Wide(std::numeric_limits<FixedPoint>::max()))
        return std::numeric_limits<FixedPoint>::max();
    if (value < Wide(std::numeric_limits<FixedPoint>::min()))
        return std::numeric_limits<FixedPoint>::min();
    return FixedPoint(value);
}

// numerator / denominator to the nearest whole number, an exact half to the even neighbour.
Wide divideHalfEven(Wide numerator, Wide denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Wide quotient = numerator / denominator;
    Wide remainder = numerator % denominator;
    if (remainder < 0) {  // floor division, so that the remainder lies in 0..denominator-1
        quotient -= 1;
        remainder += denominator;
    }
    const Wide twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient % 2) != 0))
        quotient += 1;
    return quotient;
}

FixedPoint multiplyFixed(FixedPoint a, FixedPoint b) { return saturate(divideHalfEven(Wide(a) * b, kFixedOne)); }

FixedPoint divideFixed(FixedPoint a, FixedPoint b) {
    if (b == 0)
        return a;
    return saturate(divideHalfEven(Wide(a) * kFixedOne, b));
}

qint64 wholePart(FixedPoint value) { return value / kFixedOne; }

bool validColumn(int column) { return column >= 0 && column < kValueColumns; }

template <typename F>
void forEachParameterInChain(int slot, F f) {
    if (!parameterRecord(slot))
        return;
    do {
        f(slot, *parameterRecord(slot));
    } while (!stepParameterChain(slot, true));
}

template <typename F>
void forEachSignalInChain(int slot, F f) {
    if (!signalRecord(slot))
        return;
    do {
        f(slot, *signalRecord(slot));
    } while (!stepSignalChain(slot, true));
}

// Position of the temperature-units parameter's value among its list items, in Column.
int temperatureUnitIndex(int column) { return listIndexInColumn(dependencySlotOf(deiTemperatureUnits), column); }

const ValueRange *temperatureRange(const ParameterRecord &rec, int column) {
    const int i = temperatureUnitIndex(column);
    if (i < 0 || size_t(i) >= rec.rangeStep.ranges.size())
        return nullptr;
    return &rec.rangeStep.ranges[size_t(i)];
}

// ---- Signals, with the depth of the dependency being followed

FixedPoint signalMaximum(int slot, bool demoMode, int depth);
FixedPoint signalMinimum(int slot, bool demoMode, int depth);
FixedPoint signalValue(int slot, bool demoMode, int depth);

FixedPoint getValue(const AdvancedSignalValue &value, bool demoMode, int depth) {
    const int index = value.index.index;
    if (isScalingDependency(index))
        return scalingValue(index);
    if (depth >= kMaxDependencyDepth)
        return value.value;
    if (hasSignalDependency(index)) {
        const int slot = dependencySlotOf(index);
        switch (value.index.indexType) {
        case aitDivisor: return signalDivisor(slot);
        case aitMaximum: return signalMaximum(slot, demoMode, depth + 1);
        case aitMinimum: return signalMinimum(slot, demoMode, depth + 1);
        case aitValue: return signalValue(slot, demoMode, depth + 1);
        }
    }
    if (hasParameterDependency(index)) {
        const int slot = dependencySlotOf(index);
        switch (value.index.indexType) {
        case aitDivisor: return parameterDivisor(slot);
        case aitMaximum: return parameterMaximum(slot, kTransferColumn);
        case aitMinimum: return parameterMinimum(slot, kTransferColumn);
        case aitValue: return getParameterValue(slot, kTransferColumn, false);
        }
    }
    return value.value;
}

FixedPoint signalMaximum(int slot, bool demoMode, int depth) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return 0;
    switch (rec->editType) {
    case kSignalAnalogIn1: return scalingValue(Max_AIn1);
    case kSignalAnalogIn2: return scalingValue(Max_AIn2);
    case kSignalCurrent: return scalingValue(Max_Curr);
    case kSignalFrequency: return scalingValue(Max_Freq);
    case kSignalTemperature: return scalingValue(Max_Temp);
    case kSignalVoltage: return scalingValue(Max_Volt);
    case kSignalAdvanced: return getValue(rec->advancedOscRange.maximum, demoMode, depth);
    case kSignalMultiRegisterPower:
        if (rec->powerFormat == pofKilowatts)
            return scalingValue(Max_Powr) / 1000;
        if (rec->powerFormat != pofNone)
            return scalingValue(Max_Powr);
        break;
    default: break;
    }
    return signalRangeValue(slot, 2, 0);
}

FixedPoint signalMinimum(int slot, bool demoMode, int depth) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return 0;
    if (rec->editType == kSignalAdvanced)
        return getValue(rec->advancedOscRange.minimum, demoMode, depth);
    return signalRangeValue(slot, 1, 0);
}

FixedPoint packedSignalColumn(int slot, bool demoBase) {
    std::vector<FixedPoint> values;
    forEachSignalInChain(slot, [&](int, const ParameterRecord &rec) {
        values.push_back(demoBase ? rec.demoModeBase : rec.valueIndex[kTransferColumn]);
    });
    return packRegisterWords(values);
}

void generateDemoValue(int slot, int depth) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return;
    // A chain packs the whole parts of its bases; a single record keeps its fraction (the
    // power factor's base is 0.8).
    FixedPoint base = isMultiRegisterSignal(slot) ? packedSignalColumn(slot, true) : rec->demoModeBase;
    const FixedPoint maximum = signalMaximum(slot, true, depth);
    if (base > maximum)
        base = qMax(signalMinimum(slot, true, depth), maximum / 2);
    FixedPoint deviation = 0;
    RandomSource &random = randomSource();
    if (rec->demoModeRange != 0 && random.random(11) >= 9) {
        const FixedPoint bound = saturate(Wide(base) * qMin<int>(rec->demoModeRange, 100) / 100);
        const FixedPoint fraction = random.random(int(kFixedOne));  // 0 <= r < 1, four decimals
        deviation = qMin(bound, fraction);
        if (random.random(2) == 1)
            deviation = -deviation;
    }
    FixedPoint value = base + deviation;
    if (signalDivisor(slot) == kFixedOne)
        value = roundHalfAway(value) * kFixedOne;
    setSignalValue(slot, value);
}

FixedPoint signalValue(int slot, bool demoMode, int depth) {
    if (!isSignalSlot(slot))
        return 0;
    if (demoMode)
        generateDemoValue(slot, depth);
    return isMultiRegisterSignal(slot) ? signalPackedValue(slot) : signalStoredValue(slot);
}

QString signalUnits(int slot, bool demoMode, int depth) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return QString();
    QString units = rec->rangeStep.ranges.empty() ? QString() : rec->rangeStep.ranges.front().ext;
    if (isListSignal(slot)) {
        const int item = findListItem(rec->valueStr, signalValue(slot, demoMode, depth));
        if (item >= 0)
            units = rec->valueStr.ext[size_t(item + 1)];
    }
    const int dependency = rec->dependencies[dtiUnits];
    if (hasSignalDependency(dependency))
        units = depth >= kMaxDependencyDepth ? QString()
                                             : signalUnits(dependencySlotOf(dependency), demoMode, depth + 1);
    else if (hasParameterDependency(dependency))
        units = parameterUnits(dependencySlotOf(dependency), kTransferColumn);
    if (rec->editType == kSignalTemperature) {
        if (const ValueRange *range = temperatureRange(*rec, kTransferColumn))
            units = range->ext;
    }
    return units;
}

// A field of a register word with its width in bits, for the sign of a negative reading.
struct RegisterField {
    quint32 value = 0;
    int width = 16;
};

int bitWidth(quint32 mask) {
    int width = 0;
    while (mask) {
        ++width;
        mask >>= 1;
    }
    return width;
}

quint32 shiftRight(quint32 word, qint64 shift) {
    if (shift <= 0)
        return word;
    return shift >= 32 ? 0 : word >> shift;
}

RegisterField maskThenShift(quint16 word, qint64 mask, qint64 shift) {
    const quint32 m = mask == 0 ? 0xFFFFu : quint32(mask) & 0xFFFFu;
    return {shiftRight(word & m, shift), bitWidth(shiftRight(m, shift))};
}

RegisterField shiftThenMask(quint16 word, qint64 shift, qint64 mask) {
    const quint32 shifted = shiftRight(word, shift);
    const quint32 m = quint32(mask) & shiftRight(0xFFFFu, shift);
    return {shifted & m, bitWidth(m)};
}

QString durationText(const ParameterRecord &rec, FixedPoint value) {
    const qint64 whole = wholePart(value);
    switch (rec.timeFormat) {
    case tifAutomatic:
    case tifAutomatic_AlwaysShowHours:
    case tifAutomatic_AlwaysShowMinutes: {
        static constexpr double kUnitsPerDay[] = {86400e6, 86400e3, 86400.0, 1440.0, 24.0};
        const int unit = qBound(0, int(rec.automaticTimeUnits), 4);
        const quint8 flags = rec.timeFormat == tifAutomatic ? 0 : rec.timeFormat == tifAutomatic_AlwaysShowHours ? 1 : 2;
        QString text;
        formatDuration(flags, text, double(whole) / kUnitsPerDay[unit]);
        return text;
    }
    case tifHoursAndMinutes: return QString::asprintf("%.2d:%.2d", int(whole / 100), int(whole % 100));
    case tifMinutesAndSeconds: return QString::asprintf("%.1d:%.2d", int(whole / 100), int(whole % 100));
    case tifNone: break;
    }
    return fixedToStr(0, 0, value);
}

// Minutes of the day of an hhmm value, nothing for a negative one.
std::optional<int> hhmmMinutes(FixedPoint value) {
    const qint64 hhmm = wholePart(value);
    if (hhmm < 0)
        return std::nullopt;
    qint64 hours = (hhmm % 10000) / 100;
    qint64 minutes = hhmm % 100;
    hours += minutes / 60;
    minutes %= 60;
    hours %= 24;
    return int(hours * 60 + minutes);
}

}  // namespace

// ---- Number and text conversions

QString fixedToStr(int Decimals, int Flag, FixedPoint Value) {
    QString text;
    formatFixedWidth(0, Decimals, quint8(Flag), text, Value);
    return text;
}

FixedPoint strToFixed(const QString &Text, int Flag) { return textToFixed(Text, quint8(Flag), 0); }

FixedPoint strToFixedDef(const QString &Text, int Flag, FixedPoint Default) {
    return textToFixed(Text, quint8(Flag), Default);
}

qint64 roundHalfAway(FixedPoint Value) {
    const Wide magnitude = Value < 0 ? -Wide(Value) : Wide(Value);
    Wide whole = magnitude / kFixedOne;
    if (magnitude % kFixedOne >= kFixedOne / 2)
        whole += 1;
    return qint64(Value < 0 ? -whole : whole);
}

int decimalsOfDivisor(FixedPoint Divisor) {
    int decimals = 0;
    while (Divisor >= 10 * kFixedOne) {
        Divisor /= 10;
        ++decimals;
    }
    return decimals;
}

FixedPoint packRegisterWords(const std::vector<FixedPoint> &Values) {
    // Unsigned arithmetic: a chain wider than the fixed-point range wraps instead of
    // overflowing (no built-in entry comes near it).
    quint64 packed = 0;
    for (size_t k = 0; k < Values.size() && k < 4; ++k)
        packed += quint64(wholePart(Values[k])) << (16 * k);
    return FixedPoint(packed * quint64(kFixedOne));
}

quint16 fixedToRegister(FixedPoint Value) {
    const Wide magnitude = Value < 0 ? -Wide(Value) : Wide(Value);
    const Wide n = divideHalfEven(magnitude, kFixedOne);
    const Wide word = Value >= 0 ? n : 65536 - n;
    return quint16(quint64(word) & 0xFFFFu);
}

// ---- Ranges, divisors, units and decimals

FixedPoint rangeStepValue(const ValueRangeStep &RangeStep, int Kind) {
    switch (Kind) {
    case 1: return RangeStep.ranges.empty() ? 0 : RangeStep.ranges.front().minimum;
    case 2: return RangeStep.ranges.empty() ? 0 : RangeStep.ranges.front().maximum;
    case 3: return RangeStep.divisor;
    default: return 0;
    }
}

void setRangeStepValue(ValueRangeStep &RangeStep, int Kind, FixedPoint Value) {
    if (Kind == 3) {
        RangeStep.divisor = Value;
        return;
    }
    if (Kind != 1 && Kind != 2)
        return;
    if (RangeStep.ranges.empty())
        RangeStep.ranges.resize(1);
    (Kind == 1 ? RangeStep.ranges.front().minimum : RangeStep.ranges.front().maximum) = Value;
}

FixedPoint parameterRangeValue(int Slot, int Kind, FixedPoint Default) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec)
        return Default;
    if ((Kind == 1 || Kind == 2) && isMultiRegisterParameter(Slot)) {
        std::vector<FixedPoint> bounds;
        forEachParameterInChain(Slot, [&](int, const ParameterRecord &r) { bounds.push_back(rangeStepValue(r.rangeStep, Kind)); });
        return packRegisterWords(bounds);
    }
    return rangeStepValue(rec->rangeStep, Kind);
}

FixedPoint signalRangeValue(int Slot, int Kind, FixedPoint Default) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return Default;
    if ((Kind == 1 || Kind == 2) && isMultiRegisterSignal(Slot)) {
        std::vector<FixedPoint> bounds;
        forEachSignalInChain(Slot, [&](int, const ParameterRecord &r) { bounds.push_back(rangeStepValue(r.rangeStep, Kind)); });
        return packRegisterWords(bounds);
    }
    return rangeStepValue(rec->rangeStep, Kind);
}

FixedPoint parameterDivisor(int Slot) { return parameterRangeValue(Slot, 3, kFixedOne); }

FixedPoint signalDivisor(int Slot) {
    if (isFrequencySignal(Slot)) {
        const FixedPoint scaling = scalingValue(Scaling_Hz);
        if (scaling > 0)
            return scaling;
    }
    return signalRangeValue(Slot, 3, kFixedOne);
}

FixedPoint recordBound(const ParameterRecord &rec, int slot, int kind, int column) {
    if (rec.editType == kEditTemperature) {
        if (const ValueRange *range = temperatureRange(rec, column))
            return kind == 1 ? range->minimum : range->maximum;
        return rangeStepValue(rec.rangeStep, kind);
    }
    if (slot > 0 && parameterRecord(slot) == &rec)
        return parameterRangeValue(slot, kind, 0);
    return rangeStepValue(rec.rangeStep, kind);
}

QString recordUnits(const ParameterRecord &rec, int column) {
    if (rec.editType == kEditTemperature) {
        const ValueRange *range = temperatureRange(rec, column);
        return range ? range->ext : QString();
    }
    return rec.rangeStep.ranges.empty() ? QString() : rec.rangeStep.ranges.front().ext;
}

FixedPoint parameterMaximum(int Slot, int Column) {
    const ParameterRecord *rec = parameterRecord(Slot);
    return rec ? recordBound(*rec, Slot, 2, Column) : 0;
}

FixedPoint parameterMinimum(int Slot, int Column) {
    const ParameterRecord *rec = parameterRecord(Slot);
    return rec ? recordBound(*rec, Slot, 1, Column) : 0;
}

FixedPoint signalMaximum(int Slot) { return signalMaximum(Slot, false, 0); }

FixedPoint signalMinimum(int Slot) { return signalMinimum(Slot, false, 0); }

QString parameterUnits(int Slot, int Column) {
    const ParameterRecord *rec = parameterRecord(Slot);
    return rec ? recordUnits(*rec, Column) : QString();
}

QString signalUnits(int Slot, bool DemoMode) { return signalUnits(Slot, DemoMode, 0); }

QString dependencyUnits(int Index, int Column, const QString &Text, bool DemoMode) {
    if (hasSignalDependency(Index))
        return signalUnits(dependencySlotOf(Index), DemoMode);
    if (hasParameterDependency(Index))
        return parameterUnits(dependencySlotOf(Index), Column);
    return Text;
}

int parameterDecimals(int Slot) { return isParameterSlot(Slot) ? decimalsOfDivisor(parameterDivisor(Slot)) : 0; }

int signalDecimals(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return 0;
    if (rec->editType == kSignalAdvanced)
        return int(qBound<qint64>(0, getValueInteger(rec->advancedOscPrecision, false), qint64(18)));
    return decimalsOfDivisor(signalDivisor(Slot));
}

void selectScalingColumn() {
    quint8 &selector = programState().scalingCache.selector;
    selector = qBound<quint8>(1, selector, kScalingChannels);
}

FixedPoint scalingValue(int Quantity) {
    selectScalingColumn();
    if (!isScalingDependency(Quantity))
        return 0;
    const ScalingCache &cache = programState().scalingCache;
    return cache.values[size_t(Quantity - kFirstScalingDependency)][size_t(cache.selector - 1)];
}

FixedPoint getValue(const AdvancedSignalValue &Value, bool DemoMode) { return getValue(Value, DemoMode, 0); }

qint64 getValueInteger(const AdvancedSignalValue &Value, bool DemoMode) { return wholePart(getValue(Value, DemoMode)); }

// ---- Values

FixedPoint columnValue(int Slot, int Column, bool Clock) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec || !validColumn(Column))
        return 0;
    if (Clock && isSettingColumn(Column)) {
        const auto &registers = programState().specialRegisters;
        for (int entry = srMonth; entry <= srSecond; ++entry) {
            if (registers[size_t(entry)] != rec->prmaddr)
                continue;
            const QDateTime now = modelClock().currentDateTime();
            int part = 0;
            switch (entry) {
            case srMonth: part = now.date().month(); break;
            case srDay: part = now.date().day(); break;
            case srYear: part = now.date().year(); break;
            case srHour: part = now.time().hour(); break;
            case srMinute: part = now.time().minute(); break;
            case srSecond: part = now.time().second(); break;
            default: break;
            }
            storeColumnValue(Slot, Column, false, FixedPoint(part) * kFixedOne);
            break;
        }
    }
    return rec->valueIndex[size_t(Column)];
}

FixedPoint getParameterValue(int Slot, int Column, bool Clock) {
    if (isMultiRegisterParameter(Slot))
        return parameterPackedValue(Slot, Column);
    return columnValue(Slot, Column, Clock);
}

FixedPoint parameterPackedValue(int Slot, int Column) {
    if (!validColumn(Column))
        return 0;
    std::vector<FixedPoint> values;
    forEachParameterInChain(Slot, [&](int, const ParameterRecord &rec) { values.push_back(rec.valueIndex[size_t(Column)]); });
    return packRegisterWords(values);
}

FixedPoint parameterValueAsNumber(int Slot, int Column, bool AsNumber) {
    const FixedPoint value = getParameterValue(Slot, Column, false);
    if (AsNumber && isListParameter(Slot))
        return listItemNumber(Slot, value);
    return value;
}

FixedPoint listItemNumber(int Slot, FixedPoint Value) {
    const int item = listIndexOfValue(Slot, Value);
    if (item < 0)
        return Value;
    return strToFixedDef(parameterRecord(Slot)->valueStr.strarray[size_t(item + 1)], 1, Value);
}

FixedPoint signalStoredValue(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    return rec ? rec->valueIndex[kTransferColumn] : 0;
}

FixedPoint signalPackedValue(int Slot) { return packedSignalColumn(Slot, false); }

FixedPoint signalValue(int Slot, bool DemoMode) { return signalValue(Slot, DemoMode, 0); }

FixedPoint dependencyValue(int Index, bool Clock, bool DemoMode, int Column) {
    if (hasSignalDependency(Index))
        return signalValue(dependencySlotOf(Index), DemoMode);
    if (hasParameterDependency(Index))
        return getParameterValue(dependencySlotOf(Index), Column, Clock);
    return 0;
}

// ---- Storing

void storeColumnValue(int Slot, int Column, bool Mark, FixedPoint Value) {
    ParameterRecord *rec = parameterRecord(Slot);
    if (!rec || !validColumn(Column))
        return;
    rec->refreshPrm = true;
    FixedPoint &stored = rec->valueIndex[size_t(Column)];
    if (stored == Value)
        return;
    stored = Value;
    ProgramState &s = programState();
    if (Mark && Column == s.selectedControlMode)
        s.projectModified = {true, true};
}

void setParameterValue(int Slot, int Column, bool Mark, FixedPoint Value) {
    if (isMultiRegisterParameter(Slot))
        setParameterChainValue(Slot, Column, Mark, Value);
    else
        storeColumnValue(Slot, Column, Mark, Value);
}

void setParameterChainValue(int Slot, int Column, bool Mark, FixedPoint Value) {
    const quint64 whole = quint64(wholePart(Value));
    int k = 0;
    forEachParameterInChain(Slot, [&](int slot, const ParameterRecord &) {
        const quint64 word = k < 4 ? (whole >> (16 * k)) & 0xFFFFu : 0;
        storeColumnValue(slot, Column, Mark, FixedPoint(word) * kFixedOne);
        ++k;
    });
}

void storeSignalValue(int Slot, FixedPoint Value) {
    ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return;
    rec->valueIndex[kTransferColumn] = Value;
    rec->refreshPrm = true;
}

void setSignalValue(int Slot, FixedPoint Value) {
    if (!isMultiRegisterSignal(Slot)) {
        storeSignalValue(Slot, Value);
        return;
    }
    const quint64 whole = quint64(wholePart(Value));
    int k = 0;
    forEachSignalInChain(Slot, [&](int slot, const ParameterRecord &) {
        const quint64 word = k < 4 ? (whole >> (16 * k)) & 0xFFFFu : 0;
        storeSignalValue(slot, FixedPoint(word) * kFixedOne);
        ++k;
    });
}

void copyColumnValue(int Slot, int From, int To, bool Mark) {
    if (From != To)
        setParameterValue(Slot, To, Mark, getParameterValue(Slot, From, false));
}

void copyColumnValueRaw(int Slot, int From, int To, bool Mark) {
    if (From != To)
        storeColumnValue(Slot, To, Mark, columnValue(Slot, From, false));
}

// ---- Registers

void registerToParameter(int Slot, int Column, quint16 Word) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec || !validColumn(Column))
        return;
    const FixedPoint divisor = parameterDivisor(Slot);
    if (divisor == 0)
        return;
    qint64 whole = Word;
    if ((Word & 0x8000u) && parameterMinimum(Slot, Column) < 0)
        whole = -(65536 - qint64(Word));
    FixedPoint value = whole * kFixedOne;
    // The drive sends the disabled value as it is, unscaled (as ParameterToRegister sends it),
    // so the word is judged by itself, not by what the column held before.
    const bool disabledWord = isDisablableType(rec->editType) && value == rec->disabledValue;
    if (!disabledWord && divisor != kFixedOne)
        value = divideFixed(value, divisor);
    storeColumnValue(Slot, Column, false, value);
}

quint16 parameterToRegister(int Slot, int Column) {
    if (!isParameterSlot(Slot) || !validColumn(Column))
        return 0;
    FixedPoint value = columnValue(Slot, Column, false);
    if (!isParameterDisabled(Slot, Column))
        value = multiplyFixed(value, parameterDivisor(Slot));
    return fixedToRegister(value);
}

void registerToSignal(int Slot, quint16 Word) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return;
    const bool advanced = rec->editType == kSignalAdvanced;
    const AdvancedSignalOperations &ops = rec->advancedOscOperations;
    RegisterField field{Word, 16};
    if (advanced) {
        if (ops.order == aooMaskThenShift)
            field = maskThenShift(Word, getValueInteger(ops.value1, false), getValueInteger(ops.value2, false));
        else if (ops.order == aooShiftThenMask)
            field = shiftThenMask(Word, getValueInteger(ops.value1, false), getValueInteger(ops.value2, false));
    } else {
        field = maskThenShift(Word, rec->mask, rec->shift);
    }
    // A negative reading is the sign of the field itself, not of the whole word: a signal that
    // lives in some bits of a register is extended from its own top bit.
    qint64 whole = field.value;
    if (field.width > 0 && (field.value >> (field.width - 1)) & 1u && signalMinimum(Slot) < 0)
        whole = qint64(field.value) - (qint64(1) << field.width);
    FixedPoint value = whole * kFixedOne;
    if (advanced) {
        const FixedPoint v1 = getValue(ops.value1, false);
        const FixedPoint v2 = getValue(ops.value2, false);
        auto divide = [&](FixedPoint by) {
            if (by != 0 && by != kFixedOne)
                value = divideFixed(value, by);
        };
        auto multiply = [&](FixedPoint by) {
            if (by != kFixedOne)
                value = multiplyFixed(value, by);
        };
        if (ops.order == aooDivideThenMultiply) {
            divide(v1);
            multiply(v2);
        } else if (ops.order == aooMultiplyThenDivide) {
            multiply(v2);
            divide(v1);
        }
    } else {
        const FixedPoint divisor = signalDivisor(Slot);
        if (divisor == 0)
            return;
        if (divisor != kFixedOne)
            value = divideFixed(value, divisor);
    }
    storeSignalValue(Slot, value);
}

// ---- Texts

QString formatParameterValue(int Slot, FixedPoint Value) {
    if (isTimeOfDayParameter(Slot)) {
        const qint64 hhmm = wholePart(Value);
        return QString::asprintf("%.2d:%.2d", int(hhmm / 100), int(hhmm % 100));
    }
    return fixedToStr(parameterDecimals(Slot), 0, Value);
}

QString parameterValueText(int Slot, int Column, bool Clock) {
    if (!isParameterSlot(Slot))
        return QString();
    if (isParameterDisabled(Slot, Column))
        return parameterRecord(Slot)->disabledText;
    if (isTextParameter(Slot))
        return textParameterValue(Slot, Column);
    return numericParameterText(Slot, Column, Clock);
}

QString numericParameterText(int Slot, int Column, bool Clock) {
    if (!isParameterSlot(Slot))
        return QString();
    return formatParameterValue(Slot, getParameterValue(Slot, Column, Clock));
}

QString disabledTextOf(int Slot) {
    const ParameterRecord *rec = parameterRecord(Slot);
    return rec ? rec->disabledText : QString();
}

QString textParameterValue(int Slot, int Column) {
    if (!validColumn(Column))
        return QString();
    QString text;
    bool ended = false;
    forEachParameterInChain(Slot, [&](int, const ParameterRecord &rec) {
        const quint16 word = quint16(quint64(wholePart(rec.valueIndex[size_t(Column)])) & 0xFFFFu);
        for (const quint8 byte : {quint8(word & 0xFF), quint8(word >> 8)}) {
            if (ended || byte == 0) {
                ended = true;
                return;
            }
            text += QChar(byte);
        }
    });
    return normalizeTextValue(text);
}

QString signalValueText(int Slot, bool DemoMode) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return QString();
    if (isListSignal(Slot)) {
        const int item = findListItem(rec->valueStr, signalValue(Slot, DemoMode));
        return item >= 0 ? rec->valueStr.strarray[size_t(item + 1)] : QString();
    }
    return signalNumericText(Slot, DemoMode);
}

QString signalNumericText(int Slot, bool DemoMode) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return QString();
    const FixedPoint value = signalValue(Slot, DemoMode);
    if (isTimeSignal(Slot))
        return durationText(*rec, value);
    return fixedToStr(signalDecimals(Slot), 0, value);
}

QString dependencyValueText(int Index, bool Clock, bool DemoMode, int Column) {
    if (hasSignalDependency(Index))
        return signalValueText(dependencySlotOf(Index), DemoMode);
    if (hasParameterDependency(Index))
        return parameterValueText(dependencySlotOf(Index), Column, Clock);
    return QString();
}

QString parameterCodeText(int Slot) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec)
        return QStringLiteral("N/A");
    return QString(rec->menu) + rec->menuSub + QString::asprintf("-%.3d", int(rec->prmnum));
}

std::optional<QString> parameterRangeHintText(int Slot, int Column) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec || isTextParameter(Slot))
        return std::nullopt;
    QString hint = formatParameterValue(Slot, parameterMinimum(Slot, Column)) + QStringLiteral(" to ") +
                   formatParameterValue(Slot, parameterMaximum(Slot, Column));
    const QString units = parameterUnits(Slot, Column);
    if (!units.isEmpty())
        hint += QLatin1Char(' ') + units;
    if (hasDisabledValue(Slot))
        hint += QStringLiteral(" or ") + rec->disabledText;
    return hint;
}

// ---- Lists

int findListItem(const ValueList &List, FixedPoint Value) {
    const int count = qBound(0, int(List.total), kMaxListItems);
    for (int i = 1; i <= count; ++i)
        if (FixedPoint(List.trvalue[size_t(i)]) * kFixedOne == Value)
            return i - 1;
    return -1;
}

int listIndexOfValue(int Slot, FixedPoint Value) {
    if (!isListParameter(Slot))
        return -1;
    return findListItem(parameterRecord(Slot)->valueStr, Value);
}

int listIndexInColumn(int Slot, int Column) { return listIndexOfValue(Slot, columnValue(Slot, Column, false)); }

QString listTextOfValue(int Slot, int Column, const QString &Default, FixedPoint Value) {
    const int item = listIndexOfValue(Slot, Value);
    if (item < 0)
        return Default;
    const ParameterRecord *rec = parameterRecord(Slot);
    const size_t position = size_t(item + 1);
    if (rec->valueStr.enableA[position][size_t(settingColumnOf(Column))])
        return rec->valueStr.strarray[position];
    showWarning(QStringLiteral("Parameter setting disabled: ") + rec->title);
    return Default;
}

QString signalListText(int Slot, const QString &Default, FixedPoint Value) {
    if (!isListSignal(Slot))
        return Default;
    const ParameterRecord *rec = signalRecord(Slot);
    const int item = findListItem(rec->valueStr, Value);
    return item >= 0 ? rec->valueStr.strarray[size_t(item + 1)] : Default;
}

QString signalListExtText(int Slot, const QString &Default, bool DemoMode) {
    if (!isListSignal(Slot))
        return Default;
    const ParameterRecord *rec = signalRecord(Slot);
    const int item = findListItem(rec->valueStr, signalValue(Slot, DemoMode));
    return item >= 0 ? rec->valueStr.ext[size_t(item + 1)] : Default;
}

int settingColumnOf(int Column) {
    if (Column >= 0 && Column < kSettingColumns)
        return Column;
    return qBound(0, int(programState().selectedControlMode), kSettingColumns - 1);
}

// ---- Range rules

bool isValueInRange(int Slot, int Column, FixedPoint Value) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec)
        return false;
    if (parameterMinimum(Slot, Column) <= Value && Value <= parameterMaximum(Slot, Column))
        return true;
    return hasDisabledValue(Slot) && Value == rec->disabledValue;
}

FixedPoint clampToRange(int Slot, int Column, FixedPoint Value) {
    if (!isParameterSlot(Slot))
        return Value;
    const FixedPoint minimum = parameterMinimum(Slot, Column);
    const FixedPoint maximum = parameterMaximum(Slot, Column);
    if (isTimeOfDayParameter(Slot)) {
        const auto value = hhmmMinutes(Value);
        const auto low = hhmmMinutes(minimum);
        const auto high = hhmmMinutes(maximum);
        if (!value || !low || !high)
            return minimum;
        const int chosen = qMax(*low, qMin(*high, *value));
        return FixedPoint((chosen / 60) * 100 + chosen % 60) * kFixedOne;
    }
    return qMax(minimum, qMin(maximum, Value));
}

std::optional<double> hhmmToTime(FixedPoint Value) {
    const auto minutes = hhmmMinutes(Value);
    if (!minutes)
        return std::nullopt;
    return *minutes / 1440.0;
}

FixedPoint adjustToStepSize(int Slot, FixedPoint Value) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec || rec->stepSize == 0 || Value % rec->stepSize == 0)
        return Value;
    const FixedPoint adjusted = saturate(divideHalfEven(Value, rec->stepSize) * rec->stepSize);
    showWarning(QStringLiteral("Parameter has to be set in increments of ") +
                fixedToStr(parameterDecimals(Slot), 0, rec->stepSize) +
                QStringLiteral(", the value entered will be automatically adjusted."));
    return adjusted;
}

}  // namespace kln2
