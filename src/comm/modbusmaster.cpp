#include "comm/modbusmaster.h"

#include "comm/eventwait.h"
#include "comm/serialtransport.h"
#include "comm/tcptransport.h"
#include "foundation/delay.h"
#include "foundation/frames.h"
#include "foundation/waitclock.h"

#include <QCoreApplication>
#include <QDebug>

namespace kln2 {

namespace {

constexpr int kMbapLength = 7;  // transaction, protocol, length, unit identifier
// Longest stretch of a wait for an answer without processing the application's events.
constexpr qint64 kEventSliceMs = 10;

// True when the last two bytes of `frame` are the CRC of the bytes before them.
bool trailingCrcMatches(const QByteArray &frame, bool highByteFirst) {
    if (frame.size() < 2)
        return false;
    const quint16 crc = calcCrc16(frame, 0, -2);
    const quint8 first = quint8(frame.at(frame.size() - 2));
    const quint8 second = quint8(frame.at(frame.size() - 1));
    const quint16 received = highByteFirst ? bytesToWord(first, second) : bytesToWord(second, first);
    return crc == received;
}

QByteArray wordsRequest(std::initializer_list<quint16> words) {
    QByteArray data;
    for (quint16 w : words)
        appendWordBe(data, w);
    return data;
}

}  // namespace

ModbusMaster::ModbusMaster() = default;

ModbusMaster::~ModbusMaster() {
    m_intBusy = 0;
    m_blnClosePending = false;
    close();
}

void ModbusMaster::setTransportFactory(TransportFactory factory) { m_transportFactory = std::move(factory); }

void ModbusMaster::setDelayFunction(DelayFunction delay) { m_delay = std::move(delay); }

std::unique_ptr<ModbusTransport> ModbusMaster::createDefaultTransport(const ModbusSettings &settings) {
    switch (settings.medium) {
    case zmmModbusRtu:
        return std::make_unique<SerialTransport>(settings);
    case zmmModbusTcp:
    case zmmTcpIp:
        return std::make_unique<TcpTransport>(settings.getTcpHost(), settings.getTcpPort(), settings.timeout.connect);
    case zmmModbusAscii:
    case zmmRadio:
        break;
    }
    return nullptr;
}

// --- Opening and closing ---------------------------------------------------------------------

bool ModbusMaster::open(const ModbusSettings &settings) {
    // A request in flight still uses the link; replacing it now would let that request's
    // deferred Close end the new one.
    if (m_intBusy.load() > 0)
        return false;
    if (!close())
        return false;
    m_zmsSettings = settings;
    m_transport = m_transportFactory ? m_transportFactory(settings) : createDefaultTransport(settings);
    if (!m_transport)
        return false;
    if (!m_transport->open()) {
        m_transport.reset();
        return false;
    }
    m_blnOpen = true;
    return m_blnOpen;
}

bool ModbusMaster::close() {
    if (!m_blnOpen)
        return true;
    m_blnClosePending = false;
    if (m_intBusy.load() > 0) {
        m_blnClosePending = true;
        return true;
    }
    m_blnOpen = false;
    m_intBusy = 0;
    m_owedSince = -1;
    bool ok = true;
    if (m_transport) {
        m_transport->discardInput();
        ok = m_transport->close();
    }
    m_transport.reset();
    return ok;
}

bool ModbusMaster::isConnected() const { return m_transport && m_transport->isConnected(); }

bool ModbusMaster::linkLost() const { return m_blnOpen && !isConnected(); }

// --- Frames ----------------------------------------------------------------------------------

QByteArray ModbusMaster::buildRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                                    ModbusRequestPointer RequestSettings) const {
    QByteArray frame;
    if (m_zmsSettings.medium == zmmModbusTcp) {
        appendWordBe(frame, m_wrdTransactionIdentifier);
        appendWordBe(frame, 0);
        appendWordBe(frame, quint16(Request.size() + 2));
        appendByte(frame, DeviceAddress);
        appendByte(frame, FunctionCode);
        appendBytes(frame, Request);
        return frame;
    }
    appendByte(frame, DeviceAddress);
    appendByte(frame, FunctionCode);
    appendBytes(frame, Request);
    // The CRC goes low byte first; AppendWordBE with swap writes exactly that.
    const bool highFirst = hasOption(zmoInvertErrorCheck, RequestSettings);
    appendWordBe(frame, calcCrc16(frame), !highFirst);
    return frame;
}

