/*
 * Tests the routines that turn text into numbers and numbers into text. The cases cover
 * fixed-point parsing to four decimals with ties to even, range limits that fall back to the
 * caller's default, the invariant form against the default locale's separators, hex text, width
 * formatting and integer normalization. Each call passes a default such as -777 that no valid case
 * produces, so a failed parse shows up as that default. LocaleTest restores the default locale it
 * saved at construction, so a useLocale call does not leak into later tests.
 */
#include "foundation/fixedpoint.h"
#include "foundation/numbertext.h"
#include "foundation/textroutines.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kln2;

namespace {

// Flags of 0 use the default QLocale's decimal and group separators, as the de_DE cases show;
// kInvariantForm asks for the point form.
constexpr quint8 kInvariant = kInvariantForm;
constexpr quint8 kLocale = 0;
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();

// Runs a test under a given default locale and puts the previous one back.
class LocaleTest : public ::testing::Test {
protected:
    void useLocale(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    // Captured when the fixture is constructed, which is before any useLocale call.
    QLocale m_saved;
};

using Conversions = LocaleTest;

// FixedPoint keeps four decimals, so 1.23456 rounds to 12346. An exact tie at the fifth digit goes
// to even, but any nonzero digit after it rounds up, as 1.000051 and the long 0.00005…1 show.
// Exponents are applied exactly: 1e3 gives 10000000, and a huge exponent on zero, or a huge
// negative one, gives 0.
TEST_F(Conversions, TextToFixedInvariantIsExact) {
    struct Case {
        const char *text;
        FixedPoint expected;
    };
    const Case cases[] = {
        {"1.23456", 12346},
        {"-0.5", -5000},
        {"1.00005", 10000},  // a tie goes to the even neighbour
        {"1.00015", 10002},
        {"1.000051", 10001},
        {"-1.00005", -10000},
        {"-1.00015", -10002},
        {"0.00005", 0},
        {"0.00015", 2},
        {"0.000050000000000000000001", 1},
        {"  12", 120000},
        {"+3", 30000},
        {".5", 5000},
        {"5.", 50000},
        {"1e3", 10000000},
        {"1E-4", 1},
        {"1.5e-4", 2},
        {"0.5e-4", 0},
        {"2.5e-5", 0},
        {"-0", 0},
        {"0.0000", 0},
        {"000000000000000000000000001", 10000},
        {"1000000000000000000000000000000e-30", 10000},
        {"0e999999999999", 0},
        {"1e-999999999999", 0},
        {"100000000000000", 1000000000000000000},
        {"922337203685477.5807", kInt64Max},
        {"-922337203685477.5808", kInt64Min},
        {"0.1", 1000},
        {"0.3", 3000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textToFixed(QString::fromUtf8(c.text), kInvariant, -777), c.expected) << c.text;
}

// 1e15 is out of range because 10^15 times 10^4 is beyond int64's roughly 9.22e18. The two
// 922337203685477.580x texts each sit one unit past an end of the range.
TEST_F(Conversions, TextToFixedOutOfRangeGivesTheDefault) {
    const char *texts[] = {
        "1e30", "-1e30", "9999999999999999999999999", "922337203685477.5808", "-922337203685477.5809",
        "1e15", "1e99999999999999999999",
    };
    for (const char *text : texts) {
        EXPECT_EQ(textToFixed(QString::fromLatin1(text), kInvariant, -777), -777) << text;
        // The same text must also fail in the locale form under en_US.
        useLocale("en_US");
        EXPECT_EQ(textToFixed(QString::fromLatin1(text), kLocale, -777), -777) << text;
    }
}

// In de_DE the comma is the decimal separator and the point groups thousands. So 1.000.000 is one
// million, which is 10000000000 in fixed point.
TEST_F(Conversions, LocaleFormWithDecimalComma) {
    useLocale("de_DE");
    struct Case {
        const char *text;
        FixedPoint expected;
    };
    const Case cases[] = {
        {"1.234,5", 12345000},
        {"1234,5", 12345000},
        {"-0,5", -5000},
        {"1,00005", 10000},
        {"1.000.000", 10000000000},
        {"3", 30000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textToFixed(QString::fromLatin1(c.text), kLocale, -777), c.expected) << c.text;
    // A point is a thousands separator here; the invariant form still reads it as a decimal point.
    EXPECT_EQ(textToFixed(QStringLiteral("1.5"), kLocale, -777), 150000);
    // The invariant form reads the point as a decimal point, giving 1.5, or 15000.
    EXPECT_EQ(textToFixed(QStringLiteral("1.5"), kInvariant, -777), 15000);
    // The invariant form does not accept a comma, so the default comes back.
    EXPECT_EQ(textToFixed(QStringLiteral("1,5"), kInvariant, -777), -777);

    EXPECT_DOUBLE_EQ(textToExtended(QStringLiteral("1.234,25"), kLocale, -1), 1234.25);
    // textToIntDef drops the group point, and textToInt64Trunc cuts -7,9 toward zero.
    EXPECT_EQ(textToIntDef(QStringLiteral("1.234"), -1, kLocale), 1234);
    EXPECT_EQ(textToInt64Trunc(QStringLiteral("-7,9"), -1, kLocale), -7);
    EXPECT_EQ(toInvariantNumberText(QStringLiteral("1.234,5")), QStringLiteral("1234.5"));
    EXPECT_EQ(removeThousandSeparators(QStringLiteral("1.234.567,8")), QStringLiteral("1234567,8"));

    QString text;
    formatFloatWidth(0, 2, kLocale, text, 1234.5);
    EXPECT_EQ(text, QStringLiteral("1.234,50"));
    // 12345678900 in fixed point is 1234567.89, grouped here with points.
    formatFixedWidth(0, 2, kLocale, text, 12345678900);
    EXPECT_EQ(text, QStringLiteral("1.234.567,89"));
    formatFixedWidth(0, 2, kInvariant, text, 12345678900);
    EXPECT_EQ(text, QStringLiteral("1234567.89"));
    formatIntWidth(-1234567, 0, kLocale, text);
    EXPECT_EQ(text, QStringLiteral("-1.234.567"));
}

// Four decimals show every FixedPoint exactly, so formatting and then parsing must give back the
// same value. This holds at both int64 ends and in three locales with different separators.
TEST_F(Conversions, FixedTextRoundTripsInBothLocales) {
    const FixedPoint values[] = {0, 1, -1, 12345, -12345, 10000, 99999999, kInt64Max, kInt64Min, 5000, -5000};
    for (const char *locale : {"de_DE", "en_US", "fr_FR"}) {
        useLocale(locale);
        for (const FixedPoint value : values) {
            QString text;
            formatFixedWidth(0, 4, kLocale, text, value);
            EXPECT_EQ(textToFixed(text, kLocale, -777), value) << locale << " " << text.toStdString();
            formatFixedWidth(0, 4, kInvariant, text, value);
            EXPECT_EQ(textToFixed(text, kInvariant, -777), value) << locale << " " << text.toStdString();
        }
    }
}

// Texts that are no number in any form: every conversion gives its default, never a crash.
TEST_F(Conversions, BadInputGivesTheDefaultEverywhere) {
    useLocale("en_US");
    // Trailing blanks, a leading tab, signs without digits, NaN and inf words, non-ASCII digits,
    // an embedded NUL and a 100000-digit text all count as bad input. Leading spaces alone are
    // accepted elsewhere, as "  12" shows.
    const QString texts[] = {
        QString(),
        QStringLiteral(""),
        QStringLiteral("   "),
        QStringLiteral("abc"),
        QStringLiteral("1x"),
        QStringLiteral("12abc"),
        QStringLiteral("1.2.3"),
        QStringLiteral("-"),
        QStringLiteral("+"),
        QStringLiteral("."),
        QStringLiteral("--1"),
        QStringLiteral("+-1"),
        QStringLiteral("1 "),
        QStringLiteral(" 1 "),
        QStringLiteral("1-"),
        QStringLiteral("5-"),
        QStringLiteral("\t1"),
        QStringLiteral("1e"),
        QStringLiteral("1e+"),
        QStringLiteral("e5"),
        QStringLiteral("NaN"),
        QStringLiteral("inf"),
        QStringLiteral("-INF"),
        QString::fromUtf8("\u221E"),
        QString::fromUtf8("\u0661\u0662"),
        QString::fromUtf8("\uFF11"),
        QStringLiteral("1") + QChar(0) + QStringLiteral("2"),
        QStringLiteral("- 1"),
        QString(100000, QLatin1Char('9')) + QStringLiteral("x"),
    };
    for (const QString &text : texts) {
        // Only the first 20 characters go into failure messages, which keeps the long case
        // readable.
        const std::string shown = text.left(20).toStdString();
        for (const quint8 flags : {kInvariant, kLocale}) {
            // Every conversion is checked in both the invariant and the locale form.
            EXPECT_EQ(textToFixed(text, flags, -777), -777) << shown << int(flags);
            EXPECT_EQ(textToExtended(text, flags, -7.5), -7.5) << shown << int(flags);
            EXPECT_EQ(textToIntDef(text, -77, flags), -77) << shown << int(flags);
            EXPECT_EQ(textToInt64Trunc(text, -77, flags), -77) << shown << int(flags);
            // Bounds 1..254 hold the default 7, so the default comes back unclamped.
            EXPECT_EQ(textToIntClamped(text, 7, 1, 254, flags), 7) << shown << int(flags);
            if (trimBlanks(text) == text) {  // edits trim first: " 1 " is a good entry there
                QString normalized;
                // The last argument, 9, is what normalizeIntText writes when the text is not a
                // number.
                normalizeIntText(text, 1, 254, normalized, flags, 9);
                EXPECT_EQ(normalized, QStringLiteral("9")) << shown << int(flags);
            }
        }
        // Only non-blank texts are checked as hex, each with an x appended so that none of them
        // reads as hex.
        if (!text.trimmed().isEmpty()) {
            EXPECT_EQ(hexTextToInt64(text + QStringLiteral("x"), false, -77), -77) << shown;
        }
    }
}

// 1e-400 underflows to 0 and is accepted, and a 30-digit integer keeps double precision.
TEST_F(Conversions, TextToExtended) {
    struct Case {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        {"1.5", 1.5},      {"-2.5E+2", -250.0}, {"1e30", 1e30}, {"  .25", 0.25},
        {"1e-400", 0.0},   {"0", 0.0},          {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(textToExtended(QString::fromLatin1(c.text), kInvariant, -7.5), c.expected) << c.text;
    // 1e400 is beyond the double range in either sign, so the default comes back.
    EXPECT_EQ(textToExtended(QStringLiteral("1e400"), kInvariant, -7.5), -7.5);
    EXPECT_EQ(textToExtended(QStringLiteral("-1e400"), kInvariant, -7.5), -7.5);
}

// The fraction is cut toward zero before the range check. So 9223372036854775807.9 still gives
// int64 max, while 9223372036854775808 and 1e19 give the default.
TEST_F(Conversions, TextToInt64TruncTruncatesTowardZero) {
    struct Case {
        const char *text;
        qint64 expected;
    };
    const Case cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"0.99999", 0},
        {"9223372036854775807", kInt64Max},
        {"-9223372036854775808", kInt64Min},
        {"9223372036854775807.9", kInt64Max},
        {"9223372036854775808", -77},
        {"1e18", 1000000000000000000},
        {"1e19", -77},
        {"1e30", -77},
        {"25e-1", 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textToInt64Trunc(QString::fromLatin1(c.text), -77, kInvariant), c.expected) << c.text;
}

// The $ and 0x prefixes read as hex in both forms. 2147483648 is one past qint32 max and 1.0 is
// not an integer, so both give -1. A group comma is accepted only in the locale form.
TEST_F(Conversions, TextToIntDefAndClamped) {
    useLocale("en_US");
    struct Case {
        const char *text;
        quint8 flags;
        qint32 expected;
    };
    const Case cases[] = {
        {"-12", kInvariant, -12},      {" 7", kInvariant, 7},           {"$FF", kInvariant, 255},
        {"0x1f", kInvariant, 31},      {"2147483647", kInvariant, 2147483647},
        {"2147483648", kInvariant, -1}, {"1,234", kInvariant, -1},       {"1,234", kLocale, 1234},
        {"$FF", kLocale, 255},         {"1.0", kInvariant, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textToIntDef(QString::fromLatin1(c.text), -1, c.flags), c.expected) << c.text;

    // Out-of-range values clamp to the bounds. A bad text gives the default, which is clamped as
    // well, so 700 becomes 254. When the minimum is above the maximum, as with 10 and 1, the value
    // passes through unclamped.
    EXPECT_EQ(textToIntClamped(QStringLiteral("300"), 7, 1, 254, kInvariant), 254);
    EXPECT_EQ(textToIntClamped(QStringLiteral("0"), 7, 1, 254, kInvariant), 1);
    EXPECT_EQ(textToIntClamped(QStringLiteral("x"), 7, 1, 254, kInvariant), 7);
    EXPECT_EQ(textToIntClamped(QStringLiteral("x"), 700, 1, 254, kInvariant), 254);
    EXPECT_EQ(textToIntClamped(QStringLiteral("300"), 7, 10, 1, kInvariant), 300);
}

// Without the affix flag, only bare or $-prefixed hex digits with surrounding blanks parse, and 16
// F digits wrap to -1. With the flag, 0x and a trailing h are also taken. A text of decimal digits
// alone then reads as decimal, as 12 and int64 max show, while a hex letter makes it hex. Leading
// zeros do not count toward overflow, but 17 significant hex digits do overflow.
TEST_F(Conversions, HexText) {
    struct Case {
        const char *text;
        bool affixFlag;
        qint64 expected;
    };
    const Case cases[] = {
        {"FF", false, 255},
        {"$FF", false, 255},
        {" ff ", false, 255},
        {"0x1F", false, -77},
        {"", false, -77},
        {"  ", false, -77},
        {"G", false, -77},
        {"-1", false, -77},
        {"FFFFFFFFFFFFFFFF", false, -1},
        {"7FFFFFFFFFFFFFFF", false, kInt64Max},
        {"000000000000000000FF", false, 255},
        {"10000000000000000", false, -77},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"12", true, 12},
        {"12h", true, 18},
        {"12H", true, 18},
        {"$1A", true, 26},
        {"1A", true, 26},
        {"xyz", true, -77},
        {"", true, -77},
        {"99999999999999999999", true, -77},
        {"9223372036854775807", true, kInt64Max},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexTextToInt64(QString::fromLatin1(c.text), c.affixFlag, -77), c.expected) << c.text;
}

// A $ goes in front when the text had an h, an 0x or a hex letter. A text of digits alone stays as
// it is and blanks are removed. An empty text becomes 0, and a text with no hex digit becomes
// empty.
TEST_F(Conversions, NormalizeHexText) {
    struct Case {
        const char *text, *expected;
    };
    const Case cases[] = {
        {"1A", "$1A"}, {"10h", "$10"}, {"10", "10"},  {"", "0"},     {"0x", "$0"},
        {"xyz", ""},   {"0x0x5", "$05"}, {"$ff", "$ff"}, {"1 2", "12"}, {"0x12h", "$12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalizeHexText(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
}

// Each case runs through both the float and the extended formatter, and both must give the same
// text. Width pads on the left and never cuts. -0.001 loses its minus once rounded, negative
// decimals count as 0, and 999.9996 rounds up across a group boundary. NaN and infinity print as
// NAN and INF.
TEST_F(Conversions, FormatFloatWidth) {
    useLocale("en_US");
    struct Case {
        int width, decimals;
        quint8 flags;
        double value;
        const char *expected;
    };
    const Case cases[] = {
        {0, 2, kInvariant, 1234.5, "1234.50"},
        {0, 2, kLocale, 1234.5, "1,234.50"},
        {10, 2, kInvariant, 1234.5, "   1234.50"},
        {3, 2, kInvariant, 1234.5, "1234.50"},
        {0, 2, kLocale, -1234.5, "-1,234.50"},
        {0, 0, kLocale, 1234567.891, "1,234,568"},
        {0, 2, kInvariant, -0.001, "0.00"},
        {0, -3, kInvariant, 2.25, "2"},
        {0, 3, kLocale, 999.9996, "1,000.000"},
        {5, 1, kInvariant, std::nan(""), "  NAN"},
        {0, 1, kInvariant, -HUGE_VAL, "-INF"},
    };
    for (const Case &c : cases) {
        QString text;
        formatFloatWidth(c.width, c.decimals, c.flags, text, c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.expected;
        formatExtendedWidth(c.width, c.decimals, c.flags, text, c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.expected;
    }
}

// Rounding works on the fixed value itself and sends halves away from zero, unlike the parser's
// ties to even. So 25000 gives 3, -25000 gives -3, and 1500 gives 0.2. -4 rounds to zero and loses
// its sign. kInt64Max with no decimals rounds up to 922337203685478.
TEST_F(Conversions, FormatFixedWidthIsExact) {
    useLocale("en_US");
    struct Case {
        int width, decimals;
        quint8 flags;
        FixedPoint value;
        const char *expected;
    };
    const Case cases[] = {
        {0, 2, kInvariant, 12345, "1.23"},
        {0, 3, kInvariant, 12345, "1.235"},
        {0, 3, kInvariant, -12345, "-1.235"},
        {0, 1, kInvariant, 1500, "0.2"},  // 0.15: exactly a half, whatever a binary float says
        {0, 0, kInvariant, 25000, "3"},
        {0, 0, kInvariant, -25000, "-3"},
        {0, 0, kInvariant, 24999, "2"},
        {0, 6, kInvariant, 12345, "1.234500"},
        {0, 2, kInvariant, -4, "0.00"},
        {8, 1, kInvariant, 12345, "     1.2"},
        {0, 4, kInvariant, kInt64Min, "-922337203685477.5808"},
        {0, 4, kInvariant, kInt64Max, "922337203685477.5807"},
        {0, 0, kInvariant, kInt64Max, "922337203685478"},
        {0, 2, kLocale, 12345678900, "1,234,567.89"},
        {0, 1, kLocale, 9999999500, "1,000,000.0"},
    };
    for (const Case &c : cases) {
        QString text;
        formatFixedWidth(c.width, c.decimals, c.flags, text, c.value);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.expected;
    }
}

TEST_F(Conversions, FormatIntWidthAndNormalizeIntText) {
    useLocale("en_US");
    QString text;
    // formatIntWidth groups in the locale form, pads to the given width, and writes int64 min in
    // full.
    formatIntWidth(1234567, 0, kLocale, text);
    EXPECT_EQ(text, QStringLiteral("1,234,567"));
    formatIntWidth(-5, 4, kInvariant, text);
    EXPECT_EQ(text, QStringLiteral("  -5"));
    formatIntWidth(kInt64Min, 0, kInvariant, text);
    EXPECT_EQ(text, QStringLiteral("-9223372036854775808"));
    formatIntWidth(999, 0, kLocale, text);
    EXPECT_EQ(text, QStringLiteral("999"));

    struct Case {
        const char *text;
        qint32 minValue, maxValue;
        quint8 flags;
        const char *expected;
    };
    // The text is trimmed, read, clamped to the bounds and written back in the chosen form. 9
    // replaces a text that is not a number, and $10 reads as hex 16.
    const Case cases[] = {
        {" 300 ", 1, 254, kInvariant, "254"}, {"-3", 1, 254, kInvariant, "1"},  {"x", 1, 254, kInvariant, "9"},
        {"1,234", 0, 100000, kLocale, "1,234"}, {"1234", 0, 100000, kInvariant, "1234"},
        {"$10", 0, 100, kInvariant, "16"},
    };
    for (const Case &c : cases) {
        QString result;
        normalizeIntText(QString::fromLatin1(c.text), c.minValue, c.maxValue, result, c.flags, 9);
        EXPECT_EQ(result, QString::fromLatin1(c.expected)) << c.text;
    }
}

// The fr_FR group separator is taken from QLocale at run time, so the texts use whatever character
// the locale reports.
TEST_F(Conversions, InvariantNumberTextInPointLocales) {
    useLocale("en_US");
    EXPECT_EQ(toInvariantNumberText(QStringLiteral("1,234.5")), QStringLiteral("1234.5"));
    EXPECT_EQ(removeThousandSeparators(QStringLiteral("1,234,567")), QStringLiteral("1234567"));
    useLocale("fr_FR");
    const QString group = QLocale().groupSeparator();
    EXPECT_EQ(toInvariantNumberText(QStringLiteral("1") + group + QStringLiteral("234,5")), QStringLiteral("1234.5"));
    EXPECT_EQ(textToFixed(QStringLiteral("1") + group + QStringLiteral("234,5"), kLocale, -1), 12345000);
}

}  // namespace
