#include "foundation/fixedpoint.h"
#include "foundation/integertext.h"
#include "foundation/numbertext.h"
#include "foundation/textroutines.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kln2 {

namespace {

// A number read from text, kept exactly: the value is `digits` x 10^exponent, `digits`
// holding the significant digits without leading zeros (empty for zero).
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    qint64 exponent = 0;
};

// Exponents beyond this make any non-zero value too large or round it to zero; clamping them
// keeps the arithmetic below free of overflow.
constexpr qint64 kExponentLimit = 100000;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// An empty token never matches, so a locale with no plus or minus sign string accepts only the
// ASCII signs.
bool startsWithAt(QStringView text, qsizetype i, QStringView token) {
    return !token.isEmpty() && text.mid(i).startsWith(token);
}

// Optional leading blanks, a sign, digits with an optional decimal separator, an optional
// exponent; nothing may follow.
std::optional<DecimalNumber> scanDecimal(QStringView text, QStringView decimalPoint, QStringView minusSign,
                                         QStringView plusSign) {
    DecimalNumber number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i < n && text[i] == QLatin1Char('-')) {
        number.negative = true;
        ++i;
    } else if (i < n && text[i] == QLatin1Char('+')) {
        ++i;
    } else if (startsWithAt(text, i, minusSign)) {
        number.negative = true;
        i += minusSign.size();
    } else if (startsWithAt(text, i, plusSign)) {
        i += plusSign.size();
    }

    bool anyDigit = false;
    qint64 fractionDigits = 0;
    bool inFraction = false;
    for (; i < n; ++i) {
        if (isDigit(text[i])) {
            anyDigit = true;
            const char digit = static_cast<char>(text[i].unicode());
            // Leading zeros are dropped but still count as digits and, after the point, as
            // fraction digits, so "0.05" keeps "5" with two fraction digits.
            if (!(number.digits.empty() && digit == '0'))
                number.digits.push_back(digit);
            if (inFraction)
                ++fractionDigits;
        } else if (!inFraction && startsWithAt(text, i, decimalPoint)) {
            inFraction = true;
            i += decimalPoint.size() - 1;
        } else {
            break;
        }
    }
    // Text such as "-" or "." with no digit is rejected, while ".5" and "5." are read.
    if (!anyDigit)
        return std::nullopt;

    qint64 exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        // An "e" must be followed by at least one digit, so "1e" and "1e+" fail.
        if (i >= n || !isDigit(text[i]))
            return std::nullopt;
        for (; i < n && isDigit(text[i]); ++i)
            exponent = qMin(exponent * 10 + (text[i].unicode() - u'0'), kExponentLimit);
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != n)
        return std::nullopt;

    // Digits after the point that were dropped as leading zeros still count for the exponent;
    // trailing zeros are moved into it so that `digits` stays short.
    number.exponent = exponent - fractionDigits;
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.exponent;
    }
    return number;
}

enum class Rounding { HalfEven, TowardZero };

