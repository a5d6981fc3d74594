#pragma once

#include <QtGlobal>

namespace kln2 {

// The clock every wait of the program measures on: monotonic (a change of the computer's date or
// time moves nothing) and replaceable, so that tests can run time-outs and retries in virtual
// time. The program uses the steady clock; a test installs a VirtualWaitClock for a scope.
class WaitClock {
public:
    virtual ~WaitClock();
    // Milliseconds since an arbitrary start.
    virtual qint64 nowMs() const = 0;
    // Sleeps about `ms` (at least 1) without processing events.
    virtual void sleepMs(qint64 ms) = 0;
    // False for a clock whose sleeps pass no real time: whoever would block on the system for a
    // while (a timer, a wait for input) then only looks and advances this clock instead.
    virtual bool realTime() const { return true; }
};

// The clock in force.
WaitClock &waitClock();

// Time that passes only when somebody sleeps on it.
class VirtualWaitClock : public WaitClock {
public:
    // Installs itself for its lifetime.
    VirtualWaitClock();
    ~VirtualWaitClock() override;
    VirtualWaitClock(const VirtualWaitClock &) = delete;
    VirtualWaitClock &operator=(const VirtualWaitClock &) = delete;

    qint64 nowMs() const override { return m_now; }
    void sleepMs(qint64 ms) override { m_now += ms > 0 ? ms : 1; }
    bool realTime() const override { return false; }

private:
    qint64 m_now = 0;
    WaitClock *m_previous;
};

// Asks the system to wake this thread as close to the requested time as it can (Linux timer
// slack at its minimum), so a 1 ms wait stays about one millisecond. Called at start.
void useMinimalTimerSlack();

}  // namespace kln2
