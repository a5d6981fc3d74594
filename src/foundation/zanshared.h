#pragma once

// The shared routines every layer uses: byte frames and their checksums, waits that keep the
// window alive, time values and durations, and the conversions between text and numbers.
// None of them keeps state.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kln2 {

// Every parameter and signal value: the value times 10000 (1.0 is 10000).
using FixedPoint = qint64;
inline constexpr FixedPoint kFixedOne = 10000;

enum TZanTimeUnits : quint8 { ztuUsec = 0, ztuMsec = 1, ztuSec = 2, ztuMin = 3, ztuHour = 4 };

// --- Byte frames -------------------------------------------------------------------------
// Positions in a frame are 1-based, as the receive code counts them; a read routine that
// fails leaves the position where it was.

void AppendByte(QByteArray &frame, quint8 value);
void AppendBytes(QByteArray &frame, const QByteArray &data);
// High byte first; with `swap` the low byte first.
void AppendWordBE(QByteArray &frame, quint16 value, bool swap = false);
// Two upper-case hexadecimal digits.
void AppendHexByte(QByteArray &frame, quint8 value);

bool ReadByteAt(const QByteArray &frame, int &position, quint8 &value);
bool ReadWordBE(const QByteArray &frame, int &position, quint16 &value);
// Two characters as one hexadecimal byte; a pair that is no hexadecimal number reads as 0.
bool ReadHexByte(const QByteArray &frame, int &position, quint8 &value);
bool ExpectByte(const QByteArray &frame, int &position, quint8 value);
bool ExpectWord(const QByteArray &frame, int &position, quint16 value);
// Reads the next byte (word) of A and expects the same in B; on a mismatch both stay put.
bool MatchByte(const QByteArray &frameA, const QByteArray &frameB, int &positionA, int &positionB);
bool MatchWord(const QByteArray &frameA, const QByteArray &frameB, int &positionA, int &positionB);

constexpr quint16 BytesToWord(quint8 high, quint8 low) { return quint16(high * 256 + low); }
constexpr quint16 SwapWordBytes(quint16 value) { return quint16((value >> 8) | (value << 8)); }

// --- Checksum ranges -----------------------------------------------------------------------
// Last 0 is the end of the frame, a negative Last drops that many trailing bytes; First 0 is
// the start, a negative First skips that many leading bytes. The range is empty only when the
// resolved last is 0.

int RangeLastOfLength(int length, int last);
int RangeFirstOfLength(int length, int first, int resolvedLast);
int RangeLast(const QByteArray &data, int last);
int RangeFirst(const QByteArray &data, int first, int last);

// Modbus RTU CRC (reflected 0xA001, start 0xFFFF); an empty range gives 0xFFFF.
quint16 CalcCrc16(const QByteArray &data, int first = 0, int last = 0);
// Two's complement of the byte sum; an empty range gives 0.
quint8 CalcLrc(const QByteArray &data, int first = 0, int last = 0);

// --- Waiting -------------------------------------------------------------------------------

// Waits `ms` milliseconds while the application keeps processing its events (timers and
// button handlers run inside). Ends early once `*cancel` reads true. Measured on a monotonic
// clock, so changing the computer's clock neither stretches nor shortens a wait.
void DelayMs(quint32 ms, const bool *cancel = nullptr);

// --- Time values -----------------------------------------------------------------------------
// A time value is a number of days (1.0 is 24 hours), the fraction being the time of day.

// Ms milliseconds as a time of day; 24 hours or more give 0.
double MsToTime(quint32 ms);
// Us microseconds as a time value of whole milliseconds (never rounded up to the next one).
double MicrosecondsToTime(qint64 us);
// The time of day of `value` split into its parts, rounded to the nearest millisecond.
void decodeTimeOfDay(double value, int &hour, int &minute, int &second, int &millisecond);
// Duration text. Flags: 1 always show hours, minutes and seconds; 2 always show minutes and
// seconds; 4 the long form ("1 h 5 s") instead of the short one ("1:00:05").
void FormatDuration(quint8 flags, QString &text, double value);

// --- Integer routines ----------------------------------------------------------------------

// Takes `divisor` out of `value` as often as it goes, adding the count to `count` (set to 0
// first with `reset`); `value` keeps the remainder. A divisor of 0 leaves both unchanged.
void SplitQuotient(quint32 &value, int &count, quint16 divisor, bool reset);
// Decimal digit pairs of a status word: 1230 gives high 0, middle 12, low 30.
void SplitDecimalGroups(quint16 value, quint8 &low, quint8 &middle, quint8 &high);
constexpr bool TestBits64(qint64 a, qint64 b) { return (a & b) != 0; }

}  // namespace kln2