// The number times 10^scale as a whole number, or nothing when it does not fit 64 bits.
std::optional<qint64> scaledInteger(const DecimalNumber &number, int scale, Rounding rounding) {
    if (number.digits.empty())
        return 0;
    const auto length = static_cast<qint64>(number.digits.size());
    const qint64 e = number.exponent + scale;
    // "12.345" (digits 12345, exponent -3) at scale 4 gives e = 1 and six integer digits, read as
    // 123450.
    const qint64 integerDigits = length + e;  // digits before the decimal point
    // Twenty or more digits cannot fit. Nineteen always fit the unsigned accumulator and are
    // checked against the signed limit below.
    if (integerDigits > 19)
        return std::nullopt;

    quint64 magnitude = 0;
    for (qint64 k = 0; k < integerDigits; ++k) {
        const int digit = k < length ? number.digits[size_t(k)] - '0' : 0;
        magnitude = magnitude * 10 + quint64(digit);  // at most 19 digits: fits 64 bits unsigned
    }
    if (rounding == Rounding::HalfEven && integerDigits >= 0 && integerDigits < length) {
        // The first dropped digit decides; `digits` never ends in 0, so any digit after it
        // puts the dropped part above the half. (Below 0 integer digits the value is under a
        // tenth of the unit and rounds to 0.)
        const int firstDropped = number.digits[size_t(integerDigits)] - '0';
        const bool aboveHalf = integerDigits + 1 < length;
        // Ties go to the even neighbour: at scale 4, "0.00005" gives 0 while "0.00015" gives 2.
        // "1.23456" gives 12346 because its first dropped digit is 6.
        if (firstDropped > 5 || (firstDropped == 5 && (aboveHalf || (magnitude & 1))))
            ++magnitude;
    }
    // The negative side allows one more, so the most negative qint64 can be returned.
    const quint64 limit = number.negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                          : quint64(std::numeric_limits<qint64>::max());
    if (magnitude > limit)
        return std::nullopt;
    if (number.negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

// A value of 10^400 or more fails, and one below 10^-400 becomes a zero of the right sign, both
// without parsing. Other values are written as ASCII text with an exponent and read by
// std::from_chars, which does not depend on the locale.
std::optional<double> toDouble(const DecimalNumber &number) {
    if (number.digits.empty())
        return number.negative ? -0.0 : 0.0;
    const qint64 magnitude = qint64(number.digits.size()) + number.exponent;
    if (magnitude > 400)
        return std::nullopt;
    if (magnitude < -400)
        return number.negative ? -0.0 : 0.0;
    // Digits "25" with exponent -3 become "25e-3".
    std::string text = number.digits + "e" + std::to_string(number.exponent);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range with digits before the point means overflow and fails. Otherwise the value is
    // below the smallest double and reads as zero.
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude > 0)
            return std::nullopt;
        value = 0.0;  // below the smallest double
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return number.negative ? -value : value;
}

// The invariant form accepts only "." and the ASCII signs and keeps group separators, which then
// fail the scan. The locale form strips the locale's group separators first and also accepts its
// decimal point and sign strings.
std::optional<DecimalNumber> scanInForm(const QString &text, quint8 flags) {
    if (flags & kInvariantForm)
        return scanDecimal(text, u".", {}, {});
    const QLocale locale;
    const QString plain = removeThousandSeparators(text);
    return scanDecimal(plain, locale.decimalPoint(), locale.negativeSign(), locale.positiveSign());
}

// Hexadecimal after "$", or decimal, over all 64 bits; the text holds nothing else.
std::optional<qint64> parseInt64Text(QStringView text) {
    const bool hex = text.startsWith(QLatin1Char('$'));
    if (hex)
        text = text.mid(1);
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        int digit;
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (hex && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (hex && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        const quint64 base = hex ? 16 : 10;
        const quint64 ceiling = hex ? std::numeric_limits<quint64>::max() : quint64(std::numeric_limits<qint64>::max());
        if (value > (ceiling - quint64(digit)) / base)
            return std::nullopt;
        value = value * base + quint64(digit);
    }
    return static_cast<qint64>(value);  // hexadecimal keeps the bit pattern: "$FFFFFFFFFFFFFFFF" is -1
}

QString padLeft(const QString &text, int width) {
    return width > text.size() ? QString(width - text.size(), QLatin1Char(' ')) + text : text;
}

// Puts invariant digits ("-1234.50") into the requested form and width.
QString finishNumber(QString digits, int width, quint8 flags) {
    // The sign is taken off so that grouping and padding see digits only. It is put back
    // afterwards unless every character is 0 or the point, so "-0.00" becomes "0.00".
    bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    // A value that rounds to zero is written without sign.
    if (negative && digits.count(QLatin1Char('0')) + digits.count(QLatin1Char('.')) == digits.size())
        negative = false;
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    QString out;
    if (flags & kInvariantForm) {
        out = integer;
        if (!fraction.isEmpty())
            out += QLatin1Char('.') + fraction;
    } else {
        const QLocale locale;
        const QString group = locale.groupSeparator();
        for (qsizetype i = 0; i < integer.size(); ++i) {
            // A separator goes before each digit that has a multiple of three digits from it to
            // the end. With "," as separator, "1234567" becomes "1,234,567".
            if (i > 0 && (integer.size() - i) % 3 == 0)
                out += group;
            out += integer[i];
        }
        if (!fraction.isEmpty())
            out += locale.decimalPoint() + fraction;
    }
    if (negative)
        out.prepend(QLatin1Char('-'));
    return padLeft(out, width);
}

int clampDecimals(int decimals) { return qBound(0, decimals, 18); }

}  // namespace

// Each affix is stripped at most once, in this order, so "0x1Fh" loses both its suffix and its
// prefix.
const NumberPrefixSuffix kHexAffixes[3] = {
    {QByteArrayLiteral("h"), QStringLiteral("h"), false},
    {QByteArrayLiteral("0x"), QStringLiteral("0x"), true},
    {QByteArrayLiteral("$"), QStringLiteral("$"), true},
};

FixedPoint textToFixed(const QString &text, quint8 flags, FixedPoint defaultValue) {
    const auto number = scanInForm(text, flags);
    if (!number)
        return defaultValue;
    // Scale 4 gives the fixed-point unit, so "1.23456" becomes 12346. Text that fails to scan or
    // overflows 64 bits returns the default.
    return scaledInteger(*number, 4, Rounding::HalfEven).value_or(defaultValue);
}

double textToExtended(const QString &text, quint8 flags, double defaultValue) {
    const auto number = scanInForm(text, flags);
    if (!number)
        return defaultValue;
    return toDouble(*number).value_or(defaultValue);
}

qint32 textToIntDef(const QString &text, qint32 defaultValue, quint8 flags) {
    // parseIntegerText does the reading, so "$" and "0x" hex are accepted but a decimal point is
    // not: "1.5" returns the default.
    const QString plain = (flags & kInvariantForm) ? text : removeThousandSeparators(text);
    return parseIntegerText(plain).value_or(defaultValue);
}

qint64 textToInt64Trunc(const QString &text, qint32 defaultValue, quint8 flags) {
    const auto number = scanInForm(text, flags);
    if (!number)
        return defaultValue;
    // Fraction digits are cut off, so "-2.9" gives -2.
    return scaledInteger(*number, 0, Rounding::TowardZero).value_or(defaultValue);
}

qint32 textToIntClamped(const QString &text, qint32 defaultValue, qint32 minValue, qint32 maxValue, quint8 flags) {
    const qint32 value = textToIntDef(text, defaultValue, flags);
    if (maxValue < minValue)
        return value;
    return qBound(minValue, value, maxValue);
}

// Strips known affixes, then keeps only hexadecimal digit characters. "$" is put in front only
// when an affix was removed or a letter A-F was seen, so "10" stays decimal while "0x10" and "1F"
// become hex.
QString normalizeHexText(const QString &text) {
    QString work = text;
    bool affixRemoved = false;
    for (const NumberPrefixSuffix &affix : kHexAffixes) {
        const bool present = affix.isPrefix ? work.startsWith(affix.text, Qt::CaseInsensitive)
                                            : work.endsWith(affix.text, Qt::CaseInsensitive);
        if (present) {
            if (affix.isPrefix)
                work.remove(0, affix.text.size());
            else
                work.chop(affix.text.size());
            affixRemoved = true;
        }
    }
    if (work.isEmpty())
        work = QStringLiteral("0");
    QString kept;
    bool letter = false;
    for (const QChar c : std::as_const(work)) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        const bool hexLetter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (decimal || hexLetter)
            kept += c;
        letter = letter || hexLetter;
    }
    if (affixRemoved || letter)
        kept.prepend(QLatin1Char('$'));
    return kept;
}

