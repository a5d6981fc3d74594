/*
 * Answers yes-or-no questions about parameter and signal slots from the two tables in the program
 * state: which record a slot holds, its edit type, and whether it is in the selected firmware,
 * visible, editable or disabled. Slots count from 1. A slot without a record reads as type -1, so
 * the type tests built on parameterType and signalType answer false for it. A value may span a
 * chain of records in which each follower is marked as a continuation; stepParameterChain and
 * stepSignalChain walk such a chain one slot at a time. buildSignalOrder maps legacy positions to
 * signal slots.
 */
#include "drivemodel/parameterpredicates.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parametervalues.h"

namespace kln2 {

namespace {

// A slot is valid only from 1 up to both the filled count and the table's capacity, so slot 0 is
// never looked up.
ParameterRecord *recordIn(ParameterTable &table, int count, int capacity, int slot) {
    if (slot < 1 || slot > count || slot > capacity)
        return nullptr;
    return table[static_cast<size_t>(slot)].get();
}

int parameterType(int slot) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec ? rec->editType : -1;
}

int signalType(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    return rec ? rec->editType : -1;
}

// Each record carries one bit per firmware. A selected index below 0 or past the bit set's size
// counts as absent.
bool inFirmware(const ParameterRecord &rec) {
    const qint32 index = programState().selectedFlashIndex;
    return index >= 0 && index < int(rec.flashnoIndex.size()) && rec.flashnoIndex.test(size_t(index));
}

// With advance the slot first moves on by one. The result is true when the chain ends there, that
// is when the slot has no record or its record is not a continuation. Callers use it as the stop
// condition of a do-while loop whose first pass covers the first record.
bool stepChain(int &slot, bool advance, ParameterRecord *(*record)(int)) {
    if (advance)
        ++slot;
    const ParameterRecord *rec = record(slot);
    return !rec || !rec->isContinuation;
}

}  // namespace

ParameterRecord *parameterRecord(int slot) {
    ProgramState &s = programState();
    return recordIn(s.prmTable, s.prmCount, kMaxParameters, slot);
}

ParameterRecord *signalRecord(int slot) {
    ProgramState &s = programState();
    return recordIn(s.signalTable, s.signalCount, kMaxSignals, slot);
}

// kEditList is not among these types.
bool isEditBoxType(int editType) {
    switch (editType) {
    case kEditNumber:
    case kEditTimeOfDay:
    case kEditDisablable:
    case kEditStepped:
    case kEditSteppedDisablable:
    case kEditMultiRegisterDisablable:
    case kEditText:
    case kEditMultiRegister:
    case kEditTemperature:
        return true;
    default:
        return false;
    }
}

// These five types carry a disabled value and a disabled text.
bool isDisablableType(int editType) {
    switch (editType) {
    case kEditTimeOfDay:
    case kEditDisablable:
    case kEditSteppedDisablable:
    case kEditMultiRegisterDisablable:
    case kEditTemperature:
        return true;
    default:
        return false;
    }
}

bool isParameterSlot(int slot) { return parameterRecord(slot) != nullptr; }
bool isSignalSlot(int slot) { return signalRecord(slot) != nullptr; }

bool isListParameter(int slot) { return parameterType(slot) == kEditList; }
bool isEditParameter(int slot) { return isParameterSlot(slot) && isEditBoxType(parameterType(slot)); }
bool isTextParameter(int slot) { return parameterType(slot) == kEditText; }
bool isTimeOfDayParameter(int slot) { return parameterType(slot) == kEditTimeOfDay; }

bool isSteppedParameter(int slot) {
    const int t = parameterType(slot);
    return t == kEditStepped || t == kEditSteppedDisablable;
}

bool isTemperatureParameter(int slot) { return parameterType(slot) == kEditTemperature; }
// The slot is checked first, so an unknown slot never has a disabled value.
bool hasDisabledValue(int slot) { return isParameterSlot(slot) && isDisablableType(parameterType(slot)); }

bool isMultiRegisterParameter(int slot) {
    const int t = parameterType(slot);
    return t == kEditMultiRegisterDisablable || t == kEditMultiRegister;
}

bool isPlainSignal(int slot) { return signalType(slot) == kSignalPlain; }
bool isCurrentSignal(int slot) { return signalType(slot) == kSignalCurrent; }
bool isFrequencySignal(int slot) { return signalType(slot) == kSignalFrequency; }
bool isVoltageSignal(int slot) { return signalType(slot) == kSignalVoltage; }
bool isTemperatureSignal(int slot) { return signalType(slot) == kSignalTemperature; }
bool isAnalogIn1Signal(int slot) { return signalType(slot) == kSignalAnalogIn1; }
bool isAnalogIn2Signal(int slot) { return signalType(slot) == kSignalAnalogIn2; }

bool isListSignal(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return false;
    // An advanced signal counts as a list only when its oscListId is not oliNone.
    return rec->editType == kSignalList || (rec->editType == kSignalAdvanced && rec->oscListId != oliNone);
}

bool isMultiRegisterSignal(int slot) {
    const int t = signalType(slot);
    return t == kSignalMultiRegister || t == kSignalMultiRegisterDuration || t == kSignalMultiRegisterPower;
}

bool isTimeSignal(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec)
        return false;
    // Duration types count as time only when a time format is set.
    return (rec->editType == kSignalDuration || rec->editType == kSignalMultiRegisterDuration) &&
           rec->timeFormat != tifNone;
}

bool isPowerSignal(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    return rec && rec->editType == kSignalMultiRegisterPower && rec->powerFormat != pofNone;
}

