// The plain rules of the meters: the range a meter takes from a signal, the stored meter
// settings with their bounds, and the manual full scale as stored and read back.

#include "foundation/fixedpoint.h"
#include "monitor/monitorstate.h"

#include "comm/driveservices_peers.h"
#include "drivemodel/parametervalues.h"
#include "foundation/settingsstore.h"

namespace kln2 {
namespace {

// Examples from the cases: 47.2 gives 50, 50 stays 50, 9.9 gives 10 and -47 gives -40. Halves are
// not always rounded up, since 50.5 keeps 50 while 51.5 gives 60.
TEST(MeterRange, MaximaGoUpToTheNextMultipleOfTen) {
    const struct {
        double maximum;
        double meter;
    } cases[] = {{1.0, 10},  {0, 10},     {0.3, 0},    {0.4999, 0}, {0.5, 0},  {1.5, 10},    {47.2, 50},
                 {50, 50},   {50.4, 50},  {50.5, 50},  {51.5, 60},  {9.9, 10}, {65535, 65540}, {2000, 2000},
                 {-47, -40}, {-0.3, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(meterMaximumOf(FixedPoint(c.maximum * double(kFixedOne))), c.meter) << c.maximum;
}

// Runs the model for firmware index 18 with model 14 and sets the default locale to English
// (United States) for the number texts. TearDown restores the system locale so later tests see
// their usual one.
class MeterReading : public test::IsolatedTest {
protected:
    void SetUp() override {
        test::startModelFor(18, 14);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    MonitorStateData m_monitor;
};

TEST_F(MeterReading, LoadSignalValueTakesRangeDecimalsAndText) {
    constexpr int kPowerFactor = 9, kThermal = 13, kPhaseA = 2;
    // Motor FLA 361 A in scaling column 1: the current's maximum.
    programState().scalingCache.selector = 1;
    // Selector 1 reads column index 0 of the current's maximum row, so phase A's range follows the
    // 361 A set here.
    programState().scalingCache.values[size_t(Max_Curr - Max_AIn1)][0] = 361 * kFixedOne;
    // Phase A's maximum of 361 goes up to 370. Power factor 8600 reads as 0.86, so one unit is
    // 10000 here. The value 1234 is kept although it lies above the maximum, and it is shown with
    // a group separator.
    const struct {
        int slot;
        FixedPoint stored;
        double minimum;
        double maximum;
        int decimals;
        const char *text;
    } cases[] = {
        {kPowerFactor, 8600, 0, 10, 2, "0.86"},
        {kThermal, 57 * kFixedOne, 0, 100, 0, "57"},
        {kPhaseA, 1234 * kFixedOne, 0, 370, 0, "1,234"},
    };
    for (const auto &c : cases) {
        setSignalValue(c.slot, c.stored);
        loadSignalValue(m_monitor.currentReading, c.slot, false);
        const CurrentReading &r = m_monitor.currentReading;
        EXPECT_EQ(r.minimum, c.minimum) << c.slot;
        EXPECT_EQ(r.maximum, c.maximum) << c.slot;
        EXPECT_EQ(r.decimals, c.decimals) << c.slot;
        EXPECT_EQ(r.value, c.stored) << c.slot;
        EXPECT_EQ(r.text, QLatin1String(c.text)) << c.slot;
    }
    // A channel's own value replaces the table's, with the same range and form.
    loadChannelValue(m_monitor.currentReading, kPowerFactor, 9100);
    EXPECT_EQ(m_monitor.currentReading.value, 9100);
    EXPECT_EQ(m_monitor.currentReading.text, QStringLiteral("0.91"));
    EXPECT_EQ(m_monitor.currentReading.maximum, 10);
}

// Out-of-range stored values are corrected per setting. A meter type outside 0..4 becomes 0, and
// LED and trend colours are clamped into 0..4. A time span below 0 becomes 2, and one above 26
// becomes 26, as -1 and 30 show.
TEST_F(MeterReading, StoredMeterSettingsAreBroughtIntoRangeAndWrittenBack) {
    SettingsSection store;
    store.setPath(kRegMonPath);
    const QString menu = QStringLiteral("MENU");
    const struct {
        int stored;
        int meterType, ledColor, timeSpan, trendColor;
    } cases[] = {
        {-1, 0, 0, 2, 0},
        {4, 4, 4, 4, 4},
        {7, 0, 4, 7, 4},
        {30, 0, 4, 26, 4},
        {0, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        for (int n = 1; n <= 4; ++n) {
            // The same value is stored for all four meters under each of the four keys.
            store.writeInteger(menu, QStringLiteral("MONITORMTR%1").arg(n), c.stored);
            store.writeInteger(menu, QStringLiteral("MONITORLEDC%1").arg(n), c.stored);
            store.writeInteger(menu, QStringLiteral("MONITORintTB%1").arg(n), c.stored);
            store.writeInteger(menu, QStringLiteral("MONITORSIGC%1").arg(n), c.stored);
        }
        for (int n = 1; n <= 4; ++n)
            readMeterSettings(store, m_monitor, n);
        const MonitorStateData &m = m_monitor;
        for (int n = 1; n <= 4; ++n) {
            const size_t i = size_t(n - 1);
            SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", meter " << n);
            EXPECT_EQ(m.meterType[i], c.meterType);
            EXPECT_EQ(m.ledColor[i], c.ledColor);
            EXPECT_EQ(m.timeSpan[i], c.timeSpan);
            EXPECT_EQ(m.trendColor[i], c.trendColor);
            // What was corrected is what the store holds now.
            EXPECT_EQ(store.readInteger(menu, QStringLiteral("MONITORMTR%1").arg(n), -99), c.meterType);
            EXPECT_EQ(store.readInteger(menu, QStringLiteral("MONITORLEDC%1").arg(n), -99), c.ledColor);
            EXPECT_EQ(store.readInteger(menu, QStringLiteral("MONITORintTB%1").arg(n), -99), c.timeSpan);
            EXPECT_EQ(store.readInteger(menu, QStringLiteral("MONITORSIGC%1").arg(n), -99), c.trendColor);
        }
    }
    // Nothing stored at all: the defaults, and a time span of "3 sec".
    SettingsSection fresh;
    // A section in which nothing was stored.
    fresh.setPath(QStringLiteral("SOFTWARE\\QUENDERSTALL\\KLN2\\EMPTY"));
    readMeterSettings(fresh, m_monitor, 3);
    EXPECT_EQ(m_monitor.meterType[2], 0);
    EXPECT_EQ(m_monitor.timeSpan[2], 2);
    EXPECT_EQ(timeSpanNames()[m_monitor.timeSpan[2]], QStringLiteral("3 sec"));
}

// A plain 1500.00 reads the same in any locale, a number in the current locale's form reads too,
// and text that is not a number gives 100. The result is then kept in 1..2000, so 5000 gives 2000,
// and 0.5 or -20 gives 1.
TEST_F(MeterReading, FullScaleIsStoredPlainAndReadBackInAnyLocale) {
    const struct {
        const char *locale;
        const char *stored;
        double scale;
    } cases[] = {
        {"en_US", "1500.00", 1500}, {"de_DE", "1500.00", 1500}, {"de_DE", "1.500,00", 1500},
        {"de_DE", "150,5", 150.5},  {"en_US", "1,500.00", 1500}, {"en_US", "abc", 100},
        {"en_US", "", 100},         {"en_US", "5000", 2000},     {"en_US", "0.5", 1},
        {"en_US", "-20", 1},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        EXPECT_EQ(fullScaleFromStoreText(QLatin1String(c.stored)), FixedPoint(c.scale * double(kFixedOne)))
            << c.locale << " " << c.stored;
    }
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Written text always uses a point and two decimals, even under de_DE; 12345 gives 1.23.
    EXPECT_EQ(fullScaleStoreText(1500 * kFixedOne), QStringLiteral("1500.00"));
    EXPECT_EQ(fullScaleStoreText(12345), QStringLiteral("1.23"));

    SettingsSection store;
    store.setPath(kRegSclPath);
    store.writeString(QStringLiteral("SCALE"), QStringLiteral("MSCALE2"), fullScaleStoreText(1500 * kFixedOne));
    store.writeString(QStringLiteral("SCALE"), QStringLiteral("MSCALE6"), QStringLiteral("7,25"));
    // MSCALEn fills index n - 1, and keys never written give 100. 7,25 is read under the de_DE
    // default as 7.25, which is 72500.
    readFullScales(store, m_monitor);
    EXPECT_EQ(m_monitor.monitorFullScale,
              (std::array<FixedPoint, 6>{100 * kFixedOne, 1500 * kFixedOne, 100 * kFixedOne, 100 * kFixedOne,
                                         100 * kFixedOne, 72500}));
}

// The scale is kept in 1..2000: 2000.01 falls back to 2000, and anything below 1, zero and
// negatives included, becomes 1.
TEST(MeterScaleEdit, LeavingTheEditClampsTheScale) {
    const struct {
        double typed;
        double kept;
    } cases[] = {{5000, 2000}, {2000, 2000}, {2000.01, 2000}, {0.5, 1}, {0, 1}, {-3, 1}, {1, 1}, {150, 150}};
    for (const auto &c : cases)
        EXPECT_EQ(clampFullScale(FixedPoint(c.typed * double(kFixedOne))), FixedPoint(c.kept * double(kFixedOne)))
            << c.typed;
}

TEST(MeterTimeSpans, NamesAndLengths) {
    ASSERT_EQ(timeSpanNames().size(), kTimeSpanCount);
    const struct {
        int index;
        const char *name;
        int seconds;
    } cases[] = {{0, "1 sec", 1}, {2, "3 sec", 3}, {10, "1 min", 60}, {20, "1 hr", 3600}, {26, "24 hrs", 86400}};
    for (const auto &c : cases) {
        EXPECT_EQ(timeSpanNames()[c.index], QLatin1String(c.name));
        // A span's length in days is its seconds times 1.1574E-5, so 24 hrs gives 86400 *
        // 1.1574E-5.
        EXPECT_DOUBLE_EQ(timeSpanDays(c.index), c.seconds * 1.1574E-5);
    }
    // Indexes below 0 read as index 0, and 40 reads as 26, the last span.
    EXPECT_DOUBLE_EQ(timeSpanDays(-1), timeSpanDays(0));
    EXPECT_DOUBLE_EQ(timeSpanDays(40), timeSpanDays(26));
}

}  // namespace
}  // namespace kln2