int ModbusMaster::expectedResponseLength(int DataLength, int RequestLength) const {
    const int n = DataLength + 1;
    int expected = m_zmsSettings.medium == zmmModbusTcp ? n + 7 : n + 3;
    if (m_zmsSettings.getSerialEcho())
        expected += RequestLength;
    return expected;
}

// --- Options and traces ----------------------------------------------------------------------

bool ModbusMaster::hasOption(ModbusOption option, ModbusRequestPointer rs) const {
    return m_zmsSettings.options.contains(option) || (rs && rs->options.contains(option));
}

bool ModbusMaster::debugging(ModbusRequestPointer rs) const {
    return m_zmsSettings.debugging || (rs && rs->debugging);
}

void ModbusMaster::wait(quint32 ms, const bool *cancel) {
    if (m_delay)
        m_delay(ms, cancel);
    else
        delayMs(ms, cancel);
}

// --- The transaction ------------------------------------------------------------------------

ModbusResult ModbusMaster::handleRequest(quint8 DeviceAddress, quint8 FunctionCode,
                                                        const QByteArray &Request, int DataLength, QByteArray &Data,
                                                        ModbusRequestPointer RequestSettings) {
    return transact(DeviceAddress, FunctionCode, Request, DataLength, Data, RequestSettings, AnswerTest());
}

ModbusResult ModbusMaster::transact(quint8 DeviceAddress, quint8 FunctionCode,
                                                   const QByteArray &Request, int DataLength, QByteArray &Data,
                                                   ModbusRequestPointer RequestSettings,
                                                   const AnswerTest &answerTest) {
    Data.clear();
    // A handler running inside this request's waits must not put a second frame on the line.
    if (m_intBusy.load() > 0) {
        if (RequestSettings)
            RequestSettings->responseError = zmeSendRequest_Fatal;
        return zmeSendRequest_Fatal;
    }
    ++m_intBusy;

    quint8 attempts = 0;
    m_reopenFailed = false;
    if (RequestSettings && RequestSettings->functionCode >= 1 && RequestSettings->functionCode <= 127)
        FunctionCode = RequestSettings->functionCode;
    const QByteArray frame = buildRequest(DeviceAddress, FunctionCode, Request, RequestSettings);

    ModbusResult result = zmeNone;
    for (;;) {
        bool cancelled = false;
        bool interrupted = false;
        if (!sendRequest(frame, RequestSettings, cancelled)) {
            result = cancelled ? zmeNone : zmeSendRequest_Fatal;
            if (cancelled && RequestSettings)
                RequestSettings->cancelled = true;
            Data.clear();
        } else {
            result = receiveAndCheck(frame, DataLength, Data, RequestSettings, answerTest, interrupted);
        }
        // Whatever the attempt itself found, a link that has gone cannot carry the request, and
        // sending it again and again would only cost the user the retries' time.
        if (result != zmeNone && !cancelled && !interrupted && linkLost())
            result = zmeSendRequest_Fatal;
        if (retryDone(result, attempts, RequestSettings, interrupted))
            break;
    }

    // All attempts of one request carry the same transaction identifier.
    if (m_zmsSettings.medium == zmmModbusTcp)
        ++m_wrdTransactionIdentifier;

    if (result != zmeNone && debugging(RequestSettings)) {
        const bool ignored = RequestSettings && RequestSettings->errorWasIgnored;
        qDebug().noquote() << (ignored ? QStringLiteral("+++ Error (Ignored): ") : QStringLiteral("+++ Error: "))
                                  + modbusErrorText(result);
    }

    --m_intBusy;
    if (m_blnClosePending)
        close();
    if (m_intBusy.load() == 0 && linkLost() && m_evtLinkLost)
        m_evtLinkLost();
    return result;
}

bool ModbusMaster::sendRequest(const QByteArray &frame, ModbusRequestPointer rs, bool &cancelled) {
    cancelled = false;
    if (!m_blnOpen || !m_transport)
        return false;
    const bool *cancel = rs ? rs->cancel : nullptr;
    wait(m_zmsSettings.delay.betweenCommands, cancel);
    if (cancel && *cancel) {
        cancelled = true;
        return false;
    }
    awaitOwedAnswer(cancel);
    if (cancel && *cancel) {
        cancelled = true;
        return false;
    }
    // Whatever is waiting now is a late answer to an earlier request.
    m_transport->discardInput();
    // A link that went away is not made anew behind the user's back: the request fails, and
    // only a Retry (ResolveError) or going online again reconnects.
    if (!m_transport->writeFrame(frame))
        return false;
    if (m_evtSend)
        m_evtSend(frame);
    return true;
}

