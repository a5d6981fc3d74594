/*
 * Turns requests phrased in the drive's parameter model into Modbus register reads and writes on a
 * DriveLink. A dependency index maps through programState().dependencySlots to a slot in either
 * the signal table or the parameter table. That slot's record gives the first register, and any
 * continuation records right after it stretch the transfer into a chain of consecutive registers.
 * Reads store each word back into its table slot and then take the value from the head slot.
 * Writes set the value in the table first, build the words from it, and send them through
 * writeAfterAccessCode, which puts the factory access code in front of every value write. Shared
 * state lives in programState() and commStateData(), and the factoryCodeWriting flag keeps
 * access-code writes from nesting.
 */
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


// The two ranges do not overlap: signal indices are 1..kLastSignalDependency and parameter indices
// lie above that, up to kLastParameterDependency. Each accepted index therefore belongs to exactly
// one table.
bool isSignalIndex(int index) { return index >= 1 && index <= kLastSignalDependency; }
bool isParameterIndex(int index) { return index > kLastSignalDependency && index <= kLastParameterDependency; }

// The table slot a dependency index resolves to, or -1.
int slotOf(int index) {
    // The bounds check must come first because dependencySlots is indexed directly. An
    // out-of-range index yields -1, which validSlot then rejects.
    if (index < 1 || index > kLastParameterDependency)
        return -1;
    return programState().dependencySlots[size_t(index)];
}

bool validSlot(const ParameterTable &table, int count, int slot) {
    // Slots are 1-based. A slot must lie within the used count and within the table's size, and it
    // must hold a record, so 0 and -1 always fail.
    return slot >= 1 && slot <= count && slot < int(table.size()) && table[size_t(slot)] != nullptr;
}

// Registers of the chain that starts at `slot`: the record and its continuation records.
int chainLength(const ParameterTable &table, int count, int slot) {
    // The length is at least 1 for the head record. For example, a head at slot 5 with
    // continuations at 6 and 7, and slot 8 not a continuation, gives 3.
    int length = 1;
    while (validSlot(table, count, slot + length) && table[size_t(slot + length)]->isContinuation)
        ++length;
    return length;
}

// Only the low 8 bits become the node number; for example, 257 becomes 1.
quint8 node(int address) { return quint8(address); }

FixedPoint &scalingValue(DependencyIndex quantity, int channel) {
    // Rows are counted from Max_AIn1 and columns from channel 1. Callers must keep quantity within
    // Max_AIn1..Scaling_Hz and channel within 1..kScalingChannels.
    return programState().scalingCache.values[size_t(quantity - Max_AIn1)][size_t(channel - 1)];
}

// A slot below 1 maps to channel 1, and a slot above kScalingChannels maps to the last channel.
int scalingChannel(int slot) { return std::clamp(slot, 1, kScalingChannels); }

// Keeps the factory-code guard set for exactly the code's own write.
// A value as the drive's word: value x divisor, to the nearest whole number, as 16 bits.
quint16 wordOf(FixedPoint value, FixedPoint divisor) { return fixedToRegister(value * divisor / kFixedOne); }

// The live value of a signal record as the word it came from.
quint16 signalWord(int slot) { return wordOf(programState().signalTable[size_t(slot)]->valueIndex[kTransferColumn], signalDivisor(slot)); }

// While an instance lives, any writeAccessCode call returns true without sending anything. Copying
// is deleted so that the flag is cleared exactly once, when the single owner is destroyed.
class FactoryCodeGuard {
public:
    FactoryCodeGuard() { commStateData().factoryCodeWriting = true; }
    ~FactoryCodeGuard() { commStateData().factoryCodeWriting = false; }
    FactoryCodeGuard(const FactoryCodeGuard &) = delete;
    FactoryCodeGuard &operator=(const FactoryCodeGuard &) = delete;
};

}  // namespace

// --- identification --------------------------------------------------------------------------

int readFirmwareRegister(DriveLink &link) {
    quint16 value = 0;
    // Reads the revision register at the program's configured device address. The result is -1 on
    // failure, otherwise the word as 0..65535.
    if (!link.readHoldingRegister(node(programState().deviceAddress), programState().specialRegisters[srRevision2], value,
                                  zmoAutoIgnoreError, nullptr))
        return -1;
    return value;
}

