/*
 * Forwards every register read and write to the owned Modbus master, each with a fresh request
 * built from the caller's options and cancel pointer. After each block request, noteOutcome
 * records how it ended, so lastResult and lastLinkGone describe the block and never the
 * single-register walk that may follow. When a block read or write fails and walksAlone allows it,
 * the registers are retried one at a time with options that skip their errors without asking. Each
 * one that still fails is marked in failedElements, and the walk stops with false as soon as the
 * link is gone or a single request is cancelled or not ignored.
 */
#include "comm/drivegateway.h"

namespace kln2 {

namespace {

// The request keeps the caller's cancel pointer itself, not a copy of the flag's value.
ModbusRequest requestFor(ModbusOptions options, const bool *cancel) {
    ModbusRequest rs;
    rs.clear();
    rs.cancel = cancel;
    rs.options = options;
    return rs;
}

// A null target means the caller did not ask for this answer.
void report(bool *target, bool value) {
    if (target)
        *target = value;
}

// Whether a failed block is walked register by register: the caller allowed ignoring and the
// error was ignored (by the user or the ignore option), not cancelled.
bool walksAlone(const ModbusRequest &rs, ModbusOptions options) {
    return rs.errorWasIgnored && !rs.cancelled && options.contains(zmoAllowIgnoreError);
}

// The options of the single-register walk: its failures are skipped without asking again.
ModbusOptions walkOptions(ModbusOptions options) {
    return options.without(zmoAllowIgnoreError) | ModbusOptions(zmoAutoIgnoreError);
}

// The link was closed or went away under a request (a block's or its walk's).
bool linkGone(const ModbusMaster &master) { return !master.isOpen() || master.linkLost(); }

}  // namespace

DriveGateway::DriveGateway() = default;

bool DriveGateway::open(const ModbusSettings &settings) { return m_zzmModbus.open(settings); }

bool DriveGateway::close() { return m_zzmModbus.close(); }

bool DriveGateway::isConnected() const { return m_zzmModbus.isConnected(); }

void DriveGateway::setErrorHandler(ModbusErrorEvent handler) { m_zzmModbus.m_evtError = std::move(handler); }

void DriveGateway::setLinkLostHandler(ModbusMaster::LinkLostEvent handler) {
    m_zzmModbus.m_evtLinkLost = std::move(handler);
}

void DriveGateway::setLinkRestoredHandler(ModbusMaster::LinkRestoredEvent handler) {
    m_zzmModbus.m_evtLinkRestored = std::move(handler);
}

bool DriveGateway::readHoldingRegister(quint8 deviceAddress, quint16 firstRegister, quint16 &value,
                                       ModbusOptions options, const bool *cancel, bool *errorWasIgnored) {
    auto rs = requestFor(options, cancel);
    // Taken before the request, so noteOutcome can tell a link that went away during it from one
    // that was never open.
    const bool wasOpen = m_zzmModbus.isOpen();
    const bool ok = m_zzmModbus.readHoldingRegister(deviceAddress, firstRegister, value, &rs);
    noteOutcome(rs, wasOpen);
    // A failed read hands back 0 rather than whatever the master left in value.
    if (!ok)
        value = 0;
    report(errorWasIgnored, rs.errorWasIgnored);
    return ok;
}

bool DriveGateway::readHoldingRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<quint16> values,
                                        ModbusOptions options, const bool *cancel, bool *errorWasIgnored,
                                        QList<bool> *failedElements) {
    // Every element starts as answered and only registers that fail during the walk are set to
    // true, so after a block success the list is all false.
    if (failedElements)
        failedElements->fill(false, qsizetype(values.size()));
    auto rs = requestFor(options, cancel);
    const bool wasOpen = m_zzmModbus.isOpen();
    const bool ok = m_zzmModbus.readHoldingRegisters(deviceAddress, firstRegister, values, &rs);
    noteOutcome(rs, wasOpen);
    if (ok) {
        // A whole-block success means nothing was ignored, whatever an earlier call reported.
        report(errorWasIgnored, false);
        return true;
    }
    report(errorWasIgnored, rs.errorWasIgnored);
    // Without a walk the caller gets false, and no element is marked even though the block failed.
    if (!walksAlone(rs, options))
        return false;

    // For example, registers 100 to 102 where 101 fails alone and is ignored end as {v100, 0,
    // v102} with failedElements {false, true, false}; true is returned and errorWasIgnored is set
    // to true.
    for (size_t i = 0; i < values.size(); ++i) {
        // Checked before each register: once the link is closed or lost, no further register can
        // answer. The values read so far stay in place.
        if (linkGone(m_zzmModbus))
            return false;
        auto single = requestFor(walkOptions(options), cancel);
        quint16 value = 0;
        if (m_zzmModbus.readHoldingRegister(deviceAddress, quint16(firstRegister + i), value, &single)) {
            values[i] = value;
            continue;
        }
        // A failure that was not ignored, or a cancel, ends the walk with false. Registers before
        // this one keep what was read, and later ones keep their old contents.
        if (!single.errorWasIgnored || single.cancelled)
            return false;
        values[i] = 0;
        if (failedElements)
            (*failedElements)[qsizetype(i)] = true;
    }
    // The block did fail, so the caller is told an error was ignored even if every register then
    // answered alone.
    report(errorWasIgnored, true);
    return true;
}

