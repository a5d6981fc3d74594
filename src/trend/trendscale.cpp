/*
 * Computes, without a window, a sample's percent-bank value, the measure-mode statistics, and the
 * time-base selector's spans and labels. Every time-base lookup passes through timeBaseItem, which
 * falls back to a fixed entry outside the table, so the span and label functions accept any item
 * number.
 */
#include "foundation/fixedpoint.h"
#include "trend/trendscale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kln2 {

namespace {

// Each span is its text in days, and factor × knob / 100 gives the label. Example, "2 hrs" at knob
// 25: 0.0833328 × 0.25 = 0.0208332 days, and the label is 2 × 25 / 100 = "0.50 hr".
constexpr TimeBaseEntry kTimeBases[kTimeBaseCount] = {
    {"10 s", 0.00011574, " s", 10},     {"20 s", 0.00023148, " s", 20},     {"30 s", 0.00034722, " s", 30},
    {"1 min", 0.00069444, " min", 1},   {"2 min", 0.00138888, " min", 2},   {"3 min", 0.00208332, " min", 3},
    {"4 min", 0.00277776, " min", 4},   {"5 min", 0.0034722, " min", 5},    {"10 min", 0.0069444, " min", 10},
    {"20 min", 0.0138888, " min", 20},  {"30 min", 0.0208332, " min", 30},  {"40 min", 0.0277776, " min", 40},
    {"50 min", 0.034722, " min", 50},   {"1 hr", 0.0416664, " hr", 1},      {"2 hrs", 0.0833328, " hr", 2},
    {"3 hrs", 0.1249992, " hr", 3},     {"4 hrs", 0.1666656, " hr", 4},     {"5 hrs", 0.208332, " hr", 5},
    {"10 hrs", 0.416664, " hr", 10},    {"24 hrs", 0.9999936, " hr", 24},
};
constexpr TimeBaseEntry kNoTimeBase = {"", 0.000034722, "", 0};

}  // namespace

FixedPoint trendPercentValue(FixedPoint yMin, FixedPoint yMax, FixedPoint vl) {
    // Tested first, so YMin = YMax = 0 returns here. Example: YMax 50 and Vl 25 give llround(50),
    // times kFixedOne.
    if (yMin == -yMax) {
        if (yMax == 0)
            return 0;
        return FixedPoint(std::llround(100.0 * double(vl) / double(yMax))) * kFixedOne;
    }
    if (yMax == yMin)
        return 0;
    // Example: range 0..200 and Vl 50 give 25, scaled by kFixedOne before rounding so the fraction
    // is kept.
    return FixedPoint(std::llround(100.0 * double(vl) / double(yMax - yMin) * double(kFixedOne)));
}

double measureStatistic(MeasureKind kind, std::span<const double> values) {
    if (values.empty())
        return 0;
    // Taken for every kind; values is not empty here.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    switch (kind) {
    case MeasureKind::Mean:
        return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    case MeasureKind::Minimum:
        return *low;
    case MeasureKind::Maximum:
        return *high;
    case MeasureKind::PeakToPeak:
        return *high - *low;
    }
    return 0;
}

const TimeBaseEntry &timeBaseItem(int item) {
    return item >= 0 && item < kTimeBaseCount ? kTimeBases[item] : kNoTimeBase;
}

double trendTimeSpanOf(int item, int knob) { return timeBaseItem(item).span * double(knob) / 100.0; }

QString timebaseLabelText(int item, int knob, const QLocale &locale) {
    const TimeBaseEntry &b = timeBaseItem(item);
    return locale.toString(double(b.factor) * double(knob) / 100.0, 'f', 2) + QLatin1String(b.unit);
}

QString minTimeLabelText(int item, const QLocale &locale) {
    return locale.toString(double(timeBaseItem(item).factor) / 100.0, 'f', 2);
}

}  // namespace kln2
