#pragma once

// What kind of entry a slot holds and whether the user may see or change it here, for the
// parameter table (PrmTable) and the signal table (SignalTable). Every predicate is False for
// an invalid slot. Also the order in which signals are offered in signal selectors.

#include "drivemodel/modeltypes.h"
#include "drivemodel/prmrec.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kln2 {

// The record in a valid slot, nullptr otherwise.
PRM_REC *ParameterRecord(int Slot);
PRM_REC *SignalRecord(int Slot);

// Edit-type classes, independent of a slot.
bool IsEditBoxType(int EditType);     // 0, 10..13, 23..25, 30
bool IsDisablableType(int EditType);  // 10, 11, 13, 23, 30

bool IsParameterSlot(int Slot);
bool IsSignalSlot(int Slot);

bool IsListParameter(int Slot);
bool IsEditParameter(int Slot);
bool IsTextParameter(int Slot);
bool IsTimeOfDayParameter(int Slot);
bool IsSteppedParameter(int Slot);
bool IsTemperatureParameter(int Slot);
bool HasDisabledValue(int Slot);
bool IsMultiRegisterParameter(int Slot);

bool IsPlainSignal(int Slot);
bool IsCurrentSignal(int Slot);
bool IsFrequencySignal(int Slot);
bool IsVoltageSignal(int Slot);
bool IsTemperatureSignal(int Slot);
bool IsAnalogIn1Signal(int Slot);
bool IsAnalogIn2Signal(int Slot);
bool IsListSignal(int Slot);
bool IsMultiRegisterSignal(int Slot);
bool IsTimeSignal(int Slot);
bool IsPowerSignal(int Slot);
bool IsAdvancedSignal(int Slot);

bool IsSettingColumn(int Column);

bool IsSignalDependency(int Index);
bool IsParameterDependency(int Index);
bool IsScalingDependency(int Index);
// The slot an index resolves to: signals for 1..29, parameters for 30..86; -1 for any other
// index and for one that no definition registered.
int DependencySlotOf(int Index);
bool HasSignalDependency(int Index);
bool HasParameterDependency(int Index);

bool ParameterAccessAllowed(int Slot);
bool SignalAccessAllowed(int Slot);
bool ParameterInFirmware(int Slot);
// Mode 0: exists in the firmware. Otherwise also access allowed and visible in the column's
// setting column; in Mode 1 the CT Value parameter is available whenever it exists.
bool IsParameterAvailable(int Slot, int Column, int Mode);
bool IsParameterEditable(int Slot, int Column, int Mode);
bool IsSignalAvailable(int Slot);

bool ParameterValueEquals(int Slot, int Column, bool Clock, FixedPoint Value);
// Every record of the chain holds its own disabled value in Column.
bool IsParameterDisabled(int Slot, int Column);
// The parameter's type has a disabled value and Text is its DisabledText (case matters).
bool IsDisabledText(int Slot, const QString &Text);

// With Advance the slot moves on by one; True when the chain has ended there.
bool StepParameterChain(int &Slot, bool Advance);
bool StepSignalChain(int &Slot, bool Advance);

// The signals in selector order: position i holds the first signal whose LegacyIndex is i,
// or else the next signal without a position; (-1, -1) when none is left.
TLegacyIndexToNumArray BuildSignalOrder();

// Creates the list when it does not exist, else empties it.
void ClearStringList(std::unique_ptr<QStringList> &List);

}  // namespace kln2