void ModbusMaster::awaitOwedAnswer(const bool *cancel) {
    if (m_owedSince < 0)
        return;
    WaitClock &time = waitClock();
    const qint64 since = m_owedSince;
    m_owedSince = -1;
    const auto owed = [&] { return time.nowMs() - since; };
    // The answer arrives whole, in one burst; once it has begun, a short quiet spell ends it.
    constexpr qint64 kQuietMs = 5;
    qint64 lastInput = -1;
    qint64 seen = m_transport->bytesAvailable();
    while (owed() < m_owedUntil && !(cancel && *cancel) && !m_blnClosePending && m_transport) {
        if (lastInput >= 0 && owed() - lastInput >= kQuietMs)
            break;
        const int slice = int(std::min<qint64>(m_owedUntil - owed(), lastInput >= 0 ? kQuietMs : kEventSliceMs));
        if (!m_transport->waitForInput(std::max(slice, 1)))
            waitProcessingEvents([&] { return m_transport->bytesAvailable() > seen; }, quint32(std::max(slice, 1)));
        else
            QCoreApplication::processEvents();
        if (m_transport && m_transport->bytesAvailable() > seen) {
            seen = m_transport->bytesAvailable();
            lastInput = owed();
        }
    }
}

bool ModbusMaster::receiveResponse(const QByteArray &frame, int DataLength, QByteArray &answer,
                                 ModbusRequestPointer rs, bool &interrupted) {
    interrupted = false;
    answer.clear();
    if (!m_blnOpen || !m_transport)
        return false;

    const ModbusMedium medium = m_zmsSettings.medium;
    const bool tcpLink = m_zmsSettings.isTcpMedium();
    const int echo = m_zmsSettings.getSerialEcho() ? int(frame.size()) : 0;
    const int expected = expectedResponseLength(DataLength, int(frame.size()));
    const int limit = tcpLink ? kTcpAnswerLimit : kSerialAnswerLimit;
    const bool crcHighFirst = hasOption(zmoInvertErrorCheck, rs);
    const bool *cancel = rs ? rs->cancel : nullptr;
    const quint8 exceptionCode = frame.size() > 1 ? quint8(quint8(frame.at(1)) | 0x80) : 0;

    QByteArray buffer;
    // How many bytes make the answer complete, judged from what has arrived so far.
    const auto wanted = [&]() -> int {
        if (medium == zmmModbusTcp) {
            if (buffer.size() < 6)
                return expected;
            const int total = 6 + bytesToWord(quint8(buffer.at(4)), quint8(buffer.at(5)));
            // A length that cannot be kept ends the answer with its header; the header check
            // then names it.
            return total > limit ? int(buffer.size()) : total;
        }
        // An exception answer is shorter than the one asked for; waiting for the full length
        // would only add the response time-out to every refused request.
        if (buffer.size() >= echo + 5 && quint8(buffer.at(echo + 1)) == exceptionCode
            && trailingCrcMatches(buffer.mid(echo, 5), crcHighFirst))
            return echo + 5;
        return expected;
    };
    const auto pull = [&] {
        if (tcpLink) {
            const int need = std::min(wanted(), limit) - int(buffer.size());
            if (need > 0)
                buffer += m_transport->read(need);
        } else if (buffer.size() < limit) {
            buffer += m_transport->read(limit - buffer.size());
        }
    };
    const auto stopped = [&] { return (cancel && *cancel) || m_blnClosePending || !m_transport; };
    // A link that went away brings no answer: the wait ends at once.
    const auto gone = [&] { return m_transport && !m_transport->isConnected(); };
    // A whole MBAP answer that carries the number of one of the last few requests is the late
    // answer to that request (its wait was cancelled or timed out): it is dropped and the wait
    // goes on. Any other number is the peer's mistake and is checked as such.
    constexpr quint16 kStaleNumbers = 16;
    const quint16 current = frame.size() >= 2 ? bytesToWord(quint8(frame.at(0)), quint8(frame.at(1))) : 0;
    const auto dropStale = [&] {
        while (medium == zmmModbusTcp && buffer.size() >= 6 && frame.size() >= 2) {
            const int total = 6 + bytesToWord(quint8(buffer.at(4)), quint8(buffer.at(5)));
            const quint16 age = quint16(current - bytesToWord(quint8(buffer.at(0)), quint8(buffer.at(1))));
            if (total > limit || buffer.size() < total || age == 0 || age > kStaleNumbers)
                return;
            buffer.remove(0, total);
            pull();
        }
    };
    const auto complete = [&] {
        pull();
        dropStale();
        return buffer.size() >= std::min(wanted(), limit);
    };

    // The answer is awaited on the link itself in short slices, with the application's events
    // processed between them (and whenever more than a slice has passed), so a quick answer is
    // taken the moment it arrives and the window stays alive during a slow one.
    WaitClock &time = waitClock();
    const qint64 started = time.nowMs();
    const auto elapsed = [&] { return time.nowMs() - started; };
    qint64 pumped = 0;
    while (!complete() && !stopped() && !gone()) {
        const qint64 left = qint64(m_zmsSettings.timeout.response) - elapsed();
        if (left <= 0)
            break;
        const int slice = int(std::min<qint64>(left, kEventSliceMs));
        if (!m_transport->waitForInput(slice)) {
            waitProcessingEvents([&] { return complete() || stopped() || gone(); }, quint32(slice));
            pumped = elapsed();
        } else if (!complete() || elapsed() - pumped >= kEventSliceMs) {
            QCoreApplication::processEvents();
            pumped = elapsed();
        }
    }
    if (!complete()) {
        interrupted = stopped();
        // A starter that is only slow still answers; over a serial line that answer would look
        // like the next request's own. A cancelled wait leaves the rest of the time-out for it,
        // a wait that ran out one more time-out.
        if (m_transport && medium != zmmModbusTcp && !gone()) {
            m_owedSince = time.nowMs();
            m_owedUntil = interrupted ? std::max<qint64>(0, qint64(m_zmsSettings.timeout.response) - elapsed())
                                      : qint64(m_zmsSettings.timeout.response);
        }
    }
    if (!tcpLink) {
        pull();  // a serial answer is everything that is there by now
    } else {
        // More than the answer came: a peer that talks out of turn or floods the link. Its
        // bytes may still be on their way, so the connection is made anew rather than drained.
        const bool oversized = medium == zmmModbusTcp && buffer.size() >= 6 && wanted() == buffer.size()
                               && 6 + bytesToWord(quint8(buffer.at(4)), quint8(buffer.at(5))) > limit;
        const bool surplus = buffer.size() > wanted() || m_transport->bytesAvailable() > 0;
        if (buffer.size() > wanted())
            buffer.truncate(wanted());
        if (oversized || surplus)
            m_transport->reconnect();
    }

    if (echo > 0)
        buffer.remove(0, std::min<qsizetype>(echo, buffer.size()));
    answer = buffer;
    if (answer.isEmpty())
        return false;
    if (m_evtReceive)
        m_evtReceive(answer);
    return true;
}

