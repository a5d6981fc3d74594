/*
 * Converts, stores and formats the values of parameter and signal records, all held as FixedPoint
 * numbers scaled by kFixedOne. Records are reached by slot through ParameterRecord and
 * SignalRecord; multi-register entries are chains of records whose 16-bit whole parts are packed
 * into one number when read and split back into words when written. Drive register words are
 * scaled into Value_Index by the record's divisor, or for advanced signals by mask, shift,
 * multiply and divide steps, and ParameterToRegister reverses the parameter scaling. Signal
 * bounds, units and advanced values may name other entries, and those links are followed at most
 * kMaxDependencyDepth levels deep. Reading a signal in demo mode first writes a generated value,
 * and reading a clock parameter first stores the current time.
 */
#include "drivemodel/prmvalues.h"

#include "drivemodel/modelclock.h"
#include "drivemodel/prmedittext.h"
#include "drivemodel/prmpredicates.h"
#include "drivemodel/programstate.h"
#include "drivemodel/randomsource.h"
#include "foundation/zanshared.h"
#include "platform/promptservice.h"

#include <limits>

namespace kln2 {

namespace {

// Dependencies (units borrowed from another entry, advanced values naming another entry) are
// followed this many levels at most, so that a definition naming itself, directly or through
// others, ends instead of recursing without bound.
constexpr int kMaxDependencyDepth = 4;

using Wide = __int128;

// Clamps a 128-bit intermediate result to the FixedPoint range, so a scaled product or quotient
// that overflows gives the nearest limit instead of wrapping.
FixedPoint saturate(Wide value) {
    if (value > Wide(std::numeric_limits<FixedPoint>::max()))
        return std::numeric_limits<FixedPoint>::max();
    if (value < Wide(std::numeric_limits<FixedPoint>::min()))
        return std::numeric_limits<FixedPoint>::min();
    return FixedPoint(value);
}

// numerator / denominator to the nearest whole number, an exact half to the even neighbour.
Wide divideHalfEven(Wide numerator, Wide denominator) {
    // The sign is moved to the numerator so that the floor correction below always works against a
    // positive denominator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    Wide quotient = numerator / denominator;
    Wide remainder = numerator % denominator;
    // Example: -7 / 2 truncates to -3 with remainder -1, which becomes -4 with remainder 1. The
    // doubled remainder then equals 2, and -4 is even, so -3.5 rounds to -4; 7 / 2 gives 3
    // remainder 1, which is odd, so 3.5 rounds to 4.
    if (remainder < 0) {  // floor division, so that the remainder lies in 0..denominator-1
        quotient -= 1;
        remainder += denominator;
    }
    const Wide twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient % 2) != 0))
        quotient += 1;
    return quotient;
}

// The raw product carries the kFixedOne scale twice, so one division by kFixedOne, rounded half to
// even, brings it back to a single scale.
FixedPoint multiplyFixed(FixedPoint a, FixedPoint b) { return saturate(divideHalfEven(Wide(a) * b, kFixedOne)); }

// Division by zero returns the dividend unchanged rather than failing, and callers rely on this as
// "no scaling".
FixedPoint divideFixed(FixedPoint a, FixedPoint b) {
    if (b == 0)
        return a;
    // The dividend is scaled up by kFixedOne first so that the quotient keeps the fixed-point
    // scale.
    return saturate(divideHalfEven(Wide(a) * kFixedOne, b));
}

// Integer division truncates toward zero, so -1.5 gives -1 and not -2.
qint64 wholePart(FixedPoint value) { return value / kFixedOne; }

bool validColumn(int column) { return column >= 0 && column < kValueColumns; }

// Calls f with each slot and its record along a parameter chain, starting at Slot. The walk goes
// on while StepParameterChain returns false, and a slot with no record calls f nothing.
template <typename F>
void forEachParameterInChain(int slot, F f) {
    if (!ParameterRecord(slot))
        return;
    do {
        f(slot, *ParameterRecord(slot));
    } while (!StepParameterChain(slot, true));
}

// Same walk as forEachParameterInChain, over signal records and StepSignalChain.
template <typename F>
void forEachSignalInChain(int slot, F f) {
    if (!SignalRecord(slot))
        return;
    do {
        f(slot, *SignalRecord(slot));
    } while (!StepSignalChain(slot, true));
}

// Position of the temperature-units parameter's value among its list items, in Column.
int temperatureUnitIndex(int column) { return ListIndexInColumn(DependencySlotOf(deiTemperatureUnits), column); }

// Picks the range whose position matches the list position of the temperature-units parameter's
// current value. Returns null when that value is not in the list or when the record has fewer
// ranges than that position.
const TPrmRange *temperatureRange(const PRM_REC &rec, int column) {
    const int i = temperatureUnitIndex(column);
    if (i < 0 || size_t(i) >= rec.Range_Step.Ranges.size())
        return nullptr;
    return &rec.Range_Step.Ranges[size_t(i)];
}

// ---- Signals, with the depth of the dependency being followed

FixedPoint signalMaximum(int slot, bool demoMode, int depth);
// Declared ahead because getValue and these functions call each other.
FixedPoint signalMinimum(int slot, bool demoMode, int depth);
FixedPoint signalValue(int slot, bool demoMode, int depth);

