#pragma once

// The trend recorder's strip chart on QCustomPlot: six signals, each drawn twice, once in
// real values (chart channels 0..5) and once in percent of its range (6..11); only the
// displayed bank is visible. Points are kept by index, each index stamped with its time, so
// the loop, the loader, the cursor and measure mode all name a point by its index. The
// window and the report use this one class.
//
// Drawing the whole chart is what costs: new points, legends and ranges are taken at once, and
// the picture is redrawn at most once per kReplotIntervalMs, never more often than something
// changed (a live recording redraws at most once per sweep).

#include "foundation/fixedpoint.h"
#include "trend/trendfile.h"
#include "trend/trendscale.h"

#include <QColor>
#include <QImage>
#include <QPen>
#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPItemStraightLine;
class QCPAxisTickerDateTime;
class QPainter;
class QMouseEvent;
class QTimer;

namespace kln2 {

class TrendChart : public QWidget, public TrendPlotSink {
    Q_OBJECT
public:
    enum class Mode { Plot, Cursor, Scroll, Zoom };
    static constexpr int kBankPercent = 6;
    static constexpr int kYMajorTicks = 7;
    static constexpr int kYMinorTicks = 1;
    // Fewest milliseconds between two redraws, and the most while following the newest point.
    static constexpr int kReplotIntervalMs = 40;
    static constexpr int kLegendIntervalMs = 200;
    // The redraw interval in force: kReplotIntervalMs; while following the newest point the time
    // the chart takes to move on by a pixel, up to kLegendIntervalMs.
    int replotInterval() const;

    // The chart draws at t's trendChartIndex and keeps t's time span and start range; t
    // outlives it.
    explicit TrendChart(TrendState &t, QWidget *parent = nullptr);
    ~TrendChart() override;

    // --- The loop's and the loader's operations
    void clearData() override;
    void beginUpdate() override;
    void endUpdate() override;
    int addIndex(double time) override;
    void setTimeRange(double xMin, double xMax) override;
    void plotArray(int plotMode, FixedPoint yMin, FixedPoint yMax, FixedPoint vl, int sigSel) override;
    void checkLoadedValue(FixedPoint vl) override;
    void repeatPreviousPoint(int sigSel) override;
    void followNewest(bool on) override;
    void breakLines() override { m_breakNext = true; }
    // Whether the lines run from the point before to this one (false after a gap in the
    // sampling, and for the first point).
    bool joinsPrevious(int index) const;
    bool followingNewest() const { return m_follow; }
    // Called with each channel's last value drawn once the update that drew it ends (at once
    // outside an update; while following the newest, right before the redraw that draws it, and
    // when that ends); the window's legend follows it and is painted with that redraw.
    std::function<void(int plotMode, FixedPoint yMax, FixedPoint vl, int sigSel)> valuePlotted;
    // The loader found a value above the real-value axis with automatic scaling off.
    std::function<void()> autoScaleNeeded;

    // --- Banks and the Y axis
    void setRealValues(bool real);
    bool realValues() const { return m_choChannelBase == 0; }
    int channelBase() const { return m_choChannelBase; }
    struct ScaleOptions {
        bool autoScale = true;
        bool maxAdjust = true;
        bool minAdjust = true;
        bool symmetric = false;  // "-120% to 120%"
    };
    void setScaleOptions(const ScaleOptions &options) { m_options = options; }
    const ScaleOptions &options() const { return m_options; }
    void updateYAxis(bool reset);
    double yAxisMin() const;
    double yAxisMax() const;
    QString yAxisTitle() const;
    // One minor Y step of the bank's automatic range.
    double minorRange(int bank) const;
    double autoRangeMin(int bank) const { return m_dblYAxisMin[bankIndex(bank)]; }
    double autoRangeMax(int bank) const { return m_dblYAxisMax[bankIndex(bank)]; }

    // --- Channels (n = 1..6)
    // Both bank channels titled, the displayed one shown when Selected.
    void setupChannel(int n, bool selected, const QString &title);
    void showChannel(int n, bool visible);
    bool channelVisible(int n) const;
    QString channelTitle(int n) const;
    void setChannelColor(int n, const QColor &color);
    QColor channelColor(int n) const;
    // Width item 0..3 ("1X".."4X") gives 2, 4, 6, 8 pixels.
    void setChannelLineWidth(int n, int item);
    int channelLineWidth(int n) const;
    // "Solid", "Dash", "Dots", "Dot Dash Dot", "Dash Dot Dot", "None".
    void setGridStyle(int item);
    int gridStyle() const { return m_gridStyle; }
    void setAmPm(bool amPm);
    QString timeFormat() const;
    void setLegendVisible(bool visible);

    // --- Time axis (days)
    double xMin() const;
    double xMax() const;
    // X maximum := X minimum + Span; with a loaded file shown the range starts at
    // the state's trendStartXMin. The new range is saved as the start range.
    void applyTimeSpan(double span);

    // --- Data by index
    int pointCount() const { return int(m_times.size()); }
    double pointTime(int index) const;
    // The chart value of chart channel 0..11 at an index; 0 where there is none.
    double bankValueAt(int chartChannel, int index) const;
    // Channel n's value in its signal's units at an index, whatever bank is displayed: NaN
    // where the point holds no sample of the channel, 0 where there is no such point.
    double channelValueAt(int n, int index) const;
    // The statistic of channel n's samples from one index to the other, both included; points
    // without a sample of the channel do not count. Nothing when none is left.
    std::optional<double> measure(MeasureKind kind, int n, int index1, int index2) const;

