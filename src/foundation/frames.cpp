/*
 * Builds and reads byte frames addressed by 1-based positions. Each read first asks remaining()
 * whether enough bytes follow, and it advances the position only on success. The expect and match
 * routines wrap the reads and put positions back on a mismatch. The range helpers turn the
 * First/Last conventions into an inclusive 1-based span, which calcCrc16 and calcLrc walk.
 */
#include "foundation/frames.h"

namespace kln2 {

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// How many bytes are left from `position` on; 0 when the position is outside the frame.
qsizetype remaining(const QByteArray &frame, int position) {
    // For a 5-byte frame, position 5 leaves 1 byte and position 6 leaves 0.
    if (position < 1 || position > frame.size())
        return 0;
    return frame.size() - position + 1;
}

// Converts to the 0-based index without a bounds check, so each caller checks remaining() first.
quint8 byteAt(const QByteArray &frame, int position) { return static_cast<quint8>(frame[position - 1]); }

}  // namespace

void appendByte(QByteArray &frame, quint8 value) { frame.append(static_cast<char>(value)); }

void appendBytes(QByteArray &frame, const QByteArray &data) { frame.append(data); }

// 0x1234 appends 12 then 34, or 34 then 12 with swap.
void appendWordBe(QByteArray &frame, quint16 value, bool swap) {
    const auto high = static_cast<quint8>(value >> 8);
    const auto low = static_cast<quint8>(value & 0xFF);
    appendByte(frame, swap ? low : high);
    appendByte(frame, swap ? high : low);
}

void appendHexByte(QByteArray &frame, quint8 value) {
    frame.append(kHexDigits[value >> 4]);
    frame.append(kHexDigits[value & 0x0F]);
}

bool readByteAt(const QByteArray &frame, int &position, quint8 &value) {
    value = 0;
    if (remaining(frame, position) < 1)
        return false;
    value = byteAt(frame, position);
    ++position;
    return true;
}

bool readWordBe(const QByteArray &frame, int &position, quint16 &value) {
    value = 0;
    if (remaining(frame, position) < 2)
        return false;
    value = bytesToWord(byteAt(frame, position), byteAt(frame, position + 1));
    position += 2;
    return true;
}

bool readHexByte(const QByteArray &frame, int &position, quint8 &value) {
    value = 0;
    if (remaining(frame, position) < 2)
        return false;
    // frame[position - 1] is the character at the 1-based position, and frame[position] is the one
    // after it.
    const int high = hexDigitValue(frame[position - 1]);
    const int low = hexDigitValue(frame[position]);
    // An invalid pair still counts as read: the call returns true and moves on two characters with
    // value 0.
    if (high >= 0 && low >= 0)
        value = static_cast<quint8>(high * 16 + low);
    position += 2;
    return true;
}

bool expectByte(const QByteArray &frame, int &position, quint8 value) {
    const int saved = position;
    quint8 read = 0;
    if (readByteAt(frame, position, read) && read == value)
        return true;
    position = saved;
    return false;
}

bool expectWord(const QByteArray &frame, int &position, quint16 value) {
    const int saved = position;
    quint16 read = 0;
    if (readWordBe(frame, position, read) && read == value)
        return true;
    position = saved;
    return false;
}

bool matchByte(const QByteArray &frameA, const QByteArray &frameB, int &positionA, int &positionB) {
    const int savedA = positionA;
    quint8 value = 0;
    // When B's byte differs, expectByte has already restored positionB, and positionA is restored
    // here.
    if (readByteAt(frameA, positionA, value) && expectByte(frameB, positionB, value))
        return true;
    positionA = savedA;
    return false;
}

bool matchWord(const QByteArray &frameA, const QByteArray &frameB, int &positionA, int &positionB) {
    const int savedA = positionA;
    quint16 value = 0;
    if (readWordBe(frameA, positionA, value) && expectWord(frameB, positionB, value))
        return true;
    positionA = savedA;
    return false;
}

// With length 10, last 0 gives 10, last -3 gives 7, last 12 gives 10, and last -15 gives 0, an
// empty range.
int rangeLastOfLength(int length, int last) {
    length = qMax(length, 0);
    if (last == 0)
        return length;
    if (last < 0)
        return qMax(length + last, 0);
    return qMin(last, length);
}

int rangeFirstOfLength(int length, int first, int resolvedLast) {
    // With length 10, first -2 and last -3, the range runs from 3 to 7. The 64-bit value keeps 1 -
    // first from overflowing at INT_MIN. The result never drops below 1, even for an empty range.
    qint64 result = first == 0 ? 1 : first < 0 ? 1 - qint64(first) : qint64(first);
    result = qMin<qint64>(result, resolvedLast);
    result = qMin<qint64>(result, length);
    return static_cast<int>(qMax<qint64>(result, 1));
}

int rangeLast(const QByteArray &data, int last) {
    return rangeLastOfLength(static_cast<int>(qMin<qsizetype>(data.size(), INT_MAX)), last);
}

int rangeFirst(const QByteArray &data, int first, int last) {
    const int length = static_cast<int>(qMin<qsizetype>(data.size(), INT_MAX));
    return rangeFirstOfLength(length, first, rangeLastOfLength(length, last));
}

quint16 calcCrc16(const QByteArray &data, int first, int last) {
    const int to = rangeLast(data, last);
    const int from = rangeFirst(data, first, last);
    quint16 crc = 0xFFFF;
    if (to == 0)
        return crc;
    // Each byte is XORed into the low end and shifted out bit by bit, XORing 0xA001 whenever a 1
    // falls off.
    for (int i = from; i <= to; ++i) {
        crc ^= byteAt(data, i);
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = crc & 1;
            crc >>= 1;
            if (carry)
                crc ^= 0xA001;
        }
    }
    return crc;
}

quint8 calcLrc(const QByteArray &data, int first, int last) {
    const int to = rangeLast(data, last);
    const int from = rangeFirst(data, first, last);
    if (to == 0)
        return 0;
    quint8 sum = 0;
    for (int i = from; i <= to; ++i)
        sum = static_cast<quint8>(sum + byteAt(data, i));
    // Negation modulo 256 makes the byte sum plus the LRC zero: a sum of 0x05 gives 0xFB.
    return static_cast<quint8>(-sum);
}

}  // namespace kln2