// Resolution order: a scaling quantity is read directly at any depth; past the depth cap the
// literal Value is returned; a signal link recurses one level deeper; a parameter link reads the
// transfer column without recursing. When nothing matches, including an IndexType that no case
// covers, the literal Value is used.
FixedPoint getValue(const TAdvancedOscValue &value, bool demoMode, int depth) {
    const int index = value.Index.Index;
    if (IsScalingDependency(index))
        return ScalingValue(index);
    if (depth >= kMaxDependencyDepth)
        return value.Value;
    if (HasSignalDependency(index)) {
        const int slot = DependencySlotOf(index);
        switch (value.Index.IndexType) {
        case aitDivisor: return SignalDivisor(slot);
        case aitMaximum: return signalMaximum(slot, demoMode, depth + 1);
        case aitMinimum: return signalMinimum(slot, demoMode, depth + 1);
        case aitValue: return signalValue(slot, demoMode, depth + 1);
        }
    }
    if (HasParameterDependency(index)) {
        const int slot = DependencySlotOf(index);
        switch (value.Index.IndexType) {
        case aitDivisor: return ParameterDivisor(slot);
        case aitMaximum: return ParameterMaximum(slot, kTransferColumn);
        case aitMinimum: return ParameterMinimum(slot, kTransferColumn);
        case aitValue: return GetParameterValue(slot, kTransferColumn, false);
        }
    }
    return value.Value;
}

// Fixed-function signal kinds take their maximum from a scaling quantity, and advanced signals
// take it from their own range through getValue. Every other kind, including power with no format,
// falls back to the record's range, packed across the chain for multi-register signals.
FixedPoint signalMaximum(int slot, bool demoMode, int depth) {
    const PRM_REC *rec = SignalRecord(slot);
    if (!rec)
        return 0;
    switch (rec->EDIT_TYPE) {
    case kSignalAnalogIn1: return ScalingValue(Max_AIn1);
    case kSignalAnalogIn2: return ScalingValue(Max_AIn2);
    case kSignalCurrent: return ScalingValue(Max_Curr);
    case kSignalFrequency: return ScalingValue(Max_Freq);
    case kSignalTemperature: return ScalingValue(Max_Temp);
    case kSignalVoltage: return ScalingValue(Max_Volt);
    case kSignalAdvanced: return getValue(rec->AdvancedOscRange.Maximum, demoMode, depth);
    case kSignalMultiRegisterPower:
        // Integer division of the fixed-point number by 1000 turns, for example, 75000.0 into
        // 75.0.
        if (rec->PowerFormat == pofKilowatts)
            return ScalingValue(Max_Powr) / 1000;
        if (rec->PowerFormat != pofNone)
            return ScalingValue(Max_Powr);
        break;
    default: break;
    }
    // Kind 2 selects the maximum; the default of 0 never applies here because the record exists.
    return SignalRangeValue(slot, 2, 0);
}

FixedPoint signalMinimum(int slot, bool demoMode, int depth) {
    const PRM_REC *rec = SignalRecord(slot);
    if (!rec)
        return 0;
    if (rec->EDIT_TYPE == kSignalAdvanced)
        return getValue(rec->AdvancedOscRange.Minimum, demoMode, depth);
    return SignalRangeValue(slot, 1, 0);
}

// With demoBase the chain packs each record's DemoModeBase instead of its transfer-column value.
FixedPoint packedSignalColumn(int slot, bool demoBase) {
    std::vector<FixedPoint> values;
    forEachSignalInChain(slot, [&](int, const PRM_REC &rec) {
        values.push_back(demoBase ? rec.DemoModeBase : rec.Value_Index[kTransferColumn]);
    });
    return PackRegisterWords(values);
}

// Builds a demo reading from the record's base. The base may move by a small random deviation, is
// rounded to a whole number when the divisor is one, and is then written back through
// SetSignalValue, which splits it across a chain.
void generateDemoValue(int slot, int depth) {
    const PRM_REC *rec = SignalRecord(slot);
    if (!rec)
        return;
    // A chain packs the whole parts of its bases; a single record keeps its fraction (the
    // power factor's base is 0.8).
    FixedPoint base = IsMultiRegisterSignal(slot) ? packedSignalColumn(slot, true) : rec->DemoModeBase;
    const FixedPoint maximum = signalMaximum(slot, true, depth);
    // Example: a base of 80.0 against a maximum of 60.0 and a minimum of 0 becomes 30.0.
    if (base > maximum)
        base = qMax(signalMinimum(slot, true, depth), maximum / 2);
    FixedPoint deviation = 0;
    RandomSource &random = randomSource();
    // A deviation is applied only when DemoModeRange is set and Random(11) yields 9 or 10.
    if (rec->DemoModeRange != 0 && random.Random(11) >= 9) {
        // DemoModeRange is a percentage of the base, capped at 100. For example, base 50.0 with
        // range 10 gives a bound of 5.0, but the deviation below is also limited to the random
        // fraction, so it stays under one whole unit.
        const FixedPoint bound = saturate(Wide(base) * qMin<int>(rec->DemoModeRange, 100) / 100);
        const FixedPoint fraction = random.Random(int(kFixedOne));  // 0 <= r < 1, four decimals
        deviation = qMin(bound, fraction);
        if (random.Random(2) == 1)
            deviation = -deviation;
    }
    FixedPoint value = base + deviation;
    // A divisor of one means a whole-number signal, so the demo value is rounded half away from
    // zero.
    if (SignalDivisor(slot) == kFixedOne)
        value = RoundHalfAway(value) * kFixedOne;
    SetSignalValue(slot, value);
}