ModbusResult ModbusMaster::receiveAndCheck(const QByteArray &frame, int DataLength, QByteArray &Data,
                                                          ModbusRequestPointer rs, const AnswerTest &answerTest,
                                                          bool &interrupted) {
    Data.clear();
    QByteArray answer;
    if (!receiveResponse(frame, DataLength, answer, rs, interrupted))
        return zmeReceiveResponse_Transient;

    ModbusResult result = checkChecksum(answer, rs);
    if (result != zmeNone)
        return result;
    result = checkResponseHeader(frame, answer, DataLength);
    if (result != zmeNone)
        return result;

    // The function code and data are checked without the envelope, so a CRC can never be
    // taken for data.
    const bool tcp = m_zmsSettings.medium == zmmModbusTcp;
    const QByteArray pdu = tcp ? answer.mid(kMbapLength) : answer.mid(1, answer.size() - 3);
    const quint8 functionCode = quint8(frame.at(tcp ? kMbapLength : 1));
    result = checkResponsePdu(functionCode, pdu, DataLength, Data);
    if (result != zmeNone)
        return result;
    if (answerTest && !answerTest(Data))
        return zmeData_Fatal;
    return zmeNone;
}

ModbusResult ModbusMaster::checkChecksum(const QByteArray &answer, ModbusRequestPointer rs) const {
    if (m_zmsSettings.medium == zmmModbusTcp)
        return zmeNone;
    if (!trailingCrcMatches(answer, hasOption(zmoInvertErrorCheck, rs)))
        return zmeRtu_Crc_Fatal;
    return zmeNone;
}

