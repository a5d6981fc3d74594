#pragma once

// The accessors through which the rest of the program reads and writes the parameter model:
// values of a column, ranges, divisors, units and decimals, the conversions between fixed-point
// values, drive register words and display texts, the range and step rules of edits, the demo
// values of the monitoring windows. The display record of grids and reports is in parameterinfo.h.
//
// "Parameter" routines address PrmTable, "signal" routines SignalTable; every routine gives a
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
QString fixedToStr(int Decimals, int Flag, FixedPoint Value);
// 0 (or Default) when the text is no number.
FixedPoint strToFixed(const QString &Text, int Flag);
FixedPoint strToFixedDef(const QString &Text, int Flag, FixedPoint Default);
// The whole number nearest to Value, halves away from zero (2.5 gives 3, -2.5 gives -3).
qint64 roundHalfAway(FixedPoint Value);
// How often the divisor divides by 10 before it is below 10 (1 gives 0, 100 gives 2).
int decimalsOfDivisor(FixedPoint Divisor);
// Sum of the whole part of value k shifted left by 16 x k, as a fixed-point value.
FixedPoint packRegisterWords(const std::vector<FixedPoint> &Values);
// The nearest whole number (halves to even) as a 16-bit word; negative values in two's
// complement. Values outside the word keep their low 16 bits.
quint16 fixedToRegister(FixedPoint Value);

// ---- Ranges, divisors, units and decimals

// Kind 1 minimum and 2 maximum of the first range (0 when there is none), 3 the divisor.
FixedPoint rangeStepValue(const ValueRangeStep &RangeStep, int Kind);
// Setting a bound creates the first range when it is missing.
void setRangeStepValue(ValueRangeStep &RangeStep, int Kind, FixedPoint Value);

FixedPoint parameterRangeValue(int Slot, int Kind, FixedPoint Default);
FixedPoint signalRangeValue(int Slot, int Kind, FixedPoint Default);
FixedPoint parameterDivisor(int Slot);
FixedPoint signalDivisor(int Slot);
// A bound (Kind 1 minimum, 2 maximum) and the units of a record that may be a copy; a
// temperature record takes the range that the temperature units in Column select.
FixedPoint recordBound(const ParameterRecord &rec, int slot, int kind, int column);
QString recordUnits(const ParameterRecord &rec, int column);
FixedPoint parameterMaximum(int Slot, int Column);
FixedPoint parameterMinimum(int Slot, int Column);
FixedPoint signalMaximum(int Slot);
FixedPoint signalMinimum(int Slot);
QString parameterUnits(int Slot, int Column);
QString signalUnits(int Slot, bool DemoMode);
QString dependencyUnits(int Index, int Column, const QString &Text, bool DemoMode);
int parameterDecimals(int Slot);
int signalDecimals(int Slot);

// Brings the channel selector of the scaling cache into 1..6.
void selectScalingColumn();
// The scaling value of Quantity (92..100) for the selected channel; 0 for another quantity.
FixedPoint scalingValue(int Quantity);

// What a AdvancedSignalValue stands for: a scaling value, the divisor, bound or value of the
// signal or parameter it names (parameters in column 7), else its own Value.
FixedPoint getValue(const AdvancedSignalValue &Value, bool DemoMode);
qint64 getValueInteger(const AdvancedSignalValue &Value, bool DemoMode);

// ---- Values

// With Clock and a setting column the calendar parameters first take the current date and time.
FixedPoint columnValue(int Slot, int Column, bool Clock);
FixedPoint getParameterValue(int Slot, int Column, bool Clock);
FixedPoint parameterPackedValue(int Slot, int Column);
// For list parameters with AsNumber: the number written in the selected item ("1.15").
FixedPoint parameterValueAsNumber(int Slot, int Column, bool AsNumber);
FixedPoint listItemNumber(int Slot, FixedPoint Value);
FixedPoint signalStoredValue(int Slot);
FixedPoint signalPackedValue(int Slot);
// With DemoMode a new demo value is generated and stored first.
FixedPoint signalValue(int Slot, bool DemoMode);
FixedPoint dependencyValue(int Index, bool Clock, bool DemoMode, int Column);

// ---- Storing

// Always marks the row for redrawing; a change of the current setting column with Mark
// marks the project modified.
void storeColumnValue(int Slot, int Column, bool Mark, FixedPoint Value);
void setParameterValue(int Slot, int Column, bool Mark, FixedPoint Value);
// The whole part of Value split into 16-bit words, word k into record k of the chain.
void setParameterChainValue(int Slot, int Column, bool Mark, FixedPoint Value);
void storeSignalValue(int Slot, FixedPoint Value);
void setSignalValue(int Slot, FixedPoint Value);
void copyColumnValue(int Slot, int From, int To, bool Mark);
void copyColumnValueRaw(int Slot, int From, int To, bool Mark);

// ---- Registers (the drive's 16-bit words)

void registerToParameter(int Slot, int Column, quint16 Word);
quint16 parameterToRegister(int Slot, int Column);
void registerToSignal(int Slot, quint16 Word);

// ---- Texts

QString formatParameterValue(int Slot, FixedPoint Value);
QString parameterValueText(int Slot, int Column, bool Clock);
QString numericParameterText(int Slot, int Column, bool Clock);
QString disabledTextOf(int Slot);
QString textParameterValue(int Slot, int Column);
QString signalValueText(int Slot, bool DemoMode);
QString signalNumericText(int Slot, bool DemoMode);
QString dependencyValueText(int Index, bool Clock, bool DemoMode, int Column);
// "A1-001"; "N/A" for an invalid slot.
QString parameterCodeText(int Slot);
// "0.1 to 2.0 Sec.", "10 to 100 % or Off"; nothing for an invalid slot or a text parameter.
std::optional<QString> parameterRangeHintText(int Slot, int Column);

// ---- Lists

// 0-based position of the first item whose code matches Value; -1 when none.
int findListItem(const ValueList &List, FixedPoint Value);
int listIndexOfValue(int Slot, FixedPoint Value);
int listIndexInColumn(int Slot, int Column);
// The matching item's text when it is enabled in the column's setting column; otherwise
// Default (after a warning when the item exists but is disabled there).
QString listTextOfValue(int Slot, int Column, const QString &Default, FixedPoint Value);
QString signalListText(int Slot, const QString &Default, FixedPoint Value);
QString signalListExtText(int Slot, const QString &Default, bool DemoMode);
int settingColumnOf(int Column);

// ---- Range rules

bool isValueInRange(int Slot, int Column, FixedPoint Value);
FixedPoint clampToRange(int Slot, int Column, FixedPoint Value);
// hhmm as a time of day (days); minutes of 60 and more carry into the hours, hours wrap
// modulo 24. Nothing for a negative value.
std::optional<double> hhmmToTime(FixedPoint Value);
// The nearest multiple of the step (halves to even), after a warning, when Value is none.
FixedPoint adjustToStepSize(int Slot, FixedPoint Value);

}  // namespace kln2
