#pragma once

// Time values (days, the fraction being the time of day) and durations as text.

#include <QString>
#include <QtGlobal>

namespace kln2 {

enum TimeUnits : quint8 { ztuUsec = 0, ztuMsec = 1, ztuSec = 2, ztuMin = 3, ztuHour = 4 };
// A time value is a number of days (1.0 is 24 hours), the fraction being the time of day.

// Ms milliseconds as a time of day; 24 hours or more give 0.
double msToTime(quint32 ms);
// Us microseconds as a time value of whole milliseconds (never rounded up to the next one).
double microsecondsToTime(qint64 us);
// The time of day of `value` split into its parts, rounded to the nearest millisecond.
void decodeTimeOfDay(double value, int &hour, int &minute, int &second, int &millisecond);
// Duration text. Flags: 1 always show hours, minutes and seconds; 2 always show minutes and
// seconds; 4 the long form ("1 h 5 s") instead of the short one ("1:00:05").
void formatDuration(quint8 flags, QString &text, double value);

}  // namespace kln2
