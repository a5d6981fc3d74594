/*
 * Tests the byte routines for frames. These are append and read helpers that work on 1-based
 * positions, expect and match helpers that leave positions alone on failure, and checksum-range
 * resolution where negative offsets count from an end. They also include the CRC-16 and LRC checks
 * over a chosen range. Reads take the position by reference and move it past the bytes they used
 * only when they succeed.
 */
#include "foundation/frames.h"

#include <gtest/gtest.h>

#include <climits>

using namespace kln2;

namespace {

// Builds a byte array from int values, keeping only the low byte of each.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

TEST(FrameBuilding, AppendRoutinesWriteTheExactBytes) {
    QByteArray frame;
    appendByte(frame, 0x11);
    appendWordBe(frame, 0x1234);
    // The true flag writes the word low byte first, so 0x1234 becomes 0x34 followed by 0x12.
    appendWordBe(frame, 0x1234, true);
    appendBytes(frame, bytes({0x00, 0xFF}));
    appendHexByte(frame, 0x0F);
    // appendHexByte writes two uppercase hex characters rather than one byte.
    appendHexByte(frame, 0xA0);
    EXPECT_EQ(frame, bytes({0x11, 0x12, 0x34, 0x34, 0x12, 0x00, 0xFF}) + QByteArray("0FA0"));
}

TEST(FrameBuilding, WordHelpers) {
    EXPECT_EQ(bytesToWord(0x12, 0x34), 0x1234);
    EXPECT_EQ(bytesToWord(0xFF, 0xFF), 0xFFFF);
    EXPECT_EQ(swapWordBytes(0x1234), 0x3412);
    EXPECT_EQ(swapWordBytes(0x00FF), 0xFF00);
}

// Positions are 1-based, so 1 reads the first byte and 3 the last. 0, negatives, 4 and the int
// extremes fail, set the value to 0 and leave the position unchanged.
TEST(FrameReading, ReadByteAtChecksBothEnds) {
    const QByteArray frame = bytes({0x10, 0x20, 0x30});
    struct Case {
        int position;
        bool ok;
        quint8 value;
        int positionAfter;
    };
    const Case cases[] = {
        {INT_MIN, false, 0, INT_MIN}, {-1, false, 0, -1}, {0, false, 0, 0}, {1, true, 0x10, 2},
        {3, true, 0x30, 4},           {4, false, 0, 4},   {INT_MAX, false, 0, INT_MAX},
    };
    for (const Case &c : cases) {
        int position = c.position;
        quint8 value = 0xAA;
        EXPECT_EQ(readByteAt(frame, position, value), c.ok) << c.position;
        EXPECT_EQ(value, c.value) << c.position;
        EXPECT_EQ(position, c.positionAfter) << c.position;
    }
}

// A word needs the bytes at position and position + 1. Position 9 reads 0xAB, 0xCD big-endian,
// while position 10 has only one byte left. A failure zeroes the value.
TEST(FrameReading, ReadWordNeedsTwoBytes) {
    const QByteArray frame = bytes({0, 1, 2, 3, 4, 5, 6, 7, 0xAB, 0xCD});
    int position = 9;
    quint16 value = 0;
    EXPECT_TRUE(readWordBe(frame, position, value));
    EXPECT_EQ(value, 0xABCD);
    EXPECT_EQ(position, 11);

    position = 10;
    value = 0x5555;
    EXPECT_FALSE(readWordBe(frame, position, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(position, 10);

    position = 0;
    EXPECT_FALSE(readWordBe(frame, position, value));
    EXPECT_EQ(position, 0);

    position = 1;
    EXPECT_FALSE(readWordBe(QByteArray(), position, value));
}

// The two characters at the 1-based position form the byte. A pair that is not hex still succeeds,
// giving 0, and is consumed. A pair that runs past the end, or position 0, fails.
TEST(FrameReading, ReadHexByte) {
    struct Case {
        const char *frame;
        int position;
        bool ok;
        quint8 value;
        int positionAfter;
    };
    const Case cases[] = {
        {":1F", 2, true, 0x1F, 4},  {"a0", 1, true, 0xA0, 3}, {"FF", 1, true, 0xFF, 3},
        {"G1", 1, true, 0, 3},      // not a hexadecimal number: 0, but the two characters are used
        {" 1", 1, true, 0, 3},      {"1F", 2, false, 0, 2},   {"", 1, false, 0, 1},
        {"1F", 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        int position = c.position;
        quint8 value = 0x77;
        EXPECT_EQ(readHexByte(QByteArray(c.frame), position, value), c.ok) << c.frame;
        EXPECT_EQ(value, c.value) << c.frame;
        EXPECT_EQ(position, c.positionAfter) << c.frame;
    }
}

// On success the position moves past the byte or word. On a mismatch or a short frame it stays
// where it was.
TEST(FrameReading, ExpectRestoresThePositionOnMismatch) {
    const QByteArray frame = bytes({0x01, 0x03, 0x02, 0x00});
    int position = 1;
    EXPECT_TRUE(expectByte(frame, position, 0x01));
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(expectByte(frame, position, 0x04));
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(expectWord(frame, position, 0x0302));
    EXPECT_EQ(position, 4);
    EXPECT_FALSE(expectWord(frame, position, 0x0000));  // one byte left
    EXPECT_EQ(position, 4);
    position = 2;
    EXPECT_FALSE(expectWord(frame, position, 0x0203));
    EXPECT_EQ(position, 2);
}

// Byte 6 differs, 0x02 against 0x03, so the word at position 5 fails and leaves both positions at
// 5.
TEST(FrameReading, MatchComparesTwoFrames) {
    const QByteArray request = bytes({0x11, 0x10, 0x00, 0x6B, 0x00, 0x02});
    const QByteArray echo = bytes({0x11, 0x10, 0x00, 0x6B, 0x00, 0x03});
    int a = 1, b = 1;
    EXPECT_TRUE(matchByte(request, echo, a, b));
    EXPECT_TRUE(matchByte(request, echo, a, b));
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    EXPECT_TRUE(matchWord(request, echo, a, b));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
    EXPECT_FALSE(matchWord(request, echo, a, b));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 5);
    a = 6;
    b = 6;
    EXPECT_FALSE(matchByte(request, echo, a, b));
    EXPECT_EQ(a, 6);
    EXPECT_EQ(b, 6);

    // A short B restores A as well.
    a = 1;
    b = 1;
    EXPECT_FALSE(matchWord(request, bytes({0x11}), a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // An exhausted A leaves B alone.
    a = 7;
    b = 2;
    EXPECT_FALSE(matchByte(request, echo, a, b));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 2);
}

// For last, 0 means the length, a negative value drops that many bytes from the end (10 and -2
// give 8), and the result is held to 0..length. For first, 0 means 1 and a negative value skips
// that many bytes (-1 gives 2). First is held to at most length and, when it exceeds last, lowered
// to last (7 and 4 give 4), but it never goes below 1.
TEST(ChecksumRange, ResolvesFirstAndLast) {
    struct Case {
        int length, first, last;
        int resolvedFirst, resolvedLast;
    };
    const Case cases[] = {
        {10, 0, 0, 1, 10},   {10, -1, -2, 2, 8},  {10, 0, -12, 1, 0},     {10, 3, 5, 3, 5},
        {10, 20, 0, 10, 10}, {10, 0, 15, 1, 10},  {10, -20, 0, 10, 10},   {10, 7, 4, 4, 4},
        {10, 0, -9, 1, 1},   {10, 0, -10, 1, 0},  {0, 0, 0, 1, 0},        {1, 1, 1, 1, 1},
        {10, INT_MIN, INT_MIN, 1, 0},             {10, INT_MAX, INT_MAX, 10, 10},
        {10, -INT_MAX, 0, 10, 10},
    };
    for (const Case &c : cases) {
        const int last = rangeLastOfLength(c.length, c.last);
        EXPECT_EQ(last, c.resolvedLast) << c.length << " " << c.first << " " << c.last;
        EXPECT_EQ(rangeFirstOfLength(c.length, c.first, last), c.resolvedFirst)
            << c.length << " " << c.first << " " << c.last;
        // The frame forms must agree with the length forms on a frame of that many bytes.
        const QByteArray frame(c.length, 'x');
        EXPECT_EQ(rangeLast(frame, c.last), c.resolvedLast);
        EXPECT_EQ(rangeFirst(frame, c.first, c.last), c.resolvedFirst);
    }
}

TEST(Crc16, KnownVectors) {
    struct Case {
        QByteArray data;
        quint16 crc;
    };
    const Case cases[] = {
        {bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}), 0x0A84},
        {QByteArray(), 0xFFFF},
        {QByteArray("123456789"), 0x4B37},
        {bytes({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}), 0x8776},
        {bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}), 0xCDC5},
        {bytes({0x00}), 0x40BF},
        {bytes({0xFF}), 0x00FF},
    };
    // Passing 0 and 0 covers the whole frame. An empty frame gives the initial 0xFFFF, and
    // 123456789 gives 0x4B37, the CRC-16/MODBUS check value.
    for (const Case &c : cases)
        EXPECT_EQ(calcCrc16(c.data, 0, 0), c.crc) << c.data.toHex().constData();
}

