#pragma once

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"

#include <QString>

namespace kln2 {

// The shortest plain text of a fixed-point value: no trailing zeros, no point for whole numbers.
QString fixedToShortText(FixedPoint value);

// Quotient rounded to the nearest integer, halves to the even neighbour. `den` must not be 0.
qint64 divideRoundHalfEven(qint64 num, qint64 den);

}  // namespace kln2