    // --- Modes and cursor
    void setMode(Mode newMode);
    Mode mode() const { return m_mode; }
    QString modeHint() const;
    void setCursorIndex(int index);
    int cursorIndex() const { return m_cursorIndex; }
    void setCursorChannel(int channel) { m_cursorChannel = channel; }
    int cursorChannel() const { return m_cursorChannel; }
    void setCursorColor(const QColor &color);
    QColor cursorColor() const { return m_cursorColor; }
    void addVerticalLine(int index);
    void removeVerticalLines();
    int verticalLineCount() const { return int(m_verticalLines.size()); }
    // The index nearest to a time (days); -1 without points.
    int indexNear(double time) const;
    // Mouse presses on the chart reach the window first (it may ignore them).
    std::function<bool(QMouseEvent *)> mousePressFilter;

    // A picture of the chart at a size (the report's).
    QImage picture(const QSize &size);

    QCustomPlot *plot() const { return m_plot; }

    // The smallest chart that is still readable: the value labels of its Y axis clear of each
    // other (its ticker may place half as many again as the kYMajorTicks asked for, when its
    // step rounds down) and of the time labels under them.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    void cursorChanged();

private:
    class LiveTraces;
    // The picture of the live lines brought up to date (LiveTraces draws it).
    void updateTraces();
    // Where the live picture lies on the plot.
    QRect liveArea() const;
    void drawTraceGrid(QPainter &painter, const QRect &area) const;
    // Time labels are long: their number follows the width they share.
    void fitTimeLabels(int width);
    static int bankIndex(int bank) { return bank == 0 ? 0 : 1; }
    QCPGraph *graph(int chartChannel) const { return m_graphs[size_t(chartChannel)]; }
    double key(double time) const;
    void plotChannelValue(int bank, int sigSel, FixedPoint v);
    void setValue(int chartChannel, int index, double value);
    void flushGraphs();
    // The graph's data of points From..To-1, a gap where the lines break.
    void appendGraphData(int chartChannel, int from, int to, QVector<double> &keys, QVector<double> &values) const;
    void rebuildGraph(int chartChannel);
    void updateCursorLine();
    void replotIfFree();
    // New points into the graphs, legends shown, a redraw scheduled.
    void present();
    // A redraw soon: at once when the last one is kReplotIntervalMs old, else when it will be.
    void scheduleReplot();
    void replotNow();
    void showLegends();
    void placeLegend(bool visible);
    // Milliseconds until intervalMs will have passed since Since (0 when it has or never ran).
    static int dueIn(const QElapsedTimer &since, int intervalMs);
    void keepNewestInView(double time);
    void onMousePress(QMouseEvent *event);

    TrendState &m_trend;
    QCustomPlot *m_plot = nullptr;
    std::array<QCPGraph *, 12> m_graphs{};
    QSharedPointer<QCPAxisTickerDateTime> m_ticker;
    QCPItemStraightLine *m_cursorLine = nullptr;
    std::vector<QCPItemStraightLine *> m_verticalLines;

    std::vector<double> m_times;                       // days, by index
    std::vector<bool> m_breakBefore;                   // no line joins the point before, by index
    bool m_breakNext = false;
    std::array<std::vector<double>, 12> m_values;      // NaN: nothing drawn there
    std::array<int, 12> m_drawnUpTo{};                 // points handed to the graph so far
    std::array<bool, 12> m_rebuild{};
    std::array<bool, 6> m_visible{};
    double m_keyOffset = 0;
    bool m_keyOffsetSet = false;
    bool m_follow = false;
    QTimer *m_replotTimer = nullptr;
    QElapsedTimer m_sinceReplot;
    // The last value drawn of each channel whose legend has not been shown yet.
    struct PendingLegend {
        bool pending = false;
        int mode = 0;
        FixedPoint yMax = 0;
        FixedPoint value = 0;
    };
    std::array<PendingLegend, 6> m_legends{};
    // Points whose sweep has been drawn to its end (the open one may still get values).
    int m_completePoints = 0;

    // The live lines' picture and what it was drawn for: its size, the window's width and the
    // Y range in force, and each channel's pen (none when hidden).
    struct TraceLook {
        QSize size;
        double span = 0;
        double yLower = 0;
        double yUpper = 0;
        std::array<QPen, 6> pens;
        std::vector<QPen> grid;  // each axis's grid and zero-line pens (none when hidden)
        bool operator==(const TraceLook &) const = default;
    };
    LiveTraces *m_live = nullptr;
    QImage m_traces;           // opaque: background, grid and lines
    qint64 m_tracesScrolled = 0;  // pixels it has moved left in all
    TraceLook m_tracesLook;
    double m_tracesLower = 0;  // key at the picture's left edge
    int m_tracesUpTo = 0;      // points drawn into it
    bool m_tracesValid = false;

    int m_choChannelBase = 0;
    std::array<double, 2> m_dblYAxisMax{};
    std::array<double, 2> m_dblYAxisMin{};
    quint16 m_wrdBeginUpdateCounter = 0;
    ScaleOptions m_options;
    int m_gridStyle = 0;
    bool m_amPm = false;

    Mode m_mode = Mode::Plot;
    int m_cursorIndex = -1;
    int m_cursorChannel = 0;
    QColor m_cursorColor = Qt::darkYellow;
};

}  // namespace kln2
