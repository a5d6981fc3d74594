/*
 * Converts drive parameters and monitor signals between their stored fixed-point column values,
 * 16-bit register words and display text, and answers their ranges, divisors, units and decimals.
 * Records come from parameterRecord and signalRecord. A multi-register entry is a chain of
 * consecutive slots; its whole parts are packed 16 bits per record, low word first, for up to four
 * records. Signal scaling, units and advanced values can follow dependencies into other signals,
 * into parameters or into the shared scaling cache, with a depth limit. Reading a parameter with
 * the clock flag, or a signal in demo mode, writes a fresh value before returning it, and each
 * store through storeColumnValue or storeSignalValue flags the record's row for redraw.
 */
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

// Clamps a 128-bit intermediate to the FixedPoint range, so a product or quotient that overflows
// ends at the nearest limit instead of wrapping.
FixedPoint saturate(Wide value) {
    if (value > Wide(std::numeric_limits<FixedPoint>::max()))
        return std::numeric_limits<FixedPoint>::max();
    if (value < Wide(std::numeric_limits<FixedPoint>::min()))
        return std::numeric_limits<FixedPoint>::min();
    return FixedPoint(value);
}

// numerator / denominator to the nearest whole number, an exact half to the even neighbour.
Wide divideHalfEven(Wide numerator, Wide denominator) {
    // A negative denominator is moved into the numerator, so the floor step below always works
    // with a positive divisor.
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
    // Ties go to the even quotient: 5/2 gives 2 and 7/2 gives 4. For -5/2 the quotient first
    // floors to -3 with remainder 1, then rounds to -2.
    if (twice > denominator || (twice == denominator && (quotient % 2) != 0))
        quotient += 1;
    return quotient;
}

FixedPoint multiplyFixed(FixedPoint a, FixedPoint b) { return saturate(divideHalfEven(Wide(a) * b, kFixedOne)); }

// Division by zero returns the dividend unchanged rather than failing.
FixedPoint divideFixed(FixedPoint a, FixedPoint b) {
    if (b == 0)
        return a;
    return saturate(divideHalfEven(Wide(a) * kFixedOne, b));
}

// Truncates toward zero, so -1.5 gives -1 and 2.9 gives 2.
qint64 wholePart(FixedPoint value) { return value / kFixedOne; }

bool validColumn(int column) { return column >= 0 && column < kValueColumns; }

// Visits the starting slot, then each slot stepParameterChain moves on to, and stops once it
// reports the chain ended. An invalid starting slot visits nothing.
template <typename F>
void forEachParameterInChain(int slot, F f) {
    if (!parameterRecord(slot))
        return;
    do {
        f(slot, *parameterRecord(slot));
    } while (!stepParameterChain(slot, true));
}

// Same walk over a signal chain, using the signal table.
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

// A temperature entry holds one range per temperature unit, in the order of the units parameter's
// list items. Returns nullptr when the units value matches no item (index -1) or when no range
// exists at that position.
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

// Resolves an advanced value. A scaling quantity comes from the scaling cache at any depth. A
// signal dependency yields that signal's divisor, maximum, minimum or current value one level
// deeper. A parameter dependency reads the same from the transfer column without going deeper.
// Past the depth limit, or with no dependency, the literal value is used.
FixedPoint getValue(const AdvancedSignalValue &value, bool demoMode, int depth) {
    const int index = value.index.index;
    if (isScalingDependency(index))
        return scalingValue(index);
    // Checked after scaling quantities, which never recurse, and before any dependency that could
    // lead back here.
    if (depth >= kMaxDependencyDepth)
        return value.value;
    if (hasSignalDependency(index)) {
        const int slot = dependencySlotOf(index);
        switch (value.index.indexType) {
        case aitDivisor: return signalDivisor(slot);
        case aitMaximum: return signalMaximum(slot, demoMode, depth + 1);
        case aitMinimum: return signalMinimum(slot, demoMode, depth + 1);
        // In demo mode this also generates and stores a new demo value for the referenced signal.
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
    // Also reached when indexType matches none of the cases.
    return value.value;
}

// Standard signal kinds take their maximum from the scaling cache, and advanced signals resolve
// their range maximum as a value. Everything else, including a power chain with no power format,
// falls back to the range maximum, packed across a chain.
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
        // Kilowatts scale the power maximum down by 1000, using truncating integer division of the
        // scaled value.
        if (rec->powerFormat == pofKilowatts)
            return scalingValue(Max_Powr) / 1000;
        if (rec->powerFormat != pofNone)
            return scalingValue(Max_Powr);
        break;
    default: break;
    }
    return signalRangeValue(slot, 2, 0);
}

