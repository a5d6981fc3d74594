// The trend chart: percent and real-value banks, the Y axis rules, cursor and measure values,
// time base labels, channel looks.

#include "trendfixture.h"

#include "trend/trendchart.h"
#include "trend/trendscale.h"

#include <qcustomplot.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <functional>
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
        EXPECT_EQ(TrendPercentValue(fixed(c.yMin), fixed(c.yMax), fixed(c.value)), fixed(c.percent))
            << c.yMin << ".." << c.yMax << " at " << c.value;
}

TEST(MeasureStatistic, OverAFixtureSeries) {
    const std::vector<double> series = {3, -1, 4, 1.5, 9, 2.5};
    const struct {
        TMeasureKind kind;
        size_t from, to;
        double expected;
    } cases[] = {
        {TMeasureKind::Mean, 0, 5, 19.0 / 6},  {TMeasureKind::Minimum, 0, 5, -1},
        {TMeasureKind::Maximum, 0, 5, 9},      {TMeasureKind::PeakToPeak, 0, 5, 10},
        {TMeasureKind::Mean, 2, 3, 2.75},      {TMeasureKind::PeakToPeak, 3, 3, 0},
        {TMeasureKind::Minimum, 4, 5, 2.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MeasureStatistic(c.kind, std::span(series).subspan(c.from, c.to - c.from + 1)), c.expected)
            << int(c.kind) << " " << c.from << ".." << c.to;
    EXPECT_EQ(MeasureStatistic(TMeasureKind::Maximum, {}), 0);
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
        SCOPED_TRACE(testing::Message() << TimeBaseItem(c.item).Text << " at " << c.knob);
        EXPECT_NEAR(TrendTimeSpanOf(c.item, c.knob), c.span, 1e-12);
        EXPECT_EQ(TimebaseLabelText(c.item, c.knob, en), c.label);
        EXPECT_EQ(MinTimeLabelText(c.item, en), c.minimum);
    }
    EXPECT_EQ(TimebaseLabelText(3, 50, de), "0,50 min");
    EXPECT_NEAR(TrendTimeSpanOf(20, 100), 0.000034722, 1e-12);
    EXPECT_NEAR(TrendTimeSpanOf(-1, 50), 0.000017361, 1e-12);
}

class TrendChartTest : public TrendTest, public OwnTrend {
protected:
    // Opens a point and plots one channel's value into it.
    void plot(int channel, double yMin, double yMax, double value) {
        trend().TrendChartIndex = chart.AddIndex(TrendNow() + chart.PointCount() / 86400.0);
        chart.Plot_Array(1, fixed(yMin), fixed(yMax), fixed(value), channel);
    }
    TrendChart chart{trend()};
};

// 12.34 on a -50..50 signal shown in percent: the chart draws 25 %, but the cursor and every
// measurement read 12.34.
TEST_F(TrendChartTest, PercentDisplayReadsRealValuesBack) {
    chart.SetRealValues(false);
    trend().TrendChannelMaximum[1] = 50 * kOne;
    trend().TrendChannelMinimum[1] = -50 * kOne;
    for (int i = 0; i < 5; ++i)
        plot(2, -50, 50, 12.34);
    EXPECT_DOUBLE_EQ(chart.BankValueAt(TrendChart::kBankPercent + 1, 2), 25.0);
    chart.SetMode(TrendChart::Mode::Cursor);
    chart.SetCursorIndex(3);
    EXPECT_DOUBLE_EQ(chart.ChannelValueAt(2, chart.CursorIndex()), 12.34);
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::Mean, 2, 0, 4), 12.34);
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::PeakToPeak, 2, 4, 0), 0.0);
}

TEST_F(TrendChartTest, MeasureBetweenCursorsOverASeries) {
    const std::vector<double> series = {3, -1, 4, 1.5, 9, 2.5};
    for (double v : series)
        plot(4, 0, 10, v);
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::Mean, 4, 5, 0), 19.0 / 6);
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::Minimum, 4, 1, 4), -1);
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::Maximum, 4, 2, 3), 4);
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::PeakToPeak, 4, 0, 5), 10);
    // Another channel has nothing there.
    EXPECT_DOUBLE_EQ(chart.Measure(TMeasureKind::Maximum, 3, 0, 5), 0);
}

TEST_F(TrendChartTest, ValuesForPointsNeverOpenedAreIgnored) {
    trend().TrendChartIndex = 7;
    chart.Plot_Array(1, 0, 100 * kOne, 5 * kOne, 1);
    EXPECT_EQ(chart.PointCount(), 0);
    plot(1, 0, 100, 5);
    trend().TrendChartIndex = 1;
    chart.Plot_Array(1, 0, 100 * kOne, 5 * kOne, 1);
    EXPECT_EQ(chart.PointCount(), 1);
    EXPECT_DOUBLE_EQ(chart.ChannelValueAt(1, 0), 5);
}

