/*
 * Converts millisecond and microsecond counts to time values, which count in days, and splits a
 * time value back into hours, minutes, seconds and milliseconds. formatDuration goes through
 * decodeTimeOfDay, so it shows only the time-of-day fraction: whole days and the sign are dropped.
 */
#include "foundation/integers.h"
#include "foundation/timevalues.h"

#include <QStringList>

#include <cmath>

namespace kln2 {

namespace {

constexpr double kMsPerDay = 86400000.0;

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

// For under 24 hours, the rebuilt total is `ms` itself. For example, 3723004 ms is 1 h 2 min 3 s 4
// ms, which gives 3723004 / 86400000 days.
double msToTime(quint32 ms) {
    quint32 rest = ms;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int wholeSeconds = 0;
    // Hours do not fit the divisor, so split seconds first and hours from them.
    splitQuotient(rest, wholeSeconds, 1000, true);
    const quint32 milliseconds = rest;
    rest = quint32(wholeSeconds);
    splitQuotient(rest, hours, 3600, true);
    splitQuotient(rest, minutes, 60, true);
    seconds = int(rest);
    if (hours >= 24)
        return 0.0;
    const qint64 total = ((qint64(hours) * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
    return double(total) / kMsPerDay;
}

double microsecondsToTime(qint64 us) {
    // Whole milliseconds only: a duration of 1.9996 s must show as 1 s 999 ms, not as 2 s.
    return double(us / 1000) / kMsPerDay;
}

// Takes the absolute value, turns a non-finite value into 0, and drops whole days. A fraction that
// rounds up to a full day wraps to 00:00:00.000 instead of hour 24. For example, 0.5 gives
// 43200000 ms, which is 12:00:00.000.
void decodeTimeOfDay(double value, int &hour, int &minute, int &second, int &millisecond) {
    double fraction = std::fabs(value);
    if (!std::isfinite(fraction))
        fraction = 0.0;
    fraction -= std::floor(fraction);
    auto ms = static_cast<qint64>(std::llround(fraction * kMsPerDay));
    if (ms >= qint64(kMsPerDay))
        ms = 0;
    millisecond = int(ms % 1000);
    ms /= 1000;
    second = int(ms % 60);
    ms /= 60;
    minute = int(ms % 60);
    hour = int(ms / 60);
}

// Example without flags for 65.25 s: the minute is 1 and gives "1:", the seconds follow as "05",
// and the milliseconds as ".250", for "1:05.250". The long form gives "1 min 5 s 250 ms", and a
// zero duration gives "0".
void formatDuration(quint8 flags, QString &text, double value) {
    int hour, minute, second, millisecond;
    decodeTimeOfDay(value, hour, minute, second, millisecond);
    const bool alwaysAll = flags & 1;
    const bool alwaysMinutes = flags & 2;
    const bool longForm = flags & 4;

    QStringList parts;
    if (hour > 0 || alwaysAll)
        parts << (longForm ? QStringLiteral("%1 h").arg(hour) : QStringLiteral("%1:").arg(hour));
    // Once hours appear in the short form, the minutes must follow even when zero, so "1:" is
    // never followed directly by seconds, as in "1:00:05".
    const bool shortChain = !longForm && !parts.isEmpty();
    if (minute > 0 || alwaysAll || alwaysMinutes || shortChain) {
        if (longForm)
            parts << QStringLiteral("%1 min").arg(minute);
        else
            parts << (parts.isEmpty() ? QString::number(minute) : twoDigits(minute)) + QLatin1Char(':');
    }
    const bool shortChainNow = !longForm && !parts.isEmpty();
    if (second > 0 || alwaysAll || alwaysMinutes || shortChainNow) {
        if (longForm)
            parts << QStringLiteral("%1 s").arg(second);
        else
            parts << (parts.isEmpty() ? QString::number(second) : twoDigits(second));
    }
    // Milliseconds appear only when non-zero, whatever the flags. On their own in the short form
    // they are a bare number, so 250 ms shows as "250".
    if (millisecond > 0) {
        if (longForm)
            parts << QStringLiteral("%1 ms").arg(millisecond);
        else if (parts.isEmpty())
            parts << QString::number(millisecond);
        else
            parts << QStringLiteral(".%1").arg(millisecond, 3, 10, QLatin1Char('0'));
    }
    if (parts.isEmpty())
        text = QStringLiteral("0");
    else
        text = parts.join(longForm ? QStringLiteral(" ") : QString());
}

}  // namespace kln2