// In demo mode this writes a fresh value before reading it, so every demo read changes the stored
// signal.
FixedPoint signalValue(int slot, bool demoMode, int depth) {
    if (!IsSignalSlot(slot))
        return 0;
    if (demoMode)
        generateDemoValue(slot, depth);
    return IsMultiRegisterSignal(slot) ? SignalPackedValue(slot) : SignalStoredValue(slot);
}

// The units are built by successive overrides, and later ones win: first the first range's Ext,
// then the matching list item's Ext, then a linked signal's or parameter's units, then the
// temperature range. A signal link past the depth cap yields empty units.
QString signalUnits(int slot, bool demoMode, int depth) {
    const PRM_REC *rec = SignalRecord(slot);
    if (!rec)
        return QString();
    QString units = rec->Range_Step.Ranges.empty() ? QString() : rec->Range_Step.Ranges.front().Ext;
    if (IsListSignal(slot)) {
        const int item = FindListItem(rec->ValueSTR, signalValue(slot, demoMode, depth));
        if (item >= 0)
            units = rec->ValueSTR.Ext[size_t(item + 1)];
    }
    const int dependency = rec->Dependencies[dtiUnits];
    if (HasSignalDependency(dependency))
        units = depth >= kMaxDependencyDepth ? QString()
                                             : signalUnits(DependencySlotOf(dependency), demoMode, depth + 1);
    else if (HasParameterDependency(dependency))
        units = ParameterUnits(DependencySlotOf(dependency), kTransferColumn);
    if (rec->EDIT_TYPE == kSignalTemperature) {
        if (const TPrmRange *range = temperatureRange(*rec, kTransferColumn))
            units = range->Ext;
    }
    return units;
}

// A field of a register word with its width in bits, for the sign of a negative reading.
struct RegisterField {
    quint32 value = 0;
    int width = 16;
};

// Gives the position of the highest set bit, not the count of set bits: 0x0F0 gives 8, and 0 gives
// 0.
int bitWidth(quint32 mask) {
    int width = 0;
    while (mask) {
        ++width;
        mask >>= 1;
    }
    return width;
}

// A negative shift is treated as no shift, and a shift of 32 or more yields 0 instead of an
// undefined shift.
quint32 shiftRight(quint32 word, qint64 shift) {
    if (shift <= 0)
        return word;
    return shift >= 32 ? 0 : word >> shift;
}

// A mask of 0 stands for the whole word. Example: word 0xABCD, mask 0x0FF0, shift 4 gives value
// 0xBC and width 8.
RegisterField maskThenShift(quint16 word, qint64 mask, qint64 shift) {
    const quint32 m = mask == 0 ? 0xFFFFu : quint32(mask) & 0xFFFFu;
    return {shiftRight(word & m, shift), bitWidth(shiftRight(m, shift))};
}

// The mask is cut to the bits that survive the shift. Example: word 0xABCD, shift 8, mask 0x0F
// gives value 0xB and width 4; here a mask of 0 gives width 0.
RegisterField shiftThenMask(quint16 word, qint64 shift, qint64 mask) {
    const quint32 shifted = shiftRight(word, shift);
    const quint32 m = quint32(mask) & shiftRight(0xFFFFu, shift);
    return {shifted & m, bitWidth(m)};
}

