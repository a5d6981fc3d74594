#include "foundation/delay.h"
#include "wallclock_shift.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kln2;

namespace {

constexpr qint64 kHour = 3600 * 1000;

class WallClockShift : public ::testing::Test {
protected:
    void TearDown() override { test::resetWallClock(); }
};

TEST_F(WallClockShift, TheHookMovesTheProgramsWallClockButNotTheMonotonicOne) {
    QElapsedTimer monotonic;
    monotonic.start();
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    test::shiftWallClock(-kHour);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LT(after - before, -kHour + 60000);
    EXPECT_GT(after - before, -kHour - 60000);
    EXPECT_LT(monotonic.elapsed(), 60000);
    EXPECT_GE(monotonic.elapsed(), 0);
}

TEST_F(WallClockShift, SettingTheClockBackDoesNotStretchAWait) {
    bool shifted = false;
    bool watchdog = false;
    QObject scope;  // ends the test's timers with the test
    QTimer::singleShot(20, &scope, [&] {
        test::shiftWallClock(-kHour);
        shifted = true;
    });
    // Measured on the wall clock, the wait would last another hour; the watchdog ends it
    // through the cancel flag so that the fault shows as a failure, not as a hang.
    QTimer::singleShot(10000, &scope, [&] { watchdog = true; });
    QElapsedTimer clock;
    clock.start();
    delayMs(100, &watchdog);
    EXPECT_TRUE(shifted);
    EXPECT_FALSE(watchdog);
    EXPECT_GE(clock.elapsed(), 100);
}

TEST_F(WallClockShift, SettingTheClockForwardDoesNotEndAWaitEarly) {
    bool shifted = false;
    QObject scope;
    QTimer::singleShot(20, &scope, [&] {
        test::shiftWallClock(kHour);
        shifted = true;
    });
    QElapsedTimer clock;
    clock.start();
    delayMs(300);
    EXPECT_TRUE(shifted);
    EXPECT_GE(clock.elapsed(), 300);
}

}  // namespace
