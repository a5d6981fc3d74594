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

#include "drivemodel/descrec.h"
#include "drivemodel/modeltypes.h"
#include "drivemodel/prmrec.h"

#include <QString>

#include <optional>
#include <vector>

namespace kln2 {

// ---- Number and text conversions

// Flag 0: the locale's decimal and thousand separators; Flag 1: a point and no grouping.
QString FixedToStr(int Decimals, int Flag, FixedPoint Value);
// 0 (or Default) when the text is no number.
FixedPoint StrToFixed(const QString &Text, int Flag);
FixedPoint StrToFixedDef(const QString &Text, int Flag, FixedPoint Default);
// The whole number nearest to Value, halves away from zero (2.5 gives 3, -2.5 gives -3).
qint64 RoundHalfAway(FixedPoint Value);
// How often the divisor divides by 10 before it is below 10 (1 gives 0, 100 gives 2).
int DecimalsOfDivisor(FixedPoint Divisor);
// Sum of the whole part of value k shifted left by 16 x k, as a fixed-point value.
FixedPoint PackRegisterWords(const std::vector<FixedPoint> &Values);
// The nearest whole number (halves to even) as a 16-bit word; negative values in two's
// complement. Values outside the word keep their low 16 bits.
quint16 FixedToRegister(FixedPoint Value);

// ---- Ranges, divisors, units and decimals

// Kind 1 minimum and 2 maximum of the first range (0 when there is none), 3 the divisor.
FixedPoint RangeStepValue(const TPrmRangeStep &RangeStep, int Kind);
// Setting a bound creates the first range when it is missing.
void SetRangeStepValue(TPrmRangeStep &RangeStep, int Kind, FixedPoint Value);

FixedPoint ParameterRangeValue(int Slot, int Kind, FixedPoint Default);
FixedPoint SignalRangeValue(int Slot, int Kind, FixedPoint Default);
FixedPoint ParameterDivisor(int Slot);
FixedPoint SignalDivisor(int Slot);
// A bound (Kind 1 minimum, 2 maximum) and the units of a record that may be a copy; a
// temperature record takes the range that the temperature units in Column select.
FixedPoint recordBound(const PRM_REC &rec, int slot, int kind, int column);
QString recordUnits(const PRM_REC &rec, int column);
FixedPoint ParameterMaximum(int Slot, int Column);
FixedPoint ParameterMinimum(int Slot, int Column);
FixedPoint SignalMaximum(int Slot);
FixedPoint SignalMinimum(int Slot);
QString ParameterUnits(int Slot, int Column);
QString SignalUnits(int Slot, bool DemoMode);
QString DependencyUnits(int Index, int Column, const QString &Text, bool DemoMode);
int ParameterDecimals(int Slot);
int SignalDecimals(int Slot);

// Brings the channel selector of the scaling cache into 1..6.
void SelectScalingColumn();
// The scaling value of Quantity (92..100) for the selected channel; 0 for another quantity.
FixedPoint ScalingValue(int Quantity);

// What a TAdvancedOscValue stands for: a scaling value, the divisor, bound or value of the
// signal or parameter it names (parameters in column 7), else its own Value.
FixedPoint GetValue(const TAdvancedOscValue &Value, bool DemoMode);
qint64 GetValue_Integer(const TAdvancedOscValue &Value, bool DemoMode);

// ---- Values

// With Clock and a setting column the calendar parameters first take the current date and time.
FixedPoint ColumnValue(int Slot, int Column, bool Clock);
FixedPoint GetParameterValue(int Slot, int Column, bool Clock);
FixedPoint ParameterPackedValue(int Slot, int Column);
// For list parameters with AsNumber: the number written in the selected item ("1.15").
FixedPoint ParameterValueAsNumber(int Slot, int Column, bool AsNumber);
FixedPoint ListItemNumber(int Slot, FixedPoint Value);
FixedPoint SignalStoredValue(int Slot);
FixedPoint SignalPackedValue(int Slot);
// With DemoMode a new demo value is generated and stored first.
FixedPoint SignalValue(int Slot, bool DemoMode);
FixedPoint DependencyValue(int Index, bool Clock, bool DemoMode, int Column);

// ---- Storing

// Always marks the row for redrawing; a change of the current setting column with Mark
// marks the project modified.
void StoreColumnValue(int Slot, int Column, bool Mark, FixedPoint Value);
void SetParameterValue(int Slot, int Column, bool Mark, FixedPoint Value);
// The whole part of Value split into 16-bit words, word k into record k of the chain.
void SetParameterChainValue(int Slot, int Column, bool Mark, FixedPoint Value);
void StoreSignalValue(int Slot, FixedPoint Value);
void SetSignalValue(int Slot, FixedPoint Value);
void CopyColumnValue(int Slot, int From, int To, bool Mark);
void CopyColumnValueRaw(int Slot, int From, int To, bool Mark);

// ---- Registers (the drive's 16-bit words)

void RegisterToParameter(int Slot, int Column, quint16 Word);
quint16 ParameterToRegister(int Slot, int Column);
void RegisterToSignal(int Slot, quint16 Word);

// ---- Texts

QString FormatParameterValue(int Slot, FixedPoint Value);
QString ParameterValueText(int Slot, int Column, bool Clock);
QString NumericParameterText(int Slot, int Column, bool Clock);
QString DisabledTextOf(int Slot);
QString TextParameterValue(int Slot, int Column);
QString SignalValueText(int Slot, bool DemoMode);
QString SignalNumericText(int Slot, bool DemoMode);
QString DependencyValueText(int Index, bool Clock, bool DemoMode, int Column);
// "A1-001"; "N/A" for an invalid slot.
QString ParameterCodeText(int Slot);
// "0.1 to 2.0 Sec.", "10 to 100 % or Off"; nothing for an invalid slot or a text parameter.
std::optional<QString> ParameterRangeHintText(int Slot, int Column);

// ---- Lists

// 0-based position of the first item whose code matches Value; -1 when none.
int FindListItem(const DESC_REC &List, FixedPoint Value);
int ListIndexOfValue(int Slot, FixedPoint Value);
int ListIndexInColumn(int Slot, int Column);
// The matching item's text when it is enabled in the column's setting column; otherwise
// Default (after a warning when the item exists but is disabled there).
QString ListTextOfValue(int Slot, int Column, const QString &Default, FixedPoint Value);
QString SignalListText(int Slot, const QString &Default, FixedPoint Value);
QString SignalListExtText(int Slot, const QString &Default, bool DemoMode);
int SettingColumnOf(int Column);

// ---- Range rules

bool IsValueInRange(int Slot, int Column, FixedPoint Value);
FixedPoint ClampToRange(int Slot, int Column, FixedPoint Value);
// hhmm as a time of day (days); minutes of 60 and more carry into the hours, hours wrap
// modulo 24. Nothing for a negative value.
std::optional<double> HhmmToTime(FixedPoint Value);
// The nearest multiple of the step (halves to even), after a warning, when Value is none.
FixedPoint AdjustToStepSize(int Slot, FixedPoint Value);

}  // namespace kln2
