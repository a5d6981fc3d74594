#pragma once

#include "comm/modbusmaster.h"

#include <QByteArray>
#include <QList>

#include <span>

namespace kln2 {

// The register reads and writes through which the whole program reaches the drive. It owns
// the one Modbus master and builds each request's settings from the caller's options and
// cancel flag. A block that fails, when the caller allows ignoring and the user ignored the
// error, is walked one register at a time so that everything the drive does answer arrives;
// the registers that fail alone are reported in failedElements (a read leaves 0 there). A walk
// ends with false when the link goes away under it: nothing more can arrive.
class DriveGateway {
public:
    DriveGateway();
    DriveGateway(const DriveGateway &) = delete;
    DriveGateway &operator=(const DriveGateway &) = delete;

    bool open(const ModbusSettings &settings);
    bool close();
    bool isConnected() const;
    void setErrorHandler(ModbusErrorEvent handler);
    // Called when a request ends on a link that has gone away (ModbusMaster::linkLost).
    void setLinkLostHandler(ModbusMaster::LinkLostEvent handler);
    // Called when the user's Retry has made a lost link anew (ModbusMaster::m_evtLinkRestored).
    void setLinkRestoredHandler(ModbusMaster::LinkRestoredEvent handler);

    ModbusMaster &master() { return m_zzmModbus; }
    const ModbusMaster &master() const { return m_zzmModbus; }

    bool readHoldingRegister(quint8 deviceAddress, quint16 firstRegister, quint16 &value, ModbusOptions options,
                             const bool *cancel, bool *errorWasIgnored = nullptr);
    bool readHoldingRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<quint16> values,
                              ModbusOptions options, const bool *cancel, bool *errorWasIgnored = nullptr,
                              QList<bool> *failedElements = nullptr);
    bool writeMultipleRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<const quint16> values,
                                ModbusOptions options, const bool *cancel, bool *errorWasIgnored = nullptr,
                                QList<bool> *failedElements = nullptr);
    // A single register goes as function code 16 with one value, the only write the drive knows.
    bool writeSingleRegister(quint8 deviceAddress, quint16 registerAddress, quint16 value, ModbusOptions options,
                             const bool *cancel, bool *errorWasIgnored = nullptr);
    ModbusResult handleRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                                                int dataLength, QByteArray &data, ModbusOptions options,
                                                const bool *cancel);

    // How the last request through the gateway ended (a block's, not its walk's): its result,
    // zmeNone after a success or a cancel, and whether the link went away under it. For those
    // that tell the user why something failed without having asked about it.
    ModbusResult lastResult() const { return m_lastResult; }
    bool lastLinkGone() const { return m_lastLinkGone; }

private:
    void noteOutcome(const ModbusRequest &rs, bool wasOpen);

    ModbusMaster m_zzmModbus;
    ModbusResult m_lastResult = zmeNone;
    bool m_lastLinkGone = false;
};

}  // namespace kln2
