#pragma once

#include <QStringView>

#include <optional>

namespace kln2 {

// The program's one reading of a whole number typed or stored as text: optional leading
// blanks, an optional sign, then decimal digits, or hexadecimal digits after "$" or "0x".
// Nothing may follow. Decimal values must fit 32 bits; hexadecimal ones may use all 32 bits
// and then read as the signed number with that bit pattern ("$FFFFFFFF" is -1).
std::optional<qint32> parseIntegerText(QStringView text);

}  // namespace kln2
