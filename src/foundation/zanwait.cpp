#include "foundation/zanshared.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kln2 {

namespace {
// Events are handled every this many 1-ms sleeps: often enough for the window to stay
// responsive, rarely enough that a short wait costs little more than its own length.
constexpr int kSleepsPerEventSlice = 50;
}  // namespace

void DelayMs(quint32 ms, const bool *cancel) {
    // QElapsedTimer runs on the monotonic clock, which a change of the date or time of the
    // computer does not move.
    QElapsedTimer clock;
    clock.start();
    int sleeps = 0;
    for (;;) {
        QThread::msleep(1);
        if (++sleeps >= kSleepsPerEventSlice) {
            QCoreApplication::processEvents();
            sleeps = 0;
        }
        if (clock.elapsed() >= qint64(ms))
            break;
        if (cancel && *cancel)
            break;
    }
    QCoreApplication::processEvents();
}

}  // namespace kln2
