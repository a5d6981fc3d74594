#include "comm/driveservices.h"

#include "comm/commstate.h"
#include "comm/factoryaccesscode.h"
#include "comm/networktree.h"
#include "comm/scanresultview.h"
#include "comm/drivelink.h"
#include "drivemodel/drivemodels.h"
#include "drivemodel/prmvalues.h"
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
    return State().DependencySlots[size_t(index)];
}

bool validSlot(const TPrmTable &table, int count, int slot) {
    return slot >= 1 && slot <= count && slot < int(table.size()) && table[size_t(slot)] != nullptr;
}

// Registers of the chain that starts at `slot`: the record and its continuation records.
int chainLength(const TPrmTable &table, int count, int slot) {
    int length = 1;
    while (validSlot(table, count, slot + length) && table[size_t(slot + length)]->IsContinuation)
        ++length;
    return length;
}

quint8 node(int address) { return quint8(address); }

FixedPoint &scalingValue(TDependencyIndex quantity, int channel) {
    return State().ScalingCache.Values[size_t(quantity - Max_AIn1)][size_t(channel - 1)];
}

int scalingChannel(int slot) { return std::clamp(slot, 1, kScalingChannels); }

// Keeps the factory-code guard set for exactly the code's own write.
// A value as the drive's word: value x divisor, to the nearest whole number, as 16 bits.
quint16 WordOf(FixedPoint value, FixedPoint divisor) { return FixedToRegister(value * divisor / kFixedOne); }

// The live value of a signal record as the word it came from.
quint16 SignalWord(int slot) { return WordOf(State().SignalTable[size_t(slot)]->Value_Index[kTransferColumn], SignalDivisor(slot)); }

class FactoryCodeGuard {
public:
    FactoryCodeGuard() { CommStateData().FactoryCodeWriting = true; }
    ~FactoryCodeGuard() { CommStateData().FactoryCodeWriting = false; }
    FactoryCodeGuard(const FactoryCodeGuard &) = delete;
    FactoryCodeGuard &operator=(const FactoryCodeGuard &) = delete;
};

}  // namespace

// --- identification --------------------------------------------------------------------------

int ReadFirmwareRegister(DriveLink &Link) {
    quint16 value = 0;
    if (!Link.ReadHoldingRegister(node(State().DeviceAddress), State().SpecialRegisters[srRevision2], value,
                                  zmoAutoIgnoreError, nullptr))
        return -1;
    return value;
}

bool ReadFirmwareRegisterAt(DriveLink &Link, int Address, quint16 &Value, const bool *Cancel) {
    Value = 0;
    return Link.ReadHoldingRegister(node(Address), State().SpecialRegisters[srRevision2], Value,
                                    zmoAutoIgnoreError, Cancel);
}

int ReadDriveModel(DriveLink &Link, int Address, const bool *Cancel) {
    FixedPoint value = 0;
    auto &state = State();
    if (!ReadSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, value,
                              deiFrameRating))
        return -1;
    const int frameRating = int(value / kFixedOne);
    const int model = ModelIndexOf(frameRating, 0);
    if (model < 1)
        return 0;
    return state.InverterTable[size_t(model)].InvNum.Maximum;
}

QString FormatFirmwareVersion(int Firmware) { return NodeFirmwareText(Firmware); }

void ScanDrive(DriveLink &Link, int &Firmware, int &FrameRating) {
    Firmware = ReadFirmwareRegister(Link);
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
        result->SetFirmwareText(FormatFirmwareVersion(Firmware));
    FrameRating = ReadDriveModel(Link, State().DeviceAddress, nullptr);
    if (FrameRating < 0) {
        Firmware = -1;
        FrameRating = -1;
        return;
    }
    // The model read processes events; the view may have gone meanwhile.
    result = scanResultView();
    if (!result)
        return;
    result->SetSeriesText(ModelNameOf(FrameRating));
    if (State().ShowScanResults)
        result->ShowScanResult();
}

