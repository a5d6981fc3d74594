#pragma once

// The arithmetic of the trend chart that needs no window: the percent bank's value of a
// sample, the statistics of measure mode, and the time spans of the time-base selector and
// its knob.

#include "drivemodel/modeltypes.h"

#include <QLocale>
#include <QString>

#include <span>

namespace kln2 {

// The percent-bank value (fixed point) of Vl on a channel ranging YMin..YMax. A range
// symmetric about 0 gives a whole percent of YMax; any other range a percent of its width
// (four decimals), not offset by YMin. An empty range gives 0.
FixedPoint TrendPercentValue(FixedPoint YMin, FixedPoint YMax, FixedPoint Vl);

// What measure mode computes between its two cursors.
enum class TMeasureKind { Mean, Minimum, Maximum, PeakToPeak };
// 0 for no values.
double MeasureStatistic(TMeasureKind Kind, std::span<const double> Values);

// One entry of the time-base selector.
struct TTimeBase {
    const char *Text;
    double Span;       // days, at knob position 100
    const char *Unit;  // of the labels
    int Factor;        // the span in Unit at knob position 100
};
inline constexpr int kTimeBaseCount = 20;
const TTimeBase &TimeBaseItem(int Item);
// The span of item at knob position Knob (1..100), in days; an item outside the list has
// the program's smallest base.
double TrendTimeSpanOf(int Item, int Knob);
// "0.50 min" for "1 min" at 50; the minimum label is the span at knob position 1.
QString TimebaseLabelText(int Item, int Knob, const QLocale &Locale);
QString MinTimeLabelText(int Item, const QLocale &Locale);

}  // namespace kln2
