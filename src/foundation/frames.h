#pragma once

// Byte frames and their checksums: building and reading Modbus frames byte by byte.

#include <QByteArray>
#include <QtGlobal>

namespace kln2 {

// Positions in a frame are 1-based, as the receive code counts them; a read routine that
// fails leaves the position where it was.

void appendByte(QByteArray &frame, quint8 value);
void appendBytes(QByteArray &frame, const QByteArray &data);
// High byte first; with `swap` the low byte first.
void appendWordBe(QByteArray &frame, quint16 value, bool swap = false);
// Two upper-case hexadecimal digits.
void appendHexByte(QByteArray &frame, quint8 value);

bool readByteAt(const QByteArray &frame, int &position, quint8 &value);
bool readWordBe(const QByteArray &frame, int &position, quint16 &value);
// Two characters as one hexadecimal byte; a pair that is no hexadecimal number reads as 0.
bool readHexByte(const QByteArray &frame, int &position, quint8 &value);
bool expectByte(const QByteArray &frame, int &position, quint8 value);
bool expectWord(const QByteArray &frame, int &position, quint16 value);
// Reads the next byte (word) of A and expects the same in B; on a mismatch both stay put.
bool matchByte(const QByteArray &frameA, const QByteArray &frameB, int &positionA, int &positionB);
bool matchWord(const QByteArray &frameA, const QByteArray &frameB, int &positionA, int &positionB);

constexpr quint16 bytesToWord(quint8 high, quint8 low) { return quint16(high * 256 + low); }
constexpr quint16 swapWordBytes(quint16 value) { return quint16((value >> 8) | (value << 8)); }

// Last 0 is the end of the frame, a negative Last drops that many trailing bytes; First 0 is
// the start, a negative First skips that many leading bytes. The range is empty only when the
// resolved last is 0.

int rangeLastOfLength(int length, int last);
int rangeFirstOfLength(int length, int first, int resolvedLast);
int rangeLast(const QByteArray &data, int last);
int rangeFirst(const QByteArray &data, int first, int last);

// Modbus RTU CRC (reflected 0xA001, start 0xFFFF); an empty range gives 0xFFFF.
quint16 calcCrc16(const QByteArray &data, int first = 0, int last = 0);
// Two's complement of the byte sum; an empty range gives 0.
quint8 calcLrc(const QByteArray &data, int first = 0, int last = 0);

}  // namespace kln2