int ProbeNode(DriveLink &Link, int Address, const bool *Cancel) {
    const int frameRating = ReadDriveModel(Link, Address, Cancel);
    if (frameRating < 0)
        return -1;
    quint16 firmware = 0;
    if (!Link.ReadHoldingRegister(node(Address), State().SpecialRegisters[srRevision2], firmware,
                                  zmoAutoIgnoreError, Cancel))
        return -1;
    auto &comm = CommStateData();
    comm.ProbeFirmware = firmware;
    comm.ProbeModel = ModelNameOf(frameRating);
    return Address;
}

// --- values by dependency index --------------------------------------------------------------

bool ReadSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                          TZanModbus_Options Options, FixedPoint &Value, int Index) {
    Value = 0;
    if (isSignalIndex(Index))
        return ReadSpecialSignalAt(Link, Address, Cancel, Options, Value, Index);
    if (isParameterIndex(Index))
        return ReadSpecialTableParameter(Link, Address, Cancel, Options, Value, Index);
    return false;
}

bool ReadSpecialSignal(DriveLink &Link, const bool *Cancel, TZanModbus_Options Options, FixedPoint &Value,
                       int Index) {
    return ReadSpecialSignalAt(Link, State().DeviceAddress, Cancel, Options, Value, Index);
}

bool ReadSpecialSignalAt(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                         FixedPoint &Value, int Index) {
    Value = 0;
    const int count = State().SignalCount;
    const int slot = isSignalIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(State().SignalTable, count, slot))
        return false;
    const int length = chainLength(State().SignalTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words(length, 0);
    if (!Link.ReadHoldingRegisters(node(Address), State().SignalTable[size_t(slot)]->PRMADDR, words, Options,
                                   Cancel))
        return false;
    for (int k = 0; k < length; ++k)
        RegisterToSignal(slot + k, words[k]);
    Value = SignalValue(slot, false);
    return true;
}

bool ReadSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                               FixedPoint &Value, int Index) {
    Value = 0;
    const int count = State().PrmCount;
    const int slot = isParameterIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(State().PrmTable, count, slot))
        return false;
    const int length = chainLength(State().PrmTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words(length, 0);
    if (!Link.ReadHoldingRegisters(node(Address), State().PrmTable[size_t(slot)]->PRMADDR, words, Options,
                                   Cancel))
        return false;
    for (int k = 0; k < length; ++k)
        RegisterToParameter(slot + k, kTransferColumn, words[k]);
    Value = GetParameterValue(slot, kTransferColumn, false);
    return true;
}

bool WriteSpecialParameter(DriveLink &Link, int Address, const bool *Cancel,
                           TZanModbus_Options Options, FixedPoint Value, int Index) {
    if (isSignalIndex(Index))
        return WriteSpecialSignal(Link, Address, Cancel, Options, Value, Index);
    if (isParameterIndex(Index))
        return WriteSpecialTableParameter(Link, Address, Cancel, Options, Value, Index);
    return false;
}

bool WriteSpecialSignal(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                        FixedPoint Value, int Index) {
    const int count = State().SignalCount;
    const int slot = isSignalIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(State().SignalTable, count, slot))
        return false;
    if (!WriteFactoryAccessCode(Link))
        return false;
    SetSignalValue(slot, Value);
    const int length = chainLength(State().SignalTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words;
    for (int k = 0; k < length; ++k)
        words << SignalWord(slot + k);
    return Link.WriteMultipleRegisters(node(Address), State().SignalTable[size_t(slot)]->PRMADDR, words, Options,
                                       Cancel);
}