// Automatic formats convert the whole part to days: the unit setting, clamped to 0..4, picks how
// many units make a day (86400e6 for microseconds down to 24 for hours). Flags 0, 1 and 2 tell
// FormatDuration which fields to always show.
QString durationText(const PRM_REC &rec, FixedPoint value) {
    const qint64 whole = wholePart(value);
    switch (rec.TimeFormat) {
    case tifAutomatic:
    case tifAutomatic_AlwaysShowHours:
    case tifAutomatic_AlwaysShowMinutes: {
        static constexpr double kUnitsPerDay[] = {86400e6, 86400e3, 86400.0, 1440.0, 24.0};
        const int unit = qBound(0, int(rec.AutomaticTimeUnits), 4);
        const quint8 flags = rec.TimeFormat == tifAutomatic ? 0 : rec.TimeFormat == tifAutomatic_AlwaysShowHours ? 1 : 2;
        QString text;
        FormatDuration(flags, text, double(whole) / kUnitsPerDay[unit]);
        return text;
    }
    // An hhmm value such as 1230 prints as "12:30", and a minutes-and-seconds value 530 prints as
    // "5:30".
    case tifHoursAndMinutes: return QString::asprintf("%.2d:%.2d", int(whole / 100), int(whole % 100));
    case tifMinutesAndSeconds: return QString::asprintf("%.1d:%.2d", int(whole / 100), int(whole % 100));
    case tifNone: break;
    }
    // No time format: the value is printed with no decimals.
    return FixedToStr(0, 0, value);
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

QString FixedToStr(int Decimals, int Flag, FixedPoint Value) {
    // A width of 0 is passed to FormatFixedWidth.
    QString text;
    FormatFixedWidth(0, Decimals, quint8(Flag), text, Value);
    return text;
}

FixedPoint StrToFixed(const QString &Text, int Flag) { return TextToFixed(Text, quint8(Flag), 0); }

FixedPoint StrToFixedDef(const QString &Text, int Flag, FixedPoint Default) {
    return TextToFixed(Text, quint8(Flag), Default);
}

// Rounds the magnitude so that halves go away from zero: 2.5 gives 3, -2.5 gives -3 and 2.4 gives
// 2. The result is a plain integer, not a FixedPoint.
qint64 RoundHalfAway(FixedPoint Value) {
    const Wide magnitude = Value < 0 ? -Wide(Value) : Wide(Value);
    Wide whole = magnitude / kFixedOne;
    if (magnitude % kFixedOne >= kFixedOne / 2)
        whole += 1;
    return qint64(Value < 0 ? -whole : whole);
}

// Counts divisions by ten until the divisor falls below 10.0: 100.0 gives 2, 50.0 gives 1, and
// anything under 10.0 gives 0.
int DecimalsOfDivisor(FixedPoint Divisor) {
    int decimals = 0;
    while (Divisor >= 10 * kFixedOne) {
        Divisor /= 10;
        ++decimals;
    }
    return decimals;
}

FixedPoint PackRegisterWords(const std::vector<FixedPoint> &Values) {
    // Unsigned arithmetic: a chain wider than the fixed-point range wraps instead of
    // overflowing (no built-in entry comes near it).
    quint64 packed = 0;
    // Word k lands at bit 16k, and only the first four words count. Example: whole parts 1 and 2
    // pack to 0x00020001, which is 131073. A word above 65535 is added, not masked, so it spills
    // into the next word.
    for (size_t k = 0; k < Values.size() && k < 4; ++k)
        packed += quint64(wholePart(Values[k])) << (16 * k);
    return FixedPoint(packed * quint64(kFixedOne));
}

// The magnitude is rounded half to even, and a negative value becomes its two's-complement word:
// -1.0 gives 65535. A value such as -0.4 rounds to 0, and masking 65536 then gives 0.
quint16 FixedToRegister(FixedPoint Value) {
    const Wide magnitude = Value < 0 ? -Wide(Value) : Wide(Value);
    const Wide n = divideHalfEven(magnitude, kFixedOne);
    const Wide word = Value >= 0 ? n : 65536 - n;
    return quint16(quint64(word) & 0xFFFFu);
}

// ---- Ranges, divisors, units and decimals

FixedPoint RangeStepValue(const TPrmRangeStep &RangeStep, int Kind) {
    // Only the first range is consulted. Kind 1 is the minimum, 2 the maximum and 3 the divisor;
    // any other kind, or an empty range list for kinds 1 and 2, gives 0.
    switch (Kind) {
    case 1: return RangeStep.Ranges.empty() ? 0 : RangeStep.Ranges.front().Minimum;
    case 2: return RangeStep.Ranges.empty() ? 0 : RangeStep.Ranges.front().Maximum;
    case 3: return RangeStep.Divisor;
    default: return 0;
    }
}

// Creates the first range when none exists, so that a bound can always be stored; kinds other than
// 1, 2 and 3 are ignored.
void SetRangeStepValue(TPrmRangeStep &RangeStep, int Kind, FixedPoint Value) {
    if (Kind == 3) {
        RangeStep.Divisor = Value;
        return;
    }
    if (Kind != 1 && Kind != 2)
        return;
    if (RangeStep.Ranges.empty())
        RangeStep.Ranges.resize(1);
    (Kind == 1 ? RangeStep.Ranges.front().Minimum : RangeStep.Ranges.front().Maximum) = Value;
}

// For a chain, the bounds of every record are packed the same way as values, so packed values and
// packed bounds compare directly. Default is returned only when no record exists.
FixedPoint ParameterRangeValue(int Slot, int Kind, FixedPoint Default) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec)
        return Default;
    if ((Kind == 1 || Kind == 2) && IsMultiRegisterParameter(Slot)) {
        std::vector<FixedPoint> bounds;
        forEachParameterInChain(Slot, [&](int, const PRM_REC &r) { bounds.push_back(RangeStepValue(r.Range_Step, Kind)); });
        return PackRegisterWords(bounds);
    }
    return RangeStepValue(rec->Range_Step, Kind);
}

FixedPoint SignalRangeValue(int Slot, int Kind, FixedPoint Default) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return Default;
    if ((Kind == 1 || Kind == 2) && IsMultiRegisterSignal(Slot)) {
        std::vector<FixedPoint> bounds;
        forEachSignalInChain(Slot, [&](int, const PRM_REC &r) { bounds.push_back(RangeStepValue(r.Range_Step, Kind)); });
        return PackRegisterWords(bounds);
    }
    return RangeStepValue(rec->Range_Step, Kind);
}

FixedPoint ParameterDivisor(int Slot) { return ParameterRangeValue(Slot, 3, kFixedOne); }

// Frequency signals use the positive Scaling_Hz quantity as their divisor, and otherwise fall back
// to the first range's divisor, which defaults to kFixedOne.
FixedPoint SignalDivisor(int Slot) {
    if (IsFrequencySignal(Slot)) {
        const FixedPoint scaling = ScalingValue(Scaling_Hz);
        if (scaling > 0)
            return scaling;
    }
    return SignalRangeValue(Slot, 3, kFixedOne);
}

