#pragma once

// Small integer routines.

#include <QtGlobal>

namespace kln2 {

// Takes `divisor` out of `value` as often as it goes, adding the count to `count` (set to 0
// first with `reset`); `value` keeps the remainder. A divisor of 0 leaves both unchanged.
void splitQuotient(quint32 &value, int &count, quint16 divisor, bool reset);
// Decimal digit pairs of a status word: 1230 gives high 0, middle 12, low 30.
void splitDecimalGroups(quint16 value, quint8 &low, quint8 &middle, quint8 &high);
constexpr bool testBits64(qint64 a, qint64 b) { return (a & b) != 0; }

}  // namespace kln2