// Blank text returns the default. With affixFlag, "10" reads as 10 because it stays decimal after
// normalizing; without it, every text is hexadecimal and "10" reads as 16.
qint64 hexTextToInt64(const QString &text, bool affixFlag, qint64 defaultValue) {
    QString work = trimBlanks(text);
    if (work.isEmpty())
        return defaultValue;
    if (affixFlag)
        work = normalizeHexText(work);
    else if (!work.startsWith(QLatin1Char('$')))
        work.prepend(QLatin1Char('$'));
    return parseInt64Text(work).value_or(defaultValue);
}

void formatFloatWidth(int width, int decimals, quint8 flags, QString &text, double value) {
    // NaN and infinities are written as plain words and only padded, since finishNumber expects
    // digits.
    if (std::isnan(value)) {
        text = padLeft(QStringLiteral("NAN"), width);
        return;
    }
    if (std::isinf(value)) {
        text = padLeft(value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"), width);
        return;
    }
    text = finishNumber(QString::number(value, 'f', clampDecimals(decimals)), width, flags);
}

void formatExtendedWidth(int width, int decimals, quint8 flags, QString &text, double value) {
    formatFloatWidth(width, decimals, flags, text, value);
}

// Rounds the 1/10000 magnitude to the requested decimals, halves away from zero, then pads zeros
// past the fourth decimal. For 123456 (12.3456) with 2 decimals: divisor 100, remainder 56, and
// 1234 rounds up to 1235, giving "12.35". With 6 decimals it gives "12.345600".
void formatFixedWidth(int width, int decimals, quint8 flags, QString &text, FixedPoint value) {
    decimals = clampDecimals(decimals);
    const bool negative = value < 0;
    // The magnitude in 1/10000, unsigned so that the most negative value has one too.
    quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
    const int kept = qMin(decimals, 4);
    quint64 divisor = 1;
    for (int i = kept; i < 4; ++i)
        divisor *= 10;
    const quint64 remainder = magnitude % divisor;
    magnitude /= divisor;
    if (divisor > 1 && remainder * 2 >= divisor)
        ++magnitude;
    quint64 scale = 1;
    for (int i = 0; i < kept; ++i)
        scale *= 10;
    QString digits = QString::number(magnitude / scale);
    if (decimals > 0) {
        digits += QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % scale, kept, 10, QLatin1Char('0')) +
                  QString(decimals - kept, QLatin1Char('0'));
    }
    if (negative)
        digits.prepend(QLatin1Char('-'));
    text = finishNumber(digits, width, flags);
}

void formatIntWidth(qint64 value, int width, quint8 flags, QString &text) {
    text = finishNumber(QString::number(value), width, flags);
}

void normalizeIntText(const QString &text, qint32 minValue, qint32 maxValue, QString &result, quint8 flags,
                      qint32 defaultValue) {
    // Text that fails to read takes the default, which is clamped too.
    formatIntWidth(textToIntClamped(trimBlanks(text), defaultValue, minValue, maxValue, flags), 0, flags, result);
}

QString removeThousandSeparators(const QString &text) {
    const QString group = QLocale().groupSeparator();
    if (group.isEmpty())
        return text;
    QString out = text;
    out.remove(group);
    return out;
}

// Group separators go first. For "1.234,5" with "." grouping and "," as point, this gives "1234,5"
// then "1234.5", whereas replacing the point first would lose the new point.
QString toInvariantNumberText(const QString &text) {
    QString out = removeThousandSeparators(text);
    const QString point = QLocale().decimalPoint();
    if (!point.isEmpty() && point != QLatin1String("."))
        out.replace(point, QStringLiteral("."));
    return out;
}

}  // namespace kln2
