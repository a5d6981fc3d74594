#include "comm/drivegateway.h"

namespace kln2 {

namespace {

ModbusRequest requestFor(ModbusOptions options, const bool *cancel) {
    ModbusRequest rs;
    rs.clear();
    rs.cancel = cancel;
    rs.options = options;
    return rs;
}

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

// The link was closed or went away during the walk.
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

bool DriveGateway::readHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value,
                                       ModbusOptions Options, const bool *Cancel, bool *ErrorWasIgnored) {
    auto rs = requestFor(Options, Cancel);
    const bool ok = m_zzmModbus.readHoldingRegister(DeviceAddress, FirstRegister, Value, &rs);
    if (!ok)
        Value = 0;
    report(ErrorWasIgnored, rs.errorWasIgnored);
    return ok;
}

bool DriveGateway::readHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                                        ModbusOptions Options, const bool *Cancel, bool *ErrorWasIgnored,
                                        QList<bool> *FailedElements) {
    if (FailedElements)
        FailedElements->fill(false, qsizetype(Values.size()));
    auto rs = requestFor(Options, Cancel);
    if (m_zzmModbus.readHoldingRegisters(DeviceAddress, FirstRegister, Values, &rs)) {
        report(ErrorWasIgnored, false);
        return true;
    }
    report(ErrorWasIgnored, rs.errorWasIgnored);
    if (!walksAlone(rs, Options))
        return false;

    for (size_t i = 0; i < Values.size(); ++i) {
        if (linkGone(m_zzmModbus))
            return false;
        auto single = requestFor(walkOptions(Options), Cancel);
        quint16 value = 0;
        if (m_zzmModbus.readHoldingRegister(DeviceAddress, quint16(FirstRegister + i), value, &single)) {
            Values[i] = value;
            continue;
        }
        if (!single.errorWasIgnored || single.cancelled)
            return false;
        Values[i] = 0;
        if (FailedElements)
            (*FailedElements)[qsizetype(i)] = true;
    }
    report(ErrorWasIgnored, true);
    return true;
}

bool DriveGateway::writeMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister,
                                          std::span<const quint16> Values, ModbusOptions Options,
                                          const bool *Cancel, bool *ErrorWasIgnored, QList<bool> *FailedElements) {
    if (FailedElements)
        FailedElements->fill(false, qsizetype(Values.size()));
    auto rs = requestFor(Options, Cancel);
    if (m_zzmModbus.writeMultipleRegisters(DeviceAddress, FirstRegister, Values, &rs)) {
        report(ErrorWasIgnored, false);
        return true;
    }
    report(ErrorWasIgnored, rs.errorWasIgnored);
    if (!walksAlone(rs, Options))
        return false;

    for (size_t i = 0; i < Values.size(); ++i) {
        if (linkGone(m_zzmModbus))
            return false;
        auto single = requestFor(walkOptions(Options), Cancel);
        if (m_zzmModbus.writeMultipleRegisters(DeviceAddress, quint16(FirstRegister + i), Values[i], &single))
            continue;
        if (!single.errorWasIgnored || single.cancelled)
            return false;
        if (FailedElements)
            (*FailedElements)[qsizetype(i)] = true;
    }
    report(ErrorWasIgnored, true);
    return true;
}

bool DriveGateway::writeSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                       ModbusOptions Options, const bool *Cancel, bool *ErrorWasIgnored) {
    auto rs = requestFor(Options, Cancel);
    const bool ok = m_zzmModbus.writeMultipleRegisters(DeviceAddress, RegisterAddress, Value, &rs);
    report(ErrorWasIgnored, rs.errorWasIgnored);
    return ok;
}

ModbusResult DriveGateway::handleRequest(quint8 DeviceAddress, quint8 FunctionCode,
                                                          const QByteArray &Request, int DataLength, QByteArray &Data,
                                                          ModbusOptions Options, const bool *Cancel) {
    auto rs = requestFor(Options, Cancel);
    return m_zzmModbus.handleRequest(DeviceAddress, FunctionCode, Request, DataLength, Data, &rs);
}

}  // namespace kln2