// Only advanced signals resolve their minimum through getValue; other kinds use the range minimum,
// packed for chains.
FixedPoint signalMinimum(int slot, bool demoMode, int depth) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return 0;
    if (rec->editType == kSignalAdvanced)
        return getValue(rec->advancedOscRange.minimum, demoMode, depth);
    return signalRangeValue(slot, 1, 0);
}

// Packs the transfer-column values of every record in the chain into one value, or their demo
// bases when demoBase is set.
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
    // A base above the maximum is pulled down to half the maximum, but never below the minimum:
    // base 500 with range 0..100 becomes 50.
    if (base > maximum)
        base = qMax(signalMinimum(slot, true, depth), maximum / 2);
    FixedPoint deviation = 0;
    RandomSource &random = randomSource();
    // The value moves only when the entry has a demo range, and then only on a draw of 9 or more
    // from random(11).
    if (rec->demoModeRange != 0 && random.random(11) >= 9) {
        // The allowed deviation is that percentage of the base, capped at 100 and truncated: base
        // 50 with range 10 gives a bound of 5.
        const FixedPoint bound = saturate(Wide(base) * qMin<int>(rec->demoModeRange, 100) / 100);
        const FixedPoint fraction = random.random(int(kFixedOne));  // 0 <= r < 1, four decimals
        // The deviation also stays below one whole unit, as the fraction does: base 50, range 10
        // and fraction 0.37 give 50.37 or 49.63.
        deviation = qMin(bound, fraction);
        if (random.random(2) == 1)
            deviation = -deviation;
    }
    FixedPoint value = base + deviation;
    // Entries without decimals are rounded to a whole value, half away from zero, before storing.
    if (signalDivisor(slot) == kFixedOne)
        value = roundHalfAway(value) * kFixedOne;
    // setSignalValue splits a chain's value back into its records, so the next packed read returns
    // this value.
    setSignalValue(slot, value);
}

// In demo mode each call replaces the stored value with a new demo value before reading it, so two
// reads can differ.
FixedPoint signalValue(int slot, bool demoMode, int depth) {
    if (!isSignalSlot(slot))
        return 0;
    if (demoMode)
        generateDemoValue(slot, depth);
    return isMultiRegisterSignal(slot) ? signalPackedValue(slot) : signalStoredValue(slot);
}

// Units are chosen in rising priority: the first range's ext, then the matching list item's ext,
// then a dependency's units, and for temperature signals the range picked by the temperature units
// parameter.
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
    // At the depth limit a signal dependency yields empty units rather than recursing further.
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

// Position of the highest set bit plus one, 0 for an empty mask: 0x0F00 gives 12 and 0x0F gives 4.
// Gaps inside the mask still count.
int bitWidth(quint32 mask) {
    int width = 0;
    while (mask) {
        ++width;
        mask >>= 1;
    }
    return width;
}

// Guards both ends: a zero or negative shift leaves the word as it is, and a shift of 32 or more
// gives 0 instead of an undefined shift.
quint32 shiftRight(quint32 word, qint64 shift) {
    if (shift <= 0)
        return word;
    return shift >= 32 ? 0 : word >> shift;
}

// A zero mask means the whole 16-bit word. Word 0xABCD with mask 0x0F00 and shift 8 gives 0xB with
// width 4; the width comes from the mask after shifting.
RegisterField maskThenShift(quint16 word, qint64 mask, qint64 shift) {
    const quint32 m = mask == 0 ? 0xFFFFu : quint32(mask) & 0xFFFFu;
    return {shiftRight(word & m, shift), bitWidth(shiftRight(m, shift))};
}

// Only mask bits still inside the shifted word count: word 0xABCD shifted by 4 and masked by 0xFF
// gives 0xBC with width 8.
RegisterField shiftThenMask(quint16 word, qint64 shift, qint64 mask) {
    const quint32 shifted = shiftRight(word, shift);
    const quint32 m = quint32(mask) & shiftRight(0xFFFFu, shift);
    return {shifted & m, bitWidth(m)};
}