bool DriveGateway::writeMultipleRegisters(quint8 deviceAddress, quint16 firstRegister,
                                          std::span<const quint16> values, ModbusOptions options,
                                          const bool *cancel, bool *errorWasIgnored, QList<bool> *failedElements) {
    if (failedElements)
        failedElements->fill(false, qsizetype(values.size()));
    auto rs = requestFor(options, cancel);
    const bool wasOpen = m_zzmModbus.isOpen();
    const bool ok = m_zzmModbus.writeMultipleRegisters(deviceAddress, firstRegister, values, &rs);
    noteOutcome(rs, wasOpen);
    if (ok) {
        report(errorWasIgnored, false);
        return true;
    }
    report(errorWasIgnored, rs.errorWasIgnored);
    if (!walksAlone(rs, options))
        return false;

    for (size_t i = 0; i < values.size(); ++i) {
        if (linkGone(m_zzmModbus))
            return false;
        auto single = requestFor(walkOptions(options), cancel);
        // Each value goes alone to its own address through the same writeMultipleRegisters call,
        // with one value.
        if (m_zzmModbus.writeMultipleRegisters(deviceAddress, quint16(firstRegister + i), values[i], &single))
            continue;
        if (!single.errorWasIgnored || single.cancelled)
            return false;
        // A failed write has no value to reset, so only its flag is set.
        if (failedElements)
            (*failedElements)[qsizetype(i)] = true;
    }
    report(errorWasIgnored, true);
    return true;
}

bool DriveGateway::writeSingleRegister(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                                       ModbusOptions options, const bool *cancel, bool *errorWasIgnored) {
    auto rs = requestFor(options, cancel);
    const bool wasOpen = m_zzmModbus.isOpen();
    const bool ok = m_zzmModbus.writeMultipleRegisters(deviceAddress, registerAddress, value, &rs);
    noteOutcome(rs, wasOpen);
    // Unlike the block calls, the ignored flag comes straight from the one request, since there is
    // no walk to fall back on.
    report(errorWasIgnored, rs.errorWasIgnored);
    return ok;
}

ModbusResult DriveGateway::handleRequest(quint8 deviceAddress, quint8 functionCode,
                                                          const QByteArray &request, int dataLength, QByteArray &data,
                                                          ModbusOptions options, const bool *cancel) {
    auto rs = requestFor(options, cancel);
    const bool wasOpen = m_zzmModbus.isOpen();
    // The raw function code and bytes pass through with no walk, and the master's result is
    // returned unchanged.
    const ModbusResult result = m_zzmModbus.handleRequest(deviceAddress, functionCode, request, dataLength, data, &rs);
    noteOutcome(rs, wasOpen);
    return result;
}

void DriveGateway::noteOutcome(const ModbusRequest &rs, bool wasOpen) {
    // A cancelled request counts as no failure, so a cancel is never reported as one. The link
    // counts as gone only for a failed request on a link that was open when that request started.
    m_lastResult = rs.cancelled ? zmeNone : rs.responseError;
    // The owner closes a link that went away as soon as the request has ended.
    m_lastLinkGone = m_lastResult != zmeNone && wasOpen && linkGone(m_zzmModbus);
}

}  // namespace kln2