ModbusResult ModbusMaster::checkResponseHeader(const QByteArray &frame, const QByteArray &answer,
                                                              int DataLength) const {
    int posAnswer = 1;
    int posFrame = 1;
    if (m_zmsSettings.medium != zmmModbusTcp) {
        // The CRC is not part of the header.
        if (answer.size() < 3 || !matchByte(answer, frame, posAnswer, posFrame))
            return zmeRtu_SlaveAddress_Fatal;
        return zmeNone;
    }
    if (!matchWord(answer, frame, posAnswer, posFrame))
        return zmeTcp_TransactionIdentifier_Transient;
    if (!matchWord(answer, frame, posAnswer, posFrame))
        return zmeTcp_ProtocolIdentifier_Fatal;
    quint16 length = 0;
    if (!readWordBe(answer, posAnswer, length) || (length != DataLength + 2 && length != 3))
        return zmeTcp_Length_Fatal;
    posFrame += 2;
    if (!matchByte(answer, frame, posAnswer, posFrame))
        return zmeTcp_UnitIdentifier_Fatal;
    return zmeNone;
}

ModbusResult ModbusMaster::checkResponsePdu(quint8 functionCode, const QByteArray &pdu,
                                                           int DataLength, QByteArray &Data) const {
    Data.clear();
    if (pdu.isEmpty())
        return zmeFunctionCode_Fatal;
    const quint8 answered = quint8(pdu.at(0));
    int dataStart = 1;
    if (answered == (functionCode | 0x80)) {
        if (pdu.size() < 2)
            return zmeExceptionCode_Fatal;
        switch (quint8(pdu.at(1))) {
        case 1: return zmeIllegalFunction_Fatal;
        case 2: return zmeIllegalDataAddress_Fatal;
        case 3: return zmeIllegalDataValue_Fatal;
        case 4: return zmeSlaveDeviceFailure_Fatal;
        case 5: dataStart = 2; break;  // Acknowledge: read like a normal answer
        case 6: return zmeSlaveDeviceBusy_Transient;
        case 7: return zmeNegativeAcknowledge_Transient;
        case 8: return zmeMemoryParityError_Transient;
        case 10: return zmeGatewayPathUnavailable_Transient;
        case 11: return zmeGatewayTargetDeviceFailedToRespond_Transient;
        default: return zmeExceptionCode_Fatal;
        }
    } else if (answered != functionCode) {
        return zmeFunctionCode_Fatal;
    }
    if (DataLength < 0 || pdu.size() - dataStart < DataLength)
        return zmeData_Fatal;
    Data = pdu.mid(dataStart, DataLength);
    return zmeNone;
}

bool ModbusMaster::retryDone(ModbusResult result, quint8 &attempts, ModbusRequestPointer rs,
                           bool interrupted) {
    if (rs)
        rs->responseError = result;
    if (result == zmeNone)
        return true;
    if (m_blnClosePending)
        return true;
    // The caller's cancel flag ended the wait for the answer: the request stops as it would
    // after the transient-error wait, without asking anybody.
    if (interrupted) {
        if (rs)
            rs->cancelled = true;
        return true;
    }
    if (isFatalError(result)) {
        if (resolveError(result, attempts, rs) != meaRetry)
            return true;
    }
    bool done = false;
    const quint8 max = (rs && rs->maxAttempts != 0) ? rs->maxAttempts : m_zmsSettings.maxAttempts;
    if (max > 0) {
        ++attempts;
        if (debugging(rs))
            qDebug().noquote() << QStringLiteral("*** Retry attempt %1 of %2 for error: %3")
                                      .arg(attempts)
                                      .arg(max)
                                      .arg(modbusErrorText(result));
        if (attempts >= max && resolveError(result, attempts, rs) != meaRetry)
            done = true;
    }
    const bool *cancel = rs ? rs->cancel : nullptr;
    wait(m_zmsSettings.delay.transientError, cancel);
    if (cancel && *cancel) {
        if (!done && rs)
            rs->cancelled = true;
        return true;
    }
    return done;
}

ModbusErrorAction ModbusMaster::resolveError(ModbusResult result, quint8 &attempts,
                                                     ModbusRequestPointer rs) {
    const ModbusErrorAction action =
        hasOption(zmoAutoIgnoreError, rs) ? meaIgnore : fireError(result, hasOption(zmoAllowIgnoreError, rs));
    if (action == meaIgnore && rs)
        rs->errorWasIgnored = true;
    if (action == meaRetry) {
        attempts = 0;
        // The user asked for the request again: a link that went away is made anew for it. When
        // that fails the attempt fails at once and the owner can say so.
        if (linkLost() && m_transport)
            m_reopenFailed = !m_transport->reconnect();
    }
    return action;
}

