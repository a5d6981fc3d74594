/*
 * Reads the text in one pass: blanks, sign, hex prefix, then digits. The digits are gathered in 64
 * bits and rejected as soon as they pass 32 bits, before the sign and base decide the result.
 */
#include "foundation/integertext.h"

namespace kln2 {

std::optional<qint32> parseIntegerText(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Text holding only blanks, a sign or a prefix reads as nothing.
    if (i >= n)
        return std::nullopt;

    quint64 value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<quint64>(digit);
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }

    if (hex) {
        const auto bits = static_cast<quint32>(value);
        const auto signedValue = static_cast<qint32>(bits);
        // A negative hex value negates the bit pattern: "-$10" gives -16 and "-$FFFFFFFF" gives 1.
        // INT32_MIN is kept as is, since negating it would overflow.
        if (negative)
            return signedValue == INT32_MIN ? std::optional<qint32>(INT32_MIN) : std::optional<qint32>(-signedValue);
        return signedValue;
    }
    if (negative) {
        // The negative limit is one larger, so "-2147483648" reads as INT32_MIN.
        if (value > 2147483648ull)
            return std::nullopt;
        return static_cast<qint32>(-static_cast<qint64>(value));
    }
    if (value > 2147483647ull)
        return std::nullopt;
    return static_cast<qint32>(value);
}

}  // namespace kln2
