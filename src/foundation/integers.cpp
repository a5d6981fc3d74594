/*
 * Two integer helpers: splitQuotient adds whole quotients to a running count, saturating at the
 * int limits instead of overflowing, and splitDecimalGroups cuts a 16-bit value into base-100
 * digit pairs.
 */
#include "foundation/integers.h"

#include <climits>

namespace kln2 {

void splitQuotient(quint32 &value, int &count, quint16 divisor, bool reset) {
    if (reset)
        count = 0;
    if (divisor == 0)
        return;
    const qint64 total = qint64(count) + value / divisor;
    count = static_cast<int>(qBound(qint64(INT_MIN), total, qint64(INT_MAX)));
    value %= divisor;
}

void splitDecimalGroups(quint16 value, quint8 &low, quint8 &middle, quint8 &high) {
    high = static_cast<quint8>(value / 10000);
    middle = static_cast<quint8>((value % 10000) / 100);
    low = static_cast<quint8>(value % 100);
}

}  // namespace kln2
