/*
 * Integer division rounded half to even, and the trimming of fixed-point text to its shortest
 * form.
 */
#include "drivemodel/fixedtext.h"
#include "foundation/fixedpoint.h"

#include "drivemodel/parametervalues.h"

namespace kln2 {

qint64 divideRoundHalfEven(qint64 num, qint64 den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    qint64 q = num / den;
    const qint64 r = num % den;
    const qint64 twice = 2 * (r < 0 ? -r : r);
    // Ties go to the even quotient: 5/2 gives q 2, r 1, twice 2 == den and q even, so 2 stays; 7/2
    // gives q 3, odd, so 4.
    if (twice > den || (twice == den && (q % 2) != 0))
        q += (num < 0) ? -1 : 1;
    return q;
}

QString fixedToShortText(FixedPoint value) {
    QString text = fixedToStr(4, 1, value);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

}  // namespace kln2
