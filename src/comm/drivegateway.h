#pragma once

#include "comm/zanmodbus.h"

#include <QByteArray>
#include <QList>

#include <span>

namespace kln2 {

// The register reads and writes through which the whole program reaches the drive. It owns
// the one Modbus master and builds each request's settings from the caller's options and
// cancel flag. A block that fails, when the caller allows ignoring and the user ignored the
// error, is walked one register at a time so that everything the drive does answer arrives;
// the registers that fail alone are reported in FailedElements (a read leaves 0 there). A walk
// ends with false when the link goes away under it: nothing more can arrive.
class DriveGateway {
public:
    DriveGateway();
    DriveGateway(const DriveGateway &) = delete;
    DriveGateway &operator=(const DriveGateway &) = delete;

    bool Open(const TZanModbus_Settings &settings);
    bool Close();
    bool IsConnected() const;
    void setErrorHandler(TZanModbus_ErrorEvent handler);
    // Called when a request ends on a link that has gone away (TZanModbus::LinkLost).
    void setLinkLostHandler(TZanModbus::LinkLostEvent handler);

    TZanModbus &Master() { return m_zzmModbus; }
    const TZanModbus &Master() const { return m_zzmModbus; }

    bool ReadHoldingRegister(quint8 DeviceAddress, quint16 FirstRegister, quint16 &Value, TZanModbus_Options Options,
                             const bool *Cancel, bool *ErrorWasIgnored = nullptr);
    bool ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                              TZanModbus_Options Options, const bool *Cancel, bool *ErrorWasIgnored = nullptr,
                              QList<bool> *FailedElements = nullptr);
    bool WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                TZanModbus_Options Options, const bool *Cancel, bool *ErrorWasIgnored = nullptr,
                                QList<bool> *FailedElements = nullptr);
    // A single register goes as function code 16 with one value, the only write the drive knows.
    bool WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value, TZanModbus_Options Options,
                             const bool *Cancel, bool *ErrorWasIgnored = nullptr);
    TZanModbus_CheckResponseError HandleRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                                                int DataLength, QByteArray &Data, TZanModbus_Options Options,
                                                const bool *Cancel);

private:
    TZanModbus m_zzmModbus;
};

}  // namespace kln2
