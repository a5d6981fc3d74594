/*
 * Supplies the default steady clock, created on first use, and the global pointer that a
 * VirtualWaitClock swaps in. waitClock returns the installed virtual clock if there is one, and
 * the steady clock otherwise. Each VirtualWaitClock restores the one before it, so nested clocks
 * must end in reverse order of creation.
 */
#include "foundation/waitclock.h"

#include <QElapsedTimer>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace kln2 {

namespace {

class SteadyWaitClock : public WaitClock {
public:
    SteadyWaitClock() {
        // The timer slack applies to the thread that first calls waitClock.
        useMinimalTimerSlack();
        m_clock.start();
    }
    qint64 nowMs() const override { return m_clock.elapsed(); }
    // A request of zero or less still sleeps 1 ms, the same minimum the virtual clock advances by.
    void sleepMs(qint64 ms) override { QThread::msleep(static_cast<unsigned long>(ms > 0 ? ms : 1)); }

private:
    QElapsedTimer m_clock;  // the monotonic clock
};

SteadyWaitClock &steadyClock() {
    static SteadyWaitClock clock;
    return clock;
}

// Null while no VirtualWaitClock is alive, which selects the steady clock.
WaitClock *g_clock = nullptr;

}  // namespace

WaitClock::~WaitClock() = default;

WaitClock &waitClock() { return g_clock ? *g_clock : steadyClock(); }

VirtualWaitClock::VirtualWaitClock() : m_previous(g_clock) { g_clock = this; }

VirtualWaitClock::~VirtualWaitClock() { g_clock = m_previous; }

void useMinimalTimerSlack() {
#ifdef Q_OS_LINUX
    // 1 ns is the smallest slack the kernel takes (0 would mean "the default" again).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

}  // namespace kln2