// Formats the whole part of the value by the record's time format; tifNone prints it with no
// decimals.
QString durationText(const ParameterRecord &rec, FixedPoint value) {
    const qint64 whole = wholePart(value);
    switch (rec.timeFormat) {
    case tifAutomatic:
    case tifAutomatic_AlwaysShowHours:
    case tifAutomatic_AlwaysShowMinutes: {
        // The table holds units per day, from microseconds through milliseconds, seconds and
        // minutes to hours, indexed by automaticTimeUnits clamped to 0..4. formatDuration receives
        // the duration as a fraction of a day.
        static constexpr double kUnitsPerDay[] = {86400e6, 86400e3, 86400.0, 1440.0, 24.0};
        const int unit = qBound(0, int(rec.automaticTimeUnits), 4);
        // Flag 1 always shows hours, flag 2 always shows minutes, and 0 is plain automatic.
        const quint8 flags = rec.timeFormat == tifAutomatic ? 0 : rec.timeFormat == tifAutomatic_AlwaysShowHours ? 1 : 2;
        QString text;
        formatDuration(flags, text, double(whole) / kUnitsPerDay[unit]);
        return text;
    }
    // The whole value is read as hhmm, so 1230 prints 12:30.
    case tifHoursAndMinutes: return QString::asprintf("%.2d:%.2d", int(whole / 100), int(whole % 100));
    // The whole value is read as mss with the minutes unpadded, so 130 prints 1:30.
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
    // Only the last four digits count. Minutes past 59 carry into the hours and hours wrap at 24,
    // so 2575 becomes 26:15, then 02:15, which is 135 minutes.
    qint64 hours = (hhmm % 10000) / 100;
    qint64 minutes = hhmm % 100;
    hours += minutes / 60;
    minutes %= 60;
    hours %= 24;
    return int(hours * 60 + minutes);
}

}  // namespace

// ---- Number and text conversions

QString fixedToStr(int decimals, int flag, FixedPoint value) {
    QString text;
    formatFixedWidth(0, decimals, quint8(flag), text, value);
    return text;
}

// Passes 0 as textToFixed's last argument, where strToFixedDef passes its Default.
FixedPoint strToFixed(const QString &text, int flag) { return textToFixed(text, quint8(flag), 0); }

FixedPoint strToFixedDef(const QString &text, int flag, FixedPoint Default) {
    return textToFixed(text, quint8(flag), Default);
}

// Returns a plain whole number, not a scaled value: 2.5 gives 3, -2.5 gives -3 and 2.4 gives 2.
qint64 roundHalfAway(FixedPoint value) {
    const Wide magnitude = value < 0 ? -Wide(value) : Wide(value);
    Wide whole = magnitude / kFixedOne;
    if (magnitude % kFixedOne >= kFixedOne / 2)
        whole += 1;
    return qint64(value < 0 ? -whole : whole);
}

// Counts how often the divisor divides by ten before falling below 10: 100 gives 2, 250 gives 2,
// and any divisor under 10 gives 0.
int decimalsOfDivisor(FixedPoint divisor) {
    int decimals = 0;
    while (divisor >= 10 * kFixedOne) {
        divisor /= 10;
        ++decimals;
    }
    return decimals;
}

// Adds each value's whole part shifted 16 bits per position, first value lowest, and ignores
// values past the fourth. For example, 1 and 2 pack to 0x20001 (131073), which is returned as a
// scaled value.
FixedPoint packRegisterWords(const std::vector<FixedPoint> &values) {
    // Unsigned arithmetic: a chain wider than the fixed-point range wraps instead of
    // overflowing (no built-in entry comes near it).
    quint64 packed = 0;
    for (size_t k = 0; k < values.size() && k < 4; ++k)
        packed += quint64(wholePart(values[k])) << (16 * k);
    return FixedPoint(packed * quint64(kFixedOne));
}

// Rounds the magnitude half-even to a whole number and writes negatives in two's complement: -1
// gives 0xFFFF and -2.5 gives 0xFFFE. Larger values keep only their low 16 bits.
quint16 fixedToRegister(FixedPoint value) {
    const Wide magnitude = value < 0 ? -Wide(value) : Wide(value);
    const Wide n = divideHalfEven(magnitude, kFixedOne);
    const Wide word = value >= 0 ? n : 65536 - n;
    return quint16(quint64(word) & 0xFFFFu);
}

// ---- Ranges, divisors, units and decimals

FixedPoint rangeStepValue(const ValueRangeStep &rangeStep, int kind) {
    // Kind 1 is the first range's minimum, 2 its maximum and 3 the divisor. An empty range list or
    // any other kind gives 0.
    switch (kind) {
    case 1: return rangeStep.ranges.empty() ? 0 : rangeStep.ranges.front().minimum;
    case 2: return rangeStep.ranges.empty() ? 0 : rangeStep.ranges.front().maximum;
    case 3: return rangeStep.divisor;
    default: return 0;
    }
}

// Writes the same kinds back and creates a first range when none exists; other kinds are ignored.
void setRangeStepValue(ValueRangeStep &rangeStep, int kind, FixedPoint value) {
    if (kind == 3) {
        rangeStep.divisor = value;
        return;
    }
    if (kind != 1 && kind != 2)
        return;
    if (rangeStep.ranges.empty())
        rangeStep.ranges.resize(1);
    (kind == 1 ? rangeStep.ranges.front().minimum : rangeStep.ranges.front().maximum) = value;
}

