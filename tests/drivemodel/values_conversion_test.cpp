// Conversions of the parameter model that depend on no table: rounding, register words,
// packed chains, decimals, times of day and the text of text parameters.

#include "drivemodel/parameteredittext.h"
#include "drivemodel/parametervalues.h"
#include "foundation/fixedpoint.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace kln2 {
namespace {

// Scales by 10000 and rounds half away from zero before the conversion truncates: fx(0.8) is 8000
// and fx(-0.5) is -5000.5 truncated to -5000.
constexpr FixedPoint fx(double v) { return FixedPoint(v * 10000.0 + (v < 0 ? -0.5 : 0.5)); }

TEST(RegisterWords, FixedToRegisterRoundsHalfToEvenAndWrapsNegatives) {
    struct Case {
        FixedPoint value;
        quint16 word;
    } cases[] = {
        {fx(-0.4), 0},       // rounds to 0, which stays 0 (not 65536)
        {fx(-0.5), 0},       // half to even
        {fx(-0.6), 65535},
        {fx(-3), 65533},
        {fx(-1), 65535},
        {fx(-32768), 32768},
        {fx(2.5), 2},
        {fx(3.5), 4},
        {fx(0.5), 0},
        {fx(1.5), 2},
        {fx(8), 8},
        {fx(65535), 65535},
        {fx(65536), 0},      // only the low 16 bits reach the wire
        {fx(65537.5), 2},
        {std::numeric_limits<FixedPoint>::min(), quint16(30618)},  // no overflow at the very end of the range
    };
    for (const Case &c : cases)
        EXPECT_EQ(fixedToRegister(c.value), c.word) << "value " << c.value;
}

// Unlike fixedToRegister, ties move away from zero: 2.5 gives 3 and -2.5 gives -3.
TEST(RegisterWords, RoundHalfAwayGoesAwayFromZero) {
    struct Case {
        FixedPoint value;
        qint64 whole;
    } cases[] = {{fx(2.5), 3}, {fx(-2.5), -3}, {fx(2.4), 2}, {fx(-2.4), -2}, {fx(2.4999), 2},
                 {fx(0), 0},   {fx(0.5), 1},   {fx(-0.5), -1}, {fx(1234.5), 1235}};
    for (const Case &c : cases)
        EXPECT_EQ(roundHalfAway(c.value), c.whole) << "value " << c.value;
}

// Only positive divisors of at least 10 yield decimals here: 15 and 99.99 give 1 while 9.99 gives
// 0, and zero, negative and fractional divisors all give 0.
TEST(RegisterWords, DecimalsOfDivisor) {
    struct Case {
        FixedPoint divisor;
        int decimals;
    } cases[] = {{fx(1), 0},   {fx(10), 1},  {fx(100), 2},  {fx(1000), 3}, {fx(9.99), 0},
                 {fx(15), 1},  {fx(99.99), 1}, {fx(0.5), 0}, {0, 0},        {fx(-100), 0}};
    for (const Case &c : cases)
        EXPECT_EQ(decimalsOfDivisor(c.divisor), c.decimals) << "divisor " << c.divisor;
}

// The first word is the lowest: {0x1234, 0x0001} packs to 0x1234 + 1 × 65536 = 0x11234, and an
// empty chain packs to 0.
TEST(RegisterWords, PackRegisterWordsPutsTheFirstWordLowest) {
    EXPECT_EQ(packRegisterWords({}), 0);
    EXPECT_EQ(packRegisterWords({fx(7)}), fx(7));
    EXPECT_EQ(packRegisterWords({fx(0x1234), fx(0x0001)}), fx(0x11234));
    EXPECT_EQ(packRegisterWords({fx(65535), fx(65535), fx(1)}), FixedPoint(0x1FFFFFFFFLL) * kFixedOne);
    // Only whole parts count.
    EXPECT_EQ(packRegisterWords({fx(3.9), fx(2.7)}), fx(3 + 2 * 65536));
}

// Excess minutes carry into hours (1275 becomes 13:15), 2400 and 2530 wrap to 00:00 and 01:30,
// fractions of a minute are dropped, and a negative value gives no time.
TEST(TimeOfDay, HhmmCarriesMinutesAndWrapsHours) {
    struct Case {
        FixedPoint hhmm;
        int minutesOfDay;  // -1: no time
    } cases[] = {
        {fx(0), 0},          {fx(1230), 12 * 60 + 30}, {fx(2359), 23 * 60 + 59}, {fx(1275), 13 * 60 + 15},
        {fx(2400), 0},       {fx(2530), 60 + 30},      {fx(12345), 23 * 60 + 45}, {fx(-1), -1},
        {fx(1230.9), 12 * 60 + 30},
    };
    for (const Case &c : cases) {
        const auto time = hhmmToTime(c.hhmm);
        if (c.minutesOfDay < 0) {
            EXPECT_FALSE(time.has_value()) << c.hhmm;
            continue;
        }
        ASSERT_TRUE(time.has_value()) << c.hhmm;
        // The time is a fraction of a day, so multiplying by 1440 and rounding gives minutes.
        EXPECT_EQ(qRound(*time * 1440.0), c.minutesOfDay) << c.hhmm;
    }
}

// Letters become upper case; commas, tabs and characters outside the allowed set become blanks;
// and the result is cut to 15 characters, so the 16-character symbol row loses its final 9.
TEST(TextParameters, NormalizeTextValue) {
    struct Case {
        const char16_t *text;
        const char16_t *normalized;
    } cases[] = {
        {u"ab,c", u"AB C"},
        {u"AB C", u"AB C"},
        {u"\u2713", u" "},
        {u"abcdefghijklmnopq", u"ABCDEFGHIJKLMNO"},
        {u"x!#$%&()*+-.^_@9", u"X!#$%&()*+-.^_@"},
        {u"a\tb", u"A B"},
        {u"\u00e9t\u00e9", u" T "},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeTextValue(QString::fromUtf16(c.text)), QString::fromUtf16(c.normalized));
}

TEST(TextParameters, TextKeyFilter) {
    struct Case {
        QChar key;
        QChar result;
    } cases[] = {
        {QLatin1Char('a'), QLatin1Char('A')}, {QLatin1Char('z'), QLatin1Char('Z')}, {QLatin1Char('Q'), QLatin1Char('Q')},
        {QLatin1Char('7'), QLatin1Char('7')}, {QLatin1Char(' '), QLatin1Char(' ')}, {QLatin1Char('@'), QLatin1Char('@')},
        {QLatin1Char('^'), QLatin1Char('^')}, {kKeyBackspace, kKeyBackspace},      {kKeyReturn, kKeyReturn},
        {QLatin1Char(','), kKeyNone},          {QLatin1Char('"'), kKeyNone},         {QLatin1Char('~'), kKeyNone},
        {QChar(0x00E9), kKeyNone},             {QChar(0x2713), kKeyNone},            {QChar(27), kKeyNone},
    };
    // textKeyFilter both reports whether a key is accepted and rewrites the key in place:
    // lowercase becomes uppercase, and rejected keys become kKeyNone.
    for (const Case &c : cases) {
        QChar key = c.key;
        EXPECT_EQ(textKeyFilter(key), c.result != kKeyNone) << int(c.key.unicode());
        EXPECT_EQ(key, c.result) << int(c.key.unicode());
    }
}

// The two text forms of fixed-point values, under a point and a comma locale.
struct LocaleTextCase {
    const char *locale;
    int decimals;
    // Flag 1 drops thousands grouping ("1500") and, under de_DE, writes a point instead of the
    // locale's comma ("0.8").
    int flag;
    FixedPoint value;
    const char *text;
};

class FixedTextTest : public ::testing::TestWithParam<LocaleTextCase> {
protected:
    // The locale comes from the test parameter; TearDown restores the C locale so later tests are
    // not affected.
    void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale))); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(FixedTextTest, FormatsAndReadsBack) {
    const LocaleTextCase &c = GetParam();
    // Each case is a round trip: the formatted text must read back to the same fixed value.
    EXPECT_EQ(fixedToStr(c.decimals, c.flag, c.value), QString::fromUtf8(c.text));
    EXPECT_EQ(strToFixed(QString::fromUtf8(c.text), c.flag), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, FixedTextTest,
    ::testing::Values(LocaleTextCase{"en_US", 0, 0, fx(1500), "1,500"}, LocaleTextCase{"en_US", 0, 1, fx(1500), "1500"},
                      LocaleTextCase{"en_US", 1, 0, fx(0.8), "0.8"}, LocaleTextCase{"en_US", 2, 0, fx(0.5), "0.50"},
                      LocaleTextCase{"en_US", 1, 0, fx(-2.5), "-2.5"},
                      LocaleTextCase{"de_DE", 0, 0, fx(1500), "1.500"}, LocaleTextCase{"de_DE", 0, 1, fx(1500), "1500"},
                      LocaleTextCase{"de_DE", 1, 0, fx(0.8), "0,8"}, LocaleTextCase{"de_DE", 1, 1, fx(0.8), "0.8"},
                      LocaleTextCase{"de_DE", 2, 0, fx(1234.5), "1.234,50"}));

TEST(FixedText, TextThatIsNoNumberGivesTheDefault) {
    for (const char *text : {"", "abc", "1.2.3", "5-", "Off", "-"}) {
        // Text that cannot be parsed gives 0 from strToFixed and the supplied default from
        // strToFixedDef; "1.2.3", a trailing minus and a lone minus all count as such text.
        EXPECT_EQ(strToFixed(QString::fromLatin1(text), 1), 0) << text;
        EXPECT_EQ(strToFixedDef(QString::fromLatin1(text), 1, fx(7)), fx(7)) << text;
    }
}

}  // namespace
}  // namespace kln2