TEST(Crc16, AFrameWithItsCrcAppendedLowFirstChecksToZero) {
    QByteArray frame = bytes({0x07, 0x10, 0x03, 0xE9, 0x00, 0x02, 0x04, 0x00, 0x0A, 0xFF, 0xF6});
    // Appending the CRC low byte first makes the CRC over the whole frame 0, and flipping a single
    // bit breaks that.
    appendWordBe(frame, calcCrc16(frame), true);
    EXPECT_EQ(calcCrc16(frame), 0);
    frame[3] = char(frame[3] ^ 0x01);
    EXPECT_NE(calcCrc16(frame), 0);
}

TEST(Crc16, RangeSelectsTheBytes) {
    // Address and CRC around a PDU: skipping the first byte and dropping the last two must
    // give the CRC of the bytes in between.
    const QByteArray frame = bytes({0xEE, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB});
    // -1 and -2 skip the address byte and the two CRC bytes, which selects the same bytes as 2..7.
    // A last of -9 or beyond leaves nothing and gives 0xFFFF.
    EXPECT_EQ(calcCrc16(frame, -1, -2), 0x0A84);
    EXPECT_EQ(calcCrc16(frame, 2, 7), 0x0A84);
    EXPECT_EQ(calcCrc16(frame, 0, -9), 0xFFFF);
    EXPECT_EQ(calcCrc16(frame, 0, -100), 0xFFFF);
    // A first of 9 on a 9-byte frame covers only the final byte.
    EXPECT_EQ(calcCrc16(frame, 9, 0), calcCrc16(bytes({0xBB})));
}

TEST(Lrc, KnownVectorsAndRanges) {
    const QByteArray request = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    // 0xFB is the two's complement of the byte sum 4, and sums wrap at 8 bits, so 0x80 plus 0x80
    // gives 0.
    EXPECT_EQ(calcLrc(request), 0xFB);
    EXPECT_EQ(calcLrc(QByteArray()), 0);
    EXPECT_EQ(calcLrc(bytes({0xF7, 0x03, 0x13, 0x89, 0x00, 0x0A})), 0x60);
    EXPECT_EQ(calcLrc(bytes({0x80, 0x80})), 0x00);
    EXPECT_EQ(calcLrc(bytes({0x01})), 0xFF);

    const QByteArray wrapped = QByteArray(":") + request + QByteArray("\r\n");
    // The colon and the CR LF are left out by -1 and -2.
    EXPECT_EQ(calcLrc(wrapped, -1, -2), 0xFB);
    EXPECT_EQ(calcLrc(wrapped, 0, -20), 0);

    // The sum of the bytes and their LRC is 0.
    QByteArray all = bytes({0x11, 0x22, 0x99, 0xFE});
    appendByte(all, calcLrc(all));
    EXPECT_EQ(calcLrc(all), 0);
}

}  // namespace
