/*
 * Resolves 1-based slots to records of the parameter and signal tables and answers questions about
 * them: edit-type class, firmware presence, access level, per-column visibility, disabled state
 * and chain extent. Each predicate starts from ParameterRecord or SignalRecord, so an invalid slot
 * yields a null record, type -1 and a False or -1 result. Availability rests on the selected flash
 * index, FactoryAccess and the record's Visible_M1 flags. Chains are walked with
 * StepParameterChain in a do-while loop that handles the first record and then each continuation.
 * BuildSignalOrder turns LegacyIndex values into the order used by signal selectors.
 */
#include "drivemodel/prmpredicates.h"

#include "drivemodel/programstate.h"
#include "drivemodel/prmvalues.h"

namespace kln2 {

namespace {

// Slot 0 is never handed out, and the slot must lie within both the loaded count and the table
// capacity. With count 50 and capacity 40, slot 45 gives nullptr.
PRM_REC *recordIn(TPrmTable &table, int count, int capacity, int slot) {
    if (slot < 1 || slot > count || slot > capacity)
        return nullptr;
    return table[static_cast<size_t>(slot)].get();
}

// -1 for an invalid slot matches no edit-type constant, so every type comparison built on it is
// False.
int parameterType(int slot) {
    const PRM_REC *rec = ParameterRecord(slot);
    return rec ? rec->EDIT_TYPE : -1;
}

int signalType(int slot) {
    const PRM_REC *rec = SignalRecord(slot);
    return rec ? rec->EDIT_TYPE : -1;
}

// A negative selected index, or one beyond the bitset's size, counts as not in the firmware
// instead of reaching test().
bool inFirmware(const PRM_REC &rec) {
    const qint32 index = State().SelectedFlashIndex;
    return index >= 0 && index < int(rec.FLASHNO_INDEX.size()) && rec.FLASHNO_INDEX.test(size_t(index));
}

// Returns True when the record now at slot is missing or is not a continuation. With slots 5, 6
// and 7 continuing and 8 starting a new entry, a loop from 5 handles 5, 6 and 7, and the step onto
// 8 ends it.
bool stepChain(int &slot, bool advance, PRM_REC *(*record)(int)) {
    if (advance)
        ++slot;
    const PRM_REC *rec = record(slot);
    return !rec || !rec->IsContinuation;
}

}  // namespace

PRM_REC *ParameterRecord(int Slot) {
    ProgramState &s = State();
    return recordIn(s.PrmTable, s.PrmCount, kMaxParameters, Slot);
}

PRM_REC *SignalRecord(int Slot) {
    ProgramState &s = State();
    return recordIn(s.SignalTable, s.SignalCount, kMaxSignals, Slot);
}

bool IsEditBoxType(int EditType) {
    switch (EditType) {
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

bool IsDisablableType(int EditType) {
    switch (EditType) {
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

bool IsParameterSlot(int Slot) { return ParameterRecord(Slot) != nullptr; }
bool IsSignalSlot(int Slot) { return SignalRecord(Slot) != nullptr; }

bool IsListParameter(int Slot) { return parameterType(Slot) == kEditList; }
bool IsEditParameter(int Slot) { return IsParameterSlot(Slot) && IsEditBoxType(parameterType(Slot)); }
bool IsTextParameter(int Slot) { return parameterType(Slot) == kEditText; }
bool IsTimeOfDayParameter(int Slot) { return parameterType(Slot) == kEditTimeOfDay; }

bool IsSteppedParameter(int Slot) {
    const int t = parameterType(Slot);
    return t == kEditStepped || t == kEditSteppedDisablable;
}

bool IsTemperatureParameter(int Slot) { return parameterType(Slot) == kEditTemperature; }
bool HasDisabledValue(int Slot) { return IsParameterSlot(Slot) && IsDisablableType(parameterType(Slot)); }

bool IsMultiRegisterParameter(int Slot) {
    const int t = parameterType(Slot);
    return t == kEditMultiRegisterDisablable || t == kEditMultiRegister;
}

bool IsPlainSignal(int Slot) { return signalType(Slot) == kSignalPlain; }
bool IsCurrentSignal(int Slot) { return signalType(Slot) == kSignalCurrent; }
bool IsFrequencySignal(int Slot) { return signalType(Slot) == kSignalFrequency; }
bool IsVoltageSignal(int Slot) { return signalType(Slot) == kSignalVoltage; }
bool IsTemperatureSignal(int Slot) { return signalType(Slot) == kSignalTemperature; }
bool IsAnalogIn1Signal(int Slot) { return signalType(Slot) == kSignalAnalogIn1; }
bool IsAnalogIn2Signal(int Slot) { return signalType(Slot) == kSignalAnalogIn2; }

bool IsListSignal(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return false;
    // An advanced signal also counts as a list when its OscListId is not oliNone.
    return rec->EDIT_TYPE == kSignalList || (rec->EDIT_TYPE == kSignalAdvanced && rec->OscListId != oliNone);
}

bool IsMultiRegisterSignal(int Slot) {
    const int t = signalType(Slot);
    return t == kSignalMultiRegister || t == kSignalMultiRegisterDuration || t == kSignalMultiRegisterPower;
}

bool IsTimeSignal(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec)
        return false;
    return (rec->EDIT_TYPE == kSignalDuration || rec->EDIT_TYPE == kSignalMultiRegisterDuration) &&
           rec->TimeFormat != tifNone;
}

bool IsPowerSignal(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    return rec && rec->EDIT_TYPE == kSignalMultiRegisterPower && rec->PowerFormat != pofNone;
}

bool IsAdvancedSignal(int Slot) { return signalType(Slot) == kSignalAdvanced; }

// Only the upper bound is checked, so any Column below kSettingColumns gives True.
bool IsSettingColumn(int Column) { return Column < kSettingColumns; }

bool IsSignalDependency(int Index) {
    return Index >= kFirstSignalDependency && Index <= kLastSignalDependency;
}

bool IsParameterDependency(int Index) {
    return Index >= kFirstParameterDependency && Index <= kLastParameterDependency;
}

bool IsScalingDependency(int Index) {
    return Index >= kFirstScalingDependency && Index <= kLastScalingDependency;
}

// The range checks run before DependencySlots is read, so scaling indices and out-of-range indices
// give -1 without indexing the array.
int DependencySlotOf(int Index) {
    if (!IsSignalDependency(Index) && !IsParameterDependency(Index))
        return -1;
    return State().DependencySlots[size_t(Index)];
}

bool HasSignalDependency(int Index) { return IsSignalDependency(Index) && DependencySlotOf(Index) != -1; }
bool HasParameterDependency(int Index) { return IsParameterDependency(Index) && DependencySlotOf(Index) != -1; }

// Records with ADVANCED below 1 are open to everyone; any higher level needs FactoryAccess.
bool ParameterAccessAllowed(int Slot) {
    const PRM_REC *rec = ParameterRecord(Slot);
    return rec && (rec->ADVANCED < 1 || State().FactoryAccess);
}

bool SignalAccessAllowed(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    return rec && (rec->ADVANCED < 1 || State().FactoryAccess);
}

bool ParameterInFirmware(int Slot) {
    const PRM_REC *rec = ParameterRecord(Slot);
    return rec && inFirmware(*rec);
}

bool IsParameterAvailable(int Slot, int Column, int Mode) {
    const PRM_REC *rec = ParameterRecord(Slot);
    if (!rec || !inFirmware(*rec))
        return false;
    if (Mode == 0)
        return true;
    // SettingColumnOf maps the value column to the setting column whose visibility flag decides.
    if (ParameterAccessAllowed(Slot) && rec->Visible_M1[size_t(SettingColumnOf(Column))])
        return true;
    // Reached only when the parameter is hidden or access is denied: in Mode 1 the slot registered
    // under deiCtValue still counts as available.
    return Mode == 1 && Slot == DependencySlotOf(deiCtValue);
}

bool IsParameterEditable(int Slot, int Column, int Mode) {
    // ParameterRecord cannot be null here, because availability has already found the record.
    return IsParameterAvailable(Slot, Column, Mode) && !ParameterRecord(Slot)->MONITOR_ONLY;
}

bool IsSignalAvailable(int Slot) {
    const PRM_REC *rec = SignalRecord(Slot);
    if (!rec || !SignalAccessAllowed(Slot) || !inFirmware(*rec))
        return false;
    // Signals take their visibility column from the selected control mode, not from a caller's
    // column.
    const int column = State().SelectedControlMode;
    return column >= 0 && column < kSettingColumns && rec->Visible_M1[size_t(column)];
}

bool ParameterValueEquals(int Slot, int Column, bool Clock, FixedPoint Value) {
    return ColumnValue(Slot, Column, Clock) == Value;
}

bool IsParameterDisabled(int Slot, int Column) {
    // Column is checked before Value_Index is indexed, and HasDisabledValue guarantees a valid
    // first record.
    if (!HasDisabledValue(Slot) || Column < 0 || Column >= kValueColumns)
        return false;
    int slot = Slot;
    do {
        const PRM_REC *rec = ParameterRecord(slot);
        if (rec->Value_Index[size_t(Column)] != rec->DisabledValue)
            return false;
    } while (!StepParameterChain(slot, true));
    return true;
}

bool IsDisabledText(int Slot, const QString &Text) {
    return HasDisabledValue(Slot) && Text == ParameterRecord(Slot)->DisabledText;
}

bool StepParameterChain(int &Slot, bool Advance) { return stepChain(Slot, Advance, &ParameterRecord); }

bool StepSignalChain(int &Slot, bool Advance) { return stepChain(Slot, Advance, &SignalRecord); }

// For each position, all slots are searched for LegacyIndex equal to it. Otherwise the next slot
// after lastUnplaced with LegacyIndex -1 is taken, so each unplaced signal is used once, in slot
// order. With slots 1, 2 and 3 holding LegacyIndex 1, -1 and 0, the result is (0,3), (1,1),
// (-1,2).
TLegacyIndexToNumArray BuildSignalOrder() {
    const int count = State().SignalCount;
    TLegacyIndexToNumArray order(size_t(qMax(count, 0)), TLegacyIndexToNum{-1, -1});
    int lastUnplaced = 0;  // slot of the last signal without a position handed out
    for (int position = 0; position < count; ++position) {
        TLegacyIndexToNum &pair = order[size_t(position)];
        for (int slot = 1; slot <= count; ++slot) {
            const PRM_REC *rec = SignalRecord(slot);
            if (rec && rec->LegacyIndex == position) {
                pair = {rec->LegacyIndex, slot};
                break;
            }
        }
        // A matching LegacyIndex was found, so no unplaced signal is used up for this position.
        if (pair.Num != -1)
            continue;
        for (int slot = lastUnplaced + 1; slot <= count; ++slot) {
            const PRM_REC *rec = SignalRecord(slot);
            if (rec && rec->LegacyIndex == -1) {
                pair = {rec->LegacyIndex, slot};
                lastUnplaced = slot;
                break;
            }
        }
    }
    return order;
}

// Either way the caller ends with an existing, empty list.
void ClearStringList(std::unique_ptr<QStringList> &List) {
    if (!List)
        List = std::make_unique<QStringList>();
    else
        List->clear();
}

}  // namespace kln2
