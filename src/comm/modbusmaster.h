#pragma once

#include "comm/modbustransport.h"
#include "comm/modbussettings.h"
#include "comm/modbustypes.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <span>

namespace kln2 {

// The program's Modbus master: one link to the drive (serial RTU, Modbus TCP, or RTU frames
// over TCP), one request at a time. A request builds the frame for the medium, sends it,
// waits for the answer while the application keeps processing events, checks it, retries
// transient failures and hands failures that remain to the owner's error event.
//
// Because events are processed during a request, a handler may call in again: a second
// request is refused (zmeSendRequest_Fatal, nothing sent, no event), Open fails, and Close is
// deferred until the request has ended.
class ModbusMaster {
public:
    using TransportFactory = std::function<std::unique_ptr<ModbusTransport>(const ModbusSettings &)>;
    // Waits `ms` while processing events; ends early when `*cancel` reads true.
    using DelayFunction = std::function<void(quint32 ms, const bool *cancel)>;
    // The link has gone away under an open master (see linkLost), or a Retry made it anew.
    using LinkLostEvent = std::function<void()>;
    using LinkRestoredEvent = std::function<void()>;

    // Largest answer taken from a serial port, and the size of its receive buffer.
    static constexpr int kSerialAnswerLimit = 1027;
    static constexpr int kSerialBufferSize = 1030;
    // Largest answer taken from a TCP connection.
    static constexpr int kTcpAnswerLimit = 4096;

    ModbusMaster();
    ~ModbusMaster();
    ModbusMaster(const ModbusMaster &) = delete;
    ModbusMaster &operator=(const ModbusMaster &) = delete;

    bool open(const ModbusSettings &settings);
    bool close();
    bool isOpen() const { return m_blnOpen; }
    bool isConnected() const;
    // The link is open but gone: the TCP connection was closed by the peer or could not be made
    // again, the serial port vanished. A request on such a link fails at once as
    // zmeSendRequest_Fatal, without retries; Retry in the error event makes the link anew first.
    // Nothing else reconnects: once the request has ended the owner hears of it (m_evtLinkLost)
    // and decides.
    bool linkLost() const;
    // The last Retry of the request under way could not make the link anew.
    bool reopenFailed() const { return m_reopenFailed; }

    ModbusResult handleRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                                                int dataLength, QByteArray &data,
                                                ModbusRequestPointer requestSettings);

    bool readHoldingRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<quint16> values,
                              ModbusRequestPointer requestSettings);
    bool readHoldingRegister(quint8 deviceAddress, quint16 registerAddress, quint16 &value,
                             ModbusRequestPointer requestSettings);
    bool writeMultipleRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<const quint16> values,
                                ModbusRequestPointer requestSettings);
    bool writeMultipleRegisters(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                                ModbusRequestPointer requestSettings);
    bool writeSingleRegister(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                             ModbusRequestPointer requestSettings);
    bool writeSingleCoil(quint8 deviceAddress, quint16 coilAddress, bool value,
                         ModbusRequestPointer requestSettings);
    bool maskWriteRegister(quint8 deviceAddress, quint16 registerAddress, quint16 andMask, quint16 orMask,
                           ModbusRequestPointer requestSettings);
    bool diagnosticsReturnQueryData(quint8 deviceAddress, quint16 data, ModbusRequestPointer requestSettings);

    // The request frame for the medium of the open (or last opened) settings.
    QByteArray buildRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                            ModbusRequestPointer requestSettings = nullptr) const;
    // Bytes expected for an answer of `dataLength` data bytes after the function code.
    int expectedResponseLength(int dataLength, int requestLength) const;

    const ModbusSettings &settings() const { return m_zmsSettings; }
    bool isBusy() const { return m_intBusy.load() > 0; }
    quint16 transactionIdentifier() const { return m_wrdTransactionIdentifier; }

    // The owner's events; an unassigned one is skipped.
    ModbusErrorEvent m_evtError;
    ModbusReceiveEvent m_evtReceive;
    ModbusSendEvent m_evtSend;
    // Called when a request ends (the outermost, nothing else in flight) on a link that is gone.
    LinkLostEvent m_evtLinkLost;
    // Called when the user's Retry has made a link that was gone anew, before the request goes
    // on over it.
    LinkRestoredEvent m_evtLinkRestored;

    // Seams: how a link is made for the settings (serial port or TCP by default), and how the
    // master waits between commands and after failed attempts (DelayMs by default).
    void setTransportFactory(TransportFactory factory);
    void setDelayFunction(DelayFunction delay);
    const DelayFunction &delayFunction() const { return m_delay; }
    static std::unique_ptr<ModbusTransport> createDefaultTransport(const ModbusSettings &settings);

private:
    using AnswerTest = std::function<bool(const QByteArray &data)>;

    ModbusResult transact(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                                           int dataLength, QByteArray &data,
                                           ModbusRequestPointer requestSettings, const AnswerTest &answerTest);
    bool sendRequest(const QByteArray &frame, ModbusRequestPointer rs, bool &cancelled);
    bool receiveResponse(const QByteArray &frame, int dataLength, QByteArray &answer, ModbusRequestPointer rs,
                         bool &interrupted);
    ModbusResult receiveAndCheck(const QByteArray &frame, int dataLength, QByteArray &data,
                                                  ModbusRequestPointer rs, const AnswerTest &answerTest,
                                                  bool &interrupted);
    ModbusResult checkChecksum(const QByteArray &answer, ModbusRequestPointer rs) const;
    ModbusResult checkResponseHeader(const QByteArray &frame, const QByteArray &answer,
                                                      int dataLength) const;
    ModbusResult checkResponsePdu(quint8 functionCode, const QByteArray &pdu, int dataLength,
                                                   QByteArray &data) const;
    bool echoedRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                       ModbusRequestPointer requestSettings);
    bool retryDone(ModbusResult result, quint8 &attempts, ModbusRequestPointer rs,
                   bool interrupted);
    ModbusErrorAction resolveError(ModbusResult result, quint8 &attempts,
                                             ModbusRequestPointer rs);
    ModbusErrorAction fireError(ModbusResult result, bool allowIgnore);
    bool hasOption(ModbusOption option, ModbusRequestPointer rs) const;
    bool debugging(ModbusRequestPointer rs) const;
    void wait(quint32 ms, const bool *cancel);
    // Lets the answer to a request whose wait was cancelled or timed out arrive and drops it, so
    // that it cannot be taken for the answer to the next request (media without transaction
    // numbers).
    void awaitOwedAnswer(const bool *cancel);

    bool m_blnClosePending = false;
    bool m_blnOpen = false;
    bool m_reopenFailed = false;
    // Set when a request's wait ended without its answer after its frame left: the answer may
    // still come until m_owedUntil milliseconds after m_owedSince (on the wait clock; -1: none).
    qint64 m_owedSince = -1;
    qint64 m_owedUntil = 0;
    ModbusSettings m_zmsSettings;
    std::atomic<int> m_intBusy{0};
    std::unique_ptr<ModbusTransport> m_transport;
    quint16 m_wrdTransactionIdentifier = 0;
    TransportFactory m_transportFactory;
    DelayFunction m_delay;
};

}  // namespace kln2
