// The bench meters' reply check on bytes alone: echoes, checks, queries and their readings.

#include "diagnostics/meterreply.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

using namespace kln2;

namespace {

// One reply check: the raw bytes received, the bytes expected, the mode, and the fault and value
// the check must give. Cases without a reading also require value 0.
struct ReplyCase {
    const char *name;
    QByteArray reply;
    QByteArray expected;
    MeterMode mode;
    MeterReplyFault fault;
    double value;
};

class MeterReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Faults are compared as ints so that gtest can print them on failure.
TEST_P(MeterReplyTest, ChecksTheReply) {
    const ReplyCase &c = GetParam();
    const MeterReplyCheck check = checkMeterReply(c.reply, c.expected, c.mode);
    EXPECT_EQ(int(check.fault), int(c.fault));
    EXPECT_DOUBLE_EQ(check.value, c.value);
}

// In Query mode this filler is passed as the expected bytes; the None cases below show that it is
// not matched against the echo line.
const QByteArray kFetch = "XXXXXXXX";

// Worked cases. "readingThenMore" takes only the first reading, 12.5. "checkUpperCase" shows the
// check line is compared case-sensitively. "queryComma" (0,85) and
// "queryGroupedThousandsWithDecimals" (12,345.6) show a comma is never taken as a decimal
// separator or a digit grouping. Empty, blank, inf and nan readings all count as Incorrect. The
// last argument names each instance after its name field.
INSTANTIATE_TEST_SUITE_P(
    Replies, MeterReplyTest,
    ::testing::Values(
        ReplyCase{"echo", ":FUNC CURR:AC\n", ":FUNC CURR:AC", MeterMode::SetUp, MeterReplyFault::None, 0},
        ReplyCase{"echoWithoutLineFeed", "*RST", "*RST", MeterMode::SetUp, MeterReplyFault::None, 0},
        ReplyCase{"nothing", "", "*RST", MeterMode::SetUp, MeterReplyFault::NoData, 0},
        ReplyCase{"cutShort", ":FUNC CU", ":FUNC CURR:AC", MeterMode::SetUp, MeterReplyFault::NotEnoughData, 0},
        ReplyCase{"otherEcho", ":FUNC VOLT:AC\n", ":FUNC CURR:AC", MeterMode::SetUp, MeterReplyFault::Incorrect, 0},
        ReplyCase{"checkRight", "FUNC?\ncurr:ac\n", "FUNC?\ncurr:ac\n", MeterMode::SetUp, MeterReplyFault::None, 0},
        ReplyCase{"checkUpperCase", "FUNC?\nCURR:AC\n", "FUNC?\ncurr:ac\n", MeterMode::SetUp,
                  MeterReplyFault::Incorrect, 0},
        ReplyCase{"checkWrongFunction", "FUNC?\nvolt:ac\n", "FUNC?\ncurr:ac\n", MeterMode::SetUp,
                  MeterReplyFault::Incorrect, 0},
        ReplyCase{"checkEchoOnly", "FUNC?\n", "FUNC?\ncurr:ac\n", MeterMode::SetUp, MeterReplyFault::NotEnoughData, 0},
        ReplyCase{"reading", "FETC?\n+1.500E-01\n", kFetch, MeterMode::Query, MeterReplyFault::None, 0.15},
        ReplyCase{"readingCrLf", "FETC?\n+4.80E+02\r\n", kFetch, MeterMode::Query, MeterReplyFault::None, 480},
        ReplyCase{"readingThenMore", "FETC?\n12.5\nFETC?\n99\n", kFetch, MeterMode::Query, MeterReplyFault::None,
                  12.5},
        ReplyCase{"readingNegative", "FETC?\n-0.25\n", kFetch, MeterMode::Query, MeterReplyFault::None, -0.25},
        ReplyCase{"queryNothing", "", kFetch, MeterMode::Query, MeterReplyFault::NoData, 0},
        ReplyCase{"queryEchoOnly", "FETC?\n", kFetch, MeterMode::Query, MeterReplyFault::NotEnoughData, 0},
        ReplyCase{"queryGarbage", "FETC?\nabc\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryComma", "FETC?\n0,85\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryCommaAfterOneDigit", "FETC?\n1,000\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryGroupedThousandsWithDecimals", "FETC?\n12,345.6\n", kFetch, MeterMode::Query,
                  MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryEmptyReading", "FETC?\n\r\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryBlankReading", "FETC?\n  \r\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryInfinite", "FETC?\ninf\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0},
        ReplyCase{"queryNan", "FETC?\nnan\n", kFetch, MeterMode::Query, MeterReplyFault::Incorrect, 0}),
    [](const ::testing::TestParamInfo<ReplyCase> &p) { return std::string(p.param.name); });

// A reading is read with "." whatever the program's locale.
TEST(MeterReadingTest, PointDecimalsUnderEveryLocale) {
    // Keeps the default locale so that the loop's setDefault calls do not leak into later tests.
    const QLocale saved;
    for (const char *locale : {"de_DE", "en_US", "fr_FR"}) {
        SCOPED_TRACE(locale);
        // de_DE and fr_FR use a comma as the decimal separator, so a locale-aware parse would
        // break under them.
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        // +1.234E-3 must give 0.001234 under every locale, and "1.234,5" must be refused even
        // where it is a valid German number.
        const std::optional<double> value = parseMeterReading("FETC?\n+1.234E-3\n");
        ASSERT_TRUE(value.has_value());
        EXPECT_DOUBLE_EQ(*value, 0.001234);
        EXPECT_FALSE(parseMeterReading("FETC?\n1.234,5\n").has_value());
    }
    // Restores the locale saved before the loop.
    QLocale::setDefault(saved);
}

}  // namespace
