#include "drivemodel/fixedtext.h"

#include <cstdlib>
#include <limits>

namespace kln2 {

qint64 DivideRoundHalfEven(qint64 num, qint64 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    qint64 q = num / den;
    const qint64 r = num % den;
    const qint64 twice = 2 * (r < 0 ? -r : r);
    if (twice > den || (twice == den && (q % 2) != 0))
        q += (num < 0) ? -1 : 1;
    return q;
}

QString FixedToPlainText(FixedPoint value, int decimals) {
    decimals = qBound(0, decimals, 4);
    static constexpr qint64 kPowers[5] = {10000, 1000, 100, 10, 1};
    const qint64 scaled = DivideRoundHalfEven(value, kPowers[decimals]);  // value in units of 10^-decimals
    const bool negative = scaled < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(scaled) : quint64(scaled);
    static constexpr quint64 kTens[5] = {1, 10, 100, 1000, 10000};
    QString text = QString::number(magnitude / kTens[decimals]);
    if (decimals > 0)
        text += QLatin1Char('.') + QString::number(magnitude % kTens[decimals]).rightJustified(decimals, QLatin1Char('0'));
    if (negative)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FixedToShortText(FixedPoint value) {
    QString text = FixedToPlainText(value, 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

std::optional<FixedPoint> PlainTextToFixed(QStringView text) {
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    qint64 whole = 0;
    qint64 fraction = 0;
    int fractionDigits = 0;
    int digits = 0;
    bool afterPoint = false;
    for (QChar c : text) {
        if (c == QLatin1Char('.') && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int d = c.unicode() - '0';
        ++digits;
        if (!afterPoint) {
            if (whole > (std::numeric_limits<qint64>::max() / kFixedOne - 9) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        } else if (fractionDigits < 4) {
            fraction = fraction * 10 + d;
            ++fractionDigits;
        } else if (fractionDigits == 4 && d != 0) {
            return std::nullopt;  // finer than the model can hold
        }
    }
    if (digits == 0)
        return std::nullopt;
    while (fractionDigits < 4) {
        fraction *= 10;
        ++fractionDigits;
    }
    const FixedPoint value = whole * kFixedOne + fraction;
    return negative ? -value : value;
}

}  // namespace kln2
