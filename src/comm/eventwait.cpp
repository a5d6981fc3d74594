#include "comm/eventwait.h"

#include "comm/modbusmaster.h"
#include "foundation/waitclock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace kln2 {

bool waitProcessingEvents(const std::function<bool()> &done, quint32 timeoutMs, quint32 pollMs) {
    if (done())
        return true;
    WaitClock &clock = waitClock();
    const qint64 start = clock.nowMs();
    const auto remaining = [&]() -> qint64 { return qint64(timeoutMs) - (clock.nowMs() - start); };

    if (!clock.realTime()) {
        // Nothing to sleep on for real: look at what is there, then let the time pass.
        for (;;) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            const qint64 left = remaining();
            if (left <= 0)
                return done();
            clock.sleepMs(std::min<qint64>(left, pollMs > 0 ? qint64(pollMs) : left));
        }
    }

    // Only a pending timer keeps the sleep below from lasting for ever, so the deadline timer
    // is started again whenever it has fired a little before the deadline.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    if (pollMs > 0)
        poll.start(int(std::min<quint32>(pollMs, INT_MAX)));

    while (!done()) {
        const qint64 left = remaining();
        if (left <= 0)
            return done();
        if (!deadline.isActive())
            deadline.start(int(std::clamp<qint64>(left, 1, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

EventDrivenPauses::EventDrivenPauses(ModbusMaster &master) : m_master(master) {
    if (m_master.delayFunction() || !waitClock().realTime())
        return;
    m_installed = true;
    m_master.setDelayFunction([](quint32 ms, const bool *cancel) {
        // Started on the next whole millisecond, as the clock counts them, so the pause is never
        // shorter than asked.
        waitProcessingEvents([cancel] { return cancel && *cancel; }, ms + 1);
    });
}

EventDrivenPauses::~EventDrivenPauses() {
    if (m_installed)
        m_master.setDelayFunction({});
}

}  // namespace kln2
