#pragma once

// The arithmetic of the trend chart that needs no window: the percent bank's value of a
// sample, the statistics of measure mode, and the time spans of the time-base selector and
// its knob.

#include "drivemodel/modeltypes.h"
#include "foundation/fixedpoint.h"

#include <QLocale>
#include <QString>

#include <span>

namespace kln2 {

// The percent-bank value (fixed point) of Vl on a channel ranging YMin..YMax. A range
// symmetric about 0 gives a whole percent of YMax; any other range a percent of its width
// (four decimals), not offset by YMin. An empty range gives 0.
FixedPoint trendPercentValue(FixedPoint yMin, FixedPoint yMax, FixedPoint vl);

// What measure mode computes between its two cursors.
enum class MeasureKind { Mean, Minimum, Maximum, PeakToPeak };
// 0 for no values.
double measureStatistic(MeasureKind kind, std::span<const double> values);

// One entry of the time-base selector.
struct TimeBaseEntry {
    const char *text;
    double span;       // days, at knob position 100
    const char *unit;  // of the labels
    int factor;        // the span in Unit at knob position 100
};
inline constexpr int kTimeBaseCount = 20;
const TimeBaseEntry &timeBaseItem(int item);
// The span of item at knob position Knob (1..100), in days; an item outside the list has
// the program's smallest base.
double trendTimeSpanOf(int item, int knob);
// "0.50 min" for "1 min" at 50; the minimum label is the span at knob position 1.
QString timebaseLabelText(int item, int knob, const QLocale &locale);
QString minTimeLabelText(int item, const QLocale &locale);

}  // namespace kln2
