#pragma once

// Parameter and signal values as fixed-point numbers.

#include <QtGlobal>

namespace kln2 {

// Every parameter and signal value: the value times 10000 (1.0 is 10000).
using FixedPoint = qint64;
inline constexpr FixedPoint kFixedOne = 10000;

}  // namespace kln2