bool isAdvancedSignal(int slot) { return signalType(slot) == kSignalAdvanced; }

// Any column below kSettingColumns passes, negative ones included.
bool isSettingColumn(int column) { return column < kSettingColumns; }

bool isSignalDependency(int index) {
    return index >= kFirstSignalDependency && index <= kLastSignalDependency;
}

bool isParameterDependency(int index) {
    return index >= kFirstParameterDependency && index <= kLastParameterDependency;
}

bool isScalingDependency(int index) {
    return index >= kFirstScalingDependency && index <= kLastScalingDependency;
}

// Only signal and parameter dependency indexes map to a slot; scaling indexes and any other index
// give -1. The has-functions below also read a stored -1 as no slot.
int dependencySlotOf(int index) {
    if (!isSignalDependency(index) && !isParameterDependency(index))
        return -1;
    return programState().dependencySlots[size_t(index)];
}

bool hasSignalDependency(int index) { return isSignalDependency(index) && dependencySlotOf(index) != -1; }
bool hasParameterDependency(int index) { return isParameterDependency(index) && dependencySlotOf(index) != -1; }

bool parameterAccessAllowed(int slot) {
    const ParameterRecord *rec = parameterRecord(slot);
    // Records whose advanced value is 1 or above need factory access.
    return rec && (rec->advanced < 1 || programState().factoryAccess);
}

bool signalAccessAllowed(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    return rec && (rec->advanced < 1 || programState().factoryAccess);
}

bool parameterInFirmware(int slot) {
    const ParameterRecord *rec = parameterRecord(slot);
    return rec && inFirmware(*rec);
}

// Mode 0 asks only for the selected firmware. Other modes also need access and visibility in the
// setting column that the given column maps to. Mode 1 additionally lets through the slot bound to
// deiCtValue even when it is hidden or restricted.
bool isParameterAvailable(int slot, int column, int mode) {
    const ParameterRecord *rec = parameterRecord(slot);
    if (!rec || !inFirmware(*rec))
        return false;
    if (mode == 0)
        return true;
    if (parameterAccessAllowed(slot) && rec->visibleM1[size_t(settingColumnOf(column))])
        return true;
    return mode == 1 && slot == dependencySlotOf(deiCtValue);
}

bool isParameterEditable(int slot, int column, int mode) {
    // The record exists whenever availability passed, so the dereference follows that check.
    return isParameterAvailable(slot, column, mode) && !parameterRecord(slot)->monitorOnly;
}

bool isSignalAvailable(int slot) {
    const ParameterRecord *rec = signalRecord(slot);
    if (!rec || !signalAccessAllowed(slot) || !inFirmware(*rec))
        return false;
    // Signals use the selected control mode directly as their column, checked against the
    // setting-column range.
    const int column = programState().selectedControlMode;
    return column >= 0 && column < kSettingColumns && rec->visibleM1[size_t(column)];
}

// The comparison is exact, with no tolerance.
bool parameterValueEquals(int slot, int column, bool clock, FixedPoint value) {
    return columnValue(slot, column, clock) == value;
}

// A parameter counts as disabled only when every record of its chain holds its own disabled value
// in the column. The first record is known to exist, and the loop reaches later records only when
// they exist.
bool isParameterDisabled(int firstSlot, int column) {
    if (!hasDisabledValue(firstSlot) || column < 0 || column >= kValueColumns)
        return false;
    int slot = firstSlot;
    do {
        const ParameterRecord *rec = parameterRecord(slot);
        if (rec->valueIndex[size_t(column)] != rec->disabledValue)
            return false;
    } while (!stepParameterChain(slot, true));
    return true;
}

bool isDisabledText(int slot, const QString &text) {
    // The comparison is exact and case-sensitive.
    return hasDisabledValue(slot) && text == parameterRecord(slot)->disabledText;
}

bool stepParameterChain(int &slot, bool advance) { return stepChain(slot, advance, &parameterRecord); }

bool stepSignalChain(int &slot, bool advance) { return stepChain(slot, advance, &signalRecord); }

// Position p gets the signal whose legacyIndex is p. Failing that, it gets the next signal with
// legacyIndex -1 after those already handed out, stored as {-1, slot}; failing both, it keeps {-1,
// -1}. Example: legacy indices -1, 0, -1 in slots 1..3 give {0,2}, {-1,1}, {-1,3}.
LegacySignalPositions buildSignalOrder() {
    const int count = programState().signalCount;
    LegacySignalPositions order(size_t(qMax(count, 0)), LegacySignalPosition{-1, -1});
    int lastUnplaced = 0;  // slot of the last signal without a position handed out
    for (int position = 0; position < count; ++position) {
        LegacySignalPosition &pair = order[size_t(position)];
        for (int slot = 1; slot <= count; ++slot) {
            const ParameterRecord *rec = signalRecord(slot);
            if (rec && rec->legacyIndex == position) {
                pair = {rec->legacyIndex, slot};
                break;
            }
        }
        // num is still -1 after the first search only when no signal claimed this position.
        if (pair.num != -1)
            continue;
        for (int slot = lastUnplaced + 1; slot <= count; ++slot) {
            const ParameterRecord *rec = signalRecord(slot);
            if (rec && rec->legacyIndex == -1) {
                pair = {rec->legacyIndex, slot};
                lastUnplaced = slot;
                break;
            }
        }
    }
    return order;
}

// Either way the list exists afterwards and is empty.
void clearStringList(std::unique_ptr<QStringList> &list) {
    if (!list)
        list = std::make_unique<QStringList>();
    else
        list->clear();
}

}  // namespace kln2
