#pragma once

// What kind of entry a slot holds and whether the user may see or change it here, for the
// parameter table (prmTable) and the signal table (signalTable). Every predicate is False for
// an invalid slot. Also the order in which signals are offered in signal selectors.

#include "drivemodel/modeltypes.h"
#include "drivemodel/parameterrecord.h"
#include "foundation/fixedpoint.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kln2 {

// The record in a valid slot, nullptr otherwise.
ParameterRecord *parameterRecord(int slot);
ParameterRecord *signalRecord(int slot);

// Edit-type classes, independent of a slot.
bool isEditBoxType(int editType);     // 0, 10..13, 23..25, 30
bool isDisablableType(int editType);  // 10, 11, 13, 23, 30

bool isParameterSlot(int slot);
bool isSignalSlot(int slot);

bool isListParameter(int slot);
bool isEditParameter(int slot);
bool isTextParameter(int slot);
bool isTimeOfDayParameter(int slot);
bool isSteppedParameter(int slot);
bool isTemperatureParameter(int slot);
bool hasDisabledValue(int slot);
bool isMultiRegisterParameter(int slot);

bool isPlainSignal(int slot);
bool isCurrentSignal(int slot);
bool isFrequencySignal(int slot);
bool isVoltageSignal(int slot);
bool isTemperatureSignal(int slot);
bool isAnalogIn1Signal(int slot);
bool isAnalogIn2Signal(int slot);
bool isListSignal(int slot);
bool isMultiRegisterSignal(int slot);
bool isTimeSignal(int slot);
bool isPowerSignal(int slot);
bool isAdvancedSignal(int slot);

bool isSettingColumn(int column);

bool isSignalDependency(int index);
bool isParameterDependency(int index);
bool isScalingDependency(int index);
// The slot an index resolves to: signals for 1..29, parameters for 30..86; -1 for any other
// index and for one that no definition registered.
int dependencySlotOf(int index);
bool hasSignalDependency(int index);
bool hasParameterDependency(int index);

bool parameterAccessAllowed(int slot);
bool signalAccessAllowed(int slot);
bool parameterInFirmware(int slot);
// Mode 0: exists in the firmware. Otherwise also access allowed and visible in the column's
// setting column; in Mode 1 the CT Value parameter is available whenever it exists.
bool isParameterAvailable(int slot, int column, int mode);
bool isParameterEditable(int slot, int column, int mode);
bool isSignalAvailable(int slot);

bool parameterValueEquals(int slot, int column, bool clock, FixedPoint value);
// Every record of the chain holds its own disabled value in Column.
bool isParameterDisabled(int slot, int column);
// The parameter's type has a disabled value and Text is its disabledText (case matters).
bool isDisabledText(int slot, const QString &text);

// With Advance the slot moves on by one; True when the chain has ended there.
bool stepParameterChain(int &slot, bool advance);
bool stepSignalChain(int &slot, bool advance);

// The signals in selector order: position i holds the first signal whose legacyIndex is i,
// or else the next signal without a position; (-1, -1) when none is left.
LegacySignalPositions buildSignalOrder();

// Creates the list when it does not exist, else empties it.
void clearStringList(std::unique_ptr<QStringList> &list);

}  // namespace kln2