ModbusErrorAction ModbusMaster::fireError(ModbusResult result, bool allowIgnore) {
    ModbusErrorAction action = meaAbort;
    if (m_evtError)
        m_evtError(result, modbusErrorText(result), allowIgnore, action);
    return action;
}

// --- Function codes ----------------------------------------------------------------------------

bool ModbusMaster::readHoldingRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<quint16> Values,
                                      ModbusRequestPointer RequestSettings) {
    const qsizetype count = qsizetype(Values.size());
    if (count < 1 || count > 125)
        return false;
    const int dataLength = int(2 * count + 1);
    QByteArray data;
    const auto byteCountMatches = [count](const QByteArray &d) {
        return !d.isEmpty() && quint8(d.at(0)) == 2 * count && d.size() == quint8(d.at(0)) + 1;
    };
    const ModbusResult result =
        transact(DeviceAddress, 3, wordsRequest({FirstRegister, quint16(count)}), dataLength, data, RequestSettings,
                 byteCountMatches);
    if (result != zmeNone || data.size() != dataLength || (RequestSettings && RequestSettings->cancelled))
        return false;
    int pos = 2;
    for (quint16 &value : Values)
        readWordBe(data, pos, value);
    return true;
}

bool ModbusMaster::readHoldingRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 &Value,
                                     ModbusRequestPointer RequestSettings) {
    quint16 value = 0;
    const bool ok = readHoldingRegisters(DeviceAddress, RegisterAddress, std::span<quint16>(&value, 1), RequestSettings);
    Value = ok ? value : 0;
    return ok;
}

bool ModbusMaster::writeMultipleRegisters(quint8 DeviceAddress, quint16 FirstRegister, std::span<const quint16> Values,
                                        ModbusRequestPointer RequestSettings) {
    const qsizetype count = qsizetype(Values.size());
    if (count < 1 || count > 123)
        return false;
    QByteArray request = wordsRequest({FirstRegister, quint16(count)});
    appendByte(request, quint8(2 * count));
    for (quint16 v : Values)
        appendWordBe(request, v);
    const QByteArray echo = wordsRequest({FirstRegister, quint16(count)});
    QByteArray data;
    const ModbusResult result = transact(
        DeviceAddress, 16, request, 4, data, RequestSettings, [&echo](const QByteArray &d) { return d == echo; });
    return result == zmeNone && data == echo && !(RequestSettings && RequestSettings->cancelled);
}

bool ModbusMaster::writeMultipleRegisters(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                        ModbusRequestPointer RequestSettings) {
    return writeMultipleRegisters(DeviceAddress, RegisterAddress, std::span<const quint16>(&Value, 1), RequestSettings);
}

bool ModbusMaster::echoedRequest(quint8 DeviceAddress, quint8 FunctionCode, const QByteArray &Request,
                               ModbusRequestPointer RequestSettings) {
    QByteArray data;
    const ModbusResult result =
        transact(DeviceAddress, FunctionCode, Request, int(Request.size()), data, RequestSettings,
                 [&Request](const QByteArray &d) { return d == Request; });
    return result == zmeNone && data == Request && !(RequestSettings && RequestSettings->cancelled);
}

bool ModbusMaster::writeSingleRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 Value,
                                     ModbusRequestPointer RequestSettings) {
    return echoedRequest(DeviceAddress, 6, wordsRequest({RegisterAddress, Value}), RequestSettings);
}

bool ModbusMaster::writeSingleCoil(quint8 DeviceAddress, quint16 CoilAddress, bool Value,
                                 ModbusRequestPointer RequestSettings) {
    return echoedRequest(DeviceAddress, 5, wordsRequest({CoilAddress, quint16(Value ? 0xFF00 : 0x0000)}),
                         RequestSettings);
}

bool ModbusMaster::maskWriteRegister(quint8 DeviceAddress, quint16 RegisterAddress, quint16 AndMask, quint16 OrMask,
                                   ModbusRequestPointer RequestSettings) {
    return echoedRequest(DeviceAddress, 22, wordsRequest({RegisterAddress, AndMask, OrMask}), RequestSettings);
}

bool ModbusMaster::diagnosticsReturnQueryData(quint8 DeviceAddress, quint16 Data,
                                             ModbusRequestPointer RequestSettings) {
    if (m_zmsSettings.medium != zmmModbusRtu)
        return false;
    return echoedRequest(DeviceAddress, 8, wordsRequest({0, Data}), RequestSettings);
}

}  // namespace kln2