bool WriteSpecialTableParameter(DriveLink &Link, int Address, const bool *Cancel, TZanModbus_Options Options,
                                FixedPoint Value, int Index) {
    const int count = State().PrmCount;
    const int slot = isParameterIndex(Index) ? slotOf(Index) : -1;
    if (!validSlot(State().PrmTable, count, slot))
        return false;
    if (!WriteFactoryAccessCode(Link))
        return false;
    SetParameterValue(slot, kTransferColumn, false, Value);
    const int length = chainLength(State().PrmTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words;
    for (int k = 0; k < length; ++k)
        words << ParameterToRegister(slot + k, kTransferColumn);
    return Link.WriteMultipleRegisters(node(Address), State().PrmTable[size_t(slot)]->PRMADDR, words, Options,
                                       Cancel);
}

// --- drive commands --------------------------------------------------------------------------

bool WriteFactoryAccessCode(DriveLink &Link, bool *ErrorWasIgnored) {
    auto &comm = CommStateData();
    if (ErrorWasIgnored)
        *ErrorWasIgnored = false;
    if (comm.FactoryCodeWriting)
        return true;
    auto &state = State();
    const int slot = slotOf(deiFactoryPassword);
    if (!validSlot(state.PrmTable, state.PrmCount, slot))
        return false;
    // The code word is built beside the table: a code kept in the transfer column would reach the
    // program memory through the group editor's restore and show in grids and reports.
    const quint16 word = WordOf(FixedPoint(kFactoryAccessCode) * kFixedOne, ParameterDivisor(slot));
    FactoryCodeGuard guard;
    return Link.WriteSingleRegister(node(state.DeviceAddress), state.PrmTable[size_t(slot)]->PRMADDR, word,
                                    zmoAllowIgnoreError, nullptr, ErrorWasIgnored);
}

void InitializeDrive(DriveLink &Link, quint8 Command) {
    if (!WriteFactoryAccessCode(Link))
        return;
    auto &state = State();
    WriteSpecialParameter(Link, state.DeviceAddress, nullptr, zmoAutoIgnoreError,
                          FixedPoint(Command) * kFixedOne, deiSystemClearAndFactoryReset);
}

bool SetDriveClock(DriveLink &Link, int Year, int Month, int Day, int Hour, int Minute, int Second) {
    const auto &state = State();
    const std::pair<TSpecialRegister, int> writes[] = {
        {srYear, Year}, {srMonth, Month}, {srDay, Day}, {srHour, Hour}, {srMinute, Minute}, {srSecond, Second},
    };
    for (const auto &[entry, value] : writes)
        if (!Link.WriteSingleRegister(node(state.DeviceAddress), state.SpecialRegisters[entry], quint16(value),
                                      {}, nullptr))
            return false;
    return true;
}

bool IsMotorRunning(DriveLink &Link, bool &Running) {
    Running = false;
    auto &state = State();
    FixedPoint value = 0;
    if (!ReadSpecialParameter(Link, state.DeviceAddress, nullptr, {}, value,
                              deiStarterStates))
        return false;
    Running = value > 0;
    return true;
}

bool CommitToNonVolatileMemory() { return true; }

// --- channel scaling -------------------------------------------------------------------------

void ResetChannelScaling(int Slot) {
    const int channel = scalingChannel(Slot);
    const auto &state = State();
    const int model = std::clamp(ModelIndexOf(state.SelectedFrameRating, 1), 1, kMaxDriveModels);
    const TModelRating &rating = ModelRatingTable[size_t(model)];
    scalingValue(Max_AIn1, channel) = 0;
    scalingValue(Max_AIn2, channel) = 0;
    scalingValue(Max_Temp, channel) = 0;
    scalingValue(Max_Ct, channel) = 100 * kFixedOne;
    scalingValue(Max_Curr, channel) = state.MotorFlaMinimum;
    scalingValue(Max_Freq, channel) = rating.LineFrequency;
    scalingValue(Max_Volt, channel) = rating.NominalVoltage;
    scalingValue(Scaling_Hz, channel) = 10 * kFixedOne;
}

void ResetCurrentChannelScaling() { ResetChannelScaling(State().ScalingCache.Selector); }

bool ReadChannelScaling(DriveLink &Link, int Address, int Slot, bool CopyToAll, const bool *Cancel) {
    ResetChannelScaling(Slot);
    const int channel = scalingChannel(Slot);
    FixedPoint ct = 0, fla = 0, voltage = 0;
    const bool read =
        ReadSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, ct, deiCtValue) &&
        ReadSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, fla, deiMotorFla) &&
        ReadSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, voltage,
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
                scalingValue(TDependencyIndex(q), to) = scalingValue(TDependencyIndex(q), channel);
    return read;
}

