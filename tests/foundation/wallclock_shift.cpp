// Lets a test move this process's wall clock, the way a user (or time synchronisation)
// changes the computer's date and time, without touching the real clock. The functions below
// stand in front of the C library's for the whole process, Qt included; the monotonic clock
// passes through unchanged.

#include "wallclock_shift.h"

#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <sys/time.h>

namespace {

std::atomic<long long> g_shiftMs{0};

using ClockGettime = int (*)(clockid_t, struct timespec *);
using GetTimeOfDay = int (*)(struct timeval *, void *);

ClockGettime realClockGettime() {
    static const auto fn = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return fn;
}

GetTimeOfDay realGetTimeOfDay() {
    static const auto fn = reinterpret_cast<GetTimeOfDay>(dlsym(RTLD_NEXT, "gettimeofday"));
    return fn;
}

bool isWallClock(clockid_t id) {
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE || id == CLOCK_TAI;
}

void shift(struct timespec *ts, long long ms) {
    long long ns = static_cast<long long>(ts->tv_nsec) + (ms % 1000) * 1000000LL;
    long long sec = static_cast<long long>(ts->tv_sec) + ms / 1000;
    while (ns < 0) {
        ns += 1000000000LL;
        --sec;
    }
    while (ns >= 1000000000LL) {
        ns -= 1000000000LL;
        ++sec;
    }
    ts->tv_sec = static_cast<time_t>(sec);
    ts->tv_nsec = static_cast<long>(ns);
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, struct timespec *ts) {
    const int rc = realClockGettime()(id, ts);
    if (rc == 0 && isWallClock(id))
        shift(ts, g_shiftMs.load());
    return rc;
}

extern "C" int gettimeofday(struct timeval *tv, void *tz) {
    const int rc = realGetTimeOfDay()(tv, tz);
    if (rc == 0) {
        struct timespec ts{tv->tv_sec, static_cast<long>(tv->tv_usec) * 1000};
        shift(&ts, g_shiftMs.load());
        tv->tv_sec = ts.tv_sec;
        tv->tv_usec = ts.tv_nsec / 1000;
    }
    return rc;
}

extern "C" time_t time(time_t *out) {
    struct timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    if (out)
        *out = ts.tv_sec;
    return ts.tv_sec;
}

namespace kln2::test {

void shiftWallClock(long long ms) { g_shiftMs.fetch_add(ms); }

void resetWallClock() { g_shiftMs.store(0); }

}  // namespace kln2::test