// An invalid slot gives Default. For a chain, the bounds of each record are packed like its
// values, while the divisor always comes from the starting record.
FixedPoint parameterRangeValue(int slot, int kind, FixedPoint Default) {
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec)
        return Default;
    if ((kind == 1 || kind == 2) && isMultiRegisterParameter(slot)) {
        std::vector<FixedPoint> bounds;
        forEachParameterInChain(slot, [&](int, const ParameterRecord &r) { bounds.push_back(rangeStepValue(r.rangeStep, kind)); });
        return packRegisterWords(bounds);
    }
    return rangeStepValue(rec->rangeStep, kind);
}

FixedPoint signalRangeValue(int slot, int kind, FixedPoint Default) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return Default;
    if ((kind == 1 || kind == 2) && isMultiRegisterSignal(slot)) {
        std::vector<FixedPoint> bounds;
        forEachSignalInChain(slot, [&](int, const ParameterRecord &r) { bounds.push_back(rangeStepValue(r.rangeStep, kind)); });
        return packRegisterWords(bounds);
    }
    return rangeStepValue(rec->rangeStep, kind);
}

FixedPoint parameterDivisor(int slot) { return parameterRangeValue(slot, 3, kFixedOne); }

// Frequency signals use the shared Hz scaling when it is positive. Otherwise the record's own
// divisor is used, or kFixedOne for an invalid slot.
FixedPoint signalDivisor(int slot) {
    if (isFrequencySignal(slot)) {
        const FixedPoint scaling = scalingValue(Scaling_Hz);
        if (scaling > 0)
            return scaling;
    }
    return signalRangeValue(slot, 3, kFixedOne);
}

// Temperature parameters take the bound of the range for the current temperature unit, or the
// first range when the unit matches none. Other records use the packed chain bound when rec is the
// record stored in slot, and their own first range otherwise.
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

// Picks the range the same way as recordBound, except that a temperature record with no range for
// the current unit has empty units.
QString recordUnits(const ParameterRecord &rec, int column) {
    if (rec.editType == kEditTemperature) {
        const ValueRange *range = temperatureRange(rec, column);
        return range ? range->ext : QString();
    }
    return rec.rangeStep.ranges.empty() ? QString() : rec.rangeStep.ranges.front().ext;
}

FixedPoint parameterMaximum(int slot, int column) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec ? recordBound(*rec, slot, 2, column) : 0;
}

FixedPoint parameterMinimum(int slot, int column) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec ? recordBound(*rec, slot, 1, column) : 0;
}

FixedPoint signalMaximum(int slot) { return signalMaximum(slot, false, 0); }

FixedPoint signalMinimum(int slot) { return signalMinimum(slot, false, 0); }

QString parameterUnits(int slot, int column) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec ? recordUnits(*rec, column) : QString();
}

QString signalUnits(int slot, bool demoMode) { return signalUnits(slot, demoMode, 0); }

// Units of whatever the dependency names; text is returned unchanged when it names nothing.
QString dependencyUnits(int index, int column, const QString &text, bool demoMode) {
    if (hasSignalDependency(index))
        return signalUnits(dependencySlotOf(index), demoMode);
    if (hasParameterDependency(index))
        return parameterUnits(dependencySlotOf(index), column);
    return text;
}

// A parameter's decimals follow its divisor, so a divisor of 10 means one decimal.
int parameterDecimals(int slot) { return isParameterSlot(slot) ? decimalsOfDivisor(parameterDivisor(slot)) : 0; }

int signalDecimals(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return 0;
    // Advanced signals state their decimals directly, clamped to 0..18.
    if (rec->editType == kSignalAdvanced)
        return int(qBound<qint64>(0, getValueInteger(rec->advancedOscPrecision, false), qint64(18)));
    return decimalsOfDivisor(signalDivisor(slot));
}

// Clamps the shared 1-based selector in place, so every later read uses a valid column even if the
// state held 0 or too large a value.
void selectScalingColumn() {
    quint8 &selector = programState().scalingCache.selector;
    selector = qBound<quint8>(1, selector, kScalingChannels);
}

// Rows are quantities counted from kFirstScalingDependency, and columns are the selected scaling
// channel. A quantity outside the scaling range gives 0, though the selector is still clamped.
FixedPoint scalingValue(int quantity) {
    selectScalingColumn();
    if (!isScalingDependency(quantity))
        return 0;
    const ScalingCache &cache = programState().scalingCache;
    return cache.values[size_t(quantity - kFirstScalingDependency)][size_t(cache.selector - 1)];
}

