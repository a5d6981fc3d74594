#pragma once

#include "drivemodel/modeltypes.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace kln2 {

// Plain text of a fixed-point value: "." as decimal point, no grouping, a leading "-" for
// negatives, exactly `decimals` decimals (0..4; halves go to the even neighbour).
QString FixedToPlainText(FixedPoint value, int decimals);

// The shortest plain text of a fixed-point value: no trailing zeros, no point for whole numbers.
QString FixedToShortText(FixedPoint value);

// A plain decimal number ("1.15", "-3", "100") as fixed point; nothing else may stand in the text.
std::optional<FixedPoint> PlainTextToFixed(QStringView text);

// Quotient rounded to the nearest integer, halves to the even neighbour. `den` must not be 0.
qint64 DivideRoundHalfEven(qint64 num, qint64 den);

}  // namespace kln2
