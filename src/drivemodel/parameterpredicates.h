#pragma once

// What kind of entry a slot holds and whether the user may see or change it here, for the
// parameter table (PrmTable) and the signal table (SignalTable). Every predicate is False for
// an invalid slot. Also the order in which signals are offered in signal selectors.

#include "drivemodel/modeltypes.h"
#include "drivemodel/parameterrecord.h"
#include "foundation/fixedpoint.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kln2 {

// The record in a valid slot, nullptr otherwise.
ParameterRecord *parameterRecord(int Slot);
ParameterRecord *signalRecord(int Slot);

// Edit-type classes, independent of a slot.
bool isEditBoxType(int EditType);     // 0, 10..13, 23..25, 30
bool isDisablableType(int EditType);  // 10, 11, 13, 23, 30

bool isParameterSlot(int Slot);
bool isSignalSlot(int Slot);

bool isListParameter(int Slot);
bool isEditParameter(int Slot);
bool isTextParameter(int Slot);
bool isTimeOfDayParameter(int Slot);
bool isSteppedParameter(int Slot);
bool isTemperatureParameter(int Slot);
bool hasDisabledValue(int Slot);
bool isMultiRegisterParameter(int Slot);

bool isPlainSignal(int Slot);
bool isCurrentSignal(int Slot);
bool isFrequencySignal(int Slot);
bool isVoltageSignal(int Slot);
bool isTemperatureSignal(int Slot);
bool isAnalogIn1Signal(int Slot);
bool isAnalogIn2Signal(int Slot);
bool isListSignal(int Slot);
bool isMultiRegisterSignal(int Slot);
bool isTimeSignal(int Slot);
bool isPowerSignal(int Slot);
bool isAdvancedSignal(int Slot);

bool isSettingColumn(int Column);

bool isSignalDependency(int Index);
bool isParameterDependency(int Index);
bool isScalingDependency(int Index);
// The slot an index resolves to: signals for 1..29, parameters for 30..86; -1 for any other
// index and for one that no definition registered.
int dependencySlotOf(int Index);
bool hasSignalDependency(int Index);
bool hasParameterDependency(int Index);

bool parameterAccessAllowed(int Slot);
bool signalAccessAllowed(int Slot);
bool parameterInFirmware(int Slot);
// Mode 0: exists in the firmware. Otherwise also access allowed and visible in the column's
// setting column; in Mode 1 the CT Value parameter is available whenever it exists.
bool isParameterAvailable(int Slot, int Column, int Mode);
bool isParameterEditable(int Slot, int Column, int Mode);
bool isSignalAvailable(int Slot);

bool parameterValueEquals(int Slot, int Column, bool Clock, FixedPoint Value);
// Every record of the chain holds its own disabled value in Column.
bool isParameterDisabled(int Slot, int Column);
// The parameter's type has a disabled value and Text is its DisabledText (case matters).
bool isDisabledText(int Slot, const QString &Text);

// With Advance the slot moves on by one; True when the chain has ended there.
bool stepParameterChain(int &Slot, bool Advance);
bool stepSignalChain(int &Slot, bool Advance);

// The signals in selector order: position i holds the first signal whose LegacyIndex is i,
// or else the next signal without a position; (-1, -1) when none is left.
LegacySignalPositions buildSignalOrder();

// Creates the list when it does not exist, else empties it.
void clearStringList(std::unique_ptr<QStringList> &List);

}  // namespace kln2