TEST_F(TrendChartTest, TheLastPointRepeatsThePreviousValue) {
    plot(3, 0, 100, 40);
    trend().TrendChartIndex = chart.AddIndex(TrendNow() + 1.0 / 86400);
    chart.RepeatPreviousPoint(3);
    EXPECT_DOUBLE_EQ(chart.ChannelValueAt(3, 1), 40);
    EXPECT_DOUBLE_EQ(chart.BankValueAt(TrendChart::kBankPercent + 2, 1), 40);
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
        fresh.SetScaleOptions({c.autoScale, c.maxAdjust, c.minAdjust, c.symmetric});
        fresh.SetRealValues(c.real);
        fresh.UpdateYAxis(true);
        trend().TrendChartIndex = fresh.AddIndex(TrendNow());
        fresh.Plot_Array(1, 0, 100 * kOne, fixed(c.value), 1);
        trend().TrendChartIndex = fresh.AddIndex(TrendNow() + 1.0 / 86400);
        fresh.Plot_Array(1, 0, 100 * kOne, fixed(c.value > 0 ? 10 : -10), 1);
        EXPECT_EQ(fresh.YAxisTitle(), c.title);
        if (std::isnan(c.expectMax))
            EXPECT_GE(fresh.YAxisMax(), c.value);
        else
            EXPECT_DOUBLE_EQ(fresh.YAxisMax(), c.expectMax);
        if (std::isnan(c.expectMin))
            EXPECT_LT(fresh.YAxisMin(), std::min(c.value, 0.0));
        else
            EXPECT_DOUBLE_EQ(fresh.YAxisMin(), c.expectMin);
        // The automatic ranges take in every value (0..100: the percent equals the value); the
        // percent range starts at its fixed range, so it keeps a minor step of room.
        EXPECT_GE(fresh.AutoRangeMax(0), std::max(c.value, 0.0));
        EXPECT_LE(fresh.AutoRangeMin(0), std::min(c.value, 0.0));
        if (c.value > 0) {
            EXPECT_NEAR(fresh.AutoRangeMax(TrendChart::kBankPercent), c.value + 10.0, 1e-9);
        }
    }
}

TEST_F(TrendChartTest, BanksSwitchWithTheirVisibility) {
    chart.SetupChannel(1, true, QStringLiteral("Phase A Current"));
    chart.SetupChannel(2, false, QStringLiteral("Phase B Current"));
    chart.SetRealValues(true);
    EXPECT_TRUE(chart.plot()->graph(0)->visible());
    EXPECT_FALSE(chart.plot()->graph(6)->visible());
    EXPECT_FALSE(chart.plot()->graph(1)->visible());
    chart.SetRealValues(false);
    EXPECT_FALSE(chart.plot()->graph(0)->visible());
    EXPECT_TRUE(chart.plot()->graph(6)->visible());
    EXPECT_TRUE(chart.ChannelVisible(1));
    EXPECT_FALSE(chart.ChannelVisible(2));
    EXPECT_EQ(chart.ChannelTitle(1), "Phase A Current");
    EXPECT_EQ(chart.ChannelTitle(2), "-");
    chart.ShowChannel(1, false);
    EXPECT_FALSE(chart.plot()->graph(6)->visible());
}

TEST_F(TrendChartTest, WidthsColoursAndGrid) {
    const int widths[] = {2, 4, 6, 8};
    for (int item = 0; item < 4; ++item) {
        chart.SetChannelLineWidth(5, item);
        EXPECT_EQ(chart.ChannelLineWidth(5), widths[item]);
        EXPECT_EQ(chart.plot()->graph(10)->pen().width(), widths[item]);
    }
    chart.SetChannelColor(2, QColor(12, 34, 56));
    EXPECT_EQ(chart.plot()->graph(1)->pen().color(), QColor(12, 34, 56));
    EXPECT_EQ(chart.plot()->graph(7)->pen().color(), QColor(12, 34, 56));
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    for (int item = 0; item < 5; ++item) {
        chart.SetGridStyle(item);
        EXPECT_TRUE(chart.plot()->xAxis->grid()->visible());
        EXPECT_EQ(chart.plot()->yAxis->grid()->pen().style(), styles[item]);
    }
    chart.SetGridStyle(5);
    EXPECT_FALSE(chart.plot()->xAxis->grid()->visible());
    EXPECT_FALSE(chart.plot()->yAxis->grid()->visible());
}

