#include "comm/driveservices.h"
#include "foundation/fixedpoint.h"

#include "comm/commstate.h"
#include "comm/factoryaccesscode.h"
#include "comm/networktree.h"
#include "comm/scanresultview.h"
#include "comm/drivelink.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/parametervalues.h"
#include "platform/promptservice.h"

#include <algorithm>
#include <set>

namespace kln2 {

namespace {


bool isSignalIndex(int index) { return index >= 1 && index <= kLastSignalDependency; }
bool isParameterIndex(int index) { return index > kLastSignalDependency && index <= kLastParameterDependency; }

// The table slot a dependency index resolves to, or -1.
int slotOf(int index) {
    if (index < 1 || index > kLastParameterDependency)
        return -1;
    return programState().dependencySlots[size_t(index)];
}

bool validSlot(const ParameterTable &table, int count, int slot) {
    return slot >= 1 && slot <= count && slot < int(table.size()) && table[size_t(slot)] != nullptr;
}

// Registers of the chain that starts at `slot`: the record and its continuation records.
int chainLength(const ParameterTable &table, int count, int slot) {
    int length = 1;
    while (validSlot(table, count, slot + length) && table[size_t(slot + length)]->isContinuation)
        ++length;
    return length;
}

quint8 node(int address) { return quint8(address); }

FixedPoint &scalingValue(DependencyIndex quantity, int channel) {
    return programState().scalingCache.values[size_t(quantity - Max_AIn1)][size_t(channel - 1)];
}

int scalingChannel(int slot) { return std::clamp(slot, 1, kScalingChannels); }

// Keeps the factory-code guard set for exactly the code's own write.
// A value as the drive's word: value x divisor, to the nearest whole number, as 16 bits.
quint16 wordOf(FixedPoint value, FixedPoint divisor) { return fixedToRegister(value * divisor / kFixedOne); }

// The live value of a signal record as the word it came from.
quint16 signalWord(int slot) { return wordOf(programState().signalTable[size_t(slot)]->valueIndex[kTransferColumn], signalDivisor(slot)); }

class FactoryCodeGuard {
public:
    FactoryCodeGuard() { commStateData().factoryCodeWriting = true; }
    ~FactoryCodeGuard() { commStateData().factoryCodeWriting = false; }
    FactoryCodeGuard(const FactoryCodeGuard &) = delete;
    FactoryCodeGuard &operator=(const FactoryCodeGuard &) = delete;
};

}  // namespace

// --- identification --------------------------------------------------------------------------

int readFirmwareRegister(DriveLink &Link) {
    quint16 value = 0;
    if (!Link.readHoldingRegister(node(programState().deviceAddress), programState().specialRegisters[srRevision2], value,
                                  zmoAutoIgnoreError, nullptr))
        return -1;
    return value;
}

bool readFirmwareRegisterAt(DriveLink &Link, int Address, quint16 &Value, const bool *Cancel) {
    Value = 0;
    return Link.readHoldingRegister(node(Address), programState().specialRegisters[srRevision2], Value,
                                    zmoAutoIgnoreError, Cancel);
}

int readDriveModel(DriveLink &Link, int Address, const bool *Cancel) {
    FixedPoint value = 0;
    auto &state = programState();
    if (!readSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, value,
                              deiFrameRating))
        return -1;
    const int frameRating = int(value / kFixedOne);
    const int model = modelIndexOf(frameRating, 0);
    if (model < 1)
        return 0;
    return state.inverterTable[size_t(model)].invNum.maximum;
}

QString formatFirmwareVersion(int Firmware) { return nodeFirmwareText(Firmware); }

void scanDrive(DriveLink &Link, int &Firmware, int &FrameRating) {
    Firmware = readFirmwareRegister(Link);
    const int major = Firmware / 100;
    if (major < 1 || major > 4) {
        if (Firmware > 0)
            showMessage(PromptKind::Warning,
                        QStringLiteral("The device connected is not a KLN2.\r\rThis software can only be used in "
                                       "combination with a KLN2."));
        Firmware = -1;
    }
    if (Firmware < 0) {
        FrameRating = -1;
        return;
    }
    ScanResultView *result = scanResultView();
    if (result)
        result->setFirmwareText(formatFirmwareVersion(Firmware));
    FrameRating = readDriveModel(Link, programState().deviceAddress, nullptr);
    if (FrameRating < 0) {
        Firmware = -1;
        FrameRating = -1;
        return;
    }
    // The model read processes events; the view may have gone meanwhile.
    result = scanResultView();
    if (!result)
        return;
    result->setSeriesText(modelNameOf(FrameRating));
    if (programState().showScanResults)
        result->showScanResult();
}

