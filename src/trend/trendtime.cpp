#include "trend/trendtime.h"

#include "drivemodel/modelclock.h"
#include "foundation/timevalues.h"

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

double trendNow() { return dateTimeToDays(modelClock().currentDateTime()); }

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