// The legend is shown in the plot area's top right corner, hidden, and shown there again.
TEST_F(TrendChartTest, TheLegendComesAndGoesInTheTopRightCorner) {
    QCustomPlot *plot = chart.plot();
    chart.resize(700, 500);
    chart.show();
    QCoreApplication::processEvents();
    QCPLegend *legend = plot->legend;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        chart.SetLegendVisible(true);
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
        chart.SetLegendVisible(false);
        plot->replot();
        EXPECT_FALSE(legend->realVisibility());
    }
}

TEST_F(TrendChartTest, CursorSnapsToTheNearestPoint) {
    const double t0 = TrendNow();
    for (int i = 0; i < 4; ++i) {
        trend().TrendChartIndex = chart.AddIndex(t0 + i * 10.0 / 86400);
        chart.Plot_Array(1, 0, 100 * kOne, fixed(i * 10), 1);
    }
    const struct {
        double seconds;
        int index;
    } cases[] = {{-5, 0}, {0, 0}, {4.9, 0}, {5.1, 1}, {24, 2}, {26, 3}, {100, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(chart.IndexNear(t0 + c.seconds / 86400), c.index) << c.seconds;
    int changes = 0;
    QObject::connect(&chart, &TrendChart::cursorChanged, [&] { ++changes; });
    chart.SetMode(TrendChart::Mode::Cursor);
    chart.SetCursorIndex(99);
    EXPECT_EQ(chart.CursorIndex(), 3);
    EXPECT_GE(changes, 1);
    chart.Osc1_ClearData();
    EXPECT_EQ(chart.CursorIndex(), -1);
    EXPECT_EQ(chart.PointCount(), 0);
}

TEST_F(TrendChartTest, TimeSpanMovesTheRangeEnd) {
    const double start = TrendNow();
    chart.SetTimeRange(start, start + 0.001);
    chart.ApplyTimeSpan(TrendTimeSpanOf(3, 50));
    EXPECT_NEAR(chart.XMin(), start, 1e-9);
    EXPECT_NEAR(chart.XMax() - chart.XMin(), 0.00034722, 1e-9);
    EXPECT_NEAR(trend().TrendStartXMax, chart.XMax(), 1e-12);
    // A loaded file shown: the range starts at the file's start.
    trend().TrendFileShown = true;
    trend().TrendStartXMin = start - 1;
    chart.ApplyTimeSpan(0.01);
    EXPECT_NEAR(chart.XMin(), start - 1, 1e-9);
    EXPECT_NEAR(chart.XMax(), start - 0.99, 1e-9);
}

// A live chart is a strip chart: once the newest point passes the right edge, the window moves
// on with it at the edge, keeping its width. Stopped, nothing moves; a new span keeps the
// newest point in view.
TEST_F(TrendChartTest, FollowingKeepsTheNewestPointInView) {
    for (const int item : {0, 3, 13}) {  // seconds, minutes, hours
        SCOPED_TRACE(TimeBaseItem(item).Text);
        const double span = TrendTimeSpanOf(item, 50);
        const double start = TrendNow();
        chart.Osc1_ClearData();
        chart.SetTimeRange(start, start + span);
        chart.FollowNewest(true);
        for (int k = 0; k <= 30; ++k) {
            const double time = start + k * span / 8;
            chart.Osc1_BeginUpdate();
            trend().TrendChartIndex = chart.AddIndex(time);
            chart.Plot_Array(1, 0, 100 * kOne, (k % 10) * kOne, 1);
            chart.Osc1_EndUpdate();
            EXPECT_NEAR(chart.XMax() - chart.XMin(), span, 1e-9) << k;
            EXPECT_LE(chart.XMin(), time + 1e-9) << k;
            EXPECT_GE(chart.XMax(), time - 1e-9) << k;
            // Within the first span the window stays where the recording began.
            if (time <= start + span) {
                EXPECT_NEAR(chart.XMin(), start, 1e-9) << k;
            }
        }
        // The newest point at the right edge (a shown chart moves on by whole pixels: within one).
        const double newest = start + 30 * span / 8;
        EXPECT_GE(chart.XMax(), newest - 1e-9);
        EXPECT_LT(chart.XMax(), newest + span / 100);

        // A shorter span while recording: the newest point stays at the right edge.
        chart.ApplyTimeSpan(span / 2);
        EXPECT_NEAR(chart.XMax(), newest, 1e-9);
        EXPECT_NEAR(chart.XMin(), newest - span / 2, 1e-9);

        chart.FollowNewest(false);
        const double end = chart.XMax();
        trend().TrendChartIndex = chart.AddIndex(newest + span);
        EXPECT_EQ(chart.XMax(), end);
        chart.ApplyTimeSpan(span);
    }
}

// Any number of updates between two passes of events make one redraw; nothing changed, nothing
// is redrawn. The legends follow each update's last values, and while the chart follows a
// recording they wait for a redraw (or the end of the recording).
TEST_F(TrendChartTest, RedrawsAndLegendsAreTakenTogether) {
    int redraws = 0;
    QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
    std::vector<std::pair<int, FixedPoint>> legends;
    chart.ValuePlotted = [&legends](int, FixedPoint, FixedPoint value, int n) { legends.emplace_back(n, value); };
    const auto pump = [](const std::function<bool()> &until, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!until() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    const auto sweep = [this](int k) {
        chart.Osc1_BeginUpdate();
        trend().TrendChartIndex = chart.AddIndex(TrendNow() + k / 864000.0);
        for (int n = 1; n <= kTrendChannels; ++n)
            chart.Plot_Array(1, 0, 100 * kOne, (k + n) * kOne, n);
        chart.Osc1_EndUpdate();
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
    EXPECT_EQ(chart.PointCount(), 300);

    chart.FollowNewest(true);
    legends.clear();
    redraws = 0;
    for (int k = 300; k < 600; ++k)
        sweep(k);
    EXPECT_TRUE(legends.empty());
    pump([&] { return redraws > 0 && !legends.empty(); }, 5000);
    pump([] { return false; }, 3 * std::max(chart.ReplotInterval(), TrendChart::kLegendIntervalMs));
    EXPECT_EQ(redraws, 1);
    // Shown a moment later: each channel once, with its last value.
    ASSERT_EQ(legends.size(), size_t(kTrendChannels));
    for (int n = 1; n <= kTrendChannels; ++n)
        EXPECT_EQ(legends[size_t(n - 1)], std::make_pair(n, FixedPoint(599 + n) * kOne));
    legends.clear();
    sweep(600);
    chart.FollowNewest(false);
    ASSERT_EQ(legends.size(), size_t(kTrendChannels));
    EXPECT_EQ(legends.front(), std::make_pair(1, FixedPoint(601) * kOne));
}

// A live chart keeps a picture of its lines and moves it on with the window instead of drawing
// every point at each redraw; after a recording that scrolled on for two spans, what it shows
// is what the graphs draw from the same points.
TEST_F(TrendChartTest, ALiveChartDrawsItsLinesAsTheGraphsDo) {
    chart.resize(640, 320);
    chart.show();
    const auto pump = [](int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    pump(100);
    chart.SetupChannel(1, true, QStringLiteral("A"));
    chart.SetupChannel(2, true, QStringLiteral("B"));
    const double span = TrendTimeSpanOf(0, 100);  // 10 s
    const double start = TrendNow();
    chart.SetTimeRange(start, start + span);
    chart.FollowNewest(true);
    int redraws = 0;
    QObject::connect(chart.plot(), &QCustomPlot::afterReplot, [&redraws] { ++redraws; });
    for (int k = 0; k < 200; ++k) {
        chart.Osc1_BeginUpdate();
        trend().TrendChartIndex = chart.AddIndex(start + k * 0.15 / 86400);
        chart.Plot_Array(1, 0, 100 * kOne, fixed(50 + 30 * std::sin(k / 7.0)), 1);
        // Channel 2 has a gap: a pass without a value draws no line to or from it.
        if (k % 40 != 20)
            chart.Plot_Array(1, 0, 100 * kOne, fixed(20 + (k % 9)), 2);
        chart.Osc1_EndUpdate();
        if (k % 5 == 4)
            pump(TrendChart::kReplotIntervalMs + 5);
    }
    const int before = redraws;
    pump(3 * chart.ReplotInterval());
    ASSERT_GT(redraws, before - 1);
    EXPECT_GT(chart.XMin(), start + span);  // it moved on
    const QImage live = chart.plot()->grab().toImage();

    chart.FollowNewest(false);
    chart.plot()->setNotAntialiasedElements(QCP::aePlottables);
    chart.plot()->replot();
    const QImage graphs = chart.plot()->grab().toImage();
    ASSERT_EQ(live.size(), graphs.size());
    int differ = 0, red = 0;
    for (int yy = 0; yy < live.height(); ++yy)
        for (int xx = 0; xx < live.width(); ++xx) {
            differ += live.pixel(xx, yy) != graphs.pixel(xx, yy) ? 1 : 0;
            red += graphs.pixel(xx, yy) == QColor(255, 0, 0).rgb() ? 1 : 0;
        }
    EXPECT_GT(red, 500);
    // Pixels a half away from one side may round to the other; no more than that.
    EXPECT_LT(differ, red / 50) << differ << " pixels differ";
}

}  // namespace
}  // namespace kln2::test
