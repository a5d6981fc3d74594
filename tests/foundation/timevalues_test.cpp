/*
 * Checks the time-value helpers: converting millisecond and microsecond counts into a fraction of
 * a day, the text forms of a duration, splitting a quotient out of a value, splitting decimal
 * digit pairs, and the 64-bit bit test. Durations are compared through decodeTimeOfDay, so each
 * case states hours, minutes, seconds and milliseconds rather than a raw double.
 */
#include "foundation/integers.h"
#include "foundation/timevalues.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace kln2;

namespace {

// A time value is a fraction of one day, so this is the divisor from milliseconds: 86400000 ms is
// 1.0.
constexpr double kMsPerDay = 86400000.0;

struct Parts {
    int h, m, s, ms;
    // Defaulted comparison lets EXPECT_EQ compare whole Parts; the operator<< below prints them in
    // failure messages.
    bool operator==(const Parts &) const = default;
};

Parts decode(double value) {
    Parts p{};
    decodeTimeOfDay(value, p.h, p.m, p.s, p.ms);
    return p;
}

std::ostream &operator<<(std::ostream &os, const Parts &p) {
    return os << p.h << ':' << p.m << ':' << p.s << '.' << p.ms;
}

// Builds the expected day fraction from its parts without msToTime, e.g. timeOf(1, 2, 3, 4) is
// 3723004 / 86400000.
double timeOf(int h, int m, int s, int ms) { return (((h * 60.0 + m) * 60.0 + s) * 1000.0 + ms) / kMsPerDay; }

TEST(MsToTime, SplitsIntoTimeOfDay) {
    struct Case {
        quint32 ms;
        Parts expected;
    };
    // 3723004 ms is 3600000 + 120000 + 3000 + 4, that is 1:02:03.004. A count of a full day or
    // more, including 25 h and the largest quint32, does not wrap into the next day but reads as
    // zero.
    const Case cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {0, 0, 0, 1}},
        {3723004, {1, 2, 3, 4}},
        {86399999, {23, 59, 59, 999}},
        {86400000, {0, 0, 0, 0}},
        {90000001, {0, 0, 0, 0}},  // 25 h and 1 ms
        {0xFFFFFFFFu, {0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(msToTime(c.ms)), c.expected) << c.ms;
    EXPECT_DOUBLE_EQ(msToTime(3723004), timeOf(1, 2, 3, 4));
    // An over-a-day count gives exactly 0.0, not only a value that happens to decode as midnight.
    EXPECT_EQ(msToTime(90000001), 0.0);
}

TEST(MicrosecondsToTime, NeverRoundsUpToTheNextMillisecond) {
    struct Case {
        qint64 us;
        Parts expected;
    };
    // Microseconds are cut down to whole milliseconds: 1999600 µs is 1 s 999 ms and 600 µs is 0
    // ms, never 2 s or 1 ms.
    const Case cases[] = {
        {0, {0, 0, 0, 0}},          {600, {0, 0, 0, 0}},         {1500, {0, 0, 0, 1}},
        {999600, {0, 0, 0, 999}},   {1000600, {0, 0, 1, 0}},     {1999600, {0, 0, 1, 999}},
        {3723004999, {1, 2, 3, 4}}, {59999999, {0, 0, 59, 999}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decode(microsecondsToTime(c.us)), c.expected) << c.us;
}

TEST(FormatDuration, ShortAndLongForms) {
    struct Case {
        quint8 flags;
        double value;
        const char *text;
    };
    // The cases pin the flags down: 0 gives the clock form with leading zero units dropped (7,
    // 12:07, 40 for 40 ms), 1 always shows hours, 2 always shows minutes; 4 gives unit words
    // leaving out zero units, 6 keeps a zero minute, 5 keeps every unit. A zero duration under 0
    // or 4 reads as plain 0.
    const Case cases[] = {
        {0, 0.0, "0"},
        {4, 0.0, "0"},
        {0, timeOf(1, 0, 5, 0), "1:00:05"},
        {4, timeOf(1, 0, 5, 0), "1 h 5 s"},
        {6, timeOf(1, 0, 5, 0), "1 h 0 min 5 s"},
        {5, timeOf(1, 0, 5, 0), "1 h 0 min 5 s"},
        {0, timeOf(1, 0, 5, 5), "1:00:05.005"},
        {4, timeOf(1, 0, 5, 5), "1 h 5 s 5 ms"},
        {0, timeOf(0, 0, 7, 0), "7"},
        {0, timeOf(0, 0, 7, 250), "7.250"},
        {0, timeOf(0, 12, 7, 0), "12:07"},
        {0, timeOf(0, 3, 0, 0), "3:00"},
        {2, timeOf(0, 0, 7, 0), "0:07"},
        {1, 0.0, "0:00:00"},
        {1, timeOf(0, 0, 7, 0), "0:00:07"},
        {5, 0.0, "0 h 0 min 0 s"},
        {6, timeOf(0, 0, 7, 0), "0 min 7 s"},
        {4, timeOf(0, 12, 0, 0), "12 min"},
        {0, timeOf(23, 59, 59, 999), "23:59:59.999"},
        {0, timeOf(0, 0, 0, 40), "40"},
        {4, timeOf(0, 0, 0, 40), "40 ms"},
    };
    for (const Case &c : cases) {
        // Starting from a non-empty text shows that formatDuration replaces the text instead of
        // appending to it.
        QString text = QStringLiteral("unchanged");
        formatDuration(c.flags, text, c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << int(c.flags) << " " << c.text;
    }
}

TEST(FormatDuration, ReadsDurationsBuiltFromCounts) {
    QString text;
    formatDuration(0, text, msToTime(3723004));
    EXPECT_EQ(text, QStringLiteral("1:02:03.004"));
    formatDuration(4, text, microsecondsToTime(1999600));
    EXPECT_EQ(text, QStringLiteral("1 s 999 ms"));
}

// 3725 / 3600 gives count 1 and remainder 125 with true, which sets the count; with false the
// quotient 2 of 125 / 60 is added, making 3; the second false call adds 0 since 5 is below 60.
TEST(SplitQuotient, TakesOutTheDivisor) {
    quint32 value = 3725;
    int count = 99;
    splitQuotient(value, count, 3600, true);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(value, 125u);
    splitQuotient(value, count, 60, false);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(value, 5u);
    splitQuotient(value, count, 60, false);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(value, 5u);
}

// With divisor 0 the value stays as it is; true still sets the count to 0, false leaves it.
TEST(SplitQuotient, DivisorZeroReturnsAtOnce) {
    quint32 value = 1234;
    int count = 5;
    splitQuotient(value, count, 0, true);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(value, 1234u);
    count = 5;
    splitQuotient(value, count, 0, false);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(value, 1234u);
}

TEST(SplitQuotient, HugeCountsDoNotOverflow) {
    quint32 value = 0xFFFFFFFFu;
    // Adding the quotient 0xFFFFFFFF to INT_MAX - 3 stops at INT_MAX instead of wrapping negative.
    int count = INT_MAX - 3;
    splitQuotient(value, count, 1, false);
    EXPECT_EQ(count, INT_MAX);
    EXPECT_EQ(value, 0u);
}

TEST(SplitDecimalGroups, SplitsDigitPairs) {
    struct Case {
        quint16 value;
        quint8 low, middle, high;
    };
    // Each value splits into decimal pairs from the right: 65535 gives 35, 55 and 6. The 0xEE
    // starting bytes show that every output is written, also when it is 0.
    const Case cases[] = {{1230, 30, 12, 0}, {0, 0, 0, 0}, {65535, 35, 55, 6}, {10101, 1, 1, 1}, {99, 99, 0, 0}};
    for (const Case &c : cases) {
        quint8 low = 0xEE, middle = 0xEE, high = 0xEE;
        splitDecimalGroups(c.value, low, middle, high);
        EXPECT_EQ(low, c.low) << c.value;
        EXPECT_EQ(middle, c.middle) << c.value;
        EXPECT_EQ(high, c.high) << c.value;
    }
}

TEST(TestBits64, SharedBits) {
    // True when the two values share at least one set bit, the sign bit of a negative value
    // included.
    EXPECT_TRUE(testBits64(0b1010, 0b0010));
    EXPECT_FALSE(testBits64(0b1010, 0b0101));
    EXPECT_TRUE(testBits64(qint64(1) << 63, -1));
    EXPECT_FALSE(testBits64(0, -1));
}

}  // namespace
