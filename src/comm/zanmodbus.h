#pragma once

#include "comm/modbustransport.h"
#include "comm/zanmodbussettings.h"
#include "comm/zanmodbustypes.h"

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
class TZanModbus {
public:
    using TransportFactory = std::function<std::unique_ptr<ModbusTransport>(const TZanModbus_Settings &)>;
    // Waits `ms` while processing events; ends early when `*cancel` reads true.
    using DelayFunction = std::function<void(quint32 ms, const bool *cancel)>;
    // The link has gone away under an open master (see LinkLost).
    using LinkLostEvent = std::function<void()>;

    // Largest answer taken from a serial port, and the size of its receive buffer.
    static constexpr int kSerialAnswerLimit = 1027;
    static constexpr int kSerialBufferSize = 1030;
    // Largest answer taken from a TCP connection.
    static constexpr int kTcpAnswerLimit = 4096;

    TZanModbus();
    ~TZanModbus();
    TZanModbus(const TZanModbus &) = delete;
    TZanModbus &operator=(const TZanModbus &) = delete;

    bool Open(const TZanModbus_Settings &settings);
    bool Close();
    bool IsOpen() const { return m_blnOpen; }
    bool IsConnected() const;
    // The link is open but gone: the TCP connection was closed by the peer or could not be made
    // again, the serial port vanished. A request on such a link fails at once as
    // zmeSendRequest_Fatal, without retries; Retry in the error event makes the link anew first.
    // Nothing else reconnects: once the request has ended the owner hears of it (m_evtLinkLost)
    // and decides.
    bool LinkLost() const;
    // The last Retry of the request under way could not make the link anew.
    bool ReopenFailed() const { return m_reopenFailed; }

    TZanModbus_CheckResponseError HandleRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                                                int DataLength, QByteArray &Data,
                                                PZanModbus_RequestSettings RequestSettings);

    bool ReadHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                              PZanModbus_RequestSettings RequestSettings);
    bool ReadHoldingRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 &Value,
                             PZanModbus_RequestSettings RequestSettings);
    bool WriteMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                PZanModbus_RequestSettings RequestSettings);
    bool WriteMultipleRegisters(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                PZanModbus_RequestSettings RequestSettings);
    bool WriteSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                             PZanModbus_RequestSettings RequestSettings);
    bool WriteSingleCoil(quint8 DeviceAddress, quint16 CoilAddress, bool Value,
                         PZanModbus_RequestSettings RequestSettings);
    bool MaskWriteRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 AndMask, quint16 OrMask,
                           PZanModbus_RequestSettings RequestSettings);
    bool Diagnostics_ReturnQueryData(quint8 DeviceAddress, quint16 Data, PZanModbus_RequestSettings RequestSettings);

    // The request frame for the medium of the open (or last opened) settings.
    QByteArray BuildRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                            PZanModbus_RequestSettings RequestSettings = nullptr) const;
    // Bytes expected for an answer of `DataLength` data bytes after the function code.
    int ExpectedResponseLength(int DataLength, int RequestLength) const;

    const TZanModbus_Settings &Settings() const { return m_zmsSettings; }
    bool IsBusy() const { return m_intBusy.load() > 0; }
    quint16 TransactionIdentifier() const { return m_wrdTransactionIdentifier; }

    // The owner's events; an unassigned one is skipped.
    TZanModbus_ErrorEvent m_evtError;
    TZanModbus_ReceiveEvent m_evtReceive;
    TZanModbus_SendEvent m_evtSend;
    // Called when a request ends (the outermost, nothing else in flight) on a link that is gone.
    LinkLostEvent m_evtLinkLost;

    // Seams: how a link is made for the settings (serial port or TCP by default), and how the
    // master waits between commands and after failed attempts (DelayMs by default).
    void setTransportFactory(TransportFactory factory);
    void setDelayFunction(DelayFunction delay);
    static std::unique_ptr<ModbusTransport> createDefaultTransport(const TZanModbus_Settings &settings);

private:
    using AnswerTest = std::function<bool(const QByteArray &data)>;

    TZanModbus_CheckResponseError Transact(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                                           int DataLength, QByteArray &Data,
                                           PZanModbus_RequestSettings RequestSettings, const AnswerTest &answerTest);
    bool SendRequest(const QByteArray &frame, PZanModbus_RequestSettings rs, bool &cancelled);
    bool ReceiveResponse(const QByteArray &frame, int DataLength, QByteArray &answer, PZanModbus_RequestSettings rs,
                         bool &interrupted);
    TZanModbus_CheckResponseError ReceiveAndCheck(const QByteArray &frame, int DataLength, QByteArray &Data,
                                                  PZanModbus_RequestSettings rs, const AnswerTest &answerTest,
                                                  bool &interrupted);
    TZanModbus_CheckResponseError CheckChecksum(const QByteArray &answer, PZanModbus_RequestSettings rs) const;
    TZanModbus_CheckResponseError CheckResponseHeader(const QByteArray &frame, const QByteArray &answer,
                                                      int DataLength) const;
    TZanModbus_CheckResponseError CheckResponsePdu(quint8 functionCode, const QByteArray &pdu, int DataLength,
                                                   QByteArray &Data) const;
    bool EchoedRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                       PZanModbus_RequestSettings RequestSettings);
    bool RetryDone(TZanModbus_CheckResponseError result, quint8 &attempts, PZanModbus_RequestSettings rs,
                   bool interrupted);
    TZanModbus_ErrorEventAction ResolveError(TZanModbus_CheckResponseError result, quint8 &attempts,
                                             PZanModbus_RequestSettings rs);
    TZanModbus_ErrorEventAction FireError(TZanModbus_CheckResponseError result, bool allowIgnore);
    bool HasOption(TZanModbus_Option option, PZanModbus_RequestSettings rs) const;
    bool Debugging(PZanModbus_RequestSettings rs) const;
    void Wait(quint32 ms, const bool *cancel);
    // Lets the answer to a request whose wait was cancelled or timed out arrive and drops it, so
    // that it cannot be taken for the answer to the next request (media without transaction
    // numbers).
    void AwaitOwedAnswer(const bool *cancel);

    bool m_blnClosePending = false;
    bool m_blnOpen = false;
    bool m_reopenFailed = false;
    // Set when a request's wait ended without its answer after its frame left: the answer may
    // still come until m_owedUntil milliseconds after m_owedSince (on the wait clock; -1: none).
    qint64 m_owedSince = -1;
    qint64 m_owedUntil = 0;
    TZanModbus_Settings m_zmsSettings;
    std::atomic<int> m_intBusy{0};
    std::unique_ptr<ModbusTransport> m_transport;
    quint16 m_wrdTransactionIdentifier = 0;
    TransportFactory m_transportFactory;
    DelayFunction m_delay;
};

}  // namespace kln2