// --- status and scattered reads --------------------------------------------------------------

void AddArrayToRegister(QList<TZanArrayToRegister> &Map, int &Count, quint16 RegisterIndex, quint16 ArrayIndex,
                        int ArrayHigh) {
    if (Count < 0 || Count >= Map.size() || int(ArrayIndex) > ArrayHigh)
        return;
    Map[Count] = TZanArrayToRegister{ArrayIndex, RegisterIndex};
    ++Count;
}

bool ReadScatteredRegisters(DriveLink &Link, int Address, const QList<TZanArrayToRegister> &Map, int Count, const bool *Cancel,
                            std::span<quint16> Values) {
    Count = static_cast<int>(std::min<qsizetype>(Count, Map.size()));
    if (Count <= 0 || Values.empty())
        return false;
    quint16 lowest = Map[0].RegisterIndex, highest = Map[0].RegisterIndex;
    for (int i = 1; i < Count; ++i) {
        lowest = std::min(lowest, Map[i].RegisterIndex);
        highest = std::max(highest, Map[i].RegisterIndex);
    }
    const int span = highest - lowest + 1;
    if (span > kMaxScatteredSpan)
        return false;
    QList<quint16> words(span, 0);
    if (!Link.ReadHoldingRegisters(node(Address), lowest, words, zmoAutoIgnoreError, Cancel))
        return false;
    for (int i = 0; i < Count; ++i) {
        const int offset = Map[i].RegisterIndex - lowest;
        if (offset < 0 || offset >= span || Map[i].ArrayIndex >= Values.size())
            return false;
        Values[Map[i].ArrayIndex] = words[offset];
    }
    return true;
}

bool ReadSignalBlock(DriveLink &Link, int Address, int Block, const bool *Cancel) {
    auto &state = State();
    if (Block < 1 || Block > 2)
        return false;
    const TSignalGroup group = state.SignalGroups[size_t(Block)];
    if (group.First < 1 || group.Last < group.First)
        return false;
    const int size = group.Last - group.First + 1;
    for (int slot = group.First; slot <= group.Last; ++slot)
        if (!validSlot(state.SignalTable, state.SignalCount, slot) || state.SignalTable[size_t(slot)]->EDIT_TYPE == 0)
            return false;
    QList<TZanArrayToRegister> map(size);
    int count = 0;
    for (int slot = group.First; slot <= group.Last; ++slot)
        AddArrayToRegister(map, count, state.SignalTable[size_t(slot)]->PRMADDR, quint16(slot - group.First), size - 1);
    QList<quint16> words(size, 0);
    if (!ReadScatteredRegisters(Link, Address, map, count, Cancel, words))
        return false;
    for (int slot = group.First; slot <= group.Last; ++slot)
        RegisterToSignal(slot, words[slot - group.First]);
    return true;
}

bool ReadStatusBlocks(DriveLink &Link, int Address, int BlockMask, const bool *Cancel) {
    if ((BlockMask & 2) && !ReadSignalBlock(Link, Address, 1, Cancel))
        return false;
    if ((BlockMask & 4) && !ReadSignalBlock(Link, Address, 2, Cancel))
        return false;
    return true;
}

bool ReadSignalDependencies(DriveLink &Link, int Address, const bool *Cancel) {
    std::set<int> done;
    const int count = State().SignalCount;
    for (int slot = 1; slot <= count; ++slot) {
        if (!validSlot(State().SignalTable, count, slot))
            continue;
        for (const auto dependency : State().SignalTable[size_t(slot)]->Dependencies) {
            const int index = int(dependency);
            if (!isParameterIndex(index) || !done.insert(index).second)
                continue;
            FixedPoint value = 0;
            if (!ReadSpecialParameter(Link, Address, Cancel, zmoAutoIgnoreError, value, index))
                return false;
        }
    }
    return true;
}

}  // namespace kln2