int probeNode(DriveLink &Link, int Address, const bool *Cancel) {
    const int frameRating = readDriveModel(Link, Address, Cancel);
    if (frameRating < 0)
        return -1;
    quint16 firmware = 0;
    if (!Link.readHoldingRegister(node(Address), programState().specialRegisters[srRevision2], firmware,
                                  zmoAutoIgnoreError, Cancel))
        return -1;
    auto &comm = commStateData();
    comm.probeFirmware = firmware;
    comm.probeModel = modelNameOf(frameRating);
    return Address;
}

// --- values by dependency index --------------------------------------------------------------

bool readSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                          ModbusOptions Options, FixedPoint &Value, int Index) {
    Value = 0;
    if (isSignalIndex(Index))
        return readSpecialSignalAt(Link, Address, Cancel, Options, Value, Index);
    if (isParameterIndex(Index))
        return readSpecialTableParameter(Link, Address, Cancel, Options, Value, Index);
    return false;
}

bool readSpecialSignal(DriveLink &Link, const bool *Cancel, ModbusOptions Options, FixedPoint &Value,
                       int Index) {
    return readSpecialSignalAt(Link, programState().deviceAddress, Cancel, Options, Value, Index);
}

bool readSpecialSignalAt(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                         FixedPoint &Value, int Index) {
    Value = 0;
    const int count = programState().signalCount;
    const int slot = isSignalIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(programState().signalTable, count, slot))
        return false;
    const int length = chainLength(programState().signalTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words(length, 0);
    if (!Link.readHoldingRegisters(node(Address), programState().signalTable[size_t(slot)]->prmaddr, words, Options,
                                   Cancel))
        return false;
    for (int k = 0; k < length; ++k)
        registerToSignal(slot + k, words[k]);
    Value = signalValue(slot, false);
    return true;
}

bool readSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                               FixedPoint &Value, int Index) {
    Value = 0;
    const int count = programState().prmCount;
    const int slot = isParameterIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(programState().prmTable, count, slot))
        return false;
    const int length = chainLength(programState().prmTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words(length, 0);
    if (!Link.readHoldingRegisters(node(Address), programState().prmTable[size_t(slot)]->prmaddr, words, Options,
                                   Cancel))
        return false;
    for (int k = 0; k < length; ++k)
        registerToParameter(slot + k, kTransferColumn, words[k]);
    Value = getParameterValue(slot, kTransferColumn, false);
    return true;
}

bool writeSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                           ModbusOptions Options, FixedPoint Value, int Index) {
    if (isSignalIndex(Index))
        return writeSpecialSignal(Link, Address, Cancel, Options, Value, Index);
    if (isParameterIndex(Index))
        return writeSpecialTableParameter(Link, Address, Cancel, Options, Value, Index);
    return false;
}

bool writeSpecialSignal(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                        FixedPoint Value, int Index) {
    const int count = programState().signalCount;
    const int slot = isSignalIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(programState().signalTable, count, slot))
        return false;
    if (!writeFactoryAccessCode(Link))
        return false;
    setSignalValue(slot, Value);
    const int length = chainLength(programState().signalTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words;
    for (int k = 0; k < length; ++k)
        words << signalWord(slot + k);
    return Link.writeMultipleRegisters(node(Address), programState().signalTable[size_t(slot)]->prmaddr, words, Options,
                                       Cancel);
}

bool writeSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, ModbusOptions Options,
                                FixedPoint Value, int Index) {
    const int count = programState().prmCount;
    const int slot = isParameterIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(programState().prmTable, count, slot))
        return false;
    if (!writeFactoryAccessCode(Link))
        return false;
    setParameterValue(slot, kTransferColumn, false, Value);
    const int length = chainLength(programState().prmTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words;
    for (int k = 0; k < length; ++k)
        words << parameterToRegister(slot + k, kTransferColumn);
    return Link.writeMultipleRegisters(node(Address), programState().prmTable[size_t(slot)]->prmaddr, words, Options,
                                       Cancel);
}

