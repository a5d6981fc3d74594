// Feeds arbitrary bytes to the Modbus master as a starter's answers: every request the master
// can send (read holding registers, write single and multiple registers, write coil, mask write,
// diagnostics and a raw request), on every medium (RTU frames with their CRC on a serial line,
// with and without the line's echo; Modbus TCP with its MBAP header; RTU frames over TCP),
// through the scripted line.
//
// Input layout:
//   byte 0   medium (bits 0-1: RTU, MBAP, RTU over TCP, RTU with echo), CRC high byte first
//            (bit 2), the caller cancels once the frame is out (bit 3), what the error event
//            answers (bits 4-5: abort, ignore, retry up to twice), options allowing and
//            automatically ignoring errors (bits 6, 7)
//   byte 1   the request (low 3 bits) and the node it goes to (the rest)
//   byte 2   register count, for the requests that carry one
//   then     the answers, one for each attempt: two bytes of length (big endian), then that
//            many bytes; an attempt without an answer meets silence
//
// Besides the sanitizers (the fuzz build also turns on Qt's own bounds assertions, so an index
// past the bytes that arrived ends the run) it checks what the master promises its callers:
// the result is one of its defined results, a success leaves nothing cancelled and carries the
// values the answer held, a refused or cancelled request reports no success, and no request
// sends more frames than its attempts allow.

#include "comm/scriptedline.h"
#include "comm/modbusmaster.h"

#include <QCoreApplication>

#include <cstdlib>
#include <vector>

namespace {

using namespace kln2;

constexpr quint8 kMaxAttempts = 3;
constexpr int kMaxRetriesAsked = 2;

struct Input {
    const uint8_t *data;
    size_t size;
    size_t at = 0;