FixedPoint getValue(const AdvancedSignalValue &value, bool demoMode) { return getValue(value, demoMode, 0); }

qint64 getValueInteger(const AdvancedSignalValue &value, bool demoMode) { return wholePart(getValue(value, demoMode)); }

// ---- Values

FixedPoint columnValue(int slot, int column, bool clock) {
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec || !validColumn(column))
        return 0;
    if (clock && isSettingColumn(column)) {
        const auto &registers = programState().specialRegisters;
        // Relies on srMonth..srSecond being consecutive; only the first matching entry is applied.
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
            storeColumnValue(slot, column, false, FixedPoint(part) * kFixedOne);
            break;
        }
    }
    return rec->valueIndex[size_t(column)];
}

// Chains are read packed and ignore clock; single records go through columnValue.
FixedPoint getParameterValue(int slot, int column, bool clock) {
    if (isMultiRegisterParameter(slot))
        return parameterPackedValue(slot, column);
    return columnValue(slot, column, clock);
}

FixedPoint parameterPackedValue(int slot, int column) {
    if (!validColumn(column))
        return 0;
    std::vector<FixedPoint> values;
    forEachParameterInChain(slot, [&](int, const ParameterRecord &rec) { values.push_back(rec.valueIndex[size_t(column)]); });
    return packRegisterWords(values);
}

// With asNumber set, list parameters report the number spelled by their item text instead of the
// stored value.
FixedPoint parameterValueAsNumber(int slot, int column, bool asNumber) {
    const FixedPoint value = getParameterValue(slot, column, false);
    if (asNumber && isListParameter(slot))
        return listItemNumber(slot, value);
    return value;
}

// For example, an item text of 50 gives 50.0. With no matching item the value itself is returned,
// and the value is also the fallback passed when parsing the text.
FixedPoint listItemNumber(int slot, FixedPoint value) {
    const int item = listIndexOfValue(slot, value);
    if (item < 0)
        return value;
    return strToFixedDef(parameterRecord(slot)->valueStr.strarray[size_t(item + 1)], 1, value);
}

FixedPoint signalStoredValue(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    return rec ? rec->valueIndex[kTransferColumn] : 0;
}

FixedPoint signalPackedValue(int slot) { return packedSignalColumn(slot, false); }

FixedPoint signalValue(int slot, bool demoMode) { return signalValue(slot, demoMode, 0); }

FixedPoint dependencyValue(int index, bool clock, bool demoMode, int column) {
    if (hasSignalDependency(index))
        return signalValue(dependencySlotOf(index), demoMode);
    if (hasParameterDependency(index))
        return getParameterValue(dependencySlotOf(index), column, clock);
    return 0;
}

// ---- Storing

void storeColumnValue(int slot, int column, bool mark, FixedPoint value) {
    ParameterRecord *rec = parameterRecord(slot);
    if (!rec || !validColumn(column))
        return;
    // The row is flagged for redraw even when the value does not change.
    rec->refreshPrm = true;
    FixedPoint &stored = rec->valueIndex[size_t(column)];
    if (stored == value)
        return;
    stored = value;
    ProgramState &s = programState();
    // The project counts as modified only for a changed value, with mark set, in the selected
    // control-mode column.
    if (mark && column == s.selectedControlMode)
        s.projectModified = {true, true};
}

// Dispatches by kind, so callers need not know whether the slot starts a chain.
void setParameterValue(int slot, int column, bool mark, FixedPoint value) {
    if (isMultiRegisterParameter(slot))
        setParameterChainValue(slot, column, mark, value);
    else
        storeColumnValue(slot, column, mark, value);
}

// Splits the whole part into 16-bit words, lowest word into the first record, and gives 0 to
// records past the fourth. 0x20001 stores 1, then 2. Any fraction is dropped, and a negative whole
// part is split in its two's complement form.
void setParameterChainValue(int firstSlot, int column, bool mark, FixedPoint value) {
    const quint64 whole = quint64(wholePart(value));
    int k = 0;
    forEachParameterInChain(firstSlot, [&](int slot, const ParameterRecord &) {
        const quint64 word = k < 4 ? (whole >> (16 * k)) & 0xFFFFu : 0;
        storeColumnValue(slot, column, mark, FixedPoint(word) * kFixedOne);
        ++k;
    });
}

// Unlike parameter stores, signal stores never mark the project modified, and they write even an
// unchanged value.
void storeSignalValue(int slot, FixedPoint value) {
    ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return;
    rec->valueIndex[kTransferColumn] = value;
    rec->refreshPrm = true;
}

