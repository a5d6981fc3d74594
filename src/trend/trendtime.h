#pragma once

// Date-times of the trend recorder: a number of days since 30 December 1899, the fraction
// being the time of day, as trend files, the sample ring and the chart's time axis carry them.

#include <QDateTime>
#include <QString>

namespace kln2 {

inline constexpr double kMinDateTime = -657434.0;        // 0100-01-01 00:00:00.000
inline constexpr double kMaxDateTime = 2958465.99999;    // 9999-12-31 23:59:59.999
inline constexpr double kTrendMsPerDay = 86400000.0;

double dateTimeToDays(const QDateTime &time);
QDateTime daysToDateTime(double days);
// The time of the model's clock (tests install a fixed one).
double trendNow();
// Time of day as "hh:mm:ss:zzz" (24-hour), the form of trend files and CSV lines.
QString formatTrendTime(double days);
// Time of day from whole parts; nothing when a part is out of range (25 hours, 61 minutes).
bool encodeTimeOfDay(int hour, int minute, int second, int ms, double &days);

}  // namespace kln2