// Temperature parameters take the bound of the range matching the selected temperature units,
// falling back to the first range. Otherwise, chain packing applies only when rec is the record
// stored at a positive slot.
FixedPoint recordBound(const PRM_REC &rec, int slot, int kind, int column) {
    if (rec.EDIT_TYPE == kEditTemperature) {
        if (const TPrmRange *range = temperatureRange(rec, column))
            return kind == 1 ? range->Minimum : range->Maximum;
        return RangeStepValue(rec.Range_Step, kind);
    }
    if (slot > 0 && ParameterRecord(slot) == &rec)
        return ParameterRangeValue(slot, kind, 0);
    return RangeStepValue(rec.Range_Step, kind);
}

QString recordUnits(const PRM_REC &rec, int column) {
    if (rec.EDIT_TYPE == kEditTemperature) {
        const TPrmRange *range = temperatureRange(rec, column);
        return range ? range->Ext : QString();
    }
    return rec.Range_Step.Ranges.empty() ? QString() : rec.Range_Step.Ranges.front().Ext;
}

FixedPoint ParameterMaximum(int Slot, int Column) {
    const PRM_REC *rec = ParameterRecord(Slot);
    return rec ? recordBound(*rec, Slot, 2, Column) : 0;
}

FixedPoint ParameterMinimum(int Slot, int Column) {
    const PRM_REC *rec = ParameterRecord(Slot);
    return rec ? recordBound(*rec, Slot, 1, Column) : 0;
}

FixedPoint SignalMaximum(int Slot) { return signalMaximum(Slot, false, 0); }

FixedPoint SignalMinimum(int Slot) { return signalMinimum(Slot, false, 0); }

QString ParameterUnits(int Slot, int Column) {
    const PRM_REC *rec = ParameterRecord(Slot);
    return rec ? recordUnits(*rec, Column) : QString();
}

QString SignalUnits(int Slot, bool DemoMode) { return signalUnits(Slot, DemoMode, 0); }

QString DependencyUnits(int Index, int Column, const QString &Text, bool DemoMode) {
    if (HasSignalDependency(Index))
        return SignalUnits(DependencySlotOf(Index), DemoMode);
    if (HasParameterDependency(Index))
        return ParameterUnits(DependencySlotOf(Index), Column);
    return Text;
}

// Decimals follow the divisor, so a divisor of 100.0 shows two decimals.
int ParameterDecimals(int Slot) { return IsParameterSlot(Slot) ? DecimalsOfDivisor(ParameterDivisor(Slot)) : 0; }

int SignalDecimals(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return 0;
    if (rec->EDIT_TYPE == kSignalAdvanced)
        return int(qBound<qint64>(0, GetValue_Integer(rec->AdvancedOscPrecision, false), qint64(18)));
    return DecimalsOfDivisor(SignalDivisor(Slot));
}

// Forces the stored selector into 1..kScalingChannels before any read, because ScalingValue
// indexes with Selector - 1.
void SelectScalingColumn() {
    quint8 &selector = State().ScalingCache.Selector;
    selector = qBound<quint8>(1, selector, kScalingChannels);
}

FixedPoint ScalingValue(int Quantity) {
    SelectScalingColumn();
    if (!IsScalingDependency(Quantity))
        return 0;
    const TScalingCache &cache = State().ScalingCache;
    return cache.Values[size_t(Quantity - kFirstScalingDependency)][size_t(cache.Selector - 1)];
}

FixedPoint GetValue(const TAdvancedOscValue &Value, bool DemoMode) { return getValue(Value, DemoMode, 0); }

qint64 GetValue_Integer(const TAdvancedOscValue &Value, bool DemoMode) { return wholePart(GetValue(Value, DemoMode)); }

// ---- Values

FixedPoint ColumnValue(int Slot, int Column, bool Clock) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec || !validColumn(Column))
        return 0;
    if (Clock && IsSettingColumn(Column)) {
        const auto &registers = State().SpecialRegisters;
        for (int entry = srMonth; entry <= srSecond; ++entry) {
            if (registers[size_t(entry)] != rec->PRMADDR)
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
            StoreColumnValue(Slot, Column, false, FixedPoint(part) * kFixedOne);
            break;
        }
    }
    return rec->Value_Index[size_t(Column)];
}

// A chain is packed from all of its records and ignores Clock.
FixedPoint GetParameterValue(int Slot, int Column, bool Clock) {
    if (IsMultiRegisterParameter(Slot))
        return ParameterPackedValue(Slot, Column);
    return ColumnValue(Slot, Column, Clock);
}

FixedPoint ParameterPackedValue(int Slot, int Column) {
    if (!validColumn(Column))
        return 0;
    std::vector<FixedPoint> values;
    forEachParameterInChain(Slot, [&](int, const PRM_REC &rec) { values.push_back(rec.Value_Index[size_t(Column)]); });
    return PackRegisterWords(values);
}

FixedPoint ParameterValueAsNumber(int Slot, int Column, bool AsNumber) {
    const FixedPoint value = GetParameterValue(Slot, Column, false);
    if (AsNumber && IsListParameter(Slot))
        return ListItemNumber(Slot, value);
    return value;
}

// Converts a list value to the number written in its item text, parsed with flag 1. A value not in
// the list, or text that does not parse, gives Value back.
FixedPoint ListItemNumber(int Slot, FixedPoint Value) {
    const int item = ListIndexOfValue(Slot, Value);
    if (item < 0)
        return Value;
    return StrToFixedDef(ParameterRecord(Slot)->ValueSTR.STRARRAY[size_t(item + 1)], 1, Value);
}

FixedPoint SignalStoredValue(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    return rec ? rec->Value_Index[kTransferColumn] : 0;
}