// Same splitting as setParameterChainValue, for signal chains.
void setSignalValue(int firstSlot, FixedPoint value) {
    if (!isMultiRegisterSignal(firstSlot)) {
        storeSignalValue(firstSlot, value);
        return;
    }
    const quint64 whole = quint64(wholePart(value));
    int k = 0;
    forEachSignalInChain(firstSlot, [&](int slot, const ParameterRecord &) {
        const quint64 word = k < 4 ? (whole >> (16 * k)) & 0xFFFFu : 0;
        storeSignalValue(slot, FixedPoint(word) * kFixedOne);
        ++k;
    });
}

// Copies the entry as a whole, so a chain is packed from one column and re-split into the other.
void copyColumnValue(int slot, int from, int to, bool mark) {
    if (from != to)
        setParameterValue(slot, to, mark, getParameterValue(slot, from, false));
}

// Copies only this record's own column value, without the clock update.
void copyColumnValueRaw(int slot, int from, int to, bool mark) {
    if (from != to)
        storeColumnValue(slot, to, mark, columnValue(slot, from, false));
}

// ---- Registers

void registerToParameter(int slot, int column, quint16 word) {
    // Converts a 16-bit drive word into the column value. The word is sign-extended only when the
    // parameter's minimum is negative, then divided by the divisor. With divisor 10, 250 becomes
    // 25.0, and 0xFFF6 with a negative minimum becomes -1.0. A zero divisor stores nothing.
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec || !validColumn(column))
        return;
    const FixedPoint divisor = parameterDivisor(slot);
    if (divisor == 0)
        return;
    qint64 whole = word;
    if ((word & 0x8000u) && parameterMinimum(slot, column) < 0)
        whole = -(65536 - qint64(word));
    FixedPoint value = whole * kFixedOne;
    // The drive sends the disabled value as it is, unscaled (as parameterToRegister sends it),
    // so the word is judged by itself, not by what the column held before.
    const bool disabledWord = isDisablableType(rec->editType) && value == rec->disabledValue;
    if (!disabledWord && divisor != kFixedOne)
        value = divideFixed(value, divisor);
    storeColumnValue(slot, column, false, value);
}

// Reverses registerToParameter: 25.0 with divisor 10 sends 250, -1.0 sends 0xFFF6, and a disabled
// column sends its value unscaled.
quint16 parameterToRegister(int slot, int column) {
    if (!isParameterSlot(slot) || !validColumn(column))
        return 0;
    FixedPoint value = columnValue(slot, column, false);
    if (!isParameterDisabled(slot, column))
        value = multiplyFixed(value, parameterDivisor(slot));
    return fixedToRegister(value);
}

void registerToSignal(int slot, quint16 word) {
    // Extracts the signal's field from the word and sign-extends it from the field's own top bit
    // when the signal's minimum is negative. The value is then scaled and stored. Advanced signals
    // with a mask or shift order store the field unscaled.
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return;
    const bool advanced = rec->editType == kSignalAdvanced;
    const AdvancedSignalOperations &ops = rec->advancedOscOperations;
    RegisterField field{word, 16};
    if (advanced) {
        // In mask-then-shift, value1 is the mask and value2 the shift; shift-then-mask swaps them.
        // Other advanced orders keep the whole 16-bit word.
        if (ops.order == aooMaskThenShift)
            field = maskThenShift(word, getValueInteger(ops.value1, false), getValueInteger(ops.value2, false));
        else if (ops.order == aooShiftThenMask)
            field = shiftThenMask(word, getValueInteger(ops.value1, false), getValueInteger(ops.value2, false));
    } else {
        field = maskThenShift(word, rec->mask, rec->shift);
    }
    // A negative reading is the sign of the field itself, not of the whole word: a signal that
    // lives in some bits of a register is extended from its own top bit.
    qint64 whole = field.value;
    // Field 0xB of width 4 with a negative minimum reads as 11 - 16 = -5.
    if (field.width > 0 && (field.value >> (field.width - 1)) & 1u && signalMinimum(slot) < 0)
        whole = qint64(field.value) - (qint64(1) << field.width);
    FixedPoint value = whole * kFixedOne;
    if (advanced) {
        const FixedPoint v1 = getValue(ops.value1, false);
        const FixedPoint v2 = getValue(ops.value2, false);
        // A zero or unit divisor and a unit multiplier are skipped, so they add no rounding.
        auto divide = [&](FixedPoint by) {
            if (by != 0 && by != kFixedOne)
                value = divideFixed(value, by);
        };
        auto multiply = [&](FixedPoint by) {
            if (by != kFixedOne)
                value = multiplyFixed(value, by);
        };
        // value1 is always the divisor and value2 the multiplier; only their order changes. The
        // order matters because each step rounds half-even.
        if (ops.order == aooDivideThenMultiply) {
            divide(v1);
            multiply(v2);
        } else if (ops.order == aooMultiplyThenDivide) {
            multiply(v2);
            divide(v1);
        }
    } else {
        const FixedPoint divisor = signalDivisor(slot);
        // Non-advanced signals with a zero divisor store nothing and keep the previous reading.
        if (divisor == 0)
            return;
        if (divisor != kFixedOne)
            value = divideFixed(value, divisor);
    }
    storeSignalValue(slot, value);
}

