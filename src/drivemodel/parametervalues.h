#pragma once

// The accessors through which the rest of the program reads and writes the parameter model:
// values of a column, ranges, divisors, units and decimals, the conversions between fixed-point
// values, drive register words and display texts, the range and step rules of edits, the demo
// values of the monitoring windows. The display record of grids and reports is in parameterinfo.h.
//
// "Parameter" routines address prmTable, "signal" routines signalTable; every routine gives a
// neutral result (0, empty text, False, -1 for an index) for an invalid slot or column.
// A "chain" is an entry with its continuation records; its "packed" value joins the whole
// values of the chain as 16-bit words, the first record lowest.

#include "drivemodel/modeltypes.h"
#include "drivemodel/parameterrecord.h"
#include "drivemodel/valuelist.h"
#include "foundation/fixedpoint.h"

#include <QString>

#include <optional>
#include <vector>

namespace kln2 {

// ---- Number and text conversions

// Flag 0: the locale's decimal and thousand separators; Flag 1: a point and no grouping.
QString fixedToStr(int decimals, int flag, FixedPoint value);
// 0 (or Default) when the text is no number.
FixedPoint strToFixed(const QString &text, int flag);
FixedPoint strToFixedDef(const QString &text, int flag, FixedPoint Default);
// The whole number nearest to Value, halves away from zero (2.5 gives 3, -2.5 gives -3).
qint64 roundHalfAway(FixedPoint value);
// How often the divisor divides by 10 before it is below 10 (1 gives 0, 100 gives 2).
int decimalsOfDivisor(FixedPoint divisor);
// Sum of the whole part of value k shifted left by 16 x k, as a fixed-point value.
FixedPoint packRegisterWords(const std::vector<FixedPoint> &values);
// The nearest whole number (halves to even) as a 16-bit word; negative values in two's
// complement. Values outside the word keep their low 16 bits.
quint16 fixedToRegister(FixedPoint value);

// ---- Ranges, divisors, units and decimals

// Kind 1 minimum and 2 maximum of the first range (0 when there is none), 3 the divisor.
FixedPoint rangeStepValue(const ValueRangeStep &rangeStep, int kind);
// Setting a bound creates the first range when it is missing.
void setRangeStepValue(ValueRangeStep &rangeStep, int kind, FixedPoint value);

FixedPoint parameterRangeValue(int slot, int kind, FixedPoint Default);
FixedPoint signalRangeValue(int slot, int kind, FixedPoint Default);
FixedPoint parameterDivisor(int slot);
FixedPoint signalDivisor(int slot);
// A bound (Kind 1 minimum, 2 maximum) and the units of a record that may be a copy; a
// temperature record takes the range that the temperature units in Column select.
FixedPoint recordBound(const ParameterRecord &rec, int slot, int kind, int column);
QString recordUnits(const ParameterRecord &rec, int column);
FixedPoint parameterMaximum(int slot, int column);
FixedPoint parameterMinimum(int slot, int column);
FixedPoint signalMaximum(int slot);
FixedPoint signalMinimum(int slot);
QString parameterUnits(int slot, int column);
QString signalUnits(int slot, bool demoMode);
QString dependencyUnits(int index, int column, const QString &text, bool demoMode);
int parameterDecimals(int slot);
int signalDecimals(int slot);

// Brings the channel selector of the scaling cache into 1..6.
void selectScalingColumn();
// The scaling value of Quantity (92..100) for the selected channel; 0 for another quantity.
FixedPoint scalingValue(int quantity);

// What a AdvancedSignalValue stands for: a scaling value, the divisor, bound or value of the
// signal or parameter it names (parameters in column 7), else its own Value.
FixedPoint getValue(const AdvancedSignalValue &value, bool demoMode);
qint64 getValueInteger(const AdvancedSignalValue &value, bool demoMode);

// ---- Values

// With Clock and a setting column the calendar parameters first take the current date and time.
FixedPoint columnValue(int slot, int column, bool clock);
FixedPoint getParameterValue(int slot, int column, bool clock);
FixedPoint parameterPackedValue(int slot, int column);
// For list parameters with asNumber: the number written in the selected item ("1.15").
FixedPoint parameterValueAsNumber(int slot, int column, bool asNumber);
FixedPoint listItemNumber(int slot, FixedPoint value);
FixedPoint signalStoredValue(int slot);
FixedPoint signalPackedValue(int slot);
// With demoMode a new demo value is generated and stored first.
FixedPoint signalValue(int slot, bool demoMode);
FixedPoint dependencyValue(int index, bool clock, bool demoMode, int column);

// ---- Storing

// Always marks the row for redrawing; a change of the current setting column with Mark
// marks the project modified.
void storeColumnValue(int slot, int column, bool mark, FixedPoint value);
void setParameterValue(int slot, int column, bool mark, FixedPoint value);
// The whole part of Value split into 16-bit words, word k into record k of the chain.
void setParameterChainValue(int slot, int column, bool mark, FixedPoint value);
void storeSignalValue(int slot, FixedPoint value);
void setSignalValue(int slot, FixedPoint value);
void copyColumnValue(int slot, int from, int to, bool mark);
void copyColumnValueRaw(int slot, int from, int to, bool mark);

// ---- Registers (the drive's 16-bit words)

void registerToParameter(int slot, int column, quint16 word);
quint16 parameterToRegister(int slot, int column);
void registerToSignal(int slot, quint16 word);

// ---- Texts

QString formatParameterValue(int slot, FixedPoint value);
QString parameterValueText(int slot, int column, bool clock);
QString numericParameterText(int slot, int column, bool clock);
QString disabledTextOf(int slot);
QString textParameterValue(int slot, int column);
QString signalValueText(int slot, bool demoMode);
QString signalNumericText(int slot, bool demoMode);
QString dependencyValueText(int index, bool clock, bool demoMode, int column);
// "A1-001"; "N/A" for an invalid slot.
QString parameterCodeText(int slot);
// "0.1 to 2.0 Sec.", "10 to 100 % or Off"; nothing for an invalid slot or a text parameter.
std::optional<QString> parameterRangeHintText(int slot, int column);

// ---- Lists

// 0-based position of the first item whose code matches Value; -1 when none.
int findListItem(const ValueList &list, FixedPoint value);
int listIndexOfValue(int slot, FixedPoint value);
int listIndexInColumn(int slot, int column);
// The matching item's text when it is enabled in the column's setting column; otherwise
// Default (after a warning when the item exists but is disabled there).
QString listTextOfValue(int slot, int column, const QString &Default, FixedPoint value);
QString signalListText(int slot, const QString &Default, FixedPoint value);
QString signalListExtText(int slot, const QString &Default, bool demoMode);
int settingColumnOf(int column);

// ---- Range rules

bool isValueInRange(int slot, int column, FixedPoint value);
FixedPoint clampToRange(int slot, int column, FixedPoint value);
// hhmm as a time of day (days); minutes of 60 and more carry into the hours, hours wrap
// modulo 24. Nothing for a negative value.
std::optional<double> hhmmToTime(FixedPoint value);
// The nearest multiple of the step (halves to even), after a warning, when Value is none.
FixedPoint adjustToStepSize(int slot, FixedPoint value);

}  // namespace kln2
