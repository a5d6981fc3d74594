#include "drivemodel/parameterpredicates.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/programstate.h"
#include "drivemodel/parametervalues.h"

namespace kln2 {

namespace {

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

bool inFirmware(const ParameterRecord &rec) {
    const qint32 index = programState().selectedFlashIndex;
    return index >= 0 && index < int(rec.flashnoIndex.size()) && rec.flashnoIndex.test(size_t(index));
}

bool stepChain(int &slot, bool advance, ParameterRecord *(*record)(int)) {
    if (advance)
        ++slot;
    const ParameterRecord *rec = record(slot);
    return !rec || !rec->isContinuation;
}

}  // namespace

ParameterRecord *parameterRecord(int Slot) {
    ProgramState &s = programState();
    return recordIn(s.prmTable, s.prmCount, kMaxParameters, Slot);
}

ParameterRecord *signalRecord(int Slot) {
    ProgramState &s = programState();
    return recordIn(s.signalTable, s.signalCount, kMaxSignals, Slot);
}

bool isEditBoxType(int EditType) {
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

bool isDisablableType(int EditType) {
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

bool isParameterSlot(int Slot) { return parameterRecord(Slot) != nullptr; }
bool isSignalSlot(int Slot) { return signalRecord(Slot) != nullptr; }

bool isListParameter(int Slot) { return parameterType(Slot) == kEditList; }
bool isEditParameter(int Slot) { return isParameterSlot(Slot) && isEditBoxType(parameterType(Slot)); }
bool isTextParameter(int Slot) { return parameterType(Slot) == kEditText; }
bool isTimeOfDayParameter(int Slot) { return parameterType(Slot) == kEditTimeOfDay; }

bool isSteppedParameter(int Slot) {
    const int t = parameterType(Slot);
    return t == kEditStepped || t == kEditSteppedDisablable;
}

bool isTemperatureParameter(int Slot) { return parameterType(Slot) == kEditTemperature; }
bool hasDisabledValue(int Slot) { return isParameterSlot(Slot) && isDisablableType(parameterType(Slot)); }

bool isMultiRegisterParameter(int Slot) {
    const int t = parameterType(Slot);
    return t == kEditMultiRegisterDisablable || t == kEditMultiRegister;
}

bool isPlainSignal(int Slot) { return signalType(Slot) == kSignalPlain; }
bool isCurrentSignal(int Slot) { return signalType(Slot) == kSignalCurrent; }
bool isFrequencySignal(int Slot) { return signalType(Slot) == kSignalFrequency; }
bool isVoltageSignal(int Slot) { return signalType(Slot) == kSignalVoltage; }
bool isTemperatureSignal(int Slot) { return signalType(Slot) == kSignalTemperature; }
bool isAnalogIn1Signal(int Slot) { return signalType(Slot) == kSignalAnalogIn1; }
bool isAnalogIn2Signal(int Slot) { return signalType(Slot) == kSignalAnalogIn2; }

bool isListSignal(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return false;
    return rec->editType == kSignalList || (rec->editType == kSignalAdvanced && rec->oscListId != oliNone);
}

bool isMultiRegisterSignal(int Slot) {
    const int t = signalType(Slot);
    return t == kSignalMultiRegister || t == kSignalMultiRegisterDuration || t == kSignalMultiRegisterPower;
}

bool isTimeSignal(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec)
        return false;
    return (rec->editType == kSignalDuration || rec->editType == kSignalMultiRegisterDuration) &&
           rec->timeFormat != tifNone;
}

bool isPowerSignal(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    return rec && rec->editType == kSignalMultiRegisterPower && rec->powerFormat != pofNone;
}

bool isAdvancedSignal(int Slot) { return signalType(Slot) == kSignalAdvanced; }

bool isSettingColumn(int Column) { return Column < kSettingColumns; }

bool isSignalDependency(int Index) {
    return Index >= kFirstSignalDependency && Index <= kLastSignalDependency;
}

bool isParameterDependency(int Index) {
    return Index >= kFirstParameterDependency && Index <= kLastParameterDependency;
}

bool isScalingDependency(int Index) {
    return Index >= kFirstScalingDependency && Index <= kLastScalingDependency;
}

int dependencySlotOf(int Index) {
    if (!isSignalDependency(Index) && !isParameterDependency(Index))
        return -1;
    return programState().dependencySlots[size_t(Index)];
}

bool hasSignalDependency(int Index) { return isSignalDependency(Index) && dependencySlotOf(Index) != -1; }
bool hasParameterDependency(int Index) { return isParameterDependency(Index) && dependencySlotOf(Index) != -1; }

bool parameterAccessAllowed(int Slot) {
    const ParameterRecord *rec = parameterRecord(Slot);
    return rec && (rec->advanced < 1 || programState().factoryAccess);
}

bool signalAccessAllowed(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    return rec && (rec->advanced < 1 || programState().factoryAccess);
}

bool parameterInFirmware(int Slot) {
    const ParameterRecord *rec = parameterRecord(Slot);
    return rec && inFirmware(*rec);
}

bool isParameterAvailable(int Slot, int Column, int Mode) {
    const ParameterRecord *rec = parameterRecord(Slot);
    if (!rec || !inFirmware(*rec))
        return false;
    if (Mode == 0)
        return true;
    if (parameterAccessAllowed(Slot) && rec->visibleM1[size_t(settingColumnOf(Column))])
        return true;
    return Mode == 1 && Slot == dependencySlotOf(deiCtValue);
}

bool isParameterEditable(int Slot, int Column, int Mode) {
    return isParameterAvailable(Slot, Column, Mode) && !parameterRecord(Slot)->monitorOnly;
}

bool isSignalAvailable(int Slot) {
    const ParameterRecord *rec = signalRecord(Slot);
    if (!rec || !signalAccessAllowed(Slot) || !inFirmware(*rec))
        return false;
    const int column = programState().selectedControlMode;
    return column >= 0 && column < kSettingColumns && rec->visibleM1[size_t(column)];
}

bool parameterValueEquals(int Slot, int Column, bool Clock, FixedPoint Value) {
    return columnValue(Slot, Column, Clock) == Value;
}

bool isParameterDisabled(int Slot, int Column) {
    if (!hasDisabledValue(Slot) || Column < 0 || Column >= kValueColumns)
        return false;
    int slot = Slot;
    do {
        const ParameterRecord *rec = parameterRecord(slot);
        if (rec->valueIndex[size_t(Column)] != rec->disabledValue)
            return false;
    } while (!stepParameterChain(slot, true));
    return true;
}

bool isDisabledText(int Slot, const QString &Text) {
    return hasDisabledValue(Slot) && Text == parameterRecord(Slot)->disabledText;
}

bool stepParameterChain(int &Slot, bool Advance) { return stepChain(Slot, Advance, &parameterRecord); }

bool stepSignalChain(int &Slot, bool Advance) { return stepChain(Slot, Advance, &signalRecord); }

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

void clearStringList(std::unique_ptr<QStringList> &List) {
    if (!List)
        List = std::make_unique<QStringList>();
    else
        List->clear();
}

}  // namespace kln2