// ---- Texts

QString formatParameterValue(int slot, FixedPoint value) {
    // Time-of-day values print as hhmm, so 730 prints 07:30; all others print with decimals taken
    // from the divisor.
    if (isTimeOfDayParameter(slot)) {
        const qint64 hhmm = wholePart(value);
        return QString::asprintf("%.2d:%.2d", int(hhmm / 100), int(hhmm % 100));
    }
    return fixedToStr(parameterDecimals(slot), 0, value);
}

// A disabled column shows its disabled text before any other form.
QString parameterValueText(int slot, int column, bool clock) {
    if (!isParameterSlot(slot))
        return QString();
    if (isParameterDisabled(slot, column))
        return parameterRecord(slot)->disabledText;
    if (isTextParameter(slot))
        return textParameterValue(slot, column);
    return numericParameterText(slot, column, clock);
}

QString numericParameterText(int slot, int column, bool clock) {
    if (!isParameterSlot(slot))
        return QString();
    return formatParameterValue(slot, getParameterValue(slot, column, clock));
}

QString disabledTextOf(int slot) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec ? rec->disabledText : QString();
}

// Each record's low 16 bits hold two characters, low byte first, so 0x4241 reads AB. The first
// zero byte ends the text, and the records after it add nothing.
QString textParameterValue(int slot, int column) {
    if (!validColumn(column))
        return QString();
    QString text;
    bool ended = false;
    forEachParameterInChain(slot, [&](int, const ParameterRecord &rec) {
        const quint16 word = quint16(quint64(wholePart(rec.valueIndex[size_t(column)])) & 0xFFFFu);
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

// List signals show their item text, which is empty when the value matches no item.
QString signalValueText(int slot, bool demoMode) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return QString();
    if (isListSignal(slot)) {
        const int item = findListItem(rec->valueStr, signalValue(slot, demoMode));
        return item >= 0 ? rec->valueStr.strarray[size_t(item + 1)] : QString();
    }
    return signalNumericText(slot, demoMode);
}

// Time signals are formatted as durations, all others with the signal's decimals.
QString signalNumericText(int slot, bool demoMode) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return QString();
    const FixedPoint value = signalValue(slot, demoMode);
    if (isTimeSignal(slot))
        return durationText(*rec, value);
    return fixedToStr(signalDecimals(slot), 0, value);
}

QString dependencyValueText(int index, bool clock, bool demoMode, int column) {
    if (hasSignalDependency(index))
        return signalValueText(dependencySlotOf(index), demoMode);
    if (hasParameterDependency(index))
        return parameterValueText(dependencySlotOf(index), column, clock);
    return QString();
}

// Menu letter, sub-menu character and a three-digit number: menu A, sub 1 and prmnum 5 give
// A1-005.
QString parameterCodeText(int slot) {
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec)
        return QStringLiteral("N/A");
    return QString(rec->menu) + rec->menuSub + QString::asprintf("-%.3d", int(rec->prmnum));
}

// Builds "minimum to maximum", then adds the units and " or " with the disabled text when present.
// There is no hint for text parameters or invalid slots.
std::optional<QString> parameterRangeHintText(int slot, int column) {
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec || isTextParameter(slot))
        return std::nullopt;
    QString hint = formatParameterValue(slot, parameterMinimum(slot, column)) + QStringLiteral(" to ") +
                   formatParameterValue(slot, parameterMaximum(slot, column));
    const QString units = parameterUnits(slot, column);
    if (!units.isEmpty())
        hint += QLatin1Char(' ') + units;
    if (hasDisabledValue(slot))
        hint += QStringLiteral(" or ") + rec->disabledText;
    return hint;
}

// ---- Lists

int findListItem(const ValueList &list, FixedPoint value) {
    // Items sit at positions 1..total, capped at kMaxListItems, and their values are whole
    // numbers, so only a value with no fraction can match. The first match wins, and the result is
    // 0-based.
    const int count = qBound(0, int(list.total), kMaxListItems);
    for (int i = 1; i <= count; ++i)
        if (FixedPoint(list.trvalue[size_t(i)]) * kFixedOne == value)
            return i - 1;
    return -1;
}