FixedPoint SignalPackedValue(int Slot) { return packedSignalColumn(Slot, false); }

FixedPoint SignalValue(int Slot, bool DemoMode) { return signalValue(Slot, DemoMode, 0); }

// Returns 0 when Index names neither a signal nor a parameter.
FixedPoint DependencyValue(int Index, bool Clock, bool DemoMode, int Column) {
    if (HasSignalDependency(Index))
        return SignalValue(DependencySlotOf(Index), DemoMode);
    if (HasParameterDependency(Index))
        return GetParameterValue(DependencySlotOf(Index), Column, Clock);
    return 0;
}

// ---- Storing

void StoreColumnValue(int Slot, int Column, bool Mark, FixedPoint Value) {
    PRM_REC *rec = ParameterRecord(Slot);
    if (!rec || !validColumn(Column))
        return;
    // Refresh_Prm is set even when the value is unchanged, so the row redraws anyway.
    rec->Refresh_Prm = true;
    FixedPoint &stored = rec->Value_Index[size_t(Column)];
    // An unchanged value returns here and never marks the project modified.
    if (stored == Value)
        return;
    stored = Value;
    ProgramState &s = State();
    // Only a marked store into the column of the selected control mode sets both modified flags.
    if (Mark && Column == s.SelectedControlMode)
        s.ProjectModified = {true, true};
}

void SetParameterValue(int Slot, int Column, bool Mark, FixedPoint Value) {
    if (IsMultiRegisterParameter(Slot))
        SetParameterChainValue(Slot, Column, Mark, Value);
    else
        StoreColumnValue(Slot, Column, Mark, Value);
}

// Splits the whole part into 16-bit words, low word first, one per chain record; records past the
// fourth get 0. A negative whole part is taken in two's complement, so -1 puts 0xFFFF in every
// word. Example: 131073 stores 1 and 2.
void SetParameterChainValue(int Slot, int Column, bool Mark, FixedPoint Value) {
    const quint64 whole = quint64(wholePart(Value));
    int k = 0;
    forEachParameterInChain(Slot, [&](int slot, const PRM_REC &) {
        const quint64 word = k < 4 ? (whole >> (16 * k)) & 0xFFFFu : 0;
        StoreColumnValue(slot, Column, Mark, FixedPoint(word) * kFixedOne);
        ++k;
    });
}

// Unlike StoreColumnValue, there is no change check and no modified mark.
void StoreSignalValue(int Slot, FixedPoint Value) {
    PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return;
    rec->Value_Index[kTransferColumn] = Value;
    rec->Refresh_Prm = true;
}

void SetSignalValue(int Slot, FixedPoint Value) {
    if (!IsMultiRegisterSignal(Slot)) {
        StoreSignalValue(Slot, Value);
        return;
    }
    const quint64 whole = quint64(wholePart(Value));
    int k = 0;
    forEachSignalInChain(Slot, [&](int slot, const PRM_REC &) {
        const quint64 word = k < 4 ? (whole >> (16 * k)) & 0xFFFFu : 0;
        StoreSignalValue(slot, FixedPoint(word) * kFixedOne);
        ++k;
    });
}

// Goes through SetParameterValue, so a chain is copied as one packed value, split across the
// chain.
void CopyColumnValue(int Slot, int From, int To, bool Mark) {
    if (From != To)
        SetParameterValue(Slot, To, Mark, GetParameterValue(Slot, From, false));
}

// Copies only the single record's column, without chain packing or clock handling.
void CopyColumnValueRaw(int Slot, int From, int To, bool Mark) {
    if (From != To)
        StoreColumnValue(Slot, To, Mark, ColumnValue(Slot, From, false));
}

// ---- Registers

void RegisterToParameter(int Slot, int Column, quint16 Word) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec || !validColumn(Column))
        return;
    const FixedPoint divisor = ParameterDivisor(Slot);
    if (divisor == 0)
        return;
    qint64 whole = Word;
    if ((Word & 0x8000u) && ParameterMinimum(Slot, Column) < 0)
        whole = -(65536 - qint64(Word));
    FixedPoint value = whole * kFixedOne;
    // The drive sends the disabled value as it is, unscaled (as ParameterToRegister sends it),
    // so the word is judged by itself, not by what the column held before.
    const bool disabledWord = IsDisablableType(rec->EDIT_TYPE) && value == rec->DisabledValue;
    if (!disabledWord && divisor != kFixedOne)
        value = divideFixed(value, divisor);
    StoreColumnValue(Slot, Column, false, value);
}

// The inverse of RegisterToParameter: 25.0 with a divisor of 10.0 becomes 250. A disabled value is
// sent unscaled.
quint16 ParameterToRegister(int Slot, int Column) {
    if (!IsParameterSlot(Slot) || !validColumn(Column))
        return 0;
    FixedPoint value = ColumnValue(Slot, Column, false);
    if (!IsParameterDisabled(Slot, Column))
        value = multiplyFixed(value, ParameterDivisor(Slot));
    return FixedToRegister(value);
}

