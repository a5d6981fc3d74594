#pragma once

// The scale of an instrument: where its major ticks go, how many minor ticks lie between two
// of them and how many decimals the numbers need, so that every instrument labels its range
// the same way (1, 2, 2.5 or 5 times a power of ten per division).

#include <QList>
#include <QString>

namespace kln2 {

struct InstrumentScale {
    QList<double> majors;     // tick values from the lower to the upper end, both ends included when they are ticks
    double step = 0;          // distance of two major ticks; 0 for an empty range
    int minorPerMajor = 0;    // minor divisions between two major ticks
    int decimals = 0;         // decimals of the labels
};

// At most `maxMajors` major divisions between `minimum` and `maximum`; an empty or inverted
// range gives no ticks. With `maxDecimals` (0 or more) no tick needs more decimals than that:
// a scale for a value shown without decimals is never numbered 2.5, 5, 7.5, but 2, 4, 6 or 5, 10.
InstrumentScale makeInstrumentScale(double minimum, double maximum, int maxMajors, int maxDecimals = -1);

// A tick label: `decimals` decimals, no exponent, "-0" shown as "0".
QString instrumentLabel(double value, int decimals);

}  // namespace kln2
