#include "foundation/delay.h"

#include "foundation/waitclock.h"

#include <QCoreApplication>

namespace kln2 {

namespace {
// Events are handled every this many 1-ms sleeps: often enough for the window to stay
// responsive, rarely enough that a short wait costs little more than its own length.
constexpr int kSleepsPerEventSlice = 50;
}  // namespace

void delayMs(quint32 ms, const bool *cancel) {
    WaitClock &clock = waitClock();
    // A real clock reads whole milliseconds, cut down: counting from the next one keeps the
    // wait from ending up to a millisecond short of what was asked.
    const qint64 start = clock.nowMs() + (clock.realTime() ? 1 : 0);
    int sleeps = 0;
    for (;;) {
        clock.sleepMs(1);
        if (++sleeps >= kSleepsPerEventSlice) {
            QCoreApplication::processEvents();
            sleeps = 0;
        }
        if (clock.nowMs() - start >= qint64(ms))
            break;
        if (cancel && *cancel)
            break;
    }
    QCoreApplication::processEvents();
}

}  // namespace kln2