    uint8_t byte() { return at < size ? data[at++] : 0; }
    QByteArray answer() {
        if (size - at < 2)
            return QByteArray();
        const size_t length = std::min<size_t>((size_t(data[at]) << 8) | data[at + 1], size - at - 2);
        at += 2;
        const QByteArray bytes(reinterpret_cast<const char *>(data + at), qsizetype(length));
        at += length;
        return bytes;
    }
    bool more() const { return at < size; }
};

void check(bool promise) {
    if (!promise)
        std::abort();
}

bool isDefinedResult(ModbusResult result) {
    return result == zmeNone || isFatalError(result) || isTransientError(result);
}

quint16 wordIn(const QByteArray &bytes, qsizetype at) {
    return quint16((quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    const uint8_t setup = in.byte();
    const uint8_t request = in.byte();
    const uint8_t count = in.byte();

    ModbusSettings settings;
    const int medium = setup & 3;
    settings.medium = medium == 1 ? zmmModbusTcp : medium == 2 ? zmmTcpIp : zmmModbusRtu;
    settings.serialEcho = medium == 3;
    if (setup & 0x04)
        settings.options |= zmoInvertErrorCheck;
    if (setup & 0x40)
        settings.options |= zmoAllowIgnoreError;
    if (setup & 0x80)
        settings.options |= zmoAutoIgnoreError;
    settings.maxAttempts = kMaxAttempts;
    // Everything has arrived before the master looks, so no wait is needed: the master takes
    // what is there.
    settings.delay.betweenCommands = 0;
    settings.delay.transientError = 0;
    settings.timeout.response = 0;

    // One answer for each attempt, as many as the input holds.
    std::vector<QByteArray> answers;
    while (in.more() && answers.size() < 8)
        answers.push_back(in.answer());

    ScriptedLine line;
    line.setEcho(settings.serialEcho);
    for (const QByteArray &answer : answers) {
        if (answer.isEmpty())
            line.silence();
        else
            line.reply(answer);
    }

    ModbusMaster master;
    master.setTransportFactory(line.factory());
    master.setDelayFunction([](quint32, const bool *) {});
    int errorEvents = 0;
    int retriesAsked = 0;
    master.m_evtError = [&](ModbusResult error, const QString &text, bool allowIgnore,
                            ModbusErrorAction &action) {
        ++errorEvents;
        check(error != zmeNone && isDefinedResult(error) && !text.isEmpty());
        switch ((setup >> 4) & 3) {
        case 1:
            if (allowIgnore)
                action = meaIgnore;
            break;
        case 2:
        case 3:
            if (retriesAsked < kMaxRetriesAsked) {
                ++retriesAsked;
                action = meaRetry;
            }
            break;
        default:
            break;
        }
    };
    check(master.open(settings));

    bool cancel = false;
    if (setup & 0x08)
        line.setWriteHook([&cancel](const QByteArray &) { cancel = true; });
    ModbusRequest rs;
    rs.cancel = &cancel;

    const quint8 node = quint8(request >> 3);
    const int registers = 1 + count % 125;
    bool ok = false;
    std::vector<quint16> values(size_t(registers), 0xA5A5);
    switch (request & 7) {
    case 0:
        ok = master.readHoldingRegisters(node, 1001, std::span<quint16>(values.data(), values.size()), &rs);
        break;
    case 1:
        ok = master.readHoldingRegister(node, 2000, values[0], &rs);
        values.resize(1);
        break;
    case 2:
        ok = master.writeSingleRegister(node, 1010, 0x1234, &rs);
        break;
    case 3: {
        const std::vector<quint16> words(size_t(1 + count % 123), 0x0102);
        ok = master.writeMultipleRegisters(node, 1001, std::span<const quint16>(words.data(), words.size()), &rs);
        break;
    }
    case 4:
        ok = master.writeMultipleRegisters(node, quint16(1050), quint16(7), &rs);
        break;
    case 5:
        ok = master.writeSingleCoil(node, 3, (count & 1) != 0, &rs);
        break;
    case 6:
        ok = master.maskWriteRegister(node, 1020, 0xF0F0, 0x0F0F, &rs);
        break;
    default: {
        if (count & 1) {
            ok = master.diagnosticsReturnQueryData(node, 0xBEEF, &rs);
        } else {
            // The raw request the gateway passes on, with a data length taken from the input.
            QByteArray raw;
            const ModbusResult result =
                master.handleRequest(node, 3, QByteArray("\x03\xE9\x00\x01", 4), count, raw, &rs);
            check(isDefinedResult(result) && result == rs.responseError);
            // A request cancelled before its frame went out ends with 0 and the Cancelled flag.
            check(result != zmeNone || rs.cancelled || raw.size() == count);
            check(result == zmeNone || raw.isEmpty());
            ok = result == zmeNone && !rs.cancelled;
        }
        break;
    }
    }

    check(isDefinedResult(rs.responseError));
    check(!master.isBusy());
    // Each attempt sends one frame; the error event's retries start the count again.
    check(line.writes().size() <= qsizetype(kMaxAttempts) * (1 + retriesAsked));
    check(errorEvents <= 1 + retriesAsked);
    if (ok) {
        check(rs.responseError == zmeNone && !rs.cancelled && !line.writes().isEmpty());
        if ((request & 7) <= 1) {
            // The values are the words of the answer to the last frame sent, after the line's
            // echo and the header, behind the byte count.
            const qsizetype attempt = line.writes().size() - 1;
            check(attempt < qsizetype(answers.size()));
            const QByteArray &answer = answers[size_t(attempt)];
            const qsizetype start = (settings.medium == zmmModbusTcp ? 9 : 3);
            check(answer.size() >= start + 2 * qsizetype(values.size()));
            if (settings.medium == zmmModbusTcp) {
                // On Modbus TCP the master skips whole answers that carry an earlier request's
                // transaction number, so the answer it took may stand behind such frames: the
                // byte count and the words must still be bytes of this attempt's answer.
                QByteArray words(1, char(2 * values.size()));
                for (quint16 v : values)
                    words.append(char(v >> 8)).append(char(v & 0xFF));
                check(answer.indexOf(words, start - 1) >= 0);
            } else {
                for (size_t i = 0; i < values.size(); ++i)
                    check(values[i] == wordIn(answer, start + 2 * qsizetype(i)));
            }
        }
    }
    if (rs.cancelled)
        check(!ok);
    return 0;
}
