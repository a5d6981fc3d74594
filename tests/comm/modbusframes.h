#pragma once

#include "foundation/frames.h"

#include <QByteArray>

#include <initializer_list>

namespace kln2::test {

// Bytes written as hex text with optional blanks: "01 03 00 00".
inline QByteArray hexBytes(const char *text) { return QByteArray::fromHex(QByteArray(text)); }

// An RTU frame: the bytes plus their CRC, low byte first (high first with `highFirst`).
inline QByteArray rtu(const QByteArray &body, bool highFirst = false) {
    QByteArray frame = body;
    appendWordBe(frame, calcCrc16(body), !highFirst);
    return frame;
}
inline QByteArray rtu(const char *hex, bool highFirst = false) { return rtu(hexBytes(hex), highFirst); }

// A Modbus TCP answer: MBAP header with the length of the PDU plus the unit byte.
inline QByteArray mbap(quint16 transaction, quint8 unit, const QByteArray &pdu, quint16 protocol = 0) {
    QByteArray frame;
    appendWordBe(frame, transaction);
    appendWordBe(frame, protocol);
    appendWordBe(frame, quint16(pdu.size() + 1));
    appendByte(frame, unit);
    return frame + pdu;
}

// The answer bytes of an FC3 read of `values`.
inline QByteArray readPdu(std::initializer_list<quint16> values) {
    QByteArray pdu;
    appendByte(pdu, 3);
    appendByte(pdu, quint8(values.size() * 2));
    for (quint16 v : values)
        appendWordBe(pdu, v);
    return pdu;
}

}  // namespace kln2::test