int listIndexOfValue(int slot, FixedPoint value) {
    // Gives -1 for any slot that is not a list parameter.
    if (!isListParameter(slot))
        return -1;
    return findListItem(parameterRecord(slot)->valueStr, value);
}

int listIndexInColumn(int slot, int column) { return listIndexOfValue(slot, columnValue(slot, column, false)); }

// Items can be switched off per setting column. Choosing such an item warns the user and yields
// Default, as does a value that matches no item.
QString listTextOfValue(int slot, int column, const QString &Default, FixedPoint value) {
    const int item = listIndexOfValue(slot, value);
    if (item < 0)
        return Default;
    const ParameterRecord *rec = parameterRecord(slot);
    const size_t position = size_t(item + 1);
    if (rec->valueStr.enableA[position][size_t(settingColumnOf(column))])
        return rec->valueStr.strarray[position];
    showWarning(QStringLiteral("Parameter setting disabled: ") + rec->title);
    return Default;
}

QString signalListText(int slot, const QString &Default, FixedPoint value) {
    if (!isListSignal(slot))
        return Default;
    const ParameterRecord *rec = signalRecord(slot);
    const int item = findListItem(rec->valueStr, value);
    return item >= 0 ? rec->valueStr.strarray[size_t(item + 1)] : Default;
}

QString signalListExtText(int slot, const QString &Default, bool demoMode) {
    if (!isListSignal(slot))
        return Default;
    const ParameterRecord *rec = signalRecord(slot);
    const int item = findListItem(rec->valueStr, signalValue(slot, demoMode));
    return item >= 0 ? rec->valueStr.ext[size_t(item + 1)] : Default;
}

// Columns past the setting columns, such as the transfer column, fall back to the selected control
// mode, clamped to a valid setting column.
int settingColumnOf(int column) {
    if (column >= 0 && column < kSettingColumns)
        return column;
    return qBound(0, int(programState().selectedControlMode), kSettingColumns - 1);
}

// ---- Range rules

bool isValueInRange(int slot, int column, FixedPoint value) {
    // Bounds are inclusive. Outside them, only the exact disabled value of a type that has one is
    // accepted.
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec)
        return false;
    if (parameterMinimum(slot, column) <= value && value <= parameterMaximum(slot, column))
        return true;
    return hasDisabledValue(slot) && value == rec->disabledValue;
}

// A slot that is not a parameter returns the value unchanged. When the minimum exceeds the
// maximum, the minimum wins.
FixedPoint clampToRange(int slot, int column, FixedPoint value) {
    if (!isParameterSlot(slot))
        return value;
    const FixedPoint minimum = parameterMinimum(slot, column);
    const FixedPoint maximum = parameterMaximum(slot, column);
    // Time-of-day values are clamped as minutes of the day and rebuilt as hhmm. For example, 2575
    // is 02:15, which with bounds 0600..1800 becomes 0600. A negative value or bound yields the
    // minimum.
    if (isTimeOfDayParameter(slot)) {
        const auto minutes = hhmmMinutes(value);
        const auto low = hhmmMinutes(minimum);
        const auto high = hhmmMinutes(maximum);
        if (!minutes || !low || !high)
            return minimum;
        const int chosen = qMax(*low, qMin(*high, *minutes));
        return FixedPoint((chosen / 60) * 100 + chosen % 60) * kFixedOne;
    }
    return qMax(minimum, qMin(maximum, value));
}

// Fraction of a day: 1230 gives 750 / 1440, about 0.521. A negative value gives nothing.
std::optional<double> hhmmToTime(FixedPoint value) {
    const auto minutes = hhmmMinutes(value);
    if (!minutes)
        return std::nullopt;
    return *minutes / 1440.0;
}

// Rounds to the nearest multiple of the step, with a tie going to the even multiple, and warns
// each time it changes the value. With step 0.5, 1.3 becomes 1.5 and 1.25 becomes 1.0.
FixedPoint adjustToStepSize(int slot, FixedPoint value) {
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec || rec->stepSize == 0 || value % rec->stepSize == 0)
        return value;
    const FixedPoint adjusted = saturate(divideHalfEven(value, rec->stepSize) * rec->stepSize);
    showWarning(QStringLiteral("Parameter has to be set in increments of ") +
                fixedToStr(parameterDecimals(slot), 0, rec->stepSize) +
                QStringLiteral(", the value entered will be automatically adjusted."));
    return adjusted;
}

}  // namespace kln2
