#pragma once

// Conversions between text and numbers, in the invariant or the user's form.

#include "foundation/fixedpoint.h"

#include <QString>
#include <QtGlobal>

namespace kln2 {

// Flags of the conversions: 1 selects the invariant form ("." as decimal point, no thousands
// separators); without it the default QLocale's separators are used. A text that is no valid
// number (or whose value does not fit the result) gives the caller's default.

inline constexpr quint8 kInvariantForm = 1;

// Exact decimal reading: "1.00005" is 10000 (ties to even), "1e30" does not fit.
FixedPoint textToFixed(const QString &text, quint8 flags, FixedPoint defaultValue);
double textToExtended(const QString &text, quint8 flags, double defaultValue);
qint32 textToIntDef(const QString &text, qint32 defaultValue, quint8 flags);
// The number truncated toward zero ("2.9" is 2, "-2.9" is -2).
qint64 textToInt64Trunc(const QString &text, qint32 defaultValue, quint8 flags);
// textToIntDef limited to min..max; no limit when max is below min.
qint32 textToIntClamped(const QString &text, qint32 defaultValue, qint32 minValue, qint32 maxValue, quint8 flags);
// Hexadecimal text ("FF"); with `affixFlag` "0x1F", "12h" and "$1F" are hexadecimal while
// plain digits ("12") are decimal.
qint64 hexTextToInt64(const QString &text, bool affixFlag, qint64 defaultValue);
QString normalizeHexText(const QString &text);

struct NumberPrefixSuffix {
    QByteArray bufferText;
    QString text;
    bool isPrefix = false;
};
// The hexadecimal affixes, in the order they are removed: "h" (suffix), "0x", "$" (prefixes).
extern const NumberPrefixSuffix kHexAffixes[3];

// Fixed notation with exactly `decimals` decimals, right-aligned to `width` with blanks.
// Invariant form: "." and no grouping; locale form: the locale's decimal and thousands
// separators.
void formatFloatWidth(int width, int decimals, quint8 flags, QString &text, double value);
void formatExtendedWidth(int width, int decimals, quint8 flags, QString &text, double value);
// Written from the exact decimal value; a half at the last decimal goes away from zero.
void formatFixedWidth(int width, int decimals, quint8 flags, QString &text, FixedPoint value);
void formatIntWidth(qint64 value, int width, quint8 flags, QString &text);
// The text read as a whole number (the default when it is none), clamped, written back.
void normalizeIntText(const QString &text, qint32 minValue, qint32 maxValue, QString &result, quint8 flags,
                      qint32 defaultValue);
QString toInvariantNumberText(const QString &text);
QString removeThousandSeparators(const QString &text);

}  // namespace kln2
