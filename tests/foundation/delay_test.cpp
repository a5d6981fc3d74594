#include "foundation/delay.h"
#include "foundation/waitclock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kln2;

namespace {

// Waits that are not cut short must last at least as long as asked; the upper bounds only
// catch a wait that ignores its end or its cancel flag (they are far above any normal run).
constexpr qint64 kHangBoundMs = 20000;

// The lower bounds are read on the clock the wait itself measures on: it counts whole
// milliseconds, so a second clock started a fraction earlier could see 119 ms of a 120 ms wait.
qint64 waitClockMs() { return waitClock().nowMs(); }

TEST(DelayMs, TimersRunInsideTheWait) {
    int fired = 0;
    QObject scope;  // ends the test's timers with the test
    QTimer::singleShot(10, &scope, [&] { ++fired; });
    QTimer::singleShot(120, &scope, [&] { ++fired; });
    const qint64 start = waitClockMs();
    delayMs(300);
    EXPECT_EQ(fired, 2);
    EXPECT_GE(waitClockMs() - start, 300);
}

TEST(DelayMs, PendingEventsAreHandledBeforeReturning) {
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    delayMs(0);
    EXPECT_TRUE(ran);
}

TEST(DelayMs, EndsWhenTheCancelFlagIsSetDuringTheWait) {
    bool cancel = false;
    QObject scope;
    QTimer::singleShot(30, &scope, [&] { cancel = true; });
    QElapsedTimer clock;
    clock.start();
    delayMs(600000, &cancel);
    EXPECT_TRUE(cancel);
    EXPECT_LT(clock.elapsed(), kHangBoundMs);
}

TEST(DelayMs, ACancelFlagAlreadySetEndsTheWaitAtOnce) {
    const bool cancel = true;
    bool timerRan = false;
    QObject scope;
    QTimer::singleShot(2000, &scope, [&] { timerRan = true; });
    QElapsedTimer clock;
    clock.start();
    delayMs(600000, &cancel);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(timerRan);
}

TEST(DelayMs, AnUnsetCancelFlagDoesNotShortenTheWait) {
    const bool cancel = false;
    const qint64 start = waitClockMs();
    delayMs(120, &cancel);
    EXPECT_GE(waitClockMs() - start, 120);
}

TEST(DelayMs, TakesDelaysBeyondSixteenBits) {
    // 65546 ms would be 10 ms in a 16-bit field; the wait must still be running at 150 ms.
    bool cancel = false;
    bool stillWaiting = false;
    QObject scope;
    QTimer::singleShot(150, &scope, [&] {
        stillWaiting = true;
        cancel = true;
    });
    delayMs(65536 + 10, &cancel);
    EXPECT_TRUE(stillWaiting);
}

TEST(DelayMs, ANestedWaitInsideATimerReturnsToTheOuterOne) {
    bool innerDone = false;
    QObject scope;
    QTimer::singleShot(10, &scope, [&] {
        delayMs(60);
        innerDone = true;
    });
    const qint64 start = waitClockMs();
    delayMs(200);
    EXPECT_TRUE(innerDone);
    EXPECT_GE(waitClockMs() - start, 200);
}

}  // namespace