bool readFirmwareRegisterAt(DriveLink &link, int address, quint16 &value, const bool *cancel) {
    // Zeroed first so that a failed read leaves 0 rather than the caller's old value.
    value = 0;
    return link.readHoldingRegister(node(address), programState().specialRegisters[srRevision2], value,
                                    zmoAutoIgnoreError, cancel);
}

int readDriveModel(DriveLink &link, int address, const bool *cancel) {
    FixedPoint value = 0;
    auto &state = programState();
    if (!readSpecialParameter(link, address, cancel, zmoAutoIgnoreError, value,
                              deiFrameRating))
        return -1;
    // Dividing by kFixedOne drops the fraction. The function returns -1 when the read fails, 0
    // when no model matches the rating, and otherwise that model's invNum.maximum from the
    // inverter table.
    const int frameRating = int(value / kFixedOne);
    const int model = modelIndexOf(frameRating, 0);
    if (model < 1)
        return 0;
    return state.inverterTable[size_t(model)].invNum.maximum;
}

QString formatFirmwareVersion(int firmware) { return nodeFirmwareText(firmware); }

void scanDrive(DriveLink &link, int &firmware, int &frameRating, QString *failure) {
    if (failure)
        failure->clear();
    const auto noteFailure = [&] {
        if (failure)
            *failure = link.lastFailureText();
    };
    // A negative result means the read failed; the link's failure text is captured at this point,
    // before any later read can replace it.
    firmware = readFirmwareRegister(link);
    if (firmware < 0)
        noteFailure();
    // Only majors 1..4 are accepted: 312 gives 3 and passes, while 512 gives 5 and is rejected. A
    // failed read (-1) gives major 0, but the warning appears only for a positive firmware that
    // was actually read.
    const int major = firmware / 100;
    if (major < 1 || major > 4) {
        if (firmware > 0)
            showMessage(PromptKind::Warning,
                        QStringLiteral("The device connected is not a KLN2.\r\rThis software can only be used in "
                                       "combination with a KLN2."));
        firmware = -1;
    }
    // Any rejection leaves both outputs at -1 and skips every view update.
    if (firmware < 0) {
        frameRating = -1;
        return;
    }
    ScanResultView *result = scanResultView();
    // The firmware text is shown before the model read, so it stays visible even if the model read
    // fails.
    if (result)
        result->setFirmwareText(formatFirmwareVersion(firmware));
    frameRating = readDriveModel(link, programState().deviceAddress, nullptr);
    // A model of 0 (rating unknown) is not treated as a failure here; it goes on to modelNameOf.
    if (frameRating < 0) {
        noteFailure();
        firmware = -1;
        frameRating = -1;
        return;
    }
    // The model read processes events; the view may have gone meanwhile.
    result = scanResultView();
    if (!result)
        return;
    result->setSeriesText(modelNameOf(frameRating));
    if (programState().showScanResults)
        result->showScanResult();
}

int probeNode(DriveLink &link, int address, const bool *cancel) {
    // The model is read first and then the firmware. On success the address is returned and the
    // comm state's probe fields are overwritten. An unknown model (0) still counts as a found
    // node.
    const int frameRating = readDriveModel(link, address, cancel);
    if (frameRating < 0)
        return -1;
    quint16 firmware = 0;
    if (!link.readHoldingRegister(node(address), programState().specialRegisters[srRevision2], firmware,
                                  zmoAutoIgnoreError, cancel))
        return -1;
    auto &comm = commStateData();
    comm.probeFirmware = firmware;
    comm.probeModel = modelNameOf(frameRating);
    return address;
}

// --- values by dependency index --------------------------------------------------------------

bool readSpecialParameter(DriveLink &link, int address, const bool *cancel,
                          ModbusOptions options, FixedPoint &value, int index) {
    // Zeroed so that every failure, including an index outside both ranges, leaves 0 in value.
    value = 0;
    if (isSignalIndex(index))
        return readSpecialSignalAt(link, address, cancel, options, value, index);
    if (isParameterIndex(index))
        return readSpecialTableParameter(link, address, cancel, options, value, index);
    return false;
}

