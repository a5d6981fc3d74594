#pragma once

// What the status window shows, worked out from the signal model and the fault words without
// any window: which indicator is lit, the texts of the measured values, and the texts of a
// fault record. The window and its report only copy these onto their controls.

#include "drivemodel/modeltypes.h"

#include <QString>

#include <array>

namespace kln2 {

// The fault history as read: words 1..9 hold three records (code, hhmm, mmdd), word 10 stays 0.
// Element 0 is not used, so that a word is addressed by its number.
inline constexpr int kFaultWordCount = 10;
using FaultWords = std::array<quint16, kFaultWordCount + 1>;

// The history the demo shows: phase loss at constant speed on 12 November at 15:15, a shorted
// SCR during decel on 11 November at 11:11, and no fault on 1 January.
void setDemoFaultWords(FaultWords &words);

// The texts of one fault record whose code is word First (1, 4 or 7).
struct FaultRecordTexts {
    QString code;  // "OLD", "---"
    QString text;  // "Over Load During Decel (or Stop)", "<none>"
    QString date;  // "Nov 12"
    QString time;  // "3:15 PM"
};
FaultRecordTexts faultRecordOf(const FaultWords &words, int first);
// month x 100 + day; out-of-range parts are clamped, a day the month lacks keeps the 1st.
QString faultDateText(quint16 word);
// hour x 100 + minute; an hour past 23 keeps midnight, minutes are clamped to 59.
QString faultTimeText(quint16 word);

// The indicators of the window, by their component names.
enum class IndicatorKind { Led, Segment };
struct StatusIndicatorDef {
    const char *name;
    IndicatorKind kind;
    DependencyIndex source;
    enum Test { BitClear, BitSet, ValueIs, ValueIsNot, TextClosed } how;
    int operand;  // the bit or the value
};
inline constexpr int kStatusIndicatorCount = 22;  // faultLed on the history page copies FAULT
extern const std::array<StatusIndicatorDef, kStatusIndicatorCount> kStatusIndicators;

// Lit (LED) or powered (segment) from the model's value in the transfer column; with demoMode
// the model makes up the value first.
bool indicatorLit(const StatusIndicatorDef &indicator, bool demoMode);

// The thirteen measured values: value label, units label, source and the fixed units caption.
struct StatusValueDef {
    const char *valueName;
    const char *unitName;
    DependencyIndex source;
    const char *units;
};
inline constexpr int kStatusValueCount = 13;
extern const std::array<StatusValueDef, kStatusValueCount> kStatusValues;

QString statusValueText(const StatusValueDef &value, bool demoMode);
// The power label's units from the model (kW or MW); the other labels keep their captions.
QString powerUnitsText(bool demoMode);

}  // namespace kln2