// --- drive commands --------------------------------------------------------------------------

bool writeFactoryAccessCode(DriveLink &Link, bool *ErrorWasIgnored) {
    auto &comm = commStateData();
    if (ErrorWasIgnored)
        *ErrorWasIgnored = false;
    if (comm.factoryCodeWriting)
        return true;
    auto &state = programState();
    const int slot = slotOf(deiFactoryPassword);
    if (!validSlot(state.prmTable, state.prmCount, slot))
        return false;
    // The code word is built beside the table: a code kept in the transfer column would reach the
    // program memory through the group editor's restore and show in grids and reports.
    const quint16 word = wordOf(FixedPoint(kFactoryAccessCode) * kFixedOne, parameterDivisor(slot));
    FactoryCodeGuard guard;
    return Link.writeSingleRegister(node(state.deviceAddress), state.prmTable[size_t(slot)]->prmaddr, word,
                                    zmoAllowIgnoreError, nullptr, ErrorWasIgnored);
}

void initializeDrive(DriveLink &Link, quint8 Command) {
    if (!writeFactoryAccessCode(Link))
        return;
    auto &state = programState();
    writeSpecialParameter(Link, state.deviceAddress, nullptr, zmoAutoIgnoreError,
                          FixedPoint(Command) * kFixedOne, deiSystemClearAndFactoryReset);
}

bool setDriveClock(DriveLink &Link, int Year, int Month, int Day, int Hour, int Minute, int Second) {
    const auto &state = programState();
    const std::pair<SpecialRegister, int> writes[] = {
        {srYear, Year}, {srMonth, Month}, {srDay, Day}, {srHour, Hour}, {srMinute, Minute}, {srSecond, Second},
    };
    for (const auto &[entry, value] : writes)
        if (!Link.writeSingleRegister(node(state.deviceAddress), state.specialRegisters[entry], quint16(value),
                                      {}, nullptr))
            return false;
    return true;
}

bool isMotorRunning(DriveLink &Link, bool &Running) {
    Running = false;
    auto &state = programState();
    FixedPoint value = 0;
    if (!readSpecialParameter(Link, state.deviceAddress, nullptr, {}, value,
                              deiStarterStates))
        return false;
    Running = value > 0;
    return true;
}

bool commitToNonVolatileMemory() { return true; }

// --- channel scaling -------------------------------------------------------------------------

void resetChannelScaling(int Slot) {
    const int channel = scalingChannel(Slot);
    const auto &state = programState();
    const int model = std::clamp(modelIndexOf(state.selectedFrameRating, 1), 1, kMaxDriveModels);
    const ModelRating &rating = ModelRatingTable[size_t(model)];
    scalingValue(Max_AIn1, channel) = 0;
    scalingValue(Max_AIn2, channel) = 0;
    scalingValue(Max_Temp, channel) = 0;
    scalingValue(Max_Ct, channel) = 100 * kFixedOne;
    scalingValue(Max_Curr, channel) = state.motorFlaMinimum;
    scalingValue(Max_Freq, channel) = rating.lineFrequency;
    scalingValue(Max_Volt, channel) = rating.nominalVoltage;
    scalingValue(Scaling_Hz, channel) = 10 * kFixedOne;
}

void resetCurrentChannelScaling() { resetChannelScaling(programState().scalingCache.selector); }

bool readChannelScaling(DriveLink &Link, int Address, int Slot, bool CopyToAll, const bool *Cancel) {
    resetChannelScaling(Slot);
    const int channel = scalingChannel(Slot);
    FixedPoint ct = 0, fla = 0, voltage = 0;
    const bool read =
        readSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, ct, deiCtValue) &&
        readSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, fla, deiMotorFla) &&
        readSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, voltage,
                             deiVoltageInput);
    if (read) {
        if (ct < 10 * kFixedOne)
            scalingValue(Max_Ct, channel) = 100 * kFixedOne;
        else if (ct < 100 * kFixedOne)
            scalingValue(Max_Ct, channel) = 10 * kFixedOne;
        else
            scalingValue(Max_Ct, channel) = kFixedOne;
        scalingValue(Max_Curr, channel) = fla == 0 ? 10 * kFixedOne : fla;
        scalingValue(Max_Volt, channel) = voltage;
    }
    if (CopyToAll && Slot <= kScalingChannels)
        for (int to = channel + 1; to <= kScalingChannels; ++to)
            for (int q = Max_AIn1; q <= Scaling_Hz; ++q)
                scalingValue(DependencyIndex(q), to) = scalingValue(DependencyIndex(q), channel);
    return read;
}