bool readSpecialSignal(DriveLink &link, const bool *cancel, ModbusOptions options, FixedPoint &value,
                       int index) {
    // Same as readSpecialSignalAt, at the program's configured device address.
    return readSpecialSignalAt(link, programState().deviceAddress, cancel, options, value, index);
}

bool readSpecialSignalAt(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                         FixedPoint &value, int index) {
    value = 0;
    const int count = programState().signalCount;
    // A non-signal index becomes -1, which validSlot rejects before any I/O.
    const int slot = isSignalIndex(index) ? slotOf(index) : -1;
    if (!validSlot(programState().signalTable, count, slot))
        return false;
    const int length = chainLength(programState().signalTable, count, slot);
    // Chains longer than kMaxChainRegisters are refused without contacting the drive.
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words(length, 0);
    // One request reads the whole chain starting at the head record's register.
    if (!link.readHoldingRegisters(node(address), programState().signalTable[size_t(slot)]->prmaddr, words, options,
                                   cancel))
        return false;
    // Each word goes into its own slot; only after all of them are stored is the value taken from
    // the head slot.
    for (int k = 0; k < length; ++k)
        registerToSignal(slot + k, words[k]);
    value = signalValue(slot, false);
    return true;
}

bool readSpecialTableParameter(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                               FixedPoint &value, int index) {
    value = 0;
    const int count = programState().prmCount;
    // Same shape as the signal read, but the words land in the transfer column of the parameter
    // table.
    const int slot = isParameterIndex(index) ? slotOf(index) : -1;
    if (!validSlot(programState().prmTable, count, slot))
        return false;
    const int length = chainLength(programState().prmTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    QList<quint16> words(length, 0);
    if (!link.readHoldingRegisters(node(address), programState().prmTable[size_t(slot)]->prmaddr, words, options,
                                   cancel))
        return false;
    for (int k = 0; k < length; ++k)
        registerToParameter(slot + k, kTransferColumn, words[k]);
    value = getParameterValue(slot, kTransferColumn, false);
    return true;
}

bool writeSpecialParameter(DriveLink &link, int address, const bool *cancel,
                           ModbusOptions options, FixedPoint value, int index) {
    // Dispatches by index range; indices in neither range return false without I/O.
    if (isSignalIndex(index))
        return writeSpecialSignal(link, address, cancel, options, value, index);
    if (isParameterIndex(index))
        return writeSpecialTableParameter(link, address, cancel, options, value, index);
    return false;
}

namespace {

// A chain of words after the access code, with the caller's options and cancel flag. An error
// the user ignored leaves the chain unwritten: a register written alone would have no code.
bool writeChainAfterAccessCode(DriveLink &link, int address, quint16 firstRegister, const QList<quint16> &words,
                               ModbusOptions options, const bool *cancel) {
    ModbusRequest rs;
    // The request starts cleared, so only the caller's cancel flag and options carry over. The
    // outcome fields in rs are dropped when this returns.
    rs.clear();
    rs.cancel = cancel;
    rs.options = options;
    return writeAfterAccessCode(link, address, firstRegister, words, rs);
}

}  // namespace

bool writeSpecialSignal(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                        FixedPoint value, int index) {
    const int count = programState().signalCount;
    const int slot = isSignalIndex(index) ? slotOf(index) : -1;
    if (!validSlot(programState().signalTable, count, slot))
        return false;
    const int length = chainLength(programState().signalTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    // The table takes the new value before the write, so it holds that value whether or not the
    // drive accepts it.
    setSignalValue(slot, value);
    QList<quint16> words;
    // Each chain slot contributes the word computed from its transfer-column value and its
    // divisor, in register order.
    for (int k = 0; k < length; ++k)
        words << signalWord(slot + k);
    return writeChainAfterAccessCode(link, address, programState().signalTable[size_t(slot)]->prmaddr, words, options,
                                     cancel);
}

bool writeSpecialTableParameter(DriveLink &link, int address, const bool *cancel, ModbusOptions options,
                                FixedPoint value, int index) {
    const int count = programState().prmCount;
    const int slot = isParameterIndex(index) ? slotOf(index) : -1;
    if (!validSlot(programState().prmTable, count, slot))
        return false;
    const int length = chainLength(programState().prmTable, count, slot);
    if (length > kMaxChainRegisters)
        return false;
    // Same order as the signal write: the table's transfer column is set first, then one word is
    // built per chain slot.
    setParameterValue(slot, kTransferColumn, false, value);
    QList<quint16> words;
    for (int k = 0; k < length; ++k)
        words << parameterToRegister(slot + k, kTransferColumn);
    return writeChainAfterAccessCode(link, address, programState().prmTable[size_t(slot)]->prmaddr, words, options,
                                     cancel);
}

// --- drive commands --------------------------------------------------------------------------

namespace {

bool writeAccessCode(DriveLink &link, ModbusOptions options, const bool *cancel, bool *errorWasIgnored) {
    auto &comm = commStateData();
    // Cleared first, so a caller never sees a stale true from an earlier write.
    if (errorWasIgnored)
        *errorWasIgnored = false;
    if (comm.factoryCodeWriting)
        return true;
    auto &state = programState();
    // If the factory password record has no valid slot, no code can be sent and the function
    // returns false.
    const int slot = slotOf(deiFactoryPassword);
    if (!validSlot(state.prmTable, state.prmCount, slot))
        return false;
    // The code word is built beside the table: a code kept in the transfer column would reach the
    // program memory through the group editor's restore and show in grids and reports.
    const quint16 word = wordOf(FixedPoint(kFactoryAccessCode) * kFixedOne, parameterDivisor(slot));
    // The guard stays set until writeSingleRegister returns, then clears.
    FactoryCodeGuard guard;
    return link.writeSingleRegister(node(state.deviceAddress), state.prmTable[size_t(slot)]->prmaddr, word, options,
                                    cancel, errorWasIgnored);
}

}  // namespace

bool writeFactoryAccessCode(DriveLink &link, bool *errorWasIgnored) {
    // Lets the user choose to ignore an error, and passes no cancel flag.
    return writeAccessCode(link, zmoAllowIgnoreError, nullptr, errorWasIgnored);
}

bool writeAfterAccessCode(DriveLink &link, int address, quint16 firstRegister, std::span<const quint16> values,
                          ModbusRequest &rs, bool *codeIgnored) {
    if (codeIgnored)
        *codeIgnored = false;
    // These fields are set before each value write so the master treats the values as tied to the
    // code write before them.
    rs.dependsOnPrevious = true;
    rs.attemptsMade = 0;
    // The loop has no count of its own. It ends when the code write fails, communication goes
    // offline, the values go through, or the master leaves sendBothAgain unset.
    for (;;) {
        // A code whose answer did not come through may or may not have reached the drive; the
        // values wait for one that surely did, or the drive that lost it refuses them.
        if (!writeAccessCode(link, rs.options, rs.cancel, codeIgnored))
            return false;
        if (!programState().commOnline)
            return false;
        if (link.gateway().master().writeMultipleRegisters(node(address), firstRegister, values, &rs))
            return true;
        if (!rs.sendBothAgain)
            return false;
    }
}

void initializeDrive(DriveLink &link, quint8 command) {
    // The code is written here, and then writeSpecialParameter's own writeAfterAccessCode writes
    // it again right before the command. The command's result is not reported.
    if (!writeFactoryAccessCode(link))
        return;
    auto &state = programState();
    writeSpecialParameter(link, state.deviceAddress, nullptr, zmoAutoIgnoreError,
                          FixedPoint(command) * kFixedOne, deiSystemClearAndFactoryReset);
}

bool setDriveClock(DriveLink &link, int year, int month, int day, int hour, int minute, int second) {
    const auto &state = programState();
    // Writes go out one register at a time from year to second and stop at the first failure,
    // leaving earlier fields already written. Each value is cut to 16 bits.
    const std::pair<SpecialRegister, int> writes[] = {
        {srYear, year}, {srMonth, month}, {srDay, day}, {srHour, hour}, {srMinute, minute}, {srSecond, second},
    };
    for (const auto &[entry, value] : writes)
        if (!link.writeSingleRegister(node(state.deviceAddress), state.specialRegisters[entry], quint16(value),
                                      {}, nullptr))
            return false;
    return true;
}

bool isMotorRunning(DriveLink &link, bool &running) {
    running = false;
    auto &state = programState();
    FixedPoint value = 0;
    if (!readSpecialParameter(link, state.deviceAddress, nullptr, {}, value,
                              deiStarterStates))
        return false;
    // The motor counts as running only for a positive starter state; after a failed read running
    // stays false.
    running = value > 0;
    return true;
}

// Returns true without touching the drive.
bool commitToNonVolatileMemory() { return true; }

// --- channel scaling -------------------------------------------------------------------------

void resetChannelScaling(int slot) {
    const int channel = scalingChannel(slot);
    const auto &state = programState();
    // Clamping keeps the ModelRatingTable lookup in range even when the selected rating matches no
    // model.
    const int model = std::clamp(modelIndexOf(state.selectedFrameRating, 1), 1, kMaxDriveModels);
    const ModelRating &rating = ModelRatingTable[size_t(model)];
    scalingValue(Max_AIn1, channel) = 0;
    scalingValue(Max_AIn2, channel) = 0;
    scalingValue(Max_Temp, channel) = 0;
    // The defaults are CT 100, frequency scaling 10, current at the motor FLA minimum, and
    // frequency and voltage from the model's rating; the analog inputs and temperature start at 0.
    scalingValue(Max_Ct, channel) = 100 * kFixedOne;
    scalingValue(Max_Curr, channel) = state.motorFlaMinimum;
    scalingValue(Max_Freq, channel) = rating.lineFrequency;
    scalingValue(Max_Volt, channel) = rating.nominalVoltage;
    scalingValue(Scaling_Hz, channel) = 10 * kFixedOne;
}

// The selector serves as the slot and is clamped to a channel by scalingChannel.
void resetCurrentChannelScaling() { resetChannelScaling(programState().scalingCache.selector); }

bool readChannelScaling(DriveLink &link, int address, int slot, bool copyToAll, const bool *cancel) {
    // Defaults go in first so that a failed read leaves the channel at its defaults.
    resetChannelScaling(slot);
    const int channel = scalingChannel(slot);
    FixedPoint ct = 0, fla = 0, voltage = 0;
    // The reads stop at the first failure, and none of the three values is applied unless all
    // three succeed.
    const bool read =
        readSpecialParameter(link, address, cancel, zmoAutoIgnoreError, ct, deiCtValue) &&
        readSpecialParameter(link, address, cancel, zmoAutoIgnoreError, fla, deiMotorFla) &&
        readSpecialParameter(link, address, cancel, zmoAutoIgnoreError, voltage,
                             deiVoltageInput);
    if (read) {
        // Maps the CT value to a factor: below 10 gives 100, 10 up to below 100 gives 10, and 100
        // or more gives 1. For example, a CT of 50 gives 10.
        if (ct < 10 * kFixedOne)
            scalingValue(Max_Ct, channel) = 100 * kFixedOne;
        else if (ct < 100 * kFixedOne)
            scalingValue(Max_Ct, channel) = 10 * kFixedOne;
        else
            scalingValue(Max_Ct, channel) = kFixedOne;
        // An FLA of 0 falls back to 10.
        scalingValue(Max_Curr, channel) = fla == 0 ? 10 * kFixedOne : fla;
        scalingValue(Max_Volt, channel) = voltage;
    }
    // Copies go only to channels after this one, and they copy defaults too when the read failed.
    // A slot above kScalingChannels skips the copy.
    if (copyToAll && slot <= kScalingChannels)
        for (int to = channel + 1; to <= kScalingChannels; ++to)
            for (int q = Max_AIn1; q <= Scaling_Hz; ++q)
                scalingValue(DependencyIndex(q), to) = scalingValue(DependencyIndex(q), channel);
    return read;
}

// --- status and scattered reads --------------------------------------------------------------

void addArrayToRegister(QList<RegisterMapEntry> &map, int &count, quint16 registerIndex, quint16 arrayIndex,
                        int arrayHigh) {
    // Entries are dropped when count lies outside the map or arrayIndex is above arrayHigh. count
    // advances only on an add, so the map must be sized beforehand.
    if (count < 0 || count >= map.size() || int(arrayIndex) > arrayHigh)
        return;
    map[count] = RegisterMapEntry{arrayIndex, registerIndex};
    ++count;
}

bool readScatteredRegisters(DriveLink &link, int address, const QList<RegisterMapEntry> &map, int count, const bool *cancel,
                            std::span<quint16> values) {
    // count is capped at the map's size.
    count = static_cast<int>(std::min<qsizetype>(count, map.size()));
    if (count <= 0 || values.empty())
        return false;
    quint16 lowest = map[0].registerIndex, highest = map[0].registerIndex;
    for (int i = 1; i < count; ++i) {
        lowest = std::min(lowest, map[i].registerIndex);
        highest = std::max(highest, map[i].registerIndex);
    }
    // A single read covers lowest through highest. For example, registers 40 and 44 give a span of
    // 5, so five words are read and three go unused.
    const int span = highest - lowest + 1;
    // Spans over kMaxScatteredSpan are refused without I/O.
    if (span > kMaxScatteredSpan)
        return false;
    QList<quint16> words(span, 0);
    if (!link.readHoldingRegisters(node(address), lowest, words, zmoAutoIgnoreError, cancel))
        return false;
    for (int i = 0; i < count; ++i) {
        const int offset = map[i].registerIndex - lowest;
        // A bad array index stops the copy, but elements already copied stay in values.
        if (offset < 0 || offset >= span || map[i].arrayIndex >= values.size())
            return false;
        values[map[i].arrayIndex] = words[offset];
    }
    return true;
}

bool readSignalBlock(DriveLink &link, int address, int block, const bool *cancel) {
    auto &state = programState();
    // Only blocks 1 and 2 exist.
    if (block < 1 || block > 2)
        return false;
    const SignalGroup group = state.signalGroups[size_t(block)];
    if (group.first < 1 || group.last < group.first)
        return false;
    const int size = group.last - group.first + 1;
    // Every slot must be valid and have a nonzero editType; otherwise the whole block is refused
    // before any I/O.
    for (int slot = group.first; slot <= group.last; ++slot)
        if (!validSlot(state.signalTable, state.signalCount, slot) || state.signalTable[size_t(slot)]->editType == 0)
            return false;
    QList<RegisterMapEntry> map(size);
    int count = 0;
    for (int slot = group.first; slot <= group.last; ++slot)
        addArrayToRegister(map, count, state.signalTable[size_t(slot)]->prmaddr, quint16(slot - group.first), size - 1);
    QList<quint16> words(size, 0);
    if (!readScatteredRegisters(link, address, map, count, cancel, words))
        return false;
    for (int slot = group.first; slot <= group.last; ++slot)
        registerToSignal(slot, words[slot - group.first]);
    return true;
}

bool readStatusBlocks(DriveLink &link, int address, int blockMask, const bool *cancel) {
    // Bit value 2 selects block 1 and bit value 4 selects block 2; other bits are ignored. A
    // failure in block 1 skips block 2, and a mask with neither bit returns true without I/O.
    if ((blockMask & 2) && !readSignalBlock(link, address, 1, cancel))
        return false;
    if ((blockMask & 4) && !readSignalBlock(link, address, 2, cancel))
        return false;
    return true;
}

bool readSignalDependencies(DriveLink &link, int address, const bool *cancel) {
    // Holds parameter indices already read, so a dependency shared by several signals is read only
    // once.
    std::set<int> done;
    const int count = programState().signalCount;
    for (int slot = 1; slot <= count; ++slot) {
        if (!validSlot(programState().signalTable, count, slot))
            continue;
        for (const auto dependency : programState().signalTable[size_t(slot)]->dependencies) {
            const int index = int(dependency);
            // Signal-range dependencies are skipped; only parameter dependencies are read.
            if (!isParameterIndex(index) || !done.insert(index).second)
                continue;
            FixedPoint value = 0;
            // The value lands in the parameter table's transfer column; the local copy is
            // discarded. The first failure ends the whole pass.
            if (!readSpecialParameter(link, address, cancel, zmoAutoIgnoreError, value, index))
                return false;
        }
    }
    return true;
}

}  // namespace kln2
