#pragma once

#include <QtGlobal>

namespace kln2 {

// The key that unlocks a starter's parameters for the next write: it is written to the
// Factory Password register before every block of parameter values. The program and the
// simulated starter both take it from here, so the two can never disagree.
inline constexpr quint16 kFactoryAccessCode = 7319;

}  // namespace kln2