// --- status and scattered reads --------------------------------------------------------------

void addArrayToRegister(QList<RegisterMapEntry> &Map, int &Count, quint16 RegisterIndex, quint16 ArrayIndex,
                        int ArrayHigh) {
    if (Count < 0 || Count >= Map.size() || int(ArrayIndex) > ArrayHigh)
        return;
    Map[Count] = RegisterMapEntry{ArrayIndex, RegisterIndex};
    ++Count;
}

bool readScatteredRegisters(DriveLink &Link, int Address, const QList<RegisterMapEntry> &Map, int Count, const bool *Cancel,
                            std::span<quint16> Values) {
    Count = static_cast<int>(std::min<qsizetype>(Count, Map.size()));
    if (Count <= 0 || Values.empty())
        return false;
    quint16 lowest = Map[0].registerIndex, highest = Map[0].registerIndex;
    for (int i = 1; i < Count; ++i) {
        lowest = std::min(lowest, Map[i].registerIndex);
        highest = std::max(highest, Map[i].registerIndex);
    }
    const int span = highest - lowest + 1;
    if (span > kMaxScatteredSpan)
        return false;
    QList<quint16> words(span, 0);
    if (!Link.readHoldingRegisters(node(Address), lowest, words, zmoAutoIgnoreError, Cancel))
        return false;
    for (int i = 0; i < Count; ++i) {
        const int offset = Map[i].registerIndex - lowest;
        if (offset < 0 || offset >= span || Map[i].arrayIndex >= Values.size())
            return false;
        Values[Map[i].arrayIndex] = words[offset];
    }
    return true;
}

bool readSignalBlock(DriveLink &Link, int Address, int Block, const bool *Cancel) {
    auto &state = programState();
    if (Block < 1 || Block > 2)
        return false;
    const SignalGroup group = state.signalGroups[size_t(Block)];
    if (group.first < 1 || group.last < group.first)
        return false;
    const int size = group.last - group.first + 1;
    for (int slot = group.first; slot <= group.last; ++slot)
        if (!validSlot(state.signalTable, state.signalCount, slot) || state.signalTable[size_t(slot)]->editType == 0)
            return false;
    QList<RegisterMapEntry> map(size);
    int count = 0;
    for (int slot = group.first; slot <= group.last; ++slot)
        addArrayToRegister(map, count, state.signalTable[size_t(slot)]->prmaddr, quint16(slot - group.first), size - 1);
    QList<quint16> words(size, 0);
    if (!readScatteredRegisters(Link, Address, map, count, Cancel, words))
        return false;
    for (int slot = group.first; slot <= group.last; ++slot)
        registerToSignal(slot, words[slot - group.first]);
    return true;
}

bool readStatusBlocks(DriveLink &Link, int Address, int BlockMask, const bool *Cancel) {
    if ((BlockMask & 2) && !readSignalBlock(Link, Address, 1, Cancel))
        return false;
    if ((BlockMask & 4) && !readSignalBlock(Link, Address, 2, Cancel))
        return false;
    return true;
}

bool readSignalDependencies(DriveLink &Link, int Address, const bool *Cancel) {
    std::set<int> done;
    const int count = programState().signalCount;
    for (int slot = 1; slot <= count; ++slot) {
        if (!validSlot(programState().signalTable, count, slot))
            continue;
        for (const auto dependency : programState().signalTable[size_t(slot)]->dependencies) {
            const int index = int(dependency);
            if (!isParameterIndex(index) || !done.insert(index).second)
                continue;
            FixedPoint value = 0;
            if (!readSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, value, index))
                return false;
        }
    }
    return true;
}

}  // namespace kln2
