#include "comm/drivegateway.h"

namespace kln2 {

namespace {

TZanModbus_RequestSettings requestFor(TZanModbus_Options options, const bool *cancel) {
    TZanModbus_RequestSettings rs;
    rs.Clear();
    rs.Cancel = cancel;
    rs.Options = options;
    return rs;
}

void report(bool *target, bool value) {
    if (target)
        *target = value;
}

// Whether a failed block is walked register by register: the caller allowed ignoring and the
// error was ignored (by the user or the ignore option), not cancelled.
bool walksAlone(const TZanModbus_RequestSettings &rs, TZanModbus_Options options) {
    return rs.ErrorWasIgnored && !rs.Cancelled && options.contains(zmoAllowIgnoreError);
}

// The options of the single-register walk: its failures are skipped without asking again.
TZanModbus_Options walkOptions(TZanModbus_Options options) {
    return options.without(zmoAllowIgnoreError) | TZanModbus_Options(zmoAutoIgnoreError);
}

// The link was closed or went away during the walk.
bool linkGone(const TZanModbus &master) { return !master.IsOpen() || master.LinkLost(); }

}  // namespace

DriveGateway::DriveGateway() = default;

bool DriveGateway::Open(const TZanModbus_Settings &settings) { return m_zzmModbus.Open(settings); }

bool DriveGateway::Close() { return m_zzmModbus.Close(); }

bool DriveGateway::IsConnected() const { return m_zzmModbus.IsConnected(); }

void DriveGateway::setErrorHandler(TZanModbus_ErrorEvent handler) { m_zzmModbus.m_evtError = std::move(handler); }

void DriveGateway::setLinkLostHandler(TZanModbus::LinkLostEvent handler) {
    m_zzmModbus.m_evtLinkLost = std::move(handler);
}

bool DriveGateway::ReadHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value,
                                       TZanModbus_Options Options, const bool *Cancel, bool *ErrorWasIgnored) {
    auto rs = requestFor(Options, Cancel);
    const bool ok = m_zzmModbus.ReadHoldingRegister(DeviceAddress, FirstRegister, Value, &rs);
    if (!ok)
        Value = 0;
    report(ErrorWasIgnored, rs.ErrorWasIgnored);
    return ok;
}

bool DriveGateway::ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                                        TZanModbus_Options Options, const bool *Cancel, bool *ErrorWasIgnored,
                                        QList<bool> *FailedElements) {
    if (FailedElements)
        FailedElements->fill(false, qsizetype(Values.size()));
    auto rs = requestFor(Options, Cancel);
    if (m_zzmModbus.ReadHoldingRegisters(DeviceAddress, FirstRegister, Values, &rs)) {
        report(ErrorWasIgnored, false);
        return true;
    }
    report(ErrorWasIgnored, rs.ErrorWasIgnored);
    if (!walksAlone(rs, Options))
        return false;

    for (size_t i = 0; i < Values.size(); ++i) {
        if (linkGone(m_zzmModbus))
            return false;
        auto single = requestFor(walkOptions(Options), Cancel);
        quint16 value = 0;
        if (m_zzmModbus.ReadHoldingRegister(DeviceAddress, quint16(FirstRegister + i), value, &single)) {
            Values[i] = value;
            continue;
        }
        if (!single.ErrorWasIgnored || single.Cancelled)
            return false;
        Values[i] = 0;
        if (FailedElements)
            (*FailedElements)[qsizetype(i)] = true;
    }
    report(ErrorWasIgnored, true);
    return true;
}

bool DriveGateway::WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister,
                                          std::span<const quint16> Values, TZanModbus_Options Options,
                                          const bool *Cancel, bool *ErrorWasIgnored, QList<bool> *FailedElements) {
    if (FailedElements)
        FailedElements->fill(false, qsizetype(Values.size()));
    auto rs = requestFor(Options, Cancel);
    if (m_zzmModbus.WriteMultipleRegisters(DeviceAddress, FirstRegister, Values, &rs)) {
        report(ErrorWasIgnored, false);
        return true;
    }
    report(ErrorWasIgnored, rs.ErrorWasIgnored);
    if (!walksAlone(rs, Options))
        return false;

    for (size_t i = 0; i < Values.size(); ++i) {
        if (linkGone(m_zzmModbus))
            return false;
        auto single = requestFor(walkOptions(Options), Cancel);
        if (m_zzmModbus.WriteMultipleRegisters(DeviceAddress, quint16(FirstRegister + i), Values[i], &single))
            continue;
        if (!single.ErrorWasIgnored || single.Cancelled)
            return false;
        if (FailedElements)
            (*FailedElements)[qsizetype(i)] = true;
    }
    report(ErrorWasIgnored, true);
    return true;
}

bool DriveGateway::WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                       TZanModbus_Options Options, const bool *Cancel, bool *ErrorWasIgnored) {
    auto rs = requestFor(Options, Cancel);
    const bool ok = m_zzmModbus.WriteMultipleRegisters(DeviceAddress, RegisterAddress, Value, &rs);
    report(ErrorWasIgnored, rs.ErrorWasIgnored);
    return ok;
}

TZanModbus_CheckResponseError DriveGateway::HandleRequest(quint8 DeviceAddress, quint8 FunctionCode,
                                                          const QByteArray &Request, int DataLength, QByteArray &Data,
                                                          TZanModbus_Options Options, const bool *Cancel) {
    auto rs = requestFor(Options, Cancel);
    return m_zzmModbus.HandleRequest(DeviceAddress, FunctionCode, Request, DataLength, Data, &rs);
}

}  // namespace kln2
