#pragma once

// The shared routines every layer uses: byte frames and their checksums, waits that keep the
// window alive, time values and durations, and the conversions between text and numbers.
// None of them keeps state.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <bitset>

class QFile;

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

// --- Text and numbers ----------------------------------------------------------------------
// Flags of the conversions: 1 selects the invariant form ("." as decimal point, no thousands
// separators); without it the default QLocale's separators are used. A text that is no valid
// number (or whose value does not fit the result) gives the caller's default.

inline constexpr quint8 kInvariantForm = 1;

// Exact decimal reading: "1.00005" is 10000 (ties to even), "1e30" does not fit.
FixedPoint TextToFixed(const QString &text, quint8 flags, FixedPoint defaultValue);
double TextToExtended(const QString &text, quint8 flags, double defaultValue);
qint32 TextToIntDef(const QString &text, qint32 defaultValue, quint8 flags);
// The number truncated toward zero ("2.9" is 2, "-2.9" is -2).
qint64 TextToInt64Trunc(const QString &text, qint32 defaultValue, quint8 flags);
// TextToIntDef limited to min..max; no limit when max is below min.
qint32 TextToIntClamped(const QString &text, qint32 defaultValue, qint32 minValue, qint32 maxValue, quint8 flags);
// Hexadecimal text ("FF"); with `affixFlag` "0x1F", "12h" and "$1F" are hexadecimal while
// plain digits ("12") are decimal.
qint64 HexTextToInt64(const QString &text, bool affixFlag, qint64 defaultValue);
QString NormalizeHexText(const QString &text);

struct TZanPrefixSuffix {
    QByteArray BufferText;
    QString Text;
    bool IsPrefix = false;
};
// The hexadecimal affixes, in the order they are removed: "h" (suffix), "0x", "$" (prefixes).
extern const TZanPrefixSuffix kHexAffixes[3];

// Fixed notation with exactly `decimals` decimals, right-aligned to `width` with blanks.
// Invariant form: "." and no grouping; locale form: the locale's decimal and thousands
// separators.
void FormatFloatWidth(int width, int decimals, quint8 flags, QString &text, double value);
void FormatExtendedWidth(int width, int decimals, quint8 flags, QString &text, double value);
// Written from the exact decimal value; a half at the last decimal goes away from zero.
void FormatFixedWidth(int width, int decimals, quint8 flags, QString &text, FixedPoint value);
void FormatIntWidth(qint64 value, int width, quint8 flags, QString &text);
// The text read as a whole number (the default when it is none), clamped, written back.
void NormalizeIntText(const QString &text, qint32 minValue, qint32 maxValue, QString &result, quint8 flags,
                      qint32 defaultValue);
QString ToInvariantNumberText(const QString &text);
QString RemoveThousandSeparators(const QString &text);

// --- Characters and strings ----------------------------------------------------------------

using TZanStringArray = QStringList;
// A set of character codes 0..255; characters above 255 are never in a set.
using ZanCharSet = std::bitset<256>;
ZanCharSet makeCharSet(QStringView characters);

bool IsCharInSet(QChar ch, const ZanCharSet &set);
void RemoveChars(const QString &text, const ZanCharSet &set, QString &result);
// Moves the first `count` characters of `text` into `head`.
void CutLeft(QString &text, int count, QString &head);
void AppendWithSeparator(QString &text, const QString &item, const QString &separator);
// Letter case is ignored; an empty prefix or suffix counts as present.
bool RemovePrefix(QString &text, const QString &prefix);
bool RemoveSuffix(QString &text, const QString &suffix);
// Splits at the first `separator`: `head` gets what is before it, `text` keeps what follows.
// With `trim`, blanks and control characters are cut from the head, and from the ends of
// `text` except where that end is the separator itself (so blank and tab separators work).
bool SplitFirst(const QString &separator, QString &text, QString &head, bool trim);
// Flags: 1 keep the rest after the last separator as a part, 2 skip empty parts, 4 trim.
// `text` is consumed.
bool SplitToStringArray(const QString &separator, QString &text, TZanStringArray &parts, quint8 flags);
// Cuts characters up to the blank (code 32) from both ends.
QString trimBlanks(const QString &text);

// --- Small text files ----------------------------------------------------------------------
// 8-bit text; bytes map one to one onto the first 256 characters, so nothing read is lost.

bool OpenTextForRead(const QString &fileName, QFile &file);
bool OpenTextForWrite(const QString &fileName, QFile &file);
// The next line without its line end (CR LF or LF); at most 64 KiB of a line are kept.
// Flags: 2 trims it; 1 requires `prefix` (letter case ignored), which is removed, and refuses
// (false) a line without it after consuming it. False at the end of the file.
bool ReadTextLine(QFile &file, QString &line, const QString &prefix, quint8 flags);
bool CloseTextFile(QFile &file);
// Copies through a temporary file beside the target, so a failed copy leaves the target as
// it was.
bool CopyFileSafe(const QString &source, const QString &target, bool failIfExists);

// --- Debug trace ---------------------------------------------------------------------------
// Written to qDebug only in builds with KLN2_DEBUG_TRACE defined; otherwise they do nothing.

void DebugTrace(const QString &text);
void DebugTraceFormat(const char *format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);
void DebugTraceDump(const QByteArray &data, int count, const QString &prefix);
// The text DebugTraceDump writes: the prefix, then "0x%.2x (c) " for each byte, c being the
// byte as a character when printable and "." otherwise.
QString debugTraceDumpText(const QByteArray &data, int count, const QString &prefix);

}  // namespace kln2
