#include "trend/trendtime.h"

#include "drivemodel/modelclock.h"
#include "foundation/timevalues.h"

#include <QElapsedTimer>

#include <cmath>

namespace kln2 {

namespace {
const QDate kDayZero(1899, 12, 30);
}

double dateTimeToDays(const QDateTime &time) {
    return double(kDayZero.daysTo(time.date())) + double(time.time().msecsSinceStartOfDay()) / kTrendMsPerDay;
}

QDateTime daysToDateTime(double days) {
    const double day = std::floor(days);
    const qint64 ms = qint64(std::llround((days - day) * kTrendMsPerDay));
    return QDateTime(kDayZero.addDays(qint64(day)), QTime(0, 0)).addMSecs(ms);
}

namespace {

// The system's local time as days, read from the monotonic clock plus an offset taken from the
// calendar clock once a second: the recorder asks for the time several times per pass, and a
// calendar reading costs a look at the time zone every time.
class LocalDays {
public:
    double now() {
        if (!m_monotonic.isValid())
            m_monotonic.start();
        const qint64 ms = m_monotonic.elapsed();
        if (!m_synced || ms - m_syncedAt >= kResyncMs) {
            m_offset = dateTimeToDays(QDateTime::currentDateTime()) - double(ms) / kTrendMsPerDay;
            m_synced = true;
            m_syncedAt = ms;
        }
        double days = double(ms) / kTrendMsPerDay + m_offset;
        // The calendar clock slewed back a little since the last look: the time stands still
        // until it has caught up, so that times stay in order (in a trend file a time before
        // the previous one is the next day). A real change of the computer's time is taken.
        if (days < m_last && m_last - days < kLargestSlewDays)
            days = m_last;
        m_last = days;
        return days;
    }

private:
    static constexpr qint64 kResyncMs = 1000;
    static constexpr double kLargestSlewDays = 1.0 / 86400.0;  // a second
    QElapsedTimer m_monotonic;
    bool m_synced = false;
    qint64 m_syncedAt = 0;
    double m_offset = 0;
    double m_last = 0;
};

}  // namespace

double trendNow() {
    if (modelClockInstalled())
        return dateTimeToDays(modelClock().currentDateTime());
    static LocalDays local;
    return local.now();
}

QString formatTrendTime(double days) {
    int h = 0, m = 0, s = 0, ms = 0;
    decodeTimeOfDay(days - std::floor(days), h, m, s, ms);
    QString text(12, QLatin1Char(':'));
    const auto put = [&text](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text[at + i] = QChar(u'0' + value % 10);
            value /= 10;
        }
    };
    put(0, h, 2);
    put(3, m, 2);
    put(6, s, 2);
    put(9, ms, 3);
    return text;
}

bool encodeTimeOfDay(int hour, int minute, int second, int ms, double &days) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return false;
    days = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / kTrendMsPerDay;
    return true;
}

}  // namespace kln2