// Advanced signals use their Order to choose either a bit extraction (mask/shift, with amounts
// taken from Value1 and Value2) or a scaling step, never both; other signals use the record's Mask
// and Shift and then its divisor.
void RegisterToSignal(int Slot, quint16 Word) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return;
    const bool advanced = rec->EDIT_TYPE == kSignalAdvanced;
    const TAdvancedOscOperations &ops = rec->AdvancedOscOperations;
    RegisterField field{Word, 16};
    if (advanced) {
        if (ops.Order == aooMaskThenShift)
            field = maskThenShift(Word, GetValue_Integer(ops.Value1, false), GetValue_Integer(ops.Value2, false));
        else if (ops.Order == aooShiftThenMask)
            field = shiftThenMask(Word, GetValue_Integer(ops.Value1, false), GetValue_Integer(ops.Value2, false));
    } else {
        field = maskThenShift(Word, rec->Mask, rec->Shift);
    }
    // A negative reading is the sign of the field itself, not of the whole word: a signal that
    // lives in some bits of a register is extended from its own top bit.
    qint64 whole = field.value;
    // Example: a 4-bit field 0xF on a signal whose minimum is negative becomes 15 - 16 = -1. A
    // zero-width field is never sign-extended.
    if (field.width > 0 && (field.value >> (field.width - 1)) & 1u && SignalMinimum(Slot) < 0)
        whole = qint64(field.value) - (qint64(1) << field.width);
    FixedPoint value = whole * kFixedOne;
    if (advanced) {
        const FixedPoint v1 = GetValue(ops.Value1, false);
        const FixedPoint v2 = GetValue(ops.Value2, false);
        // Value1 is the divisor and Value2 the multiplier. Dividing by 0 or by one is skipped, and
        // any Order other than the two scaling orders leaves the value unscaled.
        auto divide = [&](FixedPoint by) {
            if (by != 0 && by != kFixedOne)
                value = divideFixed(value, by);
        };
        auto multiply = [&](FixedPoint by) {
            if (by != kFixedOne)
                value = multiplyFixed(value, by);
        };
        if (ops.Order == aooDivideThenMultiply) {
            divide(v1);
            multiply(v2);
        } else if (ops.Order == aooMultiplyThenDivide) {
            multiply(v2);
            divide(v1);
        }
    } else {
        const FixedPoint divisor = SignalDivisor(Slot);
        // A divisor of 0 leaves the stored signal untouched.
        if (divisor == 0)
            return;
        if (divisor != kFixedOne)
            value = divideFixed(value, divisor);
    }
    StoreSignalValue(Slot, value);
}

// ---- Texts

QString FormatParameterValue(int Slot, FixedPoint Value) {
    // Time-of-day values print as hhmm, so 930 gives "09:30".
    if (IsTimeOfDayParameter(Slot)) {
        const qint64 hhmm = wholePart(Value);
        return QString::asprintf("%.2d:%.2d", int(hhmm / 100), int(hhmm % 100));
    }
    return FixedToStr(ParameterDecimals(Slot), 0, Value);
}

// A disabled value shows DisabledText before the text or numeric forms are considered.
QString ParameterValueText(int Slot, int Column, bool Clock) {
    if (!IsParameterSlot(Slot))
        return QString();
    if (IsParameterDisabled(Slot, Column))
        return ParameterRecord(Slot)->DisabledText;
    if (IsTextParameter(Slot))
        return TextParameterValue(Slot, Column);
    return NumericParameterText(Slot, Column, Clock);
}

QString NumericParameterText(int Slot, int Column, bool Clock) {
    if (!IsParameterSlot(Slot))
        return QString();
    return FormatParameterValue(Slot, GetParameterValue(Slot, Column, Clock));
}

QString DisabledTextOf(int Slot) {
    const PRM_REC *rec = ParameterRecord(Slot);
    return rec ? rec->DisabledText : QString();
}

// Each record's word yields its low byte, then its high byte, each as a character of that code:
// 0x4241 gives "AB". The first zero byte ends the text, and the ended flag makes every later
// record return at once.
QString TextParameterValue(int Slot, int Column) {
    if (!validColumn(Column))
        return QString();
    QString text;
    bool ended = false;
    forEachParameterInChain(Slot, [&](int, const PRM_REC &rec) {
        const quint16 word = quint16(quint64(wholePart(rec.Value_Index[size_t(Column)])) & 0xFFFFu);
        for (const quint8 byte : {quint8(word & 0xFF), quint8(word >> 8)}) {
            if (ended || byte == 0) {
                ended = true;
                return;
            }
            text += QChar(byte);
        }
    });
    return NormalizeTextValue(text);
}

QString SignalValueText(int Slot, bool DemoMode) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return QString();
    if (IsListSignal(Slot)) {
        const int item = FindListItem(rec->ValueSTR, SignalValue(Slot, DemoMode));
        return item >= 0 ? rec->ValueSTR.STRARRAY[size_t(item + 1)] : QString();
    }
    return SignalNumericText(Slot, DemoMode);
}

QString SignalNumericText(int Slot, bool DemoMode) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return QString();
    const FixedPoint value = SignalValue(Slot, DemoMode);
    if (IsTimeSignal(Slot))
        return durationText(*rec, value);
    return FixedToStr(SignalDecimals(Slot), 0, value);
}

QString DependencyValueText(int Index, bool Clock, bool DemoMode, int Column) {
    if (HasSignalDependency(Index))
        return SignalValueText(DependencySlotOf(Index), DemoMode);
    if (HasParameterDependency(Index))
        return ParameterValueText(DependencySlotOf(Index), Column, Clock);
    return QString();
}

