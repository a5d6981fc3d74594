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

QByteArray ModbusMaster::buildRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                                    ModbusRequestPointer requestSettings) const {
    QByteArray frame;
    if (m_zmsSettings.medium == zmmModbusTcp) {
        appendWordBe(frame, m_wrdTransactionIdentifier);
        appendWordBe(frame, 0);
        appendWordBe(frame, quint16(request.size() + 2));
        appendByte(frame, deviceAddress);
        appendByte(frame, functionCode);
        appendBytes(frame, request);
        return frame;
    }
    appendByte(frame, deviceAddress);
    appendByte(frame, functionCode);
    appendBytes(frame, request);
    // The CRC goes low byte first; AppendWordBE with swap writes exactly that.
    const bool highFirst = hasOption(zmoInvertErrorCheck, requestSettings);
    appendWordBe(frame, calcCrc16(frame), !highFirst);
    return frame;
}

int ModbusMaster::expectedResponseLength(int dataLength, int requestLength) const {
    const int n = dataLength + 1;
    int expected = m_zmsSettings.medium == zmmModbusTcp ? n + 7 : n + 3;
    if (m_zmsSettings.getSerialEcho())
        expected += requestLength;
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

ModbusResult ModbusMaster::handleRequest(quint8 deviceAddress, quint8 functionCode,
                                                        const QByteArray &request, int dataLength, QByteArray &data,
                                                        ModbusRequestPointer requestSettings) {
    return transact(deviceAddress, functionCode, request, dataLength, data, requestSettings, AnswerTest());
}

ModbusResult ModbusMaster::transact(quint8 deviceAddress, quint8 functionCode,
                                                   const QByteArray &request, int dataLength, QByteArray &data,
                                                   ModbusRequestPointer requestSettings,
                                                   const AnswerTest &answerTest) {
    data.clear();
    // A handler running inside this request's waits must not put a second frame on the line.
    if (m_intBusy.load() > 0) {
        if (requestSettings)
            requestSettings->responseError = zmeSendRequest_Fatal;
        return zmeSendRequest_Fatal;
    }
    ++m_intBusy;

    quint8 attempts = 0;
    if (requestSettings) {
        requestSettings->sendBothAgain = false;
        if (requestSettings->dependsOnPrevious)
            attempts = requestSettings->attemptsMade;
    }
    m_reopenFailed = false;
    if (requestSettings && requestSettings->functionCode >= 1 && requestSettings->functionCode <= 127)
        functionCode = requestSettings->functionCode;
    const QByteArray frame = buildRequest(deviceAddress, functionCode, request, requestSettings);

    ModbusResult result = zmeNone;
    for (;;) {
        bool cancelled = false;
        bool interrupted = false;
        if (!sendRequest(frame, requestSettings, cancelled)) {
            result = cancelled ? zmeNone : zmeSendRequest_Fatal;
            if (cancelled && requestSettings)
                requestSettings->cancelled = true;
            data.clear();
        } else {
            result = receiveAndCheck(frame, dataLength, data, requestSettings, answerTest, interrupted);
        }
        // Whatever the attempt itself found, a link that has gone cannot carry the request, and
        // sending it again and again would only cost the user the retries' time.
        if (result != zmeNone && !cancelled && !interrupted && linkLost())
            result = zmeSendRequest_Fatal;
        if (retryDone(result, attempts, requestSettings, interrupted))
            break;
        // Sent again alone it would be refused: its caller sends the one before it first. A link
        // that is still gone takes neither, and the attempt fails here as any other.
        if (requestSettings && requestSettings->dependsOnPrevious && !linkLost()) {
            requestSettings->attemptsMade = attempts;
            requestSettings->sendBothAgain = true;
            break;
        }
    }

    // All attempts of one request carry the same transaction identifier.
    if (m_zmsSettings.medium == zmmModbusTcp)
        ++m_wrdTransactionIdentifier;

    if (result != zmeNone && debugging(requestSettings)) {
        const bool ignored = requestSettings && requestSettings->errorWasIgnored;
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
    // only a Retry (resolveError) or going online again reconnects.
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

bool ModbusMaster::receiveResponse(const QByteArray &frame, int dataLength, QByteArray &answer,
                                 ModbusRequestPointer rs, bool &interrupted) {
    interrupted = false;
    answer.clear();
    if (!m_blnOpen || !m_transport)
        return false;

    const ModbusMedium medium = m_zmsSettings.medium;
    const bool tcpLink = m_zmsSettings.isTcpMedium();
    const int echo = m_zmsSettings.getSerialEcho() ? int(frame.size()) : 0;
    const int expected = expectedResponseLength(dataLength, int(frame.size()));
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

ModbusResult ModbusMaster::receiveAndCheck(const QByteArray &frame, int dataLength, QByteArray &data,
                                                          ModbusRequestPointer rs, const AnswerTest &answerTest,
                                                          bool &interrupted) {
    data.clear();
    QByteArray answer;
    if (!receiveResponse(frame, dataLength, answer, rs, interrupted))
        return zmeReceiveResponse_Transient;

    ModbusResult result = checkChecksum(answer, rs);
    if (result != zmeNone)
        return result;
    result = checkResponseHeader(frame, answer, dataLength);
    if (result != zmeNone)
        return result;

    // The function code and data are checked without the envelope, so a CRC can never be
    // taken for data.
    const bool tcp = m_zmsSettings.medium == zmmModbusTcp;
    const QByteArray pdu = tcp ? answer.mid(kMbapLength) : answer.mid(1, answer.size() - 3);
    const quint8 functionCode = quint8(frame.at(tcp ? kMbapLength : 1));
    result = checkResponsePdu(functionCode, pdu, dataLength, data);
    if (result != zmeNone)
        return result;
    if (answerTest && !answerTest(data))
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
                                                              int dataLength) const {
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
    if (!readWordBe(answer, posAnswer, length) || (length != dataLength + 2 && length != 3))
        return zmeTcp_Length_Fatal;
    posFrame += 2;
    if (!matchByte(answer, frame, posAnswer, posFrame))
        return zmeTcp_UnitIdentifier_Fatal;
    return zmeNone;
}

ModbusResult ModbusMaster::checkResponsePdu(quint8 functionCode, const QByteArray &pdu,
                                                           int dataLength, QByteArray &data) const {
    data.clear();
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
    if (dataLength < 0 || pdu.size() - dataStart < dataLength)
        return zmeData_Fatal;
    data = pdu.mid(dataStart, dataLength);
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
        if (linkLost() && m_transport) {
            m_reopenFailed = !m_transport->reconnect();
            if (!m_reopenFailed && m_evtLinkRestored)
                m_evtLinkRestored();
        }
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

bool ModbusMaster::readHoldingRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<quint16> values,
                                      ModbusRequestPointer requestSettings) {
    const qsizetype count = qsizetype(values.size());
    if (count < 1 || count > 125)
        return false;
    const int dataLength = int(2 * count + 1);
    QByteArray data;
    const auto byteCountMatches = [count](const QByteArray &d) {
        return !d.isEmpty() && quint8(d.at(0)) == 2 * count && d.size() == quint8(d.at(0)) + 1;
    };
    const ModbusResult result =
        transact(deviceAddress, 3, wordsRequest({firstRegister, quint16(count)}), dataLength, data, requestSettings,
                 byteCountMatches);
    if (result != zmeNone || data.size() != dataLength || (requestSettings && requestSettings->cancelled))
        return false;
    int pos = 2;
    for (quint16 &value : values)
        readWordBe(data, pos, value);
    return true;
}

bool ModbusMaster::readHoldingRegister(quint8 deviceAddress, quint16 registerAddress, quint16 &value,
                                     ModbusRequestPointer requestSettings) {
    quint16 word = 0;
    const bool ok = readHoldingRegisters(deviceAddress, registerAddress, std::span<quint16>(&word, 1), requestSettings);
    value = ok ? word : 0;
    return ok;
}

bool ModbusMaster::writeMultipleRegisters(quint8 deviceAddress, quint16 firstRegister, std::span<const quint16> values,
                                        ModbusRequestPointer requestSettings) {
    const qsizetype count = qsizetype(values.size());
    if (count < 1 || count > 123)
        return false;
    QByteArray request = wordsRequest({firstRegister, quint16(count)});
    appendByte(request, quint8(2 * count));
    for (quint16 v : values)
        appendWordBe(request, v);
    const QByteArray echo = wordsRequest({firstRegister, quint16(count)});
    QByteArray data;
    const ModbusResult result = transact(
        deviceAddress, 16, request, 4, data, requestSettings, [&echo](const QByteArray &d) { return d == echo; });
    return result == zmeNone && data == echo && !(requestSettings && requestSettings->cancelled);
}

bool ModbusMaster::writeMultipleRegisters(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                                        ModbusRequestPointer requestSettings) {
    return writeMultipleRegisters(deviceAddress, registerAddress, std::span<const quint16>(&value, 1), requestSettings);
}

bool ModbusMaster::echoedRequest(quint8 deviceAddress, quint8 functionCode, const QByteArray &request,
                               ModbusRequestPointer requestSettings) {
    QByteArray data;
    const ModbusResult result =
        transact(deviceAddress, functionCode, request, int(request.size()), data, requestSettings,
                 [&request](const QByteArray &d) { return d == request; });
    return result == zmeNone && data == request && !(requestSettings && requestSettings->cancelled);
}

bool ModbusMaster::writeSingleRegister(quint8 deviceAddress, quint16 registerAddress, quint16 value,
                                     ModbusRequestPointer requestSettings) {
    return echoedRequest(deviceAddress, 6, wordsRequest({registerAddress, value}), requestSettings);
}

bool ModbusMaster::writeSingleCoil(quint8 deviceAddress, quint16 coilAddress, bool value,
                                 ModbusRequestPointer requestSettings) {
    return echoedRequest(deviceAddress, 5, wordsRequest({coilAddress, quint16(value ? 0xFF00 : 0x0000)}),
                         requestSettings);
}

bool ModbusMaster::maskWriteRegister(quint8 deviceAddress, quint16 registerAddress, quint16 andMask, quint16 orMask,
                                   ModbusRequestPointer requestSettings) {
    return echoedRequest(deviceAddress, 22, wordsRequest({registerAddress, andMask, orMask}), requestSettings);
}

bool ModbusMaster::diagnosticsReturnQueryData(quint8 deviceAddress, quint16 data,
                                             ModbusRequestPointer requestSettings) {
    if (m_zmsSettings.medium != zmmModbusRtu)
        return false;
    return echoedRequest(deviceAddress, 8, wordsRequest({0, data}), requestSettings);
}

}  // namespace kln2
