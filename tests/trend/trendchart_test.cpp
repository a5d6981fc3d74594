// The trend chart: percent and real-value banks, the Y axis rules, cursor and measure values,
// time base labels, channel looks.

#include "foundation/fixedpoint.h"
#include "support/testsupport.h"
#include "trendfixture.h"

#include "trend/trendchart.h"
#include "trend/trendscale.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace kln2::test {
namespace {

constexpr qint64 kOne = 10000;

FixedPoint fixed(double v) { return FixedPoint(std::llround(v * double(kOne))); }

TEST(TrendPercentValue, SymmetricRangesGiveWholePercents) {
    const struct {
        double yMin, yMax, value, percent;
    } cases[] = {
        {-50, 50, 12.34, 25},     // 24.68 % rounded to a whole percent
        {0, 50, 12.34, 24.68},    // four decimals kept
        {-50, 50, -12.34, -25},
        {10, 110, 50, 50},        // not offset by the minimum
        {5, 5, 3, 0},             // empty range
        {0, 0, 3, 0},
        {0, 3, 1, 33.3333},
        {-100, 100, 0.4, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trendPercentValue(fixed(c.yMin), fixed(c.yMax), fixed(c.value)), fixed(c.percent))
            << c.yMin << ".." << c.yMax << " at " << c.value;
}

TEST(MeasureStatistic, OverAFixtureSeries) {
    const std::vector<double> series = {3, -1, 4, 1.5, 9, 2.5};
    const struct {
        MeasureKind kind;
        size_t from, to;
        double expected;
    } cases[] = {
        {MeasureKind::Mean, 0, 5, 19.0 / 6},  {MeasureKind::Minimum, 0, 5, -1},
        {MeasureKind::Maximum, 0, 5, 9},      {MeasureKind::PeakToPeak, 0, 5, 10},
        {MeasureKind::Mean, 2, 3, 2.75},      {MeasureKind::PeakToPeak, 3, 3, 0},
        {MeasureKind::Minimum, 4, 5, 2.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(measureStatistic(c.kind, std::span(series).subspan(c.from, c.to - c.from + 1)), c.expected)
            << int(c.kind) << " " << c.from << ".." << c.to;
    EXPECT_EQ(measureStatistic(MeasureKind::Maximum, {}), 0);
}

TEST(TimeBase, SpansAndLabels) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const struct {
        int item, knob;
        double span;
        QString label, minimum;
    } cases[] = {
        {3, 50, 0.00034722, "0.50 min", "0.01"}, {0, 100, 0.00011574, "10.00 s", "0.10"},
        {1, 1, 0.0000023148, "0.20 s", "0.20"},  {13, 75, 0.0312498, "0.75 hr", "0.01"},
        {19, 50, 0.4999968, "12.00 hr", "0.24"}, {7, 10, 0.00034722, "0.50 min", "0.05"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << timeBaseItem(c.item).text << " at " << c.knob);
        EXPECT_NEAR(trendTimeSpanOf(c.item, c.knob), c.span, 1e-12);
        EXPECT_EQ(timebaseLabelText(c.item, c.knob, en), c.label);
        EXPECT_EQ(minTimeLabelText(c.item, en), c.minimum);
    }
    EXPECT_EQ(timebaseLabelText(3, 50, de), "0,50 min");
    EXPECT_NEAR(trendTimeSpanOf(20, 100), 0.000034722, 1e-12);
    EXPECT_NEAR(trendTimeSpanOf(-1, 50), 0.000017361, 1e-12);
}

// Without a clock of the tests' the recorder's time is the computer's local time, read from a
// monotonic clock: it agrees with the calendar clock to the millisecond and never goes back.
TEST(TrendTime, TheSystemTimeInOrder) {
    ASSERT_FALSE(modelClockInstalled());
    double previous = trendNow();
    for (int i = 0; i < 2000; ++i) {
        const double before = dateTimeToDays(QDateTime::currentDateTime());
        const double now = trendNow();
        const double after = dateTimeToDays(QDateTime::currentDateTime());
        EXPECT_GE(now, previous);
        EXPECT_GE(now, before - 2.0 / kTrendMsPerDay);
        EXPECT_LE(now, after + 2.0 / kTrendMsPerDay);
        previous = now;
        if (i % 100 == 99)
            QThread::msleep(11);
    }
    FixedModelClock fixed{QDateTime(QDate(2024, 3, 14), QTime(13, 45, 7, 123))};
    ModelClockGuard guard{&fixed};
    EXPECT_EQ(daysToDateTime(trendNow()), fixed.currentDateTime());
}

class TrendChartTest : public TrendTest, public TrendStateHolder {
protected:
    // Opens a point and plots one channel's value into it.
    void plot(int channel, double yMin, double yMax, double value) {
        trend().trendChartIndex = m_chart.addIndex(trendNow() + m_chart.pointCount() / 86400.0);
        m_chart.plotArray(1, fixed(yMin), fixed(yMax), fixed(value), channel);
    }
    // The chart's measurement; NaN when it has none.
    double measure(MeasureKind kind, int n, int index1, int index2) const {
        return m_chart.measure(kind, n, index1, index2).value_or(std::numeric_limits<double>::quiet_NaN());
    }
    TrendChart m_chart{trend()};
};

// 12.34 on a -50..50 signal shown in percent: the chart draws 25 %, but the cursor and every
// measurement read 12.34.
TEST_F(TrendChartTest, PercentDisplayReadsRealValuesBack) {
    m_chart.setRealValues(false);
    trend().trendChannelMaximum[1] = 50 * kOne;
    trend().trendChannelMinimum[1] = -50 * kOne;
    for (int i = 0; i < 5; ++i)
        plot(2, -50, 50, 12.34);
    EXPECT_DOUBLE_EQ(m_chart.bankValueAt(TrendChart::kBankPercent + 1, 2), 25.0);
    m_chart.setMode(TrendChart::Mode::Cursor);
    m_chart.setCursorIndex(3);
    EXPECT_DOUBLE_EQ(m_chart.channelValueAt(2, m_chart.cursorIndex()), 12.34);
    EXPECT_DOUBLE_EQ(measure(MeasureKind::Mean, 2, 0, 4), 12.34);
    EXPECT_DOUBLE_EQ(measure(MeasureKind::PeakToPeak, 2, 4, 0), 0.0);
}

TEST_F(TrendChartTest, MeasureBetweenCursorsOverASeries) {
    const std::vector<double> series = {3, -1, 4, 1.5, 9, 2.5};
    for (double v : series)
        plot(4, 0, 10, v);
    EXPECT_DOUBLE_EQ(measure(MeasureKind::Mean, 4, 5, 0), 19.0 / 6);
    EXPECT_DOUBLE_EQ(measure(MeasureKind::Minimum, 4, 1, 4), -1);
    EXPECT_DOUBLE_EQ(measure(MeasureKind::Maximum, 4, 2, 3), 4);
    EXPECT_DOUBLE_EQ(measure(MeasureKind::PeakToPeak, 4, 0, 5), 10);
    // Another channel has nothing there: no result, not 0.
    EXPECT_FALSE(m_chart.measure(MeasureKind::Maximum, 3, 0, 5));
}

// Points where channel 2 was not sampled (its read failed while channel 1's came in) have no
// value: the measurement takes the samples there are, wherever the gaps lie, and a range of gaps
// only has no result. Counted as 0, they would pull the mean and the minimum down.
TEST_F(TrendChartTest, MeasureIgnoresPointsWithoutASample) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> channel2 = {4, none, 6, 2, none, none, 8, none};
    for (const double v : channel2) {
        plot(1, 0, 100, 50);
        if (!std::isnan(v))
            m_chart.plotArray(1, 0, 100 * kOne, fixed(v), 2);
    }
    ASSERT_EQ(m_chart.pointCount(), int(channel2.size()));
    EXPECT_TRUE(std::isnan(m_chart.channelValueAt(2, 1)));
    EXPECT_DOUBLE_EQ(m_chart.channelValueAt(2, 2), 6);

    struct Case {
        const char *what;
        int cursor1, cursor2;
        std::optional<double> mean, minimum, maximum;  // nothing: no result
    };
    const Case cases[] = {
        {"a gap inside", 2, 6, 16.0 / 3, 2, 8},
        {"gaps inside, the whole series", 0, 7, 5, 2, 8},
        {"a gap at the first cursor", 1, 3, 4, 2, 6},
        {"gaps at the second cursor", 3, 5, 2, 2, 2},
        {"gaps at both cursors", 4, 7, 8, 8, 8},
        {"cursors the other way round", 7, 1, 16.0 / 3, 2, 8},
        {"nothing but gaps", 4, 5, std::nullopt, std::nullopt, std::nullopt},
        {"a single gap", 7, 7, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> mean = m_chart.measure(MeasureKind::Mean, 2, c.cursor1, c.cursor2);
        const std::optional<double> minimum = m_chart.measure(MeasureKind::Minimum, 2, c.cursor1, c.cursor2);
        const std::optional<double> maximum = m_chart.measure(MeasureKind::Maximum, 2, c.cursor1, c.cursor2);
        const std::optional<double> range = m_chart.measure(MeasureKind::PeakToPeak, 2, c.cursor1, c.cursor2);
        ASSERT_EQ(mean.has_value(), c.mean.has_value());
        ASSERT_EQ(range.has_value(), c.mean.has_value());
        if (!c.mean)
            continue;
        EXPECT_DOUBLE_EQ(*mean, *c.mean);
        EXPECT_DOUBLE_EQ(*minimum, *c.minimum);
        EXPECT_DOUBLE_EQ(*maximum, *c.maximum);
        EXPECT_DOUBLE_EQ(*range, *c.maximum - *c.minimum);
        // Channel 1 was sampled at every point of the same range.
        EXPECT_DOUBLE_EQ(measure(MeasureKind::Mean, 1, c.cursor1, c.cursor2), 50);
    }
}

TEST_F(TrendChartTest, ValuesForPointsNeverOpenedAreIgnored) {
    trend().trendChartIndex = 7;
    m_chart.plotArray(1, 0, 100 * kOne, 5 * kOne, 1);
    EXPECT_EQ(m_chart.pointCount(), 0);
    plot(1, 0, 100, 5);
    trend().trendChartIndex = 1;
    m_chart.plotArray(1, 0, 100 * kOne, 5 * kOne, 1);
    EXPECT_EQ(m_chart.pointCount(), 1);
    EXPECT_DOUBLE_EQ(m_chart.channelValueAt(1, 0), 5);
}

TEST_F(TrendChartTest, TheLastPointRepeatsThePreviousValue) {
    plot(3, 0, 100, 40);
    trend().trendChartIndex = m_chart.addIndex(trendNow() + 1.0 / 86400);
    m_chart.repeatPreviousPoint(3);
    EXPECT_DOUBLE_EQ(m_chart.channelValueAt(3, 1), 40);
    EXPECT_DOUBLE_EQ(m_chart.bankValueAt(TrendChart::kBankPercent + 2, 1), 40);
}

TEST_F(TrendChartTest, YAxisFollowsTheScalingOptions) {
    struct Case {
        const char *name;
        bool real, autoScale, maxAdjust, minAdjust, symmetric;
        double value;  // plotted on a 0..100 signal
        double expectMin, expectMax;  // NaN: "follows the data" (below 0 resp. above 120)
        QString title;
    } cases[] = {
        {"percent, fixed", false, false, true, true, false, 150, 0, 120, "%"},
        {"percent, symmetric", false, false, true, true, true, -150, -120, 120, "%"},
        {"real without automatic scaling keeps the percent range", true, false, true, true, false, 500, 0, 120,
         "Actual Values"},
        {"percent, maximum fixed, minimum follows", false, true, false, true, false, -30, NAN, 120, "%"},
        {"real, automatic", true, true, true, true, false, 300, NAN, NAN, "Actual Values"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrendChart fresh(trend());
        fresh.setScaleOptions({c.autoScale, c.maxAdjust, c.minAdjust, c.symmetric});
        fresh.setRealValues(c.real);
        fresh.updateYAxis(true);
        trend().trendChartIndex = fresh.addIndex(trendNow());
        fresh.plotArray(1, 0, 100 * kOne, fixed(c.value), 1);
        trend().trendChartIndex = fresh.addIndex(trendNow() + 1.0 / 86400);
        fresh.plotArray(1, 0, 100 * kOne, fixed(c.value > 0 ? 10 : -10), 1);
        EXPECT_EQ(fresh.yAxisTitle(), c.title);
        if (std::isnan(c.expectMax))
            EXPECT_GE(fresh.yAxisMax(), c.value);
        else
            EXPECT_DOUBLE_EQ(fresh.yAxisMax(), c.expectMax);
        if (std::isnan(c.expectMin))
            EXPECT_LT(fresh.yAxisMin(), std::min(c.value, 0.0));
        else
            EXPECT_DOUBLE_EQ(fresh.yAxisMin(), c.expectMin);
        // The automatic ranges take in every value (0..100: the percent equals the value); the
        // percent range starts at its fixed range, so it keeps a minor step of room.
        EXPECT_GE(fresh.autoRangeMax(0), std::max(c.value, 0.0));
        EXPECT_LE(fresh.autoRangeMin(0), std::min(c.value, 0.0));
        if (c.value > 0) {
            EXPECT_NEAR(fresh.autoRangeMax(TrendChart::kBankPercent), c.value + 10.0, 1e-9);
        }
    }
}

TEST_F(TrendChartTest, BanksSwitchWithTheirVisibility) {
    m_chart.setupChannel(1, true, QStringLiteral("Phase A Current"));
    m_chart.setupChannel(2, false, QStringLiteral("Phase B Current"));
    m_chart.setRealValues(true);
    EXPECT_TRUE(m_chart.plot()->graph(0)->visible());
    EXPECT_FALSE(m_chart.plot()->graph(6)->visible());
    EXPECT_FALSE(m_chart.plot()->graph(1)->visible());
    m_chart.setRealValues(false);
    EXPECT_FALSE(m_chart.plot()->graph(0)->visible());
    EXPECT_TRUE(m_chart.plot()->graph(6)->visible());
    EXPECT_TRUE(m_chart.channelVisible(1));
    EXPECT_FALSE(m_chart.channelVisible(2));
    EXPECT_EQ(m_chart.channelTitle(1), "Phase A Current");
    EXPECT_EQ(m_chart.channelTitle(2), "-");
    m_chart.showChannel(1, false);
    EXPECT_FALSE(m_chart.plot()->graph(6)->visible());
}

TEST_F(TrendChartTest, WidthsColoursAndGrid) {
    const int widths[] = {2, 4, 6, 8};
    for (int item = 0; item < 4; ++item) {
        m_chart.setChannelLineWidth(5, item);
        EXPECT_EQ(m_chart.channelLineWidth(5), widths[item]);
        EXPECT_EQ(m_chart.plot()->graph(10)->pen().width(), widths[item]);
    }
    m_chart.setChannelColor(2, QColor(12, 34, 56));
    EXPECT_EQ(m_chart.plot()->graph(1)->pen().color(), QColor(12, 34, 56));
    EXPECT_EQ(m_chart.plot()->graph(7)->pen().color(), QColor(12, 34, 56));
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    for (int item = 0; item < 5; ++item) {
        m_chart.setGridStyle(item);
        EXPECT_TRUE(m_chart.plot()->xAxis->grid()->visible());
        EXPECT_EQ(m_chart.plot()->yAxis->grid()->pen().style(), styles[item]);
    }
    m_chart.setGridStyle(5);
    EXPECT_FALSE(m_chart.plot()->xAxis->grid()->visible());
    EXPECT_FALSE(m_chart.plot()->yAxis->grid()->visible());
}

// The legend is shown in the plot area's top right corner, hidden, and shown there again.
TEST_F(TrendChartTest, TheLegendComesAndGoesInTheTopRightCorner) {
    QCustomPlot *plot = m_chart.plot();
    m_chart.resize(700, 500);
    m_chart.show();
    QCoreApplication::processEvents();
    QCPLegend *legend = plot->legend;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        m_chart.setLegendVisible(true);
        plot->replot();
        const QRect area = plot->axisRect()->rect();
        const QRect box = legend->outerRect();
        EXPECT_TRUE(legend->realVisibility());
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(area.contains(box)) << box.x() << "," << box.y() << " in " << area.x() << "," << area.y();
        // Its corner margin from the plot area's top right corner, not anywhere else.
        EXPECT_LE(area.right() - box.right(), 20);
        EXPECT_LE(box.top() - area.top(), 20);
        EXPECT_GT(box.left() - area.left(), area.width() / 2);
        m_chart.setLegendVisible(false);
        plot->replot();
        EXPECT_FALSE(legend->realVisibility());
    }
}

TEST_F(TrendChartTest, CursorSnapsToTheNearestPoint) {
    const double t0 = trendNow();
    for (int i = 0; i < 4; ++i) {
        trend().trendChartIndex = m_chart.addIndex(t0 + i * 10.0 / 86400);
        m_chart.plotArray(1, 0, 100 * kOne, fixed(i * 10), 1);
    }
    const struct {
        double seconds;
        int index;
    } cases[] = {{-5, 0}, {0, 0}, {4.9, 0}, {5.1, 1}, {24, 2}, {26, 3}, {100, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(m_chart.indexNear(t0 + c.seconds / 86400), c.index) << c.seconds;
    int changes = 0;
    QObject::connect(&m_chart, &TrendChart::cursorChanged, [&] { ++changes; });
    m_chart.setMode(TrendChart::Mode::Cursor);
    m_chart.setCursorIndex(99);
    EXPECT_EQ(m_chart.cursorIndex(), 3);
    EXPECT_GE(changes, 1);
    m_chart.clearData();
    EXPECT_EQ(m_chart.cursorIndex(), -1);
    EXPECT_EQ(m_chart.pointCount(), 0);
}

TEST_F(TrendChartTest, TimeSpanMovesTheRangeEnd) {
    const double start = trendNow();
    m_chart.setTimeRange(start, start + 0.001);
    m_chart.applyTimeSpan(trendTimeSpanOf(3, 50));
    EXPECT_NEAR(m_chart.xMin(), start, 1e-9);
    EXPECT_NEAR(m_chart.xMax() - m_chart.xMin(), 0.00034722, 1e-9);
    EXPECT_NEAR(trend().trendStartXMax, m_chart.xMax(), 1e-12);
    // A loaded file shown: the range starts at the file's start.
    trend().trendFileShown = true;
    trend().trendStartXMin = start - 1;
    m_chart.applyTimeSpan(0.01);
    EXPECT_NEAR(m_chart.xMin(), start - 1, 1e-9);
    EXPECT_NEAR(m_chart.xMax(), start - 0.99, 1e-9);
}

// A live chart is a strip chart: once the newest point passes the right edge, the window moves
// on with it at the edge, keeping its width. Stopped, nothing moves; a new span keeps the
// newest point in view.
TEST_F(TrendChartTest, FollowingKeepsTheNewestPointInView) {
    for (const int item : {0, 3, 13}) {  // seconds, minutes, hours
        SCOPED_TRACE(timeBaseItem(item).text);
        const double span = trendTimeSpanOf(item, 50);
        const double start = trendNow();
        m_chart.clearData();
        m_chart.setTimeRange(start, start + span);
        m_chart.followNewest(true);
        for (int k = 0; k <= 30; ++k) {
            const double time = start + k * span / 8;
            m_chart.beginUpdate();
            trend().trendChartIndex = m_chart.addIndex(time);
            m_chart.plotArray(1, 0, 100 * kOne, (k % 10) * kOne, 1);
            m_chart.endUpdate();
            EXPECT_NEAR(m_chart.xMax() - m_chart.xMin(), span, 1e-9) << k;
            EXPECT_LE(m_chart.xMin(), time + 1e-9) << k;
            EXPECT_GE(m_chart.xMax(), time - 1e-9) << k;
            // Within the first span the window stays where the recording began.
            if (time <= start + span) {
                EXPECT_NEAR(m_chart.xMin(), start, 1e-9) << k;
            }
        }
        // The newest point at the right edge (a shown chart moves on by whole pixels: within one).
        const double newest = start + 30 * span / 8;
        EXPECT_GE(m_chart.xMax(), newest - 1e-9);
        EXPECT_LT(m_chart.xMax(), newest + span / 100);

        // A shorter span while recording: the newest point stays at the right edge.
        m_chart.applyTimeSpan(span / 2);
        EXPECT_NEAR(m_chart.xMax(), newest, 1e-9);
        EXPECT_NEAR(m_chart.xMin(), newest - span / 2, 1e-9);

        m_chart.followNewest(false);
        const double end = m_chart.xMax();
        trend().trendChartIndex = m_chart.addIndex(newest + span);
        EXPECT_EQ(m_chart.xMax(), end);
        m_chart.applyTimeSpan(span);
    }
}

// Any number of updates between two passes of events make one redraw; nothing changed, nothing
// is redrawn. The legends follow each update's last values, and while the chart follows a
// recording they wait for a redraw (or the end of the recording).
TEST_F(TrendChartTest, RedrawsAndLegendsAreTakenTogether) {
    int redraws = 0;
    QObject::connect(m_chart.plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
    std::vector<std::pair<int, FixedPoint>> legends;
    m_chart.valuePlotted = [&legends](int, FixedPoint, FixedPoint value, int n) { legends.emplace_back(n, value); };
    const auto pump = [](const std::function<bool()> &until, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!until() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    const auto sweep = [this](int k) {
        m_chart.beginUpdate();
        trend().trendChartIndex = m_chart.addIndex(trendNow() + k / 864000.0);
        for (int n = 1; n <= kTrendChannels; ++n)
            m_chart.plotArray(1, 0, 100 * kOne, (k + n) * kOne, n);
        m_chart.endUpdate();
    };
    pump([] { return false; }, 100);
    redraws = 0;

    for (int k = 0; k < 300; ++k)
        sweep(k);
    EXPECT_EQ(redraws, 0);  // nothing is drawn before events are handled
    // Not following: each update shows its channels' last values once.
    ASSERT_EQ(legends.size(), size_t(300 * kTrendChannels));
    EXPECT_EQ(legends.back(), std::make_pair(kTrendChannels, FixedPoint(299 + kTrendChannels) * kOne));
    pump([&redraws] { return redraws > 0; }, 5000);
    pump([] { return false; }, 3 * TrendChart::kReplotIntervalMs);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(m_chart.pointCount(), 300);

    m_chart.followNewest(true);
    legends.clear();
    redraws = 0;
    for (int k = 300; k < 600; ++k)
        sweep(k);
    EXPECT_TRUE(legends.empty());
    pump([&] { return redraws > 0 && !legends.empty(); }, 5000);
    pump([] { return false; }, 3 * std::max(m_chart.replotInterval(), TrendChart::kLegendIntervalMs));
    EXPECT_EQ(redraws, 1);
    // Shown a moment later: each channel once, with its last value.
    ASSERT_EQ(legends.size(), size_t(kTrendChannels));
    for (int n = 1; n <= kTrendChannels; ++n)
        EXPECT_EQ(legends[size_t(n - 1)], std::make_pair(n, FixedPoint(599 + n) * kOne));
    legends.clear();
    sweep(600);
    m_chart.followNewest(false);
    ASSERT_EQ(legends.size(), size_t(kTrendChannels));
    EXPECT_EQ(legends.front(), std::make_pair(1, FixedPoint(601) * kOne));
}

// A live chart keeps a picture of its lines and moves it on with the window instead of drawing
// every point at each redraw; after a recording that scrolled on for two spans, what it shows
// is what the graphs draw from the same points.
TEST_F(TrendChartTest, ALiveChartDrawsItsLinesAsTheGraphsDo) {
    m_chart.resize(640, 320);
    m_chart.show();
    const auto pump = pumpEventsFor;
    pump(100);
    m_chart.setupChannel(1, true, QStringLiteral("A"));
    m_chart.setupChannel(2, true, QStringLiteral("B"));
    // A solid grid: the live picture draws it too (a dotted one's dots move along with the
    // picture, so they may start elsewhere than where the grid layer starts them).
    m_chart.setGridStyle(0);
    const double span = trendTimeSpanOf(0, 100);  // 10 s
    const double start = trendNow();
    m_chart.setTimeRange(start, start + span);
    m_chart.followNewest(true);
    int redraws = 0;
    QObject::connect(m_chart.plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
    for (int k = 0; k < 200; ++k) {
        m_chart.beginUpdate();
        trend().trendChartIndex = m_chart.addIndex(start + k * 0.15 / 86400);
        m_chart.plotArray(1, 0, 100 * kOne, fixed(50 + 30 * std::sin(k / 7.0)), 1);
        // Channel 2 has a gap: a pass without a value draws no line to or from it.
        if (k % 40 != 20)
            m_chart.plotArray(1, 0, 100 * kOne, fixed(20 + (k % 9)), 2);
        m_chart.endUpdate();
        if (k % 5 == 4)
            pump(TrendChart::kReplotIntervalMs + 5);
    }
    const int before = redraws;
    pump(3 * m_chart.replotInterval());
    ASSERT_GT(redraws, before - 1);
    EXPECT_GT(m_chart.xMin(), start + span);  // it moved on
    const QImage live = m_chart.plot()->grab().toImage();

    m_chart.followNewest(false);
    m_chart.plot()->setNotAntialiasedElements(QCP::aePlottables);
    m_chart.plot()->replot();
    const QImage graphs = m_chart.plot()->grab().toImage();
    ASSERT_EQ(live.size(), graphs.size());
    int differ = 0, red = 0, grid = 0;
    const QRgb gridColour = m_chart.plot()->xAxis->grid()->pen().color().rgb();
    for (int yy = 0; yy < live.height(); ++yy)
        for (int xx = 0; xx < live.width(); ++xx) {
            differ += live.pixel(xx, yy) != graphs.pixel(xx, yy) ? 1 : 0;
            red += graphs.pixel(xx, yy) == QColor(255, 0, 0).rgb() ? 1 : 0;
            grid += graphs.pixel(xx, yy) == gridColour ? 1 : 0;
        }
    EXPECT_GT(red, 500);
    EXPECT_GT(grid, 500);
    // Pixels a half away from one side may round to the other; no more than that.
    EXPECT_LT(differ, red / 50) << differ << " pixels differ";
}

// Nothing sampled for eight seconds: no line crosses the gap, neither in the live chart's
// picture, nor in the stopped chart, nor in the report's picture of it; the lines on both sides
// are drawn.
TEST_F(TrendChartTest, NoLineCrossesAGapInTheSampling) {
    m_chart.resize(640, 320);
    m_chart.show();
    const auto pump = pumpEventsFor;
    pump(50);
    m_chart.setupChannel(1, true, QStringLiteral("A"));
    const double second = 1.0 / 86400;
    const double start = trendNow();
    m_chart.setTimeRange(start, start + 10 * second);
    m_chart.followNewest(true);
    const auto points = [&](double from) {
        for (int k = 0; k <= 10; ++k) {
            m_chart.beginUpdate();
            trend().trendChartIndex = m_chart.addIndex(from + k * 0.1 * second);
            m_chart.plotArray(1, 0, 100 * kOne, 50 * kOne, 1);
            m_chart.endUpdate();
        }
    };
    points(start);
    m_chart.breakLines();
    points(start + 9 * second);
    ASSERT_EQ(m_chart.pointCount(), 22);
    for (int i = 1; i < 22; ++i)
        EXPECT_EQ(m_chart.joinsPrevious(i), i != 11) << i;
    EXPECT_FALSE(m_chart.joinsPrevious(0));

    // Red pixels in the middle fifth of a picture (inside the gap), and in all of it.
    const auto red = [](const QImage &image) {
        std::pair<int, int> count{0, 0};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == QColor(255, 0, 0).rgb()) {
                    ++count.second;
                    if (x > image.width() * 2 / 5 && x < image.width() * 3 / 5)
                        ++count.first;
                }
        return count;
    };
    pump(3 * m_chart.replotInterval());
    const auto live = red(m_chart.plot()->grab().toImage());
    m_chart.followNewest(false);
    m_chart.plot()->setNotAntialiasedElements(QCP::aePlottables);
    m_chart.plot()->replot();
    const auto stopped = red(m_chart.plot()->grab().toImage());
    const auto report = red(m_chart.picture(QSize(750, 275)));
    for (const auto &[what, count] : {std::pair{"live", live}, {"stopped", stopped}, {"report", report}}) {
        EXPECT_EQ(count.first, 0) << what;
        EXPECT_GT(count.second, 20) << what;
    }
}

}  // namespace
}  // namespace kln2::test