// Example: Menu 'A', Menu_Sub '1' and PRMNUM 5 give "A1-005".
QString ParameterCodeText(int Slot) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec)
        return QStringLiteral("N/A");
    return QString(rec->Menu) + rec->Menu_Sub + QString::asprintf("-%.3d", int(rec->PRMNUM));
}

// Builds text such as "0 to 100 Hz", adding " or " and the disabled text when a disabled value
// exists. There is no hint for text parameters or missing records.
std::optional<QString> ParameterRangeHintText(int Slot, int Column) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec || IsTextParameter(Slot))
        return std::nullopt;
    QString hint = FormatParameterValue(Slot, ParameterMinimum(Slot, Column)) + QStringLiteral(" to ") +
                   FormatParameterValue(Slot, ParameterMaximum(Slot, Column));
    const QString units = ParameterUnits(Slot, Column);
    if (!units.isEmpty())
        hint += QLatin1Char(' ') + units;
    if (HasDisabledValue(Slot))
        hint += QStringLiteral(" or ") + rec->DisabledText;
    return hint;
}

// ---- Lists

int FindListItem(const DESC_REC &List, FixedPoint Value) {
    // TRVALUE holds whole numbers from position 1 onward, compared after scaling by kFixedOne; the
    // result is zero-based, and -1 means not found. TOTAL is clamped to kMaxListItems.
    const int count = qBound(0, int(List.TOTAL), kMaxListItems);
    for (int i = 1; i <= count; ++i)
        if (FixedPoint(List.TRVALUE[size_t(i)]) * kFixedOne == Value)
            return i - 1;
    return -1;
}

int ListIndexOfValue(int Slot, FixedPoint Value) {
    if (!IsListParameter(Slot))
        return -1;
    return FindListItem(ParameterRecord(Slot)->ValueSTR, Value);
}

int ListIndexInColumn(int Slot, int Column) { return ListIndexOfValue(Slot, ColumnValue(Slot, Column, false)); }

QString ListTextOfValue(int Slot, int Column, const QString &Default, FixedPoint Value) {
    const int item = ListIndexOfValue(Slot, Value);
    if (item < 0)
        return Default;
    const PRM_REC *rec = ParameterRecord(Slot);
    const size_t position = size_t(item + 1);
    // Each item can be enabled per setting column; a disabled item shows a warning and gives
    // Default.
    if (rec->ValueSTR.ENABLE_A[position][size_t(SettingColumnOf(Column))])
        return rec->ValueSTR.STRARRAY[position];
    showWarning(QStringLiteral("Parameter setting disabled: ") + rec->Title);
    return Default;
}

QString SignalListText(int Slot, const QString &Default, FixedPoint Value) {
    if (!IsListSignal(Slot))
        return Default;
    const PRM_REC *rec = SignalRecord(Slot);
    const int item = FindListItem(rec->ValueSTR, Value);
    return item >= 0 ? rec->ValueSTR.STRARRAY[size_t(item + 1)] : Default;
}

QString SignalListExtText(int Slot, const QString &Default, bool DemoMode) {
    if (!IsListSignal(Slot))
        return Default;
    const PRM_REC *rec = SignalRecord(Slot);
    const int item = FindListItem(rec->ValueSTR, SignalValue(Slot, DemoMode));
    return item >= 0 ? rec->ValueSTR.Ext[size_t(item + 1)] : Default;
}

// Columns outside the setting range map to the selected control mode, clamped into range.
int SettingColumnOf(int Column) {
    if (Column >= 0 && Column < kSettingColumns)
        return Column;
    return qBound(0, int(State().SelectedControlMode), kSettingColumns - 1);
}

// ---- Range rules

bool IsValueInRange(int Slot, int Column, FixedPoint Value) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec)
        return false;
    // Both bounds are inclusive; the disabled value is accepted even when it lies outside them.
    if (ParameterMinimum(Slot, Column) <= Value && Value <= ParameterMaximum(Slot, Column))
        return true;
    return HasDisabledValue(Slot) && Value == rec->DisabledValue;
}

FixedPoint ClampToRange(int Slot, int Column, FixedPoint Value) {
    if (!IsParameterSlot(Slot))
        return Value;
    const FixedPoint minimum = ParameterMinimum(Slot, Column);
    const FixedPoint maximum = ParameterMaximum(Slot, Column);
    // Time-of-day values are compared as minutes of the day and converted back to hhmm. Example:
    // bounds 0600..1800 and value 2015 give 1080 against 1215 minutes, so the result is 1800. Any
    // negative input gives the minimum.
    if (IsTimeOfDayParameter(Slot)) {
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

// Gives the fraction of a day, so 1200 gives 0.5; a negative value gives nothing.
std::optional<double> HhmmToTime(FixedPoint Value) {
    const auto minutes = hhmmMinutes(Value);
    if (!minutes)
        return std::nullopt;
    return *minutes / 1440.0;
}

FixedPoint AdjustToStepSize(int Slot, FixedPoint Value) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec || rec->StepSize == 0 || Value % rec->StepSize == 0)
        return Value;
    const FixedPoint adjusted = saturate(divideHalfEven(Value, rec->StepSize) * rec->StepSize);
    showWarning(QStringLiteral("Parameter has to be set in increments of ") +
                FixedToStr(ParameterDecimals(Slot), 0, rec->StepSize) +
                QStringLiteral(", the value entered will be automatically adjusted."));
    return adjusted;
}

}  // namespace kln2
